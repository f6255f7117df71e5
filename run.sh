#!/usr/bin/env bash
# Builds when needed and plays the show; arguments go to the intro (./run.sh --windowed).
# Installs only what building and playing need; ./test.sh installs the rest.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/scripts/lib/failure-reason.sh"
cd "$(dirname "$0")"
bash scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLF_TESTS=OFF -DLF_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target lumenfair
# What the intro says without playing (--help, --version, a wrong argument) needs no display.
for argument in "$@"; do
  [[ $argument == --windowed || $argument == --fullscreen ]] || exec build/lumenfair "$@"
done
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  # Without a screen the show can only be watched as a video: render it under a virtual X server.
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); rendering the show to a video." >&2
  bash scripts/deps.sh video
  cmake --build build -j "$(nproc)" --target lumenfair-capture
  mkdir -p out
  # Ctrl+C or a SIGTERM is handed to the capture alone, which removes its scratch files and
  # ends; a signal reaching the virtual X server too would take the capture's display away
  # first. So the server and the capture run in a session of their own.
  pid_file=$(mktemp)
  # shellcheck disable=SC2016  # the inner shell expands them
  SDL_AUDIODRIVER=dummy setsid -w xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    sh -c 'echo $$ >"$0"; exec "$@"' "$pid_file" \
    build/lumenfair-capture --assets assets --video out/lumenfair.mp4 &
  render=$!
  stopped_by=""
  # shellcheck disable=SC2317  # called by the traps
  stop() {
    stopped_by=$1
    # SIGTERM whichever it was: a program started with & ignores SIGINT.
    if [[ -s $pid_file ]]; then kill -s TERM "$(cat "$pid_file")" 2>/dev/null || true; fi
  }
  trap 'stop INT' INT
  trap 'stop TERM' TERM
  status=0
  while kill -0 "$render" 2>/dev/null; do
    wait "$render" || status=$?
  done
  rm -f "$pid_file"
  if [[ -n $stopped_by ]]; then
    echo "run.sh: stopped by SIG$stopped_by before the video was finished" >&2
    trap - "$stopped_by"
    kill -s "$stopped_by" $$
  fi
  ((status == 0)) || exit "$status"
  echo "run.sh: the show is in $(pwd)/out/lumenfair.mp4"
  exit 0
fi
# The intro finds its media in the source tree's assets/ from the build folder.
exec build/lumenfair "$@"
