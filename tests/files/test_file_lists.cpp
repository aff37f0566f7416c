// File lists over real directories (growth, the name length limit, substring
// patterns, folders, missing directories, what the allocator gets back), and the
// six lists of global object slots 0..5.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/file_lists.h"
#include "sim/global_objects.h"
#include "sim/mem.h"
#include "support/slot_lists.h"
#include "support/test_env.h"

namespace {

// Scans real folders below a temporary game directory and checks the names, count, capacity and
// allocator figures that come out. FileListTest holds one list pointer: a test creates the list,
// scans a folder into it, and the teardown destroys it. Folder names are relative, so the files
// written through dir_ and the scans have to meet in the same working directory. The slot tests
// build on the same fixture but reach their lists by slot number, where a bad slot or position
// must give a plain refusal.
class FileListTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that stops early still gives its blocks back. A test
  // that destroyed the list itself left list_ null, and the second destroy then finds nothing to
  // free.
  void TearDown() override { file_list_destroy(&list_); }
  // The folder is made first, parents included, and one that already exists is no error. The
  // ASSERT inside leaves only this helper: after a failed write the test is marked failed but goes
  // on.
  void make_files(const std::string &folder, const std::vector<std::string> &names) {
    std::filesystem::create_directories(folder);
    for (const std::string &n : names) ASSERT_TRUE(dir_.write_file(folder + "/" + n, "x")) << n;
  }
  // Directory order is not fixed, so names are compared as a set. A set hides duplicates, which is
  // why tests check the count beside it.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (int i = 0; i < list_->count; i++) out.insert(list_->names[i]);
    return out;
  }
  // The two counters are running totals, so the difference is the number of blocks held now. Other
  // lists may hold some already, so tests compare against a value taken at their start and not
  // against zero.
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
  // The calls take the address of the list pointer. Null here means that there is no such pointer
  // at all, which differs from a pointer that holds null.
  EXPECT_EQ(file_list_get(nullptr), nullptr);
  EXPECT_EQ(file_list_clear(nullptr), nullptr);
  file_list_destroy(nullptr);  // harmless
}

TEST_F(FileListTest, TheArrayGrowsTwentyAtATime) {
  // Twenty names still fit the first array, the 21st adds one step of 20 to make 40, and 45 names
  // need 20 + 20 + 20 = 60.
  const struct {
    int files, capacity;
  } cases[] = {{19, 20}, {20, 20}, {21, 40}, {45, 60}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.files);
    // A folder of its own for each size keeps the expected count independent of the order of the
    // cases.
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
  // The four are the 62-character name, track.ogg, boggle.txt with "ogg" in its middle, and the
  // folder oggs. The 63-character name matches but is too long, and other.wav does not match.
  EXPECT_EQ(file_list_scan(&list_, "music", "ogg"), 4);
  EXPECT_EQ(names(), (std::set<std::string>{name62, "boggle.txt", "track.ogg", "oggs"}));
  for (int i = 0; i < list_->count; i++) EXPECT_LE(strlen(list_->names[i]), 62u);

  // "." and ".." are entries like the others.
  EXPECT_EQ(file_list_scan(&list_, "music", "."), 6);
  // The six are the 62-character name, boggle.txt, track.ogg, other.wav and the two dot entries.
  // The folder oggs has no dot in its name, so it joins only when there is no pattern, which makes
  // seven.
  EXPECT_TRUE(names().count(".") && names().count(".."));
  // No pattern: every entry.
  EXPECT_EQ(file_list_scan(&list_, "music", nullptr), 7);
}

TEST_F(FileListTest, AMissingDirectoryIsReportedAndEmptiesTheList) {
  make_files("replay", {"a.rpl", "b.rpl"});
  file_list_create(&list_);
  // The list must hold something first, or the empty list after the failed scan would prove
  // nothing.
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
  // Each of the 30 names has a block of its own, so the figure rises by exactly 30.
  EXPECT_EQ(live_name_blocks(), before + 30);
  file_list_scan(&list_, "mods", "kmm");  // a rescan frees the old names first
  EXPECT_EQ(live_name_blocks(), before + 30);
  file_list_clear(&list_);
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(live_name_blocks(), before);
  file_list_scan(&list_, "mods", "kmm");
  // Takes the list itself and not the address of its pointer. The name array goes as well as the
  // names, but the list object stays and can be scanned into again.
  file_list_release_array(list_);
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(list_->capacity, 0);
  EXPECT_EQ(live_name_blocks(), before);
  EXPECT_EQ(file_list_scan(&list_, "mods", "kmm"), 30);  // grows again from nothing
  // From capacity 0 the steps are 0, 20, 40, and 40 is the first that holds 30 names.
  EXPECT_EQ(list_->capacity, 40);
  file_list_destroy(&list_);
  EXPECT_EQ(live_name_blocks(), before);
}

TEST_F(FileListTest, TheStaticListPutsItsFirstEntryFirst) {
  make_files("shaders", {"a.inc", "b.inc"});
  // The returned count includes the first entry: 1 + 2 files = 3.
  EXPECT_EQ(static_file_list_scan("shaders", "inc", "(none)"), 3);
  FileList *s = static_file_list_get();
  ASSERT_EQ(s->count, 3);
  EXPECT_STREQ(s->names[0], "(none)");
  testing::internal::CaptureStderr();
  // Unlike file_list_scan, which answers -1, a missing folder gives 0 here, and the first entry is
  // not kept either.
  EXPECT_EQ(static_file_list_scan("missing", "inc", "(none)"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cant open the directory missing\n");
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(static_file_list_scan("shaders", "inc", nullptr), 2);
  static_file_list_clear();
  EXPECT_EQ(s->count, 0);
  // The teardown destroys only list_, so the static list's array has to be released here.
  file_list_release_array(s);
}

TEST_F(FileListTest, AnAppendedNameFollowsTheScannedOnes) {
  make_files("replay", {"a.rpl"});
  file_list_create(&list_);
  ASSERT_EQ(file_list_scan(&list_, "replay", "rpl"), 1);
  EXPECT_EQ(file_list_append(&list_, "kelm.rpl"), 0);
  EXPECT_EQ(file_list_append(&list_, std::string(62, 'z').c_str()), 0);
  // The limit is the same as for scanned names: 62 characters fit and 63 do not. The refused name
  // leaves the count at one scanned plus two appended.
  EXPECT_EQ(file_list_append(&list_, std::string(63, 'z').c_str()), -1);  // too long for a block
  ASSERT_EQ(list_->count, 3);
  EXPECT_STREQ(list_->names[1], "kelm.rpl");
  FileList *none = nullptr;
  EXPECT_EQ(file_list_append(&none, "kelm.rpl"), -1);
  EXPECT_EQ(file_list_append(nullptr, "kelm.rpl"), -1);
}

// ---- the slot lists ----

class SlotListTest : public FileListTest {
 protected:
  SlotLists slots_;
};

TEST_F(SlotListTest, ASlotScansItsFolderAndAnswersOnlyInsideItsList) {
  make_files("replay", {"a.rpl", "b.rpl", "notes.txt"});
  EXPECT_EQ(slot_list_scan(SLOT_REPLAY_LIST, "replay", "rpl"), 2);
  EXPECT_EQ(slot_list_count(SLOT_REPLAY_LIST), 2);
  const std::string names = std::string(slot_list_entry(SLOT_REPLAY_LIST, 0)) + " " +
                            slot_list_entry(SLOT_REPLAY_LIST, 1);
  // Either order is right, since the directory decides which file comes first.
  EXPECT_TRUE(names == "a.rpl b.rpl" || names == "b.rpl a.rpl") << names;
  // The names the GUI's list models read are the same ones.
  int count = 0;
  char **listed = slot_list_names(SLOT_REPLAY_LIST, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(listed[0], slot_list_entry(SLOT_REPLAY_LIST, 0));

  struct Case {
    int slot;
    int n;
  };
  // With two entries the valid positions are 0 and 1, so -1 and 2 lie just outside. The script
  // list has not been scanned yet, slot -1 does not exist, and the hair slot is no list.
  for (const Case c : {Case{SLOT_REPLAY_LIST, -1}, Case{SLOT_REPLAY_LIST, 2}, Case{SLOT_SCRIPT_LIST, 0},
                       Case{-1, 0}, Case{SLOT_HAIR, 0}}) {
    EXPECT_EQ(slot_list_entry(c.slot, c.n), nullptr) << c.slot << " " << c.n;
  }
  // Slot 6 holds the hair, no file list: nothing is scanned into it.
  EXPECT_EQ(slot_list_scan(SLOT_HAIR, "replay", "rpl"), -1);
  EXPECT_EQ(slot_list_count(SLOT_HAIR), 0);
  EXPECT_EQ(slot_list_names(SLOT_HAIR, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(slot_list_scan(SLOT_SCRIPT_LIST, nullptr, "lua"), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(slot_list_scan(SLOT_SCRIPT_LIST, "no_such_folder", "lua"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cant open the directory no_such_folder\n");
  EXPECT_EQ(slot_list_count(SLOT_SCRIPT_LIST), 0);

  make_files("data/mod", {"one.kmm"});
  EXPECT_EQ(slot_list_scan(SLOT_MOD_LIST, "data/mod", "kmm"), 1);
  EXPECT_STREQ(slot_list_entry(SLOT_MOD_LIST, 0), "one.kmm");
  EXPECT_EQ(slot_list_count(SLOT_REPLAY_LIST), 2);  // the other slots keep theirs
}

TEST_F(SlotListTest, ARefreshRescansTheSlotsOwnFolderAndKeepsWhatItFound) {
  const struct {
    int slot;
    const char *folder;
    const char *listed;
  } cases[] = {
      {SLOT_REPLAY_LIST, "replay", "kelm.rpl"},
      {SLOT_SCRIPT_LIST, "data/script", "kelm.lua"},
      {SLOT_MOD_LIST, "data/mod", "kelm.kmm"},
      {SLOT_SHADER_LIST, "data/shader", "kelm.inc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.folder);
    // The second file matches no slot's pattern, so a result of 1 shows that the refresh applied
    // the pattern of that slot.
    make_files(c.folder, {c.listed, "ziz.txt"});
    EXPECT_EQ(refresh_slot_list(c.slot), 1);
    EXPECT_EQ(slot_list_found(c.slot), 1);
    EXPECT_STREQ(slot_list_entry(c.slot, 0), c.listed);
  }
  // The GUI's own lists have no folder: a refresh leaves them alone.
  SlotLists::fill(SLOT_GUI_LIST_A, {"divir"});
  // The 0 is the result of the refresh and not the size of the list: the entry filled in by hand
  // is still counted below.
  EXPECT_EQ(refresh_slot_list(SLOT_GUI_LIST_A), 0);
  EXPECT_EQ(slot_list_count(SLOT_GUI_LIST_A), 1);
  EXPECT_EQ(slot_list_found(SLOT_GUI_LIST_A), 0);
  EXPECT_EQ(refresh_slot_list(-1), 0);
  EXPECT_EQ(slot_list_found(-1), 0);

  // A folder gone: the refresh keeps the -1 of the failed scan.
  std::filesystem::remove_all("replay");
  testing::internal::CaptureStderr();
  EXPECT_EQ(refresh_slot_list(SLOT_REPLAY_LIST), -1);
  // Ends the capture and drops the text; only the kept -1 and the emptied list matter here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(slot_list_found(SLOT_REPLAY_LIST), -1);
  EXPECT_EQ(slot_list_count(SLOT_REPLAY_LIST), 0);
}

}  // namespace
