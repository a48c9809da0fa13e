#!/bin/sh
# Fails unless the project uses ICU's C API alone, the part of ICU that
# macOS's libicucore exports:
#
#   check_icu_c_api.sh SOURCE_FOLDER BINARY...
#
# Every ICU header that a file under SOURCE_FOLDER includes must be one of
# ICU's C headers below, and no BINARY (object, archive or program) may define
# or refer to a symbol of ICU's C++ namespace (icu_NN:: on Linux, icu:: with
# renaming off).
set -eu
c_headers="ubrk.h uchar.h umachine.h ustring.h utext.h utf.h utf8.h utf16.h utypes.h uversion.h"
source_folder=$1
shift
status=0

includes=$(grep -rnE --include='*.cc' --include='*.h' --include='*.mm' \
  '^[[:space:]]*#[[:space:]]*(include|import)[[:space:]]*[<"]unicode/' "$source_folder" || true)
# Each line: path:line:#include <unicode/name.h>
while IFS= read -r line; do
  [ -n "$line" ] || continue
  header=$(printf '%s\n' "$line" | sed -E 's|.*[<"]unicode/([^>"]*)[>"].*|\1|')
  case " $c_headers " in
    *" $header "*) ;;
    *)
      echo "${line%%:#*}: includes unicode/$header, which is not one of ICU's C headers"
      status=1
      ;;
  esac
done <<EOF
$includes
EOF

for binary in "$@"; do
  listing=$(nm -C "$binary") || { echo "$binary: nm failed"; status=1; continue; }
  symbols=$(printf '%s\n' "$listing" | grep -E '(^|[^A-Za-z0-9_])icu(_[0-9]+)?::' || true)
  if [ -n "$symbols" ]; then
    echo "$binary: uses ICU's C++ API:"
    printf '%s\n' "$symbols" | head -5
    status=1
  fi
done
exit $status
