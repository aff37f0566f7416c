#!/usr/bin/env python3
"""tools/check_closed.py over a small tree written here: a closed record and the
record that holds it, their writer's files, and a file outside them that takes each
route the compiler lets through (a raw copy or clear, SDL's among them, a
const_cast, a reinterpret_cast, a C cast, a bit_cast or a static_cast through
void * to a writable pointer, a standard algorithm writing through a byte view, a
placement new), each through the ways the tool types a destination. Each is
flagged outside the owner, once a line, allowed inside it; reads, values, open
fields and open records pass; a mark assigned by hand is flagged as a route too;
a closed field or record kept first in a pointer or reference to const, written
through a cast later, is flagged at the write, and so is one assigned after its
declaration or in a branch, kept in a record's member (assigned, designated, a
constructor's, a braced list's, a table's) or in a std::span<const T> whose data()
is cast; the same forms given open fields, and a string's data(), pass; the routes
a hurried engineer takes onto an option from the Options window's code fail naming
that file; a field declared closed outside its record's list fails.

Usage: test_check_closed.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_closed.py")

CLOSED = """#pragma once
#include <cstring>
template <typename T, typename Writer>
class Closed {
 public:
  operator const T &() const { return value_; }
  const T &get() const { return value_; }
 private:
  friend Writer;
  Closed &operator=(const Closed &) = default;
  T value_;
};
#define KELMORAD_CLOSED_FIELD(Record, T, name) Field<T> name;
"""

RECORDS = """#pragma once
#include "store/closed.h"
class KelmWriter;
// clang-format off
#define KELMORAD_KELM_CLOSED(X) \\
  X(Kelm, int, reach)           \\
  X(Kelm, float[3], pos)
// clang-format on
struct Kelm {
  template <typename T>
  using Field = Closed<T, KelmWriter>;
  int open;
  KELMORAD_KELM_CLOSED(KELMORAD_CLOSED_FIELD)
  unsigned guest_mark;
};
// Holds closed records: closed too, owned by their writer.
struct Ziz {
  int round;
  Kelm kelms[4];
};
struct Divir {
  int open[4];
};
using KelmRow = Kelm *;
Kelm *find_kelm(int i);
extern Kelm kelms[8];
"""

WRITER = """#pragma once
#include "store/records.h"
class KelmWriter {
 public:
  static void copy(Kelm *to, const Kelm &from);
};
"""

# Every route, in a function of its own; ROUTED names the line of each by its
# marker comment, with what the tool says of it.
ROUTES = """#include <memory>
#include <new>
#include "store/records.h"
void routes(Kelm *k, const Kelm &other, Ziz *ziz, void *p, const void *q) {
  memcpy(static_cast<void *>(k), &other, sizeof *k);  // raw memcpy
  std::memset(static_cast<void *>(k), 0, sizeof *k);  // raw memset
  memmove(static_cast<void *>(k), &other, sizeof *k);  // raw memmove
  bzero(static_cast<void *>(k), sizeof *k);  // raw bzero
  memcpy(&k->pos, other.pos.get(), sizeof k->pos);  // a closed field
  memset(static_cast<void *>(ziz), 0, sizeof *ziz);  // a holder
  memset(static_cast<void *>(&ziz->kelms[1]), 0, sizeof(Kelm));  // a holder's element
  KelmRow row = find_kelm(2);
  memcpy(static_cast<void *>(row), &other, sizeof other);  // a typedef's pointer
  memcpy(static_cast<void *>(find_kelm(3)), &other, sizeof other);  // a function's result
  auto *found = &kelms[4];
  memset(static_cast<void *>(found), 0, sizeof *found);  // auto
  for (Kelm &each : kelms) memset(static_cast<void *>(&each), 0, sizeof each);  // a range
  memcpy(p, q, sizeof(Kelm));  // an untyped place of a closed record's size
  const_cast<int &>(other.reach.get()) = 3;  // const_cast of a field
  const_cast<Kelm *>(&other)->open = 1;  // const_cast of a record
  reinterpret_cast<int *>(k)[1] = 4;  // reinterpret_cast
  new (k) Kelm{};  // placement new
  std::construct_at(find_kelm(5));  // construct_at
  ziz->kelms[2].guest_mark = 0;  // a mark assigned
  *(int *)&k->reach = 5;  // a C cast of a field
  ((Kelm *)p)->open = 2;  // a C cast to a closed record's type
  unsigned char *bytes = (unsigned char *)(void *)found;  // a C cast through void *
  *std::bit_cast<int *>(&other.reach.get()) = 6;  // bit_cast
  char *view = static_cast<char *>(static_cast<void *>(&ziz->kelms[0]));  // a static_cast through void *
  SDL_memcpy(&kelms[1], &other, sizeof other);  // SDL_memcpy
  SDL_memmove(k, &other, sizeof other);  // SDL_memmove
  SDL_memset(&k->pos, 0, sizeof k->pos);  // SDL_memset
  SDL_memset4(k, 0, sizeof *k / 4);  // SDL_memset4
  SDL_memcpy4(row, &other, sizeof other / 4);  // SDL_memcpy4
  SDL_zero(ziz->kelms[1]);  // SDL_zero
  SDL_zerop(k);  // SDL_zerop
  SDL_zeroa(ziz->kelms);  // SDL_zeroa
  SDL_copyp(found, &other);  // SDL_copyp
  std::fill((char *)k, (char *)k + 4, 0);  // fill
  std::fill_n(reinterpret_cast<std::byte *>(k), sizeof *k, std::byte{});  // fill_n through a byte view
  std::copy(q, q + 4, static_cast<unsigned char *>(static_cast<void *>(k)));  // copy
  std::copy_n(q, 4, (char *)&ziz->kelms[3]);  // copy_n
  std::copy_backward(q, q + 4, (char *)k + 4);  // copy_backward
  std::move(q, q + 4, reinterpret_cast<char *>(&kelms[2]));  // move
  std::transform(q, q + 4, (unsigned char *)k, negate);  // transform
  std::transform(q, q + 4, q, (unsigned char *)k, plus);  // transform of two
  std::generate_n(static_cast<char *>(static_cast<void *>(k)), 4, next_byte);  // generate_n
  std::fill(bytes, bytes + 4, 0);  // a byte pointer kept: its cast above is the route
  const int *kept = &other.reach.get();
  *const_cast<int *>(kept) = 7;  // a field kept as a pointer to const, const_cast
  const float *pos = ziz->kelms[1].pos;
  ((float *)pos)[2] = 1;  // an array field kept, C cast
  const int &held = find_kelm(6)->reach;
  *std::bit_cast<int *>(&held) = 8;  // a field kept as a reference to const, bit_cast
  const auto *also_kept = &kelms[3].reach.get();
  const_cast<int &>(*also_kept) = 9;  // a field kept through auto
  const unsigned char *view_kept = reinterpret_cast<const unsigned char *>(&other);
  std::fill((unsigned char *)view_kept, (unsigned char *)view_kept + 4, 0);  // a record's view kept
  (void)view;
}
// Pointers and views to const kept in a record's members.
struct KeptReach {
  int round;
  const int *reach;
  const float *pos;
};
struct KeptView {
  std::span<const float> pos;
};
class Poker {
 public:
  explicit Poker(const Kelm &k) : reach_(&k.reach.get()) {}
  void poke() { *const_cast<int *>(reach_) = 9; }  // a member given in a constructor, cast in a method
 private:
  const int *reach_;
};
const KeptReach kept_table[] = {{1, nullptr, nullptr}, {2, nullptr, kelms[0].pos}};
const float *kept_global;
void keep_global(const Kelm &k) { kept_global = k.pos; }
void later_routes(Kelm *k, const Kelm &other, bool far) {
  const int *later;
  later = &other.reach.get();
  *const_cast<int *>(later) = 1;  // a pointer assigned after its declaration
  const int *chosen = nullptr;
  if (far) {
    chosen = &k->reach.get();
  }
  *(int *)chosen = 2;  // a pointer assigned in a branch
  const float *either = far ? k->pos.get() : nullptr;
  ((float *)either)[1] = 3;  // a pointer chosen by ?:
  const int &near = far ? other.open : k->reach.get();
  const_cast<int &>(near) = 4;  // a reference chosen by ?:
  if (const int *held = &other.reach.get()) *const_cast<int *>(held) = 5;  // a condition's pointer
  KeptReach listed{0, &other.reach.get(), nullptr};
  *const_cast<int *>(listed.reach) = 4;  // a member given in a braced list
  KeptReach set{};
  set.pos = other.pos;
  const_cast<float *>(set.pos)[0] = 5;  // a member assigned
  KeptReach *named = new KeptReach{.round = 1};
  const_cast<float *>(named->pos)[2] = 6;  // a member given elsewhere, cast through ->
  const_cast<float *>(kept_table[1].pos)[1] = 7;  // a member of a table
  *const_cast<float *>(kept_global) = 8;  // a global assigned in a function
  std::span<const float> view(other.pos.get());
  const_cast<float *>(view.data())[2] = 6;  // a span's data()
  auto made = std::span(k->pos.get());
  ((float *)made.data())[0] = 7;  // a span made in place, C cast
  std::span<const float> assigned;
  assigned = k->pos.get();
  *reinterpret_cast<int *>(const_cast<float *>(assigned.subspan(1).data())) = 8;  // a span assigned, subspan
  KeptView kept_view{k->pos.get()};
  const_cast<float *>(kept_view.pos.data())[1] = 8;  // a span kept in a member
}
struct OpenReach {
  const int *reach;
  std::span<const int> open;
};
void take(Kelm *);
void reads_and_open_ones(Kelm *k, Divir *d, const Kelm &other, void *p, Ziz *ziz) {
  char bytes[sizeof(Kelm)];
  memcpy(bytes, k, sizeof bytes);  // a read
  const char *seen = reinterpret_cast<const char *>(k);  // a read
  const unsigned char *also = (const unsigned char *)k;  // a read
  std::copy(also, also + 4, bytes);  // a read
  int reach = (int)k->reach + static_cast<int>(other.reach);  // a value
  std::uintptr_t at = std::bit_cast<std::uintptr_t>(k);  // a value
  (void)seen, (void)reach, (void)at;
  memset(&k->open, 0, sizeof k->open);  // an open field
  *(int *)&ziz->round = 3;  // an open field
  memset(static_cast<void *>(d), 0, sizeof *d);  // an open record
  std::fill_n((char *)d, sizeof *d, 0);  // an open record
  void *context = static_cast<void *>(k);  // nothing written yet
  Kelm *back = static_cast<Kelm *>(p);  // a callback's context taken back
  (void)context, (void)back, (void)sizeof(Kelm *);
  Kelm copy = std::move(other);  // a copy constructed, nobody's store
  copy_kelms(k, &other, 1);  // a function of the game's own
  const int *open_kept = &k->open;
  *const_cast<int *>(open_kept) = 1;  // an open field kept
  int value_kept = k->reach;
  *(int *)&value_kept = 2;  // a copy of a closed field's value
  const Divir *open_record = d;
  *const_cast<int *>(open_record->open) = 3;  // an open record kept
  const int *later;
  later = &k->open;
  *const_cast<int *>(later) = 4;  // a pointer assigned an open field, a name kept elsewhere from a closed one
  const int *either = ziz ? &ziz->round : &d->open[1];
  *(int *)either = 5;  // a choice of open fields
  OpenReach open_reach{&k->open, d->open};
  *const_cast<int *>(open_reach.reach) = 6;  // a member given an open field
  const_cast<int *>(open_reach.open.data())[0] = 7;  // a span member of an open field
  std::span<const int> open_view(d->open);
  const_cast<int *>(open_view.data())[1] = 8;  // a span of an open field
  std::string text = "kelm";
  FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");  // a string's bytes
  (void)copy, (void)in;
}
"""

FLAGGED = {
    "raw memcpy": "memcpy onto Kelm, a closed record",
    "raw memset": "memset onto Kelm, a closed record",
    "raw memmove": "memmove onto Kelm, a closed record",
    "raw bzero": "bzero onto Kelm, a closed record",
    "a closed field": "memcpy onto a closed field of Kelm",
    "a holder": "memset onto Ziz, a closed record",
    "a holder's element": "memset onto Kelm, a closed record",
    "a typedef's pointer": "memcpy onto Kelm, a closed record",
    "a function's result": "memcpy onto Kelm, a closed record",
    "auto": "memset onto Kelm, a closed record",
    "a range": "memset onto Kelm, a closed record",
    "an untyped place of a closed record's size": "memcpy onto Kelm, a closed record",
    "const_cast of a field": "const_cast onto a closed field of Kelm",
    "const_cast of a record": "const_cast onto Kelm, a closed record",
    "reinterpret_cast": "reinterpret_cast onto Kelm, a closed record",
    "placement new": "placement new onto Kelm, a closed record",
    "construct_at": "construct_at onto Kelm, a closed record",
    "a mark assigned": "mark assignment onto Kelm, a closed record",
    "a C cast of a field": "C cast onto a closed field of Kelm",
    "a C cast to a closed record's type": "C cast onto Kelm, a closed record",
    "a C cast through void *": "C cast onto Kelm, a closed record",
    "bit_cast": "bit_cast onto a closed field of Kelm",
    "a static_cast through void *": "static_cast onto Kelm, a closed record",
    "SDL_memcpy": "SDL_memcpy onto Kelm, a closed record",
    "SDL_memmove": "SDL_memmove onto Kelm, a closed record",
    "SDL_memset": "SDL_memset onto a closed field of Kelm",
    "SDL_memset4": "SDL_memset4 onto Kelm, a closed record",
    "SDL_memcpy4": "SDL_memcpy4 onto Kelm, a closed record",
    "SDL_zero": "SDL_zero onto Kelm, a closed record",
    "SDL_zerop": "SDL_zerop onto Kelm, a closed record",
    "SDL_zeroa": "SDL_zeroa onto Kelm, a closed record",
    "SDL_copyp": "SDL_copyp onto Kelm, a closed record",
    "fill_n through a byte view": "fill_n onto Kelm, a closed record",
    "copy": "copy onto Kelm, a closed record",
    "copy_n": "copy_n onto Kelm, a closed record",
    "copy_backward": "copy_backward onto Kelm, a closed record",
    "fill": "fill onto Kelm, a closed record",
    "move": "move onto Kelm, a closed record",
    "generate_n": "generate_n onto Kelm, a closed record",
    "transform": "transform onto Kelm, a closed record",
    "transform of two": "transform onto Kelm, a closed record",
    "a field kept as a pointer to const, const_cast": "const_cast onto a closed field of Kelm",
    "an array field kept, C cast": "C cast onto a closed field of Kelm",
    "a field kept as a reference to const, bit_cast": "bit_cast onto a closed field of Kelm",
    "a field kept through auto": "const_cast onto a closed field of Kelm",
    "a record's view kept": "fill onto Kelm, a closed record",
    "a member given in a constructor, cast in a method": "const_cast onto a closed field of Kelm",
    "a pointer assigned after its declaration": "const_cast onto a closed field of Kelm",
    "a pointer assigned in a branch": "C cast onto a closed field of Kelm",
    "a pointer chosen by ?:": "C cast onto a closed field of Kelm",
    "a reference chosen by ?:": "const_cast onto a closed field of Kelm",
    "a condition's pointer": "const_cast onto a closed field of Kelm",
    "a member given in a braced list": "const_cast onto a closed field of Kelm",
    "a member assigned": "const_cast onto a closed field of Kelm",
    "a member given elsewhere, cast through ->": "const_cast onto a closed field of Kelm",
    "a member of a table": "const_cast onto a closed field of Kelm",
    "a global assigned in a function": "const_cast onto a closed field of Kelm",
    "a span's data()": "const_cast onto a closed field of Kelm",
    "a span made in place, C cast": "C cast onto a closed field of Kelm",
    "a span assigned, subspan": "reinterpret_cast onto a closed field of Kelm",
    "a span kept in a member": "const_cast onto a closed field of Kelm",
}


OPTIONS = """#pragma once
#include "store/closed.h"
class OptionWriter;
#define KELMORAD_OPTION_CLOSED(X) X(Option, int, value)
struct Option {
  template <typename T>
  using Field = Closed<T, OptionWriter>;
  int id;
  KELMORAD_OPTION_CLOSED(KELMORAD_CLOSED_FIELD)
};
enum OptionId : int { OPTION_HAIR, OPTION_OBJ, OPTION_COUNT };
extern Option option_table[OPTION_COUNT + 1];
"""

# The routes an engineer in a hurry takes to write an option from the Options
# window's code, each a line of its own, with what the tool says of it.
WINDOW_ROUTES = [
    ("*(int *)&option_table[OPTION_HAIR].value = v;", "C cast onto a closed field of Option"),
    ("*std::bit_cast<int *>(&option_table[OPTION_HAIR].value.get()) = v;", "bit_cast onto a closed field of Option"),
    ("SDL_memcpy(&option_table[0], &option_table[1], sizeof option_table[0]);", "SDL_memcpy onto Option, a closed record"),
    ("SDL_zerop(d);", "SDL_zerop onto Option, a closed record"),
    ("std::fill_n(static_cast<unsigned char *>(static_cast<void *>(record)), sizeof *record, 0);",
     "fill_n onto Option, a closed record"),
    ("std::copy_n(bytes, sizeof *record, static_cast<unsigned char *>(static_cast<void *>(record)));",
     "copy_n onto Option, a closed record"),
    # A pointer or reference to const kept in a local first, written through later:
    # the line that writes is named.
    ("const int *kept = &option_table[OPTION_HAIR].value.get();\n"
     "*const_cast<int *>(kept) = v;", "const_cast onto a closed field of Option"),
    ("const int *held = &option_table[OPTION_OBJ].value.get();\n"
     "*(int *)held = v;", "C cast onto a closed field of Option"),
    ("const int &saved = option_table[OPTION_HAIR].value;\n"
     "*std::bit_cast<int *>(&saved) = v;", "bit_cast onto a closed field of Option"),
]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(root):
    done = subprocess.run([sys.executable, TOOL, root, "src"], capture_output=True, text=True)
    return done.returncode, [line for line in done.stdout.splitlines() if not line.startswith("check_closed:")]


class CheckClosedTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        write(self.root, "src/store/closed.h", CLOSED)
        write(self.root, "src/store/records.h", RECORDS)
        write(self.root, "src/store/kelm_writes.h", WRITER)

    def tearDown(self):
        self.dir.cleanup()

    def line_of(self, marker):
        for n, line in enumerate(ROUTES.splitlines(), 1):
            if line.endswith("// " + marker):
                return n
        raise AssertionError(marker)

    def test_every_route_outside_the_owner_is_named_with_its_line(self):
        write(self.root, "src/game/routes.cpp", ROUTES)
        status, lines = run(self.root)
        self.assertEqual(status, 1)
        owners = "(src/store/kelm_writes.h)"
        expected = {f"src/game/routes.cpp:{self.line_of(marker)}: {what}, outside its owner {owners}"
                    for marker, what in FLAGGED.items()}
        self.assertEqual(set(lines), expected)

    def test_the_same_routes_inside_the_owner_pass(self):
        write(self.root, "src/store/kelm_writes.cpp", '#include "store/kelm_writes.h"\n' + ROUTES)
        status, lines = run(self.root)
        self.assertEqual((status, lines), (0, []))

    def test_the_options_windows_hurried_routes_fail_naming_the_file(self):
        write(self.root, "src/options/options.h", OPTIONS)
        write(self.root, "src/options/options.cpp",
              '#include "options/options.h"\nclass OptionWriter {\n public:\n  static void set(int id, int v);\n};\n')
        head = ['#include "options/options.h"',
                "void hurried(int v, Option *d, Option *record, const unsigned char *bytes) {"]
        body, expected = [], []
        owners = "(src/options/options.cpp, src/options/options.h)"
        for statement, what in WINDOW_ROUTES:
            body += ["  " + line for line in statement.split("\n")]
            expected.append(f"src/gui/windows/setup.cpp:{len(head) + len(body)}: {what}, outside its owner {owners}")
        write(self.root, "src/gui/windows/setup.cpp", "\n".join(head + body + ["}"]) + "\n")
        status, lines = run(self.root)
        self.assertEqual(status, 1)
        self.assertEqual(lines, expected)

    def test_a_field_declared_closed_outside_its_list_fails(self):
        write(self.root, "src/game/loose.h",
              '#include "store/records.h"\nstruct Kelmko {\n  int open;\n  Closed<int, KelmWriter> loose;\n};\n')
        status, lines = run(self.root)
        self.assertEqual(status, 1)
        self.assertEqual(lines, ["src/game/loose.h:4: Kelmko::loose is declared closed outside its record's list "
                                 "(KELMORAD_<RECORD>_CLOSED)"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
