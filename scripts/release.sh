#!/usr/bin/env bash
# Makes a release of the current commit into out/release/: the .deb and the tarball, the 64-bit
# and 32-bit Windows zips, the web page's zip, the whole show as a video (1920 x 1080, 60 frames/s,
# H.264 High and AAC in an MP4 that video sites and party playback take), three screenshots, the
# .nfo, file_id.diz and SHA256SUMS over all of them.
#
#   scripts/release.sh [--no-video]
#
# --no-video   leave the video out (it renders all 6,900 frames of the show: the slow part)
#
# Two runs on one commit make the same archives and packages byte for byte: every time stamp in
# them is the last commit's (SOURCE_DATE_EPOCH), their entries in name order. The programs render
# the same pictures bit for bit, so the screenshots come out the same too, and so does the video:
# the capture encodes its H.264 in slices over a fixed count of threads, which repeat.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
ROOT=$(pwd)
# shellcheck source=scripts/lib/release-files.sh
source scripts/lib/release-files.sh

usage() {
  sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
  exit 2
}
VIDEO=1
while (($#)); do
  case $1 in
    --no-video) VIDEO=0; shift ;;
    -h | --help) usage ;;
    *) echo "release: unknown argument $1" >&2; usage ;;
  esac
done

VERSION=$(sed -n 's/^project(Lumenfair VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $VERSION ]] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
SOURCE_DATE_EPOCH=$(release_epoch)
export SOURCE_DATE_EPOCH
export JOBS=${JOBS:-4}
if [[ -n $(git status --porcelain --untracked-files=no 2>/dev/null) ]]; then
  echo "release: the work tree has changes that are not committed; this release is not the commit's" >&2
fi
RELEASE=out/release
# The screenshots: the invitation's venue line, the middle of the show, the late glow.
SCREENSHOT_AT=(20 50 90)
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
SCRATCH=$(mktemp -d /tmp/lumenfair-release-XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT

bash scripts/deps.sh build video package
echo "== the Linux packages"
bash scripts/package.sh
echo "== the Windows zips"
bash scripts/build-windows.sh x86_64
bash scripts/build-windows.sh i686
echo "== the web page"
bash scripts/build-web.sh

rm -rf "$RELEASE"
mkdir -p "$RELEASE"
cp "out/lumenfair_${VERSION}_amd64.deb" "out/lumenfair-$VERSION-linux-x86_64.tar.gz" "$RELEASE/"
for kind in win64 win32 web; do
  cp "out/lumenfair-$kind.zip" "$RELEASE/lumenfair-$VERSION-$kind.zip"
done
copy_info_files "$RELEASE"
# Every package carries the info files.
contents() {
  case $1 in
    *.deb) dpkg-deb -c "$1" | awk '{ print $NF }' ;;
    *.tar.gz) tar -tzf "$1" ;;
    *.zip) unzip -Z1 "$1" ;;
  esac
}
for package in "$RELEASE"/*.deb "$RELEASE"/*.tar.gz "$RELEASE"/*.zip; do
  list=$(contents "$package")
  for f in lumenfair.nfo file_id.diz; do
    grep -q "/$f\$" <<<"$list" || { echo "release: no $f in ${package##*/}" >&2; exit 1; }
  done
done

echo "== the screenshots and the video"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS" --target lumenfair-capture >/dev/null
capture() { "${XVFB[@]}" build/lumenfair-capture --assets "$ROOT/assets" "$@"; }
n=0
for t in "${SCREENSHOT_AT[@]}"; do
  n=$((n + 1))
  capture --from "$t" --to "$(echo "$t + 1/60" | bc -l)" --fps 60 --frames \
    --out "$SCRATCH/shot-$t" >"$SCRATCH/shot-$t.log" 2>&1 || { cat "$SCRATCH/shot-$t.log" >&2; exit 1; }
  cp "$SCRATCH/shot-$t/frame-000000.png" "$RELEASE/lumenfair-$VERSION-screenshot-$n.png"
done
if ((VIDEO)); then
  start=$SECONDS
  capture --fps 60 --size 1920x1080 --video "$RELEASE/lumenfair-$VERSION-1080p60.mp4" \
    >"$SCRATCH/video.log" 2>&1 || { tail -n 20 "$SCRATCH/video.log" >&2; exit 1; }
  echo "release: the video in $((SECONDS - start)) s"
fi

(cd "$RELEASE" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)
echo "== out/release ($VERSION, time stamps of $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC)"
(cd "$RELEASE" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | while read -r f; do
  printf '  %-44s %10s bytes\n' "$f" "$(stat -c %s "$f")"
done)
