#!/usr/bin/env python3
"""Lists the game's functions that nothing reaches, and those that only tests reach.

The check follows calls from the game's entry points through a graph read from a
built tree:

- Nodes are the functions and data of the objects under src/ and tools/ (the
  libraries, the game's program, the build's own programs; their ELF tables read
  here), and the functions the source text of src/ defines (found by a small parser
  of the code: namespace-scope functions, out-of-line members, and member functions
  defined inside their class body, which a compiler emits only where they are used).
- Edges come from the objects' relocations: a call, an address taken in code, a row
  of a table in data (the table is a node its users reach), a virtual method in its
  class's vtable (which the class's constructors reach, and a static instance of the
  class: the methods of a class nobody makes are reached by nobody). A call or an
  address the assembler resolved within one section leaves no relocation; the code's
  bytes give those. A call the compiler inlined leaves neither: where a function's
  body in the source names a function its translation unit sees (its file and the
  headers of src/ it includes; in a member, its own class's first; a parameter hides
  a function of its name), that is an edge too, as is a class named there (its
  constructors) and a member's type (the class's constructors make it). A virtual
  method is reached through its vtable only.
- The game's entry points are the programs' main functions and the static
  initialisers (.init_array) of the game's objects; a function named where nothing
  is emitted (a constant, a table of a header) or by a macro of its own file counts
  as reached.

A function of src/ that the game's entry points reach is used. One that only tests
reach (from the symbols the tests' objects name, and from the text of tests,
benchmarks and fuzz harnesses the tree did not build) is reached only by tests: the
game never calls it. Anything else is unused, including a function reached only
from unused or test-only ones. A release tree (no tests) is read the same way, the
tests' text standing in for their objects.

Two lists name the deliberate ones, one a line with its reason:
tools/unused_allowed.txt what nothing calls, tools/test_only_allowed.txt what only
tests reach (an interface offered for callers to come, a test seam, an accessor tests
read). A listed function is no entry point: a public function only listed ones reach
must be listed too; a file's own helper (no header declares it) goes with its listed
callers and is reported again once one of them is not listed. Each report names the
function's file, line and callers. An entry that is reached again, in the other
list's state, or no longer exists is stale and reported too, so the lists stay true.

Names are printed qualified, without namespaces that have no name and without
template arguments (Hud::show, draw_string); overloads whose states differ are
printed with their parameters (kelm_hold(double)), and a file's own function beside
another of its name with the file (src/files/world_options.cpp:find_option).
Constructors, destructors and operators are followed, never reported.

Usage: find_unused.py [--list-tests] <build-dir>... [--source <root>]
  --list-tests  also print every function only tests reach, with its listed reason.
Exit status 0 when every unused and every test-only function is listed and no entry
is stale; 1 with one line per function otherwise; 2 on a usage or set-up error.
"""

import argparse
import bisect
import collections
import mmap
import os
import re
import struct
import subprocess
import sys

# Sections whose relocations are no use of a function: debug information, unwind
# tables, the address-significance table and the sanitizers' metadata (the fuzzer's
# coverage tables, __sancov_pcs, name every function they count; asan_globals every
# global).
NO_USE_SECTION = re.compile(
    r"^(?:\.(?:debug_|eh_frame|llvm_addrsig|note|comment|gcc_except_table|asan_globals|"
    r"sancov|group|stack_sizes|llvm\.)|__sancov|asan_globals)")
# Sections whose entries the start-up calls.
INIT_SECTION = re.compile(r"^\.(?:init_array|ctors|preinit_array)(?:\.|$)")
FINI_SECTION = re.compile(r"^\.(?:fini_array|dtors)(?:\.|$)")

# Objects of the game (the libraries under src/, the game's program, the tools) and
# of the tests, by their path within the CMake tree (never the absolute path: a
# checkout may itself lie under a "tests" or "src" folder).
GAME_OBJECT = re.compile(r"^(?:src|tools)/")
LIBRARY_OBJECT = re.compile(r"^src/[^/]+/(?:[^/]+/)?CMakeFiles/[^/]+\.dir/")

# Compiler-made functions that no source names; the sanitizers' module constructors
# register every global and are no entry point of ours.
COMPILER_MADE = re.compile(
    r"^(?:_GLOBAL__|__cxx_global|__asan|__ubsan|__sanitizer|_init$|_fini$|asan\.|sancov\.|"
    r"__clang_call_terminate|\.L)")


# ---- source text ----

STRIP = re.compile(
    r"//[^\n]*|/\*.*?\*/|(?<![\w])R\"([^(\s\"]{0,16})\(.*?\)\1\"|\"(?:\\.|[^\"\\\n])*\"|"
    r"(?<![\w])'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*",
    re.S | re.M)


def strip_code(text):
    """The source with comments, string and character literals and preprocessor
    lines blanked (newlines kept, so line numbers hold); raw strings included."""
    def blank(m):
        s = m.group(0)
        keep = "\n" * s.count("\n")
        if s.startswith(('"', "R", "'")) and not s.startswith("#"):
            return s[0] * 2 + keep if s[0] != "R" else '""' + keep
        return keep
    return STRIP.sub(blank, text)


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+\w+((?:[^\n]*\\\n)*[^\n]*)", re.M)
TOKEN = re.compile(r"[A-Za-z_]\w*|\d[\w.']*|::|->|\.\.\.|\"\"|''|\S")
IDENT = re.compile(r"[A-Za-z_]\w*$")
KEYWORDS = {
    "alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "constexpr", "consteval", "constinit", "const_cast", "continue", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "extern", "false", "final", "float",
    "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept",
    "nullptr", "operator", "override", "private", "protected", "public", "register",
    "reinterpret_cast", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
    "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "while", "__attribute__", "__declspec", "__extension__", "requires", "co_return"}
NOT_A_NAME = KEYWORDS - {"operator"}


def past(tokens, j, opening, close):
    """The index past the bracket that closes the one at j."""
    depth = 0
    while j < len(tokens):
        depth += {opening: 1, close: -1}.get(tokens[j], 0)
        j += 1
        if depth == 0:
            break
    return j


def before_angles(tokens, j):
    """The index before the bracket that opens the angle bracket closing at j."""
    depth = 0
    while j >= 0:
        depth += {">": 1, "<": -1}.get(tokens[j], 0)
        j -= 1
        if depth == 0:
            break
    return j


class Definition:
    """A function the source defines: its qualified name (namespaces with a name,
    classes, no template arguments), where, what its body names."""

    def __init__(self, path, line, scope, name, body, in_class, special, parameters=()):
        self.parameters = parameters  # the words of its parameter list
        self.path = path
        self.line = line
        self.key = "::".join(scope + name)
        self.base = name[-1]
        self.body = body
        self.in_class = in_class
        self.special = special


class SourceFile:
    def __init__(self, path, text):
        self.path = path
        self.includes = INCLUDE.findall(text)
        # What the file's macros name is used where they expand: in the file.
        self.macro_uses = set()
        for m in DEFINE.finditer(text):
            self.macro_uses.update(re.findall(r"[A-Za-z_]\w*", m.group(1)))
        self.definitions = []
        # Names used outside any function body where they are evaluated: variable
        # initialisers, array bounds, static_assert (a constexpr function in a
        # constant, a function in a table of a header).
        self.scope_uses = set()
        # Per class defined here, the names its members' declarations hold.
        self.class_members = {}
        code = strip_code(text)
        tokens = [(m.group(0), m.start()) for m in TOKEN.finditer(code)]
        self.line_starts = [m.start() for m in re.finditer(r"^", code, re.M)]
        self.tokens = [t for t, _ in tokens]
        self.positions = [p for _, p in tokens]
        self.parse_scope(0, [], False)
        del self.tokens, self.positions

    def line_of(self, position):
        lo, hi = 0, len(self.line_starts)
        while lo + 1 < hi:
            mid = (lo + hi) // 2
            if self.line_starts[mid] <= position:
                lo = mid
            else:
                hi = mid
        return lo + 1

    def closing(self, i, opening, close):
        """Index past the bracket that closes the one at i."""
        depth = 0
        tokens = self.tokens
        n = len(tokens)
        while i < n:
            t = tokens[i]
            if t == opening:
                depth += 1
            elif t == close:
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        return n

    def parse_scope(self, i, scope, in_class):
        """Statements of a namespace or class body from i to its closing brace; the
        index past it."""
        tokens = self.tokens
        n = len(tokens)
        start = i
        while i < n:
            t = tokens[i]
            if t == "}":
                return i + 1
            if t == ";":
                self.statement(start, i)
                if in_class:
                    # A member's type: the class's constructors make it.
                    self.class_members.setdefault("::".join(scope), set()).update(
                        x for x in tokens[start:i] if IDENT.match(x))
                i += 1
                start = i
                continue
            if t in ("(", "["):
                i = self.closing(i, t, ")" if t == "(" else "]")
                continue
            if t == "<" and i > start and tokens[i - 1] == "template":
                i = self.skip_angles(i)
                continue
            if t == ":" and i > start and tokens[i - 1] in ("public", "private", "protected") \
                    and i - 1 == start:
                i += 1
                start = i
                continue
            if t != "{":
                i += 1
                continue
            head = tokens[start:i]
            kind = self.head_kind(head)
            if kind == "namespace":
                names = [x for x in head[1:] if IDENT.match(x) and x != "inline"]
                i = self.parse_scope(i + 1, scope + names, False)
                start = i
            elif kind == "extern":
                i = self.parse_scope(i + 1, scope, False)
                start = i
            elif kind == "class":
                i = self.parse_scope(i + 1, scope + [self.class_name(head)], True)
                # "} name;" declares variables of the class: up to the semicolon.
                while i < n and tokens[i] != ";" and tokens[i] != "}":
                    i = self.closing(i, "{", "}") if tokens[i] == "{" else i + 1
                start = i + 1 if i < n and tokens[i] == ";" else i
                i = start
            elif kind == "function":
                i = self.function(start, i, scope, in_class)
                start = i
            else:
                # An initialiser or an enumeration: what it names is used where it
                # stands.
                end = self.closing(i, "{", "}")
                self.scope_uses.update(x for x in tokens[i:end] if IDENT.match(x))
                if in_class:
                    self.class_members.setdefault("::".join(scope), set()).update(
                        x for x in tokens[start:end] if IDENT.match(x))
                i = end
        return n

    def skip_angles(self, i):
        depth = 0
        tokens = self.tokens
        n = len(tokens)
        while i < n:
            t = tokens[i]
            if t == "<":
                depth += 1
            elif t == ">":
                depth -= 1
                if depth == 0:
                    return i + 1
            elif t in ("(", "["):
                i = self.closing(i, t, ")" if t == "(" else "]")
                continue
            elif t in (";", "{", "}"):
                return i
            i += 1
        return n

    @staticmethod
    def without_templates(head):
        out = []
        i = 0
        while i < len(head):
            if head[i] == "template" and i + 1 < len(head) and head[i + 1] == "<":
                i = past(head, i + 1, "<", ">")
                continue
            out.append(head[i])
            i += 1
        return out

    def head_kind(self, head):
        head = self.without_templates(head)
        if not head:
            return "block"
        if head[0] == "namespace":
            return "namespace"
        if head[0] == "extern" and len(head) == 2 and head[1] == '""':
            return "extern"
        if "operator" in head:
            return "function" if self.declarator(head) is not None else "block"
        depth = 0
        for k, t in enumerate(head):
            if t in ("(", "["):
                depth += 1
            elif t in (")", "]"):
                depth -= 1
            elif depth == 0 and t == "=":
                return "block"
            elif depth == 0 and t == "enum":
                return "block"
            elif depth == 0 and t in ("class", "struct", "union") and "(" not in head[:k] and \
                    self.class_head(head[k + 1:])[1]:
                return "class"
        if depth != 0:
            return "block"
        return "function" if self.declarator(head) is not None else "block"

    @staticmethod
    def class_head(rest):
        """What follows a class key: the class's name (perhaps qualified; attributes
        and template arguments passed over), and whether it is a class's head (the
        name, final, then the end or the bases)."""
        name = []
        j = 0
        while j < len(rest):
            x = rest[j]
            if x in ("alignas", "__attribute__") and j + 1 < len(rest) and rest[j + 1] == "(":
                j = past(rest, j + 1, "(", ")")
            elif x in ("<", "["):
                j = past(rest, j, x, ">" if x == "<" else "]")
            elif IDENT.match(x) or x == "::":
                if IDENT.match(x) and x != "final":
                    name.append(x)
                j += 1
            else:
                return "::".join(name), x == ":"
        return "::".join(name), True

    @staticmethod
    def class_name(head):
        head = SourceFile.without_templates(head)
        for k, t in enumerate(head):
            if t in ("class", "struct", "union"):
                return SourceFile.class_head(head[k + 1:])[0]
        return ""

    @staticmethod
    def declarator(head):
        """(qualified name parts, special, index of the parameters' parenthesis) of a
        function head, or None."""
        depth = 0
        for k, t in enumerate(head):
            if t == "(" and depth == 0 and k > 0:
                name = []
                j = k - 1
                special = False
                if head[j] == ">":
                    # A template-id: its arguments are no part of the name.
                    j = before_angles(head, j)
                if j < 0:
                    return None
                x = head[j]
                if not IDENT.match(x) or x in NOT_A_NAME:
                    if j >= 1 and head[j - 1] == "operator" or x == "operator" or \
                            any(head[m] == "operator" for m in range(max(0, j - 3), j)):
                        return (["operator"], True, k)
                    if x in ("decltype", "alignas", "__attribute__", "noexcept", "sizeof",
                             "static_assert", "alignof", "__declspec"):
                        depth += 1
                        continue
                    return None
                if re.fullmatch(r"[A-Z][A-Z0-9_]+", x) and (j == 0 or head[j - 1] == ")"):
                    # A macro's expansion ahead of the head (all capitals): the
                    # function's own parenthesis comes later.
                    depth += 1
                    continue
                name.insert(0, x)
                if j >= 1 and head[j - 1] == "~":
                    special = True
                    name[0] = "~" + x
                    j -= 1
                j -= 1
                while j >= 1 and head[j] == "::":
                    j -= 1
                    if head[j] == ">":
                        j = before_angles(head, j)
                    if j < 0 or not IDENT.match(head[j]):
                        break
                    name.insert(0, head[j])
                    j -= 1
                if len(name) >= 2 and name[-1] == name[-2]:
                    special = True
                return (name, special, k)
            if t in ("(", "["):
                depth += 1
            elif t in (")", "]"):
                depth -= 1
        return None

    def function(self, start, i, scope, in_class):
        """A function definition whose head runs from start to the brace at i (or,
        with a constructor's initialisers, to a brace among them); the index past
        its body."""
        tokens = self.tokens
        head = self.without_templates(tokens[start:i])
        name, special, paren = self.declarator(head)
        close = past(head, paren, "(", ")")
        # A parameter's name hides a function of that name in the body.
        parameters = set()
        depth = 0
        for k in range(paren, close):
            depth += {"(": 1, ")": -1, "<": 1, ">": -1}.get(head[k], 0)
            if depth == 1 and IDENT.match(head[k]) and k + 1 < close and head[k + 1] in (",", ")", "=", "["):
                parameters.add(head[k])
        uses = {x for x in head[paren:] if IDENT.match(x)}
        rest = head[close:]
        if ":" in rest:
            # A constructor's initialisers may hold braces: a brace after a name or a
            # template's closing bracket initialises a member; the body's follows a
            # closing parenthesis or brace.
            while i < len(tokens) and (IDENT.match(tokens[i - 1]) or tokens[i - 1] == ">"):
                end = self.closing(i, "{", "}")
                uses.update(x for x in tokens[i:end] if IDENT.match(x))
                i = end
                while i < len(tokens) and tokens[i] != "{":
                    if IDENT.match(tokens[i]):
                        uses.add(tokens[i])
                    i += 1
            if i >= len(tokens):
                return i
        end = self.closing(i, "{", "}")
        body = tokens[i:end]
        uses.update(x for x in body if IDENT.match(x))
        if "for" in uses and ":" in body:
            # A range-based for calls its range's begin and end.
            uses.update(("begin", "end"))
        uses -= parameters
        in_body = in_class and len(name) == 1
        special = special or name == ["operator"] or (in_body and scope and name[0] == scope[-1].split("::")[-1])
        self.definitions.append(Definition(self.path, self.line_of(self.positions[start]), scope, name, uses,
                                           in_body, special, [x for x in head[paren:close] if IDENT.match(x)]))
        return end

    def statement(self, start, end):
        """A statement at namespace or class scope: what an initialiser, an array
        bound or a static_assert names is used there."""
        tokens = self.tokens[start:end]
        if not tokens:
            return
        if tokens[0] == "static_assert":
            self.scope_uses.update(x for x in tokens if IDENT.match(x))
            return
        if tokens[0] in ("using", "typedef", "friend"):
            return
        depth = 0
        for k, t in enumerate(tokens):
            if t in ("(", "["):
                if t == "[" and depth == 0:
                    close = k + 1
                    while close < len(tokens) and tokens[close] != "]":
                        close += 1
                    self.scope_uses.update(x for x in tokens[k:close] if IDENT.match(x))
                depth += 1
            elif t in (")", "]"):
                depth -= 1
            elif depth == 0 and t == "=":
                self.scope_uses.update(x for x in tokens[k:] if IDENT.match(x))
                return


class Sources:
    """The parsed source files of src/ and what each includes."""

    def __init__(self, root):
        self.root = root
        self.files = {}
        for path in source_files(root, ["src"]):
            with open(path, encoding="utf-8", errors="replace") as f:
                self.files[path] = SourceFile(path, f.read())
        self.visible_cache = {}

    def resolve(self, path, include):
        for base in (os.path.join(self.root, "src"), os.path.dirname(path)):
            candidate = os.path.normpath(os.path.join(base, include))
            if candidate in self.files:
                return candidate
        return None

    def visible(self, path):
        """The files of src/ a translation unit of path sees: itself and every header
        it includes, directly or not."""
        if path in self.visible_cache:
            return self.visible_cache[path]
        seen = {path}
        stack = [path]
        while stack:
            f = self.files.get(stack.pop())
            if not f:
                continue
            for include in f.includes:
                target = self.resolve(f.path, include)
                if target and target not in seen:
                    seen.add(target)
                    stack.append(target)
        self.visible_cache[path] = seen
        return seen


def source_files(root, folders, suffixes=(".h", ".hpp", ".cpp", ".cc", ".c", ".inc")):
    for folder in folders:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(suffixes):
                    yield os.path.normpath(os.path.join(dirpath, name))


def text_tokens(paths):
    tokens = set()
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            tokens.update(re.findall(r"[A-Za-z_]\w*", strip_code(f.read())))
    return tokens


# ---- objects ----

# ELF constants of x86-64 relocatable objects.
SHT_SYMTAB, SHT_RELA, SHT_SYMTAB_SHNDX = 2, 4, 18
SHF_EXECINSTR = 4
SHN_UNDEF, SHN_LORESERVE, SHN_XINDEX = 0, 0xff00, 0xffff
SYMBOL_TYPES = {0: "NOTYPE", 1: "OBJECT", 2: "FUNC", 3: "SECTION", 4: "FILE", 6: "TLS"}
SYMBOL_BINDS = {0: "LOCAL", 1: "GLOBAL", 2: "WEAK", 10: "GLOBAL"}
# PC32, PLT32, GOTPCREL, PC64, GOTPCRELX, REX_GOTPCRELX.
PC_RELATIVE = {2, 4, 9, 24, 41, 42}


class ObjectFile:
    """What one object holds: its sections, symbols and relocations, read from its
    ELF tables."""

    def __init__(self, path, in_tree):
        self.path = path
        self.in_tree = in_tree
        self.sections = {}  # index -> (name, flags)
        self.symbols = {}  # index -> (name, value, size, type, bind, section index or None)
        self.relocations = []  # (section index, offset, type, symbol index, addend)
        self.unrelocated = []  # (section index, offset, target address): resolved in one section

    def read(self, with_code=False, names_only=False):
        """Reads the tables; with_code also finds the calls and addresses the
        assembler resolved within one section (no relocation carries them);
        names_only reads the symbols alone."""
        with open(self.path, "rb") as f:
            data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        try:
            self.parse(data, with_code, names_only)
        finally:
            data.close()

    def parse(self, data, with_code, names_only):
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            raise SystemExit(f"find_unused: {self.path} is no 64-bit little-endian ELF object")
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shnum, shstrndx = struct.unpack_from("<HH", data, 0x3c)
        first = struct.unpack_from("<IIQQQQIIQQ", data, shoff)
        if shnum == 0:
            shnum = first[5]
        if shstrndx == SHN_XINDEX:
            shstrndx = first[6]
        headers = list(struct.iter_unpack("<IIQQQQIIQQ", data[shoff:shoff + 64 * shnum]))
        names_at = headers[shstrndx][4]

        def name_in(table, offset):
            end = data.find(b"\0", table + offset)
            return data[table + offset:end].decode("utf-8", "replace")
        symtab = shndx = None
        for i, (name, kind, flags, _, offset, size, link, info, _, entsize) in enumerate(headers):
            # The names alone need no section's name: a test object's inline functions
            # make a hundred thousand sections, whose names took most of the read.
            if not names_only:
                self.sections[i] = (name_in(names_at, name), flags)
            if kind == SHT_SYMTAB:
                symtab = (offset, size, headers[link][4])
            elif kind == SHT_SYMTAB_SHNDX:
                shndx = offset
        if symtab is None:
            return
        offset, size, strings = symtab
        for index, (name, info, _, section, value, length) in enumerate(
                struct.iter_unpack("<IBBHQQ", data[offset:offset + size])):
            if section == SHN_XINDEX and shndx is not None:
                section, = struct.unpack_from("<I", data, shndx + 4 * index)
            elif section == SHN_UNDEF or section >= SHN_LORESERVE:
                section = None
            kind = SYMBOL_TYPES.get(info & 0xf, "OTHER")
            symbol_name = name_in(strings, name) if name else ""
            if kind == "SECTION" and section is not None and not names_only:
                symbol_name = self.sections[section][0]
            self.symbols[index] = (symbol_name, value, length, kind, SYMBOL_BINDS.get(info >> 4, "OTHER"), section)
        if names_only:
            return
        relocated = collections.defaultdict(set)
        for name, kind, flags, _, offset, size, link, info, _, entsize in headers:
            if kind != SHT_RELA or info not in self.sections or NO_USE_SECTION.match(self.sections[info][0]):
                continue
            for r_offset, r_info, addend in struct.iter_unpack("<QQq", data[offset:offset + size]):
                self.relocations.append((info, r_offset, r_info & 0xffffffff, r_info >> 32, addend))
                relocated[info].add(r_offset)
        if with_code:
            self.scan_code(data, headers, relocated)

    def scan_code(self, data, headers, relocated):
        """A direct call or jump (e8, e9 and a 32-bit displacement) or a RIP-relative
        lea whose displacement no relocation fills, landing exactly on the start of a
        function of the same section: a reference the assembler resolved."""
        starts = collections.defaultdict(set)
        for name, value, size, kind, bind, section in self.symbols.values():
            if kind == "FUNC" and section is not None:
                starts[section].add(value)
        for index, (name, kind, flags, _, offset, size, link, info, _, entsize) in enumerate(headers):
            if not flags & SHF_EXECINSTR or len(starts.get(index, ())) < 2 or kind == 8:
                continue
            code = data[offset:offset + size]
            fixed = relocated.get(index, set())
            targets = starts[index]
            for m in DIRECT_REFERENCE.finditer(code):
                at = m.start()
                field = at + (1 if code[at] in (0xe8, 0xe9) else 3)
                # No relocation's four bytes may overlap the instruction.
                if any(f in fixed for f in range(at - 3, field + 4)):
                    continue
                displacement, = struct.unpack_from("<i", code, field)
                target = field + 4 + displacement
                if target in targets:
                    self.unrelocated.append((index, at, target))


# A call or jump with a 32-bit displacement, or lea of a RIP-relative address into a
# 64-bit register; every start position (the matches overlap).
DIRECT_REFERENCE = re.compile(rb"(?=[\xe8\xe9]|[\x48\x4c]\x8d[\x05\x0d\x15\x1d\x25\x2d\x35\x3d])", re.S)


def read_objects(objects, with_code):
    for obj in objects:
        obj.read(with_code=with_code)


def read_symbol_names(paths):
    """The symbols each test object names beyond itself (defined or not)."""
    names = set()
    for path in paths:
        obj = ObjectFile(path, "")
        obj.read(names_only=True)
        names.update(sym[0] for sym in obj.symbols.values() if sym[4] != "LOCAL" and sym[0])
    return names


def demangle(names):
    names = sorted(names)
    if not names:
        return {}
    result = subprocess.run(["c++filt"], input="\n".join(names) + "\n",
                            capture_output=True, text=True, check=True)
    return dict(zip(names, result.stdout.splitlines()))


def split_demangled(text):
    """The qualified name (no template arguments, no namespaces without a name, no
    ABI tags) and the parameters of a demangled function."""
    text = re.sub(r"\[abi:\w+\]", "", text).replace("(anonymous namespace)::", "")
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
    qualified = text[:end]
    # Nested template arguments, innermost first.
    while True:
        stripped = re.sub(r"<[^<>]*>", "", qualified)
        if stripped == qualified:
            break
        qualified = stripped
    qualified = re.sub(r"^.*\s", "", qualified)  # a return type of a template
    return qualified, text[end:]


def plain_symbol(name):
    """A symbol without the suffix of a compiler's copy (foo.cold, foo.constprop.0)."""
    if "." in name and not name.startswith("."):
        head = name.split(".", 1)[0]
        if head:
            return head
    return name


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


# ---- the graph ----

class Graph:
    def __init__(self):
        self.edges = collections.defaultdict(set)

    def add(self, a, b):
        if a != b:
            self.edges[a].add(b)

    def reach(self, roots):
        seen = set(roots)
        stack = list(roots)
        while stack:
            node = stack.pop()
            for nxt in self.edges.get(node, ()):
                if nxt not in seen:
                    seen.add(nxt)
                    stack.append(nxt)
        return seen


def covering(ranges, starts, offset):
    """The node whose range in a section holds offset (ranges sorted by start)."""
    k = bisect.bisect_right(starts, offset) - 1
    for j in range(k, max(k - 4, -1), -1):
        start, end, node = ranges[j]
        if start <= offset < end or start == offset:
            return node
    return None


class Symbols:
    """Every node of the objects' symbols: a global one by its name, a local one by
    its object and name; a compiler's copy of a function (foo.cold) is the function."""

    def __init__(self, objects):
        self.info = {}  # node -> (object, symbol name, bind, type)
        self.defined_global = set()
        for obj in objects:
            for name, value, size, kind, bind, section in obj.symbols.values():
                if section is not None and bind != "LOCAL" and name and kind in DEFINED_KINDS:
                    self.defined_global.add(plain_symbol(name))

    def node(self, obj, name, bind):
        plain = plain_symbol(name)
        return ("L", obj.path, plain) if bind == "LOCAL" or name == "main" else ("G", plain)


DEFINED_KINDS = ("FUNC", "OBJECT", "NOTYPE", "TLS")


def object_graph(objects, graph, symbols):
    """The edges of the objects' relocations and resolved references; the roots (main
    and the static initialisers)."""
    roots = set()
    info = symbols.info
    for obj in objects:
        node_of = {}
        ranges = collections.defaultdict(list)
        seen_range = {}
        for index, (name, value, size, kind, bind, section) in sorted(obj.symbols.items()):
            if not name or kind == "SECTION" or kind == "FILE":
                continue
            if section is None:
                if plain_symbol(name) in symbols.defined_global:
                    node_of[index] = ("G", plain_symbol(name))
                continue
            if kind not in DEFINED_KINDS:
                continue
            node = symbols.node(obj, name, bind)
            node_of[index] = node
            info.setdefault(node, (obj, name, bind, kind))
            span = (section, value, size)
            if span in seen_range:
                # An alias (a constructor's two names): one body.
                graph.add(node, seen_range[span])
                continue
            seen_range[span] = node
            ranges[section].append((value, value + size, node))
        starts = {}
        for section, r in ranges.items():
            r.sort(key=lambda x: (x[0], -x[1]))
            starts[section] = [x[0] for x in r]

        # Data without a symbol (a jump table, a constant array): each place the code
        # refers to starts a piece of its own, so that a table is reached only by
        # what reaches it, not by the whole section.
        anchors = collections.defaultdict(list)
        resolved = []
        for section, offset, rtype, symbol, addend in obj.relocations:
            sym = obj.symbols.get(symbol)
            if sym and sym[3] == "SECTION" and sym[5] is not None:
                # A jump table's entry (the distance from the table to a case, in
                # data) leads within the function that reads the table.
                if rtype in PC_RELATIVE and is_code(obj, sym[5]) and not is_code(obj, section):
                    continue
                at = addend + 4 if rtype in PC_RELATIVE else addend
                resolved.append((section, offset, sym[5], at))
                anchors[sym[5]].append(at)
            else:
                resolved.append((section, offset, None, symbol))
        for section in anchors:
            anchors[section] = sorted(set(anchors[section]))

        def place(section, offset):
            node = covering(ranges.get(section, ()), starts.get(section, ()), offset)
            if node is not None:
                return node
            marks = anchors.get(section, ())
            k = bisect.bisect_right(marks, offset) - 1
            return ("S", obj.path, section, marks[k] if k >= 0 else 0)

        for section, offset, target_section, target in resolved:
            node = place(target_section, target) if target_section is not None else node_of.get(target)
            if node is None:
                continue
            name = obj.sections.get(section, ("",))[0]
            if INIT_SECTION.match(name):
                called = info.get(node, (None, ""))[1]
                if not called.startswith(("asan.", "sancov.")):
                    roots.add(node)
                continue
            if FINI_SECTION.match(name):
                continue
            source = place(section, offset)
            graph.add(source, node)
            # An object of a class made by the program's image itself (a static
            # instance holding its vtable) exists from the start, as one a static
            # initialiser makes does: its class's methods are reached.
            if not is_code(obj, section) and info.get(node, (None, ""))[1].startswith("_ZTV") and \
                    info.get(source, (None, "", "", ""))[3] == "OBJECT" and \
                    not info[source][1].startswith(("_ZT", "__", ".")):
                roots.add(node)
        by_name = {obj.symbols[i][0]: n for i, n in node_of.items() if obj.symbols[i][5] is not None}
        starts_at = {(sym[5], sym[1]): node_of[i] for i, sym in obj.symbols.items()
                     if sym[3] == "FUNC" and i in node_of}
        for section, offset, target in obj.unrelocated:
            graph.add(place(section, offset), starts_at[(section, target)])
        if "main" in by_name and GAME_OBJECT.match(obj.in_tree):
            roots.add(by_name["main"])
    return roots


def is_code(obj, section):
    return bool(obj.sections.get(section, ("", 0))[1] & SHF_EXECINSTR)


class Candidates:
    """The functions of src/ the check reports on: each a qualified name and, for
    overloads the objects tell apart, its parameters. A symbol of one reaches it;
    so does a function whose body in the source names it where it is visible."""

    def __init__(self, root, sources, symbols, graph):
        self.root = root
        self.entries = {}  # id (key, parameters or None) -> dict
        self.by_key = collections.defaultdict(set)
        definitions = collections.defaultdict(list)
        for f in sources.files.values():
            for d in f.definitions:
                definitions[d.key].append(d)
        self.definitions = definitions
        functions = [(node, obj, name, bind) for node, (obj, name, bind, kind) in symbols.info.items()
                     if kind == "FUNC" and not COMPILER_MADE.match(name)]
        demangled = demangle({name for _, _, name, _ in functions})
        emitted_by = collections.defaultdict(list)  # object -> [(symbol node, key)]
        for node, obj, name, bind in functions:
            text = demangled.get(name, name)
            if "{lambda" in text or "$_" in text or "operator" in text.split("(")[0]:
                continue
            key, parameters = split_demangled(text)
            parts = key.split("::")
            # Constructors and destructors are followed, never reported.
            special = parts[-1].startswith("~") or (len(parts) >= 2 and parts[-1] == parts[-2])
            source = source_of(obj.in_tree, root)
            if key not in definitions:
                # A function of a library the parser did not read: still checked when
                # the library defines it for others.
                if bind != "GLOBAL" or not LIBRARY_OBJECT.match(obj.in_tree):
                    continue
            # A file's own function is told apart from another file's of that name.
            cid = (key, parameters, rel(source, root) if bind == "LOCAL" and source else None)
            entry = self.entries.get(cid)
            if entry is None:
                d = pick_definition(definitions.get(key, []), source, parameters)
                where = f"{rel(d.path, root)}:{d.line}" if d else rel(source, root) if source else obj.in_tree
                entry = self.entries[cid] = {"symbols": set(), "where": where, "local": bind == "LOCAL",
                                             "header": bool(d) and d.path.endswith((".h", ".hpp")),
                                             "special": special}
            entry["symbols"].add(node)
            self.by_key[key].add(cid)
            graph.add(node, ("C", cid))
            emitted_by[obj].append((node, key))
        for key, defs in definitions.items():
            if key in self.by_key:
                continue
            cid = (key, None, None)
            d = defs[0]
            # Never emitted: a function of a .cpp file then is inline or the file's own.
            header = d.path.endswith((".h", ".hpp"))
            self.entries[cid] = {"symbols": set(), "where": f"{rel(d.path, root)}:{d.line}", "local": not header,
                                 "header": header, "special": d.special}
            self.by_key[key].add(cid)

        # A virtual method is reached through its class's vtable, which the class's
        # constructors reach: a call by its name alone may mean any override.
        owner = {}
        for cid, entry in self.entries.items():
            for node in entry["symbols"]:
                owner[node] = cid
        virtual = set()
        for node, (obj, name, bind, kind) in symbols.info.items():
            if name.startswith("_ZTV"):
                virtual.update(owner[t] for t in graph.edges.get(node, ()) if t in owner)

        # Inlined calls: a function's body names a function its translation unit sees.
        by_base = collections.defaultdict(list)
        for key, defs in definitions.items():
            for d in defs:
                by_base[d.base].append((key, d.path))
        # A class named in a body is made there: its constructors, written or not.
        class_files = {}
        for f in sources.files.values():
            for name in f.class_members:
                class_files.setdefault(name, f.path)
        for name, path in class_files.items():
            ctor = f"{name}::{name.split('::')[-1]}"
            if ctor in self.by_key and ctor not in definitions:
                by_base[name.split("::")[-1]].append((ctor, path))

        def named_in(d, visible):
            """The functions d's body names that are visible to its translation unit;
            in a member's body a name its own class defines is that member."""
            scope = d.key.rsplit("::", 1)[0] if "::" in d.key else None
            for name in d.body:
                own = f"{scope}::{name}" if scope else None
                candidates = by_base.get(name, ())
                if own in definitions:
                    candidates = [c for c in candidates if c[0] == own]
                for target, path in candidates:
                    if path in visible:
                        for other in self.by_key[target]:
                            if (other[2] is None or other[2] == rel(path, root)) and other not in virtual:
                                yield ("C", other)

        # A function no object emits (inlined wherever it is used) sees what its own
        # file sees; one an object emits, what the object's translation unit sees
        # (a header's inline function inlines a function of the .cpp file there).
        for key, defs in definitions.items():
            for cid in self.by_key.get(key, ()):
                for d in defs:
                    for target in named_in(d, sources.visible(d.path)):
                        graph.add(("C", cid), target)
        # A constructor makes the class's members.
        for name, path in class_files.items():
            ctor = f"{name}::{name.split('::')[-1]}"
            members = sources.files[path].class_members.get(name, ())
            for cid in self.by_key.get(ctor, ()):
                for member in members:
                    for target, target_path in by_base.get(member, ()):
                        # A constructor links from wherever it is defined.
                        if target.split("::")[-2:] == [member, member]:
                            for other in self.by_key[target]:
                                graph.add(("C", cid), ("C", other))
        for obj, emitted in emitted_by.items():
            source = source_of(obj.in_tree, root)
            if not source:
                continue
            visible = sources.visible(source)
            for node, key in emitted:
                for d in definitions.get(key, ()):
                    if d.path in visible and d.path != source:
                        for target in named_in(d, visible):
                            graph.add(node, target)


def rel(path, root):
    return os.path.relpath(path, root)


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

    game_objects, test_paths, built = [], [], []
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
                    in_tree = os.path.relpath(path, build)
                    built.append(in_tree)
                    if GAME_OBJECT.match(in_tree):
                        game_objects.append(ObjectFile(path, in_tree))
                    else:
                        test_paths.append(path)
    if not game_objects:
        print("find_unused: no objects; build the tree first", file=sys.stderr)
        return 2

    read_objects(game_objects, with_code=True)
    symbols = Symbols(game_objects)
    graph = Graph()
    roots = object_graph(game_objects, graph, symbols)
    sources = Sources(root)
    candidates = Candidates(root, sources, symbols, graph)
    entries, by_key = candidates.entries, candidates.by_key

    # Names used at namespace or class scope (constants, tables) reach what no object
    # shows: a constexpr function, or an inline one, used in a constant.
    scope_uses = set()
    for f in sources.files.values():
        scope_uses |= f.scope_uses
    for cid, entry in entries.items():
        base = cid[0].split("::")[-1]
        if not entry["symbols"] and base in scope_uses:
            roots.add(("C", cid))
        # A function a macro of its own file names: the functions the macro makes
        # call it.
        for d in candidates.definitions.get(cid[0], ()):
            if base in sources.files[d.path].macro_uses:
                roots.add(("C", cid))
    game_reached = graph.reach(roots)

    # Tests: the symbols their objects name, and the text of tests this tree did not
    # build; a function no object emits, by its name in any test's text.
    test_roots = set()
    for name in read_symbol_names(test_paths):
        node = ("G", plain_symbol(name))
        if node in symbols.info:
            test_roots.add(node)
    with_tests = any(p.startswith("tests/") for p in built)
    unbuilt = [f for f in ("bench", "tests/fuzz") if not any(p.startswith(f + "/") for p in built)]
    if not with_tests:
        unbuilt = ["bench", "tests"]
    unbuilt_tokens = text_tokens(source_files(root, unbuilt))
    test_tokens = text_tokens(source_files(root, ["tests", "bench"]))
    for cid, entry in entries.items():
        base = cid[0].split("::")[-1]
        if base in unbuilt_tokens or (not entry["symbols"] and base in test_tokens):
            # A test that names a function runs its body.
            test_roots.add(("C", cid))
            test_roots.update(entry["symbols"])
    test_reached = graph.reach(test_roots)

    def state_of(cid):
        node = ("C", cid)
        return "used" if node in game_reached else "test" if node in test_reached else "unused"

    # One line per name; overloads in different states, one per overload, and a
    # file's own function beside another's of that name with the file.
    states = {cid: state_of(cid) for cid in entries}
    shown = {}
    for key, cids in by_key.items():
        split = len({states[c] for c in cids}) > 1
        for cid in cids:
            name = key
            if split and cid[1] is not None and len({c[1] for c in cids}) > 1:
                name += cid[1]
            if split and cid[2] is not None and sum(1 for c in cids if c[1] == cid[1]) > 1:
                name = f"{cid[2]}:{name}"
            shown[cid] = name

    # Who reaches each function the game does not: the nearest functions of src/
    # before it, through tables and anything else in between.
    owner = {}
    for cid, entry in entries.items():
        owner[("C", cid)] = cid
        for node in entry["symbols"]:
            owner[node] = cid
    reverse = collections.defaultdict(set)
    for a, targets in graph.edges.items():
        for b in targets:
            reverse[b].add(a)
    callers = {}
    for cid, entry in entries.items():
        if states[cid] == "used":
            continue
        found, seen = set(), set()
        stack = [("C", cid)] + list(entry["symbols"])
        while stack:
            node = stack.pop()
            for before in reverse.get(node, ()):
                if before in seen:
                    continue
                seen.add(before)
                other = owner.get(before)
                if other is None:
                    stack.append(before)
                elif other != cid:
                    found.add(other)
        callers[cid] = found

    header_text = text_tokens(p for p in sources.files if p.endswith((".h", ".hpp", ".inc")))

    def internal(cid):
        return entries[cid]["local"] or cid[0].split("::")[-1] not in header_text

    allowed = read_allowed(allowed_path)
    tests_allowed = read_allowed(tests_path)
    listed = set(allowed) | set(tests_allowed)
    # A file's own helper that only listed functions reach goes with them: it is
    # checked again once they are called or gone.
    covered = set()
    changed = True
    while changed:
        changed = False
        for cid, by in callers.items():
            if cid in covered or shown[cid] in listed or not by or not internal(cid):
                continue
            if all(shown[c] in listed or c in covered for c in by):
                covered.add(cid)
                changed = True

    unused, test_only, used = {}, {}, set()
    for cid, entry in entries.items():
        name = shown[cid]
        if states[cid] == "used":
            used.add(name)
            continue
        if cid in covered or entry["special"]:
            continue
        if entry["header"] and not entry["symbols"]:
            kind = "defined in a header"
        elif not internal(cid):
            kind = "public"
        else:
            kind = "declared in no header"
        by = sorted({shown[c] for c in callers.get(cid, ())})
        note = f"; called by {', '.join(by[:3])}{' ...' if len(by) > 3 else ''}" if by else ""
        (test_only if states[cid] == "test" else unused).setdefault(name, f"{entry['where']} ({kind}{note})")

    failures = 0
    for name in sorted(set(allowed) & set(tests_allowed)):
        print(f"listed twice: {name} ({rel(allowed_path, root)} and {rel(tests_path, root)})")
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
                print(f"misplaced entry: {name} is {state} ({rel(path, root)})")
            else:
                why = "is used" if name in used or name.split("(")[0] in by_key else "no longer exists"
                print(f"stale entry: {name} {why} ({rel(path, root)})")
            failures += 1
    if args.list_tests:
        for name in sorted(test_only):
            print(f"test-only: {name}  {test_only[name]}  {tests_allowed.get(name, '')}".rstrip())
    checked = sum(1 for entry in entries.values() if not entry["special"])
    print(f"find_unused: {checked} functions of src/ checked, {len(unused)} unused "
          f"({sum(1 for n in unused if n in allowed)} allowed), {len(test_only)} reached only by "
          f"tests ({sum(1 for n in test_only if n in tests_allowed)} listed)", file=sys.stderr)
    return 1 if failures else 0


def pick_definition(defs, source, parameters):
    """The definition of a symbol: in its object's source first, and of overloads
    the one whose parameter words the symbol's parameters hold most of."""
    words = re.findall(r"[A-Za-z_]\w*", parameters or "")
    best, score = None, None
    for d in defs:
        mine = (bool(source and d.path == source), sum(1 for w in words if w in d.parameters) -
                sum(1 for w in d.parameters if w not in words) / 100)
        if score is None or mine > score:
            best, score = d, mine
    return best


def source_of(object_path, root):
    """The source an object was compiled from (CMake's <target>.dir/<path>.o layout),
    from the object's path within its tree."""
    m = re.match(r"(src|tests|tools|bench)/(.*?)/?CMakeFiles/[^/]+\.dir/(.*)\.o$", object_path)
    if not m:
        return None
    folder = os.path.join(root, m.group(1), m.group(2))
    path = os.path.normpath(os.path.join(folder, m.group(3)))
    return path if os.path.exists(path) else None


if __name__ == "__main__":
    sys.exit(main())
