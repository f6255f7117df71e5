#!/usr/bin/env bash
# Cost per frame of the show drawn natively at larger sizes, beside 800 x 600, in one run on the
# same cores: the capture's dry run (the show rendered, nothing read back or written) at each
# size, pinned with taskset, each size ROUNDS times in turn and the fastest kept. Prints the
# milliseconds per frame, their ratio to 800 x 600 beside the ratio of pixels, and the largest
# resident memory of the process with the offscreen target and the main texture it needs.
#   bench/picture_sizes.sh [CAPTURE] [SECONDS] [ROUNDS] [SIZES...]
# CAPTURE defaults to build/lumenfair-capture; SECONDS of the show from 20 s on at 30 frames a
# second (default 10, after the two-second run-in); ROUNDS defaults to 3; SIZES to
# 800x600 1440x1080 2880x2160. CORES (default 0-3) are the cores the captures run on.
set -euo pipefail
cd "$(dirname "$0")/.."
CAPTURE=${1:-build/lumenfair-capture}
SECONDS_MEASURED=${2:-10}
ROUNDS=${3:-3}
shift $(($# < 3 ? $# : 3))
SIZES=("$@")
((${#SIZES[@]})) || SIZES=(800x600 1440x1080 2880x2160)
CORES=${CORES:-0-3}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
[[ -x $CAPTURE ]] || { echo "picture_sizes: no capture program at $CAPTURE" >&2; exit 2; }
SCRATCH=$(mktemp -d /tmp/lumenfair-picture-sizes-XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT

# Milliseconds per frame and the largest resident memory (KiB) of one dry run.
measure() {
  /usr/bin/time -f "%M" -o "$SCRATCH/memory" taskset -c "$CORES" "$CAPTURE" --assets assets \
    --from 20 --to $((20 + SECONDS_MEASURED)) --fps 30 --size "$1" 2>"$SCRATCH/log" || {
    tail -n 3 "$SCRATCH/log" >&2
    exit 1
  }
  # "N frames, ... in S s" counts the written span; the run-in is drawn too, at the same cost.
  sed -n 's/.*: \([0-9]*\) frames, show time.* after \([0-9]*\) run-in frames, in \([0-9.]*\) s:.*/\1 \2 \3/p' \
    "$SCRATCH/log" | awk '{ printf "%.3f", 1000 * $3 / ($1 + $2) }'
  echo " $(cat "$SCRATCH/memory")"
}

declare -A best memory
for ((round = 0; round < ROUNDS; ++round)); do
  for size in "${SIZES[@]}"; do
    read -r ms kib < <(measure "$size")
    if [[ -z ${best[$size]:-} ]] || (($(echo "$ms < ${best[$size]}" | bc))); then
      best[$size]=$ms
    fi
    memory[$size]=$kib
  done
done

base=${SIZES[0]}
base_pixels=$((${base%x*} * ${base#*x}))
printf "%-10s %10s %8s %8s %10s %12s %10s\n" size ms/frame cost pixels cost/pix "target" "max RSS"
for size in "${SIZES[@]}"; do
  w=${size%x*} h=${size#*x}
  # The picture is the largest 4:3 rectangle; the target and the main texture are the power of
  # two holding it (at least 1024): RGBA8 colour and depth-stencil, and an RGB(A) texture.
  k=$((w / 4 < h / 3 ? w / 4 : h / 3))
  side=1024
  while ((side < 4 * k)); do side=$((side * 2)); done
  target_mib=$((side * side * 4 * 3 / 1048576))
  cost=$(echo "scale=2; ${best[$size]} / ${best[$base]}" | bc)
  pixels=$(echo "scale=2; $w * $h / $base_pixels" | bc)
  printf "%-10s %10s %7sx %7sx %10s %8s MiB %7s MiB\n" "$size" "${best[$size]}" "$cost" "$pixels" \
    "$(echo "scale=2; $cost / $pixels" | bc)" "${side}²:$target_mib" "$((${memory[$size]} / 1024))"
done
