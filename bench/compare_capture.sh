#!/bin/sh
# Two builds' lumenfair-capture side by side over the same span of the show: the runs alternate,
# so load on a shared machine falls on both alike; prints each run's frames per second (from the
# capture's summary line) and the ratio of the medians.
#   bench/compare_capture.sh OLD_CAPTURE NEW_CAPTURE [ROUNDS] [FROM] [TO] [video|frames]
# Run under xvfb-run; `video` writes an MP4 through ffmpeg, `frames` every frame as a PNG.
set -eu
old=$(realpath "$1") new=$(realpath "$2")
rounds=${3:-3} from=${4:-40} to=${5:-50} what=${6:-video}
assets=$(realpath "$(dirname "$0")/../assets")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run() {
    case $what in
        video) set -- "$1" --video "$scratch/show.mp4" ;;
        frames) set -- "$1" --frames --out "$scratch/frames" ;;
        *) echo "unknown output $what" >&2; exit 2 ;;
    esac
    "$@" --assets "$assets" --from "$from" --to "$to" 2>&1 |
        sed -n 's/^lumenfair-capture: .* s: \([0-9.]*\) frames\/s.*/\1/p'
    rm -rf "$scratch/frames" "$scratch/show.mp4"
}
olds="" news=""
for round in $(seq "$rounds"); do
    o=$(run "$old") n=$(run "$new")
    echo "round $round: old $o frames/s, new $n frames/s"
    olds="$olds $o" news="$news $n"
done
median() { echo "$@" | tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
mo=$(median $olds) mn=$(median $news)
echo "median of runs: old $mo frames/s, new $mn frames/s, new is $(echo "$mo $mn" | awk '{printf "%.2f", $2 / $1}') x faster"
