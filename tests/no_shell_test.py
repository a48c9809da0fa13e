#!/usr/bin/env python3
"""Checks that the programs start no shell: every child is run by path with
an argument vector (runProcess, over posix_spawn), never through a command
line that a shell would read.

    python3 tests/no_shell_test.py [ROOT]   the sources of the checkout at ROOT
    python3 tests/no_shell_test.py --self   the checker on a tree it makes

Every source of src/ and standins/ but the tests (`*_test.cc`, `*_test.mm`
and their fixtures, `*_test_*.h`) is read without its line comments: a call
of system(), popen() or wordexp(), and a "-c" argument (a shell's command
string), are named by file and line.
The install script is run as a file by bash (Environment::bashPath), which
is running it, not a shell's reading of a command line.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tree_checks import main, self_test_verdict  # noqa: E402

FOLDERS = ("src", "standins")
SOURCE_SUFFIXES = (".cc", ".h", ".mm")
TEST_FILE = re.compile(r"_test(_[a-z_]+)?\.(cc|mm|h)$")
FORBIDDEN = (
    (re.compile(r"(?<![\w.>])(?:std::|::)?system\s*\("), "system() runs a command through a shell"),
    (re.compile(r"(?<![\w.>])(?:::)?popen\s*\("), "popen() runs a command through a shell"),
    (re.compile(r"(?<![\w.>])(?:::)?wordexp\s*\("), "wordexp() expands words as a shell does"),
    (re.compile(r'"-c"'), 'a "-c" argument hands a shell a command line'),
)


def without_comments(line):
    return line.split("//")[0]


def check_tree(root):
    problems = []
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES) or TEST_FILE.search(name):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        code = without_comments(line)
                        for pattern, why in FORBIDDEN:
                            if pattern.search(code):
                                problems.append(f"{path}:{number}: {why}: {line.strip()}")
    return sorted(problems)


def self_test():
    """A tree with each forbidden call once, and the same names where they
    are allowed (a test, a comment, another function): exactly the former
    are named."""
    files = {
        "src/platform/bad.cc": 'int a = std::system("ls");\nFILE* f = popen("ls", "r");\n',
        "src/workflows/bad.cc": 'runProcess("/bin/sh", {"-c", "ls"}, true);\n',
        "standins/bad.cc": "wordexp(text, &words, 0);\n",
        "src/app/fine.cc": "// system() is never called\nfs::filesystem(x);\nsubsystem(y);\n"
                           'runProcess(env.bashPath, {script}, true);\n',
        "src/app/fine_test.cc": 'std::system("ls");\nrunProcess("/bin/sh", {"-c", "ls"}, true);\n',
        "src/app/fixture_test_support.h": 'popen("ls", "r");\n',
        "tests/support/test_env.cc": 'system("rm -rf x");\n',
    }
    expected = ["src/platform/bad.cc:1: system()", "src/platform/bad.cc:2: popen()",
                'src/workflows/bad.cc:1: a "-c" argument', "standins/bad.cc:1: wordexp()"]
    return self_test_verdict("no-shell", files, check_tree, expected)


if __name__ == "__main__":
    sys.exit(main(sys.argv, check_tree, self_test, "places start a shell; run the program by "
                  "path with platform::runProcess and an argument vector"))
