#!/bin/sh
# Runs the end-to-end test of node-manager on a virtual display of its own.
#
#   run_e2e.sh <python test> <test arguments...>
#
# Runs again on a virtual display (scripts/on_virtual_display.sh), then runs
# the test inside a session bus of its own (dbus-run-session), where GTK and
# the test meet on the accessibility bus that the bus starts on demand
# (at-spi-bus-launcher). The runtime folder is private, so the accessibility
# bus's socket is too. The test's exit status is this script's; the display
# and the bus end with it.
set -eu

for tool in /usr/bin/Xvfb /usr/bin/dbus-run-session /usr/bin/xdotool /usr/bin/import \
  /usr/bin/convert /usr/libexec/at-spi-bus-launcher; do
  [ -x "$tool" ] || { echo "run_e2e.sh: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "run_e2e.sh: python3-pyatspi is missing (see scripts/deps.sh)" >&2; exit 1; }

if [ -z "${NM_E2E_VIRTUAL:-}" ]; then
  NM_E2E_VIRTUAL=1 exec sh "$(dirname "$0")/../scripts/on_virtual_display.sh" sh "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
unset WAYLAND_DISPLAY NO_AT_BRIDGE GTK_A11Y DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
GSETTINGS_BACKEND=memory
export GSETTINGS_BACKEND

# The system's Python: pyatspi is a Debian package, not in other interpreters.
status=0
dbus-run-session -- /usr/bin/python3 "$@" || status=$?
exit "$status"
