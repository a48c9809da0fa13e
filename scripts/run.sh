#!/bin/sh
# Starts the application bundle given as the last argument:
#
#   run.sh [--appkit] <bundle>
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY set) the application opens its
# window there and runs until it is closed. Without one (a server, CI) it runs
# on a virtual X display (Xvfb) with a session bus of its own: once the window
# is drawn, a screenshot of it goes to screenshots/node-manager.png beside the
# bundle, whose path is printed; then the window is closed, as a user closes
# it, and the application (killed if it has not ended after a few seconds)
# and the display end.
#
# --appkit: the bundle's program is the AppKit one, on GNUstep. It runs with
# GNUstep's user folders and temporary folder in a temporary folder of its
# own (HOME is left as it is: the node shown is the user's), and the GNUstep
# daemons it starts end with it (e2e/gnustep_home.py private). Its window is
# drawn once it reads as the whole window at rest, by the rule that the
# AppKit lifecycle test reads it by (e2e/appkit_window.py), and it is closed
# with the close button of the title bar that GNUstep draws.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
appkit=""
if [ "${1:-}" = --appkit ]; then
  appkit=--appkit
  shift
fi
[ "$#" = 1 ] || { echo "usage: run.sh [--appkit] <bundle>" >&2; exit 2; }
bundle=$1
program="$bundle/Contents/MacOS/node-manager"
timeout_seconds=${NM_RUN_TIMEOUT:-30}
grace_seconds=5

if [ -z "${NM_RUN_VIRTUAL:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  for tool in Xvfb dbus-daemon xdotool import identify; do
    command -v "$tool" >/dev/null ||
      { echo "run.sh: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
  done
  # Again, on a virtual display with a session bus of its own.
  NM_RUN_VIRTUAL=1 exec sh "$here/on_virtual_display.sh" sh "$0" $appkit "$bundle"
fi
if [ -n "$appkit" ] && [ -z "${NM_RUN_GNUSTEP:-}" ]; then
  # Again, with a GNUstep of its own, whose daemons end afterwards.
  NM_RUN_GNUSTEP=1 exec /usr/bin/python3 "$here/../e2e/gnustep_home.py" private -- \
    sh "$0" $appkit "$bundle"
fi
if [ -z "${NM_RUN_VIRTUAL:-}" ]; then
  exec "$program"
fi

shot_dir="$(cd "$(dirname "$bundle")" && pwd)/screenshots"
shot="$shot_dir/node-manager.png"
work=$(mktemp -d)
app_pid=""
killed=""

# Ends the application: it has a few seconds to end of itself (after its
# window was closed), then it is killed, and that is a failure.
end_application() {
  tries=$((grace_seconds * 10))
  while kill -0 "$app_pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "run.sh: node-manager had not ended ${grace_seconds} s after its window closed;" \
      "killed" >&2
    kill -KILL "$app_pid" 2>/dev/null || true
    killed=1
  fi
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

cleanup() {
  if [ -n "$app_pid" ]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    end_application
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "run.sh: $1" >&2
  [ -s "$work/seen" ] && sed 's/^/  last seen: /' "$work/seen" >&2
  [ -s "$work/app.log" ] && sed 's/^/  node-manager: /' "$work/app.log" >&2
  exit 1
}

# Polls `condition` (a shell command) every tenth of a second until it holds
# or the time-out passes.
wait_for() {
  condition=$1
  what=$2
  tries=$((timeout_seconds * 10))
  until eval "$condition"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "no $what after ${timeout_seconds} s"
    sleep 0.1
  done
}

rm -f "$shot"
echo "No display: running node-manager on the virtual display $DISPLAY"
# Nothing reads the accessibility tree here; GTK_A11Y=none saves starting its bus.
GTK_A11Y=none "$program" >"$work/app.log" 2>&1 &
app_pid=$!

window_id() {
  xdotool search --onlyvisible --name '^Tessara Node$' 2>/dev/null | head -n 1
}
# shellcheck disable=SC2016 # wait_for evaluates the condition
wait_for '[ -n "$(window_id)" ] || ! kill -0 "$app_pid" 2>/dev/null' "window"
kill -0 "$app_pid" 2>/dev/null || fail "node-manager ended before showing its window"
window=$(window_id)

# The window is mapped; it is drawn a moment later. GTK's drawn window is not
# one flat colour; the AppKit one reads as the whole window at rest.
mkdir -p "$shot_dir"
picture="$work/window.png"
: >"$work/seen"
drawn() {
  import -window "$window" "$picture" 2>/dev/null || return 1
  if [ -n "$appkit" ]; then
    /usr/bin/python3 "$here/../e2e/appkit_window.py" drawn "$picture" >"$work/seen"
  else
    [ "$(identify -format '%[fx:standard_deviation>0]' "$picture")" = 1 ]
  fi
}
wait_for drawn "completely drawn window"
cp "$picture" "$shot"
echo "Screenshot of the window: $shot"

if [ -n "$appkit" ]; then
  # Held a moment: GNUstep's button tracking misses a release that comes in
  # the same instant as the press.
  read -r x y <<EOF
$(/usr/bin/python3 "$here/../e2e/appkit_window.py" close-button "$picture")
EOF
  xdotool mousemove --window "$window" --sync "$x" "$y" mousedown 1 sleep 0.05 mouseup 1
else
  kill -TERM "$app_pid" 2>/dev/null || true
fi
end_application
[ -z "$killed" ]
