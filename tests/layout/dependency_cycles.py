#!/usr/bin/env python3
"""Finds circles in what the source tree's parts use of each other:

  folders         a C or C++ file's #include "..." of a file in another folder;
  files           the same between the files of one folder, a header and its source as one
                  (a header of no source of its own, named after one, X_state.h beside X.cpp,
                  is that one's private part);
  Python modules  the relative imports between the modules of a package, the imports inside
                  functions included.

Prints each circle with the files that make its edges and exits 1 when there is one; exits 0
on a tree without circles. Usage: dependency_cycles.py [ROOT] (default: the checkout).
"""

import ast
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(root):
    """Every file under root outside the build trees and hidden folders, as a path from root."""
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(name for name in folders
                            if not name.startswith(".") and not name.startswith("build"))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root)


def included_file(root, including, included):
    """The file an #include "included" in the file including names (both paths from root),
    found as the compiler finds it: beside the including file, then from the top; None for a
    file outside the tree (a generated header, a system header given in quotes)."""
    for candidate in (os.path.join(os.path.dirname(including), included), included):
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def include_edges(root):
    """(including file, included file) for each quoted #include between files of the tree."""
    edges = []
    for path in source_files(root):
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as file:
            for line in file:
                match = INCLUDE.match(line)
                if match:
                    target = included_file(root, path, match.group(1))
                    if target is not None:
                        edges.append((path, target))
    return edges


def python_edges(root):
    """(importing module file, imported module file) for each relative import in a package."""
    edges = []
    for path in source_files(root):
        folder = os.path.dirname(path)
        if not path.endswith(".py") or not os.path.isfile(os.path.join(root, folder, "__init__.py")):
            continue
        with open(os.path.join(root, path), encoding="utf-8") as file:
            tree = ast.parse(file.read(), path)
        for node in ast.walk(tree):
            if not isinstance(node, ast.ImportFrom) or node.level != 1:
                continue
            if node.module:
                names = [node.module.split(".")[0]]
            else:  # from . import a, b: submodules
                names = [alias.name for alias in node.names]
            for name in names:
                target = os.path.join(folder, name + ".py")
                if os.path.isfile(os.path.join(root, target)):
                    edges.append((path, target))
    return edges


def file_units(paths):
    """Each C or C++ file's unit within its folder: its path without the suffix, so that a
    header and its source are one; a header without a source of its own whose name begins with
    another unit's and "_" belongs to that unit (the longest such)."""
    stems = {os.path.splitext(path)[0] for path in paths}
    with_source = {os.path.splitext(path)[0] for path in paths if not path.endswith((".h", ".hpp"))}
    units = {}
    for path in paths:
        stem = os.path.splitext(path)[0]
        unit = stem
        if stem not in with_source:
            owners = [other for other in stems if other != stem and stem.startswith(other + "_")]
            if owners:
                unit = max(owners, key=len)
        units[path] = unit
    return units


def file_graph(edges):
    """The graph between the units of one folder (file_units) that the includes join."""
    within = [(a, b) for a, b in edges if os.path.dirname(a) == os.path.dirname(b)]
    units = file_units({path for edge in within for path in edge})
    return graph_of(within, units.get)


def graph_of(edges, part):
    """The graph between the parts (part(file)) that the file edges join: part -> part -> the
    files whose uses make that edge."""
    graph = defaultdict(lambda: defaultdict(set))
    for source, target in edges:
        a, b = part(source), part(target)
        if a != b:
            graph[a][b].add(source)
    return graph


def circles(graph):
    """The strongly connected parts of the graph with more than one node (Tarjan's algorithm,
    without recursion), each sorted, in sorted order."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, {})))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return sorted(found)


def report(level, graph):
    """Prints the circles of one level; their number."""
    found = circles(graph)
    for component in found:
        print(f"{level} in a circle: {', '.join(component)}")
        for a in component:
            for b in component:
                if b in graph.get(a, {}):
                    print(f"  {a} -> {b}: {', '.join(sorted(graph[a][b]))}")
    return len(found)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    includes = include_edges(root)
    found = report("folders", graph_of(includes, os.path.dirname))
    found += report("files", file_graph(includes))
    found += report("Python modules", graph_of(python_edges(root), lambda path: path[:-3]))
    if found:
        return 1
    print(f"no circles among {len(includes)} includes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
