#!/usr/bin/env bash
# Installs what the web build and its browser tests need from Debian: Emscripten, Chromium, the
# build tools, Node's packages that emcc runs on, and the source lines `apt-get source` reads.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
# shellcheck source=scripts/lib/debian-packages.sh
source "$(dirname "$0")/lib/debian-packages.sh"
PACKAGES=(emscripten chromium)
# A Node from elsewhere (e.g. nodesource) brings its own npm: take it as it is.
command -v node >/dev/null || PACKAGES+=(nodejs)
command -v npm >/dev/null || PACKAGES+=(npm)
# ffmpeg and bc measure the page's frames against the desktop's (scripts/test-web.sh).
PACKAGES+=(dpkg-dev cmake ninja-build ccache zip unzip python3 xvfb xauth ffmpeg bc)
# PulseAudio with its tools and NumPy: the page's real sound recorded from a null sink and
# matched against the track (scripts/sound-sync.sh).
PACKAGES+=(pulseaudio pulseaudio-utils python3-numpy)
# The second browser engine the page is tested in (under Xvfb: headless, it has no WebGL).
PACKAGES+=(firefox-esr)
install_packages --sources "${PACKAGES[@]}"
