# shellcheck shell=sh
# Shared by the tests of the scripts (sourced, not run): a work folder that
# is removed at exit, and cases that run a command and check what it ends
# with and prints.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check_run NAME STATUS TEXT COMMAND...: COMMAND (reading this shell's
# standard input) exits with STATUS and prints TEXT among its output, or
# nothing at all when TEXT is empty.
check_run() {
  name=$1 expected=$2 text=$3
  shift 3
  set +e
  report=$("$@" 2>&1)
  got=$?
  set -e
  [ "$got" = "$expected" ] || fail "$name: status $got, expected $expected: $report"
  if [ -n "$text" ]; then
    case $report in *"$text"*) ;; *) fail "$name: report lacks '$text': $report" ;; esac
  elif [ -n "$report" ]; then
    fail "$name: expected no report, got: $report"
  fi
}

# Ends the test: status 1 when a case failed.
finish() {
  [ "$failures" = 0 ] || exit 1
  echo "$1: all cases pass"
}
