#!/bin/sh
# `make run` builds what it runs, the program and its bundle, and nothing
# else (no test, benchmark or fuzzer): the target that its recipe builds,
# whose link commands in the given build tree (ninja's commands for that
# target from scratch) all make programs inside the bundle, the program
# among them.
#
#   make_run_test.sh <source folder> <build folder>
set -eu
source=$1
build=$2

recipe=$(make -n -C "$source" run | grep 'cmake --build') ||
  { echo "make_run_test.sh: make run builds nothing with cmake --build" >&2; exit 1; }
target=$(printf '%s\n' "$recipe" | sed -n 's/.* --target \([^ ]*\).*/\1/p')
[ -n "$target" ] || target=all
echo "make run: $recipe"

programs=$(ninja -C "$build" -t commands "$target" | grep -oE ' -o [^ ]+' | sed 's/^ -o //' |
  grep -v '\.o$' | sort -u)
printf 'it links:\n%s\n' "$programs" | sed '2,$s/^/  /'
status=0
# Build tools whose output the bundle carries (the icon drawer) are built too.
tools='^src/nm_draw_icon$'
outside=$(printf '%s\n' "$programs" | grep -v '^node-manager\.app/' | grep -v "$tools" || true)
if [ -n "$outside" ]; then
  printf 'make_run_test.sh: make run builds more than the bundle:\n%s\n' "$outside" >&2
  status=1
fi
printf '%s\n' "$programs" | grep -qx 'node-manager\.app/Contents/MacOS/node-manager' ||
  { echo "make_run_test.sh: make run does not build the program" >&2; status=1; }
exit "$status"
