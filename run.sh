#!/usr/bin/env bash
# Builds when needed and plays the show; arguments go to the intro (./run.sh --windowed).
# Installs only what building and playing need; ./test.sh installs the rest.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLF_TESTS=OFF -DLF_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target lumenfair
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  # Without a screen the show can only be watched as a video: render it under a virtual X server,
  # in segments on every core.
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); rendering the show to a video." >&2
  bash scripts/deps.sh video
  cmake --build build -j "$(nproc)" --target lumenfair-capture
  mkdir -p out
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    build/lumenfair-capture --assets assets --jobs "$(nproc)" --video out/lumenfair.mp4
  echo "run.sh: the show is in $(pwd)/out/lumenfair.mp4"
  exit 0
fi
# The intro finds its media in the source tree's assets/ from the build folder.
exec build/lumenfair "$@"
