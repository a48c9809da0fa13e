#!/usr/bin/python3
"""Checks that every function a compat header declares is defined, with the
same types, in each of the platform files that implement it.

    check_compat.py HEADER IMPLEMENTATION...

The header's declarations are read from its namespace block; each
implementation's definitions from the same block, where a definition starts
at the beginning of a line (as clang-format leaves namespace members). Prints
what is missing or differs and ends with status 1; status 0 when all agree.
The platform file that this machine never compiles cannot fall behind
unnoticed so."""

import re
import sys

NAMESPACE = re.compile(r"^namespace ([\w:]+) \{$(.*?)^\}  // namespace \1$", re.M | re.S)
DECLARATION = re.compile(r"^([A-Za-z_][\w:<>*& ]*?)\s*\b(\w+)\(([^)]*)\)\s*;", re.M)
DEFINITION = re.compile(r"^([A-Za-z_][\w:<>*& ]*?)\s*\b(\w+)\(([^)]*)\)\s*\{", re.M)
NOT_FUNCTIONS = ("constexpr ", "using ", "struct ", "class ", "enum ", "return ", "typedef ")


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def compact(type_text):
    text = " ".join(type_text.split())
    return re.sub(r"\s*([*&])\s*", r"\1", text)


def parameter_type(parameter):
    parameter = compact(parameter.split("=")[0])
    unnamed = re.sub(r"(?<=[\w*&>])\s*\b[A-Za-z_]\w*$", "", parameter)
    return compact(unnamed) if unnamed.strip() and not unnamed.endswith("::") else parameter


def signature(return_type, name, parameters):
    types = [parameter_type(p) for p in parameters.split(",") if p.strip()]
    if types == ["void"]:
        types = []
    return f"{compact(return_type)} {name}({', '.join(types)})"


def blocks(text):
    """The namespace blocks of the text, by namespace name."""
    found = {}
    for match in NAMESPACE.finditer(text):
        found[match.group(1)] = found.get(match.group(1), "") + without_comments(match.group(2))
    return found


def functions(block, pattern):
    """Signatures by function name."""
    found = {}
    for match in pattern.finditer(block):
        if match.group(1).startswith(NOT_FUNCTIONS) or match.group(1).strip() in ("else", "return"):
            continue
        found.setdefault(match.group(2), []).append(signature(*match.groups()))
    return found


def problems(header_text, implementations):
    """What the implementations (file name to text) lack, as lines."""
    lines = []
    declared_blocks = blocks(header_text)
    if not declared_blocks:
        return ["the header has no namespace block"]
    for namespace, block in declared_blocks.items():
        declared = functions(block, DECLARATION)
        for file_name, text in implementations.items():
            defined = functions(blocks(text).get(namespace, ""), DEFINITION)
            for name, signatures in declared.items():
                for wanted in signatures:
                    there = defined.get(name, [])
                    if wanted in there:
                        continue
                    if there:
                        lines.append(f"{file_name}: {wanted} is defined as {', '.join(there)}")
                    else:
                        lines.append(f"{file_name}: no definition of {wanted} in namespace {namespace}")
    return lines


def main(arguments):
    if len(arguments) < 2:
        print(__doc__)
        return 2
    with open(arguments[0], encoding="utf-8") as header:
        header_text = header.read()
    implementations = {}
    for path in arguments[1:]:
        with open(path, encoding="utf-8") as implementation:
            implementations[path.rsplit("/", 1)[-1]] = implementation.read()
    found = problems(header_text, implementations)
    for line in found:
        print(line)
    if not found:
        print(f"every function of {arguments[0].rsplit('/', 1)[-1]} is defined in "
              f"{', '.join(implementations)}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
