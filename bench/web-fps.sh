#!/usr/bin/env bash
# Frames per second of the web build in headless Chromium (SwiftShader WebGL) and, where it is
# installed, in Firefox ESR (under a virtual X server, Mesa's WebGL) at 800 x 600, beside the desktop build's rate on Mesa for the same stretch of the show:
#   bench/web-fps.sh [SECONDS] [PAGE_FOLDER...]   (default 20 s of the show from 20 s on)
# Run scripts/build-web.sh first; the desktop figure comes from lumenfair-capture's dry run.
# Firefox draws uncapped for the count (layout.frame_rate 0), not at the virtual display's 60 Hz,
# as the desktop's dry run is not held to a display either.
# Other builds of the page (folders like out/web, e.g. one built from an older commit) are
# measured in the same run, one after the other, before the desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/local-server.sh
source scripts/lib/local-server.sh
# shellcheck source=bench/lib/rates.sh
source bench/lib/rates.sh
SECONDS_MEASURED=${1:-20}
[[ $# -gt 0 ]] && shift
PAGES=(out/web "$@")
SCRATCH=$(mktemp -d /tmp/lumenfair-bench-web-XXXXXX)
SERVER_PID=""
cleanup() {
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
[[ -f out/web/index.html ]] || { echo "bench: run scripts/build-web.sh first" >&2; exit 1; }
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

web=() firefox=()
FIREFOX=$(command -v firefox-esr || true)
for folder in "${PAGES[@]}"; do
  [[ -f $folder/index.html ]] || { echo "bench: no page in $folder" >&2; exit 1; }
  serve_folder "$folder" "$SCRATCH/server.log"
  mkdir -p "$SCRATCH/page"
  node tests/web/show.mjs --url "http://127.0.0.1:$PORT/" --out "$SCRATCH/page" --bench-from 20 \
    --bench "$SECONDS_MEASURED" >/dev/null || true
  web+=("$(page_bench_fps "$SCRATCH/page/result.json")")
  if [[ -n $FIREFOX ]]; then
    rm -f "$SCRATCH/page/result.json"
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node tests/web/show.mjs --browser firefox \
      --firefox "$FIREFOX" --url "http://127.0.0.1:$PORT/" --out "$SCRATCH/page" --bench-from 20 \
      --bench "$SECONDS_MEASURED" >/dev/null || true
    firefox+=("$(page_bench_fps "$SCRATCH/page/result.json")")
  fi
  kill "$SERVER_PID" 2>/dev/null
  SERVER_PID=""
  rm -rf "$SCRATCH/page" "$SCRATCH/server.log"
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target lumenfair-capture >/dev/null
# One process, as the page draws: on more, the capture's rate is that of several side by side.
desktop=$(SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  build/lumenfair-capture --from 20 --to $((20 + SECONDS_MEASURED)) --fps 30 --jobs 1 2>&1 |
  capture_rate)
for i in "${!PAGES[@]}"; do
  echo "web ${PAGES[$i]} (headless Chromium, SwiftShader WebGL 2, 800x600): ${web[$i]} fps"
  [[ -n $FIREFOX ]] && echo "web ${PAGES[$i]} (Firefox ESR under Xvfb, Mesa WebGL 2, 800x600): ${firefox[$i]} fps"
done
echo "desktop (lumenfair-capture on Mesa llvmpipe, 800x600, offscreen): $desktop fps"
