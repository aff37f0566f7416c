// A script's key hooks in the real main loop: keys pushed as SDL events reach the
// hooks in the scripts' numbering, and hooks that return 1 keep the key from the
// game, while ones that return true do not. The game's joint keys act on the
// release, so a script takes such a key by answering its press (key_down) and its
// release (key_up). A script that runs away, at load, in enter_frame and in draw2d,
// is stopped and the game plays on; so is each of the hostile scripts of
// script/data/hostile, typed in turn as a player types them.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "scene/camera.h"
#include "script/chat/chat.h"
#include "chat_lines.h"
#include "cosmetics/bool_func.h"
#include "cosmetics/trails.h"
#include "customs/hair_params.h"
#include "gui/windows/setup.h"
#include "main_loop_script.h"
#include "obj_model/obj_model.h"
#include "options/guest_writes.h"
#include "options/options.h"
#include "render/screen_image.h"
#include "scene/screens.h"
#include "script/hostile_scripts.h"
#include "script/lua_eval.h"
#include "script/script.h"
#include "sim/env_objects.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/vecmath.h"
#include "script/lua/lua_budget.h"
#include "support/obj_bytes.h"
#include "support/player_folders.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"

extern "C" {
#include <lua.h>
}

namespace {

std::vector<int> joint_states() {
  std::vector<int> states;
  for (int j = 0; j < NUM_JOINTS; j++) states.push_back(get_joint_state(0, j));
  return states;
}

int lua_global_int(const char *name) {
  lua_State *L = get_lua_host()->state;
  lua_getglobal(L, name);
  const int value = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return value;
}

// An 800x600 window drawn by the shader renderer.
constexpr char kShaderStartConfig[] = "width \"800\"\nheight \"600\"\nshaders \"1\"\nautosave \"0\"\n";

class ScriptMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

// Loads a script whose key hooks count the 'c' presses and answer `answer`.
void load_key_script(const char *answer) {
  mkdir("data", 0755);
  mkdir("data/script", 0755);
  std::ofstream("data/script/keys.lua")
      << "c_presses = 0\n"
         "set_event_hook('key_down', function(key)\n"
         "  if key == 99 then c_presses = c_presses + 1 return " << answer << " end\n"
         "end)\n"
         "set_event_hook('key_up', function(key)\n"
         "  if key == 99 then c_releases = (c_releases or 0) + 1 return " << answer << " end\n"
         "end)\n";
  ASSERT_EQ(lua_load_script(get_lua_host(), "keys.lua"), 0);
}

TEST_F(ScriptMainLoopTest, KeyHooksReturningOneSwallowTheKeyAndTrueDoesNot) {
  std::vector<int> before;
  script.stages = {
      escape_to_game(),
      {"a local game plans its first turn",
       [](int) {
         // Planning: frozen, or the preview of the coming turn plays.
         const GameState *g = get_game_state();
         return (g->game_paused != 0 || g->ghost_mode != 0) && g->game_over == 0 &&
                get_local_state()->replay_mode == 0;
       }},
      {"'c' with a hook that returns 1 changes no joint",
       [&](int f) {
         if (f == 0) {
           get_local_state()->selected_player = 0;
           load_key_script("1");
           before = joint_states();
           push_key(SDLK_c);
           return false;
         }
         if (lua_global_int("c_releases") == 0) return false;
         EXPECT_EQ(lua_global_int("c_presses"), 1);
         EXPECT_EQ(joint_states(), before);
         return f > 5;  // a few more frames: still nothing changed
       }},
      {"'c' with a hook that returns true toggles the joints",
       [&](int f) {
         if (f == 0) {
           load_key_script("true");
           push_key(SDLK_c);
           return false;
         }
         return lua_global_int("c_presses") == 1 && joint_states() != before;
       }},
  };
  run_script();
  EXPECT_TRUE(script.finished);
}

// The budget's clocks for the runaway test: each look moves the wall 10 ms on, and
// the CPU time with it, so that the budgets run out in a few hundred looks whatever
// the machine's speed.
long long stepped_us = 0;
long long stepped_clock() { return stepped_us += 10000; }
long long stepped_cpu() { return stepped_us; }
// The game never stops meanwhile.
long long never_paused() { return 0; }

TEST_F(ScriptMainLoopTest, RunawayScriptsAreStoppedAndTheGamePlaysOn) {
  lua_set_budget_clocks(stepped_cpu, stepped_clock, never_paused);
  int frame_before = 0;
  script.stages = {
      escape_to_game(),
      {"a script that loops at load, in enter_frame and in draw2d is stopped",
       [](int) {
         mkdir("data", 0755);
         mkdir("data/script", 0755);
         std::ofstream("data/script/runaway.lua")
             << "set_event_hook('enter_frame', function() ENTER = (ENTER or 0) + 1 while true do end end)\n"
                "set_event_hook('draw2d', function() DRAW = (DRAW or 0) + 1 while true do end end)\n"
                "while true do end\n";
         EXPECT_EQ(lua_load_script(get_lua_host(), "runaway.lua"), 1);
         return true;
       }},
      {"draw2d ran once and is gone",
       [](int f) {
         if (f < 3) return false;
         EXPECT_EQ(lua_number("DRAW"), 1);
         EXPECT_EQ(get_lua_host()->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
         return true;
       }},
      hold_every_joint("the keys still reach the game: 'c' until every joint holds"),
      {"space runs the turn: enter_frame ran once and is gone, the frames go on",
       [&](int f) {
         if (f == 0) {
           frame_before = get_game_state()->match_frame;
           push_key(SDLK_SPACE);
           return false;
         }
         return get_game_state()->match_frame >= frame_before + 5;
       }},
      check("the runaway hooks fired once each",
            [] {
              EXPECT_EQ(lua_number("ENTER"), 1);
              EXPECT_EQ(lua_number("DRAW"), 1);
              EXPECT_EQ(get_lua_host()->hook_refs[HOOK_ENTER_FRAME], LUA_HOOK_EMPTY);
            }),
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_NE(program_stderr_.find("script stopped: it ran longer than 0.25 s"), std::string::npos);
}

// The script is still the one loaded, and no stop was said: it runs on.
void expect_runs_on(const char *script_name) {
  EXPECT_STREQ(get_lua_host()->script_name, script_name);
  EXPECT_EQ(all_chat_text().find("script stopped"), std::string::npos) << all_chat_text();
}

long long hostile_step_us = 10000;
long long hostile_clock() { return stepped_us += hostile_step_us; }

// The hostile scripts typed one after the other in one game, each with the lines
// its row types next: each says what its row says in the chat, and the game takes
// the next typed line (the next script's, at last an echo) and goes on drawing. What
// one leaves behind (a metatable on _G) the next meets, as a player trying them in
// turn would.
TEST_F(ScriptMainLoopTest, EveryHostileScriptTypedInTurnLeavesTheGamePlaying) {
  std::filesystem::create_directories("data/script/hostile");
  for (const HostileScript &row : hostile_scripts) {
    std::filesystem::copy_file(hostile_script_file(row), std::string("data/script/hostile/") + row.name + ".lua",
                               std::filesystem::copy_options::overwrite_existing);
  }
  lua_set_budget_clocks(stepped_cpu, hostile_clock, never_paused);
  // The typed lines live as long as the stages.
  std::vector<std::string> lines;
  lines.reserve(3 * std::size(hostile_scripts));
  script.stages = {escape_to_game()};
  for (const HostileScript &row : hostile_scripts) {
    const HostileScript *r = &row;
    script.stages.push_back(act_until(row.name, [r] {
      chat_clear_all();
      hostile_step_us = r->step_us;
    }, [] { return true; }));
    lines.push_back(std::string("/ls hostile/") + row.name + ".lua");
    script.stages.push_back(type_line(row.name, lines.back().c_str(), [] { return true; }));
    for (const char *then : row.then) {
      if (!then) continue;
      lines.push_back(std::string("/") + then);
      script.stages.push_back(type_line(then, lines.back().c_str(), [] { return true; }));
    }
    script.stages.push_back(check(row.name, [r] {
      if (r->message) {
        EXPECT_NE(all_chat_text().find(r->message), std::string::npos) << r->name << ": " << all_chat_text();
      }
      if (r->check) EXPECT_EQ(lua_eval(get_lua_host()->state, r->check), "true") << r->name;
    }));
  }
  script.stages.push_back({"the frames go on", [](int f) { return f >= 3; }});
  script.stages.push_back(type_line("a typed line is answered", "/echo kelm plays on",
                                    [] { return all_chat_text().find("kelm plays on") != std::string::npos; }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_NE(program_stderr_.find("script stopped"), std::string::npos);
  EXPECT_EQ(program_stderr_.find("Lua panic"), std::string::npos);
}

// What screenshots/ holds as the file policy counts it: each entry 4 KiB, a file its
// size too; and how many files.
long long shots_cost(int *files) {
  long long bytes = 0;
  *files = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator("screenshots")) {
    bytes += FILE_GUEST_ENTRY_BYTES;
    if (entry.is_regular_file()) {
      bytes += static_cast<long long>(entry.file_size());
      ++*files;
    }
  }
  return bytes;
}

// A script loaded as a player loads it asks the console for a screenshot every
// frame: its shots are the scripts', so none is written while the disk is down to
// its reserve, and each frame says it failed. The player's F5 meanwhile is written,
// and counted in the scripts' share of screenshots/ (here three pictures of the
// 800 x 600 window): once the disk has room, the script's shots stop at two. The
// game answers a typed line all along.
TEST_F(ScriptMainLoopTest, AScriptsScreenshotsEveryFrameStopAtTheShare) {
  constexpr long long kShot = 54 + 800 * 600 * 3 + FILE_GUEST_ENTRY_BYTES;
  constexpr long long kShare = 3 * kShot + 1000;
  std::filesystem::create_directories("data/script");
  std::ofstream("data/script/shots.lua")
      << "set_event_hook('draw2d', function() SHOTS = (SHOTS or 0) + 1 run_cmd('screenshot') end)\n";
  file_policy_set_write_total(FILE_GUEST_SCREENSHOT, kShare);
  file_policy_set_disk_reserve(1LL << 62);
  double shots_before = 0;
  script.stages = {
      escape_to_game(),
      type_line("the script typed in", "/ls shots.lua", [] { return lua_number("SHOTS") >= 1; }),
      act_until("at the disk's reserve only the player's F5 is written", [] { push_key(SDLK_F5); },
                [] {
                  int files = 0;
                  const long long cost = shots_cost(&files);
                  if (files < 1) return false;
                  EXPECT_EQ(files, 1);
                  EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCREENSHOT), cost);
                  const std::string chat = all_chat_text();
                  EXPECT_NE(chat.find("Saved screenshot to screenshots/screenshot-"), std::string::npos);
                  EXPECT_NE(chat.find("Failed saving to screenshots/screenshot-"), std::string::npos);
                  file_policy_set_disk_reserve(-1);
                  return true;
                }),
      {"the script's shots stop at the share",
       [&](int f) {
         if (f == 0) shots_before = lua_number("SHOTS");
         if (lua_number("SHOTS") < shots_before + 8) return false;
         int files = 0;
         const long long cost = shots_cost(&files);
         EXPECT_EQ(files, 3);
         EXPECT_LE(cost, kShare);
         EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCREENSHOT), cost);
         return true;
       }},
      type_line("a typed line is answered", "/echo kelm plays on",
                [] { return all_chat_text().find("kelm plays on") != std::string::npos; }),
  };
  run_script();
  file_policy_set_write_total(FILE_GUEST_SCREENSHOT, -1);
  file_policy_set_disk_reserve(-1);
  EXPECT_TRUE(script.finished);
}

// What the reserve's checks read as the disk's free bytes in the test below.
long long disk_free_bytes;
// A disk whose free figure lags what is written (as one that allocates at
// write-back): it stands still while a picture is written.
long long lagging_disk() { return disk_free_bytes; }
// A disk whose free figure follows what screenshots/ holds.
long long following_disk() {
  int files = 0;
  return disk_free_bytes - shots_cost(&files);
}

// A script loaded as a player loads it asks the console for a screenshot every
// frame and its own screenshot() beside (one BMP, one PPM): each picture counts
// whole against the disk's reserve before its first byte. On a disk whose free
// figure lags the writes and leaves one byte less than a picture above the
// reserve, every shot is refused, each frame says so, and nothing is left in
// screenshots/ (counted write by write, each picture would pass). On a disk with
// room for two pictures above its reserve, two are written and the disk never goes
// below it. The game answers a typed line all along.
TEST_F(ScriptMainLoopTest, AScriptsScreenshotCountsWholeAgainstTheDisksReserve) {
  const long long bmp = screen_image_bytes(800, 600, 0) + FILE_GUEST_ENTRY_BYTES;
  const long long ppm = screen_image_bytes(800, 600, 1) + FILE_GUEST_ENTRY_BYTES;
  ASSERT_EQ(bmp, 54 + 800 * 600 * 3 + FILE_GUEST_ENTRY_BYTES);
  ASSERT_EQ(ppm, 15 + 800 * 600 * 3 + FILE_GUEST_ENTRY_BYTES);
  std::filesystem::create_directories("data/script");
  std::ofstream("data/script/shots.lua")
      << "set_event_hook('draw2d', function() SHOTS = (SHOTS or 0) + 1 run_cmd('screenshot')\n"
         "  OWN = screenshot('own' .. SHOTS .. '.ppm', 1) end)\n";
  // Of a whole picture, one byte short.
  disk_free_bytes = FILE_GUEST_DISK_RESERVE + (bmp < ppm ? bmp : ppm) - 1;
  file_policy_set_disk_free(lagging_disk);
  double shots_before = 0;
  script.stages = {
      escape_to_game(),
      type_line("the script typed in", "/ls shots.lua", [] { return lua_number("SHOTS") >= 1; }),
      {"on a disk whose free figure lags, no shot is written",
       [&](int f) {
         if (f == 0) shots_before = lua_number("SHOTS");
         if (lua_number("SHOTS") < shots_before + 4) return false;
         int files = 0;
         shots_cost(&files);
         EXPECT_EQ(files, 0);
         EXPECT_EQ(lua_number("OWN"), 1) << "no room fails as the PPM writer does";
         EXPECT_NE(all_chat_text().find("Failed saving to screenshots/screenshot-"), std::string::npos);
         EXPECT_EQ(all_chat_text().find("Saved screenshot to"), std::string::npos);
         // Room for two pictures above the reserve, on a disk that follows.
         disk_free_bytes = FILE_GUEST_DISK_RESERVE + bmp + ppm + 4 * FILE_GUEST_ENTRY_BYTES;
         file_policy_set_disk_free(following_disk);
         shots_before = lua_number("SHOTS");
         return true;
       }},
      {"with room for two pictures, two are written and the reserve is kept",
       [&](int) {
         if (lua_number("SHOTS") < shots_before + 6) return false;
         int files = 0;
         const long long cost = shots_cost(&files);
         EXPECT_EQ(files, 2);
         EXPECT_GE(following_disk(), FILE_GUEST_DISK_RESERVE);
         EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCREENSHOT), cost);
         for (const auto &entry : std::filesystem::directory_iterator("screenshots")) {
           EXPECT_FALSE(entry.path().string().ends_with(TEMP_SUFFIX)) << entry.path();
         }
         return true;
       }},
      type_line("a typed line is answered", "/echo kelm plays on",
                [] { return all_chat_text().find("kelm plays on") != std::string::npos; }),
  };
  run_script();
  file_policy_set_disk_free(nullptr);
  EXPECT_TRUE(script.finished);
}

// Two hooks that would hold every frame: draw2d loops over a game function (its
// time is the game's, credited, so its own CPU figure never ends it) and draw3d, a
// cheap one, puts it back every frame. Loaded as a player types it, the first frame
// ends at the frame's budget, draw2d stays empty, draw3d runs on every frame, and
// no frame holds the scripts a second: a typed line is answered. The budget's clock
// moves only at the budget's readings, so each frame's step on it is the scripts'
// time in that frame.
long long still_cpu() { return 0; }

TEST_F(ScriptMainLoopTest, AHookPutBackEveryFrameHoldsNoFrameASecond) {
  mkdir("data", 0755);
  mkdir("data/script", 0755);
  std::ofstream("data/script/rearm.lua")
      << "local function ask() while true do get_world_state() end end\n"
         "set_event_hook('draw2d', ask)\n"
         "set_event_hook('draw3d', function() set_event_hook('draw2d', ask) REARMS = (REARMS or 0) + 1 end)\n";
  lua_set_budget_clocks(still_cpu, stepped_clock, never_paused);
  long long last_us = 0;
  long long longest_frame_us = 0;
  bool measuring = false;
  // Each stage's frames measured, from the first measured frame on.
  auto measured = [&](Stage stage) {
    return Stage{stage.name, [&, run = stage.run](int f) {
                   if (measuring) longest_frame_us = std::max(longest_frame_us, stepped_us - last_us);
                   measuring = true;
                   last_us = stepped_us;
                   return run(f);
                 }};
  };
  script.stages = {
      escape_to_game(),
      measured(type_line("the script typed in", "/ls rearm.lua", [] { return lua_number("REARMS") >= 1; })),
      measured({"ten frames", [](int f) { return f >= 10; }}),
      measured(type_line("a typed line is answered", "/echo kelm plays on",
                         [] { return all_chat_text().find("kelm plays on") != std::string::npos; })),
      check("draw2d stays empty and draw3d runs on",
            [] {
              EXPECT_EQ(get_lua_host()->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
              EXPECT_GE(lua_number("REARMS"), 10);
            }),
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_LT(longest_frame_us, 1000000);
  EXPECT_GE(longest_frame_us, 500000) << "the frame that stopped draw2d";
  EXPECT_NE(program_stderr_.find("script stopped: its hooks took longer than 0.5 s in one frame"), std::string::npos)
      << program_stderr_;
}

// The hostile drawing scripts of script/data/hostile, typed in turn as a player
// types them, and what stops each in the frame it draws in: the frame's figure it
// passes. The budget's clocks stand still, so only the drawing's count can stop
// them, whatever the machine's pace; the frame that holds the stop drew within every
// figure, the script's drawing hooks are emptied, and the game plays on.
struct HostileDrawing {
  const char *name;     // data/script/hostile/<name>.lua
  const char *message;  // the chat's line
  int slot;             // the hook it drew in (-1: at its load)
};

constexpr char kPixels[] = "script stopped: its drawing covered more than 32000000 pixels in one frame";
constexpr char kVertices[] = "script stopped: its drawing took more than 250000 vertices in one frame";
// clang-format off
const HostileDrawing hostile_drawings[] = {
    {"draw_quads",    kPixels,                                                                   HOOK_DRAW2D},
    {"draw_specks",   "script stopped: its drawing took more than 2000 draw calls in one frame", HOOK_DRAW2D},
    {"draw_disks",    kVertices,                                                                 HOOK_DRAW2D},
    {"draw_textures", kPixels,                                                                   HOOK_DRAW2D},
    {"draw_shapes",   kPixels,                                                                   HOOK_DRAW3D},
    {"draw_shape_swarm", kVertices,                                                              HOOK_DRAW3D},
    {"draw_texts",    kPixels,                                                                   HOOK_DRAW3D},
    {"draw_at_load",  kVertices,                                                                 -1},
    {"draw_swapped_rings", kPixels,                                                              HOOK_DRAW3D},
    {"draw_swapped_rings_2d", kPixels,                                                           HOOK_DRAW2D},
    // The fixed-function renderer casts no shadow for a script's shape: its boxes
    // above the view cover nothing, and their vertices stop it.
    {"draw_high_shadows", kVertices,                                                             HOOK_DRAW3D},
    {"draw_wide_lines",   kPixels,                                                               HOOK_DRAW2D},
};
// clang-format on

long long still_clock() { return stepped_us; }

TEST_F(ScriptMainLoopTest, HostileDrawingIsStoppedAtTheFramesFiguresAndTheGamePlaysOn) {
  std::filesystem::create_directories("data/script/hostile");
  for (const HostileDrawing &row : hostile_drawings) {
    const std::string name = std::string(row.name) + ".lua";
    std::filesystem::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/" + name, "data/script/hostile/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  std::vector<std::string> lines;
  lines.reserve(std::size(hostile_drawings));
  script.stages = {escape_to_game()};
  for (const HostileDrawing &row : hostile_drawings) {
    const HostileDrawing *r = &row;
    script.stages.push_back(act_until(row.name, [] { chat_clear_all(); }, [] { return true; }));
    lines.push_back(std::string("/ls hostile/") + row.name + ".lua");
    script.stages.push_back(type_line(row.name, lines.back().c_str(), [r] {
      return all_chat_text().find(r->message) != std::string::npos;
    }));
    script.stages.push_back(check(row.name, [r] {
      const LuaHost *host = get_lua_host();
      const LuaDrawn &drawn = host->budget.drawn;
      EXPECT_LE(drawn.calls, LUA_FRAME_DRAW_CALLS) << r->name;
      EXPECT_LE(drawn.vertices, LUA_FRAME_DRAW_VERTICES) << r->name;
      EXPECT_LE(drawn.pixels, LUA_FRAME_DRAW_PIXELS) << r->name;
      // The swapped rings and the wide lines are stopped in the first frame they
      // draw in.
      for (const char *calls : {"swapped_ring_calls", "swapped_ring_calls_2d", "wide_line_calls"}) {
        lua_getglobal(host->state, calls);
        if (lua_isnumber(host->state, -1)) EXPECT_EQ(lua_tonumber(host->state, -1), 1) << r->name;
        lua_pop(host->state, 1);
      }
      if (r->slot >= 0) {
        EXPECT_EQ(host->hook_refs[r->slot], LUA_HOOK_EMPTY) << r->name;
        EXPECT_TRUE(host->hook_barred[r->slot]) << r->name;
      }
    }));
    script.stages.push_back({"the frames go on", [](int f) { return f >= 3; }});
  }
  script.stages.push_back(check("no script draws any more", [] {
    EXPECT_EQ(get_lua_host()->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
    EXPECT_EQ(get_lua_host()->hook_refs[HOOK_DRAW3D], LUA_HOOK_EMPTY);
    EXPECT_EQ(get_lua_host()->budget.drawn.calls, 0);
  }));
  script.stages.push_back(type_line("a typed line is answered", "/echo kelm plays on",
                                    [] { return all_chat_text().find("kelm plays on") != std::string::npos; }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_NE(program_stderr_.find("script stopped: its drawing"), std::string::npos) << program_stderr_;
  EXPECT_EQ(program_stderr_.find("Lua panic"), std::string::npos);
}

// One line of the driver's widest, then 1900 lines of width -1 a call: GL refuses
// the width and would draw each at the 255 it last took, some 330 000 pixels a
// line and tens of seconds a frame. Each is drawn a pixel wide and counted so: the
// script draws frame after frame within the figures and is never stopped; nor is a
// script whose lines are of the widths a game's overlay uses, in both hooks.
GLuint frame_query = 0;

TEST_F(ScriptMainLoopTest, LinesOfARefusedWidthAreDrawnAPixelWideAndNeverStopped) {
  std::filesystem::create_directories("data/script/hostile");
  std::filesystem::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/draw_wide_then_refused_lines.lua",
                             "data/script/hostile/draw_wide_then_refused_lines.lua",
                             std::filesystem::copy_options::overwrite_existing);
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  static LuaDrawn most;
  most = LuaDrawn{};
  auto drawing_on = [](const char *calls) {
    return [calls] {
      const LuaHost *host = get_lua_host();
      most.pixels = std::max(most.pixels, host->budget.drawn.pixels);
      most.calls = std::max(most.calls, host->budget.drawn.calls);
      return lua_number(calls) >= 10;
    };
  };
  script.stages = {
      escape_to_game(),
      type_line("the refused widths, ten frames", "/ls hostile/draw_wide_then_refused_lines.lua",
                drawing_on("refused_line_calls")),
      // The fragments GL draws in one whole frame, the game's own drawing with
      // the script's.
      check("a frame's fragments counted from here",
            [] {
              glGenQueries(1, &frame_query);
              glBeginQuery(GL_SAMPLES_PASSED, frame_query);
            }),
      check("drawn a pixel wide within the figures",
            [] {
              glEndQuery(GL_SAMPLES_PASSED);
              GLuint fragments = 0;
              glGetQueryObjectuiv(frame_query, GL_QUERY_RESULT, &fragments);
              glDeleteQueries(1, &frame_query);
              // 1901 lines of 255 cover some 600 million.
              EXPECT_LT(fragments, static_cast<GLuint>(LUA_FRAME_DRAW_PIXELS));
              EXPECT_NE(get_lua_host()->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
              EXPECT_EQ(most.calls, 1901);
              // 1900 lines across the window a pixel wide, and one of 255.
              EXPECT_LT(most.pixels, LUA_FRAME_DRAW_PIXELS / 2);
              GLfloat width = 0;
              glGetFloatv(GL_LINE_WIDTH, &width);
              EXPECT_EQ(width, 1.0f);
              most = LuaDrawn{};
            }),
      act_until("an overlay's lines, ten frames",
                [] {
                  std::ofstream("data/script/overlay_lines.lua")
                      << "set_event_hook('draw2d', function()\n"
                         "  overlay_calls = (overlay_calls or 0) + 1\n"
                         "  set_color(1, 1, 1, 0.8)\n"
                         "  for i = 0, 99 do draw_line(20 + i * 12, 600, 20 + i * 12, 700, 1 + i % 3) end\n"
                         "end)\n"
                         "set_event_hook('draw3d', function()\n"
                         "  for i = 0, 99 do draw_line_3d(i * 0.05, -1, 0.01, i * 0.05, 1, 0.01, 2) end\n"
                         "end)\n";
                  EXPECT_EQ(lua_load_script(get_lua_host(), "overlay_lines.lua"), 0);
                },
                drawing_on("overlay_calls")),
      check("the overlay draws on",
            [] {
              EXPECT_NE(get_lua_host()->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
              EXPECT_NE(get_lua_host()->hook_refs[HOOK_DRAW3D], LUA_HOOK_EMPTY);
              EXPECT_EQ(most.calls, 200);
              EXPECT_GT(most.pixels, 0);
            }),
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_EQ(program_stderr_.find("script stopped"), std::string::npos) << program_stderr_;
}

// A player's mod of 128 small grey boxes behind the fighters, and object 0 green in
// front of them, on the camera's side of the ring: the only green thing drawn.
void write_objects_mod(const char *path) {
  std::ofstream mod(path);
  mod << "env_obj 1\n   shape box\n   pos 0 -2 1\n   sides 0.4 0.4 0.4\n   color 0 1 0 1\n   flag 8\n";
  for (int i = 1; i < MAX_ENV_OBJECTS; i++) {
    mod << "env_obj " << i + 1 << "\n   shape box\n   pos " << (i % 16) * 0.5 - 3 << " " << 4 + (i / 16) * 0.5
        << " 0.5\n   sides 0.2 0.2 0.2\n   color 0.5 0.5 0.5 1\n   flag 8\n";
  }
}

// How many of the definitions a script's call changed (a live mark).
template <typename T>
int marked(const T *defs, int count) {
  int n = 0;
  for (int i = 0; defs && i < count; i++) n += guest_mark_live(defs[i].guest_mark) ? 1 : 0;
  return n;
}

// The hostile scripts that change what the game itself draws
// (script/data/hostile/world_*), typed in as a player types them; the objects' over
// a mod of 128 objects the player loaded. The game's own passes draw what each
// changed at the scripts' expense: in the first frame that passes a figure, what
// passes is not drawn, and at the next frame the script is stopped with the line
// that made the change, unloaded, and everything it changed put back as its mod or
// the game made it: the mod's object 0 shows again at its own size. The budget's
// clocks stand still, so only the drawing's count stops them. A small change is
// drawn at the scripts' expense frame after frame, and stopped never.
struct WorldChange {
  const char *name;
  const char *before;   // typed first (null: nothing)
  const char *line;     // the script typed in
  const char *message;  // the chat's line (null: never stopped)
  int (*changed)();     // how many things a script's call changed
  bool (*as_made)();    // every thing of the row as its mod or the game made it
};

int objects_marked() { return marked(get_world_def()->objects, MAX_ENV_OBJECTS); }
int joints_marked() { return marked(get_world_def()->joints[0], NUM_JOINTS) + marked(get_world_def()->joints[1], NUM_JOINTS); }
int trails_marked() {
  int n = 0;
  for (auto &limbs : limb_trails)
    for (const TrailBuffer *t : limbs) n += t && guest_mark_live(t->guest_mark) ? 1 : 0;
  return n;
}
int bodies_marked() { return marked(get_world_def()->bodies[0], NUM_BODIES) + marked(get_world_def()->bodies[1], NUM_BODIES); }

// The objects128 mod's sides (write_objects_mod).
bool objects_as_made() {
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (get_world_def()->objects[i].sides[0] != (i == 0 ? 0.4 : 0.2)) return false;
    double sides[3];
    geom_sizes(get_env_object(i)->geom, sides);
    if (sides[0] != get_world_def()->objects[i].sides[0]) return false;
  }
  return true;
}
bool joints_as_made() {
  for (int r = 0; r < 2; r++)
    for (int j = 0; j < NUM_JOINTS; j++)
      if (get_world_def()->joints[r][j].radius != joint_definition_table[j].radius) return false;
  return true;
}
bool bodies_as_made() {
  for (int r = 0; r < 2; r++)
    for (int b = 0; b < NUM_BODIES; b++)
      if (get_world_def()->bodies[r][b].sides[0] != body_definition_table[b].sides[0]) return false;
  return true;
}
bool trails_as_made() {
  for (auto &limbs : limb_trails)
    for (const TrailBuffer *t : limbs)
      for (int k = 0; t && k < t->capacity; k++)
        if (t->segments()[k].life_left > 0 && t->segments()[k].guest) return false;
  return true;
}

constexpr char kChangedPixels[] = " script stopped: what it changed in the world covered more than 32000000 pixels in one frame";
// clang-format off
const WorldChange world_changes[] = {
    {"trails across the view", nullptr,             "/ls hostile/world_trails.lua kelmtrail",
     "data/script/hostile/world_trails.lua:20:",        trails_marked,  trails_as_made},
    {"objects scaled",   "/loadmod objects128.kmm", "/ls hostile/world_objects_scaled.lua",
     "data/script/hostile/world_objects_scaled.lua:7:", objects_marked, objects_as_made},
    {"joints of radius 5", nullptr,                 "/ls hostile/world_joint_radius.lua 5",
     "data/script/hostile/world_joint_radius.lua:6:",   joints_marked,  joints_as_made},
    {"bodies of sides 100", nullptr,                "/ls hostile/world_body_sides.lua",
     "data/script/hostile/world_body_sides.lua:7:",     bodies_marked,  bodies_as_made},
    {"joints of radius 0.2", nullptr,               "/ls hostile/world_joint_radius.lua 0.2",
     nullptr,                                           joints_marked,  joints_as_made},
};
// clang-format on

TEST_F(ScriptMainLoopTest, WhatAScriptChangesInTheWorldIsDrawnAtItsExpense) {
  std::filesystem::create_directories("data/script/hostile");
  for (const char *name : {"world_objects_scaled", "world_joint_radius", "world_body_sides", "world_trails"}) {
    std::filesystem::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/" + name + ".lua",
                               std::string("data/script/hostile/") + name + ".lua",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::create_directories("data/mod");
  write_objects_mod("data/mod/objects128.kmm");
  // A player whose customisation shows all four trails.
  std::filesystem::create_directories("custom/kelmtrail");
  std::ofstream("custom/kelmtrail/item.dat") << "TRAILCOL 0;0 5 1 5 2 5 3 5\n";
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  script.stages = {escape_to_game()};
  for (const WorldChange &row : world_changes) {
    const WorldChange *r = &row;
    script.stages.push_back(act_until(row.name, [] { chat_clear_all(); }, [] { return true; }));
    if (row.before) {
      script.stages.push_back(type_line(row.name, row.before, [] {
        return get_world_def()->objects[MAX_ENV_OBJECTS - 1].defined != 0 && objects_marked() == 0;
      }));
      script.stages.push_back({"the mod's object 0 shows", [](int f) { return f >= 2 && green_pixels() > 20; }});
    }
    if (!row.message) {
      script.stages.push_back(type_line(row.name, row.line, [r] { return r->changed() > 0; }));
      script.stages.push_back({"the frames go on", [](int f) { return f >= 5; }});
      script.stages.push_back(check(row.name, [r] {
        EXPECT_EQ(r->changed(), 2 * NUM_JOINTS) << r->name;
        expect_runs_on("hostile/world_joint_radius.lua");
        // Drawn in every frame at the scripts' expense.
        EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0);
      }));
      continue;
    }
    script.stages.push_back(type_line(row.name, row.line, [r] {
      return all_chat_text().find(std::string(r->message) + kChangedPixels) != std::string::npos;
    }));
    script.stages.push_back(check(row.name, [r] {
      const LuaHost *host = get_lua_host();
      EXPECT_STREQ(host->script_name, "startup.lua") << r->name << ": unloaded";
      EXPECT_EQ(r->changed(), 0) << r->name;
      EXPECT_TRUE(r->as_made()) << r->name << ": put back as its mod or the game made it";
    }));
    script.stages.push_back({"the frames go on", [](int f) { return f >= 3; }});
    script.stages.push_back(check(row.name, [r] {
      // Nothing a script changed is left: nothing is counted, and the mod's object
      // 0, scaled with the rest, shows again at its own size.
      EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0);
      if (r->before) EXPECT_GT(green_pixels(), 20);
    }));
  }
  script.stages.push_back(type_line("a typed line is answered", "/echo kelm plays on",
                                    [] { return all_chat_text().find("kelm plays on") != std::string::npos; }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_NE(program_stderr_.find(std::string("data/script/hostile/world_objects_scaled.lua:7:") + kChangedPixels),
            std::string::npos)
      << program_stderr_;
}

// A mod's own objects, at the largest sides the world takes, are the mod's: drawn
// as its maker made them and never counted against the scripts' figures. A script
// that moves one to where it stands changes nothing and is not counted; once it has
// moved the object elsewhere, the object is the script's change, counted in every
// frame.
TEST_F(ScriptMainLoopTest, AModsOwnObjectsAtTheirLargestAreNeverCounted) {
  std::filesystem::create_directories("data/mod");
  {
    // Object 0 green in front of the fighters; three of sides 100 around the ring.
    std::ofstream mod("data/mod/large4.kmm");
    mod << "env_obj 1\n   shape box\n   pos 0 -2 1\n   sides 0.4 0.4 0.4\n   color 0 1 0 1\n   flag 8\n";
    const char *places[3] = {"60 0 1", "-60 0 1", "0 60 1"};
    for (int i = 0; i < 3; i++) {
      mod << "env_obj " << i + 2 << "\n   shape box\n   pos " << places[i] << "\n   sides 100 100 100\n"
          << "   color 0.5 0.5 0.5 1\n   flag 8\n";
    }
  }
  std::ofstream("data/script/stay.lua") << "set_obj_pos(0, 0, -2, 1)\n";
  std::ofstream("data/script/move.lua") << "set_obj_pos(0, 0.2, -2, 1)\n";
  script.stages = {
      escape_to_game(),
      type_line("the mod loads", "/loadmod large4.kmm", [] { return get_world_def()->objects[3].defined != 0; }),
      {"its frames draw its objects", [](int f) { return f >= 5 && green_pixels() > 0; }},
      check("uncounted",
            [] {
              EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0);
              EXPECT_EQ(objects_marked(), 0);
            }),
      type_line("a script moves the green object 0 where it stands", "/ls stay.lua",
                [] { return !strcmp(get_lua_host()->script_name, "stay.lua"); }),
      {"the frames go on", [](int f) { return f >= 3; }},
      check("unchanged, uncounted",
            [] {
              EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0);
              EXPECT_EQ(objects_marked(), 0);
            }),
      type_line("a script moves the green object 0 a little", "/ls move.lua", [] { return objects_marked() == 1; }),
      {"the frames go on", [](int f) { return f >= 3; }},
      check("object 0 counted in each frame", [] { EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0); }),
  };
  run_script();
  EXPECT_TRUE(script.finished);
  EXPECT_EQ(all_chat_text().find("script stopped"), std::string::npos) << all_chat_text();
}

// The hair and models passes' strategies, which the program's main makes for the
// whole process, for the length of a test.
struct DrawingStrategies {
  DrawingStrategies() { create_bool_funcs(); }
  ~DrawingStrategies() { destroy_bool_funcs(); }
  DrawingStrategies(const DrawingStrategies &) = delete;
  DrawingStrategies &operator=(const DrawingStrategies &) = delete;
};

// The hostile scripts of the names, into the game folder's data/script/hostile.
void copy_hostile(std::initializer_list<const char *> names) {
  std::filesystem::create_directories("data/script/hostile");
  for (const char *name : names) {
    std::filesystem::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/" + name + ".lua",
                               std::string("data/script/hostile/") + name + ".lua",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// The body-part model slots of fighters 0 and 1 a script's call changed, and those
// with a model on.
int models_marked() {
  int n = 0;
  for (int f = 0; f < 2; f++)
    for (const ObjModelSlot &slot : get_player(f)->customs.models) n += guest_mark_live(slot.guest_mark) ? 1 : 0;
  return n;
}

// The window as drawn in the frame being drawn.
std::vector<unsigned char> whole_window() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  return read_rect(0, 0, w, h);
}

// A stage that clears the chat, lets the frames draw it empty and keeps the window
// they show: the game's scene and HUD, without the lines a script's calls echo.
Stage picture_without_chat(const char *name, std::vector<unsigned char> *picture) {
  return {name, [picture](int f) {
            if (f == 0) chat_clear_all();
            if (f < 3) return false;
            *picture = whole_window();
            return true;
          }};
}

// How far two pictures of the planning game differ with nothing changed: the ghost
// preview plays the coming turn meanwhile (measured 1.2 to 1.8 of 255 at the most in
// the shader renderer). Tubes or triangles across the view would differ by tens.
constexpr double kPreviewMotion = 4.0;

// A script's route into what the game's passes draw, by a binding or a console
// line, directly or through pcall: its line of the script that wrote.
struct ChargedScript {
  const char *name;
  const char *line;   // typed
  const char *where;  // the stop's place
};

// Each row's stages: the window kept (and what the row keeps of the game, keep),
// the script typed until the chat says its stop at its line, the script unloaded
// and what it changed put back (put_back), then nothing counted and the window the
// game's as before.
void add_stopped_rows(const ChargedScript *rows, size_t count, void (*keep)(), void (*put_back)(const char *name)) {
  static std::vector<unsigned char> before, after;
  for (size_t i = 0; i < count; i++) {
    const ChargedScript *r = &rows[i];
    script.stages.push_back(picture_without_chat(r->name, &before));
    script.stages.push_back(check(r->name, keep));
    script.stages.push_back(type_line(r->name, r->line, [r] {
      return all_chat_text().find(std::string(r->where) + kChangedPixels) != std::string::npos;
    }));
    script.stages.push_back(check(r->name, [r, put_back] {
      EXPECT_STREQ(get_lua_host()->script_name, "startup.lua") << r->name << ": unloaded";
      put_back(r->name);
    }));
    script.stages.push_back(picture_without_chat("the frames go on", &after));
    script.stages.push_back(check(r->name, [r] {
      EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0) << r->name;
      EXPECT_LT(mean_difference(before, after), kPreviewMotion) << r->name << ": the game's window as before";
    }));
  }
}

// Where the camera stands and looks in a view of fighter 0's chest: points in the
// chest body's own frame, in metres (x across, y back toward the fitted cape, z up).
struct ChestView {
  const char *what;
  double eye[3];
  double look[3];
};

// The free camera (which no keys move) placed at view, from fighter 0's chest (or
// another of its bodies, in that body's own frame) as it stands: the next frame is
// drawn from there.
void place_camera_at_chest(const ChestView &view, int body = BODY_CHEST) {
  const dBodyID chest = get_player(0)->body[body];
  if (!chest) return;
  const dReal *at = dBodyGetPosition(chest);
  const dReal *r = dBodyGetRotation(chest);
  float eye[3], look[3];
  for (int i = 0; i < 3; i++) {
    eye[i] = static_cast<float>(at[i] + r[4 * i] * view.eye[0] + r[4 * i + 1] * view.eye[1] + r[4 * i + 2] * view.eye[2]);
    look[i] =
        static_cast<float>(at[i] + r[4 * i] * view.look[0] + r[4 * i + 1] * view.look[1] + r[4 * i + 2] * view.look[2]);
  }
  free_cam_state = 0;
  get_camera_state()->mode = CAMERA_MODE_FREE;
  set_camera_position(eye);
  set_camera_target(look);
}

// A model a body part's model may be (128 squares of 15 cm, one over another, 2.88
// m^2) that a script writes into its own folder and loads with the console's obj on
// the body parts (a route no list of setters held), the camera a hand above fighter
// 0's chest: the hair-and-models pass draws it at the scripts' expense, and the
// chest's squares each cover the window. Its first counted frame passes the figures
// and draws none of it; the next frame stops the script with the line of its
// console call, through pcall too, unloads it and takes the models off, and the
// window, the camera back where the game had it, is the game's as before. A model of a body part's size (a ball of 576
// triangles) on all 42 is drawn at the scripts' expense frame after frame, and
// never stopped. The budget's clocks stand still: only the drawing's count stops a
// script here.
TEST_F(ScriptMainLoopTest, AModelAScriptLoadsOnEveryPartIsDrawnAtItsExpenseAndStopped) {
  const DrawingStrategies strategies;
  copy_hostile({"world_models"});
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  static const ChargedScript rows[] = {
      {"run_cmd", "/ls hostile/world_models.lua", "data/script/hostile/world_models.lua:34:"},
      {"run_cmd through pcall", "/ls hostile/world_models.lua pcall", "data/script/hostile/world_models.lua:32:"},
  };
  // The camera kept as the game placed it, for the pictures before and after.
  static CameraState kept_camera;
  script.stages = {escape_to_game(), {"the game stands", [](int f) { return f >= 3; }}};
  add_stopped_rows(
      rows, std::size(rows),
      [] {
        kept_camera = *get_camera_state();
        place_camera_at_chest({"a hand above the chest", {0.0, 0.01, 0.12}, {0.0, 0.0, 0.0}});
      },
      [](const char *name) {
        EXPECT_EQ(models_marked(), 0) << name;
        EXPECT_EQ(models_on(), 0) << name << ": the fighters had none of their own";
        *get_camera_state() = kept_camera;
      });
  script.stages.push_back(type_line("a model of a body part's size", "/ls hostile/world_models.lua small",
                                    [] { return models_marked() == 42; }));
  script.stages.push_back({"the frames go on", [](int f) { return f >= 5; }});
  script.stages.push_back(check("drawn at the scripts' expense, never stopped", [] {
    expect_runs_on("hostile/world_models.lua");
    EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0);
    EXPECT_EQ(models_on(), 42);
  }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_EQ(program_stderr_.find("Lua panic"), std::string::npos);
}

// Hair tubes of 3 m on every strand, and "hairquality" set by the script, in the
// shader renderer, whose mirror image, shadows and lit pass draw the strands as
// meshes: the hair pass draws them at the scripts' expense, and the script is
// stopped with the line of its set_hair_settings, through pcall too. The stop puts
// the strands and the option back as the player had them (one strand of 1 cm a
// fighter, so that the hair is laid out at the game's start). Tubes of 1 cm on
// every strand, a fighter's own hair, are drawn at the scripts' expense and never
// stopped.
HairSlot kept_strands[2][HAIR_STRANDS];
int kept_quality = 0;

TEST_F(ScriptMainLoopTest, HairAScriptSetsIsDrawnAtItsExpenseInTheShaderRenderer) {
  const DrawingStrategies strategies;
  write_players_folders({0, false, 10, 1, 10});
  restart_program(kShaderStartConfig);
  copy_hostile({"world_hair"});
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  static const ChargedScript rows[] = {
      {"set_hair_settings", "/ls hostile/world_hair.lua", "data/script/hostile/world_hair.lua:17:"},
      {"set_hair_settings through pcall", "/ls hostile/world_hair.lua pcall", "data/script/hostile/world_hair.lua:15:"},
  };
  script.stages = {escape_to_game(), {"the game stands", [](int f) { return f >= 3; }}};
  add_stopped_rows(
      rows, std::size(rows),
      [] {
        for (int f = 0; f < 2; f++)
          for (int k = 0; k < HAIR_STRANDS; k++) HairWriter::copy(&kept_strands[f][k], get_player(f)->customs.hair[k]);
        kept_quality = option_value(OPTION_HAIRQUALITY);
      },
      [](const char *name) {
        EXPECT_EQ(option_value(OPTION_HAIRQUALITY), kept_quality) << name;
        EXPECT_FALSE(guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY))) << name;
        for (int f = 0; f < 2; f++) {
          EXPECT_EQ(memcmp(kept_strands[f], get_player(f)->customs.hair, sizeof kept_strands[f]), 0)
              << name << " " << f;
        }
      });
  script.stages.push_back(type_line("hair of 1 cm", "/ls hostile/world_hair.lua small",
                                    [] { return guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY)); }));
  script.stages.push_back({"the frames go on", [](int f) { return f >= 5; }});
  script.stages.push_back(check("drawn at the scripts' expense, never stopped", [] {
    expect_runs_on("hostile/world_hair.lua");
    EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0);
  }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
}

// The game's own fighters have no hair: no strand with a render style at their
// new game, so their hair is never laid out. The 3 m strands a script enables on
// them have no nodes to run through (they ran from the head to the world's
// origin): nothing is drawn, nothing charged, and the script runs on.
TEST_F(ScriptMainLoopTest, HairAScriptSetsOnFightersWithoutHairIsNeitherDrawnNorCharged) {
  const DrawingStrategies strategies;
  restart_program(kShaderStartConfig);
  copy_hostile({"world_hair"});
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  script.stages = {escape_to_game(), {"the game stands", [](int f) { return f >= 3; }}};
  script.stages.push_back(type_line("hair of 3 m", "/ls hostile/world_hair.lua",
                                    [] { return guest_mark_live(hair_slot_mark(&get_player(1)->customs.hair[15])); }));
  script.stages.push_back({"the frames go on", [](int f) { return f >= 5; }});
  script.stages.push_back(check("neither drawn nor charged", [] {
    EXPECT_EQ(hair_object(0)->mode(), 0);
    expect_runs_on("hostile/world_hair.lua");
    EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0);
  }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
}

// ---- the player's own models and hair beside a script ----

// A script that writes what the game draws with the values it has already, beside
// the player's own models or hair, in a renderer.
struct UnchangedBeside {
  const char *name;
  const char *config;
  PlayersFolders folders;
  const char *argument;  // world_unchanged.lua's: what it writes
  bool (*marked)();      // whether the write left a mark (null: it may)
};

bool obj_marked() { return guest_mark_live(option_guest_mark(OPTION_OBJ)); }
bool hair_marked() { return guest_mark_live(option_guest_mark(OPTION_HAIR)); }

// The player's own folders: a 12 cm ball of 1 984 triangles on every body part of
// both fighters (far past what a script's frame holds: 42 x 5 952 corners in each
// pass), and hair of 3 m on four strands each.
const PlayersFolders kPlayersBalls = {0.06, false, 10, 0, 174};
const PlayersFolders kPlayersHair = {0, false, 10, 4, 174};

// clang-format off
const UnchangedBeside unchanged_beside[] = {
    // The definition takes the place whole, where the fighter's start adds its own
    // offset to it: the next game's start moves, a change of the definition, which
    // adds nothing to what is drawn.
    {"the head moved where it stands, beside the player's models, fixed-function", PLAIN_START_CONFIG,
     kPlayersBalls, "head", nullptr},
    {"obj set to the 1 it is, beside the player's models, shader", kShaderStartConfig,
     kPlayersBalls, "obj", obj_marked},
    {"hair set to the 1 it is, beside the player's 3 m hair, shader", kShaderStartConfig,
     kPlayersHair, "hair", hair_marked},
};
// clang-format on

// The player's own models and hair are the player's, drawn as the player made them
// and never charged, however heavy. A script that writes what they are drawn with,
// with the values it has already, changes nothing: no mark, nothing charged, and
// the script runs on frame after frame beside them, while they go on being drawn
// (green in the window). The budget's clocks stand still: only the drawing's count
// could stop a script here.
TEST_F(ScriptMainLoopTest, AScriptThatChangesNothingRunsOnBesideThePlayersOwnModelsAndHair) {
  const DrawingStrategies strategies;
  copy_hostile({"world_unchanged"});
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  static std::string line;
  for (const UnchangedBeside &row : unchanged_beside) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all("custom/kelm");
    std::filesystem::remove_all("custom/ziz");
    write_players_folders(row.folders);
    restart_program(row.config);
    const UnchangedBeside *r = &row;
    line = std::string("/ls hostile/world_unchanged.lua ") + row.argument;
    static int green_before = 0;
    script.stages = {
        escape_to_game(),
        {"the player's own drawn", [](int f) { return f >= 3 && !folders_pending() && green_pixels() > 500; }},
        check("never charged",
              [r] {
                if (r->folders.ball_radius > 0) EXPECT_EQ(models_on(), 42);
                EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0);
                green_before = green_pixels();
              }),
        type_line(row.name, line.c_str(),
                  [] { return std::string(get_lua_host()->script_name) == "hostile/world_unchanged.lua"; }),
        {"the frames go on", [](int f) { return f >= 6; }},
        check("nothing changed: the script runs on, charged nothing, beside the player's own",
              [r] {
                expect_runs_on("hostile/world_unchanged.lua");
                if (r->marked) EXPECT_FALSE(r->marked());
                EXPECT_EQ(models_marked(), 0);
                const LuaDrawn &drawn = get_lua_host()->budget.drawn;
                EXPECT_EQ(drawn.calls + drawn.vertices + drawn.pixels, 0);
                EXPECT_GT(green_pixels(), green_before / 2) << "the player's own still drawn";
              }),
    };
    run_script();
    EXPECT_EQ(program_stderr_.find("script stopped"), std::string::npos) << program_stderr_;
  }
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

// The player's models fitted to their parts (a ball as large as its part on every
// body part, and on the chest 128 sheets stacked through it, 3.84 m^2 at the
// chest's own sides), and a script that scales fighter 0's chest under its model:
// the model grows with the chest, and the script is charged what that adds to the
// frame (the model at the new sides less the model at the chest's own), with the
// chest it changed, never the player's 42 models. A chest a quarter larger is
// charged frame after frame and runs on; one 40 times as large stands the sheets
// 6 x 8 m across the camera's view, each over the whole window, and the script is
// stopped with its line, the chest put back, the player's models still on. The
// same chest 40 times as large without the player's models is the chest's own
// drawing alone, and runs on.
TEST_F(ScriptMainLoopTest, AScriptThatScalesABodyUnderThePlayersModelIsChargedWhatItsScalingAdds) {
  const DrawingStrategies strategies;
  copy_hostile({"world_body_scaled"});
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  write_players_folders({0.5, true, 10, 0, 174});
  // 128 unit squares of the chest's own units (0.15 x 0.2 m at its sides),
  // stacked from -0.1 to 0.1 of its units along x, through its middle.
  for (const char *fighter : {"kelm", "ziz"})
    std::ofstream(std::string("custom/") + fighter + "/CHEST.obj") << obj_layered_sheets(128, 1, 1, 128, -0.1, 0.2);
  restart_program(PLAIN_START_CONFIG);
  const std::string stopped = std::string("data/script/hostile/world_body_scaled.lua:5:") + kChangedPixels;
  auto runs_on = [](const char *what) {
    return check(what, [] {
      expect_runs_on("hostile/world_body_scaled.lua");
      EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0) << "charged in every frame";
      EXPECT_GT(bodies_marked(), 0) << "the chest";
    });
  };
  script.stages = {
      escape_to_game(),
      {"the player's models drawn", [](int f) { return f >= 3 && !folders_pending() && green_pixels() > 100; }},
      check("never charged", [] { EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0); }),
      type_line("a chest a quarter larger", "/ls hostile/world_body_scaled.lua 1.25", [] { return bodies_marked() > 0; }),
      {"the frames go on", [](int f) { return f >= 6; }},
      runs_on("a quarter larger runs on"),
      act_until("the chat cleared", [] { chat_clear_all(); }, [] { return true; }),
      type_line("a chest 40 times as large", "/ls hostile/world_body_scaled.lua 40",
                [stopped] { return all_chat_text().find(stopped) != std::string::npos; }),
      check("stopped: the chest put back, the player's models on",
            [] {
              EXPECT_STREQ(get_lua_host()->script_name, "startup.lua");
              EXPECT_TRUE(bodies_as_made());
              EXPECT_EQ(bodies_marked(), 0);
              EXPECT_EQ(models_on(), 42);
            }),
      {"the frames go on", [](int f) { return f >= 3 && green_pixels() > 100; }},
      check("nothing charged", [] { EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0); }),
  };
  run_script();
  EXPECT_NE(program_stderr_.find(stopped), std::string::npos) << program_stderr_;

  std::filesystem::remove_all("custom/kelm");
  std::filesystem::remove_all("custom/ziz");
  restart_program(PLAIN_START_CONFIG);
  script.stages = {
      escape_to_game(),
      type_line("the same chest without the player's models", "/ls hostile/world_body_scaled.lua 40",
                [] { return bodies_marked() > 0; }),
      {"the frames go on", [](int f) { return f >= 6; }},
      runs_on("the chest's own drawing runs on"),
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

// The player's fitted chest model fills 3.69 m^2 at the chest's own sides (nine unit
// cubes laid over each other), within what a body part's model may; at the sides a
// helper script scales the chest to, 1.1 times, it would fill 4.46. The next game
// (a turn played, then Ctrl+N) loads it as the player made it, the script drawing it
// larger and charged what that adds, running on; the helper replaced by another
// script, the chest is the game's again, the model still on.
TEST_F(ScriptMainLoopTest, AScriptsScaledChestLeavesThePlayersFittedModelOnAndGoesWithIt) {
  const DrawingStrategies strategies;
  copy_hostile({"world_body_scaled"});
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  write_players_folders({0.5, true, 10, 0, 174});
  std::string cubes = "v -.5 -.5 -.5\nv .5 -.5 -.5\nv .5 .5 -.5\nv -.5 .5 -.5\nv -.5 -.5 .5\nv .5 -.5 .5\n"
                      "v .5 .5 .5\nv -.5 .5 .5\n";
  for (int i = 0; i < 9; i++) cubes += "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";
  std::ofstream("custom/kelm/CHEST.obj") << cubes;
  std::ofstream("data/script/plain.lua") << "-- changes nothing\n";
  restart_program(PLAIN_START_CONFIG);
  auto chest_on = [] { return get_player(0)->customs.object_loaded[2] != 0 && get_player(0)->customs.models[2].shapes; };
  script.stages = {
      escape_to_game(),
      type_line("the chest 1.1 times as large", "/ls hostile/world_body_scaled.lua 1.1", [] { return bodies_marked() > 0; }),
      act_until("a turn played", [] { push_key(SDLK_SPACE); }, [] { return get_game_state()->match_frame > 0; }),
      act_until(
          "Ctrl+N: the next game", [] { push_key(SDLK_n, KMOD_LCTRL); },
          [] { return get_game_state()->match_frame == 0 && !turn_running(); }),
      {"the frames go on, the folders read", [](int f) { return f >= 4 && !folders_pending(); }},
      check("the player's chest model on, the script charged for it and running",
            [chest_on] {
              EXPECT_TRUE(chest_on());
              EXPECT_EQ(models_on(), 42);
              EXPECT_GT(bodies_marked(), 0);
              expect_runs_on("hostile/world_body_scaled.lua");
              EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0) << "what the larger model adds";
            }),
      type_line("another script replaces the helper", "/ls plain.lua",
                [] { return std::string(get_lua_host()->script_name) == "plain.lua"; }),
      check("the chest the game's again, the model on",
            [chest_on] {
              EXPECT_TRUE(bodies_as_made());
              EXPECT_EQ(bodies_marked(), 0);
              EXPECT_TRUE(chest_on());
            }),
      {"the frames go on", [](int f) { return f >= 3; }},
      check("nothing charged", [] { EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0); }),
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  EXPECT_EQ(program_stderr_.find("CHEST.obj"), std::string::npos) << program_stderr_;
}

// The player's fitted cape on both fighters' chests (1.4 m^2 a side at the chest's
// own sides, 1120 triangles), and a helper typed while the start-up demonstration
// plays, which at its fifth frame draws each fighter's chest a tenth larger: the
// cape grows with the chest, and the helper is charged, frame after frame, what
// the larger cape adds, a fraction of the window, wherever the camera stands:
// between the back and the cape, at the cape, in front of the chest, beside it;
// and so is the same helper of the hostile folder (world_chests_close.lua), whose
// own camera stands 1.1 m before the chest.
// Charged as the difference of two bounds taken from the cape's reach and area,
// the larger cape counted every triangle over the window once the eye was within
// its reach, and the helper was stopped for covering more than 32000000 pixels.
// In the fixed-function renderer and in the shader renderer (its mirror image and
// sharp shadows under the game's low sun).
TEST_F(ScriptMainLoopTest, AHelperScalingEachChestUnderThePlayersFittedCapeRunsOnWhereverTheCameraStands) {
  const DrawingStrategies strategies;
  copy_hostile({"chest_camera", "world_chests_close"});
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  write_players_capes();
  std::ofstream("data/script/chest_helper.lua")
      << "-- Each fighter's chest a tenth larger, from the helper's fifth frame.\n"
         "local frames = 0\n"
         "set_event_hook('enter_frame', function()\n"
         "  frames = frames + 1\n"
         "  if frames == 5 then\n"
         "    for p = 0, 1 do set_body_sides(p, 2, 0.55, 0.165, 0.22) end\n"
         "  end\n"
         "end)\n";
  // clang-format off
  static const ChestView views[] = {
      {"between the back and the cape, looking out through it", {0.0, 0.15, 0.05}, {0.0, 1.0, 0.0}},
      {"a hand past the cape, looking at the chest through it", {0.1, 0.35, 0.1},  {0.0, 0.0, 0.0}},
      {"half a metre in front of the chest",                    {0.1, -0.5, 0.2},  {0.0, 0.0, 0.0}},
      {"beside the cape's edge, along it",                      {0.8, 0.2, 0.0},   {0.0, 0.2, 0.0}},
  };
  // clang-format on
  // The game's own demonstration, which the program plays from its start.
  std::filesystem::copy_file(std::string(KELMORAD_GAME_DIR) + "/replay/demo.rpl", "replay/demo.rpl");
  for (const char *config : {PLAIN_START_CONFIG, kShaderStartConfig}) {
    restart_program(config);
    script.stages = {
        escape_to_game(),
        {"the demonstration plays", [](int) { return get_local_state()->replay_mode == 2; }},
        type_line("the helper typed", "/ls chest_helper.lua", [] { return bodies_marked() > 0; }),
        {"the folders read", [](int) { return !folders_pending(); }},
        check("both capes on", [] {
          for (int f = 0; f < 2; f++) EXPECT_NE(get_player(f)->customs.models[BODY_CHEST].shapes, nullptr) << f;
        }),
    };
    for (const ChestView &view : views) {
      const ChestView *v = &view;
      script.stages.push_back({v->what, [v](int f) {
                                 place_camera_at_chest(*v);
                                 return f >= 4;
                               }});
      script.stages.push_back(check(v->what, [v] {
        expect_runs_on("chest_helper.lua");
        EXPECT_GT(bodies_marked(), 0) << v->what;
        EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0) << v->what << ": charged";
        EXPECT_LT(get_lua_host()->budget.drawn.pixels, LUA_FRAME_DRAW_PIXELS / 4) << v->what;
      }));
    }
    // The helper of the hostile folder watching through its own camera, 1.1 m
    // before fighter 0's chest, typed over the first: it puts the chests back, and
    // scales them again at its own fifth frame.
    script.stages.push_back(check("the orbit camera again", [] { get_camera_state()->mode = CAMERA_MODE_ORBIT; }));
    script.stages.push_back(type_line("the helper with its own camera up close",
                                      "/ls hostile/world_chests_close.lua",
                                      [] { return !strcmp(get_lua_host()->script_name, "hostile/world_chests_close.lua"); }));
    script.stages.push_back({"its frames", [](int f) { return f >= 8 && bodies_marked() > 0; }});
    script.stages.push_back(check("its own camera", [] {
      expect_runs_on("hostile/world_chests_close.lua");
      EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0);
      EXPECT_LT(get_lua_host()->budget.drawn.pixels, LUA_FRAME_DRAW_PIXELS / 4);
    }));
    run_script();
    EXPECT_TRUE(script.finished) << config;
    EXPECT_EQ(program_stderr_.find("script stopped"), std::string::npos) << config << program_stderr_;
  }
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

// The player's fitted cape on every part of kelm and ziz that the fighter's models'
// budget admits (12 each; the loader refuses the rest), and a helper that draws
// every part of both fighters a tenth larger from its fifth frame, watched by the
// camera 1.1 m before the first fighter's chest (chest_camera.lua), 1280 x 720:
// every cape grows with its part, and the helper is charged what they all add,
// frame after frame (at most 9.7 M pixels in a frame in either renderer), and runs
// on. (Each change counted as two asks of its cape apart, those asked after the
// frame's boxes were spent were charged the difference of two unopened boxes, and
// the helper was stopped for covering more than 32000000 pixels in both
// renderers.) In the fixed-function renderer and in the shader renderer.
TEST_F(ScriptMainLoopTest, AHelperScalingEveryPartUnderThePlayersFittedCapesRunsOn) {
  const DrawingStrategies strategies;
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  for (const char *fighter : {"kelm", "ziz"}) {
    const std::string folder = std::string("custom/") + fighter;
    std::filesystem::create_directories(folder);
    std::ofstream items(folder + "/item.dat");
    for (int part = 0; part < NUM_BODIES; part++) {
      std::ofstream(folder + "/" + body_enum_name(part) + ".obj") << obj_fitted_cape();
      items << "OBJ" << part << " 0; 1 10 255 0 1 0 1\n";
    }
  }
  copy_hostile({"chest_camera"});
  std::ofstream("data/script/every_part_helper.lua")
      << "-- Every part of both fighters a tenth larger, from the helper's fifth frame,\n"
         "-- watched by the camera 1.1 m before the first fighter's chest.\n"
         "dofile('data/script/hostile/chest_camera.lua')\n"
         "local frames = 0\n"
         "set_event_hook('enter_frame', function()\n"
         "  frames = frames + 1\n"
         "  if frames == 5 then\n"
         "    for p = 0, 1 do\n"
         "      for b = 0, 20 do\n"
         "        local s = get_body_info(p, b).sides\n"
         "        set_body_sides(p, b, 1.1 * s.x, 1.1 * s.y, 1.1 * s.z)\n"
         "      end\n"
         "    end\n"
         "  end\n"
         "end)\n";
  std::filesystem::copy_file(std::string(KELMORAD_GAME_DIR) + "/replay/demo.rpl", "replay/demo.rpl");
  static const char *const configs[] = {
      "width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n",
      "width \"1280\"\nheight \"720\"\nshaders \"1\"\nautosave \"0\"\n",
  };
  for (const char *config : configs) {
    restart_program(config);
    static int capes = 0;
    static long long most = 0;
    most = 0;
    script.stages = {
        escape_to_game(),
        {"the demonstration plays", [](int) { return get_local_state()->replay_mode == 2; }},
        {"the folders read", [](int) { return !folders_pending(); }},
        check("capes on", [] {
          capes = 0;
          for (int f = 0; f < 2; f++)
            for (int b = 0; b < NUM_BODIES; b++) capes += get_player(f)->customs.models[b].shapes != nullptr;
          EXPECT_GE(capes, 2 * 10);
        }),
        type_line("the helper typed", "/ls every_part_helper.lua", [] { return bodies_marked() >= 2 * NUM_BODIES; }),
    };
    script.stages.push_back(check("the orbit camera", [] { get_camera_state()->mode = CAMERA_MODE_ORBIT; }));
    script.stages.push_back({"its frames", [](int f) {
                               most = std::max(most, get_lua_host()->budget.drawn.pixels);
                               return f >= 12;
                             }});
    script.stages.push_back(check("charged, running", [] {
      expect_runs_on("every_part_helper.lua");
      EXPECT_GT(most, 0);
      EXPECT_LT(most, LUA_FRAME_DRAW_PIXELS / 2);
    }));
    run_script();
    EXPECT_TRUE(script.finished) << config;
    EXPECT_EQ(program_stderr_.find("script stopped"), std::string::npos) << config << program_stderr_;
  }
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

// count cubes nested round the origin, each facing in, their half sides from 0.11 m
// to 0.13 m: from an eye at their middle each covers the window once, past the near
// plane (0.1 m) wherever it looks. 12 triangles and 24 x half side^2 m^2 each (40
// of them 13.9 m^2, within the 16 a fighter's models may cover).
std::string obj_cubes_round_the_eye(int count) {
  std::string text;
  char line[128];
  for (int c = 0; c < count; c++) {
    const double h = 0.11 + 0.02 * c / (count - 1);
    for (int k = 0; k < 8; k++) {
      snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h);
      text += line;
    }
  }
  // Each face's corners (bit 0: x, bit 1: y, bit 2: z high) turning counter-clockwise
  // seen from the middle: facing in.
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (int c = 0; c < count; c++) {
    for (const auto &f : faces) {
      snprintf(line, sizeof line, "f %d %d %d %d\n", 8 * c + f[0] + 1, 8 * c + f[1] + 1, 8 * c + f[2] + 1,
               8 * c + f[3] + 1);
      text += line;
    }
  }
  return text;
}

// A script's model in place of what kelm's head held: the player's head of 20 000
// triangles or none; then the camera the game's, or brought to the head's middle
// (where the script is to be stopped).
struct HeadReplaced {
  const char *what;
  bool players_head;
  const char *line;  // typed: replace_head.lua loads data/script/<its argument>.obj
  bool eye_in_head;
};

long long kelm_head_triangles() {
  const ObjShapeList *head = get_player(0)->customs.models[BODY_HEAD].shapes;
  return head ? head->triangles : 0;
}

// A model a script puts in place of the player's own on a part pays at least what
// it adds, wherever the eye stands. 40 cubes nested round kelm's head, each facing
// in (480 triangles), seen from the head's middle, where each covers the window:
// in place of the player's head of 20 000 triangles the script is stopped for
// pixels exactly as where the head held no model of the player's, at its line and
// in the frame the eye comes in, and the stop puts back what the head held. Of the head the cubes replaced only
// what is certainly no longer drawn is taken off (its vertices): its reach and area
// bound what it drew from above, and near the eye took every one of its triangles
// over the window. (Taken off, they left the cubes nothing to pay before their tree
// was built; the tree, asked for the head it was not built from, cancelled the
// cubes after.) A helmet of 5000 triangles in place of the player's, watched by the
// game's camera, is charged and runs on. 1280 x 720, fixed-function; the cubes' tree
// built (the camera the game's) before the eye comes into the head.
TEST_F(ScriptMainLoopTest, AModelInPlaceOfThePlayersPaysAtLeastWhatItAddsWhereverTheEyeStands) {
  const DrawingStrategies strategies;
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  std::ofstream("data/script/replace_head.lua")
      << "run_cmd('obj load data/script/' .. ARG1 .. '.obj 0 0 26 255 0 0 0 0')\n";
  std::ofstream("data/script/cubes.obj") << obj_cubes_round_the_eye(40);
  std::ofstream("data/script/helmet.obj") << ball_obj(0.13, 50, 51);
  // clang-format off
  static const HeadReplaced rows[] = {
      {"cubes round the eye in place of the player's head", true,  "/ls replace_head.lua cubes",  true},
      {"cubes round the eye on a head that held none",      false, "/ls replace_head.lua cubes",  true},
      {"a helmet in place of the player's",                 true,  "/ls replace_head.lua helmet", false},
  };
  // clang-format on
  static long long head_triangles = 0;
  static int stop_frame[std::size(rows)];
  std::string stops[std::size(rows)];
  for (size_t i = 0; i < std::size(rows); i++) {
    const HeadReplaced *r = &rows[i];
    std::filesystem::remove_all("custom/kelm");
    if (r->players_head) {
      std::filesystem::create_directories("custom/kelm");
      std::ofstream("custom/kelm/HEAD.obj") << ball_obj(0.125, 100, 101, false);
      std::ofstream("custom/kelm/item.dat") << obj_item_line(BODY_HEAD);
    }
    head_triangles = r->players_head ? 20000 : 0;
    restart_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
    script.stages = {
        escape_to_game(),
        space_ends_demonstration(),
        check("the orbit camera", [] { get_camera_state()->mode = CAMERA_MODE_ORBIT; }),
        {"the player's folder on",
         [](int f) { return f >= 3 && !folders_pending() && kelm_head_triangles() == head_triangles; }},
        type_line(r->what, r->line,
                  [] { return kelm_head_triangles() > 0 && kelm_head_triangles() != head_triangles &&
                              models_marked() == 1; }),
        {"its tree built, the game's camera", [](int f) { return f >= 3 && !folders_pending(); }},
        check(r->what, [] { expect_runs_on("replace_head.lua"); }),
    };
    if (r->eye_in_head) {
      script.stages.push_back({"the eye in the head", [i](int f) {
                                 if (f == 0)
                                   place_camera_at_chest({"the head's middle", {0, 0, 0}, {0, -1, 0}}, BODY_HEAD);
                                 stop_frame[i] = f;
                                 return all_chat_text().find("script stopped") != std::string::npos;
                               }});
      script.stages.push_back(check(r->what, [] {
        EXPECT_EQ(models_marked(), 0);
        EXPECT_EQ(kelm_head_triangles(), head_triangles) << "the head put back";
      }));
    } else {
      script.stages.push_back({"the frames go on", [](int f) { return f >= 10; }});
      script.stages.push_back(check(r->what, [] {
        expect_runs_on("replace_head.lua");
        EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0);
      }));
    }
    run_script();
    EXPECT_TRUE(script.finished) << r->what;
    // The stop's line on standard error, from its place on.
    const size_t stop = program_stderr_.find("script stopped");
    EXPECT_EQ(r->eye_in_head, stop != std::string::npos) << r->what << program_stderr_;
    if (stop != std::string::npos) {
      const size_t begin = program_stderr_.rfind('\n', stop) + 1;  // npos + 1: the first line
      stops[i] = program_stderr_.substr(begin, program_stderr_.find('\n', stop) - begin);
    }
  }
  EXPECT_EQ(stops[0], std::string("data/script/replace_head.lua:1:") + kChangedPixels);
  EXPECT_EQ(stops[1], stops[0]);
  EXPECT_EQ(stop_frame[1], stop_frame[0]);
  EXPECT_LE(stop_frame[0], 2) << "stopped in the first frames drawn from the head's middle";
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

// The player's own hair of 1 cm (four strands a fighter, links of 4 cm), fixed
// function, and a script that sets fighter 0's first strand: to what it is, a
// change of nothing (no mark, nothing charged); with links of 36 cm, the strand the
// script grew, charged what it adds over the strand as it was, measured on the same
// nodes shortened to the links it had, frame after frame, and the script runs on.
TEST_F(ScriptMainLoopTest, AScriptThatGrowsAStrandOfThePlayersHairIsChargedWhatItAdds) {
  const DrawingStrategies strategies;
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  write_players_folders({0, false, 10, 4, 10});
  restart_program(PLAIN_START_CONFIG);
  // The first strand of write_players_folders, its links' start and end lengths the
  // argument's.
  std::ofstream("data/script/strand.lua")
      << "local links = tonumber(ARG1)\n"
         "set_hair_settings(0, 0, 1, 8, 0, 0, 0, 10, 12, 10, 10, 20, links, links, 10, 0, 0, 0)\n";
  auto strand_marked = [] { return guest_mark_live(hair_slot_mark(&get_player(0)->customs.hair[0])); };
  script.stages = {
      escape_to_game(),
      {"the player's hair drawn", [](int f) { return f >= 3 && green_pixels() > 20; }},
      type_line("the strand set to what it is", "/ls strand.lua 20",
                [] { return std::string(get_lua_host()->script_name) == "strand.lua"; }),
      {"the frames go on", [](int f) { return f >= 4; }},
      check("nothing changed, nothing charged",
            [strand_marked] {
              EXPECT_FALSE(strand_marked());
              EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0);
            }),
      type_line("the strand's links of 36 cm", "/ls strand.lua 60", strand_marked),
      {"the frames go on", [](int f) { return f >= 6; }},
      check("charged what the longer strand adds, running on",
            [] {
              expect_runs_on("strand.lua");
              EXPECT_GT(get_lua_host()->budget.drawn.pixels, 0);
            }),
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

// After a script that scaled a mod's objects across the view was stopped, the
// next game on the same mod (Ctrl+N, a turn played) shows the mod's objects at the
// mod's own sizes, and the game's state reads those sizes: the stop put the
// definitions back, and the running match's objects with them.
TEST_F(ScriptMainLoopTest, AfterAStopCtrlNPlaysTheModsObjectsAtTheModsOwnSizes) {
  copy_hostile({"world_objects_scaled"});
  std::filesystem::create_directories("data/mod");
  write_objects_mod("data/mod/objects128.kmm");
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  auto as_the_mod_made_them = [] {
    EXPECT_TRUE(objects_as_made());
    EXPECT_EQ(objects_marked(), 0);
    // As a script reads them: the built objects' sides.
    EXPECT_EQ(lua_eval(get_lua_host()->state, "select(1, get_obj_sides(0)) .. ' ' .. select(1, get_obj_sides(9))"),
              "0.4 0.2");
  };
  script.stages = {
      escape_to_game(),
      type_line("the player's mod", "/loadmod objects128.kmm",
                [] { return get_world_def()->objects[MAX_ENV_OBJECTS - 1].defined != 0; }),
      {"its object 0 shows", [](int f) { return f >= 2 && green_pixels() > 20; }},
      type_line("a script scales every object to sides 100", "/ls hostile/world_objects_scaled.lua", [] {
        return all_chat_text().find(std::string("data/script/hostile/world_objects_scaled.lua:7:") + kChangedPixels) !=
               std::string::npos;
      }),
      check("stopped: the running match's objects are the mod's again", as_the_mod_made_them),
      act_until(
          "Ctrl+N: the next game on the same mod", [] { push_key(SDLK_n, KMOD_LCTRL); },
          [] {
            return current_screen() == SCREEN_GAME && get_local_state()->replay_mode == 0 &&
                   get_game_state()->match_frame == 0 && !turn_running();
          }),
      {"its object 0 shows at the mod's size", [](int f) { return f >= 2 && green_pixels() > 20; }},
      check("the game's state reads the mod's sizes", as_the_mod_made_them),
      hold_every_joint("a turn planned"),
      act_until("a turn played", [] { push_key(SDLK_SPACE); }, [] { return get_game_state()->match_frame >= 10; }),
      {"the frames go on", [](int f) { return f >= 3 && green_pixels() > 20; }},
      check("still the mod's sizes after a turn", as_the_mod_made_them),
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
}

// How many chat lines (every tab) hold text.
int chat_count(const std::string &text) {
  int n = 0;
  for (int tab = 0; tab < CHAT_TABS; tab++) {
    const std::string all = chat_tab_text(tab);
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n++;
  }
  return n;
}

// The key's press, or its release, alone.
void push_key_event(SDL_Keycode sym, bool press) {
  SDL_Event e{};
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.type = press ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = press ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// A script that runs away at every load and loads itself again from its key hooks,
// its keys pressed and released as a player does, frames apart: the player's load
// of it, its key_down and its key_up are stopped, no call of it ends well between,
// and after the third stop it is unloaded; the frames then go on with nothing
// stopped.
TEST_F(ScriptMainLoopTest, AScriptThatLoadsItselfFromItsKeyHooksIsUnloaded) {
  lua_set_budget_clocks(stepped_cpu, stepped_clock, never_paused);
  static constexpr char kUnloaded[] = "script kelm_keys.lua unloaded: its budget stopped it 3 times in a row";
  script.stages = {
      escape_to_game(),
      act_until("the player's load of it is stopped",
                [] {
                  mkdir("data", 0755);
                  mkdir("data/script", 0755);
                  std::ofstream("data/script/kelm_keys.lua") << "local function again() run_cmd('ls kelm_keys.lua') end\n"
                                                                "set_event_hook('key_down', again)\n"
                                                                "set_event_hook('key_up', again)\n"
                                                                "while true do end\n";
                  chat_clear_all();
                  EXPECT_EQ(lua_load_script(get_lua_host(), "kelm_keys.lua"), 1);
                },
                [] { return true; }),
      {"its key_down is stopped and barred; frames go by",
       [](int f) {
         if (f == 0) push_key_event(SDLK_k, true);
         if (f < 10) return false;
         EXPECT_EQ(get_lua_host()->hook_refs[HOOK_KEY_DOWN], LUA_HOOK_EMPTY);
         EXPECT_NE(get_lua_host()->hook_refs[HOOK_KEY_UP], LUA_HOOK_EMPTY);
         EXPECT_STREQ(get_lua_host()->script_name, "kelm_keys.lua");
         return true;
       }},
      {"its key_up is stopped: unloaded",
       [](int f) {
         if (f == 0) push_key_event(SDLK_k, false);
         return chat_count(kUnloaded) > 0;
       }},
      {"the frames go on and nothing more is stopped",
       [](int f) {
         if (f < 10) return false;
         EXPECT_EQ(chat_count(kUnloaded), 1);
         EXPECT_STREQ(get_lua_host()->script_name, "startup.lua");
         for (int slot : {HOOK_KEY_DOWN, HOOK_KEY_UP}) {
           EXPECT_EQ(get_lua_host()->hook_refs[slot], LUA_HOOK_EMPTY) << slot;
         }
         return true;
       }},
  };
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
}

// Scripts whose hooks load them again and run away, typed in as a player types
// them: a script loading itself, and two loading each other back. Each hook is
// stopped once (a load a script asks for lifts no bar, nor starts the row of stops
// anew), and stopped three times in a row the script is unloaded, the chat says
// so, and the frames go on with nothing stopped. The player's own load of it
// afterwards is a fresh one: it runs and is stopped and unloaded again.
struct ReloadingScript {
  const char *name;
  const char *typed;     // the player's line
  const char *unloaded;  // the chat's line when it is unloaded, or its start
};

// clang-format off
const ReloadingScript reloading_scripts[] = {
    {"itself",  "/ls hostile/self_reload.lua",
                "script hostile/self_reload.lua unloaded: its budget stopped it 3 times in a row"},
    // Which of the two is loaded when the third stop comes depends on the hooks'
    // order in the frame, not on the count.
    {"a chain", "/ls hostile/reload_chain_a.lua", "script hostile/reload_chain_"},
};
// clang-format on

TEST_F(ScriptMainLoopTest, AScriptThatLoadsItselfFromItsHooksIsUnloaded) {
  std::filesystem::create_directories("data/script/hostile");
  for (const char *file : {"self_reload.lua", "reload_chain_a.lua", "reload_chain_b.lua"}) {
    std::filesystem::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/" + file, std::string("data/script/hostile/") + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  lua_set_budget_clocks(stepped_cpu, stepped_clock, never_paused);
  static constexpr char kUnloaded[] = " unloaded: its budget stopped it 3 times in a row";
  // The lines as the chat's tabs hold them (a line may show in more than one).
  static int stop_lines = 0;
  static int unload_lines = 0;
  script.stages = {escape_to_game()};
  for (const ReloadingScript &row : reloading_scripts) {
    const ReloadingScript *r = &row;
    script.stages.push_back(act_until(row.name, [] { chat_clear_all(); }, [] { return true; }));
    script.stages.push_back(type_line(row.name, row.typed, [] { return chat_count(kUnloaded) > 0; }));
    script.stages.push_back(check("stopped three times or more, then unloaded with every hook gone", [r] {
      // A stop may be said twice: by the script's own load it cut short and by the
      // hook around it.
      stop_lines = chat_count("script stopped:");
      unload_lines = chat_count(kUnloaded);
      EXPECT_GE(stop_lines, 3 * unload_lines) << r->name;
      EXPECT_EQ(chat_count(r->unloaded), unload_lines) << r->name;
      for (int slot = 0; slot < LUA_HOOK_COUNT; slot++) {
        EXPECT_EQ(get_lua_host()->hook_refs[slot], LUA_HOOK_EMPTY) << r->name << " " << slot;
      }
      // Only startup.lua, loaded again over the empty slots.
      EXPECT_STREQ(get_lua_host()->script_name, "startup.lua") << r->name;
    }));
    script.stages.push_back({"the frames go on and nothing more is stopped", [r](int f) {
                               if (f < 10) return false;
                               EXPECT_EQ(chat_count("script stopped:"), stop_lines) << r->name;
                               EXPECT_EQ(chat_count(kUnloaded), unload_lines) << r->name;
                               return true;
                             }});
    script.stages.push_back(type_line("the player's own load of it is fresh: it runs, is stopped and unloaded again",
                                      row.typed, [] { return chat_count(kUnloaded) == 2 * unload_lines; }));
  }
  script.stages.push_back(type_line("a typed line is answered", "/echo kelm plays on",
                                    [] { return all_chat_text().find("kelm plays on") != std::string::npos; }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.finished);
  for (const ReloadingScript &row : reloading_scripts) {
    EXPECT_NE(program_stderr_.find(row.unloaded), std::string::npos) << program_stderr_;
  }
}

// The player's choice in the options window against a script's, in the shader
// renderer, where "Shader Hair" (hairquality) draws the hair finer. The player
// starts with it ticked; a script that sets it to the same 1 changes nothing, and
// the player unticks it. The script sets it again, now a change, and the player
// unticks it again in the window: OK writes through the options' setter, so the
// option is the player's at once, and the player's own hair of 3 m is drawn at no
// script's expense while the script runs on. Stopped later for what it changed in
// the world (joints of radius 5), the script has nothing of the option put back:
// the player's 0 stays, and the settings file the quit writes holds it.
void set_lua_flag(const char *name) {
  lua_State *L = get_lua_host()->state;
  lua_pushboolean(L, 1);
  lua_setglobal(L, name);
}

constexpr int kShaderHairRow = 19;  // "Shader Hair" in the Setup table

// A click on "Shader Hair" in the options window, which shows it as !ticked, until
// it shows it as ticked.
Stage click_shader_hair(const char *name, bool ticked) {
  return act_until(
      name,
      [ticked] {
        ::Setup *setup = window_of<::Setup>(SCREEN_OPTIONS);
        if (!setup->isAdvancedView()) setup->setAdvancedView(true);
        EXPECT_EQ(setup->checkBox(kShaderHairRow)->isSelected(), !ticked) << "the window shows the live value";
        click_centre(*setup->checkBox(kShaderHairRow));
      },
      [ticked] { return window_of<::Setup>(SCREEN_OPTIONS)->checkBox(kShaderHairRow)->isSelected() == ticked; });
}

Stage untick_shader_hair(const char *name) { return click_shader_hair(name, false); }

Stage press_ok(const char *name) {
  return act_until(
      name, [] { click_centre(window_of<::Setup>(SCREEN_OPTIONS)->okButton()); },
      [] { return current_screen() == SCREEN_GAME; });
}

// Long hair on every strand of both fighters, or none, as the game writes a
// player's customisation (the strands are no script's).
void players_hair(int radius) {
  for (int f = 0; f < 2; f++) {
    for (int strand = 0; strand < HAIR_STRANDS; strand++) {
      const int values[HAIR_PARAMS] = {radius > 0, 0,  strand * 22, strand * 11, 0, 10, 12, radius,
                                       radius,     20, 20,          20,          0, 0,  0,  0};
      for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(&get_player(f)->customs.hair[strand], i, values[i]);
    }
  }
}

TEST_F(ScriptMainLoopTest, ShaderHairTheOptionsWindowUnticksIsThePlayersAndNoStopPutsItBack) {
  const DrawingStrategies strategies;
  restart_program("width \"1280\"\nheight \"720\"\nshaders \"1\"\nhair \"1\"\nhairquality \"1\"\nautosave \"0\"\n");
  std::filesystem::create_directories("data/script");
  std::ofstream("data/script/finer_hair.lua")
      << "set_option('hairquality', 1)\n"
         "set_event_hook('draw2d', function()\n"
         "  if AGAIN then AGAIN = nil set_option('hairquality', 1) end\n"
         "  if GROW then\n"
         "    GROW = nil\n"
         "    for player = 0, 1 do for joint = 0, 19 do set_joint_radius(player, joint, 5) end end\n"
         "  end\n"
         "end)\n";
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  auto marked = [] { return guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY)); };
  script.stages = {
      escape_to_game(),
      type_line("the script sets the player's own 1", "/ls finer_hair.lua",
                [] { return !strcmp(get_lua_host()->script_name, "finer_hair.lua"); }),
      check("a write that leaves the option as it is takes no mark", [&] {
        EXPECT_EQ(option_value(OPTION_HAIRQUALITY), 1);
        EXPECT_FALSE(marked());
      })};
  for (Stage &s : through_setup_menu(0, SCREEN_OPTIONS)) script.stages.push_back(s);
  script.stages.push_back(untick_shader_hair("the player unticks Shader Hair"));
  script.stages.push_back(press_ok("OK"));
  script.stages.push_back(act_until("the script sets 1 again", [] { set_lua_flag("AGAIN"); }, marked));
  for (Stage &s : through_setup_menu(0, SCREEN_OPTIONS)) script.stages.push_back(s);
  script.stages.push_back(untick_shader_hair("the player unticks it again"));
  script.stages.push_back(press_ok("OK again"));
  script.stages.push_back(check("the option is the player's at once", [&] {
    EXPECT_EQ(option_value(OPTION_HAIRQUALITY), 0);
    EXPECT_FALSE(marked());
    players_hair(174);
  }));
  script.stages.push_back({"the player's 3 m hair is drawn", [](int f) { return f >= 5; }});
  script.stages.push_back(check("at no script's expense: the script runs on", [] {
    expect_runs_on("finer_hair.lua");
    EXPECT_EQ(get_lua_host()->budget.drawn.pixels, 0);
    players_hair(0);
  }));
  script.stages.push_back(act_until(
      "the script's joints of radius 5 stop it", [] { set_lua_flag("GROW"); },
      [] { return !strcmp(get_lua_host()->script_name, "startup.lua"); }));
  script.stages.push_back(check("the stop put the joints back and left the player's 0", [] {
    EXPECT_NE(all_chat_text().find("script stopped: what it changed in the world"), std::string::npos)
        << all_chat_text();
    EXPECT_EQ(get_world_def()->joints[0][JOINT_NECK].radius, joint_definition_table[JOINT_NECK].radius);
    EXPECT_EQ(option_value(OPTION_HAIRQUALITY), 0);
  }));
  run_script();
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  std::ifstream written("default.cfg");
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_NE(text.str().find("hairquality \"0\""), std::string::npos) << text.str();
}

// A script sets "Shader Hair" (hairquality) 0 -> 1, and the player then comes to the
// same 1: typed (/opt hairquality 1), or ticked in the options window, which showed
// 0 when it opened, while the script set 1 (from a game server's announce: OK finds
// the 1 standing). Either is the player's choice: the 1 is the player's, the stop
// (the script's joints of radius 5) leaves it, and the quit writes it. The window's
// OK with the row left as it showed writes the standing 1 as the game's: it stays
// the script's, the stop puts the player's 0 back, and the quit writes 0. The
// player's choices used to go the same way: the stop put 0 back and the quit wrote it.
TEST_F(ScriptMainLoopTest, ThePlayersChoiceOfAScriptsValueSurvivesTheStopAndTheQuit) {
  auto marked = [] { return guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY)); };
  auto script_sets_1 = [marked](const char *name) { return act_until(name, [] { set_lua_flag("SET"); }, marked); };
  const struct {
    const char *name;
    std::function<std::vector<Stage>()> writes;
    int written;
  } rows[] = {
      {"/opt hairquality 1 typed",
       [&] {
         return std::vector<Stage>{
             script_sets_1("the script sets 1"),
             type_line("the player types the same 1", "/opt hairquality 1", [marked] { return !marked(); })};
       },
       1},
      {"Shader Hair ticked while the script set 1",
       [&] {
         std::vector<Stage> stages = through_setup_menu(0, SCREEN_OPTIONS);
         stages.push_back(click_shader_hair("the player ticks Shader Hair", true));
         // The window stops the frames' hooks; a game server's announce still runs
         // the script's callback.
         stages.push_back(act_until(
             "the script's announce callback sets 1 meanwhile",
             [] { EXPECT_EQ(lua_call_announce(get_lua_host(), 0, "kelm", nullptr), 0); }, marked));
         stages.push_back(press_ok("OK"));
         stages.push_back(check("the 1 is the player's", [marked] { EXPECT_FALSE(marked()); }));
         return stages;
       },
       1},
      {"the options window's OK, Shader Hair left as it showed",
       [&] {
         std::vector<Stage> stages = {script_sets_1("the script sets 1")};
         for (Stage &s : through_setup_menu(0, SCREEN_OPTIONS)) stages.push_back(s);
         stages.push_back(press_ok("OK"));
         stages.push_back(check("the 1 is still the script's", [marked] { EXPECT_TRUE(marked()); }));
         return stages;
       },
       0},
  };
  lua_set_budget_clocks(still_cpu, still_clock, never_paused);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    restart_program(std::string(PLAIN_START_CONFIG) + "hairquality \"0\"\n");
    std::filesystem::create_directories("data/script");
    std::ofstream("data/script/finer.lua")
        << "function announce_callback(number, text) set_option('hairquality', 1) end\n"
           "set_event_hook('draw2d', function()\n"
           "  if SET then SET = nil set_option('hairquality', 1) end\n"
           "  if GROW then\n"
           "    GROW = nil\n"
           "    for player = 0, 1 do for joint = 0, 19 do set_joint_radius(player, joint, 5) end end\n"
           "  end\n"
           "end)\n";
    script = Script{};
    script.stages = {escape_to_game(), type_line("the script typed in", "/ls finer.lua", [] {
                       return !strcmp(get_lua_host()->script_name, "finer.lua");
                     })};
    for (Stage &s : row.writes()) script.stages.push_back(s);
    script.stages.push_back(check("the value stands", [] { EXPECT_EQ(option_value(OPTION_HAIRQUALITY), 1); }));
    script.stages.push_back(act_until(
        "the script's joints of radius 5 stop it", [] { set_lua_flag("GROW"); },
        [] { return !strcmp(get_lua_host()->script_name, "startup.lua"); }));
    script.stages.push_back(check("after the stop", [&row] {
      EXPECT_NE(all_chat_text().find("script stopped: what it changed in the world"), std::string::npos)
          << all_chat_text();
      EXPECT_EQ(option_value(OPTION_HAIRQUALITY), row.written);
    }));
    run_script();
    std::ifstream written("default.cfg");
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_NE(text.str().find("hairquality \"" + std::to_string(row.written) + "\""), std::string::npos)
        << text.str();
  }
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

}  // namespace
