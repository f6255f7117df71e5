#!/usr/bin/env bash
# The web page's own frames, frame-exact: DIR/web-T.png (W x H RGB, the canvas's pixels) for
# each show time T, drawn in headless Chromium on the frame grid of
# `lumenfair-capture --from T --to T+1/N --fps N --size WxH`, with the same run-in and the music
# driven by the frames (no sound plays).
#
#   scripts/web-capture.sh [--fps N|N/D] [--size WxH] [--out DIR] [--page FOLDER] T...
#
# --fps     frames per second of the grid (default 60)
# --size    the canvas, the picture drawn natively in its largest 4:3 rectangle (default 800x600)
# --out     folder for the PNGs (default ./web-capture)
# --page    a built page to serve (default out/web, built first by scripts/build-web.sh)
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib/local-server.sh
source "$ROOT/scripts/lib/local-server.sh"

usage() {
  sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
  exit 2
}
FPS=60 SIZE=800x600 OUT=web-capture PAGE=""
TIMES=()
while (($#)); do
  case $1 in
    --fps) FPS=${2:?--fps needs a value}; shift 2 ;;
    --size) SIZE=${2:?--size needs a value}; shift 2 ;;
    --out) OUT=${2:?--out needs a folder}; shift 2 ;;
    --page) PAGE=${2:?--page needs a folder}; shift 2 ;;
    -h | --help) usage ;;
    --*) echo "web-capture: unknown option $1" >&2; usage ;;
    *) TIMES+=("$1"); shift ;;
  esac
done
((${#TIMES[@]})) || usage
for t in "${TIMES[@]}"; do
  [[ $t =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "web-capture: $t is not a show time in seconds" >&2; exit 2; }
done
[[ $FPS =~ ^[1-9][0-9]*(/[1-9][0-9]*)?$ ]] || { echo "web-capture: --fps $FPS is not N or N/D" >&2; exit 2; }
[[ $SIZE =~ ^[1-9][0-9]{1,4}x[1-9][0-9]{1,4}$ ]] || { echo "web-capture: --size $SIZE is not WxH" >&2; exit 2; }

if [[ -z $PAGE ]]; then
  bash "$ROOT/scripts/build-web.sh" >/dev/null
  PAGE=$ROOT/out/web
fi
[[ -f $PAGE/index.html ]] && compgen -G "$PAGE/lumenfair*.js" >/dev/null || {
  echo "web-capture: $PAGE holds no built page" >&2
  exit 1
}
ensure_browser_driver "$ROOT"

SCRATCH=$(mktemp -d /tmp/lumenfair-web-capture-XXXXXX)
SERVER_PID=""
cleanup() {
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
serve_folder "$PAGE" "$SCRATCH/server.log"

mkdir -p "$OUT"
CHROMIUM=$(command -v chromium || echo /usr/bin/chromium)
node "$ROOT/tests/web/capture.mjs" --url "http://127.0.0.1:$PORT/" --chromium "$CHROMIUM" \
  --out "$OUT" --fps "$FPS" --size "$SIZE" "${TIMES[@]}"
