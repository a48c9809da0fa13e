#!/bin/sh
# Cases of scripts/lint.sh, on a small tree of its own with the project's
# .clang-format, .clang-tidy and .shellcheckrc: it passes a clean tree, fails
# on a misformatted file, a clang-tidy finding and a shellcheck warning, gives
# clang-tidy no Objective-C++ or GNUstep command, and runs the workflows'
# linter only where it is beside the checkout.
#
#   sh scripts/lint_test.sh SOURCE_FOLDER
# shellcheck disable=SC2016 # the fixtures' own scripts expand what they hold
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_folder=$(cd "$1" && pwd)
# shellcheck source=scripts/test_support.sh
. "$here/test_support.sh"

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/src" "$tree/build"
cp "$source_folder/scripts/lint.sh" "$tree/scripts/"
cp "$source_folder/.clang-format" "$source_folder/.clang-tidy" "$source_folder/.shellcheckrc" "$tree/"
printf '/build/\n' >"$tree/.gitignore"
git -C "$tree" init -q
clean_source() {
  printf '#include <string>\n\nsize_t length(const std::string& text) {\n  return text.size();\n}\n' \
    >"$tree/src/length.cc"
}
clean_source
# Were either of these given to clang-tidy, it would fail: neither compiles.
printf '#import <Foundation/Foundation.h>\n' >"$tree/src/views.mm"
printf '#include <AppKit/AppKit.h>\n' >"$tree/src/window.cc"
cat >"$tree/build/compile_commands.json" <<EOF
[
  {"directory": "$tree", "file": "$tree/src/length.cc",
   "command": "c++ -std=c++20 -c $tree/src/length.cc"},
  {"directory": "$tree", "file": "$tree/src/views.mm",
   "command": "c++ -x objective-c++ -c $tree/src/views.mm"},
  {"directory": "$tree", "file": "$tree/src/window.cc",
   "command": "c++ -isystem /usr/include/GNUstep -std=c++20 -c $tree/src/window.cc"}
]
EOF
printf '#!/bin/sh\necho "$1"\n' >"$tree/scripts/tell"
lint() {
  sh "$tree/scripts/lint.sh" "$tree/build"
}

check_run "a clean tree" 0 "lint: clang-tidy (1 files, 0 findings) passed" lint
check_run "the workflows' linter away" 0 "lint-workflows not run: $tree/../shared/tools/lint-workflows is not there" lint

printf 'int  twice( int n );\n' >"$tree/src/twice.h"
check_run "a misformatted header, not yet known to git" 1 "lint: clang-format (4 files) FAILED" lint
rm "$tree/src/twice.h"

cat >>"$tree/src/length.cc" <<'EOF'

size_t taken(std::string text) {
  std::string kept = std::move(text);
  return text.size() + kept.size();
}
EOF
check_run "a use after a move" 1 "[bugprone-use-after-move" lint
check_run "its count" 1 "lint: clang-tidy (1 files, 2 findings) FAILED" lint
clean_source

printf 'for f in $(ls); do echo "$f"; done\n' >>"$tree/scripts/tell"
check_run "a shellcheck warning in a script without .sh" 1 "lint: shellcheck (2 scripts) FAILED" lint
printf '#!/bin/sh\necho "$1"\n' >"$tree/scripts/tell"

mkdir -p "$work/shared/tools"
printf '#!/bin/sh\necho "workflow lint: $(pwd)"\nexit %s\n' 1 >"$work/shared/tools/lint-workflows"
chmod +x "$work/shared/tools/lint-workflows"
check_run "the workflows' linter finds something" 1 "lint: lint-workflows (.github/workflows) FAILED" lint
check_run "it runs at the root" 1 "workflow lint: $tree" lint
printf '#!/bin/sh\nexit 2\n' >"$work/shared/tools/lint-workflows"
check_run "it cannot install actionlint" 0 "lint-workflows not run: it could not install actionlint" lint
printf '#!/bin/sh\nexit 0\n' >"$work/shared/tools/lint-workflows"
check_run "it finds nothing" 0 "lint: lint-workflows (.github/workflows) passed" lint

finish lint.sh
