#!/usr/bin/env bash
# The web build's setup on machines that lack what it installs: a PATH of its own without Node and
# Emscripten, and stand-ins for apt-get, dpkg-query, sudo and the build tools that record what
# they are asked. Each case says what the stand-in apt-get provides and who runs the script, and
# what must come of it: the build goes on with the Node just installed, or the script stops and
# says why.
set -uo pipefail
SOURCE_DIR=${LF_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/lumenfair-scripts-XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
failures=0

# A PATH holding every command of this machine but Node, Emscripten, sudo and the ones stood in.
make_machine() {
  local machine=$1 provide=$2 user=$3 f name
  # The stand-in cmake installs nothing: the folder the stamps go in is made here.
  mkdir -p "$machine/bin" "$machine/installed" "$machine/root/build-web-deps/wasm32"
  cp -r "$SOURCE_DIR/scripts" "$machine/root/"
  for f in /usr/local/bin/* /usr/bin/* /bin/* /usr/sbin/* /sbin/*; do
    name=${f##*/}
    case $name in
      node | nodejs | npm | npx | em* | sudo | apt-get | dpkg-query | cmake | tee | id) continue ;;
    esac
    [[ -x $f && ! -e $machine/bin/$name ]] && ln -s "$f" "$machine/bin/$name"
  done
  cat >"$machine/bin/dpkg-query" <<DPKG
#!/bin/bash
# Everything is installed but the web build's own packages, until apt-get installs them.
p=\${*: -1}
case \$p in nodejs | npm | emscripten) [[ -e $machine/installed/\$p ]] || exit 1 ;; esac
echo -n "install ok installed"
DPKG
  cat >"$machine/bin/apt-get" <<APT
#!/bin/bash
echo "apt-get \$*" >>$machine/log
for a in "\$@"; do
  case \$a in
    source) mkdir -p "\${*: -1}-1.0"; exit 0 ;;
    nodejs | npm | emscripten) touch $machine/installed/\$a ;;
  esac
  case " $provide " in *" \$a "*)
    case \$a in
      nodejs) printf '#!/bin/sh\nexit 0\n' >$machine/bin/node ;;
      emscripten) for t in emcc emcmake; do printf '#!/bin/sh\necho "\$0 \$*" >>$machine/log\n' >$machine/bin/\$t; done ;;
    esac ;;
  esac
done
chmod +x $machine/bin/* 2>/dev/null
exit 0
APT
  printf '#!/bin/sh\necho "cmake $*" >>%s/log\n' "$machine" >"$machine/bin/cmake"
  printf '#!/bin/sh\ncat >/dev/null\n' >"$machine/bin/tee"
  # shellcheck disable=SC2016  # the stand-in expands its own arguments
  printf '#!/bin/sh\n[ "$1" = -u ] && { echo %s; exit 0; }\nexec /usr/bin/id "$@"\n' "$user" >"$machine/bin/id"
  chmod +x "$machine/bin/"*
}

# name | packages the stand-in apt-get makes work | uid | exit wanted | what stderr must hold
CASES=(
  "fresh machine|nodejs emscripten|0|0|"
  "Node package without node|emscripten|0|1|node is not on PATH after"
  "no root, no sudo|nodejs emscripten|1000|1|run as root, or install sudo"
)
for c in "${CASES[@]}"; do
  IFS='|' read -r name provide user want said <<<"$c"
  machine=$SCRATCH/${name// /-}
  make_machine "$machine" "$provide" "$user"
  PATH=$machine/bin HOME=$machine timeout 120 bash "$machine/root/scripts/build-web.sh" deps \
    >"$machine/out" 2>"$machine/err"
  got=$?
  problem=""
  ((got == want)) || problem="exit $got, wanted $want"
  [[ -n $said ]] && ! grep -qF -- "$said" "$machine/err" && problem+="${problem:+; }stderr lacks \"$said\""
  ((want != 0)) && [[ ! -s $machine/err ]] && problem+="${problem:+; }stopped without a word"
  # The libraries' configure checks run on the Node just installed.
  ((want == 0)) && ! grep -qF -- "-DCMAKE_CROSSCOMPILING_EMULATOR=$machine/bin/node;" "$machine/log" &&
    problem+="${problem:+; }the emulator is not the installed node"
  if [[ -n $problem ]]; then
    echo "FAIL  $name: $problem"
    sed 's/^/      /' "$machine/err"
    failures=$((failures + 1))
  else
    echo "ok    $name"
  fi
done
((failures == 0))
