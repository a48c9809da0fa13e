"""What the tree's own checkers share (layers_test.py,
architecture_paths_test.py, no_shell_test.py): a self-test on a small tree
the checker is run on, and the command line, which checks the checkout or
runs that self-test.
"""
import os
import tempfile


def self_test_verdict(name, files, check_tree, expected):
    """Lays `files` ({path: text}) out in a temporary tree and runs
    check_tree(root) there: 0 when each of its messages begins with one of
    `expected`, and each of those begins one of them; 1, saying what differs,
    otherwise."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        problems = check_tree(root)
    unmatched = [e for e in expected if not any(p.startswith(e) for p in problems)]
    unexpected = [p for p in problems if not any(p.startswith(e) for e in expected)]
    if unmatched or unexpected or len(problems) != len(expected):
        print(f"{name} self-test failed:", *problems, "missing:", *unmatched, sep="\n  ")
        return 1
    print(f"{name} self-test: the {len(expected)} faults of its tree named, no other")
    return 0


def main(argv, check_tree, self_test, summary):
    """`--self` runs self_test(); otherwise check_tree() runs on ROOT
    (argv[1], or the checkout this file is in) and each problem is printed,
    then `summary` with their count. The exit status: 0 for none, else 1."""
    if argv[1:] == ["--self"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check_tree(os.path.abspath(root))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} {summary}")
        return 1
    return 0
