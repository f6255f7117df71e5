#!/usr/bin/env bash
# The web build's tests:
#   - the fixed-function layer against Mesa's own fixed-function drawing, scene by scene, pixels
#     compared (test_fixed_function, a desktop program under a virtual X server);
#   - the page's frames against the desktop capture's, frame-exact at five show times
#     (scripts/web-capture.sh against lumenfair-capture), each at least 40 dB PSNR, at 800 x 600
#     and drawn natively at 1600 x 1200;
#   - the page in Debian's headless Chromium from a local server on 127.0.0.1, driven like a
#     person (tests/web/show.mjs): start click, the music clock, the frame rate, Escape and the
#     end text, a hidden tab, no WebGL;
#   - the page's sound against its picture (scripts/sound-sync.sh): the browser's real output
#     recorded from a null sink of a PulseAudio of its own and matched against the track, the
#     picture within 80 ms of what is heard (median) and the sound unbroken; the desktop intro
#     (SDL on that PulseAudio) measured the same way; the measurement itself against a made-up
#     run of known offset (tests/web/sound_sync_known_offset.py);
#   - the page around the show (tests/web/page.mjs, its own server): a missing file or a file://
#     opening said on the panel, the start panel's answers in small windows;
#   - all of it again in Firefox ESR (WebDriver BiDi), under a virtual X server: headless,
#     Firefox has no WebGL.
# Every wait is on a condition, with a generous limit for a loaded machine.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/local-server.sh
source scripts/lib/local-server.sh
# shellcheck source=scripts/lib/psnr.sh
source scripts/lib/psnr.sh
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
SCRATCH=$(mktemp -d /tmp/lumenfair-web-XXXXXX)
SERVER_PID=""
# Show times whose frames the page must draw as the desktop does: the opening, the text, the
# middle, the late glow and the last lines before the fade.
COMPARE_AT=(5 20 50 90 110)
MIN_PSNR=40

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
cmake --build build -j "${JOBS:-2}" --target lumenfair-capture test_fixed_function \
  bench_desktop_frame_times >/dev/null

echo "== the fixed-function layer against Mesa"
"${XVFB[@]}" timeout 300 build/test_fixed_function

(cd tests/web && timeout 300 npm ci --no-audit --no-fund --loglevel=error >/dev/null)

echo "== the page's frames against the desktop capture's"
for t in "${COMPARE_AT[@]}"; do
  "${XVFB[@]}" timeout 300 build/lumenfair-capture --from "$t" --to "$(echo "$t + 1/60" | bc -l)" \
    --fps 60 --frames --out "$SCRATCH/desktop-$t" >"$SCRATCH/desktop-$t.log" 2>&1 ||
    { tail -n 5 "$SCRATCH/desktop-$t.log" >&2; exit 1; }
done
timeout 1800 scripts/web-capture.sh --fps 60 --page out/web --out "$SCRATCH/web" "${COMPARE_AT[@]}"
# compare LABEL DESKTOP WEB: each time's desktop frame DESKTOP-T/frame-000000.png against the
# page's WEB/web-T.png; exits when one is below MIN_PSNR.
compare() {
  local low=0 t psnr
  for t in "${COMPARE_AT[@]}"; do
    psnr=$(psnr_db "$2-$t/frame-000000.png" "$3/web-$t.png")
    if psnr_at_least "$psnr" "$MIN_PSNR"; then
      echo "  ok    $1 frame at $t s: page and desktop within $psnr dB PSNR"
    else
      echo "  FAIL  $1 frame at $t s: PSNR ${psnr:-none} dB (wanted at least $MIN_PSNR)"
      low=1
    fi
  done
  ((low == 0)) || exit 1
}
compare 800x600 "$SCRATCH/desktop" "$SCRATCH/web"

# Larger than 800 x 600 the page draws natively as the desktop does: 1600 x 1200 (a stage of
# 800 x 600 at a device pixel ratio of 2) at the same five times, on a grid of 10 frames a second
# to keep the run-in short.
LARGE=1600x1200
for t in "${COMPARE_AT[@]}"; do
  "${XVFB[@]}" timeout 300 build/lumenfair-capture --from "$t" --to "$(echo "$t + 1/10" | bc -l)" \
    --fps 10 --size "$LARGE" --frames --out "$SCRATCH/desktop-large-$t" \
    >"$SCRATCH/desktop-large-$t.log" 2>&1 || { tail -n 5 "$SCRATCH/desktop-large-$t.log" >&2; exit 1; }
done
timeout 1800 scripts/web-capture.sh --fps 10 --size "$LARGE" --page out/web \
  --out "$SCRATCH/web-large" "${COMPARE_AT[@]}"
compare "$LARGE" "$SCRATCH/desktop-large" "$SCRATCH/web-large"

echo "== the page in headless Chromium"
serve_folder out/web "$SCRATCH/server.log"

CHROMIUM=$(command -v chromium || echo /usr/bin/chromium)
mkdir -p "$SCRATCH/page"
timeout 900 node tests/web/show.mjs --url "http://127.0.0.1:$PORT/" --chromium "$CHROMIUM" \
  --out "$SCRATCH/page"

echo "== the sound measurement against a run of known offset"
/usr/bin/python3 tests/web/sound_sync_known_offset.py
echo "== the page's sound against its picture in headless Chromium"
timeout 600 scripts/sound-sync.sh --page out/web --browser chromium --from 3 --to 15
echo "== the desktop intro's sound against its picture"
timeout 600 scripts/sound-sync.sh --desktop build --from 3 --to 15

echo "== the page's loading and start panel in headless Chromium"
timeout 900 node tests/web/page.mjs --site out/web --chromium "$CHROMIUM"

echo "== the page in Firefox ESR under a virtual X server"
FIREFOX=$(command -v firefox-esr || echo /usr/bin/firefox-esr)
timeout 900 "${XVFB[@]}" node tests/web/capture.mjs --browser firefox --firefox "$FIREFOX" \
  --url "http://127.0.0.1:$PORT/" --out "$SCRATCH/firefox" --fps 60 "${COMPARE_AT[@]}"
compare "Firefox 800x600" "$SCRATCH/desktop" "$SCRATCH/firefox"
mkdir -p "$SCRATCH/firefox-page"
timeout 900 "${XVFB[@]}" node tests/web/show.mjs --url "http://127.0.0.1:$PORT/" \
  --browser firefox --firefox "$FIREFOX" --out "$SCRATCH/firefox-page"
timeout 900 "${XVFB[@]}" node tests/web/page.mjs --site out/web --browser firefox --firefox "$FIREFOX"
timeout 600 scripts/sound-sync.sh --page out/web --browser firefox --from 3 --to 15

echo "== web tests passed ($((download / 1024)) KiB to download)"
