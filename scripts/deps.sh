#!/usr/bin/env bash
# Installs the Debian packages of the named groups, when any is missing:
#   build    building the programs and playing the show
#   video    rendering the show to a video where there is no screen (run.sh without a display)
#   package  the .deb and .tar.gz and their checks (scripts/package.sh), the release
#            (scripts/release.sh)
#   test     everything the tests, benchmarks and fuzzers need
# With no group it installs all of them.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
# shellcheck source=scripts/lib/debian-packages.sh
source "$(dirname "$0")/lib/debian-packages.sh"
declare -A GROUP=(
  [build]="build-essential cmake pkg-config
    libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri libglu1-mesa-dev
    libvorbis-dev libkissfft-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
    libjpeg-dev libpng-dev"
  [video]="xvfb xauth ffmpeg"
  [package]="dpkg-dev file lintian appstream desktop-file-utils zip"
  [test]="git
    libgtest-dev libgmock-dev libbenchmark-dev
    libjpeg-turbo-progs libstb-dev fonts-dejavu-extra fonts-freefont-ttf
    xvfb xauth xdotool x11-utils
    clang libclang-rt-14-dev
    lib3ds-dev libassimp-dev
    ffmpeg appstream desktop-file-utils"
)
groups=("$@")
((${#groups[@]})) || groups=(build video package test)
PACKAGES=()
for g in "${groups[@]}"; do
  [[ -n ${GROUP[$g]:-} ]] || { echo "deps.sh: no group '$g' (build, video, package, test)" >&2; exit 2; }
  read -r -a list <<<"$(echo ${GROUP[$g]})"
  PACKAGES+=("${list[@]}")
done
readarray -t PACKAGES < <(printf '%s\n' "${PACKAGES[@]}" | sort -u)
install_packages --recommends "${PACKAGES[@]}"
