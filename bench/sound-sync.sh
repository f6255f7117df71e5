#!/usr/bin/env bash
# The picture against the sound heard, measured from outside the program (scripts/sound-sync.sh),
# for builds of the page side by side in one run: each in each browser installed (headless
# Chromium; Firefox ESR under a virtual X server), pinned to one core, alone there and with a busy
# process beside it, taking turns.
#
#   bench/sound-sync.sh [SECONDS] [FOLDER...]    (default 40 s of show from 5 s; out/web)
# Prints, per page, browser and load: the offset (median, least, most; positive: the picture
# leads the sound) and the share of the stretch the sound was silent.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_LONG=${1:-40}
shift || true
PAGES=("$@")
((${#PAGES[@]})) || PAGES=(out/web)
CPU=${CPU:-$(($(nproc) - 1))}
BROWSERS=(chromium)
command -v firefox-esr >/dev/null && BROWSERS+=(firefox)
SCRATCH=$(mktemp -d /tmp/lumenfair-bench-sound-XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT

printf '%-28s %-9s %-7s %9s %9s %9s %8s %6s\n' page browser load median_ms min_ms max_ms silent fps
for browser in "${BROWSERS[@]}"; do
  for load in alone loaded; do
    for page in "${PAGES[@]}"; do
      flags=(--cpu "$CPU")
      [[ $load == loaded ]] && flags+=(--load)
      json=$SCRATCH/result.json
      rm -f "$json"
      scripts/sound-sync.sh --page "$page" --browser "$browser" --from 5 --to $((5 + SECONDS_LONG)) \
        "${flags[@]}" --max-offset-ms 1e9 --max-silent 1 --json "$json" >"$SCRATCH/log" 2>&1 || true
      if [[ -s $json ]]; then
        /usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); n=float("nan"); print("%9.0f %9.0f %9.0f %7.1f%% %6.1f" % (r.get("medianMs",n), r.get("minMs",n), r.get("maxMs",n), 100*r.get("silent",n), r.get("fps",n)))' "$json" |
          sed "s|^|$(printf '%-28s %-9s %-7s ' "$page" "$browser" "$load")|"
      else
        printf '%-28s %-9s %-7s failed: %s\n' "$page" "$browser" "$load" "$(tail -n 1 "$SCRATCH/log")"
      fi
    done
  done
done
