#!/usr/bin/env bash
# Installs what the Windows build and its tests need from Debian: the MinGW-w64 cross compilers,
# Wine, the tools that drive it, and the source lines that `apt-get source` fetches from.
#   scripts/windows-deps.sh        the 64-bit build
#   scripts/windows-deps.sh i686   also the 32-bit compilers
set -euo pipefail
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo
PACKAGES=(
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 dpkg-dev cmake ninja-build ccache zip unzip bc
  googletest libstb-dev
  xvfb xauth xdotool x11-utils ffmpeg
)
APT=(env DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600)
# The 32-bit programs are built but not run: Debian's 32-bit Wine (wine32:i386) needs a kernel
# that runs 32-bit programs, and where it installs without one it breaks the `wine` command.
[[ ${1:-} == i686 ]] && PACKAGES+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The libraries the Windows programs link are built from Debian's own sources.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "Enabling Debian source packages"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/lumenfair-deb-src.sources >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/lumenfair-deb-src.list >/dev/null
  fi
  missing+=(--update-sources)
fi

if ((${#missing[@]})); then
  "${APT[@]}" update -qq
  pkgs=()
  for p in "${missing[@]}"; do [[ $p == --update-sources ]] || pkgs+=("$p"); done
  if ((${#pkgs[@]})); then
    echo "Installing: ${pkgs[*]}"
    "${APT[@]}" install -y -qq --no-install-recommends "${pkgs[@]}"
  fi
fi
