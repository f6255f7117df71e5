#!/usr/bin/env bash
# Whole-process time of lumenfair-jpeg against djpeg (fast DCT, no smoothing) on a 4000 x 3000
# 4:2:0 picture made by cjpeg, run side by side in alternation. Prints the median and best wall
# time of each and their ratios.
# Usage: [LF_JPEG_TOOL=path] bench/jpeg_tool_vs_djpeg.sh [BUILD_DIR [RUNS]]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
tool=${LF_JPEG_TOOL:-$build/lumenfair-jpeg}  # another build of the tool, to compare versions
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

# Wall and processor (user + system) time of one run in milliseconds: "wall cpu".
timed() {
    local TIMEFORMAT='%3R %3U %3S' line
    line=$({ time "$@" >/dev/null; } 2>&1)
    awk '{printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000}' <<<"$line"
}

# The pictures go to memory when it can hold them, so disk write-back does not blur the figures.
out=$work
[[ -d /dev/shm && -w /dev/shm ]] && out=$(mktemp -d /dev/shm/jpeg-tool-bench.XXXXXX)
trap '[[ $out != "$work" ]] && rm -rf "$out"' EXIT

oursWall=() oursCpu=() theirWall=() theirCpu=()
for ((i = 0; i < runs; ++i)); do
    read -r wall cpu <<<"$(timed djpeg -dct fast -nosmooth -outfile "$out/djpeg.ppm" photo.jpg)"
    theirWall+=("$wall") theirCpu+=("$cpu")
    read -r wall cpu <<<"$(timed "$tool" photo.jpg "$out/ours.ppm")"
    oursWall+=("$wall") oursCpu+=("$cpu")
done
cmp -s <(head -c 20 "$out/djpeg.ppm") <(head -c 20 "$out/ours.ppm") || echo "note: the headers differ"

stats() {  # median and best of the arguments
    printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)], v[1]}'
}
ratio() { echo "scale=2; $1 / $2" | bc; }
read -r owm owb <<<"$(stats "${oursWall[@]}")"
read -r ocm ocb <<<"$(stats "${oursCpu[@]}")"
read -r twm twb <<<"$(stats "${theirWall[@]}")"
read -r tcm tcb <<<"$(stats "${theirCpu[@]}")"
echo "4000x3000 4:2:0 from cjpeg, $runs runs each, ms as median / best"
echo "                             wall           processor"
printf '  djpeg -dct fast -nosmooth  %4d / %4d    %4d / %4d\n' "$twm" "$twb" "$tcm" "$tcb"
printf '  lumenfair-jpeg             %4d / %4d    %4d / %4d\n' "$owm" "$owb" "$ocm" "$ocb"
echo "  ratio                      $(ratio "$owm" "$twm") / $(ratio "$owb" "$twb")    $(ratio "$ocm" "$tcm") / $(ratio "$ocb" "$tcb")"
