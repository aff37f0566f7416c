// The console's game, rule, replay and display commands run as typed lines through
// console_run_command, with the application's chat store, account and video mode
// and the match flow behind them: the chat read back from the store, the rules, the
// fighters, the files each command writes or refuses to write, and the custom
// models loaded into a real renderer (so the fixture opens a window with fonts).
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "app/console_window_commands.h"
#include "app/sdl_app.h"
#include "app/sim_events_install.h"
#include "app/window.h"
#include "chat_lines.h"
#include "files/replay_cache.h"
#include "files/replay_events.h"
#include "files/replay_tracks.h"
#include "font_test_env.h"
#include "net/account.h"
#include "net/endpoints.h"
#include "net/connection.h"
#include "net/services.h"
#include "obj_model/obj_model.h"
#include "options/options.h"
#include "support/hook_tables.h"
#include "world_shader/world_shader.h"
#include "script/console/console.h"
#include "script/console/display_commands.h"
#include "script/console/online_commands.h"
#include "script/console/rule_commands.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "support/chat_watch.h"
#include "sim/joint_choice.h"
#include "match/console_match_commands.h"
#include "match/match_events.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "support/fake_game_server.h"
#include "support/hook_probe.h"
#include "support/match_env.h"
#include "support/obj_bytes.h"

namespace {

namespace fs = std::filesystem;

// Every chat message as it reached the store, before the store wraps it.
std::vector<std::string> messages;
void record_message(const char *text, int) { messages.push_back(text); }

int video_requests;

class ConsoleGameCommandsTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    if (HasFatalFailure()) return;
    reset_simulation();
    saved_tables_.save_and_clear();
    watch_chat(record_message);
    install_window_console();
    install_match_console();
    video_requests = 0;
    video_mode_request_observer = [](int, int) { video_requests++; };
    chat_init();
    chat_update_metrics();
    start_local_match();
    reset_world_shader();
    set_login_user("kelm");
  }
  void TearDown() override {
    clear_pending_video_mode();  // asked for by the resolution tests, never applied
    video_mode_request_observer = nullptr;
    hook_probe_stop();
    saved_tables_.restore();
    set_login_user("");
    world_shader_file[0] = 0;
    reset_world_shader();
    FontTest::TearDown();
  }

  // Runs a line and returns the chat messages it printed.
  static std::vector<std::string> run(const std::string &line) {
    messages.clear();
    console_run_command(line.c_str());
    return messages;
  }

  // Every file and folder under the game directory, for "nothing was created".
  std::set<std::string> tree() const {
    std::set<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(dir_.path())) {
      names.insert(fs::relative(entry.path(), dir_.path()).string());
    }
    return names;
  }

  MatchHookTables saved_tables_;
};

using Lines = std::vector<std::string>;

std::string opener_of(int fighter) {
  char letters[OPENER_LENGTH + 1];
  format_opener(fighter, letters);
  return letters;
}

}  // namespace

// ---- fighters ----

TEST_F(ConsoleGameCommandsTest, ZoomplayerSelectsOnlyFightersOfTheGame) {
  ASSERT_EQ(get_game_state()->num_players, 2);
  const struct {
    const char *line;
    int selected;
  } cases[] = {
      {"zoomplayer 1", 1},
      {"zoomplayer 9", 1},   // no such fighter: nothing changes
      {"zoomplayer -1", 1},
      {"zoomplayer x", 0},   // no number reads as 0
      {"zp 1", 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.line), Lines{}) << c.line;
    EXPECT_EQ(get_local_state()->selected_player, c.selected) << c.line;
  }
}

// The fighter as "%i" reads it, saturated: past the int range it is no fighter,
// never a wrapped 0 or 1.
TEST_F(ConsoleGameCommandsTest, LoadplayerNamesOnlyFightersOfTheGame) {
  const std::string zero = get_player(0)->name;
  const std::string one = get_player(1)->name;
  const struct {
    const char *line;
    const char *name0, *name1;
  } cases[] = {
      {"loadplayer 4294967296 ziz", zero.c_str(), one.c_str()},
      {"loadplayer -4294967295 ziz", zero.c_str(), one.c_str()},
      {"loadplayer 2 ziz", zero.c_str(), one.c_str()},
      {"loadplayer 0x1 ziz", zero.c_str(), "ziz"},
      {"loadplayer 0 kelmko", "kelmko", "ziz"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.line), Lines{}) << c.line;
    EXPECT_STREQ(get_player(0)->name, c.name0) << c.line;
    EXPECT_STREQ(get_player(1)->name, c.name1) << c.line;
  }
}

TEST_F(ConsoleGameCommandsTest, RunopenerChecksTheWordThePlayerAndTheMoment) {
  const std::string opener = "ffffffffffbbbbbbbbbb";  // 20 joints, grips left as they are read
  EXPECT_EQ(run("runopener"), Lines{"Usage: /runopener <opener> [0|1]"});
  const std::string before = opener_of(1);
  EXPECT_EQ(run("runopener " + opener + " 3"), Lines{"error: invalid playerid"});
  // Saturated, never wrapped round to fighter 1.
  EXPECT_EQ(run("runopener " + opener + " 4294967297"), Lines{"error: invalid playerid"});
  EXPECT_EQ(opener_of(1), before);

  // Without a number: the controlled fighter, or fighter 0 when the player controls none.
  get_local_state()->own_fighter = -1;
  EXPECT_EQ(run("runopener " + opener), Lines{});
  EXPECT_EQ(opener_of(0).substr(0, 20), opener);
  EXPECT_EQ(opener_of(1), before);
  EXPECT_EQ(run("runopener hhhhhhhhhhhhhhhhhhhh 1"), Lines{});
  EXPECT_EQ(opener_of(1).substr(0, 20), std::string(20, 'h'));

  get_local_state()->replay_mode = 1;
  EXPECT_EQ(run("runopener rrrrrrrrrrrrrrrrrrrr 0"), Lines{"error: command not available now"});
  EXPECT_EQ(opener_of(0).substr(0, 20), opener);
}

TEST_F(ConsoleGameCommandsTest, OpenerPrintsTheRecordOfFighterZeroOrOne) {
  Opener &o = get_player(1)->opener;
  snprintf(o.text, sizeof o.text, "kelmstart");
  o.known = 1;
  o.wins = 3;
  o.losses = 1;
  o.draws = 2;
  EXPECT_EQ(run("opener 2"), Lines{"Usage: /opener 0|1"});
  EXPECT_EQ(run("opener"), Lines{"Usage: /opener 0|1"});
  EXPECT_EQ(run("opener 0"), Lines{"Opener only available after first turn"});
  EXPECT_EQ(run("opener 1"), Lines{"kelmstart win: 3 lose: 1 draw: 2"});
}

// ---- display ----

TEST_F(ConsoleGameCommandsTest, SwitchesShowTheirStateOrSetSilently) {
  const struct {
    const char *line;
    Lines chat;
    const char *option;
    int value;
  } cases[] = {
      {"speedometer", {"speedometer is off"}, "speedometer", 0},
      {"speedometer 1", {}, "speedometer", 1},
      {"sm", {"speedometer is on"}, "speedometer", 1},
      {"speedometer 0", {}, "speedometer", 0},
      {"smoothcamera", {"smoothcam is on"}, "smoothcam", 1},
      {"altimeter 7", {}, "altimeter", 7},
      {"altimeter", {"altimeter is on"}, "altimeter", 7},
      {"damagemeter", {"damagemeter is off"}, "damagemeter", 0},
      {"scoringmeter zz", {}, "scoringmeter", 0},  // no number: 0
      {"benchmark", {"benchmark is off"}, "benchmark", 0},
      {"smartcamera 1", {"smart camera toggled on."}, "smartcam", 1},
      {"smartcamera x", {"smart camera toggled off."}, "smartcam", 0},
      {"smartcamera", {"Usage: /smartcamera <0|1>"}, "smartcam", 0},
      // A menu-only option is refused; an unknown name is no option.
      {"option shaders 1", {"This option must be set from the option menu"}, "shaders", 0},
      {"option nosuch 1", {"Invalid option"}, "speedometer", 0},
      {"option altimeter", {}, "altimeter", 0},  // no value: 0
      {"opt hair 5", {}, "hair", 1},
      // Saturated, never wrapped round to a small number.
      {"option altimeter 4294967303", {}, "altimeter", INT_MAX},
      {"option altimeter -4294967289", {}, "altimeter", INT_MIN},
      {"option altimeter 0x10", {}, "altimeter", 16},
      {"option altimeter -", {}, "altimeter", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.line), c.chat) << c.line;
    EXPECT_EQ(option_value(find_option(c.option)), c.value) << c.line;
  }
}

// The window's own rows: screenshot asks the window for the next finished frame,
// whatever its argument, and says nothing itself.
TEST_F(ConsoleGameCommandsTest, ScreenshotAsksTheWindowForTheNextFrame) {
  ASSERT_EQ(screenshot_pending(), 0);
  EXPECT_EQ(run("screenshot kelm.bmp"), Lines{});
  EXPECT_EQ(screenshot_pending(), 1);
  take_pending_screenshot();  // the main loop's part: the request is done
  EXPECT_EQ(screenshot_pending(), 0);
}

TEST_F(ConsoleGameCommandsTest, ResolutionRequestsOnlyASizeAbove319By239) {
  const struct {
    const char *line;
    Lines chat;
    int requests;
  } cases[] = {
      {"resolution 320 239", {"Resolution is too small"}, 0},
      {"resolution 319 240", {"Resolution is too small"}, 0},
      {"resolution wide", {"Resolution is too small"}, 0},  // no numbers: 0 by 0
      {"resolution 800", {"Resolution is too small"}, 0},
      {"resolution 800 600", {}, 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.line), c.chat) << c.line;
    EXPECT_EQ(video_requests, c.requests) << c.line;
  }
  EXPECT_EQ(get_pending_video_mode()->width, 800);
  EXPECT_EQ(get_pending_video_mode()->height, 600);
}

// A window larger than the desktop cannot be made: refused with its message, and
// nothing is asked of the window. The limit is the real desktop's (the X display of
// the tests, far smaller than the size a profile.kms once asked for); without SDL's
// video no limit is known (tests/app/test_window).
TEST_F(ConsoleGameCommandsTest, ResolutionRefusesASizeLargerThanTheDesktop) {
  EXPECT_EQ(run("resolution 100000 100000").size(), 1u);
  EXPECT_EQ(video_requests, 0);
  int max_w = 0;
  int max_h = 0;
  ASSERT_EQ(desktop_size_limit(&max_w, &max_h), 0);
  ASSERT_GT(max_w, 320);
  ASSERT_GT(max_h, 240);
  const std::string too_large =
      "Resolution is too large (at most " + std::to_string(max_w) + " " + std::to_string(max_h) + ")";
  auto size = [](int w, int h) { return "resolution " + std::to_string(w) + " " + std::to_string(h); };
  const struct {
    std::string line;
    Lines chat;
    int requests;
  } cases[] = {
      {size(max_w, max_h), {}, 1},
      {size(max_w + 1, max_h), {too_large}, 1},
      {size(max_w, max_h + 1), {too_large}, 1},
      {"resolution 100000 100000", {too_large}, 1},
      {"resolution 2147483647 2147483647", {too_large}, 1},
      {"resolution 319 100000", {"Resolution is too small"}, 1},
      // Saturated, never wrapped round to a size the desktop holds.
      {"resolution 4294968320 4294968064", {too_large}, 1},
      {"resolution -4294966496 600", {"Resolution is too small"}, 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.line.c_str()), c.chat) << c.line;
    EXPECT_EQ(video_requests, c.requests) << c.line;
  }
  EXPECT_EQ(get_pending_video_mode()->width, max_w);
  EXPECT_EQ(get_pending_video_mode()->height, max_h);
  EXPECT_EQ(run("resolution 800 600"), Lines{});
  EXPECT_EQ(video_requests, 2);
}

TEST_F(ConsoleGameCommandsTest, ObjChecksPlayerBodyAndColourInThatOrder) {
  const std::string usage = "Usage: /obj <load|unload|unloadall|loadfull|help>";
  const struct {
    const char *line;
    Lines chat;
  } cases[] = {
      {"obj", {usage}},
      {"obj LOAD", {"Invalid option", usage}},
      {"obj help",
       {"/obj load custom/ziz/head.obj [playerid bodyid colorid alpha textured dynamic partless ghosted]",
        "/obj unload 0 0", "/obj unloadall", "/obj loadfull custom/ziz/head.obj - load on all bodyparts"}},
      {"obj load p 2 21 999", {"Invalid playerid (0 or 1)"}},
      {"obj load p 0 21", {"Invalid bodypart (0 to 20)"}},
      {"obj load p 1 3 130", {"Invalid colorid (0 to 129)"}},
      {"obj load p 1 3", {"Unable to load p"}},
      {"obj unload 1 3", {"Unloaded player 1 body 3"}},
      {"obj unload 0 -1", {"Invalid bodypart (0 to 20)"}},
      // Saturated, never wrapped round to player 0 or 1.
      {"obj load p 4294967296 3", {"Invalid playerid (0 or 1)"}},
      {"obj load p 1 4294967299", {"Invalid bodypart (0 to 20)"}},
      {"obj unload 4294967297 3", {"Invalid playerid (0 or 1)"}},
      {"obj unload 0x1 - 3", {"Unloaded player 1 body 0"}},  // a sign alone ends the numbers
      {"obj loadfull", {"Usage: /ojb loadfull custom/ziz/head.obj"}},
      {"obj loadfull custom/ziz/none.obj", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.line), c.chat) << c.line;
}

TEST_F(ConsoleGameCommandsTest, ObjLoadsUnloadsAndLoadsOnEveryPart) {
  ASSERT_TRUE(dir_.write_file("custom/ziz/head.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  EXPECT_EQ(run("obj load custom/ziz/head.obj 1 3 40 128 0"),
            Lines{"loaded custom/ziz/head.obj on player 1 body 3 colorid 40 alpha 128 textured 0 dynamic -1 "
                  "partless -1 ghosted 1"});
  const CustomsRecord &ziz = get_player(1)->customs;
  EXPECT_EQ(ziz.object_loaded[3], 1);
  EXPECT_EQ(ziz.models[3].colorid, 40);
  EXPECT_NE(ziz.models[3].shapes, nullptr);

  EXPECT_EQ(run("obj unload 1 3"), Lines{"Unloaded player 1 body 3"});
  EXPECT_EQ(ziz.object_loaded[3], 0);
  EXPECT_EQ(ziz.models[3].colorid, 0);
  EXPECT_EQ(ziz.models[3].shapes, nullptr);

  // loadfull is silent and takes colour 26 plus the body index on all 42 parts.
  EXPECT_EQ(run("obj loadfull custom/ziz/head.obj"), Lines{});
  for (int player = 0; player < 2; player++) {
    for (int body = 0; body < CUSTOMS_BODY_PARTS; body++) {
      EXPECT_EQ(get_player(player)->customs.object_loaded[body], 1) << player << " " << body;
      EXPECT_EQ(get_player(player)->customs.models[body].colorid, 26 + body) << player << " " << body;
    }
  }
  EXPECT_EQ(run("obj unloadall"), Lines{"Unloaded all objects"});
  for (int player = 0; player < 2; player++) {
    for (int body = 0; body < CUSTOMS_BODY_PARTS; body++) {
      EXPECT_EQ(get_player(player)->customs.object_loaded[body], 0) << player << " " << body;
    }
  }
}

// A model past a body part's bound: its first reading says why in the chat (the
// loader's words, naming the file), then "Unable to load"; the player asking again
// is told why again, though the slots refuse the unchanged file unread; loadfull,
// which says nothing of its own, tells a file's refusal once for its 42 parts.
TEST_F(ConsoleGameCommandsTest, ObjLoadOfARefusedModelSaysWhy) {
  ASSERT_TRUE(dir_.write_file("custom/ziz/cape.obj", obj_sliver(1000001)));
  const Lines refused = {
      "Model custom/ziz/cape.obj reaches 1000001 m from its part, farther than the 1000000 m a body part's model "
      "may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)",
      "Unable to load custom/ziz/cape.obj"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("obj load custom/ziz/cape.obj 1 3"), refused);
  EXPECT_EQ(run("obj load custom/ziz/cape.obj 1 3"), refused) << "asked again";
  EXPECT_EQ(run("obj load custom/ziz/cape.obj 0 5"), refused) << "on another part";
  EXPECT_EQ(run("obj loadfull custom/ziz/cape.obj"), Lines{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), refused[0] + "\n") << "read once";
  EXPECT_EQ(get_player(1)->customs.object_loaded[3], 0);

  ASSERT_TRUE(dir_.write_file("custom/ziz/wings.obj", obj_sliver(1500000)));
  EXPECT_EQ(run("obj loadfull custom/ziz/wings.obj"),
            Lines{"Model custom/ziz/wings.obj reaches 1500000 m from its part, farther than the 1000000 m a body "
                  "part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)"});
}

// A model past its fighter's budget: obj load says why each time it is asked, and
// loads it once a part is freed. loadfull of a file of half the triangles puts it
// on two parts of each fighter, of a sheet of a quarter of the area on four; each
// of the others meets the same budget left, said once for each fighter (a file of
// faces read only until they passed what was left).
TEST_F(ConsoleGameCommandsTest, ObjLoadPastAFightersBudgetSaysWhy) {
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144 && OBJ_FIGHTER_AREA == 16, "the words below");
  ASSERT_TRUE(dir_.write_file("custom/ziz/half.obj", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4)));
  ASSERT_TRUE(dir_.write_file("custom/ziz/ball.obj", ball_obj(0.06)));
  ASSERT_TRUE(dir_.write_file("custom/ziz/sheet.obj", obj_sheet(1, 1, 2, 2)));
  auto past = [](const char *file, const char *own, int fighter, const char *total, const char *unit,
                 const char *bound) {
    return "Model custom/ziz/" + std::string(file) + " of " + own + " " + unit + " would bring " +
           get_player(fighter)->name + "'s models to " + total + " " + unit + ", more than the " + bound + " " + unit +
           " a fighter's models may " + (std::string(unit) == "m^2" ? "cover" : "hold") + "; HEAD holds the most (" +
           own + " " + unit + "): a smaller model there makes room";
  };
  // The four parts before it hold as much as it each: the head is named.
  auto past_area = [&past](int fighter) { return past("sheet.obj", "4", fighter, "20", "m^2", "16"); };
  // A file of faces read only until they passed what the fighter had left.
  auto past_left = [](const char *file, int fighter, const char *left) {
    return "Model custom/ziz/" + std::string(file) + " holds more than the " + left + " triangles " +
           get_player(fighter)->name +
           "'s models have left of the 262144 triangles a fighter's models may hold; HEAD holds the most (131072 "
           "triangles): a smaller model there makes room";
  };
  EXPECT_EQ(run("obj load custom/ziz/half.obj 1 0").size(), 1u);
  EXPECT_EQ(run("obj load custom/ziz/half.obj 1 1").size(), 1u);
  const Lines refused = {past_left("ball.obj", 1, "0"), "Unable to load custom/ziz/ball.obj"};
  EXPECT_EQ(run("obj load custom/ziz/ball.obj 1 2"), refused);
  EXPECT_EQ(run("obj load custom/ziz/ball.obj 1 2"), refused) << "asked again";
  EXPECT_EQ(run("obj unload 1 1"), Lines{"Unloaded player 1 body 1"});
  EXPECT_EQ(run("obj load custom/ziz/ball.obj 1 2 40 255 0"),
            Lines{"loaded custom/ziz/ball.obj on player 1 body 2 colorid 40 alpha 255 textured 0 dynamic -1 partless "
                  "-1 ghosted 1"});
  EXPECT_EQ(run("obj unloadall"), Lines{"Unloaded all objects"});

  const struct {
    const char *file;
    Lines said;
    int taken;  // the parts of each fighter that take it, from the head on
  } full[] = {
      {"half.obj", {past_left("half.obj", 0, "0"), past_left("half.obj", 1, "0")}, 2},
      {"sheet.obj", {past_area(0), past_area(1)}, 4},
  };
  for (const auto &f : full) {
    SCOPED_TRACE(f.file);
    EXPECT_EQ(run(std::string("obj loadfull custom/ziz/") + f.file), f.said);
    for (int player = 0; player < 2; player++) {
      for (int body = 0; body < CUSTOMS_BODY_PARTS; body++)
        EXPECT_EQ(get_player(player)->customs.object_loaded[body], body < f.taken ? 1 : 0) << player << " " << body;
    }
  }
  const Lines sheet_refused = {past_area(1), "Unable to load custom/ziz/sheet.obj"};
  EXPECT_EQ(run("obj load custom/ziz/sheet.obj 1 5"), sheet_refused);
  EXPECT_EQ(run("obj load custom/ziz/sheet.obj 1 5"), sheet_refused) << "asked again";
  run("obj unloadall");
}

TEST_F(ConsoleGameCommandsTest, WorldshaderReadsAndSetsOneSetting) {
  float row[3];
  get_colour_rgb(81, row);  // setting 20 is the colour table's row 81
  const struct {
    const char *line;
    Lines chat;
  } cases[] = {
      {"worldshader x", {"Usage: /worldshader <id x y z w>"}},
      {"worldshader 2 0.25 0.5", {}},
      {"worldshader 2", {"0.25 0.50 0.00 1.00"}},  // a colour takes alpha 1
      {"worldshader 20", {format_message("%.2f %.2f %.2f 0.00", row[0], row[1], row[2])}},
      {"worldshader 99", {"0.00 0.00 0.00 0.00"}},  // no such setting
      {"worldshader 4294967298", {"0.00 0.00 0.00 0.00"}},  // saturated: never setting 2
      {"worldshader 0x2", {"0.25 0.50 0.00 1.00"}},
      {"worldshader -", {"Usage: /worldshader <id x y z w>"}},
      {"ws 5 42 7", {}},
      {"ws 5", {"42.00 0.00 0.00 0.00"}},
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.line), c.chat) << c.line;
}

// A NaN or an infinity is refused as the shader files refuse it: nothing changes,
// and an export after it holds only numbers.
TEST_F(ConsoleGameCommandsTest, WorldshaderRefusesNumbersThatAreNotFinite) {
  run("worldshader 2 0.25 0.5 0.75");
  for (const char *line : {"worldshader 0 nan inf -inf nan", "worldshader 2 nan 0 0", "ws 2 0 inf 0", "ws 2 0 0 -inf",
                           "ws 2 1 1 1 nan", "ws 5 nan", "ws 6 inf", "ws 20 NAN 0 0"}) {
    EXPECT_EQ(run(line), Lines{"Usage: /worldshader <id x y z w>"}) << line;
  }
  EXPECT_EQ(run("worldshader 2"), Lines{"0.25 0.50 0.75 1.00"});
  EXPECT_EQ(run("exportworldshader after.inc"), Lines{});
  const std::string exported = dir_.read_file("data/shader/after.inc");
  EXPECT_FALSE(exported.empty());
  for (const char *word : {"nan", "inf", "NAN", "INF"}) EXPECT_EQ(exported.find(word), std::string::npos) << word;
}

TEST_F(ConsoleGameCommandsTest, WorldShaderFilesRoundTripAndNameTheLoadedFile) {
  EXPECT_EQ(run("exportworldshader kelm.inc"), Lines{});
  run("worldshader 2 0.9 0.8 0.7");
  run("worldshader 20 0.1 0.2 0.3");
  run("worldshader 6 0");
  EXPECT_EQ(run("loadworldshader kelm.inc"), Lines{});
  EXPECT_STREQ(world_shader_file, "kelm.inc");
  // Every one of the 34 settings came back: the file written again is the same.
  EXPECT_EQ(run("exportworldshader kelm2.inc"), Lines{});
  EXPECT_EQ(dir_.read_file("data/shader/kelm2.inc"), dir_.read_file("data/shader/kelm.inc"));

  EXPECT_EQ(run("loadworldshader none.inc"), Lines{"unable to load data/shader/none.inc"});
  EXPECT_STREQ(world_shader_file, "kelm.inc");  // only a load that worked names the file

  // The name is kept to 127 characters: one below, exactly, one above, and longer.
  for (const int length : {126, 127, 128, 200}) {
    const std::string name(static_cast<size_t>(length), 'k');
    EXPECT_EQ(run("exportworldshader " + name), Lines{}) << length;
    EXPECT_EQ(run("loadworldshader " + name), Lines{}) << length;
    EXPECT_EQ(std::string(world_shader_file), name.substr(0, 127)) << length;
  }
}

// ---- rules ----

TEST_F(ConsoleGameCommandsTest, SetOfflineSetsPrintsAndListsAgainstTheStartRules) {
  *get_local_rules() = *get_rules();
  *get_game_start_rules() = *get_rules();
  const std::string before = get_rule_text("dqtimeout", get_local_rules());
  ASSERT_NE(before, "30");
  EXPECT_EQ(run("set dqtimeout 30"), Lines{"30"});
  EXPECT_EQ(run("set dqtimeout"), Lines{"30"});
  EXPECT_EQ(run("set nosuchrule 4"), Lines{"none"});

  chat_clear_all();
  console_run_command("set");
  const Lines listing = chat_tab_lines(0);
  ASSERT_EQ(listing.size(), 26u);
  int changed = 0;
  for (const std::string &line : listing) {
    if (line.rfind("^02", 0) == 0) {
      changed++;
      EXPECT_EQ(line, "^02dqtimeout: " + before + " -> 30");
    }
  }
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(chat_visible_lines(), 18);  // 35 asked, the store keeps 18
}

TEST_F(ConsoleGameCommandsTest, OfflineLoadmodAndResetStartALocalGame) {
  const int games = hook_calls("new_game");
  // The mod's own description line shows it was read.
  EXPECT_EQ(run("loadmod two_players.kmm"), Lines{"Two players: a heavy-headed fighter against a long-reach one"});
  EXPECT_STREQ(get_local_rules()->mod, "two_players.kmm");
  EXPECT_STREQ(get_rules()->mod, "two_players.kmm");  // the new game runs it
  EXPECT_EQ(hook_calls("new_game"), games + 1);

  EXPECT_EQ(run("reset"), Lines{});
  EXPECT_EQ(hook_calls("new_game"), games + 2);
  // Neither offline nor a game-server game: reset does nothing.
  get_local_state()->game_type = 2;
  EXPECT_EQ(run("reset"), Lines{});
  EXPECT_EQ(hook_calls("new_game"), games + 2);
}

TEST_F(ConsoleGameCommandsTest, OnlineSetLoadmodAndResetGoToTheServer) {
  FakeGameServer fake;
  // The fake's wait for QUIT and the test's for the fake's end only catch a hang
  // (TEST_HANG_SECONDS, their default): a busy machine may keep either process
  // waiting for seconds.
  ASSERT_TRUE(fake.start("until_quit")) << fake.errors();
  ServerConnection connection;
  ServerConnection *saved = get_server_connection();
  lobby_endpoints_init(&connection);
  ASSERT_EQ(connection.connect_default(fake.address().c_str()), 0);
  get_local_state()->game_type = 1;

  EXPECT_EQ(run("set matchframes 700"), Lines{});
  EXPECT_EQ(run("set matchframes"), Lines{});
  // A line break inside the text ends what is sent: it never starts a second line.
  EXPECT_EQ(run("set mod a.kmm\rquit\nreset"), Lines{});
  EXPECT_EQ(run("loadmod two_players.kmm"), Lines{});
  EXPECT_EQ(run("reset"), Lines{});
  connection.close();
  lobby_endpoints_init(saved);

  EXPECT_TRUE(fake.wait_finished());
  EXPECT_EQ(fake.stop(), "set matchframes 700\nset mod a.kmm\nset mod two_players.kmm\nreset\nQUIT\n");
}

// ---- files ----

TEST_F(ConsoleGameCommandsTest, SavereplayOfflineNamesTheAuthorAndFighterZero) {
  EXPECT_EQ(run("savereplay kelm1"), Lines{"saved replay/kelm1.rpl"});
  std::ifstream file(fs::path(dir_.path()) / "replay/kelm1.rpl");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("FIGHTNAME 0; kelm1\n"), std::string::npos);
  EXPECT_NE(text.str().find("AUTHOR 0; kelm\n"), std::string::npos);
  EXPECT_STREQ(get_player(0)->name, "kelm");
}

TEST_F(ConsoleGameCommandsTest, ExportsWriteIntoTheGameDirectory) {
  EXPECT_EQ(run("exportrules kelm_rules.kmm"), Lines{"Game rules exported to kelm_rules.kmm"});
  // The writer reports a folder that does not exist itself.
  EXPECT_EQ(run("exportworld mods/kelm_world.kmm"),
            (Lines{"Unable to open mods/kelm_world.kmm No such file or directory",
                   "unable to export to mods/kelm_world.kmm"}));
  EXPECT_EQ(run("exportworld kelm_world.kmm"), Lines{"World information exported to kelm_world.kmm"});
  EXPECT_TRUE(fs::exists(fs::path(dir_.path()) / "kelm_rules.kmm"));
  EXPECT_TRUE(fs::exists(fs::path(dir_.path()) / "kelm_world.kmm"));
}

TEST_F(ConsoleGameCommandsTest, PathTricksGetTheFailureTextAndCreateNothing) {
  const std::string tricks[] = {"../x", "/tmp/kelm_abs", "a\\b", "a\tb", ".hidden", "x/../../y"};
  const struct {
    const char *command;
    const char *failure;  // "%s" stands for the name as the command read it; "" prints nothing
    bool word;            // the name is read as a word: a tab ends it
  } commands[] = {
      {"savereplay", "unable to save replay", false},
      {"povshot", "unable to create file raytrace/%s", false},
      {"exportworld", "unable to export to %s", false},
      {"exportrules", "unable to export to %s", false},
      {"loadreplay", "Unable to load replay", false},
      {"loadworldshader", "unable to load data/shader/%s", false},
      {"exportworldshader", "unable to export to data/shader/%s", false},
      {"obj load", "Unable to load %s", true},
      {"obj loadfull", "", true},
      {"loadplayer 0", "", true},
      {"loadgui", "", false},
  };
  const std::set<std::string> before = tree();
  for (const auto &c : commands) {
    for (const std::string &name : tricks) {
      const std::string shown = c.word ? name.substr(0, name.find('\t')) : name;
      std::string expected = c.failure;
      const size_t at = expected.find("%s");
      if (at != std::string::npos) expected.replace(at, 2, shown);
      EXPECT_EQ(run(std::string(c.command) + " " + name), expected.empty() ? Lines{} : Lines{expected})
          << c.command << " " << name;
    }
  }

  // A typed line keeps its first 255 units, so names longer than a path's buffer
  // reach the workers from the windows and scripts: refused whole, never cut. Each
  // length is one above what its path holds (255 bytes, or the mod writer's 511;
  // 300 passes that but not the file system).
  const struct {
    void (*worker)(const char *);
    int length;
    const char *failure;  // followed by the name when it ends in a blank
  } workers[] = {
      {console_savereplay, 245, "unable to save replay"},  // "replay/" + name + ".rpl"
      {console_loadreplay, 249, "Unable to load replay"},  // "replay/" + name
      {console_loadworldshader, 244, "unable to load data/shader/"},
      {console_exportworld, 512, "unable to export to "},
      {console_exportworld, 300, "unable to export to "},
  };
  for (const auto &w : workers) {
    const std::string name(static_cast<size_t>(w.length), 'z');
    std::string expected = w.failure;
    if (expected.back() == ' ' || expected.back() == '/') expected += name;
    expected.resize(std::min(expected.size(), static_cast<size_t>(CHAT_LINE_UNITS - 1)));  // what the chat keeps
    messages.clear();
    w.worker(name.c_str());
    ASSERT_FALSE(messages.empty()) << w.length;
    EXPECT_EQ(messages.back(), expected) << w.length;
  }
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(fs::exists("/tmp/kelm_abs"));
}

TEST_F(ConsoleGameCommandsTest, PovshotWritesTheSceneIntoTheRaytraceFolder) {
  // No folder: the file does not open.
  fs::remove_all(fs::path(dir_.path()) / "raytrace");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("povshot kelm.pov"), Lines{"unable to create file raytrace/kelm.pov"});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to open raytrace/kelm.pov"),
            std::string::npos);
  fs::create_directory(fs::path(dir_.path()) / "raytrace");
  EXPECT_EQ(run("povshot kelm.pov"), Lines{"saved file to raytrace/kelm.pov"});
  std::ifstream in(fs::path(dir_.path()) / "raytrace" / "kelm.pov");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "#include \"glossy.inc\"");
  EXPECT_EQ(second.rfind("Camera(", 0), 0u) << second;
  EXPECT_FALSE(fs::exists(fs::path(dir_.path()) / "raytrace" / "kelm.pov.tmp"));
}
