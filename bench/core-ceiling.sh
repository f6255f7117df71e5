#!/bin/sh
# What the machine itself gives when every core renders: one --jobs 1 capture of a span alone on
# core 0, then one copy on each core side by side. The copies' mean rate against the lone one is
# the most a capture's jobs can reach per job (memory bandwidth, shared caches, clocks that drop
# under load), whatever its plan: the ceiling for bench/capture-jobs.sh's per-job speed-ups.
#   xvfb-run -a bench/core-ceiling.sh [CAPTURE] [FROM] [TO] [FPS] [COPIES]
# 20 to 40 s of the show at 60 frames/s by default, as many copies as cores.
set -eu
capture=$(realpath "${1:-build/lumenfair-capture}")
from=${2:-20} to=${3:-40} fps=${4:-60} copies=${5:-$(nproc)}
assets=$(realpath "$(dirname "$0")/../assets")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The rate the capture reports for its frames (run-in and start-up left out).
rate() { sed -n 's/.* \([0-9.]*\) frames\/s;.*/\1/p' "$1" | head -n 1; }
one() {
    taskset -c "$1" "$capture" --assets "$assets" --from "$from" --to "$to" --fps "$fps" \
        --jobs 1 >"$scratch/log-$2" 2>&1 || { cat "$scratch/log-$2" >&2; exit 1; }
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $from-$to s at $fps fps"
one 0 alone
alone=$(rate "$scratch/log-alone")
i=0
while [ "$i" -lt "$copies" ]; do
    one "$i" "$i" &
    i=$((i + 1))
done
wait
i=0 sum=0
while [ "$i" -lt "$copies" ]; do
    sum=$(echo "$sum $(rate "$scratch/log-$i")" | awk '{print $1 + $2}')
    i=$((i + 1))
done
echo "$alone $sum $copies" | awk '{printf "alone %.1f fps; %d side by side: %.1f fps each, %.2f of alone\n", $1, $3, $2 / $3, $2 / $3 / $1}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
