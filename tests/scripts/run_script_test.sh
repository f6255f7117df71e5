#!/usr/bin/env bash
# ./run.sh on a machine without a display, in a copy of the tree whose build/ holds this build's
# programs (a stand-in cmake builds nothing, a stand-in dpkg-query finds everything installed):
#   - what the intro says without playing (--help, --version, a wrong argument) is said at once,
#     without starting the render;
#   - the render stopped by SIGTERM, or by Ctrl+C (SIGINT to its process group, as a terminal
#     sends it), ends run.sh by that signal and leaves nothing of the video behind.
set -uo pipefail
SOURCE_DIR=${LF_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
BUILD_DIR=${LF_BUILD_DIR:-$SOURCE_DIR/build}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/lumenfair-run-XXXXXX")
RUN_PID=""
cleanup() {
  [[ -n $RUN_PID ]] && kill -KILL -- "-$RUN_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL  $1"
  [[ -f $SCRATCH/err ]] && sed 's/^/      /' "$SCRATCH/err" | tail -n 8
  failures=$((failures + 1))
}

root=$SCRATCH/tree
mkdir -p "$root/build" "$SCRATCH/bin"
cp -r "$SOURCE_DIR/run.sh" "$SOURCE_DIR/scripts" "$SOURCE_DIR/assets" "$root/"
ln -s "$BUILD_DIR/lumenfair" "$BUILD_DIR/lumenfair-capture" "$root/build/"
printf '#!/bin/sh\nexit 0\n' >"$SCRATCH/bin/cmake"
printf '#!/bin/sh\necho -n "install ok installed"\n' >"$SCRATCH/bin/dpkg-query"
chmod +x "$SCRATCH/bin/"*
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY "PATH=$SCRATCH/bin:$PATH")

# argument | exit wanted | stream | what it must begin with
CASES=(
  "--help|0|out|Usage: lumenfair"
  "-h|0|out|Usage: lumenfair"
  "--version|0|out|lumenfair "
  "--bogus|2|err|lumenfair: "
)
for c in "${CASES[@]}"; do
  IFS='|' read -r argument want stream said <<<"$c"
  # In a session of its own, so that a render started by mistake is ended with all it started.
  setsid "${run_env[@]}" bash "$root/run.sh" "$argument" >"$SCRATCH/out" 2>"$SCRATCH/err" &
  RUN_PID=$!
  for ((i = 0; i < 600; ++i)); do
    kill -0 "$RUN_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$RUN_PID" 2>/dev/null
  wait "$RUN_PID"
  got=$?
  RUN_PID=""
  if ((got != want)); then
    fail "run.sh $argument: exit $got, wanted $want"
  elif [[ $(head -c ${#said} "$SCRATCH/$stream") != "$said" ]]; then
    fail "run.sh $argument: std$stream begins $(head -n 1 "$SCRATCH/$stream")"
  elif [[ -e $root/out ]]; then
    fail "run.sh $argument started the render"
  else
    echo "ok    run.sh $argument"
  fi
done

# signal | whom it is sent to | exit wanted (by the signal)
STOPS=(
  "TERM|run.sh|143"
  "INT|its process group|130"
)
for c in "${STOPS[@]}"; do
  IFS='|' read -r signal whom want <<<"$c"
  rm -rf "$root/out"
  # A session of its own: its process group is the one a terminal's Ctrl+C would reach. A job
  # started with & ignores SIGINT, and so would all it starts: a terminal's job does not.
  setsid env --default-signal=INT "${run_env[@]}" bash "$root/run.sh" >"$SCRATCH/out" 2>"$SCRATCH/err" &
  RUN_PID=$!
  # The render has begun once the capture counts frames and its scratch files are there.
  begun() { grep -aq "frames/s" "$SCRATCH/err" && compgen -G "$root/out/lumenfair.mp4.*" >/dev/null; }
  for ((i = 0; i < 1200; ++i)); do
    begun && break
    kill -0 "$RUN_PID" 2>/dev/null || break
    sleep 0.1
  done
  if ! begun; then
    fail "SIG$signal: the render did not begin"
    continue
  fi
  if [[ $whom == run.sh ]]; then kill -s "$signal" "$RUN_PID"; else kill -s "$signal" -- "-$RUN_PID"; fi
  for ((i = 0; i < 600; ++i)); do
    kill -0 "$RUN_PID" 2>/dev/null || break
    sleep 0.1
  done
  wait "$RUN_PID"
  got=$?
  # What is left of the session once run.sh is gone (the capture, the X server) goes too.
  for ((i = 0; i < 300; ++i)); do
    kill -0 -- "-$RUN_PID" 2>/dev/null || break
    sleep 0.1
  done
  left=$(cd "$root/out" && ls -A)
  if kill -0 -- "-$RUN_PID" 2>/dev/null; then
    fail "SIG$signal to $whom: processes of the render are still running"
    kill -KILL -- "-$RUN_PID" 2>/dev/null
  elif ((got != want)); then
    fail "SIG$signal to $whom: exit $got, wanted $want"
  elif [[ -n $left ]]; then
    fail "SIG$signal to $whom: left in out/: ${left//$'\n'/ }"
  else
    echo "ok    SIG$signal to $whom: run.sh ended by it, nothing left"
  fi
  RUN_PID=""
done
((failures == 0))
