#!/bin/sh
# Configures the project as CMake would on macOS (configure_as_macos.sh) and
# checks what the generated build would do there:
#
#   check_macos_configure.sh SOURCE_FOLDER ICU_INCLUDE_FOLDER ZLIB_LIBRARY
#
# the program links the system's libicucore, CoreFoundation and AppKit and
# nothing of libplist, libuuid, GTK, another ICU or Homebrew; the text layer
# is compiled with ICU's renaming off and its C++ API hidden; the file layer
# is built with its macOS half (F_FULLFSYNC, F_PREALLOCATE), as is every
# other platform half, and no Linux or GNUstep one; the bundle is checked
# with otool, then signed; the package target zips it with ditto; the
# programs are built for arm64 and the icon drawer, which the build runs, for
# the machine that builds; no Linux stand-in is built. Nothing is compiled.
set -eu
source_folder=$1 icu_include=$2 zlib=$3
# shellcheck source=scripts/configure_as_macos.sh
. "$(dirname "$0")/configure_as_macos.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configure_as_macos "$source_folder" "$work/build" "$icu_include" "$zlib" -DNM_TESTS=OFF
ninja_file="$work/build/build.ninja"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The variable NAME of the build statement whose outputs include PATTERN.
statement_variable() {
  awk -v pattern="$1" -v name="$2" '
    /^build / { inside = index($0, pattern) > 0; next }
    /^[^ ]/ { inside = 0 }
    inside && $1 == name { sub(/^ *[A-Z_]+ = /, ""); print }' "$ninja_file"
}

links=$(statement_variable "node-manager.app/Contents/MacOS/node-manager:" LINK_LIBRARIES)
[ -n "$links" ] || fail "no link statement for the program"
for wanted in -licucore "-framework CoreFoundation" "-framework AppKit"; do
  case $links in *"$wanted"*) ;; *) fail "the program does not link $wanted: $links" ;; esac
done
for unwanted in plist uuid gtk icuuc icudata icui18n /opt/homebrew /usr/local X11; do
  case $links in *"$unwanted"*) fail "the program links $unwanted: $links" ;; esac
done

defines=$(statement_variable "nm_platform_text.dir/text.cc.o:" DEFINES)
for wanted in -DU_DISABLE_RENAMING=1 -DU_SHOW_CPLUSPLUS_API=0; do
  case $defines in *"$wanted"*) ;; *) fail "text.cc is compiled without $wanted: $defines" ;; esac
done

# A save is flushed to the drive itself on a Mac (F_FULLFSYNC): the file
# layer's macOS half is the one compiled, and the Linux half is not.
if ! grep -q "^build [^:]*nm_platform_files.dir/file_durability_macos.cc.o:" "$ninja_file"; then
  fail "the file layer is built without file_durability_macos.cc"
fi
if grep -q "file_durability_linux.cc" "$ninja_file"; then
  fail "the file layer's Linux half is built for macOS"
fi
# Every macOS half of the platform layer is built, AppKit's compat_macos.mm
# too, and none of Linux's or GNUstep's.
for half in "$source_folder"/src/platform/*_macos.cc "$source_folder"/src/platform/ui/appkit/compat_macos.mm; do
  name=${half##*/}
  grep -q "^build [^:]*/$name\.o:" "$ninja_file" || fail "$name is not built for macOS"
done
others=$(grep -o "^build [^:]*\(_linux\.cc\|compat_gnustep\.mm\)\.o:" "$ninja_file" || true)
[ -z "$others" ] || fail "a half of another platform is built for macOS: $others"

finished=$(statement_variable "nm_bundle_finished:" COMMAND)
case $finished in
  *"macos_bundle.sh check "*"macos_bundle.sh sign "*) ;;
  *) fail "the finished bundle is not checked, then signed: $finished" ;;
esac
package=$(statement_variable "CMakeFiles/package:" COMMAND)
case $package in
  *"ditto -c -k --keepParent "*node-manager.app*node-manager.zip*) ;;
  *) fail "the package target does not zip the bundle with ditto: $package" ;;
esac
# The bundle's programs for Apple silicon; the icon drawer, which the build
# runs, for the processor of the machine that builds (here this one's).
host=$(uname -m)
for statement in node-manager.app/Contents/MacOS/node-manager: src/nm_draw_icon:; do
  case $statement in *nm_draw_icon*) wanted=$host ;; *) wanted=arm64 ;; esac
  flags=$(statement_variable "$statement" FLAGS)
  case " $flags " in
    *" -arch $wanted "*) ;;
    *) fail "${statement%:} is not linked for $wanted: $flags" ;;
  esac
done
if grep -q "Resources/platform/launchctl\|tessara.node_agent:" "$ninja_file"; then
  fail "a Linux stand-in is built for macOS"
fi

[ "$failures" = 0 ] || exit 1
echo "the macOS configuration links only system libraries, checks and signs the bundle"
