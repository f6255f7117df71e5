#!/usr/bin/env bash
# Whole-process time of lumenfair-jpeg against djpeg (fast DCT, no smoothing) on a 4000 x 3000
# 4:2:0 picture made by cjpeg, run side by side in alternation. Prints the median and best wall
# time of each and their ratios.
# Usage: bench/jpeg_tool_vs_djpeg.sh [BUILD_DIR [RUNS]]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
work="$build/jpeg-tool-bench"
mkdir -p "$work"
cd "$work"
if [[ ! -f photo.jpg ]]; then
    # The decode benchmark's photo-like picture, re-encoded by cjpeg as a user would.
    "$build/bench_jpeg_decode" 1 "$work" >/dev/null
    djpeg -outfile picture.ppm baseline.jpg
    cjpeg -quality 88 -sample 2x2 -outfile photo.jpg picture.ppm
    rm -f picture.ppm baseline.jpg progressive.jpg
fi

# Wall time of one run in milliseconds.
elapsed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    local end=$EPOCHREALTIME
    echo "(${end/./} - ${start/./}) / 1000" | bc
}

ours=() theirs=()
for ((i = 0; i < runs; ++i)); do
    theirs+=("$(elapsed djpeg -dct fast -nosmooth -outfile djpeg.ppm photo.jpg)")
    ours+=("$(elapsed "$build/lumenfair-jpeg" photo.jpg ours.ppm)")
done
cmp -s <(head -c 20 djpeg.ppm) <(head -c 20 ours.ppm) || echo "note: the headers differ"

stats() {  # median and best of the arguments
    printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)], v[1]}'
}
read -r ourMedian ourBest <<<"$(stats "${ours[@]}")"
read -r theirMedian theirBest <<<"$(stats "${theirs[@]}")"
echo "4000x3000 4:2:0 from cjpeg, $runs runs each, wall ms (median / best)"
echo "  djpeg -dct fast -nosmooth  $theirMedian / $theirBest"
echo "  lumenfair-jpeg             $ourMedian / $ourBest"
echo "  ratio                      $(echo "scale=2; $ourMedian / $theirMedian" | bc) / $(echo "scale=2; $ourBest / $theirBest" | bc)"
