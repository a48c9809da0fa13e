#!/bin/sh
# Runs every fuzzer of a fuzz build for a bounded time each, one after the
# other: fuzz/run.sh BUILD_DIR [SECONDS] (default 60). Each works on a fresh
# copy of its seed corpus in BUILD_DIR/fuzz-work, so the repository is never
# written; inputs that crash land in BUILD_DIR/fuzz-work/artifacts, and each
# fuzzer's output in BUILD_DIR/fuzz-work/<name>.log. Exits non-zero at the
# first fuzzer that finds a fault.
set -eu
build=$1
seconds=${2:-60}
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz-work
rm -rf "$work"
mkdir -p "$work/artifacts"
# The configuration fuzzer's home: in memory where there is a tmpfs, since
# each save flushes the file to disk and would otherwise set the pace.
TMPDIR=$(mktemp -d /dev/shm/nm-fuzz-XXXXXX 2>/dev/null || mktemp -d "$work/tmp-XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for corpus in "$source_dir"/corpus/*/; do
  name=$(basename "$corpus")
  cp -R "$corpus" "$work/$name"
  echo "fuzzing $name for ${seconds} s"
  "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$name-" "$work/$name" 2>"$work/$name.log" || {
    tail -n 60 "$work/$name.log"
    echo "fuzzer $name found a fault; the input is in $work/artifacts;" \
      "run $build/fuzz/${name}_fuzzer FILE to see it again" >&2
    exit 1
  }
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' "$work/$name.log" || true
done
echo "fuzzing clean"
