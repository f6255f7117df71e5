# shellcheck shell=bash
# Sourced by the scripts that pack a release: archives that two runs on the same commit make
# byte for byte alike, and the info files every package carries.

# The release's time: the last commit's (SOURCE_DATE_EPOCH when set), for every time stamp an
# archive stores. Outside a git checkout, the time of the newest packaging file.
release_epoch() {
  if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    echo "$SOURCE_DATE_EPOCH"
  elif ! git -C "$(dirname "${BASH_SOURCE[0]}")" log -1 --format=%ct 2>/dev/null; then
    stat -c %Y "$(dirname "${BASH_SOURCE[0]}")"/../../packaging/* | sort -n | tail -n 1
  fi
}

# reproducible_zip ZIP DIR ITEM...: ZIP of the ITEMs under DIR (files or folders) in name order,
# every entry with the release's time and no extra fields (owner, access times).
reproducible_zip() {
  local zip=$1 dir=$2 epoch
  shift 2
  epoch=$(release_epoch)
  zip=$(realpath -m "$zip")
  rm -f "$zip"
  (
    cd "$dir"
    chmod -R u+rw,go-w,go+rX "$@"
    find "$@" -exec touch -h -d "@$epoch" {} +
    # zip stores local time; UTC makes it the same wherever the release is made.
    find "$@" -print | LC_ALL=C sort | TZ=UTC zip -q -9 -X -D -@ "$zip"
  )
}

# reproducible_tar_gz TAR_GZ DIR ITEM...: the same for a gzipped tarball, owned by root.
reproducible_tar_gz() {
  local archive=$1 dir=$2 epoch
  shift 2
  epoch=$(release_epoch)
  archive=$(realpath -m "$archive")
  tar -C "$dir" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --format=gnu -cf - "$@" | gzip -9n >"$archive"
}

# copy_info_files DIR [crlf]: lumenfair.nfo and file_id.diz into DIR; with crlf in Windows line
# ends, so that every text viewer there shows them as they are laid out.
copy_info_files() {
  local dir=$1 ends=${2:-} packaging f
  packaging=$(dirname "${BASH_SOURCE[0]}")/../../packaging
  for f in lumenfair.nfo file_id.diz; do
    if [[ $ends == crlf ]]; then
      sed 's/$/\r/' "$packaging/$f" >"$dir/$f"
    else
      cp "$packaging/$f" "$dir/$f"
    fi
  done
}
