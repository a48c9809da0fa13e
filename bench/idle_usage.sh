#!/bin/sh
# The application's idle cost on a virtual display: CPU time and resident
# memory while its window sits untouched, measured over a period (60 s by
# default) after a short warm-up, next to a minimal GTK 4 window measured
# the same way on the same display. Not part of the test run.
#
#   sh bench/idle_usage.sh BUILD_DIR [SECONDS]
#
# The application runs twice, in a temporary home each time: with no node
# installed (the refresh reads one file and starts nothing) and with the
# node's property list present (every two seconds the refresh starts the
# launchctl stand-in, whose CPU time shows as the children's).
set -eu

build=$(cd "$1" && pwd)
seconds=${2:-60}
warmup=5
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${NM_IDLE_INSIDE:-}" ]; then
  NM_IDLE_INSIDE=1 exec sh "$here/../scripts/on_virtual_display.sh" sh "$0" "$build" "$seconds"
fi

ticks=$(getconf CLK_TCK)

# The user and system time of the process (all its threads, also those that
# ended) and of its waited-for children, in clock ticks: fields 14 + 15 and
# 16 + 17 of /proc/PID/stat. A tick is 1/CLK_TCK s (10 ms here), the
# resolution of the figures.
cpu_times() {
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13, $14 + $15 }'
}

memory_kib() {
  awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"
}

# measure NAME WINDOW_TITLE COMMAND...: one row of the table.
measure() {
  name=$1
  title=$2
  shift 2
  "$@" >/dev/null 2>&1 &
  pid=$!
  timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null ||
    { echo "idle_usage.sh: no window \"$title\" from $name" >&2; kill "$pid"; exit 1; }
  sleep "$warmup"  # start-up work is not idle work
  set -- $(cpu_times "$pid")
  own0=$1 child0=$2
  sleep "$seconds"
  set -- $(cpu_times "$pid")
  own=$(($1 - own0)) child=$(($2 - child0))
  rss=$(memory_kib "$pid" VmRSS)
  peak=$(memory_kib "$pid" VmHWM)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v o="$own" -v c="$child" -v t="$ticks" -v d="$seconds" \
    -v r="$rss" -v p="$peak" 'BEGIN {
      printf "%-34s %8d %9.3f %13d %9.1f %9.1f\n", n, 1000 * o / t, 100 * o / t / d,
        1000 * c / t, r / 1024, p / 1024 }'
}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/empty" "$home/installed/Library/LaunchAgents"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict/></plist>\n' \
  >"$home/installed/Library/LaunchAgents/com.tessara.node.plist"
# The installed daemon is the carried one: no update pending, so each refresh
# asks launchctl whether the node runs.
mkdir -p "$home/installed/Applications/Tessara Node/daemon"
cp "$build/node-manager.app/Contents/Resources/daemon/version.txt" \
  "$home/installed/Applications/Tessara Node/daemon/version.txt"

app="$build/node-manager.app/Contents/MacOS/node-manager"
echo "Idle over $seconds s after $warmup s of warm-up, on the virtual display $DISPLAY"
printf "%-34s %8s %9s %13s %9s %9s\n" "program" "CPU ms" "CPU %" "children ms" "RSS MiB" "peak MiB"
measure "node-manager, node not installed" "Tessara Node" env HOME="$home/empty" "$app"
measure "node-manager, node installed" "Tessara Node" env HOME="$home/installed" "$app"
measure "minimal GTK 4 window" "Minimal GTK window" "$build/bench/nm_idle_minimal_window"
