#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the sanitizer build, the fuzzers and
# the Windows build under Wine and the web build in headless Chromium.
# Installs every package the build, the tests, the benchmarks and the packaging need.
set -euo pipefail
# shellcheck source=scripts/lib/failure-reason.sh
source "$(dirname "$0")/scripts/lib/failure-reason.sh"
cd "$(dirname "$0")"
bash scripts/deps.sh
JOBS=${JOBS:-$(nproc)}
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLF_TESTS=ON -DLF_BENCH=ON >/dev/null
cmake --build build -j "$JOBS"
echo "== tests"
"${XVFB[@]}" ctest --test-dir build --output-on-failure -j 2 --timeout 300

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLF_SANITIZE=ON -DLF_TESTS=ON >/dev/null
cmake --build build-asan -j "$JOBS"
# Mesa and SDL keep allocations until exit; leaks are not what this run looks for.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "${XVFB[@]}" ctest --test-dir build-asan --output-on-failure -j 2 --timeout 600

if command -v clang++ >/dev/null; then
  echo "== fuzzers"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLF_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$JOBS"
  for f in build-fuzz/fuzz_*; do
    [[ -x $f ]] || continue
    name=${f##*/fuzz_}
    mkdir -p "build-fuzz/corpus-$name"
    seeds=()
    [[ -d fuzz/corpus/$name ]] && seeds+=("fuzz/corpus/$name")
    echo "-- $name"
    ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time="${FUZZ_SECONDS:-45}" -print_final_stats=0 \
      "build-fuzz/corpus-$name" "${seeds[@]}" 2>&1 | tail -n 3
  done
fi
echo "== Windows build (MinGW-w64) and its tests under Wine"
bash scripts/test-windows.sh
echo "== web build (Emscripten) and its tests in headless Chromium"
bash scripts/test-web.sh

echo "== all tests passed"
