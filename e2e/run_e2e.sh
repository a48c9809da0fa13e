#!/bin/sh
# Runs the end-to-end test of node-manager on a virtual display of its own.
#
#   run_e2e.sh <python test> <test arguments...>
#
# Starts Xvfb on a free display number, then runs the test inside a session
# bus of its own (dbus-run-session), where GTK and the test meet on the
# accessibility bus that the bus starts on demand (at-spi-bus-launcher). The
# runtime folder is private, so the accessibility bus's socket is too. The
# test's exit status is this script's; the display and the bus end with it.
set -eu

for tool in /usr/bin/Xvfb /usr/bin/dbus-run-session /usr/bin/xdotool /usr/bin/import \
  /usr/bin/convert /usr/libexec/at-spi-bus-launcher; do
  [ -x "$tool" ] || { echo "run_e2e.sh: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "run_e2e.sh: python3-pyatspi is missing (see scripts/deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=300
# The number and its line break come in two writes: wait for the line.
until [ -f "$work/display" ] && [ "$(wc -l <"$work/display")" -gt 0 ] ||
  ! kill -0 "$xvfb_pid" 2>/dev/null; do
  tries=$((tries - 1))
  [ "$tries" -gt 0 ] || { echo "run_e2e.sh: no virtual display after 30 s" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "run_e2e.sh: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

DISPLAY=":$(cat "$work/display")"
XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export DISPLAY XDG_RUNTIME_DIR
unset WAYLAND_DISPLAY NO_AT_BRIDGE GTK_A11Y DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
GDK_BACKEND=x11
GSETTINGS_BACKEND=memory
export GDK_BACKEND GSETTINGS_BACKEND

# The system's Python: pyatspi is a Debian package, not in other interpreters.
status=0
dbus-run-session -- /usr/bin/python3 "$@" || status=$?
if [ "$status" != 0 ]; then
  if kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "run_e2e.sh: the virtual display $DISPLAY still runs" >&2
  else
    echo "run_e2e.sh: the virtual display $DISPLAY had ended" >&2
  fi
  sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
fi
exit "$status"
