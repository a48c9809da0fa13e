#!/bin/sh
# Saves of the coordinator address on a full disk, as a plain user, through
# tessara-node set-coordinator on a small tmpfs of the script's own (in a
# mount namespace of its own, so that nothing leaks out of the run):
#
#   full_disk_saves.sh TESSARA_NODE RUNS
#
# Each run lays down a configuration of a random size in ~/.tessara, fills
# the disk but for a few random pages, and saves an address too long to fit,
# in one of three ways: the folder writable with no inode left (the temporary
# file cannot be made), the folder writable with no room (the temporary file
# cannot be written), or the folder read-only to the user (the save writes in
# place). Every such save must fail with status 1, say why and what the
# window says, and leave the file byte for byte as it was, with no temporary
# file beside it. Then saves with room enough, in a writable and in a
# read-only folder, must store the address. Exit 77 (skipped) where the
# disk cannot be made or no plain user can run the program.
set -eu
program=$1 runs=$2

skip() {
  echo "SKIP: $*"
  exit 77
}

if [ -z "${NM_FULL_DISK_NAMESPACE:-}" ]; then
  [ "$(id -u)" = 0 ] || skip "mounting a small disk needs root"
  unshare --mount --propagation private true 2>/dev/null ||
    skip "no mount namespace can be made here"
  NM_FULL_DISK_NAMESPACE=1 exec unshare --mount --propagation private sh "$0" "$@"
fi

. "$(dirname "$0")/save_support.sh"
disk=$work/disk
trap 'umount "$disk" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$disk"
mount -t tmpfs -o size=1m,nr_inodes=128,mode=0755 tmpfs "$disk" 2>/dev/null ||
  skip "a tmpfs cannot be mounted here"
nobody=65534
as_nobody() {
  setpriv --reuid=$nobody --regid=$nobody --clear-groups "$@"
}
as_nobody test -x "$program" 2>/dev/null ||
  skip "the user nobody cannot run $program"

home=$disk/home
folder=$home/.tessara
config=$folder/mac_node_agent_config.json
page=4096

# A configuration of `size` bytes or a little more, the user's own.
lay_down_config() {
  rm -rf "${disk:?}"/*
  mkdir -p "$folder"
  write_config "$config" 10.0.0.1 "$1"
  chown -R $nobody:$nobody "$home"
  chmod 644 "$config"
}

# Fills the disk but for `pages` free pages; `inodes` yes: no inode left.
fill_disk() {
  mkdir "$disk/fill"
  dd if=/dev/zero of="$disk/fill/blocks" bs=$page 2>/dev/null || true
  truncate -s "-$(($1 * page))" "$disk/fill/blocks"
  if [ "$2" = yes ]; then
    n=0
    while touch "$disk/fill/inode$n" 2>/dev/null; do n=$((n + 1)); done
  fi
}

failed_saves=0
run=0
while [ "$run" -lt "$runs" ]; do
  kind=$((run % 3))
  old_size=$((1000 + $(random_below 12000)))
  free_pages=$(random_below 9)
  lay_down_config "$old_size"
  [ "$kind" = 2 ] && chmod 555 "$folder"
  cp "$config" "$work/before"
  if [ "$kind" = 0 ]; then fill_disk "$free_pages" yes; else fill_disk "$free_pages" no; fi
  # Longer than the old file and every free page together.
  address_size=$((old_size + (free_pages + 2) * page + $(random_below 2000)))
  address=10.$(head -c "$address_size" /dev/zero | tr '\0' 7)
  what="run $run (kind $kind, old $old_size bytes, $free_pages pages free, address $address_size)"
  status=0
  as_nobody env HOME="$home" "$program" set-coordinator "$address" >"$work/out" 2>"$work/err" ||
    status=$?
  if [ "$status" != 1 ]; then
    fail "$what: status $status, not 1"
  elif ! grep -q "No space left on device" "$work/err" ||
    ! grep -qx "Failed to save configuration." "$work/err"; then
    fail "$what: standard error says: $(cat "$work/err")"
  fi
  if ! cmp -s "$config" "$work/before"; then
    fail "$what: the file changed ($(wc -c <"$config") bytes, was $(wc -c <"$work/before"))"
  fi
  left=$(temporary_copies "$folder")
  [ "$left" = 0 ] || fail "$what: $left temporary files left"
  failed_saves=$((failed_saves + 1))
  run=$((run + 1))
done

# With room enough, both ways of saving store the address.
for mode in 755 555; do
  lay_down_config 5000
  chmod "$mode" "$folder"
  status=0
  as_nobody env HOME="$home" "$program" set-coordinator 10.2.3.4 >"$work/out" 2>"$work/err" ||
    status=$?
  stored=$(stored_address "$config")
  if [ "$status" != 0 ] || [ "$stored" != 10.2.3.4 ] || [ "$(cat "$work/out")" != 10.2.3.4 ]; then
    fail "a save with room in a folder of mode $mode: status $status, stored $stored," \
      "$(cat "$work/err")"
  fi
done

echo "$failed_saves saves on a full disk, $failures failures"
[ "$failures" = 0 ]
