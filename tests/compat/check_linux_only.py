#!/usr/bin/python3
"""Checks that the sources a macOS build compiles use no call, header, flag or
path that only Linux has.

    check_linux_only.py --ninja BUILD_NINJA SOURCE_FOLDER
    check_linux_only.py --tree SOURCE_FOLDER
    check_linux_only.py FILE...

With --ninja, the files are every source that the generated build compiles
(its object statements) and every header of SOURCE_FOLDER that they include,
at any depth; with --tree, every C, C++ and Objective-C file of the project
that a Mac build may come to compile: all of them but those of the folders
that only a Linux build configures (LINUX_BUILD_ONLY); otherwise the files
named. Comments are left out, string
literals are read (a path such as /proc/self lives in one). A file whose name
ends in _linux before its extension is Linux's own and may use all of it.
Prints each use with its file and line and ends with status 1; status 0 when
there is none."""

import os
import re
import sys

# What macOS lacks, each with the pattern that finds its use in code.
LINUX_ONLY = [
    (name, re.compile(r"\b" + name + r"\s*\("))
    for name in ("dup3", "pipe2", "accept4", "signalfd", "eventfd", "prctl", "memfd_create",
                 "posix_fallocate", "fallocate", "lgetxattr", "lsetxattr", "llistxattr",
                 "lremovexattr", "sigtimedwait", "sigwaitinfo", "ppoll", "close_range",
                 "getrandom")
] + [
    (name, re.compile(r"\b" + name + r"\b"))
    for name in ("SOCK_CLOEXEC", "SOCK_NONBLOCK", "CLOCK_BOOTTIME")
] + [
    ("epoll_*", re.compile(r"\bepoll_\w+\s*\(")),
    ("inotify_*", re.compile(r"\binotify_\w+\s*\(")),
    ("O_PATH", re.compile(r"\bO_PATH\b")),
    ("O_TMPFILE", re.compile(r"\bO_TMPFILE\b")),
    ("a Linux-only header", re.compile(
        r"#\s*include\s*<((sys/(prctl|epoll|inotify|signalfd|eventfd|sysinfo)\.h)|linux/[^>]+)>")),
    ("/proc/", re.compile(r"/proc/")),
]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
OBJECT_STATEMENT = re.compile(r"^build [^:]+\.o: \S+ (\S+)", re.M)
# The project's folders of source files, and those of them that CMake adds
# only to a Linux build: the stand-ins for launchd and the node agent, which
# macOS has of its own, and the benchmarks, which measure against them.
SOURCE_FOLDERS = ("src", "tests", "bench", "fuzz", "resources", "scripts", "standins", "e2e")
LINUX_BUILD_ONLY = ("standins", "bench")
SOURCE_SUFFIXES = (".c", ".cc", ".h", ".m", ".mm")
# Where a quoted include is looked for, after the including file's folder
# ("ui/..." is the widget layer, in src/platform/ui).
INCLUDE_ROOTS = ("src", "src/platform", "tests", "")


def without_comments(text):
    """The text with each comment replaced by spaces (its line breaks kept),
    string and character literals untouched."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)

    def blank(match):
        found = match.group(0)
        if found.startswith(("//", "/*")):
            return re.sub(r"[^\n]", " ", found)
        return found

    return pattern.sub(blank, text)


def is_linux_own(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return stem.endswith("_linux")


def uses(path, text):
    """Lines "path:line: uses NAME" for each Linux-only use in the text."""
    if is_linux_own(path):
        return []
    found = []
    for number, line in enumerate(without_comments(text).split("\n"), start=1):
        for name, pattern in LINUX_ONLY:
            if pattern.search(line):
                found.append(f"{path}:{number}: uses {name}, which macOS lacks")
    return found


def compiled_sources(ninja_text):
    return sorted(set(OBJECT_STATEMENT.findall(ninja_text)))


def with_included_headers(sources, source_folder):
    """The sources and every header of source_folder that they include."""
    seen = []
    pending = list(sources)
    while pending:
        path = os.path.normpath(pending.pop())
        if path in seen:
            continue
        seen.append(path)
        with open(path, encoding="utf-8") as file:
            text = file.read()
        for included in INCLUDE.findall(text):
            for root in (os.path.dirname(path),) + tuple(
                    os.path.join(source_folder, folder) for folder in INCLUDE_ROOTS):
                candidate = os.path.join(root, included)
                if os.path.isfile(candidate):
                    pending.append(candidate)
                    break
    return sorted(seen)


def tree_sources(source_folder):
    """Every source file below SOURCE_FOLDERS but LINUX_BUILD_ONLY, sorted."""
    found = []
    for folder in SOURCE_FOLDERS:
        if folder in LINUX_BUILD_ONLY:
            continue
        for root, folders, files in os.walk(os.path.join(source_folder, folder)):
            folders.sort()
            found += [os.path.join(root, name) for name in files if name.endswith(SOURCE_SUFFIXES)]
    return sorted(found)


def problems(paths):
    lines = []
    for path in paths:
        with open(path, encoding="utf-8") as file:
            lines += uses(path, file.read())
    return lines


def main(arguments):
    if arguments[:1] == ["--ninja"] and len(arguments) == 3:
        with open(arguments[1], encoding="utf-8") as ninja:
            sources = compiled_sources(ninja.read())
        if not sources:
            print(f"{arguments[1]} compiles nothing")
            return 1
        paths = with_included_headers(sources, arguments[2])
    elif arguments[:1] == ["--tree"] and len(arguments) == 2:
        paths = tree_sources(arguments[1])
        if not paths:
            print(f"no source file below {arguments[1]}")
            return 1
    elif arguments and not arguments[0].startswith("-"):
        paths = arguments
    else:
        print(__doc__)
        return 2
    found = problems(paths)
    for line in found:
        print(line)
    if not found:
        print(f"no Linux-only call, header or path in the {len(paths)} files")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
