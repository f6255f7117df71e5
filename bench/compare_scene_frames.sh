#!/bin/sh
# Two builds' bench_scene_frames side by side: the runs alternate, so load on a shared machine
# falls on both alike; prints each run's overall median and the ratio of the medians of those.
#   bench/compare_scene_frames.sh OLD_BENCH NEW_BENCH [ROUNDS] [FRAMES_PER_CLOCK]
# Run under xvfb-run from anywhere; the benches run with the working directory at assets/.
set -eu
old=$(realpath "$1") new=$(realpath "$2")
rounds=${3:-3} frames=${4:-20}
cd "$(dirname "$0")/../assets"
olds="" news=""
for round in $(seq "$rounds"); do
    o=$("$old" "$frames" | sed -n 's/^all clocks: median \([0-9.]*\) ms.*/\1/p')
    n=$("$new" "$frames" | sed -n 's/^all clocks: median \([0-9.]*\) ms.*/\1/p')
    echo "round $round: old $o ms, new $n ms"
    olds="$olds $o" news="$news $n"
done
median() { echo "$@" | tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
mo=$(median $olds) mn=$(median $news)
echo "median of runs: old $mo ms, new $mn ms, new is $(echo "$mo $mn" | awk '{printf "%.2f", $1 / $2}') x faster"
