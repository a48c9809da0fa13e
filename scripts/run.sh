#!/bin/sh
# Starts the application bundle given as $1.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY set) the application opens its
# window there and runs until it is closed. Without one (a server, CI) it runs
# on a virtual X display (Xvfb) with a session bus of its own: once the window
# is drawn, a screenshot of it goes to screenshots/node-manager.png beside the
# bundle, whose path is printed, and the application and the display end.
set -eu

bundle=$1
program="$bundle/Contents/MacOS/node-manager"
timeout_seconds=${NM_RUN_TIMEOUT:-30}

if [ -z "${NM_RUN_VIRTUAL:-}" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
  fi
  for tool in Xvfb dbus-daemon xdotool import identify; do
    command -v "$tool" >/dev/null ||
      { echo "run.sh: $tool is missing (see scripts/deps.sh)" >&2; exit 1; }
  done
  # Again, on a virtual display with a session bus of its own.
  NM_RUN_VIRTUAL=1 exec sh "$(dirname "$0")/on_virtual_display.sh" sh "$0" "$bundle"
fi

shot_dir="$(cd "$(dirname "$bundle")" && pwd)/screenshots"
shot="$shot_dir/node-manager.png"
work=$(mktemp -d)
app_pid=""

cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "run.sh: $1" >&2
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

echo "No display: running node-manager on the virtual display $DISPLAY"
# Nothing reads the accessibility tree here; GTK_A11Y=none saves starting its bus.
GTK_A11Y=none "$program" >"$work/app.log" 2>&1 &
app_pid=$!

window_id() {
  xdotool search --onlyvisible --name '^Tessara Node$' 2>/dev/null | head -n 1
}
wait_for '[ -n "$(window_id)" ] || ! kill -0 "$app_pid" 2>/dev/null' "window"
kill -0 "$app_pid" 2>/dev/null || fail "node-manager ended before showing its window"
window=$(window_id)

# The window is mapped; its first frame may come a moment later. A drawn
# window is not one flat colour.
mkdir -p "$shot_dir"
drawn() {
  import -window "$window" "$shot" 2>/dev/null &&
    [ "$(identify -format '%[fx:standard_deviation>0]' "$shot")" = 1 ]
}
wait_for drawn "drawn window"

echo "Screenshot of the window: $shot"
