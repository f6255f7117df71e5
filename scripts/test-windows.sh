#!/usr/bin/env bash
# The Windows build's tests, under Wine on a virtual X server, for the 64-bit and the 32-bit
# programs in turn (the 32-bit ones where the kernel runs 32-bit programs):
#   - the platform-independent unit tests and the Win32 layer's own (test_windows.exe);
#   - the version, icon and manifest every program carries;
#   - the music player on waveOut, once with no sound card (the silent clock) and once with ALSA's
#     null device behind Wine (a real waveOut device);
#   - the released intro, unpacked from the zip and driven like a person with xdotool;
#   - lumenfair-capture.exe against the Linux capture: the same frames within 40 dB PSNR.
# Every wait is on a condition, with a generous limit for a loaded machine.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/lib/failure-reason.sh"
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/psnr.sh
source scripts/lib/psnr.sh
ROOT=$(pwd)
export SCREEN_WIDTH=1600 SCREEN_HEIGHT=900

if [[ -z ${LF_WINDOWS_ARCH:-} ]]; then
  # shellcheck source=scripts/lib/kernel-32-bit.sh
  source scripts/lib/kernel-32-bit.sh
  ARCHES=(x86_64)
  if kernel_runs_32bit; then
    ARCHES+=(i686)
  else
    i686_skipped="i686 tests skipped: $KERNEL_32BIT_REASON; the 64-bit tests decide the run"
  fi
  # Both builds at once, JOBS jobs each (the 32-bit one is released whether it can be tested
  # here or not); the packages first, so only one apt runs.
  bash scripts/windows-deps.sh i686
  export JOBS=${JOBS:-2}
  mkdir -p out
  bash scripts/build-windows.sh x86_64 >out/build-win64.log 2>&1 &
  builds=($!)
  bash scripts/build-windows.sh i686 >out/build-win32.log 2>&1 &
  builds+=($!)
  built=0
  for pid in "${builds[@]}"; do wait "$pid" || built=$?; done
  cat out/build-win64.log out/build-win32.log
  rm -f out/build-win64.log out/build-win32.log
  ((built == 0)) || exit "$built"
  # The picture comparison needs the Linux capture as well.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$JOBS" --target lumenfair-capture >/dev/null
  # The Linux frames are made once, for both tables.
  LF_LINUX_FRAMES=$(mktemp -d /tmp/lumenfair-linux-frames-XXXXXX)
  export LF_LINUX_FRAMES
  trap 'rm -rf "$LF_LINUX_FRAMES"' EXIT
  status=0
  for arch in "${ARCHES[@]}"; do
    # A screen wider than 4:3 without an 800x600 mode, as most of today's are.
    LF_WINDOWS_ARCH=$arch xvfb-run -a -s "-screen 0 ${SCREEN_WIDTH}x${SCREEN_HEIGHT}x24 -nolisten tcp" \
      "$0" "$@" || status=1
  done
  [[ -n ${i686_skipped:-} ]] && echo "$i686_skipped"
  exit "$status"
fi

# The loader of each build: the 64-bit one (also where a 32-bit Wine is installed beside it) in a
# 64-bit prefix, the 32-bit one in a 32-bit prefix of its own.
case $LF_WINDOWS_ARCH in
  x86_64) BUILD=build-win ZIP=out/lumenfair-win64.zip LOADER=/usr/lib/wine/wine64 ;;
  i686) BUILD=build-win32 ZIP=out/lumenfair-win32.zip LOADER=/usr/lib/wine/wine
    export WINEARCH=win32 ;;
esac
if [[ -x $LOADER ]]; then
  export WINELOADER=$LOADER
  wine() { "$WINELOADER" "$@"; }
fi
winepath() { wine winepath.exe "$@" 2>/dev/null | tr -d '\r'; }
wineboot() { wine wineboot.exe "$@"; }
export WINEPREFIX=$ROOT/$BUILD/wineprefix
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

# start_intro FOLDER [WORKDIR [ARGUMENT...]]: runs FOLDER/lumenfair.exe with its folder as the
# working directory, as a double-click does, or with WORKDIR, as a shortcut or a console
# elsewhere does.
start_intro() {
  local folder=$1 workdir=${2:-$1}
  shift $(($# < 2 ? $# : 2))
  (cd "$workdir" && wine "$folder/lumenfair.exe" "$@" >"$SCRATCH/intro.log" 2>&1) &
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
# lit_share X Y WIDTH HEIGHT: the share of the screen's pixels in the rectangle that are not black.
lit_share() {
  ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1 | tr -s ' ' '\n' |
    awk 'NF { any = any || $1 > 0; if (++n % 3 == 0) { lit += any; any = 0 } }
      END { printf "%.3f", n ? lit / (n / 3) : -1 }'
}
# escape_fades_out WINDOW: presses Escape in the show's window, as long as a person would; true
# when the program then ended with 0, not before the fade's length (TOOK: the seconds it took).
escape_fades_out() {
  local exited=false pressed
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    pressed=$(now)
    xdotool keydown Escape sleep 0.4 keyup Escape 2>/dev/null || true
    if wait_until 12 intro_ended; then
      exited=true
      break
    fi
  done
  TOOK=$(elapsed "$pressed")
  finish_intro 10
  # The fade's length is pinned exactly by the end-fade unit test; here only that it is not
  # skipped: under Wine on a loaded machine a frame can take a quarter of a second.
  if $exited && [[ $EXIT_CODE == 0 ]] && (($(echo "$TOOK >= 2.5" | bc))); then
    return 0
  fi
  echo "  (Escape: exited=$exited, code $EXIT_CODE after ${TOOK:0:4} s; wanted 0, not before 2.5 s)"
  return 1
}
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

echo "== Windows tests, $LF_WINDOWS_ARCH, under Wine ($(wine --version 2>/dev/null))"
wineboot -i >/dev/null 2>&1 || true  # makes the prefix on the first run
# No window manager runs on the virtual display: Wine must not wait for one (it would hold every
# DestroyWindow for two seconds waiting for the window to be withdrawn).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

echo "-- what Windows shows of each program: version, icon, manifest"
VERSION=$(sed -nE 's/^project\(Lumenfair VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
# The manifest's Windows 7, 8, 8.1 and 10/11 entries.
SUPPORTED_OS=(35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
  1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)
for name in lumenfair lumenfair-capture lumenfair-jpeg lumenfair-3ds; do
  exe=$BUILD/$name.exe
  problems=()
  strings=$(wrestool -x --raw -t16 "$exe" 2>/dev/null | strings -el | tr '\n' '|')
  for pair in "ProductName|Lumenfair" "FileVersion|$VERSION" "ProductVersion|$VERSION" \
    "OriginalFilename|$name.exe" "LegalCopyright|Copyright 2005 Tarnel / Kestrine"; do
    [[ $strings == *"|$pair"* ]] || problems+=("version: no ${pair/|/ }")
  done
  [[ $strings =~ \|FileDescription\|Lumenfair\ [^|]+ ]] || problems+=("version: no description")
  wrestool -x -t14 "$exe" >"$SCRATCH/$name.ico" 2>/dev/null || true
  sizes=$(icotool -l "$SCRATCH/$name.ico" 2>/dev/null | sed -nE 's/.*--width=([0-9]+).*/\1/p' | tr '\n' ' ')
  [[ $sizes == "16 24 32 48 64 128 256 " ]] || problems+=("icon sizes: ${sizes:-none}")
  wrestool -x --raw -t24 -n1 "$exe" >"$SCRATCH/$name.manifest" 2>/dev/null || true
  xmllint --noout "$SCRATCH/$name.manifest" 2>/dev/null || problems+=("manifest: not well-formed XML")
  for id in "${SUPPORTED_OS[@]}"; do
    grep -q "supportedOS Id=\"{$id}\"" "$SCRATCH/$name.manifest" || problems+=("manifest: no {$id}")
  done
  grep -q '<dpiAware[^>]*>true</dpiAware>' "$SCRATCH/$name.manifest" &&
    grep -q '<dpiAwareness[^>]*>PerMonitorV2' "$SCRATCH/$name.manifest" ||
    problems+=("manifest: not DPI-aware")
  if ((${#problems[@]} == 0)); then
    pass "$name.exe: version $VERSION, the logo at 16 to 256 px, Windows 7 to 11, DPI-aware"
  else
    fail "$name.exe: $(printf '%s; ' "${problems[@]}")"
  fi
done

echo "-- unit tests (no sound card: the player runs on its silent clock)"
if LF_TEST_SOUND=none wine "$BUILD/test_windows.exe" --gtest_brief=1 >"$SCRATCH/units.log" 2>&1; then
  pass "test_windows.exe: $(grep -Eo '[0-9]+ tests? from [0-9]+ test suites? ran' "$SCRATCH/units.log")"
else
  grep -v '^ALSA lib' "$SCRATCH/units.log" | tail -n 40
  fail "test_windows.exe"
fi

echo "-- sound through waveOut on ALSA's null device"
mkdir -p "$SCRATCH/alsa-null"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$SCRATCH/alsa-null/.asoundrc"
if HOME=$SCRATCH/alsa-null LF_TEST_SOUND=device wine "$BUILD/test_windows.exe" \
  --gtest_filter='MusicPlayerTest.*' --gtest_brief=1 >"$SCRATCH/sound.log" 2>&1; then
  pass "the player opens waveOut, plays, seeks and reports the spectrum of what it played"
else
  grep -v '^ALSA lib' "$SCRATCH/sound.log" | tail -n 40
  fail "music player on waveOut"
fi

echo "-- the released intro, driven like a person"
RELEASE=$SCRATCH/release
unzip -q "$ZIP" -d "$RELEASE"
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
  if escape_fades_out "$window"; then
    pass "Escape fades out and exits with 0 after ${TOOK:0:4} s"
  else
    fail "Escape after No"
  fi
else
  fail "the fullscreen question or the window did not appear"
  finish_intro 1
fi

# --fullscreen: no question and no mode change; one window over the whole screen at its own
# resolution, the 4:3 picture in its middle and black pillars beside it.
PICTURE_WIDTH=$((SCREEN_HEIGHT * 4 / 3))
PILLAR=$(((SCREEN_WIDTH - PICTURE_WIDTH) / 2))
# Light across the middle of the picture, out to its first and last columns: a picture drawn
# smaller than the screen allows leaves them black.
picture_shown() {
  local y=$((SCREEN_HEIGHT / 2 - 10)) x
  for x in "$PILLAR" $((PILLAR + PICTURE_WIDTH - 20)); do
    (($(echo "$(lit_share "$x" "$y" 20 20) > 0.5" | bc))) || return 1
  done
  (($(echo "$(lit_share "$PILLAR" "$y" "$PICTURE_WIDTH" 20) > 0.5" | bc)))
}
start_intro "$INTRO_DIR" "$INTRO_DIR" --fullscreen
if wait_until 60 has_window "$SHOW" && wait_until 90 picture_shown; then
  window=$(window_named "$SHOW")
  eval "$(xdotool getwindowgeometry --shell "$window")"
  problems=()
  [[ $X == 0 && $Y == 0 && $WIDTH == "$SCREEN_WIDTH" && $HEIGHT == "$SCREEN_HEIGHT" ]] ||
    problems+=("the window is ${WIDTH}x$HEIGHT at $X,$Y")
  has_window "$QUESTION" && problems+=("the question came")
  has_window "^Tarnel GL ;-)$" && problems+=("the display mode box came")
  left=$(lit_share 0 0 "$PILLAR" "$SCREEN_HEIGHT")
  right=$(lit_share $((PILLAR + PICTURE_WIDTH)) 0 "$PILLAR" "$SCREEN_HEIGHT")
  [[ $left == 0.000 && $right == 0.000 ]] || problems+=("pillars lit: $left left, $right right")
  if ((${#problems[@]} == 0)); then
    pass "--fullscreen covers the ${SCREEN_WIDTH}x$SCREEN_HEIGHT screen, the picture" \
      "${PICTURE_WIDTH}x$SCREEN_HEIGHT in its middle, black beside it"
  else
    fail "--fullscreen: $(printf '%s; ' "${problems[@]}")"
  fi
  if escape_fades_out "$window"; then
    pass "--fullscreen: Escape fades out and exits with 0 after ${TOOK:0:4} s"
  else
    fail "Escape after --fullscreen"
  fi
else
  fail "--fullscreen: no show window with the picture in its middle"
  finish_intro 1
fi

# A wrong argument: a program without a console answers in a box, and on its error stream, with 2.
start_intro "$INTRO_DIR" "$INTRO_DIR" --fulscreen
if answer_box "^Lumenfair$" Return; then
  finish_intro 20
  if [[ $EXIT_CODE == 2 ]] && grep -q 'unknown argument "--fulscreen"' "$SCRATCH/intro.log"; then
    pass "a wrong argument is named in a box and on stderr, exit code 2"
  else
    fail "wrong argument: exit code $EXIT_CODE, $(tr -d '\r' <"$SCRATCH/intro.log" | head -n 1)"
  fi
else
  fail "wrong argument: no box"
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
  wine "$BUILD/lumenfair-capture.exe" --assets "$(windows_path "$SCRATCH/names/$name/lumenfair")" \
    --frames --fps 30 --from 0 --to 0.04 --out "$(windows_path "$out")" >"$out.log" 2>&1 || true
  if [[ -f $out/frame-000000.png && -f $out/frame-000001.png && -f $out/audio.wav ]]; then
    pass "the capture writes its frames and audio.wav into \"$name\""
  else
    tail -n 5 "$out.log"
    fail "capture into \"$name\": $(ls "$out" 2>&1 | tr '\n' ' ')"
  fi
done

echo "-- the tools take and print names beyond the ANSI code page"
# A JPEG of the show and the smallest 3DS scene (a main chunk holding an empty editor chunk),
# in the folders above; a name that does not exist must come back in the message as given.
for name in "${FOLDER_NAMES[@]}"; do
  dir=$SCRATCH/names/$name
  cp assets/textures/canopy.jpg "$dir/bild ü.jpg"
  printf '\x4d\x4d\x0c\x00\x00\x00\x3d\x3d\x06\x00\x00\x00' >"$dir/szene ü.3ds"
  if wine "$BUILD/lumenfair-jpeg.exe" "$(windows_path "$dir/bild ü.jpg")" \
    "$(windows_path "$dir/bild ü.ppm")" >"$dir/jpeg.log" 2>&1 && [[ -s "$dir/bild ü.ppm" ]]; then
    pass "lumenfair-jpeg.exe decodes into \"$name\""
  else
    fail "lumenfair-jpeg.exe in \"$name\": $(tr -d '\r' <"$dir/jpeg.log")"
  fi
  if wine "$BUILD/lumenfair-3ds.exe" "$(windows_path "$dir/szene ü.3ds")" >"$dir/3ds.out" \
    2>"$dir/3ds.log" && grep -q '"meshes": \[\]' "$dir/3ds.out"; then
    pass "lumenfair-3ds.exe reads a scene in \"$name\""
  else
    fail "lumenfair-3ds.exe in \"$name\": $(tr -d '\r' <"$dir/3ds.log")"
  fi
  missing=$(windows_path "$dir/fehlt ü.jpg")
  wine "$BUILD/lumenfair-jpeg.exe" "$missing" "$(windows_path "$dir/x.ppm")" >"$dir/jpeg.log" 2>&1 || true
  if grep -qF "$missing: cannot open" "$dir/jpeg.log"; then
    pass "lumenfair-jpeg.exe names a missing file in \"$name\" as given"
  else
    fail "lumenfair-jpeg.exe, missing file in \"$name\": $(tr -d '\r' <"$dir/jpeg.log")"
  fi
done
# Without ffmpeg.exe on the PATH, the capture says how to get it on Windows.
wine "$BUILD/lumenfair-capture.exe" --to 0.1 --video "$(windows_path "$SCRATCH/v.mp4")" \
  >"$SCRATCH/noffmpeg.log" 2>&1 || true
if grep -q "ffmpeg.exe on the PATH" "$SCRATCH/noffmpeg.log" &&
  ! grep -q "apt-get" "$SCRATCH/noffmpeg.log"; then
  pass "without ffmpeg.exe, the capture says to put it on the PATH"
else
  fail "capture without ffmpeg.exe: $(tr -d '\r' <"$SCRATCH/noffmpeg.log")"
fi

echo "-- the same picture on both platforms"
# Moments across the show where the arithmetic shows: at 74 and 110 s a 32-bit build computing
# at the x87 unit's extended precision draws rows of other spectrum bins.
LINUX_FRAMES=${LF_LINUX_FRAMES:-$SCRATCH/linux}
for t in 20 50 74 110; do
  out=$SCRATCH/capture-$t
  to=$(echo "$t + 0.02" | bc)
  [[ -d $LINUX_FRAMES/$t ]] || build/lumenfair-capture --assets assets --frames --fps 30 \
    --from "$t" --to "$to" --out "$LINUX_FRAMES/$t" >"$out.linux.log" 2>&1 || true
  wine "$BUILD/lumenfair-capture.exe" --assets "$(winepath -w "$INTRO_DIR")" --frames --fps 30 \
    --from "$t" --to "$to" --out "$(winepath -w "$out/windows")" >"$out.windows.log" 2>&1 || true
  a=$(ls "$LINUX_FRAMES/$t"/frame-*.png 2>/dev/null | head -n 1)
  b=$(ls "$out/windows"/frame-*.png 2>/dev/null | head -n 1)
  if [[ -z $a || -z $b ]]; then
    tail -n 5 "$out.linux.log" "$out.windows.log" 2>/dev/null
    fail "capture at $t s: a frame is missing"
    continue
  fi
  psnr=$(psnr_db "$a" "$b")
  if psnr_at_least "$psnr" 40; then
    pass "frame at $t s: Windows and Linux within $psnr dB PSNR"
  else
    fail "frame at $t s: PSNR ${psnr:-none} dB (wanted at least 40)"
  fi
done

echo "== Windows tests, $LF_WINDOWS_ARCH: $failures failed, $((SECONDS - START)) s"
((failures == 0))
