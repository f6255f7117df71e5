#!/usr/bin/env bash
# The picture against the sound heard, measured from outside the program (scripts/sound-sync.sh),
# for builds side by side in one run: each page in each browser installed (headless Chromium;
# Firefox ESR under a virtual X server), each desktop build's intro (SDL on PulseAudio), pinned
# to one core, alone there, with a busy process beside it, and (the pages) alone in a large
# window that slows every frame (Chromium draws about 5 frames a second there), taking turns.
#
#   bench/sound-sync.sh [SECONDS] [FOLDER...]    (default 40 s of show from 5 s; out/web build)
# A FOLDER holding index.html is a page, one holding bench_desktop_frame_times a desktop build.
# Prints, per build, browser (or desktop) and load: the offset (median, least, most; positive:
# the picture leads the sound), the share of the stretch the sound was silent, the frame rate,
# and the offset's parts (scripts/lib/sound_sync.py): the clock's lead over the music it read,
# that reading against what was heard, the frame's age on screen.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_LONG=${1:-40}
shift || true
PAGES=("$@")
((${#PAGES[@]})) || PAGES=(out/web build)
CPU=${CPU:-$(($(nproc) - 1))}
BROWSERS=(chromium)
command -v firefox-esr >/dev/null && BROWSERS+=(firefox)
BROWSERS+=(desktop)
SCRATCH=$(mktemp -d /tmp/lumenfair-bench-sound-XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT

printf '%-28s %-9s %-7s %9s %9s %9s %8s %6s %6s %6s %6s\n' build browser load median_ms min_ms max_ms \
  silent fps clock pos age
for browser in "${BROWSERS[@]}"; do
  for load in alone loaded slow; do
    for page in "${PAGES[@]}"; do
      if [[ $browser == desktop ]]; then
        [[ -x $page/bench_desktop_frame_times && $load != slow ]] || continue
        what=(--desktop "$page")
      else
        [[ -f $page/index.html ]] || continue
        what=(--page "$page" --browser "$browser")
      fi
      flags=(--cpu "$CPU")
      [[ $load == loaded ]] && flags+=(--load)
      [[ $load == slow ]] && flags+=(--size 1400x1050)
      json=$SCRATCH/result.json
      rm -f "$json"
      scripts/sound-sync.sh "${what[@]}" --from 5 --to $((5 + SECONDS_LONG)) \
        "${flags[@]}" --max-offset-ms 1e9 --max-silent 1 --json "$json" >"$SCRATCH/log" 2>&1 || true
      if [[ -s $json ]]; then
        /usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); n=float("nan"); p=r.get("parts",{}); print("%9.0f %9.0f %9.0f %7.1f%% %6.1f %6.0f %6.0f %6.0f" % (r.get("medianMs",n), r.get("minMs",n), r.get("maxMs",n), 100*r.get("silent",n), r.get("fps",n), p.get("clockMs",n), p.get("positionMs",n), p.get("ageMs",n)))' "$json" |
          sed "s|^|$(printf '%-28s %-9s %-7s ' "$page" "$browser" "$load")|"
      else
        # The sound server's clients say so as it stops: the line before those is the reason.
        printf '%-28s %-9s %-7s failed: %s\n' "$page" "$browser" "$load" \
          "$(grep -v -e '^Connection failure' -e '^Stream error' "$SCRATCH/log" | tail -n 1)"
      fi
    done
  done
done
