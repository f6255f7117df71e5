#!/usr/bin/env bash
# Builds the packages into out/: lumenfair_<version>_amd64.deb (its dependencies found by
# dpkg-shlibdeps) and lumenfair-<version>-linux-x86_64.tar.gz, then checks the .deb with lintian.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
bash scripts/deps.sh build package
JOBS=${JOBS:-$(nproc)}

# Debian's own compiler and linker flags (hardening included), as a Debian build uses them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DLF_TESTS=OFF -DLF_BENCH=OFF \
  -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build build-package -j "$JOBS"

rm -rf build-package/cpack
(cd build-package && cpack -B cpack >/dev/null)
mkdir -p out
for f in build-package/cpack/lumenfair*.deb build-package/cpack/lumenfair*.tar.gz; do
  cp "$f" out/
  echo "package.sh: out/${f##*/} ($(du -k "$f" | cut -f1) KiB)"
done

deb=$(ls build-package/cpack/lumenfair_*.deb)
echo "package.sh: lintian out/${deb##*/}"
lintian --info "out/${deb##*/}"
