# shellcheck shell=sh
# Sourced by the scripts that compare pictures (plain sh, so that any of them can): the PSNR of
# two pictures over their RGB planes, as ffmpeg's psnr filter measures it.

# psnr_db A B: prints the PSNR of picture B against picture A in dB ("inf" when they are the same
# pixels, nothing when ffmpeg could not read them).
psnr_db() {
  ffmpeg -nostdin -hide_banner -loglevel error -i "$1" -i "$2" \
    -lavfi "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr=stats_file=-" -f null - 2>/dev/null |
    sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p'
}

# psnr_at_least DB LIMIT: succeeds when DB (as psnr_db prints it) is LIMIT or more.
psnr_at_least() {
  [ "$1" = inf ] || awk -v db="$1" -v limit="$2" 'BEGIN { exit !(db != "" && db + 0 >= limit + 0) }'
}
