#!/bin/sh
# The macOS bundle's last steps after linking (run by the macos preset):
#
#   macos_bundle.sh check BUNDLE            fails unless every program in the
#                                           bundle loads only system libraries
#   macos_bundle.sh sign BUNDLE [IDENTITY]  signs every program the bundle
#                                           carries, then the bundle
#   macos_bundle.sh check-otool-output      the check's reading of `otool -L`
#                                           output, from standard input
#
# A library outside /usr/lib/ and /System/Library/ (Homebrew's, or one found
# through @rpath) is missing on other Macs, so the bundle would not start
# there. IDENTITY "-" (the default) signs ad hoc; any other identity (a
# Developer ID) signs with the hardened runtime and a secure timestamp.
set -eu

# Reads `otool -L` output: a line "file:" (or "file (architecture arm64):")
# opens each file, and each library it loads follows on a line of its own,
# indented, with its versions in parentheses. Prints every library outside
# the system's folders with the file that loads it; fails when there is one.
check_otool_output() {
  awk '
    /^[^ \t]/ {
      file = $0
      sub(/ \(architecture [^)]*\):$/, "", file)
      sub(/:$/, "", file)
      next
    }
    /^[ \t]*$/ { next }
    {
      library = $0
      sub(/^[ \t]+/, "", library)
      sub(/ \((compatibility|current) version.*$/, "", library)
      if (library !~ /^\/usr\/lib\// && library !~ /^\/System\/Library\//) {
        print file ": loads " library " (not a system library)"
        outside = 1
      }
      seen = 1
    }
    END {
      if (!seen) { print "no library listed: not the output of otool -L"; exit 1 }
      exit outside
    }'
}

# The Mach-O files of the bundle, one path a line: the main executable and
# every program its resources carry (the node's programs).
programs() {
  find "$1/Contents" -type f -perm -u+x | while IFS= read -r file; do
    case $(od -An -tx1 -N4 "$file" | tr -d ' \n') in
      cffaedfe | cefaedfe | feedfacf | feedface | cafebabe) printf '%s\n' "$file" ;;
    esac
  done
}

check() {
  list=$(programs "$1")
  [ -n "$list" ] || { echo "$1: no program found" >&2; exit 1; }
  output=$(printf '%s\n' "$list" | while IFS= read -r file; do
    otool -L "$file" || { echo "$file: otool -L failed" >&2; exit 1; }
  done) || exit 1
  printf '%s\n' "$output" | check_otool_output
}

sign() {
  identity=${2:--}
  if [ "$identity" = - ]; then
    set -- "$1" --force --sign -
  else
    set -- "$1" --force --sign "$identity" --options runtime --timestamp
  fi
  bundle=$1
  shift
  main="$bundle/Contents/MacOS/node-manager"
  # Inside out: the carried programs, then the bundle, whose signature seals
  # them and the main executable.
  programs "$bundle" | while IFS= read -r file; do
    [ "$file" = "$main" ] || codesign "$@" "$file"
  done
  codesign "$@" "$bundle"
}

case ${1:-} in
  check) check "$2" ;;
  sign) sign "$2" "${3:--}" ;;
  check-otool-output) check_otool_output ;;
  *) echo "usage: $0 check BUNDLE | sign BUNDLE [IDENTITY] | check-otool-output" >&2; exit 2 ;;
esac
