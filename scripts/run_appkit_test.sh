#!/bin/sh
# Tests run.sh --appkit and the AppKit program's end on SIGTERM, on a copy of
# the built bundle with the AppKit program in the place of its own, each run
# in a fresh home:
#
#   run_appkit_test.sh <bundle> <AppKit program> [<runs>]
#
# - run.sh, <runs> times (3 by default), with no display: it ends by itself,
#   with status 0, within its time-outs (the test's own bound is far above
#   them: a run that reaches it hangs), and leaves a screenshot that reads as
#   the whole window at rest (e2e/appkit_window.py drawn), which one drawn
#   but in part does not; no process it
#   started outlives it (run under e2e/gnustep_home.py watch, which fails
#   then: the GNUstep daemons gdnc and gpbs among them).
# - the program itself, on a virtual display, given SIGTERM at moments from
#   just as its window shows to a little later, while it draws: each time it
#   ends of the signal (not of a handler of its own, which could hang).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_support.sh"
bundle=$1
appkit_program=$2
runs=${3:-3}
watch="/usr/bin/python3 $here/../e2e/gnustep_home.py watch --"
window="$here/../e2e/appkit_window.py"

mkdir "$work/apps"
cp -a "$bundle" "$work/apps/node-manager.app"
copy="$work/apps/node-manager.app"
cp "$appkit_program" "$copy/Contents/MacOS/node-manager"
shot="$work/apps/screenshots/node-manager.png"

# A bound far above run.sh's own (its window and drawing time-outs of 30 s,
# and 5 s for the program to end): reaching it is a hang.
bound=120
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  mkdir "$work/home-$i"
  rm -f "$shot"
  # shellcheck disable=SC2086 # $watch is a command, a word for each argument
  check_run "run $i of run.sh --appkit" 0 "Screenshot of the window: $shot" \
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home-$i" \
    timeout -s KILL "$bound" $watch sh "$here/run.sh" --appkit "$copy"
  if [ -f "$shot" ]; then
    check_run "run $i: the screenshot shows the whole window" 0 "" \
      /usr/bin/python3 "$window" drawn "$shot"
    cp "$shot" "$work/whole.png"
  fi
done

# The window as it was once seen half drawn, black but for its detail label:
# not one flat colour, and yet not drawn.
if [ -f "$work/whole.png" ]; then
  size=$(identify -format '%wx%h' "$work/whole.png")
  convert "$work/whole.png" -crop "${size%x*}x40+0+130" +repage "$work/detail.png"
  convert -size "$size" xc:black "$work/detail.png" -geometry +0+130 -composite "$work/half.png"
  check_run "a window black but for its detail label" 1 "not drawn completely" \
    /usr/bin/python3 "$window" drawn "$work/half.png"
fi

# On a display of its own: the program, given SIGTERM while its window draws.
cat >"$work/terminate.sh" <<'EOF'
set -eu
program=$1
for delay in 0 0.02 0.05 0.1 0.3; do
  mkdir "$HOME/$delay"
  HOME="$HOME/$delay" "$program" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name '^Tessara Node$' >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "it ended before its window showed"; exit 1; }
    sleep 0.01
  done
  sleep "$delay"
  kill -TERM "$pid"
  # Far above a second: a program still running then hangs.
  tries=200
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "still running 10 s after SIGTERM, $delay s after its window showed"
    kill -KILL "$pid"
  fi
  status=0
  wait "$pid" || status=$?
  echo "SIGTERM $delay s after the window showed: status $status"
done
EOF
status=0
$watch /usr/bin/python3 "$here/../e2e/gnustep_home.py" run -- sh "$here/on_virtual_display.sh" \
  sh "$work/terminate.sh" "$appkit_program" >"$work/terminated.log" 2>&1 || status=$?
# 143: the shell's status of a process that SIGTERM ended.
ended=$(grep -c ': status 143$' "$work/terminated.log" || true)
if [ "$status" != 0 ] || [ "$ended" != 5 ]; then
  fail "SIGTERM while the window draws (status $status): $(cat "$work/terminated.log")"
fi

finish run_appkit_test.sh
