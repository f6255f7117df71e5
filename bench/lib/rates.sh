# shellcheck shell=bash
# Sourced by the benches that set the page's frame rate beside the desktop's.

# capture_rate: the last frames/s figure of lumenfair-capture's output, read on standard input;
# nothing when it printed none.
capture_rate() {
  grep -o "[0-9.]* frames/s;" | tail -n 1 | cut -d' ' -f1 || true
}

# page_bench_fps <result.json>: the frames/s tests/web/show.mjs --bench wrote there, to one
# decimal; n/a when it wrote none.
page_bench_fps() {
  node -e "const r = require(process.argv[1]);
console.log(r.benchFps ? r.benchFps.toFixed(1) : 'n/a')" "$1" 2>/dev/null || echo n/a
}
