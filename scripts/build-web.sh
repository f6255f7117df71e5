#!/usr/bin/env bash
# Builds the intro for the web with Debian's Emscripten: WebAssembly on WebGL, the music through
# OpenAL on WebAudio. The Ogg Vorbis decoder and the FFT are the libraries the other builds use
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
mkdir -p "$DEPS/src"
source_dir() { # the unpacked tree of a source package, fetched once
  local package=$1 dir
  dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "$package-[0-9]*" | sort | tail -n 1)
  if [[ -z $dir ]]; then
    (cd "$DEPS/src" && apt-get source -qq "$package" >&2 2>/dev/null || (cd "$DEPS/src" && apt-get source -q "$package" >&2))
    dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "$package-[0-9]*" | sort | tail -n 1)
  fi
  [[ -n $dir ]] || { echo "build-web: cannot fetch the source of $package" >&2; exit 1; }
  echo "$dir"
}
build_library() { # package, then its CMake options
  local package=$1 src stamp
  shift
  src=$(source_dir "$package")
  stamp=$PREFIX/.built-$(basename "$src")
  [[ -f $stamp ]] && return 0
  echo "== $package for wasm32 ($(basename "$src"))"
  rm -rf "$DEPS/build-$package"
  "${NICE[@]}" emcmake cmake -S "$src" -B "$DEPS/build-$package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$NODE_RUN" "$@" >/dev/null
  "${NICE[@]}" cmake --build "$DEPS/build-$package" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build-$package" >/dev/null
  touch "$stamp"
}
build_library libogg -DINSTALL_DOCS=OFF
build_library libvorbis
build_library kissfft -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
  -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=OFF -DKISSFFT_OPENMP=OFF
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
