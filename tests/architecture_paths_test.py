#!/usr/bin/env python3
"""Checks that every path and code name the developer documents give exists.

    python3 tests/architecture_paths_test.py [ROOT]   the documents of the checkout at ROOT
    python3 tests/architecture_paths_test.py --self   the checker on a tree it makes

The documents are ARCHITECTURE.md and CONTRIBUTING.md, whole, and the README's
section "Working on node-manager". What they name, in backticks, in fenced
blocks or as the target of a link, must be in the tree:

- A path: a word (text in backticks, or of a fenced block, split at white
  space; quotes and a trailing comma, colon or semicolon left out) that holds
  a "/" or ends in one of SUFFIXES, or a name at the root that begins with a
  dot (".clang-format"). It is looked for from the root, then as an include
  spells it (`ui/ui.h`, by the layers test's PROJECT_FOLDERS). A bare file
  name (`ui_common.cc`) is a file anywhere in the tree. One that ends in "/"
  is a folder; another, a file or a folder. "*" and a placeholder in angle
  brackets (`fuzz/corpus/<name>/`) stand for any part of a name, and then at
  least one item must match. Not the tree's: absolute paths, paths from the
  home ("~/") or beside the checkout ("../"), build output ("build/", "build-asan/"), the bundle's inside
  ("Contents/"), addresses ("https://") and words with a variable
  ("$FUZZ_SECONDS").
- A code name: a backticked identifier, alone (`TestWorld`), qualified
  (`Button::performClick`, or a test's `Suite.Case`) or called
  (`runProcess()`). Each of its parts is a word of some source file (C++,
  Objective-C++, CMake, Python, shell), and a qualified one's last part is a
  word of a file that also holds the part before it.
- A link's target ([map](ARCHITECTURE.md#floors)): a file of the tree, and
  the anchor one of that document's headings.

Exits 1 naming each document, line and name that the tree lacks; 0 when none.
"""
import fnmatch
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layers_test import PROJECT_FOLDERS  # noqa: E402  where an include's first folder lives
from tree_checks import main, self_test_verdict  # noqa: E402

DOCUMENTS = (("ARCHITECTURE.md", None), ("CONTRIBUTING.md", None),
             ("README.md", "Working on node-manager"))
SUFFIXES = (".cc", ".h", ".mm", ".c", ".py", ".sh", ".md", ".txt", ".json", ".yml", ".in",
            ".cmake", ".mobileconfig")
NOT_THE_TREES = re.compile(r"^(/|~|\$|\.\./|build(-[a-z]+)*/|Contents/|[a-z]+://)")
SOURCE_FILES = (".cc", ".h", ".mm", ".c", ".txt", ".cmake", ".py", ".sh")
CODE_NAME = re.compile(r"^(?:~?[A-Za-z_]\w*(?:::|\.))*~?[A-Za-z_]\w*(?:\(\))?$")
LINK = re.compile(r"\]\(([^)\s]+)\)")
SPAN = re.compile(r"`([^`]+)`")


def document_lines(root, name, section):
    """[(line number, text)] of the document, or of its section `section`
    (from its heading to the next heading of the same or a higher level)."""
    path = os.path.join(root, name)
    if not os.path.isfile(path):
        return None
    lines = open(path, encoding="utf-8").read().split("\n")
    numbered = list(enumerate(lines, 1))
    if section is None:
        return numbered
    for index, line in enumerate(lines):
        heading = re.match(r"^(#+)\s+(.*?)\s*$", line)
        if heading and heading.group(2) == section:
            level = len(heading.group(1))
            end = next((j for j in range(index + 1, len(lines))
                        if re.match(r"^#{1,%d}\s" % level, lines[j])), len(lines))
            return numbered[index:end]
    return []


def names_in(lines):
    """[(line number, kind, text)]: kind is "word" (a path, when it looks
    like one), "code" (a span that may be a code name) or "link"."""
    found, fenced = [], False
    for number, line in lines:
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            text = line.split(" #")[0]  # a shell comment names nothing
            found += [(number, "word", word) for word in text.split()]
            continue
        for span in SPAN.findall(line):
            found.append((number, "code", span.strip()))
            found += [(number, "word", word) for word in span.split()]
        found += [(number, "link", target) for target in LINK.findall(line)]
    return found


def clean(word):
    word = word.strip("\"'()[]")
    return word.rstrip(",:;.") if not word.endswith("/") else word


def is_path(word):
    if not word or NOT_THE_TREES.match(word) or word in SUFFIXES or "=" in word:
        return False
    if word.lstrip("*") in SUFFIXES:  # `*.mm`: a kind of file, not a path
        return False
    if "/" in word or word.endswith(SUFFIXES):
        return True
    return re.fullmatch(r"\.[a-z][a-z-]+", word) is not None


def tree_files(root):
    for directory, folders, names in os.walk(root):
        # The build trees at the root are no part of the tree.
        folders[:] = [f for f in folders if f != ".git" and
                      not (directory == root and re.match(r"build(-[a-z]+)*$", f))]
        for name in names:
            yield os.path.relpath(os.path.join(directory, name), root)


def path_exists(root, word, basenames):
    pattern = re.sub(r"<[^<>/]+>", "*", word)
    folder = pattern.endswith("/")
    if "/" not in pattern and not pattern.startswith("."):
        return any(fnmatch.fnmatchcase(name, pattern) for name in basenames)
    first, _, rest = pattern.partition("/")
    spellings = [pattern] + ([os.path.join(PROJECT_FOLDERS[first], rest)]
                             if first in PROJECT_FOLDERS and rest else [])
    for spelling in spellings:
        candidate = os.path.join(root, spelling)
        matches = glob.glob(candidate.rstrip("/")) if "*" in pattern else \
            [candidate.rstrip("/")] if os.path.exists(candidate.rstrip("/")) else []
        if any(os.path.isdir(m) or not folder for m in matches):
            return True
    return False


def source_words(root):
    """{word: set of files} over the tree's sources."""
    words = {}
    for path in tree_files(root):
        if path.endswith(SOURCE_FILES):
            text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
            for word in set(re.findall(r"~?[A-Za-z_]\w*", text)):
                words.setdefault(word, set()).add(path)
    return words


def code_name_problem(name, words):
    parts = re.split(r"::|\.", name.removesuffix("()"))
    missing = [part for part in parts if part not in words]
    if missing:
        return f"{', '.join(missing)} is in no source file"
    if len(parts) > 1 and not words[parts[-1]] & words[parts[-2]]:
        return f"no source file holds both {parts[-2]} and {parts[-1]}"
    return None


def anchors(root, document):
    """The anchors of a Markdown document's headings, as GitHub makes them."""
    result = set()
    for line in open(os.path.join(root, document), encoding="utf-8"):
        heading = re.match(r"^#+\s+(.*?)\s*$", line)
        if heading:
            text = heading.group(1).lower().replace("`", "")
            result.add(re.sub(r"[^\w\- ]", "", text).replace(" ", "-"))
    return result


def link_problem(root, document, target):
    if re.match(r"^[a-z]+:", target):
        return None
    path, _, anchor = target.partition("#")
    path = path or document
    full = os.path.join(root, os.path.dirname(document), path)
    if not os.path.exists(full):
        return "is no file of the tree"
    if anchor and (not path.endswith(".md") or anchor not in anchors(root, path)):
        return f"has no heading #{anchor}"
    return None


def check_tree(root):
    files = list(tree_files(root))
    basenames = {os.path.basename(path) for path in files}
    words = source_words(root)
    problems = []
    for document, section in DOCUMENTS:
        lines = document_lines(root, document, section)
        if lines is None:
            if section is None:
                problems.append(f"{document}: missing")
            continue
        for number, kind, text in names_in(lines):
            where = f"{document}:{number}"
            if kind == "link":
                problem = link_problem(root, document, text)
                if problem:
                    problems.append(f"{where}: the link to {text} {problem}")
            elif kind == "code":
                if CODE_NAME.match(text) and not is_path(text):
                    problem = code_name_problem(text, words)
                    if problem:
                        problems.append(f"{where}: `{text}`: {problem}")
            else:
                word = clean(text)
                if is_path(word) and not path_exists(root, word, basenames):
                    problems.append(f"{where}: {word} is no "
                                    f"{'folder' if word.endswith('/') else 'file'} of the tree")
    return problems


def self_test():
    """A small tree, and documents that name what it has and what it lacks
    in each way a name is given: exactly the names it lacks are reported."""
    files = {
        "src/platform/ui.h": "void performClick();\nclass Button;\n",
        "src/platform/ui/dispatch.h": "\n",
        "src/platform/ui_common.cc": "void Button::performClick() {}\n",
        "src/app/actions.cc": "void AppDelegate::toggleNode() {}\nint runProcess(int);\n",
        "src/platform/process_macos.cc": "\n",
        "tests/support/test_env.h": "class TestWorld {\n  Environment env;\n};\nclass Window;\n",
        "fuzz/corpus/config/empty": "{}\n",
        "CMakeLists.txt": "function(nm_agent_test name)\n",
        ".clang-format": "BasedOnStyle: Google\n",
        "README.md": "# Tree\n\n## Layout\n\nThe table.\n\n## Working on node-manager\n\n"
                     "See `src/app/actions.cc` and `src/app/gone.cc`.\n\n## Later\n\n"
                     "`src/app/later.cc` is not checked here.\n",
    }
    architecture = "\n".join([
        "# Map",
        "`src/platform/ui.h`, `src/platform/` and `platform/ui.h` as an include names it.",
        "`ui_common.cc`, `src/platform/*_macos.cc`, `fuzz/corpus/<name>/`, `fuzz/corpus/config`.",
        "`support/test_env.h` from tests/, `ui/dispatch.h`, `.clang-format` at the root.",
        "`Button::performClick`, `AppDelegate::toggleNode()`, `runProcess()`, `nm_agent_test()`,",
        "and `TestWorld`, `TestWorld.env`.",
        "Not the tree's: `/usr/lib/`, `~/Library/Logs`, `build/tests/nm_unit_tests`, `../x/y`,",
        "`Contents/MacOS/tessara-node`, `$HOME/x.h`, `*.mm`, `.cc`, `make test`.",
        "[layout](README.md#layout), [here](#map).",
        "```sh",
        "python3 tests/architecture_paths_test.py --self  # and src/not/here.cc in a comment",
        "```",
        # What the tree lacks, one of each kind:
        "`src/platform/uii.h`",                  # a misspelt file
        "`src/platform/ui.h/`",                  # a file named as a folder
        "`src/plat/`",                           # a missing folder
        "`ui_commons.cc`",                       # a bare name of no file
        "`src/platform/*_windows.cc`",           # a pattern that matches nothing
        "`.clang-tidy`, `app/dispatch.h`",       # no root file; an include of the wrong folder
        "`Button::performTap`",                  # a renamed function
        "`Window::performClick`",                # a function of another class
        "`toggleNodes()`",                       # a function of no source
        "`TestWorlds`",                          # a class of no source
        "`TestWorld.performClick`",              # a test case of another suite
        "[gone](MISSING.md), [anchor](README.md#no-such-heading)",
        "```sh",
        "python3 tests/missing_test.py",         # a path in a command
        "```",
    ])
    expected = [
        "ARCHITECTURE.md:13: src/platform/uii.h is no file",
        "ARCHITECTURE.md:14: src/platform/ui.h/ is no folder",
        "ARCHITECTURE.md:15: src/plat/ is no folder",
        "ARCHITECTURE.md:16: ui_commons.cc is no file",
        "ARCHITECTURE.md:17: src/platform/*_windows.cc is no file",
        "ARCHITECTURE.md:18: .clang-tidy is no file",
        "ARCHITECTURE.md:18: app/dispatch.h is no file",
        "ARCHITECTURE.md:19: `Button::performTap`: performTap is in no source file",
        "ARCHITECTURE.md:20: `Window::performClick`: no source file holds both",
        "ARCHITECTURE.md:21: `toggleNodes()`: toggleNodes is in no source file",
        "ARCHITECTURE.md:22: `TestWorlds`: TestWorlds is in no source file",
        "ARCHITECTURE.md:23: `TestWorld.performClick`: no source file holds both",
        "ARCHITECTURE.md:24: the link to MISSING.md is no file",
        "ARCHITECTURE.md:24: the link to README.md#no-such-heading has no heading",
        "ARCHITECTURE.md:26: tests/missing_test.py is no file",
        "CONTRIBUTING.md: missing",
        "README.md:9: src/app/gone.cc is no file",
    ]
    files["ARCHITECTURE.md"] = architecture + "\n"
    files["tests/architecture_paths_test.py"] = "\n"
    return self_test_verdict("path check", files, check_tree, expected)


if __name__ == "__main__":
    sys.exit(main(sys.argv, check_tree, self_test,
                  "names of the developer documents are not in the tree"))
