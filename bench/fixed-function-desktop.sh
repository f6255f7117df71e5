#!/usr/bin/env bash
# The fixed-function layer on the desktop's GL, beside the driver's own pipeline on the same
# driver (Mesa llvmpipe under a virtual X server): the layer's own cost, what it asks of the
# driver per frame, and the same frames compared by PSNR.
#   bench/fixed-function-desktop.sh [SECONDS] [PICTURE_FPS]
# SECONDS of the show from 20 s on are timed with each build's dry run (default 20); then the
# whole show at PICTURE_FPS frames a second (default 1) is captured by both and compared with
# bench/same_picture.sh. The layer build lives in build-ffgl/.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib/rates.sh
source bench/lib/rates.sh
SECONDS_MEASURED=${1:-20}
PICTURE_FPS=${2:-1}
JOBS=${JOBS:-2}
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

for variant in native layer; do
  if [[ $variant == native ]]; then dir=build option=OFF; else dir=build-ffgl option=ON; fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLF_DESKTOP_FIXED_FUNCTION=$option \
    >/dev/null
  cmake --build "$dir" -j "$JOBS" --target lumenfair-capture >/dev/null
done

rate() {
  "${XVFB[@]}" "$1" --from 20 --to $((20 + SECONDS_MEASURED)) --fps 30 --jobs 1 2>&1 |
    capture_rate
}
native=$(rate build/lumenfair-capture)
layer=$(rate build-ffgl/lumenfair-capture)
echo "desktop, driver's own pipeline: $native frames/s"
echo "desktop, fixed-function layer:  $layer frames/s ($(echo "scale=2; $layer / $native" | bc) x)"
echo "what the layer asks of the driver:"
"${XVFB[@]}" build-ffgl/lumenfair-capture --from 20 --to $((20 + SECONDS_MEASURED)) --fps 30 \
  --jobs 1 2>&1 |
  grep "fixed-function layer, per frame" || true

echo "the same frames, whole show at $PICTURE_FPS frames/s (PSNR, driver's pipeline vs layer):"
"${XVFB[@]}" bench/same_picture.sh "$(pwd)/build/lumenfair-capture" \
  "$(pwd)/build-ffgl/lumenfair-capture" 40 --fps "$PICTURE_FPS" || true
