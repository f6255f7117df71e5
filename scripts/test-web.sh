#!/usr/bin/env bash
# The web build's tests:
#   - the fixed-function layer against Mesa's own fixed-function drawing, scene by scene, pixels
#     compared (test_gl_fixed_function, a desktop program under a virtual X server);
#   - the page in Debian's headless Chromium from a local server on 127.0.0.1, driven like a
#     person (tests/web/show.mjs): start click, the music clock, the frame at 20 s against the
#     desktop capture's, the frame rate, Escape and the end text, a hidden tab, no WebGL;
#   - the page around the show (tests/web/page.mjs, its own server): a missing file or a file://
#     opening said on the panel, the start panel's answers in small windows.
# Every wait is on a condition, with a generous limit for a loaded machine.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/local-server.sh
source scripts/lib/local-server.sh
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
SCRATCH=$(mktemp -d /tmp/lumenfair-web-XXXXXX)
SERVER_PID=""
FRAME_AT=20

cleanup() {
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

bash scripts/build-web.sh

# The page is an invitation: everything it downloads stays under 5 MB.
download=$(cat out/web/* | wc -c)
if ((download >= 5 * 1024 * 1024)); then
  echo "test-web: the page downloads $download bytes, over 5 MB" >&2
  exit 1
fi

echo "== desktop programs for the comparisons"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target lumenfair-capture test_gl_fixed_function >/dev/null

echo "== the fixed-function layer against Mesa"
"${XVFB[@]}" timeout 300 build/test_gl_fixed_function

echo "== the page in headless Chromium"
"${XVFB[@]}" timeout 300 build/lumenfair-capture --from "$FRAME_AT" --to "$FRAME_AT.01" --frames \
  --out "$SCRATCH/desktop" >/dev/null
(cd tests/web && timeout 300 npm ci --no-audit --no-fund --loglevel=error >/dev/null)

serve_folder out/web "$SCRATCH/server.log"

CHROMIUM=$(command -v chromium || echo /usr/bin/chromium)
mkdir -p "$SCRATCH/page"
timeout 900 node tests/web/show.mjs --url "http://127.0.0.1:$PORT/" --chromium "$CHROMIUM" \
  --out "$SCRATCH/page" --frame-at "$FRAME_AT" --reference "$SCRATCH/desktop/frame-000000.png"

echo "== the page's loading and start panel in headless Chromium"
timeout 900 node tests/web/page.mjs --site out/web --chromium "$CHROMIUM"

echo "== web tests passed ($((download / 1024)) KiB to download)"
