#!/bin/sh
# Tests of macos_bundle.sh that run anywhere: its reading of `otool -L`
# output on samples, and its check and signing of a bundle of fake Mach-O
# files with stand-ins for otool and codesign on PATH that print canned
# output and log their arguments.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
script=$here/macos_bundle.sh
# shellcheck source=scripts/test_support.sh
. "$here/test_support.sh"

# expect_output NAME STATUS TEXT: the check's reading of the sample on
# standard input ends with STATUS and names TEXT (empty: says nothing).
expect_output() {
  check_run "$1" "$2" "$3" sh "$script" check-otool-output
}

tab=$(printf '\t')

expect_output "system libraries only" 0 "" <<EOF
/b/node-manager.app/Contents/MacOS/node-manager:
${tab}/System/Library/Frameworks/AppKit.framework/Versions/C/AppKit (compatibility version 45.0.0, current version 2487.20.107)
${tab}/usr/lib/libicucore.A.dylib (compatibility version 1.0.0, current version 74.1.0)
${tab}/usr/lib/libc++.1.dylib (compatibility version 1.0.0, current version 1700.255.0)
${tab}/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1345.100.2)
EOF

expect_output "Homebrew's ICU" 1 \
  "node-manager: loads /opt/homebrew/opt/icu4c@76/lib/libicuuc.76.dylib (not a system library)" <<EOF
/b/node-manager.app/Contents/MacOS/node-manager:
${tab}/usr/lib/libc++.1.dylib (compatibility version 1.0.0, current version 1700.255.0)
${tab}/opt/homebrew/opt/icu4c@76/lib/libicuuc.76.dylib (compatibility version 76.0.0, current version 76.1.0)
EOF

expect_output "a library through @rpath" 1 "tessara.node_agent: loads @rpath/libggml.dylib" <<EOF
/b/node-manager.app/Contents/MacOS/node-manager:
${tab}/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1345.100.2)
/b/node-manager.app/Contents/Resources/daemon/bin/tessara.node_agent:
${tab}@rpath/libggml.dylib (compatibility version 0.0.0, current version 0.0.0)
EOF

expect_output "a folder named like a system one" 1 "loads /usr/local/lib/libz.1.dylib" <<EOF
/b/a:
${tab}/usr/local/lib/libz.1.dylib (compatibility version 1.0.0, current version 1.2.12)
EOF

expect_output "a universal program, per architecture" 1 "/b/a: loads /opt/x/libx.dylib" <<EOF
/b/a (architecture x86_64):
${tab}/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1345.100.2)
/b/a (architecture arm64):
${tab}/opt/x/libx.dylib (compatibility version 1.0.0, current version 1.0.0)
EOF

expect_output "a path with a space" 0 "" <<EOF
/b/Tessara Node.app/Contents/MacOS/node-manager:
${tab}/System/Library/Frameworks/Core Foundation Like.framework/Versions/A/X (compatibility version 150.0.0, current version 2503.1.0)
EOF

expect_output "not otool's output" 1 "not the output of otool -L" <<EOF
error: /b/a: is not an object file
EOF

# A bundle of two fake Mach-O programs (64-bit little-endian magic), an
# executable script and a data file; otool lists for each program what the
# variable LIBRARY names, codesign logs its arguments.
bundle="$work/node-manager.app"
mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Resources/daemon/bin" "$work/bin"
printf '\317\372\355\376rest' >"$bundle/Contents/MacOS/node-manager"
printf '\317\372\355\376rest' >"$bundle/Contents/Resources/daemon/bin/tessara.node_agent"
printf '#!/bin/bash\n' >"$bundle/Contents/Resources/install_node.sh"
printf '\317\372\355\376data' >"$bundle/Contents/Resources/not-executable"
chmod +x "$bundle/Contents/MacOS/node-manager" "$bundle/Contents/Resources/install_node.sh" \
  "$bundle/Contents/Resources/daemon/bin/tessara.node_agent"
cat >"$work/bin/otool" <<'EOF'
#!/bin/sh
printf '%s:\n\t%s (compatibility version 1.0.0, current version 1.0.0)\n' "$2" "$LIBRARY"
EOF
cat >"$work/bin/codesign" <<EOF
#!/bin/sh
echo "\$*" >>"$work/codesign.log"
EOF
chmod +x "$work/bin/otool" "$work/bin/codesign"

check_run "check: system libraries only" 0 "" \
  env PATH="$work/bin:$PATH" LIBRARY=/usr/lib/libSystem.B.dylib sh "$script" check "$bundle"
check_run "check: a Homebrew library" 1 "MacOS/node-manager: loads /opt/homebrew" \
  env PATH="$work/bin:$PATH" LIBRARY=/opt/homebrew/lib/libicuuc.dylib sh "$script" check "$bundle"
case $report in
  *"daemon/bin/tessara.node_agent: loads /opt/homebrew"*) ;;
  *) fail "check: the carried program is not named: $report" ;;
esac
case $report in *install_node.sh* | *not-executable*) fail "check: read a file that is no program: $report" ;; esac

# sign_case NAME IDENTITY EXPECTED-LOG: the signing's codesign calls, in order.
sign_case() {
  rm -f "$work/codesign.log"
  if [ -n "$2" ]; then
    PATH="$work/bin:$PATH" sh "$script" sign "$bundle" "$2"
  else
    PATH="$work/bin:$PATH" sh "$script" sign "$bundle"
  fi
  [ "$(cat "$work/codesign.log")" = "$3" ] || fail "$1: codesign ran as
$(cat "$work/codesign.log")
expected
$3"
}
sign_case "ad hoc" "" "--force --sign - $bundle/Contents/Resources/daemon/bin/tessara.node_agent
--force --sign - $bundle"
sign_case "Developer ID" "Developer ID Application: Tessara (ABCDE12345)" \
  "--force --sign Developer ID Application: Tessara (ABCDE12345) --options runtime --timestamp $bundle/Contents/Resources/daemon/bin/tessara.node_agent
--force --sign Developer ID Application: Tessara (ABCDE12345) --options runtime --timestamp $bundle"

finish macos_bundle.sh
