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
  xvfb xauth xdotool x11-utils ffmpeg icoutils libxml2-utils
)
# The 32-bit build adds its compilers and, where the kernel runs 32-bit programs, Debian's 32-bit
# Wine with the 32-bit GL (Mesa) and X libraries it loads at run time, from the i386 architecture
# added beside amd64; the 64-bit Wine stays as it is. Where the kernel runs no 32-bit programs
# none of that is installed: there the `wine` command would pick the 32-bit loader and fail.
if [[ ${1:-} == i686 ]]; then
  PACKAGES+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix)
  # shellcheck source=scripts/lib/kernel-32-bit.sh
  source "$(dirname "$0")/lib/kernel-32-bit.sh"
  if kernel_runs_32bit; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "Adding the i386 architecture for 32-bit Wine"
      $([[ $(id -u) -ne 0 ]] && echo sudo) dpkg --add-architecture i386
    fi
    PACKAGES+=(wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
      libxcomposite1:i386 libxcursor1:i386 libxfixes3:i386 libxi6:i386 libxinerama1:i386
      libxrandr2:i386 libxrender1:i386 libxxf86vm1:i386)
  fi
fi
# The libraries the Windows programs link are built from Debian's own sources.
install_packages --sources "${PACKAGES[@]}"
