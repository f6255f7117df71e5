#!/bin/sh
# The show captured with --jobs 1, 2, 4 and the machine's cores side by side in one run, each
# pinned to that many cores (taskset): frames per second over the wall clock (start-up, run-ins
# and joining included) and the speed-up against --jobs 1, dry and to an MP4; last, one process on
# all the cores, spread only by llvmpipe's own threads.
#   xvfb-run -a bench/capture-jobs.sh [CAPTURE] [FROM] [TO] [FPS] [SIZE]
# The whole show at 60 frames/s by default (TO empty: to the end); a shared machine's load is
# printed before and after, since other work on the pinned cores slows every row.
set -eu
capture=$(realpath "${1:-build/lumenfair-capture}")
from=${2:-0} to=${3:-} fps=${4:-60} size=${5:-800x600}
assets=$(realpath "$(dirname "$0")/../assets")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cores=$(nproc)
span="--from $from --fps $fps --size $size"
[ -n "$to" ] && span="$span --to $to"
now() { date +%s.%N; }
# One run on the first CORES cores: frames per second over the wall clock.
run() {
    pinned=$1 jobs=$2
    shift 2
    start=$(now)
    # shellcheck disable=SC2086
    taskset -c "0-$((pinned - 1))" "$capture" --assets "$assets" $span --jobs "$jobs" "$@" \
        >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; exit 1; }
    end=$(now)
    frames=$(sed -n 's/^lumenfair-capture: \([0-9]*\) frames.*/\1/p' "$scratch/log" | head -n 1)
    rm -f "$scratch/show.mp4"
    echo "$frames $start $end" | awk '{printf "%.1f", $1 / ($3 - $2)}'
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
printf '%-6s %-6s %-12s %-9s %-12s %-9s\n' jobs cores "dry fps" speed-up "mp4 fps" speed-up
dry1="" mp41=""
row() {
    dry=$(run "$1" "$2")
    mp4=$(run "$1" "$2" --video "$scratch/show.mp4")
    dry1=${dry1:-$dry} mp41=${mp41:-$mp4}
    printf '%-6s %-6s %-12s %-9s %-12s %-9s\n' "$2" "$1" "$dry" \
        "$(echo "$dry $dry1" | awk '{printf "%.2f", $1 / $2}')" "$mp4" \
        "$(echo "$mp4 $mp41" | awk '{printf "%.2f", $1 / $2}')"
}
for jobs in 1 2 4 "$cores"; do
    [ "$jobs" -le "$cores" ] && row "$jobs" "$jobs"
done
[ "$cores" -gt 1 ] && row "$cores" 1
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
