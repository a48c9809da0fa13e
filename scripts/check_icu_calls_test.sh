#!/bin/sh
# check_icu_calls.sh on a program built here (ICU renamed) against READMEs of
# its own: the exact list passes; a function left out, one listed but not
# called, and a call that is no break-iterator, UText or character-property
# function are each named.
#   check_icu_calls_test.sh PROGRAM
set -eu
here=$(cd "$(dirname "$0")" && pwd)
script=$here/check_icu_calls.sh
# shellcheck source=scripts/test_support.sh
. "$here/test_support.sh"

# readme NAME FUNCTION...: a README that lists the functions, in backquotes.
# shellcheck disable=SC2016 # the backquotes are the README's, not commands
readme() {
  name=$1
  shift
  printf 'Calls' >"$work/$name.md"
  printf ' `%s`,' "$@" >>"$work/$name.md"
  printf '\nand `uuid` is no ICU function.\n' >>"$work/$name.md"
}
calls="u_charType u_getIntPropertyValue ubrk_close ubrk_first ubrk_next ubrk_open ubrk_setUText
  utext_close utext_openUTF8"
# shellcheck disable=SC2086
readme exact $calls
# shellcheck disable=SC2086,SC2046
readme short $(printf '%s\n' $calls | grep -v ubrk_next)
# shellcheck disable=SC2086
readme long $calls u_strlen

check_run "the exact list" 0 "lists the 9 ICU functions called" sh "$script" "$work/exact.md" "$1"
check_run "a function left out" 1 "the programs call ubrk_next, which the README does not list" \
  sh "$script" "$work/short.md" "$1"
check_run "a function not called" 1 "the README lists u_strlen, which no program calls" \
  sh "$script" "$work/long.md" "$1"

# A program that steps back through UTF-8 with ICU's U8_PREV calls its helper.
mkdir "$work/bin"
cat >"$work/bin/nm" <<EOF
#!/bin/sh
/usr/bin/nm "\$@"
echo "                 U utf8_prevCharSafeBody_72"
EOF
chmod +x "$work/bin/nm"
check_run "a helper behind a macro" 1 \
  "the programs call utf8_prevCharSafeBody, no break-iterator, UText or character-property function" \
  env PATH="$work/bin:$PATH" sh "$script" "$work/exact.md" "$1"

finish check_icu_calls.sh
