#!/usr/bin/env bash
# The page's picture against the sound a listener hears, measured from outside the program: the
# page plays into a PulseAudio of this run's own (a null sink), whose monitor is recorded; each
# quarter second of the recording is matched against the track, and set against the show time of
# the frame on screen at that moment (scripts/lib/sound_sync.py).
#
#   scripts/sound-sync.sh [--page out/web] [--browser chromium|firefox] [--from 3] [--to 15]
#                         [--cpu N [--load | --busy K]] [--max-offset-ms 80] [--max-silent 0.02]
#                         [--size WxH] [--json OUT]
#   scripts/sound-sync.sh --desktop BUILD [...]
# --desktop measures the desktop intro instead (SDL on that PulseAudio, under a virtual X server),
# its frames timed by BUILD/bench_desktop_frame_times.
# --cpu pins the browser to one core, --load puts a busy process beside it there, --busy K that
# many; --size is the browser's window (800x600), a larger one slowing each frame. Prints the
# offset (median, least, most; positive: the picture leads) and the silent share; exits non-zero
# beyond the limits. Debian's own Python runs the analysis, where NumPy is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/local-server.sh
source scripts/lib/local-server.sh
# shellcheck source=scripts/lib/null-sound.sh
source scripts/lib/null-sound.sh
PAGE=out/web BROWSER=chromium FROM=3 TO=15 CPU="" LOAD=0 MAX_OFFSET=80 MAX_SILENT=0.02 JSON=""
DESKTOP="" SIZE=800x600
while (($#)); do
  case $1 in
    --page) PAGE=$2; shift 2 ;;
    --browser) BROWSER=$2; shift 2 ;;
    --desktop) DESKTOP=$2; shift 2 ;;
    --from) FROM=$2; shift 2 ;;
    --to) TO=$2; shift 2 ;;
    --cpu) CPU=$2; shift 2 ;;
    --load) LOAD=1; shift ;;
    --busy) LOAD=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --max-offset-ms) MAX_OFFSET=$2; shift 2 ;;
    --max-silent) MAX_SILENT=$2; shift 2 ;;
    --json) JSON=$2; shift 2 ;;
    *) echo "sound-sync: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [[ -n $DESKTOP ]]; then
  [[ -x $DESKTOP/bench_desktop_frame_times ]] || {
    echo "sound-sync: $DESKTOP holds no bench_desktop_frame_times (a build with the benchmarks)" >&2
    exit 1
  }
else
  [[ -f $PAGE/index.html ]] || {
    echo "sound-sync: $PAGE holds no built page (scripts/build-web.sh builds out/web)" >&2
    exit 1
  }
  ensure_browser_driver .
fi
SCRATCH=$(mktemp -d /tmp/lumenfair-sound-sync-XXXXXX)
SERVER_PID="" RECORDER_PID="" LOAD_PIDS=()
cleanup() {
  ((${#LOAD_PIDS[@]})) && kill "${LOAD_PIDS[@]}" 2>/dev/null
  [[ -n $RECORDER_PID ]] && kill "$RECORDER_PID" 2>/dev/null
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null
  stop_null_sound
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

start_null_sound "$SCRATCH/pulse"
[[ -n $DESKTOP ]] || serve_folder "$PAGE" "$SCRATCH/server.log"
mkdir -p "$SCRATCH/rec"
/usr/bin/python3 scripts/lib/sound_sync.py record "$SCRATCH/rec" &
RECORDER_PID=$!
for _ in $(seq 1 300); do
  [[ -e $SCRATCH/rec/recording.started ]] && break
  sleep 0.1
done

PIN=()
if [[ -n $CPU ]]; then
  PIN=(taskset -c "$CPU")
  for ((i = 0; i < LOAD; i++)); do
    taskset -c "$CPU" sh -c 'while :; do :; done' &
    LOAD_PIDS+=($!)
  done
fi
if [[ -n $DESKTOP ]]; then
  RUN=(env SDL_AUDIODRIVER=pulseaudio "$DESKTOP/bench_desktop_frame_times" "$TO" "$SCRATCH/frames.json")
else
  RUN=(node tests/web/sound-sync.mjs --url "http://127.0.0.1:$PORT/" --browser "$BROWSER" --to "$TO"
    --out "$SCRATCH/frames.json" --size "$SIZE")
fi
if [[ $BROWSER == firefox || -n $DESKTOP ]]; then
  RUN=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${RUN[@]}")
fi
timeout 600 "${PIN[@]}" "${RUN[@]}"
kill -TERM "$RECORDER_PID"
wait "$RECORDER_PID" || true
RECORDER_PID=""
/usr/bin/python3 scripts/lib/sound_sync.py analyze --track assets/music/Lumenfair05.ogg --dir "$SCRATCH/rec" \
  --frames "$SCRATCH/frames.json" --from "$FROM" --to "$TO" --max-offset-ms "$MAX_OFFSET" \
  --max-silent "$MAX_SILENT" ${JSON:+--json "$JSON"}
