// File lists over real directories (growth, the name length limit, substring
// patterns, folders, missing directories, what the allocator gets back).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/file_lists.h"
#include "sim/mem.h"
#include "support/test_env.h"

namespace {

// Runs the file list functions over real folders in a temporary game directory and compares the
// count, capacity and names with what was written there. A test makes its files, creates list_,
// scans a folder into it and reads the result; list_ starts null, and names() reads it unchecked,
// so creation comes first. The static list is separate from list_, so TearDown does not empty it
// and its test does so itself.
class FileListTest : public ::testing::Test {
 protected:
  // Also runs after tests that destroyed list_ themselves or never created it, so the destroy call
  // must accept the address of a null pointer.
  void TearDown() override { file_list_destroy(&list_); }
  void make_files(const std::string &folder, const std::vector<std::string> &names) {
    std::filesystem::create_directories(folder);
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    for (const std::string &n : names) ASSERT_TRUE(dir_.write_file(folder + "/" + n, "x")) << n;
  }
  // A set, because directory order is not fixed. It would hide duplicates, so the tests check the
  // count as well.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (int i = 0; i < list_->count; i++) out.insert(list_->names[i]);
    return out;
  }
  // The counters outlive a single list, so compare the result with a value taken earlier, not with
  // zero.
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
    // The array grows only when a name no longer fits: 20 files stay at 20, the 21st makes it 40,
    // and 45 need 60.
    int files, capacity;
  } cases[] = {{19, 20}, {20, 20}, {21, 40}, {45, 60}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.files);
    // A folder for each case, or files of earlier cases would be counted too.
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
  // The long name, track.ogg, the folder oggs, and boggle.txt, which has the pattern in its
  // middle.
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
  // Takes the list itself, not the address of its pointer: names and array go, but the list stays
  // usable.
  file_list_release_array(list_);
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(list_->capacity, 0);
  EXPECT_EQ(live_name_blocks(), before);
  EXPECT_EQ(file_list_scan(&list_, "mods", "kmm"), 30);  // grows again from nothing
  // From capacity 0, 30 names take two steps of 20.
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
  // Unlike file_list_scan, a missing directory gives 0 here, not -1, and the first entry is not
  // kept either.
  EXPECT_EQ(static_file_list_scan("missing", "inc", "(none)"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cant open the directory missing\n");
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(static_file_list_scan("shaders", "inc", nullptr), 2);
  static_file_list_clear();
  EXPECT_EQ(s->count, 0);
  file_list_release_array(s);
}

}  // namespace
