// The buddy list: names stored as base names once, the array growing by twenty in
// order, data/buddies.txt read and written (an emptied list leaves an empty file,
// a failed save leaves the old one), hostile file lines, and the worker's is_buddy
// running beside the main thread's changes.
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/buddies.h"
#include "support/test_env.h"

namespace {

class BuddyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_buddies();
    mkdir("data", 0755);
  }
  void TearDown() override { clear_buddies(); }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const char *n = buddy_first(); n; n = buddy_next()) out.emplace_back(n);
    return out;
  }

  TempGameDir dir_;
};

TEST_F(BuddyTest, NamesAreStoredAsBaseNamesOnce) {
  const std::string long_name(200, 'K');
  // clang-format off
  struct Case { const char *name; int raw; int allow_duplicate; int result; };
  const Case cases[] = {
    {"{TEAM}Ziz",  0, 0, 0},
    {"ziz",        0, 0, 2},
    {"[kelmko]ZIZ", 0, 0, 2},
    {"Ziz",        1, 0, 0},  // raw: kept as given, a name of its own
    {"Ziz",        1, 0, 2},
    {"ziz",        0, 1, 0},  // a duplicate when asked for
    {"",           0, 0, 1},  // nothing the file could give back
    {"kelm ko",    1, 0, 1},
    {"kelm\r\nziz", 1, 0, 1},
    {long_name.c_str(), 0, 0, 0},
    {long_name.c_str(), 0, 0, 2},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(add_buddy(c.name, -1, -1, c.raw, c.allow_duplicate), c.result) << c.name;
  EXPECT_EQ(add_buddy(nullptr, -1, -1, 0, 0), 1);

  EXPECT_EQ(names(), (std::vector<std::string>{"ziz", "Ziz", "ziz", std::string(63, 'k')}));
  EXPECT_EQ(is_buddy("(TEAM)ZiZ"), 1);
  EXPECT_EQ(is_buddy("Ziz", 1), 1);
  EXPECT_EQ(is_buddy("[TEAM]Ziz", 1), 0);  // raw: the tag is part of the name
  EXPECT_EQ(is_buddy("divir"), 0);
  EXPECT_EQ(is_buddy(nullptr), 0);
  EXPECT_EQ(is_buddy(long_name.c_str()), 1);

  const BuddyEntry *e = buddy_entry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->status, "offline");
  EXPECT_STREQ(e->last_seen_text, "never seen");
  EXPECT_STREQ(e->belt_text, "unknown belt");
  EXPECT_EQ(e->last_seen, -1);
  EXPECT_EQ(e->qi, -1);

  // Removing takes the first of the duplicates and keeps the order of the rest.
  EXPECT_EQ(remove_buddy("[TEAM]ZIZ", 0), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ziz", "ziz", std::string(63, 'k')}));
  EXPECT_EQ(remove_buddy("ziz", 1), 0);
  EXPECT_EQ(remove_buddy("ziz", 0), 1);
  EXPECT_EQ(remove_buddy("Ziz", 0), 1);  // its base name is not listed
  EXPECT_EQ(remove_buddy("Ziz", 1), 0);
  EXPECT_EQ(buddy_count(), 1);
}

// In a fresh game the array holds 20 and the twenty-first buddy grows it by 20.
// Clearing keeps the capacity, so the test starts from whatever an earlier test of
// this process left: the array grows when, and only when, it is full.
TEST_F(BuddyTest, TheTwentyFirstGrowsTheArrayAndTheOrderStays) {
  const int start = buddy_capacity();
  ASSERT_GE(start, BUDDY_INITIAL_CAPACITY);
  ASSERT_EQ(start % BUDDY_GROWTH, 0);
  const int n = start + 1;
  std::vector<std::string> added;
  for (int i = 0; i < n; i++) {
    added.push_back(numbered("kelm", i));
    EXPECT_EQ(add_buddy(added.back().c_str(), i, 2 * i, 0, 0), 0);
    EXPECT_EQ(buddy_capacity(), i < start ? start : start + BUDDY_GROWTH) << i;
  }
  EXPECT_EQ(names(), added);
  EXPECT_EQ(buddy_entry(n - 1)->qi, 2 * (n - 1));
  EXPECT_EQ(buddy_entry(7)->last_seen, 7);
  EXPECT_EQ(buddy_next(), nullptr);  // stays at the end
  const std::string last = numbered("kelm", n - 1);
  // clang-format off
  struct Case { int i; const char *name; };
  const Case cases[] = {{0, "kelm0"}, {n - 1, last.c_str()}, {n, "---"}, {-1, "---"}, {1 << 30, "---"}};
  // clang-format on
  for (const Case &c : cases) EXPECT_STREQ(buddy_name(c.i), c.name) << c.i;
  EXPECT_EQ(buddy_entry(n), nullptr);

  clear_buddies();
  EXPECT_EQ(buddy_count(), 0);
  EXPECT_EQ(buddy_first(), nullptr);
  EXPECT_EQ(buddy_next(), nullptr);
}

TEST_F(BuddyTest, FileLinesLoadAndSaveWithCarriageReturns) {
  // A line too long for one read goes on as a line of its own.
  const std::string wide = std::string(127, 'a') + "divir2";
  ASSERT_TRUE(dir_.write_file(BUDDIES_FILE,
                              "[TEAM]Ziz 100 25\r\n"
                              "kelm\n"
                              "ziz 5 5\n"  // listed already
                              "divir 5\n"
                              "\n"
                              "   \r\n"
                              "kelmko x 7\n" +
                                  wide + " 9 8\n" +
                                  "\x01\x02 3 3\n"));
  EXPECT_EQ(load_buddies(), 0);
  // clang-format off
  struct Expect { std::string name; int last_seen, qi; };
  const std::vector<Expect> expected = {
    {"ziz", 100, 25}, {"kelm", -1, -1}, {"divir", 5, -1}, {"kelmko", -1, -1},
    {std::string(63, 'a'), -1, -1}, {"divir2", 9, 8},
  };
  // clang-format on
  ASSERT_EQ(buddy_count(), static_cast<int>(expected.size()));
  for (int i = 0; i < buddy_count(); i++) {
    const BuddyEntry *e = buddy_entry(i);
    EXPECT_EQ(e->name, expected[i].name) << i;
    EXPECT_EQ(e->last_seen, expected[i].last_seen) << i;
    EXPECT_EQ(e->qi, expected[i].qi) << i;
  }

  EXPECT_EQ(save_buddies(), 0);
  EXPECT_EQ(dir_.read_file(BUDDIES_FILE),
            "ziz 100 25\r\nkelm -1 -1\r\ndivir 5 -1\r\nkelmko -1 -1\r\n" + std::string(63, 'a') +
                " -1 -1\r\ndivir2 9 8\r\n");
  struct stat st;
  EXPECT_NE(stat("data/buddies.txt.tmp", &st), 0);

  // What was saved loads back the same, the longest names too.
  const std::vector<std::string> saved = names();
  clear_buddies();
  EXPECT_EQ(load_buddies(), 0);
  EXPECT_EQ(names(), saved);
  EXPECT_EQ(buddy_entry(0)->qi, 25);
  EXPECT_EQ(buddy_entry(5)->last_seen, 9);
}

// The file's numbers as "%i" reads them, saturated rather than wrapped; a number
// that is not there leaves -1.
TEST_F(BuddyTest, NumbersFromTheFileSaturate) {
  struct Case {
    const char *line;
    const char *name;
    int last_seen, qi;
  };
  // clang-format off
  const Case cases[] = {
    {"kelm 4294967297 -4294967297\n", "kelm",   INT_MAX, INT_MIN},  // not 1 and -1
    {"ziz 99999999999999999999 0x10\n", "ziz",  INT_MAX, 16},
    {"divir +7 -010\n",                "divir",  7,       -8},
    {"kelmko - 5\n",                   "kelmko", -1,      -1},      // a sign alone
    {"zizko 3\n",                      "zizko",  3,       -1},
    {"kelmz \n",                       "kelmz",  -1,      -1},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    clear_buddies();
    ASSERT_TRUE(dir_.write_file(BUDDIES_FILE, c.line));
    ASSERT_EQ(load_buddies(), 0);
    ASSERT_EQ(buddy_count(), 1);
    EXPECT_EQ(buddy_entry(0)->name, std::string(c.name));
    EXPECT_EQ(buddy_entry(0)->last_seen, c.last_seen);
    EXPECT_EQ(buddy_entry(0)->qi, c.qi);
  }
}

TEST_F(BuddyTest, TheLongestLinesTheSaveWritesReadBack) {
  const std::string longest(BUDDY_NAME_SIZE - 1, 'z');
  ASSERT_EQ(add_buddy(longest.c_str(), INT_MIN, INT_MIN, 0, 0), 0);
  ASSERT_EQ(add_buddy("kelm", INT_MAX, -1, 0, 0), 0);
  ASSERT_EQ(save_buddies(), 0);
  clear_buddies();
  ASSERT_EQ(load_buddies(), 0);
  ASSERT_EQ(buddy_count(), 2);
  EXPECT_EQ(buddy_entry(0)->name, longest);
  EXPECT_EQ(buddy_entry(0)->last_seen, INT_MIN);
  EXPECT_EQ(buddy_entry(0)->qi, INT_MIN);
  EXPECT_EQ(buddy_entry(1)->last_seen, INT_MAX);
}

TEST_F(BuddyTest, AMissingFileLeavesTheListAlone) {
  ASSERT_EQ(add_buddy("ziz", -1, -1, 0, 0), 0);
  EXPECT_EQ(load_buddies(), 0);
  EXPECT_EQ(buddy_count(), 1);
}

TEST_F(BuddyTest, CommandsSayWhatHappenedAndRemovingTheLastLeavesAnEmptyFile) {
  char message[128];
  // clang-format off
  struct Step { bool add; const char *name; int result; const char *said; const char *file; };
  const Step steps[] = {
    {true,  "{TEAM}Ziz", 0, "{TEAM}Ziz was added to your buddies list.",     "ziz -1 -1\r\n"},
    {true,  "ZIZ",       2, "ZIZ is already in your buddies list.",          "ziz -1 -1\r\n"},
    {true,  "kelm",      0, "kelm was added to your buddies list.",          "ziz -1 -1\r\nkelm -1 -1\r\n"},
    {true,  "",          1, "",                                              "ziz -1 -1\r\nkelm -1 -1\r\n"},
    {false, "divir",     1, "divir is not in your buddies list.",            "ziz -1 -1\r\nkelm -1 -1\r\n"},
    {false, "ziz",       0, "ziz was removed from your buddies list.",       "kelm -1 -1\r\n"},
    {false, "[x]KELM",   0, "[x]KELM was removed from your buddies list.",   ""},
  };
  // clang-format on
  for (const Step &s : steps) {
    const int result = s.add ? buddy_add_command(s.name, message, sizeof message)
                             : buddy_remove_command(s.name, message, sizeof message);
    EXPECT_EQ(result, s.result) << s.name;
    EXPECT_STREQ(message, s.said) << s.name;
    EXPECT_EQ(dir_.read_file(BUDDIES_FILE), s.file) << s.name;
  }
  struct stat st;
  ASSERT_EQ(stat(BUDDIES_FILE, &st), 0);  // there, and empty
  EXPECT_EQ(st.st_size, 0);

  // The next start finds nobody.
  clear_buddies();
  EXPECT_EQ(load_buddies(), 0);
  EXPECT_EQ(buddy_count(), 0);

  // A message buffer cut short is still terminated.
  char small[8];
  buddy_add_command("divir", small, sizeof small);
  EXPECT_STREQ(small, "divir w");
}

TEST_F(BuddyTest, AFailedSaveLeavesTheOldFile) {
  ASSERT_TRUE(dir_.write_file(BUDDIES_FILE, "kelm 1 2\r\n"));
  ASSERT_EQ(mkdir("data/buddies.txt.tmp", 0755), 0);  // the temporary name is taken
  ASSERT_EQ(add_buddy("ziz", -1, -1, 0, 0), 0);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(save_buddies(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dir_.read_file(BUDDIES_FILE), "kelm 1 2\r\n");
}

// The worker asks is_buddy while the main thread adds and removes; the array grows
// and shrinks under it.
TEST_F(BuddyTest, IsBuddyFromAnotherThreadWhileTheListChanges) {
  ASSERT_EQ(add_buddy("ziz", -1, -1, 0, 0), 0);
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::thread worker([&] {
    char name[16];
    while (!done.load()) {
      if (is_buddy("[TEAM]Ziz") != 1) misses++;
      for (int i = 0; i < 50; i++) {
        snprintf(name, sizeof name, "kelm%i", i);
        is_buddy(name);
      }
    }
  });
  for (int round = 0; round < 20; round++) {
    for (int i = 0; i < 50; i++) add_buddy(numbered("kelm", i).c_str(), -1, -1, 0, 0);
    for (int i = 0; i < 50; i++) remove_buddy(numbered("kelm", i).c_str(), 0);
  }
  done = true;
  worker.join();
  EXPECT_EQ(misses.load(), 0);
  EXPECT_EQ(buddy_count(), 1);
}

}  // namespace
