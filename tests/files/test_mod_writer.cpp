// The mod writers: byte-exact output against golden files, file naming, the rule
// and static-flag fix-ups, write failures that leave the old file in place, and the
// project's shipped mods, which must load cleanly and survive the editor's
// save-and-reload round trip.
//
// Golden files live in tests/files/golden; run with KELMORAD_UPDATE_GOLDEN=1 to
// rewrite them after an intended change, then review the diff.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/mod_reader.h"
#include "files/mod_test_env.h"
#include "files/mod_writer.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "support/golden.h"

namespace {

// Binary mode keeps every byte, carriage returns included. A file that cannot be opened yields an
// empty string rather than an error, so a bad path shows up only in the caller's comparison.
std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void check_golden(const std::string &name, const std::string &actual) {
  expect_golden(std::string(KELMORAD_FILES_TEST_DATA) + "/golden/" + name, actual);
}

// Loading the fixture mod puts its message in the chat, and load_fixture takes it out again. What
// a test later gets from take_chat() therefore comes from the writer calls it made itself.
class ModWriter : public ModTest {
 protected:
  // Loads the writer fixture and returns its finished definition.
  WorldDef *load_fixture() {
    // EXPECT rather than ASSERT, because the googletest ASSERT macros return without a value and
    // so do not compile in a function that returns a pointer.
    EXPECT_EQ(load(read_whole(std::string(KELMORAD_FILES_TEST_DATA) + "/golden/fixture.kmm"), "fixture.kmm"),
              0);
    EXPECT_EQ(take_chat(), std::vector<std::string>{"fixture for the writers"});
    return finish_world_definition();
  }
};

// ---- golden output ----

TEST_F(ModWriter, ExportRulesMatchesItsGoldenFile) {
  // Set before the export, so the golden text holds a value that this test chose. The rules export
  // takes a null world definition.
  set_rule("matchframes", "800", get_rules());
  ASSERT_EQ(export_rules(FILE_GUEST_CONSOLE, nullptr, "rules.txt"), 0);
  const std::string text = dir_.read_file("rules.txt");
  check_golden("export_rules.txt", text);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
  EXPECT_EQ(text.find("   mod "), std::string::npos);
}

TEST_F(ModWriter, ExportWorldMatchesItsGoldenFilesWithAndWithoutObjectSurfaces) {
  WorldDef *def = load_fixture();
  // The same definition is exported twice and only surface_set changes in between, so any
  // difference between the two golden files comes from that flag. The fixture has to start with it
  // set.
  ASSERT_EQ(def->surface_set, 1);
  ASSERT_EQ(export_world(FILE_GUEST_CONSOLE, def, "world_surfaces.txt"), 0);
  check_golden("export_world_surfaces.txt", dir_.read_file("world_surfaces.txt"));
  def->surface_set = 0;
  ASSERT_EQ(export_world(FILE_GUEST_CONSOLE, def, "world.txt"), 0);
  check_golden("export_world.txt", dir_.read_file("world.txt"));
}

TEST_F(ModWriter, SaveModMatchesItsGoldenFile) {
  WorldDef *def = load_fixture();
  ASSERT_EQ(save_mod(def, "data/mod/saved"), 0);
  check_golden("save_mod.kmm", dir_.read_file("data/mod/saved.kmm"));
  EXPECT_TRUE(take_chat().empty());  // nothing is reported on success
}

TEST_F(ModWriter, ExportModChangesMatchesItsGoldenFileAndReports) {
  WorldDef *def = load_fixture();
  ASSERT_EQ(export_mod_changes(def, "exported"), 0);
  check_golden("export_mod_changes.kmm", dir_.read_file("exported.kmm"));
  EXPECT_EQ(take_chat(), std::vector<std::string>{"Exported mod to: exported.kmm"});
}

// ---- what the goldens rest on ----

TEST_F(ModWriter, SaveModFixesRulesAndMakesHighObjectsStaticInMemory) {
  // save_mod changes the live rules and the definition it is given, not just the text it writes.
  // The checks before the save show that the fixture really needs the fix-ups: matchframes goes
  // from 0 to 500, and object 20 starts out dynamic.
  WorldDef *def = load_fixture();
  EXPECT_EQ(get_mod_rules()->matchframes, 0);
  EXPECT_EQ(def->objects[19].flag & FLAG_STATIC, 0);
  ASSERT_EQ(save_mod(def, "data/mod/saved"), 0);
  EXPECT_EQ(get_mod_rules()->matchframes, 500);
  EXPECT_EQ(get_mod_rules()->reactiontime, 15);
  EXPECT_EQ(def->objects[19].flag & FLAG_STATIC, FLAG_STATIC);  // object 20
  EXPECT_EQ(def->objects[1].flag & FLAG_STATIC, 0);             // object 2 stays dynamic
  // open_mod takes a name relative to data/mod, while save_mod takes the path itself, hence the
  // two spellings of one file.
  ASSERT_EQ(open_mod("saved.kmm"), 0);
  EXPECT_EQ(get_mod_world_def()->objects[19].flag & FLAG_STATIC, FLAG_STATIC);
}

// The suffix is appended only when the path does not already contain ".kmm". Having it in the
// middle is enough, so "a.kmm.old" stays as it is while "b" becomes "b.kmm". No ".tmp" file may
// remain beside the result after a successful save.
TEST_F(ModWriter, SaveModNamesItsFile) {
  WorldDef *def = load_fixture();
  // clang-format off
  const struct { const char *path; const char *file; } cases[] = {
    {"data/mod/modmaker", "data/mod/modmaker.kmm"},
    {"a.kmm",             "a.kmm"},
    {"a.kmm.old",         "a.kmm.old"},
    {"b",                 "b.kmm"},
  };
  // clang-format on
  for (const auto &c : cases) {
    ASSERT_EQ(save_mod(def, c.path), 0) << c.path;
    EXPECT_TRUE(file_exists(c.file)) << c.file;
    EXPECT_FALSE(file_exists((std::string(c.file) + ".tmp").c_str()));
  }
  EXPECT_FALSE(file_exists("a.kmm.kmm"));
}

TEST_F(ModWriter, AModWithoutMessageWritesNoMessageLine) {
  ASSERT_EQ(load("env_obj 1\n"), 0);
  ASSERT_EQ(save_mod(finish_world_definition(), "data/mod/saved"), 0);
  const std::string text = dir_.read_file("data/mod/saved.kmm");
  EXPECT_EQ(text.find("message"), std::string::npos);
  // The first 31 characters are the whole header: 20 for the interpreter line and 11 for the
  // version line, newlines included.
  EXPECT_EQ(text.substr(0, 31), "#!/usr/bin/kelmorad\nversion 12\n");
}

TEST_F(ModWriter, ExportOfTheUnchangedClassicWorldHoldsOnlyHeaderRulesAndPlayers) {
  // The player count decides how many "player" lines the export ends with, here two.
  get_game_state()->num_players = 2;
  ASSERT_EQ(load("", "plain.kmm"), 0);
  ASSERT_EQ(export_mod_changes(finish_world_definition(), "plain_export"), 0);
  const std::string text = dir_.read_file("plain_export.kmm");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Three header lines, 25 rules and two players make 30 lines: the rules sit at indexes 3 to 27
  // and the players at 28 and 29.
  ASSERT_EQ(lines.size(), 3u + 25u + 2u) << text;
  EXPECT_EQ(lines[0], "#!/usr/bin/kelmorad");
  EXPECT_EQ(lines[1], "version 12");
  EXPECT_EQ(lines[2], "gamerule");
  for (int i = 0; i < 25; i++) {
    EXPECT_EQ(lines[3 + i].substr(0, 3 + strlen(rule_table[i + 1].name) + 1),
              std::string("   ") + rule_table[i + 1].name + " ");
  }
  EXPECT_EQ(lines[28], "player 0");
  EXPECT_EQ(lines[29], "player 1");
}

TEST_F(ModWriter, ExportWorldOfAWorldWithoutFrictionWritesNone) {
  ASSERT_EQ(load(""), 0);
  ASSERT_EQ(export_world(FILE_GUEST_CONSOLE, finish_world_definition(), "w.txt"), 0);
  const std::string text = dir_.read_file("w.txt");
  // Unlike the saved mods, a world dump has no header and ends its lines with a carriage return
  // and a newline. The ten characters are "player 0" plus those two.
  EXPECT_EQ(text.substr(0, 10), "player 0\r\n");
  EXPECT_EQ(text.find("friction"), std::string::npos);
  // Read back, a world dump places body parts without a version: the old placement.
  ASSERT_TRUE(dir_.write_file("data/mod/dump.kmm", text));
  ASSERT_EQ(open_mod("dump.kmm"), 0);
  EXPECT_EQ(get_local_state()->mod_version, 10);
  EXPECT_TRUE(take_chat().empty());
}

TEST_F(ModWriter, SavedValuesComeBackToTheirPrintedPrecision) {
  WorldDef *def = load_fixture();
  ASSERT_EQ(save_mod(def, "data/mod/saved"), 0);
  ASSERT_EQ(open_mod("saved.kmm"), 0);
  EXPECT_TRUE(take_chat().empty());  // the message repeats: counted in the log only
  const WorldDef *back = finish_world_definition();
  EXPECT_DOUBLE_EQ(back->objects[1].pos[0], 0.13);  // 0.126 printed with two decimals
  EXPECT_FLOAT_EQ(back->objects[1].color[3], 0.4f);
  EXPECT_DOUBLE_EQ(back->objects[1].friction, 12.35);  // 12.345 printed with two decimals
  EXPECT_EQ(back->objects[1].trigger.trig_sound, -56);
  EXPECT_EQ(back->objects[1].material, MATERIAL_STEEL);  // not written: the default
  EXPECT_EQ(back->env_joints[0].active, 1);
  // The file gives the angle in degrees and the definition holds radians: 15 degrees come back as
  // about 0.2618.
  EXPECT_FLOAT_EQ(back->bodies[0][BODY_L_FOOT].rot[2], static_cast<float>(15 * 0.017453292519943295));
  EXPECT_EQ(back->joints[0][JOINT_NECK].dm_threshold, 80);
  EXPECT_EQ(back->joints[1][JOINT_NECK].dm_threshold, -1);
  EXPECT_FLOAT_EQ(back->ground_friction, 123.5f);
  EXPECT_STREQ(back->message, "fixture for the writers");
}

// A mod whose every number the reader cuts lies past the world bound: saved from
// what the reader kept, it reads back as the same values (its two places hold each
// bound, and the pull is written just inside its own), and saved again it is the
// same file.
TEST_F(ModWriter, ValuesCutToTheBoundReadBackAsWritten) {
  const std::string mod =
      "version 12\n"
      "gamerule\n"
      "   gravity 2 15.91 -30000\n"
      "env_obj 1\n"
      "   pos 2e6 -3e9 0.5\n"
      "   sides 500 0.5 1e9\n"
      "   mass 1e9\n"
      "   force 2e6 -2e6 1\n"
      "   thrust 5 1e7 0 -1e7\n"
      "env_obj 2\n"
      "   mass 0.0000001\n"
      "env_obj_joint 1 1 2\n"
      "   pos 0 0 3e7\n"
      "   strength 1e9\n"
      "   velocity -1e9\n"
      "player 0\n"
      "   body head\n"
      "      sides 300\n"
      "      pos 0 5e6 1\n"
      "      force 3e6 0 0\n"
      "   joint neck\n"
      "      radius 50\n"
      "      strength 1e9\n"
      "      velocity 1e9\n";
  // Values past a bound do not make the load fail; the reader cuts them and still returns 0.
  // Whatever it reported on the way is dropped by the next line.
  ASSERT_EQ(load(mod, "bound.kmm"), 0);
  take_chat();
  ASSERT_EQ(save_mod(finish_world_definition(), "data/mod/bound1"), 0);
  ASSERT_EQ(open_mod("bound1.kmm"), 0);
  const WorldDef *back = finish_world_definition();
  // The cut keeps the sign: -3e9 becomes the negative coordinate bound. Small values are raised as
  // well, so the mass of 0.0000001 comes back as MIN_ENV_MASS.
  EXPECT_DOUBLE_EQ(back->objects[0].pos[1], -MAX_ENV_COORD);
  EXPECT_DOUBLE_EQ(back->objects[0].sides[2], MAX_ENV_SIZE);
  EXPECT_DOUBLE_EQ(back->objects[0].mass, MAX_ENV_MASS);
  EXPECT_DOUBLE_EQ(back->objects[1].mass, MIN_ENV_MASS);
  EXPECT_FLOAT_EQ(back->env_joints[0].strength, static_cast<float>(MAX_ENV_FORCE));
  EXPECT_FLOAT_EQ(back->env_joints[0].velocity, static_cast<float>(-MAX_ANGULAR_SPEED));
  EXPECT_FLOAT_EQ(back->joints[0][JOINT_NECK].radius, static_cast<float>(MAX_JOINT_RADIUS));
  // The gravity line itself holds a pull within the bound.
  const std::string saved = dir_.read_file("data/mod/bound1.kmm");
  float pull[3];
  // The pull is parsed from the printed text, because rounding to the printed digits could push a
  // vector that lies on the bound just past it. The reader would then cut it again, and the second
  // save would differ from the first.
  ASSERT_EQ(sscanf(saved.c_str() + saved.find("   gravity "), "   gravity %f %f %f", &pull[0], &pull[1], &pull[2]), 3);
  EXPECT_FALSE(cut_vector_length(pull, MAX_GRAVITY)) << saved;
  ASSERT_EQ(save_mod(finish_world_definition(), "data/mod/bound2"), 0);
  EXPECT_EQ(dir_.read_file("data/mod/bound1.kmm"), dir_.read_file("data/mod/bound2.kmm"));
}

// ---- failures ----

TEST_F(ModWriter, AFileThatCannotBeCreatedIsReported) {
  WorldDef *def = load_fixture();
  EXPECT_EQ(export_rules(FILE_GUEST_CONSOLE, def, "nodir/rules.txt"), 1);
  EXPECT_EQ(export_world(FILE_GUEST_CONSOLE, def, "nodir/world.txt"), 1);
  EXPECT_EQ(save_mod(def, "nodir/m"), 1);
  EXPECT_EQ(export_mod_changes(def, "nodir/e"), 1);
  // Each of the four writers returns 1 and adds one line, in call order. None of them creates the
  // folder, and the mod writers report the name with its suffix already added.
  EXPECT_EQ(take_chat(), (std::vector<std::string>{
                             "Unable to open nodir/rules.txt No such file or directory",
                             "Unable to open nodir/world.txt No such file or directory",
                             "Unable to open nodir/m.kmm No such file or directory",
                             "Unable to open nodir/e.kmm No such file or directory",
                         }));
  EXPECT_EQ(get_mod_rules()->matchframes, 500);  // the fix-up came first
}

TEST_F(ModWriter, PathsLongerThan511CharactersAreRefused) {
  // Each path component stays within the 255 characters that common file systems allow, so the
  // refusal comes from the writer's own limit on the whole path. Writing "keep" puts both folders
  // in place.
  const std::string dirs = std::string(200, 'a') + "/" + std::string(200, 'b') + "/";  // 402
  ASSERT_TRUE(dir_.write_file(dirs + "keep", ""));
  // 402 + 109 = 511 is the longest path accepted; one more character is refused and no file is
  // created.
  const std::string p511 = dirs + std::string(109, 'c');
  const std::string p512 = dirs + std::string(110, 'c');
  EXPECT_EQ(export_rules(FILE_GUEST_CONSOLE, nullptr, p511.c_str()), 0);
  EXPECT_TRUE(file_exists(p511.c_str()));
  EXPECT_EQ(export_rules(FILE_GUEST_CONSOLE, nullptr, p512.c_str()), 1);
  EXPECT_FALSE(file_exists(p512.c_str()));
  EXPECT_EQ(take_chat(), std::vector<std::string>{"Unable to open " + p512 + " File name too long"});

  WorldDef *def = finish_world_definition();
  // The limit counts the name with its suffix: 402 + 105 + 4 = 511 passes and 402 + 106 + 4 = 512
  // does not.
  const std::string m507 = dirs + std::string(105, 'm');  // + ".kmm" = 511
  const std::string m508 = dirs + std::string(106, 'm');
  EXPECT_EQ(save_mod(def, m507.c_str()), 0);
  EXPECT_TRUE(file_exists((m507 + ".kmm").c_str()));
  EXPECT_EQ(save_mod(def, m508.c_str()), 1);
  EXPECT_EQ(take_chat(), std::vector<std::string>{"Unable to open " + m508 + ".kmm File name too long"});
}

// Runs in a child: the file size limit cuts save_mod's rewrite short. Exits 0 when
// it failed as it must: result 1, the old file unchanged, no temporary file left.
[[noreturn]] void save_under_size_limit(WorldDef *def, const std::string &before) {
  // The default action of SIGXFSZ ends the process. When it is ignored, the write fails with "File
  // too large" and save_mod gets to handle the error.
  signal(SIGXFSZ, SIG_IGN);
  // Lowering the hard limit cannot be undone without privileges, so this must stay in the child or
  // the later tests could not write their files.
  struct rlimit limit = {1024, 1024};
  setrlimit(RLIMIT_FSIZE, &limit);
  const int result = save_mod(def, "data/mod/work");
  const bool kept = read_whole("data/mod/work.kmm") == before;
  const bool no_temp = !file_exists("data/mod/work.kmm.tmp");
  // _exit leaves at once, without running the parent's exit handlers or static destructors in the
  // child. The caller matches the exit code and the text on stderr.
  _exit(result == 1 && kept && no_temp ? 0 : 1);
}

TEST_F(ModWriter, AFailedWriteReportsAndKeepsThePreviousFile) {
  WorldDef *def = load_fixture();
  ASSERT_EQ(save_mod(def, "data/mod/work"), 0);
  const std::string before = dir_.read_file("data/mod/work.kmm");
  // The file must be larger than the child's limit of 1024 bytes, otherwise the rewrite would fit
  // and nothing would fail.
  ASSERT_GT(before.size(), 4096u);
  EXPECT_EXIT(save_under_size_limit(def, before), testing::ExitedWithCode(0),
              "Unable to write data/mod/work.kmm File too large");
}

// ---- the shipped mods ----

std::vector<std::string> shipped_mod_names() {
  // A folder that cannot be opened gives an empty list. The names are sorted because readdir
  // returns entries in no particular order, which would make the test order vary between machines.
  std::vector<std::string> names;
  const std::string folder = std::string(KELMORAD_SOURCE_DIR) + "/data/mod";
  if (DIR *d = opendir(folder.c_str())) {
    while (struct dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".kmm") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

using ShippedMods = ModTest;

TEST_F(ShippedMods, TogetherTheyUseEveryStatementAndSayWhatTheyShow) {
  const std::vector<std::string> names = shipped_mod_names();
  // Also catches an empty list, with which the loop below would check no mod at all.
  ASSERT_GE(names.size(), 4u);
  std::set<std::string> used;
  for (const std::string &name : names) {
    std::istringstream in(read_whole(std::string(KELMORAD_SOURCE_DIR) + "/data/mod/" + name));
    bool described = false;
    for (std::string line; std::getline(in, line);) {
      const size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos) continue;
      if (line[start] == '#') {
        described = true;
        continue;
      }
      // The keyword runs from the first non-blank character to the next space: "   gravity 1"
      // starts at 3, ends at 10 and gives "gravity". Without a space, find returns npos and substr
      // takes the rest of the line.
      used.insert(line.substr(start, line.find(' ', start) - start));
    }
    EXPECT_TRUE(described) << name;
  }
  for (int i = 0; i < MOD_COMMAND_COUNT; i++)
    EXPECT_EQ(used.count(mod_command_table[i].keyword), 1u) << mod_command_table[i].keyword;
}

TEST_F(ShippedMods, EachLoadsCleanlyBuildsItsWorldAndSurvivesTheEditorsRoundTrip) {
  for (const std::string &name : shipped_mod_names()) {
    SCOPED_TRACE(name);
    // Clears what the previous mod left in the module and the chat, so each one loads as if it
    // were the first.
    reset_mod_module();
    take_chat();
    write_mod(name, read_whole(std::string(KELMORAD_SOURCE_DIR) + "/data/mod/" + name));
    // The capture spans loading and world building, so a complaint from either would show up in
    // the comparison with the single message line below.
    testing::internal::CaptureStderr();
    ASSERT_EQ(open_mod(name.c_str()), 0);
    WorldDef *def = finish_world_definition();
    // The only report is the mod's own message.
    const std::vector<std::string> chat = take_chat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_STREQ(def->message, chat[0].c_str());

    // A game started with it shows its objects and hinges.
    destroy_world();
    init_world(def);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), chat[0] + "\n");  // nothing skipped
    for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
      EXPECT_EQ(get_env_object(i) != nullptr, def->objects[i].defined != 0) << "env_obj " << i + 1;
    }
    for (int j = 0; j < MAX_ENV_JOINTS; j++) {
      EXPECT_EQ(env_joints[j] != nullptr, def->env_joints[j].active != 0) << "env_obj_joint " << j + 1;
    }
    // A copy, since save_mod fixes up the live rules and open_mod loads them anew. Being taken
    // before the save, it also requires that the fix-ups change no rule of a shipped mod: one with
    // matchframes 0 would fail below.
    const RuleSet rules = *get_mod_rules();

    // The editor's cycle: save, read back, save again.
    ASSERT_EQ(save_mod(def, "data/mod/round1"), 0);
    ASSERT_EQ(open_mod("round1.kmm"), 0);
    EXPECT_TRUE(take_chat().empty());
    WorldDef *back = finish_world_definition();
    // Index 17 is object 18; from there on, every defined object must come back static.
    for (int i = 17; i < MAX_ENV_OBJECTS; i++) {
      if (back->objects[i].defined) {
        EXPECT_EQ(back->objects[i].flag & FLAG_STATIC, FLAG_STATIC) << i + 1;
      }
    }
    for (int i = 1; i < 26; i++) {
      // Held in a string of its own, so the second get_rule_text call cannot affect it and the
      // comparison is by content.
      std::string want = get_rule_text(rule_table[i].name, &rules);
      EXPECT_EQ(want, get_rule_text(rule_table[i].name, get_mod_rules())) << rule_table[i].name;
    }
    // The first save may still round values or set flags, so the two saved files are compared with
    // each other and not with the shipped one. From then on, saving must change nothing.
    ASSERT_EQ(save_mod(back, "data/mod/round2"), 0);
    EXPECT_EQ(dir_.read_file("data/mod/round1.kmm"), dir_.read_file("data/mod/round2.kmm"));
  }
}

}  // namespace
