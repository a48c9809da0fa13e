#!/bin/sh
# `make lint`: every linter over the tree, each in turn, and a failure when
# any of them finds anything (its findings are printed as it gives them):
#
# - clang-format: every C++ and Objective-C++ file (.cc, .h, .mm) against
#   .clang-format, changing nothing;
# - clang-tidy: .clang-tidy's checks, warnings as errors, over every source of
#   the build that is compiled without GNUstep's headers (not the
#   Objective-C++ files), NM_LINT_JOBS at once (the number of processors by
#   default);
# - shellcheck: every shell script (.sh, or a shell in its first line), with
#   .shellcheckrc;
# - lint-workflows: .github/workflows/, when ../shared/tools/lint-workflows is
#   there beside the checkout; said so, and passed over, when it is not.
#
#   sh scripts/lint.sh BUILD_DIR
#
# BUILD_DIR is a configured build (the default preset's build/) whose
# compile_commands.json names the sources and how they are compiled; nothing
# needs to be built. The files are those git knows and the new ones it does
# not ignore.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
jobs=${NM_LINT_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
failed=""
began=$(date +%s)

# tracked PATTERN...: the files (newline-separated) that match a pattern, and
# that exist (a deletion not yet committed is still known to git).
tracked() {
  git ls-files --cached --others --exclude-standard -- "$@" | while IFS= read -r file; do
    if [ -f "$file" ]; then printf '%s\n' "$file"; fi
  done
}

# report TOOL STATUS SECONDS: one line of the summary; a failure is kept.
report() {
  if [ "$2" = 0 ]; then
    echo "lint: $1 passed ($3 s)"
  else
    echo "lint: $1 FAILED ($3 s)"
    failed="$failed $1"
  fi
}

# -- clang-format
start=$(date +%s)
tracked '*.cc' '*.h' '*.mm' >"$work/formatted"
status=0
tr '\n' '\0' <"$work/formatted" | xargs -0 clang-format --dry-run -Werror || status=$?
report "clang-format ($(wc -l <"$work/formatted") files)" "$status" $(($(date +%s) - start))

# -- clang-tidy
# A compilation database of its own, one entry for each file that is
# compiled without GNUstep's headers (the first such entry: a file compiled
# into several targets is checked once), so that clang-tidy never meets a
# command for GNU's Objective-C++.
start=$(date +%s)
mkdir "$work/tidy" "$work/tidy/logs"
python3 - "$build/compile_commands.json" "$work/tidy" <<'PY'
import json, os, shlex, sys

entries = json.load(open(sys.argv[1]))
kept, seen = [], set()
for entry in entries:
    path = os.path.join(entry["directory"], entry["file"])
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    gnustep = any("GNUstep" in word for word in words)
    if path.endswith(".mm") or gnustep or path in seen:
        continue
    seen.add(path)
    kept.append(entry)
json.dump(kept, open(os.path.join(sys.argv[2], "compile_commands.json"), "w"), indent=1)
with open(os.path.join(sys.argv[2], "files"), "w") as files:
    files.writelines(path + "\0" for path in sorted(seen))
PY
# Each file's findings in a log of its own, printed whole once all have run.
status=0
# shellcheck disable=SC2016 # expanded by the shell each file runs in
xargs -0 -P "$jobs" -n 1 sh -c '
  log=$(mktemp "$1/logs/XXXXXX")
  clang-tidy -p "$1" --quiet "$2" >"$log" 2>&1 || { echo "$2" >>"$log"; exit 1; }
  rm -f "$log"' lint-tidy "$work/tidy" <"$work/tidy/files" || status=$?
for log in "$work"/tidy/logs/*; do
  if [ -f "$log" ]; then grep -v -e ' warnings\? generated\.$' -e ' warnings\? treated as errors$' "$log" || true; fi
done
findings=$(cat "$work"/tidy/logs/* 2>/dev/null | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' | sort -u | wc -l)
files=$(tr -cd '\0' <"$work/tidy/files" | wc -c)
report "clang-tidy ($files files, $findings findings)" "$status" $(($(date +%s) - start))

# -- shellcheck
start=$(date +%s)
{
  tracked '*.sh'
  # Scripts without the extension (.ci/run), found by their first line.
  tracked | grep -v -e '\.sh$' -e '^fuzz/corpus/' | tr '\n' '\0' |
    xargs -0 awk 'FNR == 1 { if (/^#!.*[\/ ](ba|da)?sh( |$)/) print FILENAME; nextfile }'
} | sort -u >"$work/scripts"
status=0
tr '\n' '\0' <"$work/scripts" | xargs -0 shellcheck || status=$?
report "shellcheck ($(wc -l <"$work/scripts") scripts)" "$status" $(($(date +%s) - start))

# -- lint-workflows
# Not part of the repository: a checkout without it (a fresh clone in CI)
# passes over the workflows, and says so. Status 2 is the tool's own: it
# could not install actionlint.
start=$(date +%s)
tool=$root/../shared/tools/lint-workflows
if [ ! -x "$tool" ]; then
  echo "lint: lint-workflows not run: $tool is not there"
else
  status=0
  "$tool" || status=$?
  if [ "$status" = 2 ]; then
    echo "lint: lint-workflows not run: it could not install actionlint"
  else
    report "lint-workflows (.github/workflows)" "$status" $(($(date +%s) - start))
  fi
fi

echo "lint: $(($(date +%s) - began)) s in all"
if [ -n "$failed" ]; then
  echo "lint: failed:$failed" >&2
  exit 1
fi
