#!/usr/bin/env python3
"""tools/check_closed.py over a small tree written here: a closed record and the
record that holds it, their writer's files, and a file outside them that takes each
route the compiler lets through (a raw copy or clear, a const_cast, a
reinterpret_cast, a placement new), each through the ways the tool types a
destination. Each is flagged outside the owner, allowed inside it; reads, open
fields and open records pass; a mark assigned by hand is flagged as a route too;
a field declared closed outside its record's list fails.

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
}
void reads_and_open_ones(Kelm *k, Divir *d, const Kelm &other) {
  char bytes[sizeof(Kelm)];
  memcpy(bytes, k, sizeof bytes);  // a read
  const char *seen = reinterpret_cast<const char *>(k);  // a read
  (void)seen;
  memset(&k->open, 0, sizeof k->open);  // an open field
  memset(static_cast<void *>(d), 0, sizeof *d);  // an open record
  Kelm copy = other;  // a copy constructed, nobody's store
  (void)copy;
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
}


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

    def test_a_field_declared_closed_outside_its_list_fails(self):
        write(self.root, "src/game/loose.h",
              '#include "store/records.h"\nstruct Kelmko {\n  int open;\n  Closed<int, KelmWriter> loose;\n};\n')
        status, lines = run(self.root)
        self.assertEqual(status, 1)
        self.assertEqual(lines, ["src/game/loose.h:4: Kelmko::loose is declared closed outside its record's list "
                                 "(KELMORAD_<RECORD>_CLOSED)"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
