#!/usr/bin/env bash
# Builds the intro for the web with Debian's Emscripten: WebAssembly on WebGL, the music through
# WebAudio. The Ogg Vorbis decoder and the FFT are the libraries the other builds use
# (libogg, libvorbis, kissfft), built from Debian's source packages with emcmake and kept in
# build-web-deps/ between runs.
#
#   scripts/build-web.sh    build-web/, out/web/ (index.html, .js, .wasm, .data named by their
#                           contents, icons, the screenshot, the .nfo), out/lumenfair-web.zip
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
JOBS=${JOBS:-2}
ROOT=$(pwd)
DEPS=$ROOT/build-web-deps
PREFIX=$DEPS/wasm32
BUILD=$ROOT/build-web
NICE=(nice -n 10)
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}

# Installed first, then looked for: on a fresh machine neither Node nor Emscripten is there yet.
bash scripts/web-deps.sh
for tool in node emcc emcmake; do
  command -v "$tool" >/dev/null ||
    { echo "build-web: $tool is not on PATH after scripts/web-deps.sh installed the web build's packages" >&2; exit 1; }
done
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
# shellcheck source=scripts/lib/release-files.sh
source scripts/lib/release-files.sh
STAGE=$ROOT/out/web
rm -rf "$STAGE"
mkdir -p "$STAGE"
# Emscripten's loader names the media package by a random id; one made of the package's contents
# keeps its meaning (the same media, the same id) and makes the same .js from every build.
id=$(sha256sum "$BUILD/lumenfair.data" | sed -E 's/^(.{8})(.{4})(.{4})(.{4})(.{12}).*/\1-\2-\3-\4-\5/')
sed -E "s/\"package_uuid\":\"[0-9a-f-]{36}\"/\"package_uuid\":\"$id\"/" "$BUILD/lumenfair.js" >"$STAGE/lumenfair.js"
cp "$BUILD/lumenfair.wasm" "$BUILD/lumenfair.data" "$STAGE/"
# The program's three files under one name made of their contents: a browser holding an older
# lumenfair.js in its cache cannot pair it with a newer lumenfair.wasm.
hash=$(cat "$STAGE/lumenfair.js" "$STAGE/lumenfair.wasm" "$STAGE/lumenfair.data" | sha256sum | cut -c1-12)
for kind in js wasm data; do
  mv "$STAGE/lumenfair.$kind" "$STAGE/lumenfair.$hash.$kind"
done
sed "s/'lumenfair\.\(js\|wasm\|data\)'/'lumenfair.$hash.\1'/g" web/index.html >"$STAGE/index.html"
cp web/lumenfair-screenshot.jpg packaging/lumenfair.svg "$STAGE/"
ffmpeg -v error -i assets/textures/lumenfair.jpg -vf scale=32:32:flags=lanczos -frames:v 1 \
  -y "$STAGE/favicon.png"
copy_info_files "$STAGE"
reproducible_zip out/lumenfair-web.zip out web
echo "build-web: out/web ($(du -ck "$STAGE"/* | tail -n 1 | cut -f1) KiB), out/lumenfair-web.zip ($(du -k out/lumenfair-web.zip | cut -f1) KiB)"
