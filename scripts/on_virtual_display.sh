#!/bin/sh
# Runs a command on a virtual X display of its own (Xvfb on a free display
# number) with a session bus of its own, and ends both afterwards. The
# command's exit status is this script's. Used by the GTK tests, the
# end-to-end test, the idle benchmark and `make run` without a display, so
# that they run the same on a desktop, a server and CI.
set -eu

work=$(mktemp -d)
xvfb_pid=""
bus_pid=""
# shellcheck disable=SC2317 # run by the trap below
cleanup() {
  for pid in $bus_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $bus_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Polls a shell condition every tenth of a second, for at most 30 seconds.
wait_for() {
  tries=300
  until eval "$1"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "on_virtual_display.sh: no $2 after 30 s" >&2; exit 1; }
    sleep 0.1
  done
}

# The display number. Xvfb's own choice of a free one trusts the lock files
# in /tmp, whose process IDs mean nothing in another PID namespace: two
# servers could then share a number, and clients reach the other one. So the
# number is chosen here, from 100 up (above those Xvfb picks itself): one
# that no server listens on (/proc/net/unix lists the sockets, abstract ones
# too) and whose lock no other run of this script holds. The lock (descriptor
# 9) is let go when the script and what it started have ended, however.
number=100
while :; do
  [ "$number" -lt 200 ] || { echo "on_virtual_display.sh: no free display number" >&2; exit 1; }
  exec 9>"/tmp/.nm-display-$number.lock"
  if flock -n 9 && ! grep -q "/tmp/.X11-unix/X$number\$" /proc/net/unix; then break; fi
  exec 9>&-
  number=$((number + 1))
done

# The file exists before Xvfb's shell opens it, so that the wait below never
# reads a file that is not there yet. Xvfb writes the number once it listens.
# A server resets whenever its last client leaves, and drops a client that
# connects meanwhile: a program starting while a test polls the display
# with short-lived clients (xdotool) could then not open the display. A
# desktop's server, with its window manager always connected, never resets;
# with -noreset this one does not either.
: >"$work/display"
Xvfb ":$number" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb_pid=$!
# The number and its line break come in two writes: wait for the whole line.
# shellcheck disable=SC2016 # wait_for evaluates the condition
wait_for '[ "$(wc -l <"$work/display")" -gt 0 ] || ! kill -0 "$xvfb_pid" 2>/dev/null' \
  "virtual display"
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
GDK_BACKEND=x11
export GDK_BACKEND

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
bus_pid=$!
# shellcheck disable=SC2016 # wait_for evaluates the condition
wait_for '[ -s "$work/bus" ] || ! kill -0 "$bus_pid" 2>/dev/null' "session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

status=0
"$@" || status=$?
if [ "$status" != 0 ]; then
  # A display that died under the command explains many a failure.
  if kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "on_virtual_display.sh: the virtual display $DISPLAY still runs" >&2
  else
    echo "on_virtual_display.sh: the virtual display $DISPLAY had ended" >&2
  fi
  sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
fi
exit "$status"
