#!/usr/bin/env bash
# Installs what the web build and its browser tests need from Debian: Emscripten, Chromium, the
# build tools, Node's packages that emcc runs on, and the source lines `apt-get source` reads.
set -euo pipefail
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo
PACKAGES=(emscripten chromium nodejs npm dpkg-dev cmake ninja-build ccache zip unzip python3
  xvfb xauth)
APT=(env DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600)

missing=()
for p in "${PACKAGES[@]}"; do
  # A Node from elsewhere (e.g. nodesource) brings its own npm: take it as it is.
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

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
