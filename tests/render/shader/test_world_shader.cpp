// The world-shader settings: setting and reading by id, the text files, the start-up
// preset and the script dump. GL-free; the notification is counted through the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>


#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "world_shader/world_shader.h"
#include "sim/colour.h"
#include "support/test_env.h"

namespace {

// Exercises a table of numbered settings that live in global state, so each test changes them
// through one entry point and reads them back through get_shader. The usual pattern is to take a
// snapshot of every setting, act, then compare a second snapshot with the first or with an edited
// copy. The fixture installs a hook that counts notifications in this variable and puts the
// settings back afterwards. The count separates the paths: loading a file and
// world_shader_set_notify raise it once per call, while set_background, the preset and saving
// leave it at 0.
int notifications;

using Snapshot = std::vector<std::array<float, 4>>;

// Every setting as get_shader reads it (the fourth value preset to -7 shows the ids
// that leave it).
Snapshot snapshot() {
  Snapshot s(WORLD_SHADER_SETTINGS);
  for (int id = 0; id < WORLD_SHADER_SETTINGS; id++) {
    // The first three values start at 0, so a setting with a single number has defined values in
    // the places it does not fill and whole snapshots can be compared with ==.
    s[id] = {0.0f, 0.0f, 0.0f, -7.0f};
    EXPECT_EQ(get_shader(id, s[id].data()), 0) << id;
  }
  return s;
}

class WorldShaderTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    notifications = 0;
    // The counter has static storage, so the lambda needs no capture.
    world_shader_apply_hook = [] { notifications++; };
  }
  void TearDown() override {
    // The hook goes first, so nothing the reset does can reach the counter.
    world_shader_apply_hook = nullptr;
    reset_world_shader();
  }
};

// Compares only the first values entries. The rest of want is zero from its short initialiser and
// says nothing about the setting.
void expect_setting(const Snapshot &s, int id, std::array<float, 4> want, int values) {
  for (int i = 0; i < values; i++) EXPECT_FLOAT_EQ(s[id][i], want[i]) << "id " << id << "[" << i << "]";
}

TEST_F(WorldShaderTest, TableNamesTheColourRowsItWrites) {
  // Each row's id must equal its index, because the table is indexed directly by id.
  for (int id = 0; id < WORLD_SHADER_SETTINGS; id++)
    EXPECT_EQ(world_shader_setting_table[id].id, id);
  // GUI settings are views of colour rows, 61 further on: id 20 is row 81 and the last id, 33, is
  // row 94.
  for (int id = WORLD_SHADER_FIRST_GUI; id < WORLD_SHADER_SETTINGS; id++)
    EXPECT_STREQ(world_shader_setting_table[id].name, colour_table[id + 61].name) << id;
}

TEST_F(WorldShaderTest, BadIdsAreRefusedWithTheirMessages) {
  // -1 and 34 are the nearest values outside the valid range 0 to 33.
  for (int id : {-1, 34, 1000}) {
    float out[4] = {5, 5, 5, 5};
    const Snapshot before = snapshot();
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_background(id, 1, 2, 3), 1);
    EXPECT_EQ(get_shader(id, out), 1);
    // One capture spans both calls, so the expected text depends on set_background running before
    // get_shader.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "set_background : no such id " + std::to_string(id) + "\nget_shader : no such id " +
                  std::to_string(id) + "\n");
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(WorldShaderTest, SetStoresByTheSettingsRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int id;
    float a, b, c;
    std::array<float, 4> want;
    int values;  // how many of want get_shader fills
  };
  // One-number settings get stray second and third arguments to show that these are ignored.
  // Switches store whether the value differs from 0, so 0.5 becomes 1. Directions are divided by
  // their length: (3, 0, 4) has length 5 and is stored as (0.6, 0, 0.8).
  const Case cases[] = {
      {2, 0.5f, 0.25f, 0.125f, {0.5f, 0.25f, 0.125f, 1.0f}, 4},  // colour: alpha 1
      {5, 12.5f, 9, 9, {12.5f}, 1},
      {15, 3, 9, 9, {3}, 1},
      {6, nan, 0, 0, {1}, 1},  // NaN is not 0
      {6, 0, 7, 7, {0}, 1},
      {7, 0.5f, 0, 0, {1}, 1},
      {8, 0, 0, 0, {0, 0, 0, 1}, 4},  // a zero direction stays zero
      {9, 3, 0, 4, {0.6f, 0, 0.8f, 1}, 4},
      {14, 0, -2, 0, {0, -1, 0, 1}, 4},  // typed a colour, still normalised
      {13, 2, 3, 4, {2, 3, 4, 1}, 4},    // a colour of three floats, not normalised
  };
  // The settings are not reset between cases, so a repeated id such as 6 must overwrite what the
  // case before it stored: 1, then 0.
  for (const Case &c : cases) {
    EXPECT_EQ(set_background(c.id, c.a, c.b, c.c), 0) << c.id;
    expect_setting(snapshot(), c.id, c.want, c.values);
  }
  EXPECT_EQ(notifications, 0);
}

TEST_F(WorldShaderTest, GuiIdsSetTheColourRowsRgbOnly) {
  // Read before the write, since the row's alpha is whatever the table was built with and must
  // survive.
  const float alpha = colour_table[81].rgba[3];
  EXPECT_EQ(set_background(20, 0.3f, 0.4f, 0.5f), 0);
  EXPECT_EQ(colour_table[81].rgba[0], 0.3f);
  EXPECT_EQ(colour_table[81].rgba[1], 0.4f);
  EXPECT_EQ(colour_table[81].rgba[2], 0.5f);
  EXPECT_EQ(colour_table[81].rgba[3], alpha);
  EXPECT_EQ(get_colour(81)[0], 0.3f);  // the readers see the table's live rows
  float out[4] = {0, 0, 0, 9};
  EXPECT_EQ(get_shader(20, out), 0);
  EXPECT_EQ(out[2], 0.5f);
  // The preset 9 survives because GUI ids fill three values, unlike the other colours, which also
  // report an alpha of 1.
  EXPECT_EQ(out[3], 9.0f);
  // Outside the GUI rows the table stays as built.
  EXPECT_FALSE(set_gui_colour_rgb(76, 1, 1, 1));
  // Rows 76 and 95 lie just outside 77 to 94, the rows that the GUI ids reach.
  EXPECT_FALSE(set_gui_colour_rgb(95, 1, 1, 1));
}

TEST_F(WorldShaderTest, SetNotifyNotifiesOnce) {
  EXPECT_EQ(world_shader_set_notify(5, 20, 0, 0), 0);
  EXPECT_EQ(world_shader.fog_distance, 20.0f);
  EXPECT_EQ(notifications, 1);
}

// Start-up preset: preset 0 where its flags are set, the defaults elsewhere, then the
// built-in GUI colours, whatever the settings held before.
TEST_F(WorldShaderTest, PresetZeroAndTheDefaultsFillEverySetting) {
  // Dirties the settings first, so that one the preset skipped shows up: direction 8 would still
  // hold (0.3, 0.1, 0.7) scaled to unit length instead of (0, n, n).
  for (int id = 0; id < WORLD_SHADER_SETTINGS; id++) set_background(id, 0.3f, 0.1f, 0.7f);
  world_shader_apply_preset();
  const Snapshot s = snapshot();
  // n scales (0, 1, 1) to unit length, about 0.707. m does the same for (0, 1, 0.26): 1 /
  // sqrt(1.0676) is about 0.968, which gives (0, 0.968, 0.252).
  const float n = 1.0f / std::sqrt(2.0f), m = 1.0f / std::sqrt(1.0f + 0.26f * 0.26f);
  struct Case {
    int id;
    std::array<float, 4> want;
    int values;
  };
  const Case cases[] = {
      {0, {1, 1, 1, 1}, 4},         {1, {0.2f, 0.2f, 0.2f, 1}, 4},
      {2, {0.75f, 0.8f, 0.85f, 1}, 4}, {3, {0, 0, 0, 1}, 4},
      {4, {1, 1, 1, 1}, 4},         {5, {46}, 1},
      {6, {0}, 1},                  {7, {1}, 1},
      {8, {0, n, n, 1}, 4},         {9, {0, m, 0.26f * m, 1}, 4},
      {10, {0, 0.5f, 1, 1}, 4},     {11, {2, 2, 2, 1}, 4},
      {12, {0.6f, 0.3f, 0.1f, 1}, 4}, {13, {0, 0, 0, 1}, 4},
      {14, {0, 0, 0, 1}, 4},        {15, {0}, 1},
  };
  for (const Case &c : cases) expect_setting(s, c.id, c.want, c.values);
  for (int i = 0; i < 18; i++)
    expect_setting(s, WORLD_SHADER_FIRST_GUI + i,
                   {gui_colour_defaults[i][0], gui_colour_defaults[i][1], gui_colour_defaults[i][2]},
                   3);
  EXPECT_EQ(notifications, 0);
}

// Every preset gives finite colours, unit or zero directions and 0/1 switches.
TEST_F(WorldShaderTest, EveryPresetGivesUsableSettings) {
  // The + 1 takes the loop to the index just past the preset count, so an out-of-range index must
  // give usable settings too.
  for (int p = 0; p < WORLD_SHADER_PRESETS + 1; p++) {
    world_shader.preset_index = p;
    world_shader_apply_preset();
    const Snapshot s = snapshot();
    for (int id = 0; id < WORLD_SHADER_SETTINGS; id++)
      for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(s[id][i])) << p << " " << id;
    for (int id : {8, 9, 14}) {
      // The squared length avoids a square root. Exactly 0 is accepted because a zero direction is
      // stored as it is, as setting 14 is in preset 0.
      const float len2 = s[id][0] * s[id][0] + s[id][1] * s[id][1] + s[id][2] * s[id][2];
      EXPECT_TRUE(len2 == 0.0f || std::fabs(len2 - 1.0f) < 1e-5f) << p << " " << id;
    }
  }
  // Preset 6 is preset 0 again.
  world_shader.preset_index = 0;
  world_shader_apply_preset();
  const Snapshot zero = snapshot();
  world_shader.preset_index = 6;
  world_shader_apply_preset();
  EXPECT_EQ(snapshot(), zero);
}

class WorldShaderFileTest : public WorldShaderTest {};

TEST_F(WorldShaderFileTest, LoadTakesTheGoodLinesAndNotifiesOnce) {
  world_shader_apply_preset();
  const std::string long_name(40, 'k');
  // If the reader cut long lines into pieces, the first 255 characters would set mirror_color and
  // the remainder would look like a sun_color line. The expected snapshot changes neither.
  std::string long_line = "mirror_color 0.9 0.9 0.9";
  long_line.resize(255, ' ');
  long_line += "sun_color 9 9 9";  // past character 255: dropped with its line
  long_line.resize(300, ' ');
  ASSERT_TRUE(dir_.write_file("kelm.inc",
                              "# sky_on 0\n"
                              "floor_color 0.5\n"
                              "fog_distance 30 1 2 3\n"
                              "sharp_shadow 0.5\n"
                              "sky_on 0\r\n"
                              "\n" +
                                  long_name + " 1 1 1\n" + long_line +
                                  "\n"
                                  "background_color 0.1 nan 0.1\n"
                                  "ambient_color 0.1 0.1 0.1 inf\n"
                                  "divir 1 2 3\n"
                                  "\x01\xff junk\n"));
  // Starts from the preset and edits only what the good lines change. A colour with one number
  // gets 0 for the others, extra finite numbers after fog_distance are ignored, and the carriage
  // return after sky_on 0 does no harm. A nan or inf refuses its whole line, even as a surplus
  // fourth number.
  Snapshot want = snapshot();
  want[2] = {0.5f, 0, 0, 1};
  want[5][0] = 30;
  want[6][0] = 1;
  want[7][0] = 0;
  EXPECT_EQ(load_world_shader("kelm.inc"), 0);
  EXPECT_EQ(snapshot(), want);
  // One notification for the whole file, although four settings were taken.
  EXPECT_EQ(notifications, 1);
}

TEST_F(WorldShaderFileTest, AnExactly255CharacterLineIsRead) {
  std::string line = "fog_distance 17";
  line.resize(255, ' ');
  ASSERT_TRUE(dir_.write_file("ziz.inc", line + "\nsun_light_dir 0 0 5"));
  EXPECT_EQ(load_world_shader("ziz.inc"), 0);
  EXPECT_EQ(world_shader.fog_distance, 17.0f);
  EXPECT_EQ(world_shader.sun_light_dir[2], 1.0f);  // the last line needs no line end
}

TEST_F(WorldShaderFileTest, SaveWritesEverySettingInItsFormat) {
  world_shader_apply_preset();
  // The nearest float to 12.345 lies slightly above it, so two decimals give 12.35.
  set_background(WORLD_SHADER_FOG_DISTANCE, 12.345f, 0, 0);
  ASSERT_EQ(save_world_shader(FILE_GUEST_CONSOLE, "kelmko.inc"), 0);
  const std::string text = dir_.read_file("kelmko.inc");
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  // After the loop at is one past the last line end, so equality with the size proves that the
  // text ends in a line end.
  EXPECT_EQ(at, text.size());
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0], "background_color 1.00 1.00 1.00");
  EXPECT_EQ(lines[5], "fog_distance 12.35");
  EXPECT_EQ(lines[6], "sharp_shadow 0");
  EXPECT_EQ(lines[7], "sky_on 1");
  EXPECT_EQ(lines[9], "sun_light_dir 0.00 0.97 0.25");
  EXPECT_EQ(lines[15], "sky_blend_power 0.00");
  EXPECT_EQ(lines[33], "msg_urlsel 1.00 0.00 1.00");
  EXPECT_EQ(notifications, 0);
}

TEST_F(WorldShaderFileTest, SaveThenLoadRoundTripsAllSettings) {
  // The first component grows with the id and the third alternates, so a value saved under a
  // neighbour's name would show.
  for (int id = 0; id < WORLD_SHADER_SETTINGS; id++)
    set_background(id, 0.25f + id * 0.01f, 0.5f, id % 2 ? 0.75f : 0.0f);
  const Snapshot saved = snapshot();
  ASSERT_EQ(save_world_shader(FILE_GUEST_CONSOLE, "kelm.inc"), 0);
  world_shader_apply_preset();
  // Proves that the preset really replaced the values, so that the match below can only come from
  // the load.
  ASSERT_NE(snapshot(), saved);
  ASSERT_EQ(load_world_shader("kelm.inc"), 0);
  const Snapshot loaded = snapshot();
  // Two decimals lose up to 0.005, and directions are normalised again on loading, hence 0.006.
  for (int id = 0; id < WORLD_SHADER_SETTINGS; id++)
    for (int i = 0; i < 4; i++)
      EXPECT_NEAR(loaded[id][i], saved[id][i], 0.006f) << id << "[" << i << "]";
}

TEST_F(WorldShaderFileTest, FilesThatDoNotOpenChangeNothing) {
  // On Linux a directory can be opened for reading and fails only when read, so the loader has to
  // tell it from a file.
  ASSERT_EQ(mkdir("shaders_dir", 0755), 0);
  // The console's export, the one writer of these files.
  int (*save_as_console)(const char *) = [](const char *path) { return save_world_shader(FILE_GUEST_CONSOLE, path); };
  const Snapshot before = snapshot();
  struct Case {
    const char *path;
    int (*op)(const char *);
    std::string message;
  };
  // The load message has neither a reason nor a line end, while the save message carries both.
  const Case cases[] = {
      {"absent.inc", load_world_shader, "Unable to open absent.inc"},
      {"shaders_dir", load_world_shader, "Unable to open shaders_dir"},
      {"no_dir/kelm.inc", save_as_console,
       "Unable to open no_dir/kelm.inc No such file or directory\n"},
      {"shaders_dir", save_as_console, "Unable to open shaders_dir Is a directory\n"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.op(c.path), 1) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(notifications, 0);
}

// A write that stops part way (a full disk, here a file-size limit) reports and
// leaves the old file whole, with no temporary file behind.
TEST_F(WorldShaderFileTest, AFailedWriteKeepsTheOldFile) {
  ASSERT_TRUE(dir_.write_file("kelm.inc", "fog_distance 3\n"));
  int result = 0;
  with_file_size_limit(64, [&] {  // the 34 lines take several hundred bytes
    // Googletest captures stderr in a temporary file, which the limit also covers. The expected
    // message is 40 bytes long and fits within 64.
    testing::internal::CaptureStderr();
    result = save_world_shader(FILE_GUEST_CONSOLE, "kelm.inc");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to write kelm.inc File too large\n");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dir_.read_file("kelm.inc"), "fog_distance 3\n");
  struct stat st;
  EXPECT_NE(stat("kelm.inc.tmp", &st), 0);
}

TEST_F(WorldShaderFileTest, AnEmptyFileNotifiesAndChangesNothing) {
  ASSERT_TRUE(dir_.write_file("empty.inc", ""));
  const Snapshot before = snapshot();
  // The return value and the notification depend on the file opening, not on any line being taken.
  EXPECT_EQ(load_world_shader("empty.inc"), 0);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(notifications, 1);
}

// The shipped files: daylight.inc is the start-up look; low_sun.inc has hard
// shadows, a sunshine colour and a tilted sun.
TEST_F(WorldShaderFileTest, ShippedFilesLoad) {
  world_shader_apply_preset();
  const Snapshot preset = snapshot();
  // The path is joined from adjacent string literals, so the macro must expand to a literal.
  const std::string folder = KELMORAD_SOURCE_DIR "/data/shader/";
  ASSERT_EQ(load_world_shader((folder + "daylight.inc").c_str()), 0);
  const Snapshot day = snapshot();
  for (int id = 0; id < WORLD_SHADER_SETTINGS; id++)
    for (int i = 0; i < 4; i++) EXPECT_NEAR(day[id][i], preset[id][i], 0.006f) << id;
  ASSERT_EQ(load_world_shader((folder + "low_sun.inc").c_str()), 0);
  EXPECT_EQ(world_shader.sharp_shadow, 1);
  EXPECT_GT(world_shader.sunshine_color[0] + world_shader.sunshine_color[1], 0.5f);
  EXPECT_GT(std::fabs(world_shader.sun_light_dir[0]), 0.3f);
  EXPECT_NEAR(world_shader.sun_light_dir[0] * world_shader.sun_light_dir[0] +
                  world_shader.sun_light_dir[1] * world_shader.sun_light_dir[1] +
                  world_shader.sun_light_dir[2] * world_shader.sun_light_dir[2],
              1.0f, 1e-5f);
  EXPECT_EQ(notifications, 2);
}

TEST_F(WorldShaderTest, DumpLuaPrintsScriptLinesByType) {
  world_shader_apply_preset();
  testing::internal::CaptureStdout();
  world_shader_dump_lua();
  const std::string out = testing::internal::GetCapturedStdout();
  // The "--" line shows fixed sample numbers by type: fog_distance has 1.0 there while the setting
  // is 46. Only the run_cmd line carries the current value.
  for (const char *want : {"-- background_color 1.0 1.0 1.0 \nrun_cmd(\"worldshader 0 1.00 1.00 1.00\")\n",
                           "-- fog_distance 1.0\nrun_cmd(\"worldshader 5 46.00\")\n",
                           "-- sharp_shadow 1\nrun_cmd(\"worldshader 6 0\")\n",
                           "-- msg_urlsel 1.0 1.0 1.0 \nrun_cmd(\"worldshader 33 1.00 0.00 1.00\")\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want;
  size_t lines = 0;
  for (char ch : out) lines += ch == '\n';
  // Two lines for each of the 34 settings.
  EXPECT_EQ(lines, 68u);
}

}  // namespace
