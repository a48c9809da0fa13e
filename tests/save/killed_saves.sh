#!/bin/sh
# Saves of the coordinator address killed at random moments, through
# tessara-node set-coordinator over a home of the script's own:
#
#   killed_saves.sh TESSARA_NODE RUNS
#
# The configuration carries a large member of the agent's, so that a save
# takes long enough to be killed at any step. RUNS saves are each killed
# (SIGKILL) after a random delay; after every kill the file must be a whole
# JSON object holding the address before or the one of the killed save. Then
# a save that is not killed must succeed and leave no temporary copy; then,
# after RUNS more killed saves, `uninstall --yes` must remove every copy and
# say "completely and cleanly" only when nothing is left. The uninstall kills
# the node's processes by name: run it in a PID namespace of its own
# (scripts/own_pid_namespace.sh, as ctest does).
set -eu
program=$1 runs=$2

. "$(dirname "$0")/save_support.sh"
home=$work/home
folder=$home/.tessara
config=$folder/mac_node_agent_config.json
mkdir -p "$folder"
write_config "$config" 10.0.0.0 8000000

# RUNS killed saves; the total of temporary copies seen after them.
previous=10.0.0.0
copies_seen=0
kill_saves() {
  i=0
  while [ "$i" -lt "$runs" ]; do
    address=10.1.$((i / 250)).$((i % 250))
    HOME="$home" "$program" set-coordinator "$address" >/dev/null 2>&1 &
    pid=$!
    sleep "0.$(printf '%03d' "$(random_below 60)")"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    now=$(stored_address "$config")
    if [ "$now" != "$previous" ] && [ "$now" != "$address" ]; then
      fail "killed save $i: the file holds $now, neither $previous nor $address"
    fi
    previous=$now
    copies_seen=$((copies_seen + $(temporary_copies "$folder")))
    i=$((i + 1))
  done
}

kill_saves
left=$(temporary_copies "$folder")
status=0
HOME="$home" "$program" set-coordinator 10.2.0.1 >"$work/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the save after the kills: status $status: $(cat "$work/out")"
[ "$(stored_address "$config")" = 10.2.0.1 ] || fail "the save after the kills stored $(stored_address "$config")"
after_save=$(temporary_copies "$folder")
[ "$after_save" = 0 ] || fail "$after_save temporary copies outlive the save after the kills"
previous=10.2.0.1

kill_saves
before_uninstall=$(temporary_copies "$folder")
status=0
HOME="$home" "$program" uninstall --yes >"$work/out" 2>"$work/err" || status=$?
after_uninstall=$(temporary_copies "$folder")
[ "$after_uninstall" = 0 ] || fail "$after_uninstall temporary copies outlive the uninstall"
[ ! -e "$config" ] || fail "the configuration outlives the uninstall"
if [ "$status" != 0 ] ||
  [ "$(cat "$work/out")" != "Tessara Node has been completely and cleanly uninstalled." ]; then
  fail "the uninstall: status $status: $(cat "$work/out" "$work/err")"
fi

echo "$((2 * runs)) killed saves: $copies_seen temporary copies seen after the kills" \
  "($left left before the save, $before_uninstall before the uninstall), $after_save after the" \
  "save, $after_uninstall after the uninstall; $failures failures"
[ "$failures" = 0 ]
