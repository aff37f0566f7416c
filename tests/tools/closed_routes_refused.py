#!/usr/bin/env python3
"""The compiler refuses one route around the closed stores' writers, for every
closed field (or every closed record) there is.

The fields are each record's one list (KELMORAD_<RECORD>_CLOSED, src/options/closed.h),
the records those lists name and the records that hold them, read from src/options
and src/sim by tools/check_closed.py. One file is compiled (syntax only): a function
a line, each taking the route on one field or record, and beside each its allowed
twin (the same statement reading, or a copy constructed). Every refused line must
have a diagnostic and every allowed line none: a route that compiles again, or a
test that fails for a reason of its own, shows here by its line.

Routes: assignment (a field or an element assigned), reference (a writable
reference or pointer bound), copy_into (std::copy into a field), data (an array
field's data()), record_assignment (a whole record assigned or swapped).

Usage: closed_routes_refused.py <C++ compiler> <source-dir> <route>
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_closed  # noqa: E402


def field_lines(route, record, alias, array):
    """(refused, allowed) statements of a route on field f of r, of type alias."""
    e = f"std::remove_extent_t<{alias}>"
    if route == "assignment":
        return (f"r.f[0] = {e}{{}};", f"{e} v{{}}; v = r.f[0]; (void)v;") if array else \
               (f"const {alias} v{{}}; r.f = v;", f"{alias} v{{}}; v = r.f; (void)v;")
    if route == "reference":
        return (f"{e} *p = r.f; (void)p;", f"const {e} *p = r.f; (void)p;") if array else \
               (f"{alias} &ref = r.f; (void)ref;", f"const {alias} &ref = r.f; (void)ref;")
    if route == "copy_into":
        # The values copied are of a type of the field's own (From_<alias>, which
        # converts to its element): the compiler says an instantiation's failure
        # once, so each line's copy is an instantiation of its own.
        return (f"const From_{alias} v[1] = {{}}; std::copy(v, v + 1, r.f.begin());",
                f"{e} out[1] = {{}}; std::copy(r.f.begin(), r.f.begin() + 1, out);") if array else \
               (f"const From_{alias} v[1] = {{}}; std::copy(v, v + 1, &r.f.get());",
                f"{alias} out[1] = {{}}; std::copy(&r.f.get(), &r.f.get() + 1, out);")
    if route == "data":
        return ("(void)r.f.data();", "(void)r.f.get();") if array else None
    raise SystemExit(f"closed_routes_refused: no route {route}")


def program(tree, route):
    """The file's text and, by line, (what, refused?)."""
    headers = sorted({tree.struct_files[r] for r in tree.closed if tree.struct_files[r].endswith(".h")})
    lines = ["#include <algorithm>", "#include <type_traits>", "#include <utility>"]
    lines += [f'#include "{os.path.relpath(h, "src")}"' for h in headers]
    expect = {}
    n = 0

    def add(what, refused, record, body):
        nonlocal n
        n += 1
        lines.append(f"void route_{n}({record} &r, const {record} &other) {{ (void)other; {body} }}")
        expect[len(lines)] = (what, refused)

    if route == "record_assignment":
        for record in sorted(r for r in tree.closed if tree.struct_files[r] in headers):
            add(f"{record} assigned whole", True, record, "r = other;")
            add(f"{record} swapped", True, record, "std::swap(r, r);")
            add(f"{record} copied into a new one", False, record, f"{record} copy = other; (void)copy;")
        return "\n".join(lines) + "\n", expect
    for name, (record, fields, _) in sorted(tree.lists.items()):
        for type_text, field in fields:
            alias = f"F_{record}_{field}"
            lines.append(f"using {alias} = {type_text};")
            lines.append(f"struct From_{alias} {{ operator std::remove_extent_t<{alias}>() const {{ return {{}}; }} }};")
            statements = field_lines(route, record, alias, "[" in type_text)
            if not statements:
                continue
            refused, allowed = (s.replace("r.f", "r." + field) for s in statements)
            add(f"{record}::{field}", True, record, refused)
            add(f"{record}::{field} read", False, record, allowed)
    return "\n".join(lines) + "\n", expect


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    compiler, source, route = argv[1:]
    tree = check_closed.Tree(source, ["src/options", "src/sim"])
    text, expect = program(tree, route)
    if not any(refused for _, refused in expect.values()):
        print(f"closed_routes_refused: no closed field or record takes the route {route}", file=sys.stderr)
        return 1
    version = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout
    limit = "-ferror-limit=0" if "clang" in version else "-fmax-errors=0"
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "routes.cpp")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        done = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-w", limit, "-I", os.path.join(source, "src"),
                               path], capture_output=True, text=True)
    said = {int(m.group(1)) for m in re.finditer(r"^" + re.escape(path) + r":(\d+):\d+: (?:error|note)",
                                                   done.stderr, re.M)}
    problems = []
    for line, (what, refused) in sorted(expect.items()):
        if refused and line not in said:
            problems.append(f"{route}: {what} compiles: the route is open")
        if not refused and line in said:
            problems.append(f"{route}: {what} does not compile: the check itself is wrong")
    for p in problems:
        print(p)
    if problems:
        print(done.stderr[-4000:], file=sys.stderr)
        return 1
    print(f"closed_routes_refused: {route} refused on {sum(r for _, r in expect.values())} "
          f"{'records' if route == 'record_assignment' else 'fields'}, the allowed twins compile")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
