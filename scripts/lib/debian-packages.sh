# shellcheck shell=bash
# Sourced by the scripts that install what a build or its tests need (deps.sh, windows-deps.sh,
# web-deps.sh), so that a fresh Debian machine gets everything from one call each.

# install_packages [--sources] [--recommends] <package>...
# Installs those of the packages that are not installed yet, after an `apt-get update`; with
# nothing missing it changes nothing and asks no mirror. --sources first enables the deb-src lines
# that `apt-get source` reads (the cross builds build their libraries from Debian's sources) and
# then updates even when no package is missing. --recommends installs the packages' recommended
# ones too; without it only what they depend on.
install_packages() {
  local sources=0 recommends=(--no-install-recommends) sudo=() missing=() update=0 p
  while [[ ${1:-} == --* ]]; do
    case $1 in
      --sources) sources=1 ;;
      --recommends) recommends=() ;;
      *) echo "install_packages: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  # The lock timeout waits for another apt run (e.g. a second build's) instead of failing.
  local apt=(env DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600)

  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) && update=1

  # Without root, sudo does the installing; where there is none, say what is needed.
  local no_sources=0
  ((sources)) && ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list \
    /etc/apt/sources.list.d/ && no_sources=1
  if ((${#missing[@]} || no_sources)) && ((${#sudo[@]})) && ! command -v sudo >/dev/null; then
    echo "${0##*/}: installing Debian packages needs root, and sudo is not installed: run as root, or install sudo" >&2
    ((${#missing[@]})) && echo "${0##*/}: missing: ${missing[*]}" >&2
    ((no_sources)) && echo "${0##*/}: and the source lines (deb-src) that apt-get source reads" >&2
    return 1
  fi

  if ((no_sources)); then
    echo "Enabling Debian source packages"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo[@]}" tee /etc/apt/sources.list.d/lumenfair-deb-src.sources >/dev/null
    else
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        "${sudo[@]}" tee /etc/apt/sources.list.d/lumenfair-deb-src.list >/dev/null
    fi
    update=1
  fi

  ((update)) || return 0
  "${apt[@]}" update -qq
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${apt[@]}" install -y -qq "${recommends[@]}" "${missing[@]}"
  fi
}
