# shellcheck shell=bash
# Sourced by the scripts that run 32-bit Windows programs: whether this machine's kernel runs
# 32-bit x86 programs, found out by running one. The kernel's name or version cannot tell: the
# support is a build option of the kernel, and some 64-bit kernels have it turned off.

# kernel_runs_32bit: true when a tiny static 32-bit program (the system call exit(7), 96 bytes)
# runs and exits with 7. Otherwise false, with the reason in KERNEL_32BIT_REASON.
kernel_runs_32bit() {
  local dir code=0 message
  dir=$(mktemp -d "${TMPDIR:-/tmp}/lumenfair-32bit-XXXXXX")
  printf '%b' '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00' \
    '\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00' \
    '\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00' \
    '\x05\x00\x00\x00\x00\x10\x00\x00\xbb\x07\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80' \
    >"$dir/exit7"
  chmod +x "$dir/exit7"
  message=$("$dir/exit7" 2>&1) || code=$?
  rm -rf "$dir"
  ((code == 7)) && return 0
  KERNEL_32BIT_REASON="a tiny 32-bit x86 program does not run here (exit code $code${message:+: ${message##*: }}), so neither does 32-bit Wine"
  return 1
}
