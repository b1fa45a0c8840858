#!/usr/bin/env python3
"""The circle finder on small trees: it must find a circle of folders, one of the files of a
folder and one of Python modules (a lazy import inside a function included), and leave a tree
without circles alone."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dependency_cycles  # noqa: E402


def make_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as file:
            file.write(text)


def run(files):
    """The finder's exit status and output on a tree of files (path -> text)."""
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = dependency_cycles.main(["dependency_cycles.py", root])
        return status, output.getvalue()


CASES = {
    "folders through headers": (
        {"a/one.h": '#include "b/two.h"\n', "b/two.h": "#pragma once\n",
         "b/two.cpp": '#include "b/two.h"\n#include "a/one.h"\n'},
        "folders in a circle: a, b"),
    "folders through three, a path beside the file": (
        {"a/one.h": '#include "../b/two.h"\n', "b/two.h": '#include "c/three.h"\n',
         "c/three.h": '#include "a/one.h"\n'},
        "folders in a circle: a, b, c"),
    "files of one folder, each source through the other's header": (
        {"a/one.h": "#pragma once\n", "a/one.cpp": '#include "a/one.h"\n#include "a/two.h"\n',
         "a/two.h": "#pragma once\n", "a/two.cpp": '#include "a/two.h"\n#include "a/one.h"\n'},
        "files in a circle: a/one, a/two"),
    "files of one folder, a private header of one taking the other": (
        {"a/one.h": '#include "a/two.h"\n', "a/one.cpp": '#include "a/one_state.h"\n',
         "a/one_state.h": '#include "a/one.h"\n', "a/two.h": "#pragma once\n",
         "a/two.cpp": '#include "a/two.h"\n#include "a/one_state.h"\n'},
        "files in a circle: a/one, a/two"),
    "Python modules through an import inside a function": (
        {"pkg/__init__.py": "from .first import x\n", "pkg/first.py": "from . import second\n",
         "pkg/second.py": "def f():\n    from .first import x\n    return x\n"},
        "Python modules in a circle: pkg/first, pkg/second"),
}

CLEAN = {
    "a/one.h": '#include "b/two.h"\n#include <vector>\n#include "generated.h"\n',
    # A source with a private header that takes its public one: one unit, no circle.
    "b/three.h": "#pragma once\n", "b/three.cpp": '#include "b/three_state.h"\n',
    "b/three_state.h": '#include "b/three.h"\n', "b/three_more.cpp": '#include "b/three_state.h"\n',
    "b/two.h": "#pragma once\n", "b/two.cpp": '#include "b/two.h"\n',
    "build/x/three.h": '#include "a/one.h"\n',  # build trees are not the source
    "pkg/__init__.py": "from .first import x\nfrom .second import y\n",
    "pkg/first.py": "from .second import y\nx = y\n", "pkg/second.py": "y = 1\n",
}


class CircleFinder(unittest.TestCase):
    def test_finds_each_circle(self):
        for name, (files, line) in CASES.items():
            with self.subTest(name):
                status, output = run(files)
                self.assertEqual(status, 1, output)
                self.assertIn(line, output)

    def test_a_tree_without_circles_passes(self):
        status, output = run(CLEAN)
        self.assertEqual(status, 0, output)
        self.assertIn("no circles among 5 includes", output)


if __name__ == "__main__":
    unittest.main()
