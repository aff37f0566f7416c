// File lists over real directories (growth, the name length limit, substring
// patterns, folders, missing directories, what the allocator gets back) and the
// line ring (capacity, overwriting, the slot arithmetic across the wrap, bounded
// copies).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/file_lists.h"
#include "sim/mem.h"
#include "support/test_env.h"

namespace {

class FileListTest : public ::testing::Test {
 protected:
  void TearDown() override { file_list_destroy(&list_); }
  void make_files(const std::string &folder, const std::vector<std::string> &names) {
    std::filesystem::create_directories(folder);
    for (const std::string &n : names) ASSERT_TRUE(dir_.write_file(folder + "/" + n, "x")) << n;
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (int i = 0; i < list_->count; i++) out.insert(list_->names[i]);
    return out;
  }
  static int live_name_blocks() {
    const AllocStats *s = mem_stats(ALLOC_FILE_NAMES);
    return s->allocations - s->frees;
  }

  TempGameDir dir_;
  FileList *list_ = nullptr;
};

TEST_F(FileListTest, ANewListHasRoomForTwenty) {
  file_list_create(&list_);
  ASSERT_NE(list_, nullptr);
  EXPECT_EQ(file_list_get(&list_), list_);
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(list_->capacity, 20);
  EXPECT_EQ(list_->initial_capacity, 20);
  EXPECT_EQ(list_->growth, 20);
  EXPECT_EQ(file_list_get(nullptr), nullptr);
  EXPECT_EQ(file_list_clear(nullptr), nullptr);
  file_list_destroy(nullptr);  // harmless
}

TEST_F(FileListTest, TheArrayGrowsTwentyAtATime) {
  const struct {
    int files, capacity;
  } cases[] = {{19, 20}, {20, 20}, {21, 40}, {45, 60}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.files);
    const std::string folder = numbered("d", c.files);
    std::vector<std::string> files;
    for (int i = 0; i < c.files; i++) files.push_back(numbered("r", i) + ".rpl");
    make_files(folder, files);
    file_list_create(&list_);
    EXPECT_EQ(file_list_scan(&list_, folder.c_str(), "rpl"), c.files);
    EXPECT_EQ(list_->count, c.files);
    EXPECT_EQ(list_->capacity, c.capacity);
    EXPECT_EQ(names(), std::set<std::string>(files.begin(), files.end()));
    file_list_destroy(&list_);
    EXPECT_EQ(list_, nullptr);
  }
}

TEST_F(FileListTest, NamesUpTo62CharactersMatchingAnywhere) {
  const std::string name62 = std::string(58, 'a') + ".ogg";
  const std::string name63 = std::string(59, 'b') + ".ogg";  // one too long: skipped
  make_files("music", {name62, name63, "boggle.txt", "track.ogg", "other.wav"});
  std::filesystem::create_directory("music/oggs");  // a folder is taken too
  file_list_create(&list_);
  EXPECT_EQ(file_list_scan(&list_, "music", "ogg"), 4);
  EXPECT_EQ(names(), (std::set<std::string>{name62, "boggle.txt", "track.ogg", "oggs"}));
  for (int i = 0; i < list_->count; i++) EXPECT_LE(strlen(list_->names[i]), 62u);

  // "." and ".." are entries like the others.
  EXPECT_EQ(file_list_scan(&list_, "music", "."), 6);
  EXPECT_TRUE(names().count(".") && names().count(".."));
  // No pattern: every entry.
  EXPECT_EQ(file_list_scan(&list_, "music", nullptr), 7);
}

TEST_F(FileListTest, AMissingDirectoryIsReportedAndEmptiesTheList) {
  make_files("replay", {"a.rpl", "b.rpl"});
  file_list_create(&list_);
  ASSERT_EQ(file_list_scan(&list_, "replay", "rpl"), 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(file_list_scan(&list_, "nowhere", "rpl"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cant open the directory nowhere\n");
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(file_list_scan(nullptr, "replay", "rpl"), -1);
}

TEST_F(FileListTest, EveryNameBlockIsGivenBack) {
  const int before = live_name_blocks();
  std::vector<std::string> files;
  for (int i = 0; i < 30; i++) files.push_back(numbered("m", i) + ".kmm");
  make_files("mods", files);
  file_list_create(&list_);
  file_list_scan(&list_, "mods", "kmm");
  EXPECT_EQ(live_name_blocks(), before + 30);
  file_list_scan(&list_, "mods", "kmm");  // a rescan frees the old names first
  EXPECT_EQ(live_name_blocks(), before + 30);
  file_list_clear(&list_);
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(live_name_blocks(), before);
  file_list_scan(&list_, "mods", "kmm");
  file_list_release_array(list_);
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(list_->capacity, 0);
  EXPECT_EQ(live_name_blocks(), before);
  EXPECT_EQ(file_list_scan(&list_, "mods", "kmm"), 30);  // grows again from nothing
  EXPECT_EQ(list_->capacity, 40);
  file_list_destroy(&list_);
  EXPECT_EQ(live_name_blocks(), before);
}

TEST_F(FileListTest, TheStaticListPutsItsFirstEntryFirst) {
  make_files("shaders", {"a.inc", "b.inc"});
  EXPECT_EQ(static_file_list_scan("shaders", "inc", "(none)"), 3);
  FileList *s = static_file_list_get();
  ASSERT_EQ(s->count, 3);
  EXPECT_STREQ(s->names[0], "(none)");
  testing::internal::CaptureStderr();
  EXPECT_EQ(static_file_list_scan("missing", "inc", "(none)"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cant open the directory missing\n");
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(static_file_list_scan("shaders", "inc", nullptr), 2);
  static_file_list_clear();
  EXPECT_EQ(s->count, 0);
  file_list_release_array(s);
}

// ---- line ring ----

class LineRingTest : public ::testing::Test {
 protected:
  void SetUp() override { line_ring_init(ring_.get()); }
  std::string newest(int n) const {
    char out[LINE_RING_LINE_SIZE];
    line_ring_nth_newest(ring_.get(), out, sizeof out, n);
    return out;
  }
  std::string oldest(int n) const {
    char out[LINE_RING_LINE_SIZE];
    line_ring_nth_oldest(ring_.get(), out, sizeof out, n);
    return out;
  }
  std::unique_ptr<LineRing> ring_ = std::make_unique<LineRing>();
};

TEST_F(LineRingTest, PushRefusesAFullRingOverwriteDropsTheOldest) {
  LineRing *r = ring_.get();
  for (int i = 0; i < LINE_RING_LINES - 1; i++) {
    ASSERT_EQ(line_ring_push(r, std::to_string(i).c_str()), 0);
  }
  EXPECT_EQ(r->count, 1023);
  EXPECT_EQ(line_ring_push(r, "1023"), 0);  // exactly full
  EXPECT_EQ(r->count, 1024);
  EXPECT_EQ(r->head, 0);
  EXPECT_EQ(line_ring_push(r, "1024"), 1);  // one above: refused, unchanged
  EXPECT_EQ(r->count, 1024);
  EXPECT_EQ(r->head, 0);
  EXPECT_EQ(newest(0), "1023");  // head 0: the newest sits in slot 1023
  EXPECT_EQ(oldest(0), "0");

  EXPECT_EQ(line_ring_push_overwrite(r, "1024"), 0);
  EXPECT_EQ(r->count, 1024);
  EXPECT_EQ(oldest(0), "1");  // the former second-oldest
  EXPECT_EQ(newest(0), "1024");
  EXPECT_EQ(line_ring_push(r, nullptr), 1);
  EXPECT_EQ(line_ring_push_overwrite(r, nullptr), 1);
}

TEST_F(LineRingTest, NthLinesAcrossTheWrap) {
  LineRing *r = ring_.get();
  for (int i = 0; i < 1030; i++) line_ring_push_overwrite(r, numbered("t", i).c_str());
  EXPECT_EQ(r->head, 1030 % 1024);
  EXPECT_EQ(newest(0), "t1029");
  EXPECT_EQ(newest(10), "t1019");
  EXPECT_EQ(newest(6), "t1023");   // slot 1023, reached from head 6 backwards over 0
  EXPECT_EQ(newest(1023), "t6");   // the oldest
  EXPECT_EQ(newest(5000), "t6");   // counts as 1023
  EXPECT_EQ(newest(-3), "t1029");
  EXPECT_EQ(oldest(0), "t6");
  EXPECT_EQ(oldest(1023), "t1029");
  EXPECT_EQ(oldest(1024), "t6");   // wraps to the oldest
  EXPECT_EQ(oldest(1025), "t6");   // above 1024 counts as 0
  EXPECT_EQ(oldest(-1), "t6");
}

TEST_F(LineRingTest, PopTakesTheOldestIntoABoundedTerminatedCopy) {
  LineRing *r = ring_.get();
  char out[8];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(line_ring_pop(r, out, sizeof out), 1);  // empty
  EXPECT_EQ(std::string(out, sizeof out), std::string(8, '\0'));

  const std::string long_line(300, 'L');
  line_ring_push(r, long_line.c_str());
  line_ring_push(r, "second");
  EXPECT_EQ(newest(1), std::string(255, 'L'));  // stored lines hold 255 characters
  memset(out, 'x', sizeof out);
  EXPECT_EQ(line_ring_pop(r, out, sizeof out), 0);
  EXPECT_EQ(std::string(out), "LLLLLLL");  // cut at length - 1 and terminated
  EXPECT_EQ(r->count, 1);
  EXPECT_EQ(r->tail, 1);
  EXPECT_EQ(r->lines[0][0], '\0');  // the slot was emptied

  char exact[7];  // "second" and its terminator, exactly
  EXPECT_EQ(line_ring_pop(r, exact, sizeof exact), 0);
  EXPECT_STREQ(exact, "second");
  EXPECT_EQ(r->count, 0);

  line_ring_push(r, "kept");
  EXPECT_EQ(line_ring_pop(r, nullptr, 8), 1);
  EXPECT_EQ(line_ring_pop(r, out, 0), 1);
  EXPECT_EQ(r->count, 1);  // refused pops leave the line
  char one[1];
  line_ring_nth_newest(r, one, 1, 0);
  EXPECT_EQ(one[0], '\0');
  line_ring_init_copy(r);
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(newest(0), "");
}

}  // namespace
