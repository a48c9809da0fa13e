#!/usr/bin/python3
"""Cases of check_compat.py over small headers and implementations."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_compat  # noqa: E402

HEADER = """\
#pragma once
namespace plat::compat {

// Common values; a constant in parentheses is no function.
constexpr unsigned kMask = (2 | 4) << 16;

// Opens it.
bool openFolder(NSURL* folder);
void keepKey(NSAlert* alert);
NSWindow* beginSheet(NSAlert* alert, NSWindow* window, id target,
                     SEL answered);

}  // namespace plat::compat
"""

COMPLETE = """\
namespace {
void helper() {}
}  // namespace

namespace plat::compat {

bool openFolder(NSURL* url) {
  return [[NSWorkspace sharedWorkspace] openURL:url];
}

void keepKey(NSAlert*) {}

NSWindow* beginSheet(NSAlert* alert, NSWindow* window, id target, SEL answered) {
  if (alert == nil) return nil;
  return window;
}

}  // namespace plat::compat
"""


class ProblemsTest(unittest.TestCase):
    CASES = [
        ("every function defined, under other parameter names or none", COMPLETE, []),
        ("a function missing",
         COMPLETE.replace("void keepKey(NSAlert*) {}\n", ""),
         ["b.mm: no definition of void keepKey(NSAlert*) in namespace plat::compat"]),
        ("a parameter of another type",
         COMPLETE.replace("bool openFolder(NSURL* url)", "bool openFolder(NSString* url)"),
         ["b.mm: bool openFolder(NSURL*) is defined as bool openFolder(NSString*)"]),
        ("another return type",
         COMPLETE.replace("void keepKey(NSAlert*) {}", "bool keepKey(NSAlert*) { return true; }"),
         ["b.mm: void keepKey(NSAlert*) is defined as bool keepKey(NSAlert*)"]),
        ("a function defined outside the namespace only",
         COMPLETE.replace("void keepKey(NSAlert*) {}\n", "").replace(
             "void helper() {}", "void keepKey(NSAlert*) {}"),
         ["b.mm: no definition of void keepKey(NSAlert*) in namespace plat::compat"]),
        ("only a call in a body, no definition",
         COMPLETE.replace("void keepKey(NSAlert*) {}\n", "").replace(
             "  return window;", "  keepKey(alert);\n  return window;"),
         ["b.mm: no definition of void keepKey(NSAlert*) in namespace plat::compat"]),
        ("a definition in a comment only",
         COMPLETE.replace("void keepKey(NSAlert*) {}", "// void keepKey(NSAlert*) {}"),
         ["b.mm: no definition of void keepKey(NSAlert*) in namespace plat::compat"]),
    ]

    def test_cases(self):
        for name, implementation, expected in self.CASES:
            with self.subTest(name):
                found = check_compat.problems(HEADER, {"a.mm": COMPLETE, "b.mm": implementation})
                self.assertEqual(found, expected)

    def test_a_header_without_its_namespace_is_a_problem(self):
        self.assertEqual(check_compat.problems("bool f(int);\n", {"a.mm": COMPLETE}),
                         ["the header has no namespace block"])

    def test_exit_status(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = {}
            for name, text in (("compat.h", HEADER), ("compat_a.mm", COMPLETE),
                               ("compat_b.mm", COMPLETE.replace("void keepKey(NSAlert*) {}", ""))):
                paths[name] = os.path.join(folder, name)
                with open(paths[name], "w", encoding="utf-8") as file:
                    file.write(text)
            self.assertEqual(check_compat.main([paths["compat.h"], paths["compat_a.mm"]]), 0)
            self.assertEqual(check_compat.main([paths["compat.h"], paths["compat_a.mm"],
                                                paths["compat_b.mm"]]), 1)

if __name__ == "__main__":
    unittest.main()
