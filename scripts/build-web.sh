#!/usr/bin/env bash
# Builds the intro for the web with Debian's Emscripten: WebAssembly on WebGL, the music through
# WebAudio. The Ogg Vorbis decoder and the FFT are the libraries the other builds use
# (libogg, libvorbis, kissfft), built from Debian's source packages with emcmake and kept in
# build-web-deps/ between runs.
#
#   scripts/build-web.sh    build-web/, out/web/ (index.html, .js, .wasm, .data), out/lumenfair-web.zip
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-2}
ROOT=$(pwd)
DEPS=$ROOT/build-web-deps
PREFIX=$DEPS/wasm32
BUILD=$ROOT/build-web
NICE=(nice -n 10)
# Debian's emcc runs on Node packages installed under /usr/share/nodejs, which a Node from
# elsewhere does not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Configure checks run their programs on Node; the emulator emcmake names by default passes a
# flag newer Nodes refuse, and their built-in fetch cannot load a .wasm from a file path.
NODE_RUN="$(command -v node);--no-experimental-fetch"
# Emscripten keeps its prebuilt system libraries in Debian's cache folder; where we may not
# write there (not root), a copy in build-web-deps/ takes its place.
SYSTEM_CACHE=/usr/share/emscripten/cache
if [[ -z ${EM_CACHE:-} && ! -w $SYSTEM_CACHE ]]; then
  export EM_CACHE=$DEPS/emcache
fi
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}

bash scripts/web-deps.sh
if [[ -n ${EM_CACHE:-} && ! -d $EM_CACHE ]]; then
  mkdir -p "$EM_CACHE"
  cp -r "$SYSTEM_CACHE/." "$EM_CACHE/" 2>/dev/null || true
fi

# --- libraries from Debian's sources
TARGET=wasm32 BUILD_TAG=""
CMAKE_CONFIGURE=(emcmake cmake)
TARGET_OPTIONS=(-DCMAKE_FIND_ROOT_PATH="$PREFIX" "-DCMAKE_CROSSCOMPILING_EMULATOR=$NODE_RUN")
# shellcheck source=scripts/lib/debian-sources.sh
source scripts/lib/debian-sources.sh
build_music_libraries
[[ ${1:-} == deps ]] && exit 0

# --- the program
echo "== Lumenfair for the web"
"${NICE[@]}" emcmake cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLF_WEB_PREFIX="$PREFIX" "-DCMAKE_CROSSCOMPILING_EMULATOR=$NODE_RUN" >/dev/null
"${NICE[@]}" cmake --build "$BUILD" -j "$JOBS"

# --- the page: out/web/ and its zip
STAGE=$ROOT/out/web
rm -rf "$STAGE"
mkdir -p "$STAGE"
cp "$BUILD/lumenfair.js" "$BUILD/lumenfair.wasm" "$BUILD/lumenfair.data" "$STAGE/"
cp web/index.html "$STAGE/"
rm -f out/lumenfair-web.zip
(cd out && zip -q -9 -r -X lumenfair-web.zip web)
echo "build-web: out/web ($(du -ck "$STAGE"/* | tail -n 1 | cut -f1) KiB), out/lumenfair-web.zip ($(du -k out/lumenfair-web.zip | cut -f1) KiB)"
