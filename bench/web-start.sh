#!/usr/bin/env bash
# The page's start in headless Chromium (bench/web-start.mjs): click to first frame, how long the
# click holds the page, the longest gap between frames early in the show and the longest music
# decoding step, the heap and the download; for this tree's page and, to compare, another build's:
#   bench/web-start.sh [OTHER_PAGE_FOLDER] [RUNS]
# e.g. bench/web-start.sh /tmp/main/out/web 5 after building both with scripts/build-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/local-server.sh
source scripts/lib/local-server.sh
OTHER=${1:-}
RUNS=${2:-3}
SCRATCH=$(mktemp -d /tmp/lumenfair-bench-start-XXXXXX)
SERVER_PID=""
OTHER_PID=""
cleanup() {
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null
  [[ -n $OTHER_PID ]] && kill "$OTHER_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
[[ -f out/web/index.html ]] || { echo "bench: run scripts/build-web.sh first" >&2; exit 1; }
[[ -d tests/web/node_modules/puppeteer-core ]] ||
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

builds=()
if [[ -n $OTHER ]]; then
  serve_folder "$OTHER" "$SCRATCH/other.log"
  OTHER_PID=$SERVER_PID
  builds+=("other=http://127.0.0.1:$PORT/=$OTHER")
fi
serve_folder out/web "$SCRATCH/server.log"
builds+=("this=http://127.0.0.1:$PORT/=out/web")
node bench/web-start.mjs --chromium "$(command -v chromium || echo /usr/bin/chromium)" \
  --runs "$RUNS" "${builds[@]}"
