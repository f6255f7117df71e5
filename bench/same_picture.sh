#!/bin/sh
# Same picture: capture the show with two builds of lumenfair-capture and compare every written
# frame by PSNR (ffmpeg's psnr filter over the RGB planes). Prints each frame's PSNR below the
# limit and the lowest over the show; exits 1 when any frame is below the limit.
#   bench/same_picture.sh OLD_CAPTURE NEW_CAPTURE [LIMIT_DB] [capture arguments...]
# The default capture arguments, "--fps 2", render and write two frames a second of the show
# (about 235 frames; a build with --every can also take "--fps 20 --every 10").
set -eu
old=$1 new=$2
limit=${3:-40}
[ $# -ge 3 ] && shift 3 || shift $#
[ $# -gt 0 ] || set -- --fps 2
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib/psnr.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in old new; do
    eval capture=\$$build
    "$capture" --assets "$here/assets" --frames --out "$work/$build" "$@" 2>"$work/$build.log" || {
        echo "the $build capture failed:"
        cat "$work/$build.log"
        exit 2
    }
done
n=0
: >"$work/psnr.txt"
for frame in "$work"/old/frame-*.png; do
    name=$(basename "$frame")
    [ -f "$work/new/$name" ] || { echo "missing in the new capture: $name"; exit 1; }
    db=$(psnr_db "$frame" "$work/new/$name")
    [ "$db" = "inf" ] && db=999
    echo "$name $db" >>"$work/psnr.txt"
    n=$((n + 1))
done
awk -v limit="$limit" -v n="$n" '
    { if (min == "" || $2 + 0 < min) { min = $2 + 0; at = $1 } if ($2 + 0 < limit) { below++; print "below: " $0 } }
    END { printf "%d frames, lowest PSNR %.2f dB (%s), %d below %s dB\n", n, min, at, below, limit
          exit below > 0 }' "$work/psnr.txt"
