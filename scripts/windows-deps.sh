#!/usr/bin/env bash
# Installs what the Windows build and its tests need from Debian: the MinGW-w64 cross compilers,
# Wine, the tools that drive it, and the source lines that `apt-get source` fetches from.
#   scripts/windows-deps.sh        the 64-bit build
#   scripts/windows-deps.sh i686   also the 32-bit compilers
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
# shellcheck source=scripts/lib/debian-packages.sh
source "$(dirname "$0")/lib/debian-packages.sh"
PACKAGES=(
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 dpkg-dev cmake ninja-build ccache zip unzip bc
  googletest libstb-dev
  xvfb xauth xdotool x11-utils ffmpeg
)
# The 32-bit programs are built but not run: Debian's 32-bit Wine (wine32:i386) needs a kernel
# that runs 32-bit programs, and where it installs without one it breaks the `wine` command.
[[ ${1:-} == i686 ]] && PACKAGES+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix)
# The libraries the Windows programs link are built from Debian's own sources.
install_packages --sources "${PACKAGES[@]}"
