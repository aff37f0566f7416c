#!/usr/bin/env python3
"""Checks that no code reaches a closed record's bytes around its writer.

A store the game's passes draw from keeps its fields closed (src/options/closed.h).
The compiler refuses the plain writes outside the store's writer; it cannot refuse
what C++ lets any program do with any object's bytes, so this tool does, in the
sources it is given (src/ and tests/): raw copies and clears (SDL's too), casts to
a writable pointer or reference (const_cast, reinterpret_cast, std::bit_cast, C
casts, a static_cast of a byte view made through void *), the std:: algorithms
writing through such a view, placement new and std::construct_at, and a thing's
mark assigned by hand. closed.h is the one account of what the compiler refuses,
what this tool catches and what neither sees.

Each route is allowed only in its record's owner: the files of the record's writer
(the header that defines the class and the source of the same name beside it). A
record whose own fields are closed is owned by their writer; one that only holds
closed records (a world's definition, a fighter) by the writer of those, when they
have one.

What is closed comes from the sources themselves: each record lists its closed
fields once, in an X-macro KELMORAD_<RECORD>_CLOSED(X) of lines X(Record, Type,
field), and declares them with KELMORAD_CLOSED_FIELD and its own
`template <typename T> using Field = Closed<T, Writer>` (or an alias of Closed). A
record holding a closed record, directly or in an array, is closed too, and so is a
name declared as one of them (using, typedef). A field declared Closed outside a
list is itself a failure: the lists are the one place.

The tool reads text, not the compiler's tree: it types what a route writes through
the declarations it finds (closed.h names the ways), passes what it cannot type,
and says a line once, by its outermost route. A pointer, reference or view to const
(a std::span<const T>, a string view) is what it is given: at its declaration, by
an assignment in its scope (a branch's too, either side of a ?:), and, kept in a
record's member, wherever in the sources that member is given one.

Usage: check_closed.py <source-dir> [<folder> ...]   (folders default to src tests)
Exit status 0 when nothing reaches a closed record outside its owner; 1 with one
line per route (file:line: what) otherwise; 2 on a usage error.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

# The raw copies and clears, with the index of the argument they write (SDL's
# macros write their argument itself, or what it points to).
RAW_ROUTES = {
    "memcpy": 0, "memmove": 0, "memset": 0, "bzero": 0, "explicit_bzero": 0, "memccpy": 0,
    "__builtin_memcpy": 0, "__builtin_memmove": 0, "__builtin_memset": 0,
    "SDL_memcpy": 0, "SDL_memmove": 0, "SDL_memset": 0, "SDL_memcpy4": 0, "SDL_memset4": 0,
    "SDL_zero": 0, "SDL_zerop": 0, "SDL_zeroa": 0, "SDL_copyp": 0,
    "uninitialized_copy": 2, "uninitialized_copy_n": 2, "uninitialized_move": 2,
    "uninitialized_move_n": 2, "uninitialized_fill": 0, "uninitialized_fill_n": 0,
    "construct_at": 0,
}
# The standard algorithms that write through an iterator, taken only as std::
# calls (the game has copy and move functions of its own): a destination the
# compiler lets through is a byte view of a record (a cast), which they name.
# transform's output stands before its operation, whichever of its two forms.
STD_WRITES = {
    "fill": 0, "fill_n": 0, "generate": 0, "generate_n": 0, "iota": 0, "copy": 2, "copy_n": 2, "copy_if": 2,
    "copy_backward": 2, "move": 2, "move_backward": 2, "reverse_copy": 2, "transform": -2,
}
CASTS = ("const_cast", "reinterpret_cast", "static_cast", "bit_cast")
ROUTE = re.compile(r"\b(?:(" + "|".join(list(RAW_ROUTES) + list(STD_WRITES)) + r")|(" + "|".join(CASTS) +
                   r")|(new))\b\s*([(<]?)")
# A C cast to a pointer or a reference: "(T *)", "(unsigned char *)", "(const T &)".
C_CAST = re.compile(r"\(\s*((?:(?:const|volatile|unsigned|signed|struct|class)\s+)*[A-Za-z_][\w:]*"
                    r"(?:\s*<[^<>;(){}]*>)?(?:\s+(?:const|volatile|char|short|int|long))*\s*[*&][\s*&]*"
                    r"(?:const\s*)?)\)")
QUALIFIED_NAME = re.compile(r"(?:::\s*)?[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*")
# Words a C cast's opening bracket may follow (any other name before it makes the
# brackets a call's, a declaration's or sizeof's).
BEFORE_C_CAST = {"return", "throw", "case", "co_return", "co_yield", "else", "do", "and", "or", "not"}
# A thing's mark assigned by hand (the stores' writers and walks own the marks).
MARK_WRITE = re.compile(r"(?:\.|->)\s*guest_mark\s*=(?!=)")
# A view of what it is made from, read only (std::span<const T>, a string view):
# its data() is a pointer to const onto that thing; VIEW_MADE, one made in place.
VIEW = re.compile(r"\b(?:span|(?:basic_|u8|u16|u32|w)?string_view)\b")
VIEW_MADE = re.compile(r"(?:std\s*::\s*)?(?:(span|(?:basic_|u8|u16|u32|w)?string_view)\s*(?:<[^;]*?>)?|as_bytes)"
                       r"\s*([({])")
EXPRESSION_MARKS = re.compile(r"[()\[\]{};,]")
SCOPE_MARKS = re.compile(r"[(){};]")
LIST_DEFINE = re.compile(r"#\s*define\s+(KELMORAD_\w+_CLOSED)\s*\(\s*X\s*\)((?:[^\n]*\\\n)*[^\n]*)")
LIST_ENTRY = re.compile(r"\bX\s*\(\s*(\w+)\s*,\s*([^,()]+?)\s*,\s*(\w+)\s*\)")
LIST_USE = re.compile(r"\b(KELMORAD_\w+_CLOSED)\s*\(\s*KELMORAD_CLOSED_FIELD\s*\)")
STRUCT = re.compile(r"\b(struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^{;()]*)?\{")
CLOSED_ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*Closed\s*<\s*T\s*,\s*(\w+)\s*>\s*;")
FIELD_ALIAS = re.compile(r"\busing\s+Field\s*=\s*(\w+)\s*<\s*T\s*(?:,\s*(\w+)\s*)?>\s*;")
# The type of a declaration ending just before a name: "<type> [const] [*&] [const]".
DECLARED_TYPE = re.compile(r"(?:^|[;{}(,]|\s)((?:(?:const|static|extern|constexpr|inline)\s+)*[A-Za-z_][\w:]*"
                           r"(?:\s*<[^<>;(){}]*>)?)\s*(?:const\s*)?[*&]*\s*(?:const\s+)?$")
WRITER_CLASS = re.compile(r"\bclass\s+(\w+)\s*\{")
# Words that stand before a name as a declaration's type would, and are none.
NOT_TYPES = {"return", "delete", "new", "goto", "case", "else", "do", "sizeof", "alignof", "throw", "co_return",
             "operator", "typeid", "decltype", "not", "and", "or"}
KEYWORDS = {"const", "volatile", "static", "inline", "constexpr", "constinit", "extern", "unsigned", "signed",
            "struct", "class", "mutable", "thread_local", "typename", "auto", "register"}


LEXEMES = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s"]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|(?<![\w\'])\'(?:\\.|[^\'\\\n])+\'',
                     re.S)


def word(name, not_after=r"\w"):
    """A pattern of name as a whole word (nor after not_after), its letters first:
    a pattern that starts with a look-behind or \\b is tried at every place of the
    some 9 MB the sources are, one that starts with letters is not."""
    return re.escape(name) + r"\b(?<!" + not_after + re.escape(name) + ")"


def strip_code(text):
    """The text with comments, strings and characters blanked (lines kept)."""
    return LEXEMES.sub(lambda m: "\n".join(" " * len(line) for line in m.group(0).split("\n")), text)


def balanced(text, start, open_c="(", close_c=")"):
    """The index just past the bracket closing the one at start, or -1."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_c:
            depth += 1
        elif text[i] == close_c:
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


def split_args(text):
    """Top-level comma-separated parts of an argument list's inside."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1 if c != "<" or re.match(r"[\w:]", text[i - 1:i] or " ") else 0
        elif c in ")]}>":
            depth -= 1 if c != ">" or (depth > 0 and text[i - 1:i] != "-") else 0
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    parts.append(text[start:].strip())
    return parts


def base_name(type_text):
    """The record a declared type names (its last identifier that is no keyword),
    and the first template argument's, for unique_ptr<T>, array<T, N> and the like."""
    inner = None
    m = re.search(r"<\s*(?:const\s+)?([\w:]+)", type_text)
    if m:
        inner = m.group(1).split("::")[-1]
    plain = re.sub(r"<.*>", "", type_text)
    names = [w for w in re.findall(r"[A-Za-z_]\w*", plain) if w not in KEYWORDS and w != "std"]
    return (names[-1] if names else None), inner


class Tree:
    """What the sources declare: closed-field lists, records, names and owners."""

    def __init__(self, root, folders):
        self.root = root
        self.files = {}
        for folder in folders:
            for dirpath, _, names in os.walk(os.path.join(root, folder)):
                for name in sorted(names):
                    if name.endswith(SOURCE_SUFFIXES):
                        path = os.path.join(dirpath, name)
                        with open(path, encoding="utf-8", errors="replace") as f:
                            self.files[os.path.relpath(path, root)] = strip_code(f.read())
        self.problems = []
        self.lists = {}        # list macro -> (record, [(type, field)], file)
        self.structs = {}      # record -> {member: (type text, closed field?)}
        self.struct_files = {}  # record -> the file that defines it
        self.field_writer = {}  # record -> the writer of its own closed fields
        self.closed_aliases = {"Closed": None}  # alias of Closed -> writer (None: given)
        self.writer_files = {}  # writer -> its files
        self.aliases = {}      # name -> record it names
        self.functions = {}    # function -> record its result points to or is
        self.header_names = {}  # name -> its one declaration in the headers (None: none, or several)
        self.member_order = {}  # record -> its members in declaration order (what a braced list fills)
        self.kept_members = {}  # (record, member) -> what a pointer or view member holds
        self.typers = {}
        self.read_lists()
        self.read_structs()
        self.read_names()
        self.closed = self.closed_records()

    def line_of(self, path, at):
        return self.files[path].count("\n", 0, at) + 1

    def read_lists(self):
        self.stems = {}
        for path in self.files:
            self.stems.setdefault(os.path.splitext(path)[0], []).append(path)
        for path, text in self.files.items():
            for m in CLOSED_ALIAS.finditer(text) if "Closed" in text else ():
                self.closed_aliases[m.group(1)] = m.group(2)
            for m in WRITER_CLASS.finditer(text):
                self.writer_files.setdefault(m.group(1), set()).add(path)
            for m in LIST_DEFINE.finditer(text) if "_CLOSED(" in text else ():
                entries = LIST_ENTRY.findall(m.group(2))
                records = {r for r, _, _ in entries}
                if len(records) != 1:
                    self.problems.append(f"{path}:{self.line_of(path, m.start())}: {m.group(1)} lists no record, "
                                         f"or more than one")
                    continue
                self.lists[m.group(1)] = (records.pop(), [(t.strip(), f) for _, t, f in entries], path)

    def read_structs(self):
        for path, text in self.files.items():
            for m in STRUCT.finditer(text):
                end = balanced(text, m.end() - 1, "{", "}")
                if end < 0:
                    continue
                name, body = m.group(2), text[m.end():end - 1]
                self.struct_files.setdefault(name, path)
                members = self.structs.setdefault(name, {})
                fa = FIELD_ALIAS.search(body)
                if fa:
                    writer = fa.group(2) or self.closed_aliases.get(fa.group(1))
                    if writer:
                        self.field_writer[name] = writer
                for use in LIST_USE.finditer(body):
                    listed = self.lists.get(use.group(1))
                    if not listed or listed[0] != name:
                        self.problems.append(f"{path}:{self.line_of(path, m.end() + use.start())}: {name} expands "
                                             f"{use.group(1)}, which is not its list")
                        continue
                    for type_text, field in listed[1]:
                        members[field] = (type_text, True)
                # Members: the body's own statements, nested blocks (bodies of member
                # functions, nested records) left out.
                flat, depth = [], 0
                for c in body:
                    if c == "{":
                        depth += 1
                        if depth == 1:
                            flat.append(";")
                    elif c == "}":
                        depth -= 1
                    elif depth == 0:
                        flat.append(c)
                offset = m.end()
                for statement in "".join(flat).split(";"):
                    self.read_member(path, name, members, statement, offset)
                    offset += len(statement) + 1

    def read_member(self, path, record, members, statement, offset):
        s = re.sub(r"\b(public|private|protected)\s*:", " ", statement)
        s = re.sub(r"=[^,]*|:\s*\d+\s*$", "", s).strip()
        use = LIST_USE.fullmatch(s)
        if use and use.group(1) in self.lists:
            self.member_order.setdefault(record, []).extend(f for _, f in self.lists[use.group(1)][1])
        if not s or "(" in s or "operator" in s or s.startswith(("using", "template", "typedef", "friend", "static_assert", "#",
                                              "enum", "KELMORAD_", "return")):
            return
        declarators = split_args(s)
        m = re.match(r"(.*?)\b([A-Za-z_]\w*)\s*((?:\[[^\]]*\]\s*)*)$", declarators[0], re.S)
        if not m or not m.group(1).strip():
            return
        type_text = m.group(1).strip()
        head = base_name(type_text)[0]
        if head in self.closed_aliases or head == "Field":
            line = self.line_of(path, offset + len(statement) - len(statement.lstrip()))
            self.problems.append(f"{path}:{line}: {record}::{m.group(2)} is declared closed outside its record's "
                                 f"list (KELMORAD_<RECORD>_CLOSED)")
        names = [m.group(2)] + [re.sub(r"[\s*&]|\[.*", "", d) for d in declarators[1:]]
        for field in names:
            if field:
                members.setdefault(field, (type_text, False))
                if not re.match(r"(static|constexpr)\b", s):
                    self.member_order.setdefault(record, []).append(field)

    def read_names(self):
        decl = re.compile(r"\busing\s+(\w+)\s*=\s*([\w:<>, ]+?)\s*[*&]*\s*;"
                          r"|\btypedef\s+([\w:<>, ]+?)\s*[*&]*\s*(\w+)\s*;")
        for text in self.files.values():
            for m in decl.finditer(text):
                alias, target = (m.group(1), m.group(2)) if m.group(1) else (m.group(4), m.group(3))
                self.aliases.setdefault(alias, base_name(target)[0])
        # Functions whose result is a record or points to one (the records are
        # CamelCase, the functions snake_case).
        func = re.compile(r"\b([A-Z]\w*)\s*[*&]?\s*\b([a-z_]\w*)\s*\(")
        for path, text in self.files.items():
            if not path.endswith(".h"):
                continue
            for m in func.finditer(text):
                self.functions.setdefault(m.group(2), (m.group(1), None))

    def resolve(self, name):
        seen = set()
        while name in self.aliases and name not in self.structs and name not in seen:
            seen.add(name)
            name = self.aliases[name]
        return name

    def closed_records(self):
        """Every closed record and its owners' files."""
        owners = {}
        for record, writer in self.field_writer.items():
            if any(closed for _, closed in self.structs.get(record, {}).values()):
                owners[record] = self.files_of(writer)
        changed = True
        while changed:
            changed = False
            for record, members in self.structs.items():
                if record in owners:
                    continue
                held = [self.resolve(base_name(t)[0]) for t, _ in members.values() if not t.endswith("*")]
                held = [h for h in held if h in owners]
                if held:
                    common = set.intersection(*(owners[h] for h in held))
                    owners[record] = common
                    changed = True
        return owners

    def files_of(self, writer):
        found = set()
        for path in self.writer_files.get(writer, ()):
            found |= set(self.stems[os.path.splitext(path)[0]])
        return found

    def typer(self, path):
        if path not in self.typers:
            self.typers[path] = FileTyper(self, path)
        return self.typers[path]

    def kept_member(self, record, member):
        """(record, closed field?) of the closed thing a record's pointer, reference
        or view member to const is given anywhere in the sources, (None, False) when
        none: what a cast of the member writes."""
        key = (record, member)
        if key not in self.kept_members:
            self.kept_members[key] = (None, False)  # a member given itself types as nothing
            for path, text in self.files.items():
                if member not in text and record not in text:
                    continue
                typer = self.typer(path)
                for at, value, holder in self.stores_into(path, record, member):
                    found = typer.type_of(value, at, 1)
                    # The value first, the holder's type only for a closed one: most
                    # values are open, and typing costs.
                    if found[0] in self.closed and (holder is None or
                                                    typer.type_of(holder, at, 1)[0] in (record, None)):
                        self.kept_members[key] = found
                        return found
        return self.kept_members[key]

    def stores_into(self, path, record, member):
        """Each (offset, value, holder or None) a file gives a record's member:
        assigned (x.m = v, p->m = v: the holder x or *p), designated (.m = v), a
        constructor's (: m(v), m{v}) and a braced list's own place (Record r{a, v},
        Record r = {...}, Record{...}, a table of them)."""
        text = self.files[path]
        if member in text:
            for m in re.compile(word(member) + r"\s*(=(?!=)|[({])").finditer(text):
                ahead = text[max(0, m.start() - 80):m.start()]
                reached = re.search(r"(\.|->)\s*$", ahead)
                if m.group(1) == "=":
                    if reached:
                        at = m.start() - len(reached.group(0))
                        start = expression_start(text, at)
                        holder = text[start:at] if start < at else None
                    elif re.search(r"[,{]\s*$", ahead):
                        holder = None
                    else:
                        continue
                elif not reached and re.search(r"(?<!:)[:,]\s*$", ahead) and not re.search(r"[\w.>:]$", ahead):
                    holder = None
                else:
                    continue
                yield m.end(), text[m.end():expression_end(text, m.end())], holder
        if record not in text or member not in self.member_order.get(record, ()):
            return
        index = self.member_order[record].index(member)
        for m in re.compile(word(record) + r"(\s+\w+)?\s*((?:\[[^\]]*\]\s*)+)?(=\s*)?\{").finditer(text):
            # Not the record's own definition, nor a class derived from it.
            if re.search(r"(?:\b(?:struct|class|union|enum|public|private|protected|virtual)\s+|(?<!:):\s*|::)$",
                         text[max(0, m.start() - 40):m.start()]):
                continue
            end = balanced(text, m.end() - 1, "{", "}")
            if end < 0:
                continue
            lists = [(m.end(), text[m.end():end - 1])]
            if m.group(3):  # a table: each of its braced elements is a record's list
                lists = [(m.end() + e.start() + 1, e.group(0)[1:-1]) for e in
                         re.finditer(r"\{[^{}]*\}", text[m.end():end - 1])]
            for at, inside in lists:
                values = split_args(inside)
                if index < len(values) and not values[index].startswith("."):
                    yield at, values[index], None


class FileTyper:
    """Types expressions of one file: the record an expression is, or points to, and
    whether it is a closed field of one."""

    def __init__(self, tree, path):
        self.tree = tree
        self.path = path
        self.text = tree.files[path]
        self.near = [p for p in tree.stems[os.path.splitext(path)[0]] if p != path]

    def declared(self, name, before):
        """The type text of name's nearest declaration before the place, else anywhere
        in this file or its header; a declaration is "<type> [*&] name" followed by
        one of ;=,)[{: , "auto [*&] name = <init>;" or "for (<type> [&] name : <range>)"."""
        occurrence = re.compile(word(name))

        def search(path, limit):
            text = self.tree.files[path]
            best = None
            for m in occurrence.finditer(text, 0, limit):
                before_text = text[max(0, m.start() - 160):m.start()]
                d = DECLARED_TYPE.search(before_text)
                after = re.match(r"\s*(\[[^\]]*\])?\s*([;=,)\[{:(])", text[m.end():m.end() + 200])
                if not d or not after:
                    continue
                type_text, opener, value_at = d.group(1), after.group(2), m.end() + after.end()
                head = base_name(type_text)[0]
                value = text[value_at:expression_end(text, value_at)].strip() if opener in "=({" else ""
                if re.sub(r"\b(?:const|volatile|static|constexpr)\b|\s", "", type_text) == "auto":
                    if opener == "=" and value:
                        best = (m.start(), "auto", value)
                    continue
                if head in NOT_TYPES or head is None:
                    continue
                ranged = re.match(r"\s*:\s*([^)]+)\)", text[m.end():m.end() + 200])
                kept = VIEW.search(type_text) or (re.search(r"[*&]", before_text[d.end(1):]) and re.search(
                    r"\bconst\b", re.split(r"[;{}(),]", before_text)[-1]))
                if ranged and re.search(r"\bfor\s*\(\s*[^;]*$", before_text):
                    best = (m.start(), "for", (type_text, ranged.group(1)))
                elif kept:
                    # A pointer, reference or view to const: it is what it was given,
                    # where it is declared (= v, (v), {v}) or assigned in its scope
                    # after (a branch's p = v too), a member wherever its record is
                    # given one (a closed field kept as a const int *, written
                    # through a cast later). A writable one came from a route of its
                    # own, said where it was taken.
                    best = (m.start(), "kept", (type_text, value_at, value))
                elif opener != "(":
                    best = (m.start(), "decl", type_text)
            if best and best[1] == "kept":
                at, _, (type_text, value_at, value) = best
                values = [(path, value_at, value)] if value else []
                values += self.assigned(path, name, value_at, scope_end(text, at))
                best = (at, "kept", (type_text, values, enclosing_record(text, at)))
            return best

        for path, limit in ((self.path, before), (self.path, len(self.text))) + tuple(
                (p, len(self.tree.files[p])) for p in self.near):
            found = search(path, limit)
            if found:
                return found
        # A global (or a member) declared in a header: taken when every header that
        # declares the name agrees on its type; a global pointer or view to const
        # is what it is assigned in any file.
        if name not in self.tree.header_names:
            kinds, found_one = set(), None
            for path, text in self.tree.files.items():
                if path.endswith(".h") and name in text:
                    found = search(path, len(text))
                    if found and found[1] in ("decl", "kept"):
                        kinds.add(base_name(found[2] if found[1] == "decl" else found[2][0])[0])
                        found_one = found
            if len(kinds) == 1 and found_one[1] == "kept" and not found_one[2][2]:
                type_text, values, _ = found_one[2]
                values = values + [v for path, text in self.tree.files.items() if name in text
                                   for v in self.assigned(path, name, 0, len(text))]
                found_one = (found_one[0], "kept", (type_text, values, None))
            self.tree.header_names[name] = found_one if len(kinds) == 1 else None
        return self.tree.header_names[name]

    def assigned(self, path, name, start, end):
        """Each (path, offset, value) name is assigned between start and end."""
        text = self.tree.files[path]
        return [(path, m.end(), text[m.end():expression_end(text, m.end())].strip()) for m in
                re.compile(word(name, r"[\w.>:]") + r"\s*=(?!=)").finditer(text, start, end)]

    def type_of(self, expr, at, depth=0):
        """(record, closed field?) of what expr is or points to; record None: unknown."""
        e = expr.strip()
        if depth > 12 or not e:
            return None, False
        while e.startswith("(") and balanced(e, 0) == len(e):
            e = e[1:-1].strip()
        m = re.match(r"(?:std\s*::\s*)?(?:static_cast|reinterpret_cast|const_cast|bit_cast)\s*<", e)
        if m:
            close = self.template_end(e, m.end() - 1)
            if close > 0 and e[close:].lstrip().startswith("("):
                start = e.index("(", close)
                if balanced(e, start) == len(e):
                    return self.type_of(e[start + 1:-1], at, depth + 1)
        m = re.match(r"std\s*::\s*addressof\s*\(", e)
        if m and balanced(e, m.end() - 1) == len(e):
            return self.type_of(e[m.end():-1], at, depth + 1)
        m = C_CAST.match(e)
        if m and e[m.end():].strip():
            return self.type_of(e[m.end():], at, depth + 1)
        if e[0] in "&*":
            return self.type_of(e[1:], at, depth + 1)
        # A choice: either branch, a closed one first.
        branches = ternary_branches(e)
        if branches:
            typed = [self.type_of(b, at, depth + 1) for b in branches]
            return next((t for t in typed if t[0] in self.tree.closed), next((t for t in typed if t[0]), typed[0]))
        # A view made of something (std::span(v), std::span<const T>{v, n},
        # std::as_bytes(s)): that thing.
        m = VIEW_MADE.match(e)
        if m:
            end = balanced(e, m.end() - 1, e[m.end() - 1], ")" if e[m.end() - 1] == "(" else "}")
            if end == len(e):
                record, field = self.type_of(split_args(e[m.end():-1])[0], at, depth + 1)
                if record in self.tree.closed or not m.group(1):
                    return record, field
        # Pointer arithmetic: the left operand.
        top = self.top_level_split(e, "+-")
        if top is not None:
            return self.type_of(e[:top], at, depth + 1)
        # Postfix: the last [], (), . or -> at the top level.
        if e.endswith("]"):
            start = self.opening(e, len(e) - 1, "[", "]")
            if start > 0:
                record, _ = self.type_of(e[:start], at, depth + 1)
                return record, False
        if e.endswith(")"):
            start = self.opening(e, len(e) - 1, "(", ")")
            if start > 0:
                callee = e[:start].strip()
                m = re.match(r"(.*?)\s*(\.|->)\s*(get|data|begin|operator->|subspan)$", callee, re.S)
                if m:
                    return self.type_of(m.group(1), at, depth + 1)
                m = re.match(r"(?:[\w:]*::)?(\w+)\s*<\s*(?:const\s+)?([\w:]+)", callee)
                if m and not re.search(r"[.>]\s*\w+\s*<", callee):
                    name = self.tree.resolve(m.group(2).split("::")[-1])
                    if name in self.tree.structs:
                        return name, False
                m = re.match(r"(?:[\w:]*::)?(\w+)$", callee)
                if m:
                    record, inner = self.function(m.group(1))
                    record = self.tree.resolve(record) if record else None
                    if record in self.tree.structs:
                        return record, False
                    inner = self.tree.resolve(inner) if inner else None
                    return (inner, False) if inner in self.tree.structs else (None, False)
                return None, False
        m = re.match(r"(.*\S)\s*(\.|->)\s*(\w+)$", e, re.S)
        if m:
            record, _ = self.type_of(m.group(1), at, depth + 1)
            members = self.tree.structs.get(record)
            if not members or m.group(3) not in members:
                return None, False
            type_text, closed = members[m.group(3)]
            head, inner = base_name(type_text)
            head = self.tree.resolve(head)
            if closed:
                return record, True
            if head in self.tree.structs:
                return head, False
            inner = self.tree.resolve(inner) if inner else None
            if inner in self.tree.structs:
                return inner, False
            # A pointer, reference or view to const kept in a member: what the
            # record's member is given anywhere.
            if VIEW.search(type_text) or re.match(r"[^*&]*\bconst\b[^*&]*[*&]", type_text):
                return self.tree.kept_member(record, m.group(3))
            return None, False
        m = re.match(r"(?:::)?([A-Za-z_]\w*)$", e)
        if m:
            if m.group(1) == "this":
                return None, False
            found = self.declared(m.group(1), at)
            if not found:
                return None, False
            where, kind, d = found
            if kind == "auto":
                return self.type_of(d, where, depth + 1)
            if kind == "kept":
                # Declared as a record's type, it is that record; else (an int *,
                # a const char * view, a span) whatever it is given, the first of
                # its values that is in a closed one.
                type_text, values, holder = d
                if self.tree.resolve(base_name(type_text)[0]) not in self.tree.structs:
                    for path, value_at, value in values:
                        record, field = self.tree.typer(path).type_of(value, value_at, depth + 1)
                        if record in self.tree.closed:
                            return record, field
                    if holder:
                        record, field = self.tree.kept_member(holder, m.group(1))
                        if record in self.tree.closed:
                            return record, field
                d = type_text
            if kind == "for":
                head = self.tree.resolve(base_name(d[0])[0])
                if head in self.tree.structs:
                    return head, False
                return self.type_of(d[1] + "[0]", where, depth + 1) if d[0].strip() == "auto" else (None, False)
            head, inner = base_name(d)
            head = self.tree.resolve(head)
            if head in self.tree.structs:
                return head, False
            inner = self.tree.resolve(inner) if inner else None
            return (inner, False) if inner in self.tree.structs else (None, False)
        return None, False

    def function(self, name):
        """(record, None) of what function name returns, declared in this file or a
        header."""
        for text in (self.text, *(self.tree.files[p] for p in self.near)):
            m = re.search(r"\b([A-Z]\w*)\s*[*&]?\s*\b" + re.escape(name) + r"\s*\(", text)
            if m:
                return m.group(1), None
        return self.tree.functions.get(name, (None, None))

    @staticmethod
    def template_end(text, start):
        depth = 0
        for i in range(start, len(text)):
            if text[i] == "<":
                depth += 1
            elif text[i] == ">":
                depth -= 1
                if depth == 0:
                    return i + 1
        return -1

    @staticmethod
    def opening(text, end, open_c, close_c):
        depth = 0
        for i in range(end, -1, -1):
            if text[i] == close_c:
                depth += 1
            elif text[i] == open_c:
                depth -= 1
                if depth == 0:
                    return i
        return -1

    @staticmethod
    def top_level_split(text, ops):
        depth = 0
        for i in range(len(text) - 1, 0, -1):
            c = text[i]
            if c in ")]":
                depth += 1
            elif c in "([":
                depth -= 1
            elif depth == 0 and c in ops and text[i - 1] not in "-+<>=!&|*/" and text[i + 1:i + 2] not in (">",):
                left = text[:i].rstrip()
                if left and (left[-1].isalnum() or left[-1] in ")]_"):
                    return i
        return None


def writable(target, void_too=True):
    """Whether a cast's type writes: a pointer or reference with no const before
    its first * or & (a void * writes nothing until it is cast again, unless
    void_too)."""
    m = re.match(r"([^*&]*)([*&][\s*&]*(?:const\s*)?)$", target.strip())
    if not m or re.search(r"\bconst\b", m.group(1)):
        return False
    return void_too or re.sub(r"\b(?:volatile|std|::)\b|\s", "", m.group(1)) != "void"


def routes_in(tree, path):
    """Each (offset, route, destination or cast operand, the rest: the other
    arguments, a cast's or a new's type) of a file."""
    text = tree.files[path]
    for m in ROUTE.finditer(text):
        # A call of the name (not a member's of the same name), a cast, a new with a
        # place; an algorithm only as std::'s.
        if m.group(4) != ("<" if m.group(2) else "(") or (m.group(1) and text[max(0, m.start() - 1)] in ".>"):
            continue
        if m.group(1) in STD_WRITES and not re.search(r"\bstd\s*::\s*$", text[max(0, m.start() - 40):m.start()]):
            continue
        if m.group(1):
            end = balanced(text, m.end() - 1)
            if end < 0:
                continue
            args = split_args(text[m.end():end - 1])
            index = RAW_ROUTES.get(m.group(1), STD_WRITES.get(m.group(1)))
            index = index if index >= 0 else len(args) + index
            if 0 <= index < len(args):
                yield m.start(), m.group(1), args[index], " ".join(args[index + 1:])
        elif m.group(2):
            close = FileTyper.template_end(text, m.end() - 1)
            if close < 0:
                continue
            target = text[m.end():close - 1]
            paren = text.find("(", close)
            if paren < 0 or text[close:paren].strip():
                continue
            end = balanced(text, paren)
            if end < 0:
                continue
            # A cast to a pointer or reference to const only reads; a static_cast
            # to void * writes nothing yet (what it is handed to is a route of its
            # own), and one back from it is how a callback takes its context.
            if m.group(2) != "const_cast" and not writable(target, m.group(2) != "static_cast"):
                continue
            yield m.start(), m.group(2), text[paren + 1:end - 1], target
        else:
            end = balanced(text, m.end() - 1)
            if end < 0:
                continue
            place = text[m.end():end - 1].strip()
            if not place:
                continue
            if re.fullmatch(r"(std\s*::\s*)?nothrow", place):
                continue
            after = re.match(r"\s*([\w:]+)", text[end:])
            yield m.start(), "placement new", place, after.group(1) if after else ""
    if "(" in text:
        for m in C_CAST.finditer(text):
            ahead = text[max(0, m.start() - 40):m.start()]
            before = re.search(r"(\w+|\S)\s*$", ahead)
            if before and (before.group(1)[-1] in ")]>" or re.search(r"\boperator\W*$", ahead) or
                           (re.match(r"\w", before.group(1)) and before.group(1) not in BEFORE_C_CAST)):
                continue
            end = operand_end(text, m.end())
            if end > m.end() and writable(m.group(1), False):
                yield m.start(), "C cast", text[m.end():end], m.group(1)
    if "guest_mark" in text:
        for m in MARK_WRITE.finditer(text):
            start = expression_start(text, m.start())
            yield start, "mark assignment", text[start:m.start()], ""


def expression_end(text, start):
    """Where an expression from start ends: at a ; or , outside its brackets, or at
    a bracket that closes one opened before it."""
    depth = 0
    for m in EXPRESSION_MARKS.finditer(text, start):
        c = m.group(0)
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return m.start()
            depth -= 1
        elif depth == 0:
            return m.start()
    return len(text)


def scope_end(text, at):
    """Where the scope of a name declared at `at` ends: a parameter's, or a
    condition's, with the body or the statement after its brackets; a block's with
    its block."""
    start = max(text.rfind(c, 0, at) for c in ";{}") + 1
    parens = text.count("(", start, at) - text.count(")", start, at)
    bracketed = parens > 0
    depth = 0
    for m in SCOPE_MARKS.finditer(text, at):
        c = m.group(0)
        if c in "()":
            parens += 1 if c == "(" else -1
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth < 0 or (bracketed and depth == 0 and parens <= 0):
                return m.end()
        elif bracketed and depth == 0 and parens <= 0:
            return m.end()
    return len(text)


def enclosing_record(text, at):
    """The record whose body holds the place (a member's declaration), or None."""
    depth = 0
    for m in reversed(list(re.finditer(r"[{}]", text[:at]))):
        depth += 1 if m.group(0) == "}" else -1
        if depth < 0:
            record = re.search(r"\b(?:struct|class)\s+(\w+)[^;{}()]*$", text[max(0, m.start() - 200):m.start()])
            return record.group(1) if record else None
    return None


def ternary_branches(e):
    """The two branches of a choice (c ? a : b) at the top level of e, or None."""
    depth, asked, question = 0, 0, None
    for i, c in enumerate(e):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c == "?":
            asked += 1
            question = i if question is None else question
        elif depth == 0 and c == ":" and asked and e[i - 1:i] != ":" and e[i + 1:i + 2] != ":":
            asked -= 1
            if not asked:
                return e[question + 1:i], e[i + 1:]
    return None


def operand_end(text, start):
    """Where the operand of a C cast ending at start ends: its prefixes (&, *, more
    C casts), a name, a bracketed expression or a named cast, then its postfix
    parts ([], (), ., ->); start itself when none follows."""
    i = start
    while True:
        while i < len(text) and text[i].isspace():
            i += 1
        cast = C_CAST.match(text, i)
        if cast:
            i = cast.end()
        elif text[i:i + 1] in ("&", "*") and text[i:i + 2] != "&&":
            i += 1
        else:
            break
    m = QUALIFIED_NAME.match(text, i)
    if m:
        i = m.end()
        if re.match(r"\s*<", text[i:]) and m.group(0).endswith("_cast"):
            close = FileTyper.template_end(text, text.index("<", i))
            if close < 0:
                return start
            i = close
    elif text[i:i + 1] == "(":
        i = balanced(text, i)
        if i < 0:
            return start
    else:
        return start
    while True:
        m = re.match(r"\s*(\(|\[|\.|->)", text[i:])
        if not m:
            return i
        at = i + m.end() - len(m.group(1))
        if m.group(1) in "([":
            i = balanced(text, at, m.group(1), ")" if m.group(1) == "(" else "]")
            if i < 0:
                return start
        else:
            field = re.match(r"\s*[A-Za-z_]\w*", text[at + len(m.group(1)):])
            if not field:
                return at
            i = at + len(m.group(1)) + field.end()


def expression_start(text, end):
    """Where the postfix expression ending at end begins (names, ., ->, [], ())."""
    i = end
    while i > 0:
        c = text[i - 1]
        if c.isalnum() or c in "_:":
            i -= 1
        elif c in ")]":
            depth = 0
            while i > 0:
                i -= 1
                depth += {")": 1, "]": 1, "(": -1, "[": -1}.get(text[i], 0)
                if depth == 0:
                    break
        elif c == "." or (c == ">" and text[i - 2:i] == "->"):
            i -= 1 if c == "." else 2
        elif c.isspace() and text[:i].rstrip()[-1:] in (".", ">") and text[:i].rstrip()[-2:] != "=>":
            i = len(text[:i].rstrip())
        else:
            break
    return i


def check(tree):
    problems = list(tree.problems)
    for path in sorted(tree.files):
        said = set()
        # In the order they stand: where one route is taken inside another (a byte
        # view cast for std::fill_n), the line is said once, by the outer.
        for at, route, operand, extra in sorted(routes_in(tree, path), key=lambda r: r[0]):
            line = tree.line_of(path, at)
            if line in said:
                continue
            record, field = tree.typer(path).type_of(operand, at)
            if record not in tree.closed:
                # The operand untyped: a raw copy of sizeof(<record>) bytes, or a cast
                # other than a static_cast (a callback's context taken back from
                # void *), or a placement new, that names a closed record's type.
                record, field = None, False
                if route in RAW_ROUTES or route in STD_WRITES:
                    sized = re.search(r"\bsizeof\s*\(\s*(\w+)\s*\)", extra)
                    if sized and tree.resolve(sized.group(1)) in tree.closed:
                        record = tree.resolve(sized.group(1))
                elif route != "static_cast":
                    names = [tree.resolve(w) for w in re.findall(r"[A-Za-z_]\w*", extra)]
                    record = next((n for n in names if n in tree.closed), None)
            if record is None:
                continue
            owners = tree.closed[record]
            if path in owners:
                continue
            what = f"a closed field of {record}" if field else f"{record}, a closed record"
            where = ", ".join(sorted(owners)) or "none: route it through its fields' writers"
            said.add(line)
            problems.append(f"{path}:{line}: {route} onto {what}, outside its owner ({where})")
    return problems


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    root = argv[1]
    folders = argv[2:] or ["src", "tests"]
    tree = Tree(root, folders)
    if not tree.closed:
        print("check_closed: no closed record found (no KELMORAD_<RECORD>_CLOSED list)", file=sys.stderr)
        return 2
    problems = check(tree)
    for line in problems:
        print(line)
    sys.stdout.flush()
    if problems:
        print(f"check_closed: {len(problems)} route(s) around a closed record's writer", file=sys.stderr)
        return 1
    print(f"check_closed: {len(tree.closed)} closed records, reached raw only by their owners")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
