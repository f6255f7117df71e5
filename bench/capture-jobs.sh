#!/bin/sh
# The show captured with --jobs 1, 2, 4 and the machine's cores side by side in one run, each
# pinned to that many cores (taskset): frames per second over the wall clock (start-up, run-ins
# and joining included), the speed-up against --jobs 1 and the largest process's peak memory
# (a segment's, or its ffmpeg's), dry and to an MP4; last, one process on all the cores, spread
# only by llvmpipe's own threads.
#   xvfb-run -a bench/capture-jobs.sh [CAPTURE] [FROM] [TO] [FPS] [SIZE] [OUTPUTS]
# The whole show at 60 frames/s at 800x600 by default (TO empty: to the end); OUTPUTS "dry mp4"
# (the default), or one of them, for the large sizes. A shared machine's load is printed before
# and after, since other work on the pinned cores slows every row.
set -eu
capture=$(realpath "${1:-build/lumenfair-capture}")
from=${2:-0} to=${3:-} fps=${4:-60} size=${5:-800x600} outputs=${6:-dry mp4}
assets=$(realpath "$(dirname "$0")/../assets")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cores=$(nproc)
span="--from $from --fps $fps --size $size"
[ -n "$to" ] && span="$span --to $to"
now() { date +%s.%N; }
# One run on the first CORES cores: frames per second over the wall clock, and the peak memory
# of the largest process in MB.
run() {
    pinned=$1 jobs=$2
    shift 2
    start=$(now)
    # shellcheck disable=SC2086
    /usr/bin/time -f %M -o "$scratch/peak" taskset -c "0-$((pinned - 1))" "$capture" \
        --assets "$assets" $span --jobs "$jobs" "$@" >"$scratch/log" 2>&1 ||
        { cat "$scratch/log" >&2; exit 1; }
    end=$(now)
    frames=$(sed -n 's/^lumenfair-capture: \([0-9]*\) frames.*/\1/p' "$scratch/log" | head -n 1)
    rm -f "$scratch/show.mp4"
    echo "$frames $start $end $(cat "$scratch/peak")" |
        awk '{printf "%.1f %.0f", $1 / ($3 - $2), $4 / 1024}'
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores; $span"
printf '%-10s %-6s' jobs cores
for what in $outputs; do printf ' %-9s %-9s %-8s' "$what fps" speed-up "peak MB"; done
echo
first=""
# One row: CORES pinned, JOBS, the row's label; each output's rate against the first row's.
row() {
    pinned=$1 jobs=$2 line=$(printf '%-10s %-6s' "$3" "$1") rates="" n=0
    for what in $outputs; do
        n=$((n + 1))
        if [ "$what" = mp4 ]; then
            result=$(run "$pinned" "$jobs" --video "$scratch/show.mp4")
        else
            result=$(run "$pinned" "$jobs")
        fi
        rate=${result% *} rates="$rates $rate"
        base=$(echo "${first:-$rates}" | awk -v n="$n" '{print $n}')
        line="$line $(printf ' %-9s %-9s %-8s' "$rate" \
            "$(echo "$rate $base" | awk '{printf "%.2f", $1 / $2}')" "${result#* }")"
    done
    first=${first:-$rates}
    echo "$line"
}
for jobs in 1 2 4 "$cores"; do
    [ "$jobs" -le "$cores" ] && row "$jobs" "$jobs" "$jobs"
done
[ "$cores" -gt 1 ] && row "$cores" 1 "1 process"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
