#!/bin/sh
# check_icu_c_api.sh on fixtures: C headers and C symbols pass; a C++ header
# (also one named u*.h) and an object that uses ICU's C++ API are reported.
#   check_icu_c_api_test.sh OBJECT-USING-ICU-C++ OBJECT-USING-ICU-C
set -eu
here=$(cd "$(dirname "$0")" && pwd)
script=$here/check_icu_c_api.sh
# shellcheck source=scripts/test_support.sh
. "$here/test_support.sh"

mkdir -p "$work/good" "$work/cxx" "$work/unicode-string"
printf '#include <unicode/ubrk.h>\n#include "unicode/utf8.h"\n  #  include <unicode/uchar.h>\n' \
  >"$work/good/a.cc"
printf '#include <unicode/ubrk.h>\n#include <unicode/brkiter.h>\n' >"$work/cxx/a.cc"
printf '#import <unicode/unistr.h>\n' >"$work/unicode-string/b.mm"

check_run "C headers and a C object" 0 "" sh "$script" "$work/good" "$2"
check_run "a C++ header" 1 "a.cc:2: includes unicode/brkiter.h" sh "$script" "$work/cxx"
check_run "a C++ header named u*.h" 1 "b.mm:1: includes unicode/unistr.h" sh "$script" \
  "$work/unicode-string"
check_run "an object using the C++ API" 1 "uses ICU's C++ API" sh "$script" "$work/good" "$1"
check_run "a missing object" 1 "nm failed" sh "$script" "$work/good" "$work/none.o"

finish check_icu_c_api.sh
