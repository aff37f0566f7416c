#!/usr/bin/env python3
"""Checks that the game's libraries depend one way, each from a folder of its own.

The order is the list between the <!-- layers --> markers of src/README.md: one line
per level, lowest first, with the libraries of that level. A library may link and
include only libraries of lower levels (and itself). Two graphs are checked:

- the link graph, from CMake's own graphviz output of a configured build tree
  (every edge between two of our libraries, public or private);
- the include graph, from the sources: every `#include "dir/name.h"` of a file under
  src/ names a header whose library is known from its folder.

The folders are checked too: library <a> lives in src/<a>/ (and a library a_b that
extends a in src/<a>/<b>/), declared by that folder's CMakeLists.txt, and every source
built into it lies in that folder.

Usage: check_layers.py <build-dir> [<source-dir>]
Exit status 0 when the folders hold their libraries and both graphs run one way
with no cycle; 1 with one line per
offending edge otherwise; 2 on a usage or set-up error.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

# Executables of src/ that belong to a library's level.
EXECUTABLES = {"kelmorad": "app"}


def read_levels(readme):
    """The level of each library, from the marked block of src/README.md."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"<!-- layers -->(.*?)<!-- /layers -->", text, re.S)
    if not match:
        raise SystemExit(f"check_layers: no <!-- layers --> block in {readme}")
    levels = {}
    level = 0
    for line in match.group(1).splitlines():
        names = line.split()
        if not names:
            continue
        for name in names:
            if name in levels:
                raise SystemExit(f"check_layers: {name} is listed twice in {readme}")
            levels[name] = level
        level += 1
    return levels


def library_of(path, levels):
    """The library a path relative to src/ belongs to: the folder src/<a>/ holds library
    a, and src/<a>/<b>/ holds library a_b when there is one (the shader renderers,
    render_shader, in src/render/shader/); any other sub-folder is part of library a."""
    parts = path.split("/")[:-1]
    if not parts:
        return None
    if len(parts) >= 2 and f"{parts[0]}_{parts[1]}" in levels:
        return f"{parts[0]}_{parts[1]}"
    return parts[0]


def folder_of(lib, levels, src_dir):
    """The folder under src/ that holds a library: src/<lib>/, or src/<a>/<b>/ for a
    library a_b that extends library a and has no folder src/a_b/."""
    head, _, tail = lib.partition("_")
    if tail and head in levels and not os.path.isdir(os.path.join(src_dir, lib)):
        return f"{head}/{tail}"
    return lib


def folder_problems(build_dir, src_dir, levels):
    """Each library's sources lie in its own folder, and each folder under src/ is a
    library of src/README.md: checked from the compile commands of the build tree (the
    object of every source names the target it is built for)."""
    problems = []
    for entry in sorted(os.listdir(src_dir)):
        if os.path.isdir(os.path.join(src_dir, entry)) and entry not in levels:
            problems.append(f"folder: src/{entry}/ is no library of src/README.md")
    for lib in levels:
        if not os.path.isdir(os.path.join(src_dir, folder_of(lib, levels, src_dir))):
            problems.append(f"folder: {lib} has no folder src/{folder_of(lib, levels, src_dir)}/")
    commands = os.path.join(build_dir, "compile_commands.json")
    if not os.path.exists(commands):
        raise SystemExit(f"check_layers: no {commands} (configure with CMAKE_EXPORT_COMPILE_COMMANDS)")
    with open(commands, encoding="utf-8") as f:
        entries = json.load(f)
    src_real = os.path.realpath(src_dir)
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        # The object file names its target: src/<folder>/CMakeFiles/<target>.dir/...
        output = entry.get("output") or (re.findall(r"(?:^|\s)-o\s+(\S+)", entry.get("command", "")) or [""])[-1]
        m = re.match(r"(?:.*/)?src/(.+?)/CMakeFiles/([^/]+)\.dir/", output)
        if not m or not source.startswith(src_real + os.sep):
            continue
        cmake_folder, target = m.group(1), EXECUTABLES.get(m.group(2), m.group(2))
        if target not in levels:
            continue
        rel = os.path.relpath(source, src_real)
        if library_of(rel, levels) != target:
            problems.append(f"folder: src/{rel} is built into {target}, whose folder is src/{folder_of(target, levels, src_dir)}/")
        if cmake_folder != folder_of(target, levels, src_dir):
            problems.append(f"folder: {target} is declared in src/{cmake_folder}/, not src/{folder_of(target, levels, src_dir)}/")
    return sorted(set(problems))


def link_edges(build_dir):
    """(from, to) pairs of the link graph CMake reports for the build tree."""
    with tempfile.TemporaryDirectory() as out:
        dot = os.path.join(out, "graph.dot")
        result = subprocess.run(["cmake", f"--graphviz={dot}", build_dir],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise SystemExit(f"check_layers: cmake --graphviz failed:\n{result.stderr}")
        names = {}
        edges = []
        with open(dot, encoding="utf-8") as f:
            for line in f:
                node = re.match(r'\s*"(node\d+)" \[ label = "([^"]+)"', line)
                if node:
                    names[node.group(1)] = node.group(2)
                    continue
                edge = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
                if edge:
                    edges.append((edge.group(1), edge.group(2)))
        return [(names[a], names[b]) for a, b in edges]


def include_edges(src_dir, levels):
    """(library, included library, file) triples of the sources' own includes."""
    found = []
    include = re.compile(r'^\s*#\s*include\s+"([a-z_]+/[A-Za-z0-9_/]+\.h)"')
    for root, _, files in os.walk(src_dir):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src_dir)
            lib = library_of(rel, levels)
            if lib is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    target = library_of(m.group(1), levels)
                    if target is not None and target != lib:
                        found.append((lib, target, f"{rel}:{number}"))
    return found


def find_cycle(edges):
    """One cycle of the directed graph as a list of nodes, or None."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if state.get(nxt) is None:
                cycle = visit(nxt)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if state.get(node) is None:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    build_dir = argv[1]
    src_dir = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(__file__), "..", "src")
    levels = read_levels(os.path.join(src_dir, "README.md"))
    problems = folder_problems(build_dir, src_dir, levels)
    ours = set(levels)
    links = []
    for a, b in link_edges(build_dir):
        a = EXECUTABLES.get(a, a)
        if a in ours and b in ours and a != b:
            links.append((a, b))
            if levels[b] >= levels[a]:
                problems.append(f"link: {a} -> {b} (level {levels[a]} -> {levels[b]})")
    cycle = find_cycle(links)
    if cycle:
        problems.append("link cycle: " + " -> ".join(cycle))

    includes = include_edges(src_dir, levels)
    for lib, target, where in includes:
        if levels[target] >= levels[lib]:
            problems.append(f"include: {where}: {lib} -> {target} (level {levels[lib]} -> {levels[target]})")
    cycle = find_cycle((a, b) for a, b, _ in includes)
    if cycle:
        problems.append("include cycle: " + " -> ".join(cycle))

    for line in problems:
        print(line)
    sys.stdout.flush()
    if problems:
        print(f"check_layers: {len(problems)} problem(s) against the folders and the order of src/README.md", file=sys.stderr)
        return 1
    print(f"check_layers: {len(set(links))} link and {len({(a, b) for a, b, _ in includes})} include edges run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
