#!/usr/bin/env python3
"""Lists the game's functions that nothing calls, and those that only tests reach.

A function of src/ is used when something outside its own body refers to it: a call,
its address taken (a Lua row, a console handler, a hook table, a vtable). Three
sources of evidence, read from a built tree:

- The objects' relocations. Every function defined out of line in a library under
  src/ (a global function symbol) is a candidate; every relocation of every object of
  the tree that names it, outside the function's own body and outside debug and
  unwind sections, is a use. A reference from another file always leaves one; a call
  in the same file may not (the assembler resolves a call within one section).
- The own file. A call the compiler inlined there leaves no relocation either, but
  the test tree's line tables (-g1) name the inlined function
  (DW_TAG_inlined_subroutine); and any other mention of the name in the code of its
  own source file counts.
- The text of the tests, benchmarks and fuzz harnesses the tree did not build: a
  mention of the name there is a use by tests.

A use from the game's own objects (the libraries, the game's program, the tools) or
from the function's own file makes it reached by the game. A function whose only uses
are the tests' (the objects under tests/, or the text above) is reached only by tests:
the game never calls it. That is the same set a release tree (no tests) leaves unused
beside the dead code, read here from the test tree, which make test builds anyway and
which holds the game's program too: a release tree need not exist, and the tests'
objects are told apart by their folder. Given a release tree, the tool reads it the
same way, the tests' text standing in for their objects.

Functions defined in a header (inline, constexpr, templates) are never emitted when
unused, so they are found from the text: a namespace-scope inline or constexpr
function of a header under src/ whose name appears nowhere else. Member functions
defined inside their class body are not checked, nor whether a header's function is
reached by tests alone.

Two lists name the deliberate ones, one a line with its reason:
tools/unused_allowed.txt what nothing calls, tools/test_only_allowed.txt what only
tests reach (an interface offered for callers to come, a test seam, an accessor tests
read). A function only tests reach and not listed fails: a behaviour built and never
wired into the game shows. An entry that is called again, reached by the game, in the
other list's state, or no longer exists is stale and reported too, so the lists stay
true.

Usage: find_unused.py [--list-tests] <build-dir>... [--source <root>]
  --list-tests  also print every function only tests reach, with its listed reason.
Exit status 0 when every unused and every test-only function is listed and no entry
is stale; 1 with one line per function otherwise; 2 on a usage or set-up error.
"""

import argparse
import os
import re
import subprocess
import sys

# Objects per readelf run: the command line stays short and the runs few.
BATCH = 64

# Sections whose relocations are no use of a function: debug information, unwind
# tables, the address-significance table and the sanitizers' metadata (the fuzzer's
# coverage tables, __sancov_pcs, name every function they count).
NO_USE_SECTION = re.compile(
    r"^(?:\.(?:debug_|eh_frame|llvm_addrsig|note|comment|gcc_except_table|asan_globals|"
    r"sancov)|__sancov)")

# Objects of the libraries under src/ and of the tests, by their path within the
# CMake tree (never the absolute path: a checkout may itself lie under a "tests"
# or "src" folder).
LIBRARY_OBJECT = re.compile(r"^src/[^/]+/(?:[^/]+/)?CMakeFiles/[^/]+\.dir/")
TEST_OBJECT = re.compile(r"^tests/")

# Compiler-made functions that no source names.
COMPILER_MADE = re.compile(r"^(_GLOBAL__|__cxx_global|__asan|__ubsan|__sanitizer|_init$|_fini$)")


def strip_code(text):
    """The source with comments and string and character literals blanked (newlines
    kept, so line numbers hold); raw strings included."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            k = text.find("(", i + 2)
            delim = text[i + 2:k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
            out.append('""' + "".join(ch if ch == "\n" else " " for ch in text[i + 2:j]))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def source_files(root, folders, suffixes=(".h", ".hpp", ".cpp", ".cc", ".c", ".inc")):
    for folder in folders:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(suffixes):
                    yield os.path.join(dirpath, name)


def read_stripped(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return strip_code(f.read())


TOKEN = re.compile(r"[A-Za-z_]\w*")


def token_counts(text):
    counts = {}
    for m in TOKEN.finditer(text):
        counts[m.group(0)] = counts.get(m.group(0), 0) + 1
    return counts


def read_symbols(paths):
    """The global functions each object defines in its text, and every symbol any
    object leaves undefined (one that another object must supply), from nm."""
    defined = {}  # object -> set of symbols
    undefined = {}  # symbol -> set of objects
    for start in range(0, len(paths), BATCH):
        batch = paths[start:start + BATCH]
        result = subprocess.run(["nm", "-A", "-P", "-p"] + batch,
                                capture_output=True, text=True, errors="replace")
        if result.returncode != 0:
            raise SystemExit(f"find_unused: nm failed: {result.stderr.strip()}")
        for line in result.stdout.splitlines():
            path, _, rest = line.partition(": ")
            fields = rest.split()
            if len(fields) < 2:
                continue
            if fields[1] == "U":
                undefined.setdefault(fields[0], set()).add(path)
            elif fields[1] == "T":
                defined.setdefault(path, set()).add(fields[0])
    return defined, undefined


def own_file_uses(path, symbols):
    """The symbols among `symbols` that a relocation of the object at `path` names
    outside the symbol's own body (a call in the same file the compiler kept, an
    address in a table), from readelf."""
    result = subprocess.run(["readelf", "-W", "-S", "-s", "-r", path],
                            capture_output=True, text=True, errors="replace")
    sections = {}  # index -> name
    bodies = {}  # symbol -> (section name, start, end)
    relocs = []  # (section name, offset, symbol)
    mode = None
    target = None
    for line in result.stdout.splitlines():
        if line.startswith("Section Headers:"):
            mode = "sections"
        elif line.startswith("Relocation section '"):
            mode = "relocs"
            target = re.sub(r"^\.rela?", "", line.split("'")[1])
        elif line.startswith("Symbol table '"):
            mode = "symbols"
        elif mode == "sections":
            m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
            if m:
                sections[int(m.group(1))] = m.group(2)
        elif mode == "relocs":
            fields = line.split()
            if (len(fields) >= 5 and fields[4] in symbols and not NO_USE_SECTION.match(target)
                    and re.fullmatch(r"[0-9a-f]+", fields[0])):
                relocs.append((target, int(fields[0], 16), fields[4]))
        elif mode == "symbols":
            fields = line.split()
            if len(fields) >= 8 and fields[7] in symbols and fields[6].isdigit():
                value = int(fields[1], 16)
                size = int(fields[2], 16) if fields[2].startswith("0x") else int(fields[2])
                bodies[fields[7]] = (sections.get(int(fields[6]), ""), value, value + size)
    used = set()
    for section, offset, symbol in relocs:
        own = bodies.get(symbol)
        if not (own and own[0] == section and own[1] <= offset < own[2]):
            used.add(symbol)
    return used


def demangle(names):
    if not names:
        return {}
    result = subprocess.run(["c++filt"], input="\n".join(names) + "\n",
                            capture_output=True, text=True, check=True)
    return dict(zip(names, result.stdout.splitlines()))


def split_demangled(text):
    """The qualified name and the base name of a demangled function."""
    depth = 0
    end = len(text)
    for i, c in enumerate(text):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            end = i
            break
    qualified = re.sub(r"\[abi:\w+\]", "", text[:end])
    base = re.split(r"::", re.sub(r"<.*>", "", qualified))[-1]
    return qualified, base


def special_member(qualified, base):
    parts = re.sub(r"<.*>", "", qualified).split("::")
    if base.startswith("~") or base.startswith("operator"):
        return True
    return len(parts) >= 2 and parts[-1] == parts[-2]


def inlined_names(path):
    """The functions a debug-built object inlined somewhere, by their plain names; None
    when the object carries no debug information."""
    result = subprocess.run(["readelf", "-W", "--debug-dump=info", path],
                            capture_output=True, text=True, errors="replace")
    text = result.stdout
    if "DW_TAG_compile_unit" not in text:
        return None
    # Entries by offset, then the abstract origins of the inlined ones.
    names = {}
    offset = None
    origins = []
    inlined = False
    for line in text.splitlines():
        m = re.match(r"\s*<\d+><([0-9a-f]+)>: Abbrev Number: \d+ \((\w+)\)", line)
        if m:
            offset = int(m.group(1), 16)
            inlined = m.group(2) == "DW_TAG_inlined_subroutine"
            continue
        m = re.match(r"\s*<[0-9a-f]+>\s+DW_AT_name\s*:\s*(?:\(.*\):\s*)?(\S+)", line)
        if m and offset is not None:
            names[offset] = m.group(1)
            continue
        m = re.match(r"\s*<[0-9a-f]+>\s+DW_AT_abstract_origin\s*:\s*(?:\(.*\)\s*)?<0x([0-9a-f]+)>",
                     line)
        if m and inlined:
            origins.append(int(m.group(1), 16))
    return {re.sub(r"<.*>", "", names[o]) for o in origins if o in names}


# A function's head at the start of a line: a return type (and specifiers, a template
# head), the name, its opening parenthesis.
HEADER_FUNCTION = re.compile(
    r"^[ \t]*(?:template\s*<[^;{}]*?>\s*)?([\w:<>,\*&\[\] \t]*[\w>\*&\]])[ \t]*[\*&]*[ \t]*"
    r"\b([A-Za-z_]\w*)\s*\(", re.M)
NOT_A_TYPE = {"return", "else", "case", "goto", "delete", "new", "throw", "using", "typedef",
              "friend", "static_assert", "define", "operator"}


def namespace_depths(text):
    """For each position, how many braces other than a namespace's or an extern block's
    are open there: 0 is namespace scope."""
    namespace_opens = {m.end() - 1 for m in
                       re.finditer(r"\b(?:namespace(?:\s+[\w:]+)?|extern\s*\"\")\s*\{", text)}
    depths = []
    stack = []
    depth = 0
    for i, c in enumerate(text):
        if c == "{":
            stack.append(i not in namespace_opens)
            depth += stack[-1]
        elif c == "}" and stack:
            depth -= stack.pop()
        depths.append(depth)
    return depths


def header_functions(text):
    """Namespace-scope functions defined in a header (inline, constexpr, templates):
    (name, line) of each."""
    found = []
    depths = namespace_depths(text)
    for m in HEADER_FUNCTION.finditer(text):
        words = TOKEN.findall(m.group(1))
        name = m.group(2)
        if not words or words[0] in NOT_A_TYPE or name == "operator" or depths[m.start()] != 0:
            continue
        rest = text[m.end():]
        brace, semi = rest.find("{"), rest.find(";")
        if brace < 0 or (0 <= semi < brace):
            continue
        # A variable initialised with braces is no function: its parenthesis comes after
        # an equals sign or none at all before the brace.
        if "=" in rest[:brace].split(")")[0]:
            continue
        found.append((name, text.count("\n", 0, m.start()) + 1))
    return found


def read_allowed(path):
    allowed = {}
    if not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, reason = line.partition(" ")
            if not reason.strip():
                raise SystemExit(f"find_unused: {path}:{number}: {name} has no reason")
            allowed[name] = reason.strip()
    return allowed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--list-tests", action="store_true")
    parser.add_argument("--allowed", default=None)
    parser.add_argument("--tests-allowed", default=None)
    args = parser.parse_args()
    root = os.path.realpath(args.source)
    allowed_path = args.allowed or os.path.join(root, "tools", "unused_allowed.txt")
    tests_path = args.tests_allowed or os.path.join(root, "tools", "test_only_allowed.txt")

    def rel(path):
        return os.path.relpath(path, root)

    paths = []
    in_tree = {}  # object -> its path within its tree
    for build in args.builds:
        build = os.path.realpath(build)
        if not os.path.isdir(os.path.join(build, "src")):
            print(f"find_unused: {build} is not a configured and built tree", file=sys.stderr)
            return 2
        for dirpath, dirnames, filenames in os.walk(build):
            dirnames.sort()
            for f in sorted(filenames):
                if f.endswith(".o"):
                    path = os.path.join(dirpath, f)
                    paths.append(path)
                    in_tree[path] = os.path.relpath(path, build)
    if not paths:
        print("find_unused: no objects; build the tree first", file=sys.stderr)
        return 2
    defined, undefined = read_symbols(paths)

    # Candidates: global functions defined in the libraries of src/.
    defined_in = {}  # symbol -> objects
    for path, symbols in defined.items():
        if LIBRARY_OBJECT.search(in_tree[path]):
            for symbol in symbols:
                if not COMPILER_MADE.match(symbol) and symbol != "main":
                    defined_in.setdefault(symbol, []).append(path)
    names = demangle(sorted(defined_in))

    # Header text of src/ decides what is public. What a test, benchmark or fuzz
    # harness refers to and this tree did not build is read as text.
    headers = {path: read_stripped(path) for path in source_files(root, ["src"], (".h", ".hpp", ".inc"))}
    public_tokens = set()
    for text in headers.values():
        public_tokens.update(TOKEN.findall(text))
    built = list(in_tree.values())
    with_tests = any(TEST_OBJECT.search(p) for p in built)
    unbuilt_folders = [f for f in ("bench", "tests/fuzz") if not any(p.startswith(f + "/") for p in built)]
    if not with_tests:
        unbuilt_folders = ["bench", "tests"]
    test_tokens = set()
    for path in source_files(root, unbuilt_folders):
        test_tokens.update(TOKEN.findall(read_stripped(path)))

    # Uses from the game's own objects (libraries, the game, the tools) first; what is
    # left is looked at in its own object. Left with a use from tests only, it is a
    # function only tests reach.
    unused = {}  # qualified name -> where and what
    test_only = {}
    left = {}  # object -> {symbol: (qualified, base, tests refer to it)}
    for symbol, objs in defined_in.items():
        qualified, base = split_demangled(names.get(symbol, symbol))
        if special_member(qualified, base):
            continue
        users = undefined.get(symbol, set())
        if any(not TEST_OBJECT.search(in_tree.get(u, u)) for u in users):
            continue
        by_tests = bool(users) or base in test_tokens
        for obj in objs:
            left.setdefault(obj, {})[symbol] = (qualified, base, by_tests)
    for obj, symbols in sorted(left.items()):
        used = own_file_uses(obj, set(symbols))
        inlined = inlined_names(obj)
        source = source_of(in_tree.get(obj, obj), root)
        # A call in the same section of the same file may be resolved when assembled,
        # leaving no relocation: a mention in the file's own code counts, as in a tree
        # without debug information.
        own_counts = token_counts(read_stripped(source)) if source else {}
        for symbol, (qualified, base, by_tests) in sorted(symbols.items()):
            if symbol in used or (inlined is not None and base in inlined) or own_counts.get(base, 0) > 1:
                continue
            where = os.path.relpath(source or obj, root)
            kind = "public" if base in public_tokens else "declared in no header"
            if by_tests:
                test_only[qualified] = f"{where} ({kind})"
            else:
                unused[qualified] = f"{where} ({kind})"

    # Functions defined in headers: a name no other line mentions.
    all_counts = {}
    for path in source_files(root, ["src", "tests", "bench", "tools"]):
        for token, count in token_counts(read_stripped(path)).items():
            all_counts[token] = all_counts.get(token, 0) + count
    for path, text in headers.items():
        found = header_functions(text)
        for name, line in found:
            if all_counts.get(name, 0) <= sum(1 for n, _ in found if n == name):
                unused.setdefault(name, f"{os.path.relpath(path, root)}:{line} (defined in the header)")

    allowed = read_allowed(allowed_path)
    tests_allowed = read_allowed(tests_path)
    failures = 0
    for name in sorted(set(allowed) & set(tests_allowed)):
        print(f"listed twice: {name} ({rel(allowed_path)} and {rel(tests_path)})")
        failures += 1
    for name in sorted(unused):
        if name not in allowed:
            print(f"unused: {name}  {unused[name]}")
            failures += 1
    for name in sorted(test_only):
        if name not in tests_allowed:
            print(f"reached only by tests: {name}  {test_only[name]}")
            failures += 1
    for path, listed, found in ((allowed_path, allowed, unused), (tests_path, tests_allowed, test_only)):
        for name in sorted(listed):
            if name in found:
                continue
            if name in unused or name in test_only:
                state = "unused" if name in unused else "reached only by tests"
                print(f"misplaced entry: {name} is {state} ({rel(path)})")
            else:
                why = "is used" if all_counts.get(name.split("::")[-1]) else "no longer exists"
                print(f"stale entry: {name} {why} ({rel(path)})")
            failures += 1
    if args.list_tests:
        for name in sorted(test_only):
            print(f"test-only: {name}  {test_only[name]}  {tests_allowed.get(name, '')}".rstrip())
    print(f"find_unused: {len(defined_in)} functions of src/ checked, {len(unused)} unused "
          f"({sum(1 for n in unused if n in allowed)} allowed), {len(test_only)} reached only by "
          f"tests ({sum(1 for n in test_only if n in tests_allowed)} listed)", file=sys.stderr)
    return 1 if failures else 0


def source_of(object_path, root):
    """The source an object was compiled from (CMake's <target>.dir/<path>.o layout),
    from the object's path within its tree."""
    m = re.match(r"(src|tests|tools|bench)/(.*?)/?CMakeFiles/[^/]+\.dir/(.*)\.o$", object_path)
    if not m:
        return None
    folder = os.path.join(root, m.group(1), m.group(2))
    path = os.path.join(folder, m.group(3))
    return path if os.path.exists(path) else None


if __name__ == "__main__":
    sys.exit(main())
