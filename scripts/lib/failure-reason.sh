# shellcheck shell=bash
# Sourced by every script right after `set -euo pipefail`: a command that stops the script says
# so, with its exit code and where it stood, instead of the script ending without a word (a
# command substitution that fails in an assignment prints nothing of its own, for one).
set -o errtrace  # functions and subshells too
trap 'echo "${0##*/}: stopped: \`$BASH_COMMAND\` failed with exit code $? (line $LINENO)" >&2' ERR
