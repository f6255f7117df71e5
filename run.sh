#!/usr/bin/env bash
# Builds when needed and plays the show (the program runs inside assets/, its working directory).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lumenfair
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "The intro needs a screen to play on; start it from a desktop session." >&2
  exit 1
fi
cd assets
exec ../build/lumenfair
