#!/usr/bin/env bash
# Builds the packages into out/: lumenfair_<version>_amd64.deb (its dependencies found by
# dpkg-shlibdeps) and lumenfair-<version>-linux-x86_64.tar.gz, then checks the .deb with lintian.
# Two runs on the same commit make both byte for byte alike: every time stamp in them is the
# last commit's (SOURCE_DATE_EPOCH), the tarball's entries in name order and owned by root.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
bash scripts/deps.sh build package
JOBS=${JOBS:-$(nproc)}
# shellcheck source=scripts/lib/release-files.sh
source scripts/lib/release-files.sh
SOURCE_DATE_EPOCH=$(release_epoch)
export SOURCE_DATE_EPOCH

# Debian's own compiler and linker flags (hardening included), as a Debian build uses them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DLF_TESTS=OFF -DLF_BENCH=OFF \
  -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build build-package -j "$JOBS"

rm -rf build-package/cpack
(cd build-package && cpack -B cpack >/dev/null)
# CPack's .deb takes its times from SOURCE_DATE_EPOCH; its tarball keeps the files' own times and
# the folder's order, so it is packed again.
tarball=$(ls build-package/cpack/lumenfair*.tar.gz)
top=$(basename "$tarball" .tar.gz)
mkdir build-package/cpack/unpacked
tar -xzf "$tarball" -C build-package/cpack/unpacked
reproducible_tar_gz "$tarball" build-package/cpack/unpacked "$top"
rm -rf build-package/cpack/unpacked
mkdir -p out
for f in build-package/cpack/lumenfair*.deb build-package/cpack/lumenfair*.tar.gz; do
  cp "$f" out/
  echo "package.sh: out/${f##*/} ($(du -k "$f" | cut -f1) KiB)"
done

deb=$(ls build-package/cpack/lumenfair_*.deb)
echo "package.sh: lintian out/${deb##*/}"
lintian --info "out/${deb##*/}"
