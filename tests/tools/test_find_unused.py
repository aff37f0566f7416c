#!/usr/bin/env python3
"""tools/find_unused.py over a tree of small objects compiled here, laid out as CMake
lays out the game's: a library of src/, the game's program, and a test. Each
function of the library is reached another way: by the game's main, through a table
the game reads, through its own file (a call the assembler resolves without a
relocation), through a vtable of a class the game makes; only by the test; only
from a listed function; by nobody. The two lists decide what fails.

Usage: test_find_unused.py <C++ compiler>
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "find_unused.py")
COMPILER = "c++"

LIBRARY_HEADER = """#pragma once
int kelm_move();
int ziz_grip();
int divir_spin();
int kelmko_turn();
int ziz_spun();
int kelm_hold(int n);
int kelm_hold(double n);
int run_table(int i);
int stance_height();

struct Stance {
  int height() const { return 3; }
  int width() const { return 4; }
  virtual int lean() const;
  virtual ~Stance() = default;
};

// No function makes a Crouch: its vtable reaches nobody.
struct Crouch : Stance {
  int lean() const override;
};
"""

# kelmko_turn is called only by kelm_move, in the same file and section; kelm_row
# only through a table the game reads, ziz_row through one nobody reads; ziz_spun,
# public, and divir_step, the file's own, only by divir_spin.
LIBRARY = """#include "fighters.h"
int kelmko_turn() { return 3; }
int kelm_move() { return kelmko_turn() + 1; }
int ziz_grip() { return 2; }
int ziz_spun() { return 5; }
static int divir_step() { return 6; }
int divir_spin() { return ziz_spun() + divir_step(); }
int kelm_hold(int n) { return n; }
int kelm_hold(double n) { return static_cast<int>(n); }
int Stance::lean() const { return 1; }
int Crouch::lean() const { return 2; }
static int kelm_row() { return 7; }
static int ziz_row() { return 8; }
int (*const moves[])() = {kelm_row};
int (*dead_moves[])() = {ziz_row};
int run_table(int i) { return moves[i](); }
int stance_height() {
  Stance s;
  return s.height() + s.lean();
}
"""

GAME = """#include "fighters.h"
int main() { return kelm_move() + kelm_hold(1) + run_table(0) + stance_height(); }
"""

TEST = """#include "fighters.h"
int test_grip() { return ziz_grip() + kelm_hold(2.0); }
"""

# The lists that keep every function of the tree: each line a name and its reason.
UNUSED = {
    "divir_spin": "divir_spin nothing spins yet",
    "ziz_spun": "ziz_spun reached only by divir_spin",
    "Stance::width": "Stance::width no stance is measured across",
    "Crouch::lean": "Crouch::lean nobody crouches",
    "ziz_row": "ziz_row a row of a table nobody reads",
}
TESTS = {
    "ziz_grip": "ziz_grip tests grip alone",
    "kelm_hold(double)": "kelm_hold(double) tests hold by a fraction",
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def lines(entries, leave_out=(), more=()):
    return "".join(line + "\n" for name, line in entries.items() if name not in leave_out) + \
        "".join(line + "\n" for line in more)


class FindUnusedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        # The checkout itself lies under folders named "tests" and "src": objects are
        # told apart by their path within the tree, never by the absolute one.
        root = cls.root = os.path.join(cls.dir.name, "tests", "src", "kelmorad")
        write(os.path.join(root, "src/fighters/fighters.h"), LIBRARY_HEADER)
        write(os.path.join(root, "src/fighters/fighters.cpp"), LIBRARY)
        write(os.path.join(root, "src/app/main.cpp"), GAME)
        write(os.path.join(root, "tests/test_fighters.cpp"), TEST)
        objects = {
            "src/fighters/fighters.cpp": "build/src/fighters/CMakeFiles/fighters.dir/fighters.cpp.o",
            "src/app/main.cpp": "build/src/app/CMakeFiles/kelmorad.dir/main.cpp.o",
            "tests/test_fighters.cpp": "build/tests/CMakeFiles/test_fighters.dir/test_fighters.cpp.o",
        }
        for source, obj in objects.items():
            out = os.path.join(root, obj)
            os.makedirs(os.path.dirname(out), exist_ok=True)
            # As the test tree compiles: line tables and light optimisation; the calls
            # kept, so that each function is reached the way it is written.
            subprocess.run([COMPILER, "-c", "-g1", "-O1", "-fno-inline", "-I", os.path.join(root, "src/fighters"),
                            os.path.join(root, source), "-o", out], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def run_tool(self, unused_list, tests_list):
        allowed = os.path.join(self.root, "unused.txt")
        tests = os.path.join(self.root, "tests.txt")
        write(allowed, unused_list)
        write(tests, tests_list)
        result = subprocess.run([sys.executable, TOOL, os.path.join(self.root, "build"), "--source", self.root,
                                 "--allowed", allowed, "--tests-allowed", tests],
                                capture_output=True, text=True)
        return result.returncode, result.stdout.splitlines()

    def test_what_is_reached_and_the_lists_decide(self):
        source = "src/fighters/fighters.cpp"
        cases = [
            # (unused list, test-only list, exit status, the lines printed)
            (lines(UNUSED), lines(TESTS), 0, []),
            # Nothing calls it.
            (lines(UNUSED, ["divir_spin"]), lines(TESTS), 1,
             [f"unused: divir_spin  {source}:7 (public)",
              f"unused: divir_step  {source}:6 (declared in no header; called by divir_spin)"]),
            # Public, reached only from a listed function: named with its caller.
            (lines(UNUSED, ["ziz_spun"]), lines(TESTS), 1,
             [f"unused: ziz_spun  {source}:5 (public; called by divir_spin)"]),
            # The file's own helper goes with its listed caller, not without it.
            (lines(UNUSED, ["divir_spin", "ziz_spun"]), lines(TESTS), 1,
             [f"unused: divir_spin  {source}:7 (public)",
              f"unused: divir_step  {source}:6 (declared in no header; called by divir_spin)",
              f"unused: ziz_spun  {source}:5 (public; called by divir_spin)"]),
            # A member defined in its class body that nothing calls.
            (lines(UNUSED, ["Stance::width"]), lines(TESTS), 1,
             ["unused: Stance::width  src/fighters/fighters.h:14 (defined in a header)"]),
            # A virtual method of a class nobody makes.
            (lines(UNUSED, ["Crouch::lean"]), lines(TESTS), 1, [f"unused: Crouch::lean  {source}:11 (public)"]),
            # A row of a table nobody reads.
            (lines(UNUSED, ["ziz_row"]), lines(TESTS), 1, [f"unused: ziz_row  {source}:13 (declared in no header)"]),
            (lines(UNUSED), lines(TESTS, ["ziz_grip"]), 1,
             [f"reached only by tests: ziz_grip  {source}:4 (public)"]),
            # Overloads in different states are named with their parameters.
            (lines(UNUSED), lines(TESTS, ["kelm_hold(double)"]), 1,
             [f"reached only by tests: kelm_hold(double)  {source}:9 (public)"]),
            # Listed in the wrong list: both the entry and the function are named.
            (lines(UNUSED, more=["ziz_grip kept"]), lines(TESTS, ["ziz_grip"]), 1,
             ["misplaced entry: ziz_grip is reached only by tests (unused.txt)",
              f"reached only by tests: ziz_grip  {source}:4 (public)"]),
            # The game reaches kelm_move; kelmko_turn from its own file; kelm_row through
            # the table it reads; Stance::lean through the vtable of a Stance it makes;
            # kelm_hold(int) beside its test-only overload.
            (lines(UNUSED), lines(TESTS, more=["kelm_move kept", "kelmko_turn kept", "kelm_row kept",
                                               "Stance::lean kept", "Stance::height kept",
                                               "kelm_hold(int) kept"]), 1,
             ["stale entry: kelm_move is used (tests.txt)", "stale entry: kelmko_turn is used (tests.txt)",
              "stale entry: kelm_row is used (tests.txt)", "stale entry: Stance::lean is used (tests.txt)",
              "stale entry: Stance::height is used (tests.txt)",
              "stale entry: kelm_hold(int) is used (tests.txt)"]),
            (lines(UNUSED, more=["ziz_grip kept"]), lines(TESTS), 1,
             ["listed twice: ziz_grip (unused.txt and tests.txt)",
              "misplaced entry: ziz_grip is reached only by tests (unused.txt)"]),
            (lines(UNUSED, more=["kelm_gone gone"]), lines(TESTS), 1,
             ["stale entry: kelm_gone no longer exists (unused.txt)"]),
        ]
        for unused_list, tests_list, status, expected in cases:
            with self.subTest(unused=unused_list, tests=tests_list):
                got_status, got_lines = self.run_tool(unused_list, tests_list)
                self.assertEqual(got_status, status, got_lines)
                self.assertEqual(sorted(got_lines), sorted(expected))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        COMPILER = sys.argv.pop(1)
    unittest.main()
