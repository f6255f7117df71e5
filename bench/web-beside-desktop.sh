#!/usr/bin/env bash
# The page in Firefox ESR and the desktop's dry run drawing at the same time, each on a core set of
# its own, the sets swapped from round to round:
#   bench/web-beside-desktop.sh [ROUNDS] [PAGE_FOLDER]   (default 4 rounds of out/web)
# Run one after the other (bench/web-fps.sh), the two rates come minutes apart, and on a shared
# machine the desktop's alone moves by a quarter between consecutive runs. Side by side, the
# machine's moods reach both at once; the ratio of each round is the page's against the desktop's.
# The desktop starts when the page's measured stretch does (show time 20 s on) and draws 40 s of
# the show at 30 frames/s, which at the page's rates lies within its 20 s of wall clock.
# CORES_A and CORES_B name the two sets (default 3-6 and 11-14).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/local-server.sh
source scripts/lib/local-server.sh
# shellcheck source=bench/lib/rates.sh
source bench/lib/rates.sh
ROUNDS=${1:-4}
FOLDER=${2:-out/web}
CORES_A=${CORES_A:-3-6}
CORES_B=${CORES_B:-11-14}
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
SCRATCH=$(mktemp -d /tmp/lumenfair-beside-XXXXXX)
SERVER_PID=""
cleanup() {
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
[[ -f $FOLDER/index.html ]] || { echo "bench: no page in $FOLDER (scripts/build-web.sh)" >&2; exit 1; }
FIREFOX=$(command -v firefox-esr) || { echo "bench: Firefox ESR is not installed" >&2; exit 1; }
ensure_browser_driver "$(pwd)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target lumenfair-capture >/dev/null
serve_folder "$FOLDER" "$SCRATCH/server.log"
export SDL_AUDIODRIVER=dummy

ratios=()
for round in $(seq 1 "$ROUNDS"); do
  if ((round % 2)); then page_cores=$CORES_B desktop_cores=$CORES_A; else
    page_cores=$CORES_A desktop_cores=$CORES_B; fi
  rm -rf "$SCRATCH/page"
  mkdir -p "$SCRATCH/page"
  taskset -c "$page_cores" "${XVFB[@]}" node tests/web/show.mjs --browser firefox \
    --firefox "$FIREFOX" --url "http://127.0.0.1:$PORT/" --out "$SCRATCH/page" --bench-from 20 \
    --bench 20 >"$SCRATCH/page.log" 2>&1 &
  page_pid=$!
  while [[ ! -e $SCRATCH/page/bench-started ]] && kill -0 "$page_pid" 2>/dev/null; do sleep 0.2; done
  desktop=$(taskset -c "$desktop_cores" "${XVFB[@]}" build/lumenfair-capture --from 20 --to 60 \
    --fps 30 --jobs 1 2>&1 | capture_rate)
  wait "$page_pid" || true
  page=$(page_bench_fps "$SCRATCH/page/result.json")
  if [[ $page == n/a || -z $desktop ]]; then
    echo "round $round: the page or the desktop gave no rate (see $SCRATCH/page.log)"
    continue
  fi
  ratio=$(printf '%.3f' "$(echo "scale=4; $page / $desktop" | bc)")
  ratios+=("$ratio")
  echo "round $round: Firefox (cores $page_cores) $page frames/s, desktop (cores $desktop_cores)" \
    "$desktop frames/s: $ratio x"
done
((${#ratios[@]})) || exit 1
median=$(printf '%s\n' "${ratios[@]}" | sort -n |
  awk '{a[NR] = $1} END {printf "%.3f", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}')
echo "the page against the desktop, median of ${#ratios[@]} rounds: $median x"
