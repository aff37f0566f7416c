#!/usr/bin/env python3
"""tools/find_unused.py over a tree of four small objects compiled here, laid out as
CMake lays out the game's: a library of src/, the game's program, and a test. Each
function of the library is reached another way: by the game, only by the test, by
nobody, or only from its own file (a call the assembler resolves without a
relocation). The two lists decide what fails.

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
"""

# kelmko_turn is called only by kelm_move, in the same file and section.
LIBRARY = """#include "fighters.h"
int kelmko_turn() { return 3; }
int kelm_move() { return kelmko_turn() + 1; }
int ziz_grip() { return 2; }
int divir_spin() { return 4; }
"""

GAME = """#include "fighters.h"
int main() { return kelm_move(); }
"""

TEST = """#include "fighters.h"
int test_grip() { return ziz_grip(); }
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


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
            # As the test tree compiles: line tables and light optimisation.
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

    def test_lists_decide(self):
        dead = "divir_spin nothing spins yet\n"
        tested = "ziz_grip tests grip alone\n"
        cases = [
            # (unused list, test-only list, exit status, the lines printed)
            (dead, tested, 0, []),
            ("", tested, 1, ["unused: divir_spin  src/fighters/fighters.cpp (public)"]),
            (dead, "", 1, ["reached only by tests: ziz_grip  src/fighters/fighters.cpp (public)"]),
            # Listed in the wrong list: both the entry and the function are named.
            (dead + tested, "", 1, ["misplaced entry: ziz_grip is reached only by tests (unused.txt)",
                                    "reached only by tests: ziz_grip  src/fighters/fighters.cpp (public)"]),
            # The game reaches kelm_move, and kelmko_turn from its own file.
            (dead, tested + "kelm_move kept\nkelmko_turn kept\n", 1,
             ["stale entry: kelm_move is used (tests.txt)", "stale entry: kelmko_turn is used (tests.txt)"]),
            (dead + "ziz_grip kept\n", tested, 1, ["listed twice: ziz_grip (unused.txt and tests.txt)",
                                                   "misplaced entry: ziz_grip is reached only by tests (unused.txt)"]),
            (dead + "kelm_gone gone\n", tested, 1, ["stale entry: kelm_gone no longer exists (unused.txt)"]),
        ]
        for unused_list, tests_list, status, lines in cases:
            with self.subTest(unused=unused_list, tests=tests_list):
                got_status, got_lines = self.run_tool(unused_list, tests_list)
                self.assertEqual(got_status, status, got_lines)
                self.assertEqual(sorted(got_lines), sorted(lines))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        COMPILER = sys.argv.pop(1)
    unittest.main()
