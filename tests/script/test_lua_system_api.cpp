// The scripts' camera, chat, console, network, option, file and sound functions
// over the real camera, chat store, options and console, the loopback fake game
// server, and a recording link opener; and a hostile script that throws every
// kind of index, number and name at the functions of this group, after which the
// game steps on with nothing written outside the game folder.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/url_opener.h"
#include "script/chat/chat.h"
#include "app/client_main.h"
#include "app/keyboard.h"
#include "app/window.h"
#include "app/window_test_env.h"
#include "net/account.h"
#include "net/services.h"
#include "net/user_list.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "scene/camera.h"
#include "script/chat/text_line_buffer.h"
#include "sim/global_objects.h"
#include "script/console/online_commands.h"
#include "script/lua_game_env.h"
#include "script/script.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "match/new_game.h"
#include "sim/records.h"
#include "match/step_frame.h"
#include "support/connects.h"
#include "support/fake_game_server.h"

namespace {

using Lines = std::vector<std::string>;

// ---- camera ----

TEST_F(LuaGameTest, CameraInfoReadsTheCameraAndThePlacementsMoveIt) {
  CameraState *cam = get_camera_state();
  EXPECT_EQ(run("set_camera_pos(1, 2, 3)"), "");
  EXPECT_EQ(cam->eye[0], 1.0f);
  EXPECT_EQ(cam->base_height, 3.0f);
  cam->distance = 6;
  cam->yaw = 30;
  EXPECT_EQ(run("set_camera_lookat(0.5, -1, 1)"), "");
  EXPECT_EQ(cam->target[1], -1.0f);
  EXPECT_TRUE(cam->target_changed);

  run("c = get_camera_info()");
  EXPECT_EQ(number("c.lookat.y"), -1);
  EXPECT_EQ(number("c.pos.x"), cam->eye[0]);
  EXPECT_EQ(number("c.other.hyp"), 6);
  EXPECT_EQ(number("c.other.angle"), 30);
  EXPECT_NEAR(number("c.perp.x ^ 2 + c.perp.y ^ 2"), 1, 1e-6);
  EXPECT_EQ(number("c.perp.z"), 0);

  // Points that are not finite are refused whole.
  EXPECT_NE(run("set_camera_pos(5, 1e300, 5)"), "");
  EXPECT_NE(run("set_camera_lookat(0/0, 0, 0)"), "");
  EXPECT_EQ(cam->eye[0], number("c.pos.x"));
  EXPECT_EQ(cam->target[1], -1.0f);
}

TEST_F(LuaGameTest, CameraAngleModeAndRange) {
  CameraState *cam = get_camera_state();
  const struct {
    const char *call;
    float yaw;
  } angles[] = {{"set_camera_angle(-10)", 360}, {"set_camera_angle(400)", 0},
                {"set_camera_angle(90.5)", 90.5f}};
  for (const auto &row : angles) {
    EXPECT_EQ(run(row.call), "");
    EXPECT_EQ(cam->yaw, row.yaw) << row.call;
  }
  EXPECT_NE(run("set_camera_angle(1, 2)"), "");
  EXPECT_EQ(cam->yaw, 90.5f);

  for (const auto &[call, mode] : std::vector<std::pair<std::string, int>>{
           {"set_camera_mode(3)", 3}, {"set_camera_mode(5)", 0}, {"set_camera_mode(2.7)", 2},
           {"set_camera_mode('x')", 0}, {"set_camera_mode(-1)", 0}}) {
    EXPECT_EQ(run(call), "");
    EXPECT_EQ(cam->mode, mode) << call;
  }

  cam->distance = 3;
  EXPECT_EQ(run("set_camera_range(2, 4)"), "");
  EXPECT_EQ(cam->distance, 3.0f) << "inside the range nothing moves";
  EXPECT_EQ(run("set_camera_range(5, 8, 0.5)"), "");
  EXPECT_FLOAT_EQ(cam->distance, 3 + 2 / 100.0f + 0.5f);
  EXPECT_EQ(run("set_camera_range(1, 2)"), "");
  EXPECT_FLOAT_EQ(cam->distance, 3.52f - (3.52f - 2) / 100.0f);
  EXPECT_NE(run("set_camera_range(1, 0/0)"), "");
}

TEST_F(LuaGameTest, ShopCameraAndTheKeyboardLock) {
  CameraState *cam = get_camera_state();
  EXPECT_EQ(run("start_kelmshop_camera(0/0)"), "");
  EXPECT_EQ(cam->mode, CAMERA_MODE_SHOP);
  EXPECT_EQ(cam->distance, 5.0f);
  EXPECT_EQ(cam->shop_offset_factor, 0.0f) << "a NaN angle counts as 0";
  const dReal *chest = dGeomGetPosition(players[0].joint_geom[1]);
  EXPECT_EQ(cam->shop_centre[2], static_cast<float>(chest[2]));

  EXPECT_EQ(run("disable_camera_movement()"), "");
  EXPECT_EQ(get_camera_movement_blocked(), 1);
  EXPECT_EQ(run("enable_camera_movement()"), "");
  EXPECT_EQ(get_camera_movement_blocked(), 0);
}

// Before the window (startup.lua) a reset changes nothing; its factor is tested
// with a renderer in test_lua_draw.cpp.
TEST_F(LuaGameTest, ResetCameraWithoutARendererChangesNothing) {
  CameraState *cam = get_camera_state();
  cam->mode = 3;
  cam->yaw = 10.0f;
  EXPECT_EQ(run("reset_camera(1)"), "");
  EXPECT_EQ(cam->mode, 3);
  EXPECT_EQ(cam->yaw, 10.0f);
}

// ---- chat and console ----

TEST_F(LuaGameTest, EchoSkipsTheConsoleHookAndRunCmdEchoesAHandledCommand) {
  const int before = hook_calls("console");
  EXPECT_EQ(run("echo('plain') echo(42)"), "");
  EXPECT_EQ(chat(), (Lines{"plain", "42"}));
  EXPECT_EQ(hook_calls("console"), before);

  chat_clear_all();
  EXPECT_EQ(run("run_cmd('echo hello')"), "");
  EXPECT_EQ(chat(), (Lines{"hello", "echo hello"}));
  EXPECT_EQ(hook_calls("console"), before + 2) << "both lines are offered to the hook";

  // A text no row answers: nothing further, not even the "Unknown command" reply.
  chat_clear_all();
  EXPECT_EQ(run("run_cmd('nosuchcommand x')"), "");
  EXPECT_EQ(chat(), Lines{});

  // The echo of a login never shows the password.
  chat_clear_all();
  EXPECT_EQ(run("run_cmd('login kelm s3cret')"), "");
  for (const std::string &line : chat()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(LuaGameTest, AScriptThatRunsItselfStopsAtTheCommandDepth) {
  std::filesystem::create_directories("data/script");
  std::ofstream("data/script/again.lua") << "loads = (loads or 0) + 1\nrun_cmd('ls again.lua')\n";
  EXPECT_EQ(run("run_cmd('ls again.lua')"), "");
  EXPECT_EQ(number("loads"), 8);
}

TEST_F(LuaGameTest, RunCmdSendsNothingOfItsOwnToTheGameServer) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("until_quit")) << fake.errors();
  console_connect(("127.0.0.1 " + std::to_string(fake.port())).c_str());
  ASSERT_TRUE(finish_connects());
  ASSERT_EQ(net_is_connected(), 1);
  get_local_state()->game_type = 1;
  EXPECT_EQ(run("run_cmd('echo a\\nQUIT') run_cmd('spec') reset_server()"), "");
  binding_.connection.close();
  ASSERT_TRUE(fake.wait_finished());
  const std::string transcript = fake.stop();
  // The spec row's own line and reset_server's; every line ends in a line feed.
  EXPECT_EQ(transcript, "SPEC\nreset\nQUIT\n");
}

TEST_F(LuaGameTest, ResetServerOfflineReportsLostContact) {
  EXPECT_EQ(run("reset_server()"), "");
  EXPECT_EQ(chat(), Lines{"Disconnected. Lost contact with server"});
}

// A join that failed has said so: the script's lines after it find no link that
// was lost, and the chat holds the join's two lines only.
TEST_F(LuaGameTest, ResetServerAfterAFailedJoinSaysNothingMore) {
  console_connect("127.0.0.1 1");  // nothing listens there: refused at once
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(run("reset_server() reset_server()"), "");
  const Lines said = chat();
  ASSERT_EQ(said.size(), 2u) << testing::PrintToString(said);
  EXPECT_EQ(said[0], "Connecting to 127.0.0.1:1");
  EXPECT_TRUE(said[1].starts_with("Failed to connect to 127.0.0.1:1 ")) << said[1];
}

TEST_F(LuaGameTest, ChatLinesAndTheirTypes) {
  chat_print("one", 4);
  chat_print("two", 8);
  EXPECT_EQ(number("get_total_chat_lines()"), 2);
  EXPECT_EQ(number("get_chat_type(1)"), 8);
  EXPECT_NE(run("get_chat_type(2)").find("message index out of range"), std::string::npos);
  EXPECT_EQ(number("get_cur_chat_lines()"), chat_visible_lines());
  EXPECT_EQ(number("get_compact_chat_lines()"), chat_compact_lines());
  EXPECT_EQ(number("get_full_mode_chat_lines()"), chat_full_mode_lines());
}

// ---- options, files, sound ----

TEST_F(LuaGameTest, OptionsByName) {
  EXPECT_EQ(number("get_option('width')"), option_value(OPTION_WIDTH));
  EXPECT_EQ(text("tostring((get_option('nosuchoption')))"), "nil");
  EXPECT_EQ(number("select('#', get_option('nosuchoption'))"), 0);
  EXPECT_EQ(run("set_option('chat', 0)"), "");
  EXPECT_EQ(option_value(OPTION_CHAT), 0);
  EXPECT_EQ(run("set_option('nosuchoption', 3)"), "") << "refusals are silent";
  EXPECT_EQ(number("get_beginner()"), option_value(find_option("beginner")));
}

TEST_F(LuaGameTest, GetFilesListsAFolderOfTheGameOnly) {
  std::filesystem::create_directories("data/script/sub");
  for (const char *name : {"data/script/a.lua", "data/script/b.txt", "data/script/c.lua"}) {
    std::ofstream(name) << "x";
  }
  std::ofstream("data/script/" + std::string(63, 'n') + ".lua") << "x";
  run("f = get_files('data/script', '.lua') table.sort(f)");
  EXPECT_EQ(number("#f"), 3) << "the 67-character name is left out";
  EXPECT_EQ(text("f[1]"), "a.lua");
  EXPECT_EQ(text("f[2]"), "c.lua");
  EXPECT_EQ(text("f[3]"), "startup.lua");
  for (const char *dir : {"..", "/", "/etc", "data/../..", "data/script/../../.."}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(number(std::string("#get_files('") + dir + "', '')"), 0);
  }
  EXPECT_EQ(number("#get_files('no_such_folder', '')"), 0);
}

// The pictures are the renderer's writers' (render/screen_image, checked pixel by
// pixel in tests/app/test_window); here, where a script's names lead.
TEST_F(LuaGameTest, ScreenshotNamesStayInTheScreenshotsFolder) {
  namespace fs = std::filesystem;
  // Nothing to read without a window: the writers' own failures (BMP -1, PPM 1).
  EXPECT_EQ(number("screenshot('shot.bmp')"), -1);
  EXPECT_EQ(number("screenshot('shot.ppm', 1)"), 1);
  EXPECT_FALSE(fs::exists("screenshots/shot.bmp"));
  pin_gl_driver();
  close_left_window();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  create_window(320, 240);
  ASSERT_NE(get_window(), nullptr);
  fs::create_directories("screenshots");
  EXPECT_EQ(number("screenshot('shot.bmp')"), 0);
  EXPECT_EQ(number("screenshot('shot.ppm', 1)"), 0);
  for (const char *name : {"../x", "/tmp/x", "a/b", ""}) {
    EXPECT_EQ(number(std::string("screenshot('") + name + "')"), -1) << name;
  }
  destroy_window();
  SDL_Quit();
  std::vector<std::string> written;
  for (const fs::directory_entry &e : fs::directory_iterator("screenshots")) {
    written.push_back(e.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"shot.bmp", "shot.ppm"}));
  EXPECT_GT(fs::file_size("screenshots/shot.ppm"), 320u * 240 * 3);
}

std::vector<std::string> opened_links;

TEST_F(LuaGameTest, OpenUrlGoesThroughTheLinkOpener) {
  auto *saved = url_opener_stand_in;
  opened_links.clear();
  url_opener_stand_in = [](const char *url) {
    opened_links.push_back(url);
    return 0;
  };
  EXPECT_EQ(run("open_url('https://kelmorad.invalid/a b;c')"), "");
  url_opener_stand_in = saved;
  EXPECT_EQ(opened_links, std::vector<std::string>{"https://kelmorad.invalid/a b;c"});
}

// The switches and the stored volume of audio/sound (no device: sound stays off
// while the volume is set, so nothing reaches the mixer).
TEST_F(LuaGameTest, VolumeAndSoundSwitches) {
  sound_enabled = 0;
  for (const auto &[call, v] : std::vector<std::pair<std::string, int>>{
           {"set_volume(64)", 64}, {"set_volume(500)", 128}, {"set_volume(-4)", 0}}) {
    EXPECT_EQ(run(call), "");
    EXPECT_EQ(effects_volume, v) << call;
  }
  EXPECT_EQ(run("enable_sound()"), "");
  EXPECT_EQ(sound_enabled, 1);
  EXPECT_EQ(run("disable_sound()"), "");
  EXPECT_EQ(sound_enabled, 0);
  sound_enabled = 1;
  effects_volume = 77;
  EXPECT_EQ(number("get_volume()"), 77);
  sound_enabled = 0;
  EXPECT_EQ(number("get_volume()"), 0);
}

// The chat input line of its global slot: typing on and off, and cleared; without
// one (headless) every call does nothing and the line reads as not active.
TEST_F(LuaGameTest, ChatInputLine) {
  EXPECT_EQ(run("chat_input_activate()"), "");
  EXPECT_EQ(text("tostring(chat_input_is_active())"), "false");
  TextLineBuffer line;
  line.init(2);
  void *saved = global_objects[SLOT_CHAT_LINE];
  global_objects[SLOT_CHAT_LINE] = &line;
  const uint16_t kelm[] = {'k', 'e', 'l', 'm', 0};
  const uint16_t ziz[] = {'z', 'i', 'z', 0};
  text_line_buffer_set_text(&line, 0, kelm);
  text_line_buffer_set_text(&line, 1, ziz);
  EXPECT_EQ(run("chat_input_activate()"), "");
  EXPECT_EQ(text("tostring(chat_input_is_active())"), "true");
  EXPECT_EQ(line.lines[0][0], 0) << "the line being typed starts empty";
  EXPECT_EQ(line.lines[1][0], u'z') << "the other lines keep their text";
  EXPECT_EQ(run("chat_input_deactivate()"), "");
  EXPECT_EQ(text("tostring(chat_input_is_active())"), "false");
  EXPECT_EQ(run("chat_input_activate() chat_input_clear()"), "");
  EXPECT_EQ(text("tostring(chat_input_is_active())"), "false");
  EXPECT_EQ(line.lines[1][0], 0) << "cleared: every line empty";
  global_objects[SLOT_CHAT_LINE] = saved;
  line.release();
}

// ---- room, account and downloads ----

UserList room;

TEST_F(LuaGameTest, SpectatorsBoutsBetsAndTheAccount) {
  room.clear();
  room.set_name(0, "kelm");
  room.set_name(1, "ziz");
  // A slot filled to its last byte: at most 31 characters are read.
  memset(room.names[2], 'q', USER_NAME_SIZE);
  // The first chat tab's list is the room's.
  void *const kept_lists = global_objects[SLOT_TAB_USERS];
  global_objects[SLOT_TAB_USERS] = &room;
  run("s = get_spectators()");
  EXPECT_EQ(number("#s"), 3);
  EXPECT_EQ(text("s[2]"), "ziz");
  EXPECT_EQ(text("s[3]"), std::string(31, 'q'));
  EXPECT_EQ(text("get_spectator_info(1).nick"), "ziz");
  EXPECT_NE(run("get_spectator_info(5)").find("player not a spectator"), std::string::npos);
  global_objects[SLOT_TAB_USERS] = kept_lists;

  get_local_state()->num_bouts = 1;
  snprintf(get_bout(0)->name, sizeof get_bout(0)->name, "kelmko");
  get_bout(0)->member.rank = 12;
  run("b = get_bouts() i = get_bout_info(0)");
  EXPECT_EQ(text("b[1]"), "kelmko");
  EXPECT_EQ(text("i.nick"), "kelmko");
  EXPECT_EQ(number("i.rank"), 12);
  EXPECT_NE(run("get_bout_info(1)").find("player index out of range"), std::string::npos);

  players[1].bet[0] = 300;
  players[1].bet[1] = 2;
  EXPECT_EQ(number("get_bet_info(1).kc"), 300);
  EXPECT_EQ(number("get_bet_info(1).num"), 2);

  set_login_user("divir");
  chat_clear_all();
  EXPECT_EQ(text("get_master().master.nick"), "divir");
  EXPECT_EQ(chat(), Lines{"divir"});
  set_login_user("");
}

TEST_F(LuaGameTest, ErrnoFollowsTheLastLoad) {
  EXPECT_EQ(lua_load_script(hook_probe_host(), "missing.lua"), 1);
  EXPECT_EQ(number("get_errno()"), 1);
  EXPECT_EQ(text("kmdata('data/x')"), "data/x");
}

// ---- a hostile script ----

TEST_F(LuaGameTest, AHostileScriptGetsErrorsAndTheGameStepsOn) {
  auto *saved_opener = url_opener_stand_in;
  opened_links.clear();
  url_opener_stand_in = [](const char *url) {
    opened_links.push_back(url);
    return 1;  // refused, as the desktop opener refuses anything but http and https
  };
  const std::filesystem::path parent = std::filesystem::current_path().parent_path();
  // A world with objects: the static post, the hammer, the ball and the barrel.
  std::filesystem::create_directories("data/mod");
  std::filesystem::copy_file(KELMORAD_SOURCE_DIR "/data/mod/dynamic_objects.kmm",
                             "data/mod/dynamic_objects.kmm");
  ASSERT_EQ(reload_world_with_mod("dynamic_objects.kmm"), 0);
  start_local_match();
  std::filesystem::create_directories("screenshots");
  // The fight school's lessons, which run_tutorial starts as fresh games.
  std::filesystem::copy(KELMORAD_SOURCE_DIR "/data/script/tutorial", "data/script/tutorial",
                        std::filesystem::copy_options::recursive);
  const std::string chunk = KELMORAD_SCRIPT_TEST_DATA "/data/script/hostile_api.lua";
  const int status = luaL_dofile(L(), chunk.c_str());
  EXPECT_EQ(status, 0) << (status ? lua_tostring(L(), -1) : "");
  lua_settop(L(), 0);
  url_opener_stand_in = saved_opener;
  EXPECT_GT(number("calls"), 4000);
  EXPECT_GT(number("raised"), 1000);
  for (const char *name : {"files_parent", "files_absolute", "files_nested"}) {
    EXPECT_EQ(number(std::string("#outside.") + name), 0) << name;
  }
  EXPECT_EQ(number("outside.shot_parent"), -1);
  EXPECT_EQ(number("outside.shot_absolute"), -1);
  EXPECT_FALSE(std::filesystem::exists("/tmp/kelmorad_hostile_shot"));
  for (const char *name : {"escaped.kmm", "escaped_world.kmm", "escaped_echo.txt"}) {
    EXPECT_FALSE(std::filesystem::exists(parent / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(parent.parent_path() / name)) << name;
  }
  // Links reach the opener, which alone decides; no shell sees them.
  EXPECT_EQ(opened_links.size(), 3u);

  // The game steps on with whatever the script left behind (the menus it opened
  // started fresh games on the way).
  ASSERT_EQ(get_game_state()->num_players, 2);
  get_game_state()->game_paused = 0;
  for (int i = 0; i < 100; i++) EXPECT_TRUE(step_frame());
  CameraState *cam = get_camera_state();
  for (int k = 0; k < 3; k++) {
    EXPECT_TRUE(std::isfinite(cam->eye[k]));
    EXPECT_TRUE(std::isfinite(cam->target[k]));
  }
  EXPECT_TRUE(std::isfinite(cam->distance));
  EXPECT_TRUE(std::isfinite(cam->yaw));
  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *p = dBodyGetPosition(players[0].body[b]);
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << b;
  }
}

}  // namespace
