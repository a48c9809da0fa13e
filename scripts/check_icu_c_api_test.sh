#!/bin/sh
# check_icu_c_api.sh on fixtures: C headers and C symbols pass; a C++ header
# (also one named u*.h) and an object that uses ICU's C++ API are reported.
#   check_icu_c_api_test.sh OBJECT-USING-ICU-C++ OBJECT-USING-ICU-C
set -eu
script=$(cd "$(dirname "$0")" && pwd)/check_icu_c_api.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# case NAME STATUS TEXT [ARGS...]: the check's status, and TEXT in its report.
check_case() {
  name=$1 expected=$2 text=$3
  shift 3
  set +e
  report=$(sh "$script" "$@" 2>&1)
  got=$?
  set -e
  [ "$got" = "$expected" ] || fail "$name: status $got, expected $expected: $report"
  case $report in *"$text"*) ;; *) fail "$name: report lacks '$text': $report" ;; esac
}

mkdir -p "$work/good" "$work/cxx" "$work/unicode-string"
printf '#include <unicode/ubrk.h>\n#include "unicode/utf8.h"\n  #  include <unicode/uchar.h>\n' \
  >"$work/good/a.cc"
printf '#include <unicode/ubrk.h>\n#include <unicode/brkiter.h>\n' >"$work/cxx/a.cc"
printf '#import <unicode/unistr.h>\n' >"$work/unicode-string/b.mm"

check_case "C headers and a C object" 0 "" "$work/good" "$2"
check_case "a C++ header" 1 "a.cc:2: includes unicode/brkiter.h" "$work/cxx"
check_case "a C++ header named u*.h" 1 "b.mm:1: includes unicode/unistr.h" "$work/unicode-string"
check_case "an object using the C++ API" 1 "uses ICU's C++ API" "$work/good" "$1"
check_case "a missing object" 1 "nm failed" "$work/good" "$work/none.o"

[ "$failures" = 0 ] || exit 1
echo "check_icu_c_api.sh: all cases pass"
