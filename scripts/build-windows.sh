#!/usr/bin/env bash
# Cross-compiles the intro, its tools and its Windows tests with Debian's MinGW-w64, and packs the
# release zip. The Ogg Vorbis decoder and the FFT are the libraries the Linux build uses (libogg,
# libvorbis, kissfft), built from Debian's source packages for Windows and kept in
# build-win-deps/ between runs, so both builds decode and analyse the music with the same code.
#
#   scripts/build-windows.sh            64-bit: build-win/*.exe, out/lumenfair-win64.zip
#   scripts/build-windows.sh i686       32-bit: build-win32/*.exe, out/lumenfair-win32.zip
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
ARCH=${1:-x86_64}
case $ARCH in
  x86_64) TRIPLE=x86_64-w64-mingw32 BUILD=build-win ZIP=out/lumenfair-win64.zip ;;
  i686) TRIPLE=i686-w64-mingw32 BUILD=build-win32 ZIP=out/lumenfair-win32.zip ;;
  *) echo "usage: $0 [x86_64|i686]" >&2; exit 2 ;;
esac
JOBS=${JOBS:-2}
ROOT=$(pwd)
TOOLCHAIN=$ROOT/cmake/mingw-w64-$ARCH.cmake
DEPS=$ROOT/build-win-deps
PREFIX=$DEPS/$ARCH
NICE=(nice -n 10)
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}

bash scripts/windows-deps.sh "$ARCH"

# --- libraries from Debian's sources
TARGET=$TRIPLE BUILD_TAG=$ARCH-
CMAKE_CONFIGURE=(cmake)
TARGET_OPTIONS=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DLF_WINDOWS_PREFIX="$PREFIX")
# shellcheck source=scripts/lib/debian-sources.sh
source scripts/lib/debian-sources.sh
build_music_libraries

# --- the programs
echo "== Lumenfair for $TRIPLE"
"${NICE[@]}" cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DLF_WINDOWS_PREFIX="$PREFIX" >/dev/null
"${NICE[@]}" cmake --build "$BUILD" -j "$JOBS"

# --- the release: lumenfair/ with the program, its media and the info files, the same bytes from
# every run on one commit
# shellcheck source=scripts/lib/release-files.sh
source scripts/lib/release-files.sh
STAGE=$BUILD/release/lumenfair
rm -rf "$BUILD/release"
mkdir -p "$STAGE" out
cp "$BUILD/lumenfair.exe" "$STAGE/"
cp -r assets/music assets/textures "$STAGE/"
copy_info_files "$STAGE" crlf
reproducible_zip "$ZIP" "$BUILD/release" lumenfair
echo "build-windows: $ZIP ($(du -k "$ZIP" | cut -f1) KiB)"
