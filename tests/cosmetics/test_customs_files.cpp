// The customisation files: item.dat saved and loaded, the dispatch of odd lines,
// equipment.dat, the flame cache, and what a failed save leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "customs/customs_files.h"
#include "customs/customs_lines.h"
#include "customs/flame_params.h"
#include "sim/file_policy.h"
#include "sim/records.h"
#include "support/golden.h"
#include "support/test_env.h"

namespace {

bool file_exists_here(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

CustomsRecord *scratch() {
  static CustomsRecord rec;
  return &rec;
}

class CustomsFiles : public ::testing::Test {
 protected:
  TempGameDir dir_;
};

TEST_F(CustomsFiles, ClearedRecordMatchesTheGoldenFile) {
  CustomsRecord *rec = scratch();
  clear_customs_record(rec);
  ASSERT_EQ(save_customs("custom/kelm/item.dat", rec), 0);
  const std::string text = dir_.read_file("custom/kelm/item.dat");
  expect_golden(std::string(KELMORAD_COSMETICS_TEST_DATA) + "/golden/cleared_item.dat", text);
  EXPECT_EQ(text.rfind("TEXT 0;0 0 0 0 0 0 \n", 0), 0u);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 60);
  EXPECT_FALSE(file_exists_here("custom/kelm/item.dat.tmp"));
}

TEST_F(CustomsFiles, ReorderedFileGivesTheSameRecord) {
  CustomsRecord *rec = scratch();
  clear_customs_record(rec);
  custom_read_bodcol("3 12 4 9", rec);
  custom_read_belt("2000", rec);
  custom_read_forcol("0 6 19 8", rec);
  custom_read_item("1 2 3 4", rec);
  custom_read_relcol("5 11", rec);
  // Lines after ITEM keep the joint colours the ITEM line spread.
  std::string text = std::string("GENDER 0;0\n") + custom_write_relcol(0, rec) + "# kelm's own\n" +
                     custom_write_item(0, rec) + custom_write_bodcol(0, rec) + custom_write_belt(0, rec);
  ASSERT_TRUE(dir_.write_file("item.dat", text));
  static CustomsRecord back;
  EXPECT_EQ(load_customs("item.dat", &back), 0);
  EXPECT_EQ(back.BELT, 2000);
  EXPECT_EQ(back.BODCOL[3], 12);
  EXPECT_EQ(back.BODCOL[4], 9);
  EXPECT_EQ(back.blood_colour, 1);
  EXPECT_EQ(back.RELCOL[5], 3);  // ITEM came after RELCOL and spread entry 0 again
  EXPECT_EQ(back.FORCOL[19], 2);
  EXPECT_EQ(back.flags, 1);
}

TEST_F(CustomsFiles, BadLinesAreCountedAndReported) {
  const std::string long_key(300, 'K');
  const std::string huge_line = "BODCOL 0;3 12" + std::string(5000, ' ') + "4 9\n";
  const std::string text = "BELT 0;40\n"
                           "\n"
                           "BELT 5\n"
                           "NOSUCH 0;1\n" +
                           long_key + " 0;1\n" + huge_line + "GENDER 0;1\n";
  ASSERT_TRUE(dir_.write_file("item.dat", text));
  CustomsRecord *rec = scratch();
  testing::internal::CaptureStderr();
  const int failed = load_customs("item.dat", rec);
  const std::string err = testing::internal::GetCapturedStderr();
  // The empty line, BELT without ';', NOSUCH, the long key, and the two pieces of
  // the 5000-character line after its first: blanks only, then blanks and "4 9".
  EXPECT_EQ(failed, 6);
  EXPECT_NE(err.find("parse_custom wrong start \nload_customs failed to parse '\n' in file item.dat\n"),
            std::string::npos);
  EXPECT_NE(err.find("parse_custom no op found NOSUCH 0;1\n"), std::string::npos);
  EXPECT_NE(err.find("parse_custom no op found " + long_key), std::string::npos);
  // Silent in the dispatch, but counted and reported by the loader.
  EXPECT_EQ(err.find("parse_custom no op found BELT 5"), std::string::npos);
  EXPECT_NE(err.find("load_customs failed to parse 'BELT 5\n' in file item.dat\n"), std::string::npos);
  EXPECT_EQ(rec->BELT, 40);
  EXPECT_EQ(rec->BODCOL[3], 12);
  EXPECT_EQ(rec->GENDER, 1);
}

TEST_F(CustomsFiles, PiecesOf2047Characters) {
  // A line of exactly 2047 characters is one piece; its line feed is a second, empty one.
  const struct {
    int length;
    int failed;
  } cases[] = {{2046, 0}, {2047, 1}, {2048, 1}};
  for (const auto &c : cases) {
    std::string line = "TEXT 0;0 0 0 0 0 0 ";
    line += std::string(static_cast<size_t>(c.length) - line.size(), 'z');
    ASSERT_TRUE(dir_.write_file("item.dat", line + "\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_customs("item.dat", scratch()), c.failed) << c.length;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(scratch()->TEXT), std::string(32, 'z'));
  }
}

TEST_F(CustomsFiles, MissingFileClearsAndGivesOne) {
  CustomsRecord *rec = scratch();
  rec->BELT = 5;
  EXPECT_EQ(load_customs("custom/nobody/item.dat", rec), 1);
  EXPECT_EQ(rec->BELT, 0);
}

// A player's item.dat reached through links swapped meanwhile between a file
// inside and one outside the game folder (by absolute path, and relative up out of
// it), the file itself a link and the player's folder a link, while the game reads
// it over and over: whatever the interleaving, the outside line never reaches the
// record, with either resolver of the file policy.
TEST_F(CustomsFiles, ALinkSwappedWhileItemDatIsReadNeverLeadsOut) {
  namespace fs = std::filesystem;
  constexpr int kRounds = 400;
  OutsideDir outside;
  ASSERT_TRUE(dir_.write_file("custom/home/item.dat", "BELT 0;5\n"));
  std::ofstream(outside.path() + "/item.dat") << "BELT 0;777\n";
  const std::string up = "../../../" + fs::path(outside.path()).filename().string();
  const std::vector<SwappedLink> swapped = {
      {"custom/vesk", {"home", outside.path(), "../" + up}},
      {"custom/home/door.dat", {"item.dat", outside.path() + "/item.dat", up + "/item.dat"}},
  };
  for (const SwappedLink &w : swapped) fs::create_symlink(w.targets[0], w.link);
  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    int read = 0, leaked = 0;
    {
      LinkSwapper swapper(swapped);
      // The rounds go on until one read came through (bounded): on a loaded machine the
      // swapper may hold the links outside for many rounds in a row.
      for (int round = 0; round < kRounds || (read == 0 && round < 50 * kRounds); round++) {
        for (const char *path : {"custom/vesk/item.dat", "custom/home/door.dat"}) {
          if (load_customs(path, scratch()) == 0) read++;
          leaked += scratch()->BELT == 777;
        }
      }
    }
    EXPECT_EQ(leaked, 0) << (openat2 ? "openat2" : "walk");
    EXPECT_GT(read, 0) << "the file inside was read through the links at times";
  }
  file_policy_use_openat2(true);
}

TEST_F(CustomsFiles, FailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(dir_.write_file("custom/kelm/item.dat", "BELT 0;1\n"));
  // The temporary name is taken by a folder: the write cannot start.
  ASSERT_EQ(mkdir("custom/kelm/item.dat.tmp", 0755), 0);
  CustomsRecord *rec = scratch();
  clear_customs_record(rec);
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_customs("custom/kelm/item.dat", rec), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "save_customs failed to open custom/kelm/item.dat\n");
  EXPECT_EQ(dir_.read_file("custom/kelm/item.dat"), "BELT 0;1\n");
}

TEST_F(CustomsFiles, FullDiskIsAFailedWrite) {
  testing::internal::CaptureStderr();
  // The limit takes the message (stderr is captured to a file) but not the 60 lines.
  with_file_size_limit(64, [&] { EXPECT_EQ(save_customs("item.dat", scratch()), 1); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "save_customs failed to write item.dat\n");
  EXPECT_FALSE(file_exists_here("item.dat"));
  EXPECT_FALSE(file_exists_here("item.dat.tmp"));
}

// The writers of a player's folder (named by a game server) with a link out of
// the game folder planted on the way: the temporary file a link, the player's
// folder a link, custom/ a link. Nothing outside is written and the save fails as
// an unwritable file does; a link at the target itself is replaced by the saved
// file, as any entry there is.
TEST_F(CustomsFiles, LinksOnTheWayOfASaveLeadNowhere) {
  OutsideDir outside;
  reset_simulation();
  std::strcpy(players[0].custom_name, "kelm");
  struct Writer {
    const char *file;
    const char *failed;
    std::function<int()> save;
  };
  const Writer writers[] = {
      {"item.dat", "save_customs failed to open custom/kelm/item.dat\n", [] { return save_player_customs(0); }},
      {"equipment.dat", "save_equipment failed to open custom/kelm/equipment.dat\n",
       [] { return save_equipment("custom/kelm/equipment.dat"); }},
  };
  struct Row {
    const char *folder;
    std::string name;  // below folder
    PlantedAs as;
    bool saved;
  };
  for (const Writer &w : writers) {
    const std::string file = w.file;
    const Row rows[] = {
        {"custom/kelm", file + ".tmp", PLANTED_FILE_LINK, false},
        {"custom/kelm", file, PLANTED_FILE_LINK, true},
        {"custom/kelm", file, PLANTED_FOLDER_LINK, false},
        {"custom", "kelm/" + file, PLANTED_FOLDER_LINK, false},
    };
    for (const Row &row : rows) {
      std::filesystem::remove_all("custom");  // the last row's link there
      expect_outside_untouched(outside, row.folder, row.name, row.as, [&] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.save(), row.saved ? 0 : 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.saved ? "" : w.failed);
      });
      if (row.saved) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("custom/kelm/" + file)));
        EXPECT_FALSE(file_exists_here(("custom/kelm/" + file + ".tmp").c_str()));
      }
    }
  }
}

// A player's folder swapped meanwhile between a folder inside and the outside
// one (by absolute path and relative up out of the game folder) while the game
// saves item.dat there over and over: whatever the interleaving, nothing is
// written outside, with either resolver of the file policy.
TEST_F(CustomsFiles, ALinkSwappedWhileItemDatIsSavedNeverLeadsOut) {
  namespace fs = std::filesystem;
  constexpr int kRounds = 300;
  OutsideDir outside;
  ASSERT_TRUE(dir_.write_file("custom/home/item.dat", "BELT 0;5\n"));
  const std::string up = "../../" + fs::path(outside.path()).filename().string();
  const std::vector<SwappedLink> swapped = {{"custom/vesk", {"home", outside.path(), up}}};
  fs::create_symlink(swapped[0].targets[0], swapped[0].link);
  CustomsRecord *rec = scratch();
  clear_customs_record(rec);
  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    int saved = 0;
    testing::internal::CaptureStderr();
    {
      LinkSwapper swapper(swapped);
      // The rounds go on until one save came through (bounded): on a loaded machine
      // the swapper may hold the link outside for many rounds in a row.
      for (int round = 0; round < kRounds || (saved == 0 && round < 50 * kRounds); round++) {
        saved += save_customs("custom/vesk/item.dat", rec) == 0;
      }
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_empty(outside.path())) << (openat2 ? "openat2" : "walk");
    EXPECT_GT(saved, 0) << "the folder inside was written through the link at times";
  }
  file_policy_use_openat2(true);
}

TEST_F(CustomsFiles, PlayerFolderOnlyForSafeNames) {
  reset_simulation();
  CustomsRecord *rec = &players[0].customs;
  clear_customs_record(rec);
  custom_read_belt("321", rec);
  std::strcpy(players[0].custom_name, "kelm");
  EXPECT_EQ(save_player_customs(0), 0);
  EXPECT_EQ(load_customs("custom/kelm/item.dat", scratch()), 0);
  EXPECT_EQ(scratch()->BELT, 321);

  for (const char *name : {"../kelm", "a/b", ".hidden", ""}) {
    std::strcpy(players[1].custom_name, name);
    char path[64];
    EXPECT_EQ(player_customs_path(1, path, sizeof path), nullptr) << name;
    EXPECT_EQ(save_player_customs(1), 1) << name;
  }
  EXPECT_EQ(save_player_customs(4), 1);
  clear_customs_record(rec);
}

TEST_F(CustomsFiles, EquipmentLine) {
  EquipmentRecord *global = get_equipment_record();
  *global = EquipmentRecord{{4, 5, 6}};
  EXPECT_STREQ(custom_write_ghost(global), "GHOST 0;4 5 6\n");
  ASSERT_EQ(save_equipment("equipment.dat"), 0);
  EXPECT_EQ(dir_.read_file("equipment.dat"), "GHOST 0;4 5 6\n");

  EquipmentRecord rec{{1, 1, 1}};
  ASSERT_TRUE(dir_.write_file("two.dat", "GHOST 0;7 8\n"));
  EXPECT_EQ(load_equipment("two.dat", &rec), 0);
  EXPECT_EQ(rec.values[0], 7);
  EXPECT_EQ(rec.values[1], 8);
  EXPECT_EQ(rec.values[2], 0);  // the file zeroes the record first
  char line[] = "GHOST 0;9 9\n";
  EXPECT_EQ(parse_equipment(line, &rec), 0);
  EXPECT_EQ(rec.values[2], 0);
  rec.values[2] = 3;
  EXPECT_EQ(parse_equipment(line, &rec), 0);
  EXPECT_EQ(rec.values[2], 3);  // a line with two values keeps the third

  rec = EquipmentRecord{{1, 2, 3}};
  EXPECT_EQ(load_equipment("missing.dat", &rec), 1);
  EXPECT_EQ(rec.values[2], 3);

  ASSERT_TRUE(dir_.write_file("bad.dat", "GHOST 0;1 2 3\nBELT 0;4\n\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_equipment("bad.dat", &rec), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("parse_equipment no op found BELT 0;4\nload_equipment failed to parse BELT 0;4\n"),
            std::string::npos);
  EXPECT_NE(err.find("parse_equipment wrong start \n"), std::string::npos);
  *global = EquipmentRecord{};
}

TEST_F(CustomsFiles, EquipmentPathRefusesUnsafeFolders) {
  char path[64];
  EXPECT_STREQ(equipment_path("kelm", path, sizeof path), "custom/kelm/equipment.dat");
  EXPECT_EQ(equipment_path("../kelm", path, sizeof path), nullptr);
  EXPECT_EQ(equipment_path("", path, sizeof path), nullptr);
  EXPECT_EQ(equipment_path(std::string(40, 'k').c_str(), path, sizeof path), nullptr);
}

std::string flame_line(int first) {
  std::string line = "FLAME0 0;";
  for (int i = 0; i < FLAME_PARAMS; i++) line += " " + std::to_string(first + i);
  return line + "\n";
}

TEST_F(CustomsFiles, FlameCacheCommentsTakeRecords) {
  ASSERT_TRUE(dir_.write_file("data/flames.dat", "# kelm's flames\n#\n" + flame_line(1) + flame_line(2) +
                                                     "BODCOL 0;" + std::to_string(3) + " 80\n"));
  static FlameRecord records[8];
  std::memset(records, 0x55, sizeof records);
  EXPECT_EQ(load_cache_flame("data/flames.dat", records, 8), 5);
  for (int r = 0; r < 2; r++)
    for (int i = 0; i < FLAME_RECORD_INTS; i++) ASSERT_EQ(records[r].ints[i], 0) << r << " " << i;
  EXPECT_EQ(flame_param_raw(&records[2], 0), 1);
  EXPECT_EQ(flame_param_raw(&records[3], 51), 53);
  EXPECT_EQ(flame_param_raw(&records[4], 1), 80);  // any customs key is accepted
  EXPECT_FLOAT_EQ(flame_param_value(&records[4], 1), 0.64f);
  EXPECT_EQ(records[5].ints[0], 0);  // zeroed
  EXPECT_EQ(records[7].ints[FLAME_RECORD_INTS - 1], 0);
}

TEST_F(CustomsFiles, FlameCacheStopsAtMax) {
  std::string text;
  for (int i = 0; i < 10; i++) text += flame_line(i);
  ASSERT_TRUE(dir_.write_file("flames.dat", text));
  static FlameRecord records[6];
  std::memset(records, 0x55, sizeof records);
  for (int max : {3, 4, 5}) {
    EXPECT_EQ(load_cache_flame("flames.dat", records, max), max);
    EXPECT_EQ(flame_param_raw(&records[max - 1], 0), max - 1);
  }
  EXPECT_EQ(records[5].ints[0], 0x55555555);  // past max: untouched
}

TEST_F(CustomsFiles, FlameCacheFailuresFillNothing) {
  ASSERT_TRUE(dir_.write_file("flames.dat", "NOSUCH 0;1 2\n\n" + flame_line(5) + "FLAME1 0 7\n"));
  static FlameRecord records[4];
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_cache_flame("flames.dat", records, 4), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("parse_custom_flame no op found NOSUCH 0;1 2\n"
                     "load_cache_flame failed to parse 'NOSUCH 0;1 2\n' in file flames.dat\n"),
            std::string::npos);
  EXPECT_NE(err.find("parse_custom_flame wrong start \n"), std::string::npos);
  EXPECT_EQ(flame_param_raw(&records[0], 0), 5);
  EXPECT_EQ(records[1].ints[0], 0);
}

TEST_F(CustomsFiles, MissingFlameCacheIsNoRecord) {
  static FlameRecord records[2];
  records[0].ints[0] = 9;
  EXPECT_EQ(load_cache_flame("data/flames.dat", records, 2), 0);
  EXPECT_EQ(records[0].ints[0], 0);
  EXPECT_EQ(load_cache_flame("data/flames.dat", records, 0), 0);
}

}  // namespace
