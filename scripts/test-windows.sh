#!/usr/bin/env bash
# The Windows build's tests, under Wine on a virtual X server:
#   - the platform-independent unit tests and the Win32 layer's own (test_windows.exe);
#   - the music player on waveOut, once with no sound card (the silent clock) and once with ALSA's
#     null device behind Wine (a real waveOut device);
#   - the released intro, unpacked from the zip and driven like a person with xdotool;
#   - lumenfair-capture.exe against the Linux capture: the same frames within 40 dB PSNR.
# Every wait is on a condition, with a generous limit for a loaded machine.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
ROOT=$(pwd)

if [[ -z ${LF_WINDOWS_TEST_DISPLAY:-} ]]; then
  bash scripts/build-windows.sh
  # The picture comparison needs the Linux capture as well.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "${JOBS:-2}" --target lumenfair-capture >/dev/null
  export LF_WINDOWS_TEST_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

# The 64-bit loader, also where a 32-bit Wine is installed beside it.
if [[ -x /usr/lib/wine/wine64 ]]; then
  export WINELOADER=/usr/lib/wine/wine64
  wine() { "$WINELOADER" "$@"; }
fi
winepath() { wine winepath.exe "$@" 2>/dev/null | tr -d '\r'; }
wineboot() { wine wineboot.exe "$@"; }
export WINEPREFIX=$ROOT/build-win/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser installers in a new prefix
unset LF_TEST_SOUND
SCRATCH=$(mktemp -d /tmp/lumenfair-windows-XXXXXX)
INTRO_PID=""
failures=0
START=$SECONDS

cleanup() {
  [[ -n $INTRO_PID ]] && kill "$INTRO_PID" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

pass() { echo "  ok    $*"; }
fail() {
  echo "  FAIL  $*"
  failures=$((failures + 1))
}
now() { date +%s.%N; }
elapsed() { echo "$(now) - $1" | bc; }

# wait_until SECONDS command...: true once the command succeeds, false when time runs out.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + ${limit%.*} + 1))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}
window_named() { xdotool search --name "$1" 2>/dev/null | head -n 1; }
has_window() { [[ -n $(window_named "$1") ]]; }
no_window() { [[ -z $(window_named "$1") ]]; }
intro_ended() { ! kill -0 "$INTRO_PID" 2>/dev/null; }

QUESTION="^Lumenfair 2005 - Tarnel / Kestrine 2005$"
SHOW="^ = Lumenfair 2005  \. Tarnel / Kestrine 2005 = $"

# start_intro FOLDER [WORKDIR]: runs FOLDER/lumenfair.exe with its folder as the working
# directory, as a double-click does, or with WORKDIR, as a shortcut or a console elsewhere does.
start_intro() {
  (cd "${2:-$1}" && wine "$1/lumenfair.exe" >"$SCRATCH/intro.log" 2>&1) &
  INTRO_PID=$!
}
# finish_intro SECONDS: waits for the end; sets EXIT_CODE (-1 when it did not end).
finish_intro() {
  EXIT_CODE=-1
  if wait_until "$1" intro_ended; then
    EXIT_CODE=0
    wait "$INTRO_PID" || EXIT_CODE=$?
  else
    kill "$INTRO_PID" 2>/dev/null
    wait "$INTRO_PID" 2>/dev/null || true
  fi
  INTRO_PID=""
}
# answer_box TITLE KEY: answers a message box by a key, pressing again, as a person would, when
# the box is still there after a while.
answer_box() {
  local window attempt
  wait_until 60 has_window "$1" || return 1
  window=$(window_named "$1")
  for attempt in 1 2 3; do
    xdotool windowfocus --sync "$window" key --clearmodifiers "$2" 2>/dev/null || true
    wait_until 5 no_window "$1" && return 0
  done
  return 1
}
# band_sum: the brightness of a strip across the middle of the show window (grey levels summed).
band_sum() {
  ffmpeg -loglevel error -f x11grab -video_size 800x20 -i "$DISPLAY+0,290" -frames:v 1 \
    -f rawvideo -pix_fmt gray - | od -An -v -tu1 | tr -s ' ' '\n' | awk '{s += $1} END {print s + 0}'
}
band_lit() { (($(band_sum) > 800 * 20 * 40)); }  # the letterbox has opened on the light picture
# close_show: answers the started intro's question with No and closes its window (Alt+F4, the
# system menu's Close); true when the window came and the program then ended with 0.
close_show() {
  local window attempt
  if ! answer_box "$QUESTION" n || ! wait_until 60 has_window "$SHOW"; then
    echo "  (the fullscreen question or the show window did not appear)"
    finish_intro 1
    return 1
  fi
  window=$(window_named "$SHOW")
  for attempt in 1 2 3; do
    xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
    wait_until 10 intro_ended && break
  done
  finish_intro 10
  [[ $EXIT_CODE == 0 ]] || echo "  (exit code $EXIT_CODE)"
  [[ $EXIT_CODE == 0 ]]
}
# windows_path PATH: the Windows name of a Unix path on Wine's Z: drive (winepath prints in the
# console's code page, which cannot spell every name).
windows_path() { echo "Z:${1//\//\\}"; }

echo "== Windows tests under Wine ($(wine --version 2>/dev/null))"
wineboot -i >/dev/null 2>&1 || true  # makes the prefix on the first run
# No window manager runs on the virtual display: Wine must not wait for one (it would hold every
# DestroyWindow for two seconds waiting for the window to be withdrawn).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

echo "-- unit tests (no sound card: the player runs on its silent clock)"
if LF_TEST_SOUND=none wine build-win/test_windows.exe --gtest_brief=1 >"$SCRATCH/units.log" 2>&1; then
  pass "test_windows.exe: $(grep -Eo '[0-9]+ tests? from [0-9]+ test suites? ran' "$SCRATCH/units.log")"
else
  grep -v '^ALSA lib' "$SCRATCH/units.log" | tail -n 40
  fail "test_windows.exe"
fi

echo "-- sound through waveOut on ALSA's null device"
mkdir -p "$SCRATCH/alsa-null"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$SCRATCH/alsa-null/.asoundrc"
if HOME=$SCRATCH/alsa-null LF_TEST_SOUND=device wine build-win/test_windows.exe \
  --gtest_filter='MusicPlayerTest.*' --gtest_brief=1 >"$SCRATCH/sound.log" 2>&1; then
  pass "the player opens waveOut, plays, seeks and reports the spectrum of what it played"
else
  grep -v '^ALSA lib' "$SCRATCH/sound.log" | tail -n 40
  fail "music player on waveOut"
fi

echo "-- the released intro, driven like a person"
RELEASE=$SCRATCH/release
unzip -q out/lumenfair-win64.zip -d "$RELEASE"
INTRO_DIR=$RELEASE/lumenfair

# No: an 800x600 window at the top-left, with the show running; Escape fades it out.
start_intro "$INTRO_DIR"
if answer_box "$QUESTION" n && wait_until 60 has_window "$SHOW"; then
  window=$(window_named "$SHOW")
  eval "$(xdotool getwindowgeometry --shell "$window")"
  if [[ $X == 0 && $Y == 0 && $WIDTH == 800 && $HEIGHT == 600 ]]; then
    pass "No opens an 800x600 window at the top-left"
  else
    fail "No opened a ${WIDTH}x$HEIGHT window at $X,$Y"
  fi
  if wait_until 90 band_lit; then
    first=$(band_sum)
    changed() { [[ $(band_sum) != "$first" ]]; }
    if wait_until 30 changed; then
      pass "frames reach the window and keep changing: the clock runs"
    else
      fail "the picture stands still"
    fi
  else
    fail "no frame of the show reached the window"
  fi
  exited=false
  for attempt in 1 2 3; do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    pressed=$(now)
    xdotool keydown Escape sleep 0.4 keyup Escape 2>/dev/null || true
    if wait_until 12 intro_ended; then
      exited=true
      break
    fi
  done
  took=$(elapsed "$pressed")
  finish_intro 10
  # The fade's length is pinned exactly by the end-fade unit test; here only that it is not
  # skipped: under Wine on a loaded machine a frame can take a quarter of a second.
  if $exited && [[ $EXIT_CODE == 0 ]] && (($(echo "$took >= 2.5" | bc))); then
    pass "Escape fades out and exits with 0 after ${took:0:4} s"
  else
    fail "Escape: exited=$exited, code $EXIT_CODE after ${took:0:4} s (wanted 0, not before 2.5 s)"
  fi
else
  fail "the fullscreen question or the window did not appear"
  finish_intro 1
fi

# Closing the window (Alt+F4, the system menu's Close) ends the program with 0.
start_intro "$INTRO_DIR"
if close_show; then pass "closing the window exits with 0"; else fail "close"; fi

# Yes on a display without an 800x600 mode: the fallback question; No closes the program.
start_intro "$INTRO_DIR"
if answer_box "$QUESTION" y && answer_box "^Tarnel GL ;-)$" n && answer_box "^ERROR$" Return; then
  finish_intro 20
  if [[ $EXIT_CODE == 0 ]]; then
    pass "Yes without 800x600 asks to run windowed; declining closes with 0"
  else
    fail "declining the windowed fallback: exit code $EXIT_CODE"
  fi
else
  fail "the fallback question or \"Program Will Now Close.\" did not appear"
  finish_intro 1
fi

# A missing texture: the "Jpg" box names the file, and the program fails.
BROKEN=$SCRATCH/broken
cp -r "$INTRO_DIR" "$BROKEN"
rm "$BROKEN/textures/canopy.jpg"
start_intro "$BROKEN"
if answer_box "$QUESTION" n && answer_box "^Jpg$" Return; then
  finish_intro 20
  if [[ $EXIT_CODE != 0 && $EXIT_CODE != -1 ]]; then
    pass "a missing texture shows the \"Jpg\" box and exits with $EXIT_CODE"
  else
    fail "missing texture: exit code $EXIT_CODE"
  fi
else
  fail "missing texture: no \"Jpg\" box"
  finish_intro 1
fi

echo "-- folder names beyond the ANSI code page"
# Accents the ANSI code page has, a script it lacks, and spaces. The program is started from a
# folder without the media and must find them beside itself; the capture reads its media from
# such a folder and writes its frames into another.
FOLDER_NAMES=("Démo über" "Демо" "デモ の フォルダ")
for name in "${FOLDER_NAMES[@]}"; do
  mkdir -p "$SCRATCH/names/$name"
  cp -r "$INTRO_DIR" "$SCRATCH/names/$name/lumenfair"
  start_intro "$SCRATCH/names/$name/lumenfair" "$SCRATCH"
  if close_show; then
    pass "started elsewhere, lumenfair.exe in \"$name\" finds its media and runs"
  else
    fail "lumenfair.exe in \"$name\", started elsewhere"
  fi
  out=$SCRATCH/names/$name/frames
  wine build-win/lumenfair-capture.exe --assets "$(windows_path "$SCRATCH/names/$name/lumenfair")" \
    --frames --fps 30 --from 0 --to 0.04 --out "$(windows_path "$out")" >"$out.log" 2>&1 || true
  if [[ -f $out/frame-000000.png && -f $out/frame-000001.png && -f $out/audio.wav ]]; then
    pass "the capture writes its frames and audio.wav into \"$name\""
  else
    tail -n 5 "$out.log"
    fail "capture into \"$name\": $(ls "$out" 2>&1 | tr '\n' ' ')"
  fi
done

echo "-- the same picture on both platforms"
for t in 20 50; do
  out=$SCRATCH/capture-$t
  to=$(echo "$t + 0.02" | bc)
  build/lumenfair-capture --assets assets --frames --fps 30 --from "$t" --to "$to" \
    --out "$out/linux" >"$out.linux.log" 2>&1 || true
  wine build-win/lumenfair-capture.exe --assets "$(winepath -w "$INTRO_DIR")" --frames --fps 30 \
    --from "$t" --to "$to" --out "$(winepath -w "$out/windows")" >"$out.windows.log" 2>&1 || true
  a=$(ls "$out/linux"/frame-*.png 2>/dev/null | head -n 1)
  b=$(ls "$out/windows"/frame-*.png 2>/dev/null | head -n 1)
  if [[ -z $a || -z $b ]]; then
    tail -n 5 "$out.linux.log" "$out.windows.log"
    fail "capture at $t s: a frame is missing"
    continue
  fi
  psnr=$(ffmpeg -hide_banner -i "$a" -i "$b" -lavfi psnr -f null - 2>&1 |
    grep -Eo 'average:[0-9.inf]+' | cut -d: -f2)
  if [[ $psnr == inf ]] || (($(echo "$psnr >= 40" | bc))); then
    pass "frame at $t s: Windows and Linux within $psnr dB PSNR"
  else
    fail "frame at $t s: PSNR $psnr dB (wanted at least 40)"
  fi
done

echo "== Windows tests: $failures failed, $((SECONDS - START)) s"
((failures == 0))
