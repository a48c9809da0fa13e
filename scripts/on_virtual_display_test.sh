#!/bin/sh
# Tests of on_virtual_display.sh: the command runs on a display of its own
# and its exit status is the script's, and the display keeps what one
# client left on it for the next one. A server that resets when its last
# client leaves forgets the root window's properties, and drops a client
# that connects during the reset; the tests poll such a display with
# short-lived clients while the program opens it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
script=$here/on_virtual_display.sh
# shellcheck source=scripts/test_support.sh
. "$here/test_support.sh"

check_run "the command's status" 3 "the virtual display" \
  sh "$script" sh -c 'xprop -root >/dev/null && exit 3'

# shellcheck disable=SC2016 # expanded by the shell on the display
check_run "a display of the script's own" 0 "" sh "$script" sh -c '
  case $DISPLAY in :1[0-9][0-9]) ;; *) echo "DISPLAY is $DISPLAY"; exit 1 ;; esac'

check_run "the root window keeps a property after its client has gone" 0 '_NM_KEPT(STRING) = "kept"' \
  sh "$script" sh -c 'xprop -root -f _NM_KEPT 8s -set _NM_KEPT kept && sleep 0.2 &&
    xprop -root _NM_KEPT'

finish on_virtual_display_test.sh
