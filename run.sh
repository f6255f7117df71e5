#!/usr/bin/env bash
# Builds when needed and plays the show (the program runs inside assets/, its working directory).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lumenfair
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  # Without a screen the show can only be watched as a video: render it under a virtual X server.
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); rendering the show to a video." >&2
  cmake --build build -j "$(nproc)" --target lumenfair-capture
  mkdir -p out
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    build/lumenfair-capture --assets assets --video out/lumenfair.mp4
  echo "run.sh: the show is in $(pwd)/out/lumenfair.mp4"
  exit 0
fi
cd assets
exec ../build/lumenfair
