#!/bin/bash
# Takes the place of install_node.sh in the end-to-end test's copy of the
# bundle, with the carried script beside it as install_node.real.sh.
#
# It writes its process id to $E2E_STARTED_FILE, then waits while
# $E2E_HOLD_FILE exists, so that the test can look at the window while an
# install runs, or close it mid-way; once the hold file is gone it runs the
# carried script. A hold never lasts longer than four minutes, so a wrapper
# that the test lost track of still ends by itself.
set -eu

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
printf '%s\n' "$$" >"$E2E_STARTED_FILE.new"
mv -f "$E2E_STARTED_FILE.new" "$E2E_STARTED_FILE"

deadline=$((SECONDS + 240))
while [[ -e "$E2E_HOLD_FILE" ]]; do
  if ((SECONDS > deadline)); then
    echo "held_install.sh: still held after four minutes; giving up" >&2
    exit 1
  fi
  sleep 0.05
done
exec /bin/bash "$here/install_node.real.sh" "$@"
