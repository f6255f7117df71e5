# shellcheck shell=bash
# Sourced by the cross builds (build-windows.sh, build-web.sh): the Ogg Vorbis decoder and the FFT
# the Linux build takes from Debian's packages (libogg, libvorbis, kissfft) are built for the
# target from Debian's own source packages, so every build decodes and analyses the music with
# the same code. Each source package is fetched once into $DEPS/src, built with CMake in a tree of
# its own under $DEPS and installed into $PREFIX, where a stamp .built-<package>-<version> marks it
# done: a later run skips it, and a new Debian version is built again.
#
# The sourcing script sets:
#   DEPS, PREFIX       the folders above
#   JOBS, NICE         parallel jobs and the command prefix (an array) of the builds
#   TARGET             what the messages call the target: "wasm32", "x86_64-w64-mingw32"
#   BUILD_TAG          the build trees' name between "build-" and the package: "", "x86_64-"
#   CMAKE_CONFIGURE    the configure command, an array: (cmake) or (emcmake cmake)
#   TARGET_OPTIONS     the target's own CMake options, an array (toolchain file, emulator ...)

# The unpacked tree of a source package, fetched on first use. Builds for two targets may start
# at once (the Windows tests build both): one fetches while the other waits for it.
source_dir() {
  local package=$1 dir lock
  exec {lock}>"$DEPS/src/.fetching"
  flock "$lock"
  dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "$package-[0-9]*" | sort | tail -n 1)
  if [[ -z $dir ]]; then
    # Quiet when it works; on failure again with apt's messages, to show why.
    (cd "$DEPS/src" &&
      { apt-get source -qq "$package" >&2 2>/dev/null || apt-get source -q "$package" >&2; })
    dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "$package-[0-9]*" | sort | tail -n 1)
  fi
  exec {lock}>&-
  [[ -n $dir ]] || { echo "$(basename "$0" .sh): cannot fetch the source of $package" >&2; exit 1; }
  echo "$dir"
}

# build_library <package> [CMake options]: builds and installs a package unless its stamp is there.
build_library() {
  local package=$1 src stamp tree
  shift
  src=$(source_dir "$package")
  stamp=$PREFIX/.built-$(basename "$src")
  [[ -f $stamp ]] && return 0
  echo "== $package for $TARGET ($(basename "$src"))"
  tree=$DEPS/build-$BUILD_TAG$package
  rm -rf "$tree"
  "${NICE[@]}" "${CMAKE_CONFIGURE[@]}" -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "${TARGET_OPTIONS[@]}" "$@" >/dev/null
  "${NICE[@]}" cmake --build "$tree" -j "$JOBS" >/dev/null
  cmake --install "$tree" >/dev/null
  touch "$stamp"
}

# The libraries the programs link, each as a static library with its headers under $PREFIX.
build_music_libraries() {
  mkdir -p "$DEPS/src"
  build_library libogg -DINSTALL_DOCS=OFF
  build_library libvorbis
  build_library kissfft -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib \
    -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
    -DKISSFFT_PKGCONFIG=OFF -DKISSFFT_OPENMP=OFF
}
