#!/usr/bin/env bash
# The test programs that write files (generated tracks, 3DS scenes, logs, font descriptions)
# remove them: each runs whole with a temporary folder of its own, which must be empty after.
set -uo pipefail
BUILD_DIR=${LF_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/lumenfair-leftovers-XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
failures=0
for program in test_audio test_import3ds test_runtime test_text test_platform; do
  [[ -x $BUILD_DIR/$program ]] || continue
  mkdir "$SCRATCH/$program"
  TMPDIR=$SCRATCH/$program SDL_AUDIODRIVER=dummy timeout 300 "$BUILD_DIR/$program" \
    >"$SCRATCH/$program.log" 2>&1 ||
    { echo "FAIL  $program failed:"; tail -n 20 "$SCRATCH/$program.log"; failures=$((failures + 1)); }
  left=$(cd "$SCRATCH/$program" && find . -mindepth 1 | sort)
  if [[ -n $left ]]; then
    echo "FAIL  $program left in its temporary folder: ${left//$'\n'/ }"
    failures=$((failures + 1))
  else
    echo "ok    $program leaves nothing"
  fi
done
((failures == 0))
