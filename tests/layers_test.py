#!/usr/bin/env python3
"""Checks every source file's includes against the README's table of layers.

    python3 tests/layers_test.py [ROOT]     the tree at ROOT (the checkout)
    python3 tests/layers_test.py --links ROOT BUILD
                                            what the programs of the build
                                            folder BUILD (a Ninja build) link
    python3 tests/layers_test.py --self     the checker on trees it makes

The table (README.md, the rows under the header "| Folder |") gives for each
folder the project folders its files may include ("platform" stands for
"platform/...") and the libraries its code and its tests may include. A
project include is followed into the header it names, so what a header
includes counts for every file that includes it; an include without a folder
("driver.h") is a file beside the includer. Exits 1 naming each file, line
and include that breaks the table; 0 when none does.

With --links, the programs the README names after "Programs without a
window:" (CMake targets) must link no library of the widget layer (nm_ui and
its back ends) and no widget toolkit: their link statements in BUILD's
build.ninja are read.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tree_checks  # noqa: E402  the self-test's verdict and the command line

# Where a project include's first folder lives in the tree.
PROJECT_FOLDERS = {
    "platform": "src/platform", "ui": "src/platform/ui", "service": "src/service", "config": "src/config",
    "workflows": "src/workflows", "app": "src/app", "cli": "src/cli", "standins": "standins",
    "support": "tests/support", "backend": "tests/backend", "bench": "bench",
}

# The libraries the table names, by the headers that belong to them.
POSIX_HEADERS = {"unistd.h", "fcntl.h", "spawn.h", "signal.h", "dirent.h", "pwd.h", "poll.h",
                 "pthread.h", "dlfcn.h", "grp.h", "netdb.h"}
LIBRARY_PREFIXES = {
    "GTK": ("gtk/", "gdk/", "glib.h", "glib/", "gio/"),
    "X11": ("X11/",),
    "AppKit": ("AppKit/", "Foundation/", "objc/"),
    "macOS": ("CoreFoundation/", "mach-o/", "dispatch/", "libproc.h"),
    "ICU": ("unicode/",),
    "libplist": ("plist/",),
    "libuuid": ("uuid/",),
    "nlohmann": ("nlohmann/",),
    "gtest": ("gtest/", "gmock/"),
    "benchmark": ("benchmark/",),
}
# C headers of the standard library, which every file may include, as it may
# the C++ headers (those without a suffix).
C_HEADERS = {"assert.h", "ctype.h", "errno.h", "float.h", "inttypes.h", "limits.h", "locale.h",
             "math.h", "stdarg.h", "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h",
             "string.h", "time.h", "wchar.h"}
SOURCE_SUFFIXES = (".cc", ".h", ".mm")
# A test (name_test.cc, name_test.mm) and the fixtures beside it (name_test_support.h).
TEST_FILE = re.compile(r"_test(_[a-z_]+)?\.(cc|mm|h)$")
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s*([<"])([^>"]+)[>"]')


def library_of(header):
    """The table's name for the library of <header>; None for the standard library."""
    if header in POSIX_HEADERS or header.startswith(("sys/", "arpa/", "netinet/")):
        return "POSIX"
    for name, prefixes in LIBRARY_PREFIXES.items():
        if header.startswith(prefixes):
            return name
    if "." not in header or header in C_HEADERS:
        return None
    return "unknown library"


def cells(text):
    return [] if text.strip() in ("", "-") else [c.strip().strip("`") for c in text.split(",")]


def read_back_end_headers(readme, label="Back-end headers:"):
    """The headers after `label` in the README, up to the paragraph's first
    full stop."""
    text = open(readme, encoding="utf-8").read()
    start = text.find(label)
    if start < 0:
        return []
    paragraph = text[start:].split("\n\n")[0]
    return [name for name in re.findall(r"`([^`]+)`", paragraph.split(". ")[0])]


def read_table(readme):
    """{folder: (project folders, libraries, tests' extra folders and libraries)}."""
    rows, inside = {}, False
    for line in open(readme, encoding="utf-8"):
        if line.startswith("| Folder |"):
            inside = True
        elif inside and line.startswith("|"):
            parts = [p for p in line.strip().strip("|").split("|")]
            if set(parts[0].strip()) <= set("-: "):
                continue
            folder, includes, libraries, tests = (cells(p) for p in parts[:4])
            rows[folder[0].rstrip("/")] = (includes, libraries, tests)
        elif inside:
            break
    if not rows:
        raise SystemExit(f"{readme}: no table of layers (a header row '| Folder |')")
    return rows


def row_for(path, rows):
    """The longest folder of the table that holds `path`, or None."""
    best = None
    for folder in rows:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def includes_of(root, path):
    """[(line number, '<' or '"', header)] of the file."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(1), match.group(2)))
    return found


def resolve(root, path, header):
    """The tree's path of the project header `header` included by `path`."""
    first, _, rest = header.partition("/")
    if not rest:
        return os.path.join(os.path.dirname(path), header)
    if first in PROJECT_FOLDERS:
        return os.path.join(PROJECT_FOLDERS[first], rest)
    return None


def own_name(target):
    """The first folder a header of the tree is included by: that of the
    deepest project folder holding it ("ui" for src/platform/ui/...)."""
    holders = [name for name, folder in PROJECT_FOLDERS.items()
               if target.startswith(folder + "/")]
    return max(holders, key=lambda name: len(PROJECT_FOLDERS[name]), default=None)


def check_file(root, path, rows, back_end_headers=(), widget_headers=()):
    """Messages for every include of `path`, followed through project headers,
    that its row of the table does not allow."""
    folder = row_for(path, rows)
    includes, libraries, tests = rows[folder]
    allowed = set(includes)
    allowed_libraries = set(libraries)
    is_test = TEST_FILE.search(path) or folder.startswith("tests")
    private = () if is_test or "all" in includes or folder.startswith("src/platform/ui") \
        else tuple(back_end_headers)
    # The widget layer is for itself, the application and what sits above
    # them; a folder that may include neither `ui` nor all knows no window,
    # its tests included.
    windowless = () if "ui" in includes or "all" in includes else tuple(widget_headers)
    if is_test:
        allowed |= {name for name in tests if name in PROJECT_FOLDERS}
        allowed_libraries |= {name for name in tests if name not in PROJECT_FOLDERS}
    problems, seen, queue = [], {path}, [(path, path)]
    while queue:
        current, via = queue.pop()
        for number, kind, header in includes_of(root, current):
            where = f"{path}:{number}" if current == path else f"{path} (through {current}:{number})"
            if kind == "<":
                library = library_of(header)
                if library is not None and library not in allowed_libraries:
                    problems.append(f"{where}: <{header}> is {library}, which {folder}/ does "
                                    f"not use (it may: {', '.join(sorted(allowed_libraries)) or 'none'})")
                continue
            if windowless and header.startswith(windowless):
                problems.append(f"{where}: \"{header}\" is the widget layer's, which "
                                f"{folder}/ does not use")
                continue
            if current == path and private and header.startswith(private):
                problems.append(f"{where}: \"{header}\" is a back end's header, which "
                                f"{folder}/ does not include")
                continue
            first = header.partition("/")[0] if "/" in header else None
            if first is not None and "all" not in allowed and first not in allowed:
                problems.append(f"{where}: \"{header}\" is above {folder}/ (it may include: "
                                f"{', '.join(sorted(allowed))})")
                continue
            target = resolve(root, current, header)
            if target is None or not os.path.isfile(os.path.join(root, target)):
                problems.append(f"{where}: \"{header}\" is no file of the tree")
            elif first is not None and own_name(target) != first:
                # "platform/ui/ui.h" would pass for a file of platform/.
                problems.append(f"{where}: \"{header}\" is {own_name(target)}/'s, included "
                                f"through {first}/ (include it as \"{own_name(target)}/...\")")
            elif target not in seen:
                seen.add(target)
                queue.append((target, current))
    return problems


def source_files(root, rows):
    for folder in rows:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                path = os.path.relpath(os.path.join(directory, name), root)
                if name.endswith(SOURCE_SUFFIXES) and row_for(path, rows) == folder:
                    yield path


def check_tree(root):
    readme = os.path.join(root, "README.md")
    rows = read_table(readme)
    back_end_headers = read_back_end_headers(readme)
    widget_headers = read_back_end_headers(readme, "Widget-layer headers:")
    problems = []
    for path in sorted(source_files(root, rows)):
        problems += check_file(root, path, rows, back_end_headers, widget_headers)
    return problems


# What a program without a window must not link: the widget layer's
# libraries (nm_ui_common, nm_ui_headless, nm_ui_gtk, nm_ui_appkit...) and the
# toolkits under them.
WIDGET_LIBRARY = re.compile(r"(^|/)libnm_ui[a-z_]*\.a$|^-lnm_ui|libgtk-4|gnustep-gui|AppKit")


def link_statements(build_ninja):
    """{CMake target: [what its link statement names]} of a Ninja build."""
    statements, current = {}, None
    for line in open(build_ninja, encoding="utf-8"):
        match = re.match(r"build [^:]+: [A-Z_]+_LINKER__(.+)_[A-Za-z]*\s+(.*)", line)
        if match:
            current = match.group(1)
            statements[current] = match.group(2).split()
        elif current and line.startswith("  LINK_LIBRARIES = "):
            statements[current] += line.split("=", 1)[1].split()
        elif not line.startswith("  "):
            current = None
    return statements


def check_links(root, build):
    """Messages for every program without a window whose link statement names
    a library of the widget layer, or is missing."""
    programs = read_back_end_headers(os.path.join(root, "README.md"), "Programs without a window:")
    build_ninja = os.path.join(build, "build.ninja")
    if not programs:
        return ["README.md names no program without a window (\"Programs without a window:\")"]
    if not os.path.isfile(build_ninja):
        return [f"{build_ninja} is missing: the link check reads a Ninja build"]
    statements, problems = link_statements(build_ninja), []
    for program in programs:
        if program not in statements:
            problems.append(f"{program}: no link statement in {build_ninja}")
            continue
        for item in sorted(set(statements[program])):
            if WIDGET_LIBRARY.search(item):
                problems.append(f"{program} links {item}, which is the widget layer's: a "
                                f"program without a window links no back end")
    return problems


def self_test_links():
    """A build whose windowless program links a back end, and one whose does not."""
    readme = "Programs without a window: `cli`, `agent`. Nothing else.\n"
    ninja = ("build cli: CXX_EXECUTABLE_LINKER__cli_Release main.o | libnm_cli.a || x\n"
             "  FLAGS = -O2\n"
             "  LINK_LIBRARIES = src/libnm_cli.a  src/platform/ui/libnm_ui_headless.a\n"
             "build agent: CXX_EXECUTABLE_LINKER__agent_Release agent.o\n"
             "  LINK_LIBRARIES = src/platform/libnm_platform_files.a\n"
             "build window: CXX_EXECUTABLE_LINKER__window_Release w.o\n"
             "  LINK_LIBRARIES = src/platform/ui/libnm_ui_gtk.a  /usr/lib/libgtk-4.so\n")

    def check(root):
        return check_links(root, root)

    faulty = {"README.md": readme, "build.ninja": ninja}
    fixed = {"README.md": readme,
             "build.ninja": ninja.replace("  src/platform/ui/libnm_ui_headless.a", "")}
    return (tree_checks.self_test_verdict("links", faulty, check,
                                          ["cli links src/platform/ui/libnm_ui_headless.a"])
            or tree_checks.self_test_verdict("links, after the fix,", fixed, check, []))


def self_test():
    """A small tree with one include of each kind the table forbids, and the
    same includes where the table allows them: exactly the bad ones are named."""
    readme = ("| Folder | Includes | Libraries | Its tests also include |\n"
              "|---|---|---|---|\n"
              "| `src/platform/` | `platform` | - | `support` |\n"
              "| `src/platform/ui/` | `ui`, `platform` | GTK | `support` |\n"
              "| `src/app/` | `app`, `ui`, `platform` | - | gtest |\n"
              "| `src/cli/` | `cli`, `platform` | - | gtest |\n"
              "| `tests/` | all | - | gtest |\n"
              "\nBack-end headers: `ui/ui_backend.h`. Of the rest, none.\n"
              "\nWidget-layer headers: `ui/ui.h`. Not for a folder without a window.\n")
    files = {
        "src/platform/ui/ui.h": "#include <string>\n#include <gtk/gtk.h>\n",
        "src/platform/ui/timer.cc": '#include "platform/other.h"\n#include "ui/ui.h"\n',
        "src/platform/bad.cc": '#include "ui/ui.h"\n#include "app/window.h"\n',
        "src/platform/bad_test.cc": '#include "support/env.h"\n',
        "src/platform/wrong_test.cc": "#include <gtest/gtest.h>\n",
        "src/app/window.h": '#include "ui/ui.h"\n',
        "src/app/window.cc": '#include "app/window.h"\n#include <plist/plist.h>\n',
        "src/app/window_test.cc": "#include <gtest/gtest.h>\n#include <stdlib.h>\n",
        "src/app/through.cc": '#include "app/window.h"\n#include "app/missing.h"\n',
        "src/app/named.cc": '#include "platform/ui/ui.h"\n',
        "tests/support/env.h": '#include "app/window.h"\n',
        "src/platform/ui/ui_backend.h": '#include "ui/ui.h"\n',
        "src/app/hooks.cc": '#include "ui/ui_backend.h"\n',
        "src/app/hooks_test.cc": '#include "ui/ui_backend.h"\n',
        "src/cli/main.cc": '#include "platform/other.h"\n',
        "src/cli/window_test.cc": '#include "app/window.h"\n',
        "src/platform/other.h": "#include <string>\n",
        "src/platform/widgets.h": '#include "ui/ui.h"\n',
        "src/cli/status.cc": '#include "platform/widgets.h"\n',
    }
    expected = [
        'src/platform/bad.cc:1: "ui/ui.h" is the widget layer',
        'src/platform/bad.cc:2: "app/window.h" is above',
        'src/platform/bad_test.cc (through tests/support/env.h:1): "app/window.h" is above',
        "src/platform/wrong_test.cc:1: <gtest/gtest.h> is gtest",
        'src/platform/widgets.h:1: "ui/ui.h" is the widget layer',
        "src/app/window.cc:2: <plist/plist.h> is libplist",
        "src/app/window.cc (through src/platform/ui/ui.h:2): <gtk/gtk.h> is GTK",
        "src/app/window.h (through src/platform/ui/ui.h:2): <gtk/gtk.h> is GTK",
        "src/app/through.cc (through src/platform/ui/ui.h:2): <gtk/gtk.h> is GTK",
        'src/app/through.cc:2: "app/missing.h" is no file',
        'src/app/named.cc:1: "platform/ui/ui.h" is ui/\'s, included through platform/',
        'src/app/hooks.cc:1: "ui/ui_backend.h" is a back end\'s header',
        "src/app/hooks_test.cc (through src/platform/ui/ui.h:2): <gtk/gtk.h> is GTK",
        "tests/support/env.h (through src/platform/ui/ui.h:2): <gtk/gtk.h> is GTK",
        'src/cli/status.cc (through src/platform/widgets.h:1): "ui/ui.h" is the widget layer',
        'src/cli/window_test.cc:1: "app/window.h" is above',
    ]
    files["README.md"] = "# Tree\n\n" + readme + "\nAfter the table.\n"
    return tree_checks.self_test_verdict("layers", files, check_tree, expected)


def main(argv):
    if argv[1:2] == ["--links"] and len(argv) == 4:
        problems = check_links(os.path.abspath(argv[2]), os.path.abspath(argv[3]))
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    return tree_checks.main(argv, check_tree, lambda: self_test() or self_test_links(),
                            "includes break the table of layers in README.md")

if __name__ == "__main__":
    sys.exit(main(sys.argv))
