# shellcheck shell=bash
# Sourced by the scripts that open the web build in a browser (test-web.sh, web-capture.sh,
# sound-sync.sh, the web benches).

# serve_folder <folder> <log file>: serves the folder over HTTP on a free port of the loopback
# address, so that nothing outside the machine reaches it and two runs never collide. Sets
# SERVER_PID (the caller stops the server with it) and PORT, read from the server's first line;
# fails when no port shows within 30 s.
serve_folder() {
  local folder=$1 log=$2
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$folder" >"$log" 2>&1 &
  # shellcheck disable=SC2034 # the caller stops the server with it
  SERVER_PID=$!
  for _ in $(seq 1 300); do
    grep -q "port [0-9]*" "$log" && break
    sleep 0.1
  done
  PORT=$(grep -o "port [0-9]*" "$log" | head -n 1 | cut -d' ' -f2)
  [[ -n $PORT ]] || { echo "$(basename "$0" .sh): the local server did not start" >&2; return 1; }
}

# ensure_browser_driver <repository root>: installs the Node packages that drive the browsers
# (tests/web's lock file, from npm's registry) unless they are there already.
ensure_browser_driver() {
  [[ -d $1/tests/web/node_modules/puppeteer-core ]] && return 0
  (cd "$1/tests/web" && timeout 300 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}
