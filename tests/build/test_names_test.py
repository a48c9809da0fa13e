#!/usr/bin/python3
"""Every test has a short, readable name: the names ctest gives the tests of
the build tree, and the names and parameters each Google Test program lists
(--gtest_list_tests), are at most MAX_NAME characters long, and no parameter
is shown as Google Test's dump of its bytes ("56-byte object <00-15 ...>").

    test_names_test.py <build folder> <Google Test program...>
"""

import json
import re
import subprocess
import sys

MAX_NAME = 100
BYTE_DUMP = re.compile(r"\d+-byte object <")


def ctest_names(build):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    return [test["name"] for test in json.loads(listing)["tests"]]


def gtest_names(program):
    """(full name, its parameter's text or "") of every test the program lists."""
    listing = subprocess.run([program, "--gtest_list_tests"], check=True, capture_output=True,
                             text=True).stdout
    names = []
    suite = None
    for line in listing.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        name, _, comment = line.partition("#")
        if not line.startswith(" "):
            suite = name.strip()
        else:
            names.append((suite + name.strip(), comment.strip()))
    return names


def main(build, programs):
    faults = []
    for name in ctest_names(build):
        if len(name) > MAX_NAME or BYTE_DUMP.search(name):
            faults.append(f"ctest: {name} ({len(name)} characters)")
    count = 0
    for program in programs:
        for name, parameter in gtest_names(program):
            count += 1
            if len(name) > MAX_NAME:
                faults.append(f"{program}: {name} ({len(name)} characters)")
            if BYTE_DUMP.search(parameter):
                faults.append(f"{program}: {name} shows its parameter as bytes: {parameter[:60]}")
    for fault in faults:
        print(fault)
    print(f"{count} Google Test names and the ctest names checked; {len(faults)} too long or "
          "unreadable")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
