// A script loaded with /ls in the real game under Xvfb drives the fighters: its
// enter_freeze hook sets every joint of fighter 0 to hold and closes a hand in each
// planning phase, the turns played with space carry those states out, a body it
// moves stands where it put it, and its draw2d hook draws a red square at the
// window point of fighter 0's head, read back from the frame. The shop's texture
// functions load small pictures into fighter 0's body parts.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "main_loop_script.h"
#include "render/fighter_textures.h"
#include "render/texture.h"
#include "script/lua_draw_env.h"
#include "script/console/chat_routing.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/body_forces.h"
#include "sim/joints.h"
#include "sim/records.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The script runs plan() once while loading, because the planning phase it is loaded into gets its
// orders from that call; freezes therefore counts only later hook calls. freezes, draws, head_x
// and head_y are left global so that the stages can read them with lua_number. The quad reaches 8
// pixels to each side of the head's point.
constexpr const char *kFighterScript = R"lua(
freezes = 0
local function plan()
  for j = 0, 19 do set_joint_state(0, j, JOINT_STATE.HOLD) end
  set_grip_info(0, BODYPARTS.L_HAND, 1)
end
plan()
set_event_hook("enter_freeze", function()
  freezes = freezes + 1
  plan()
end)
set_event_hook("draw2d", function()
  head_x, head_y = get_body_screen_pos(0, BODYPARTS.HEAD)
  set_color(1, 0, 0, 1)
  draw_quad(head_x - 8, head_y - 8, 16, 16)
  draws = (draws or 0) + 1
end)
)lua";

class LuaFighterMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

// Looks at fighter 0 only and stops at the first joint that does not hold. The script sets joints
// 0 to 19, so NUM_JOINTS has to agree with that range.
bool every_joint_holds() {
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (get_joint_state(0, j) != MOTOR_HOLD) return false;
  }
  return true;
}

// True only between turns of a live match: no turn running, game not over, no replay playing.
bool planning() {
  const GameState *g = get_game_state();
  return !turn_running() && g->game_over == 0 && get_local_state()->replay_mode == 0;
}

}  // namespace

TEST_F(LuaFighterMainLoopTest, AScriptLoadedWithLsPlansTurnsMovesABodyAndDraws) {
  std::filesystem::create_directories("data/script");
  // The temporary stream closes at the end of this statement, so the whole script is on disk
  // before /ls reads it.
  std::ofstream("data/script/fighters.lua") << kFighterScript;
  const GameState *g = get_game_state();
  // The stages capture these locals by reference, so they must outlive run_script below.
  int frame_before = 0;
  int turns_played = 0;
  script.stages = {
      escape_to_game(),
      {"/ls loads the script, which plans fighter 0's turn at once",
       [&](int f) {
         if (f == 0) {
           submit_chat_line(chat_current_tab(), "/ls fighters.lua");
           return false;
         }
         // The draw2d hook sets head_x and head_y before it raises draws, so a count of 1 also
         // means the next stage has a point to read.
         if (lua_number("draws") < 1) return false;
         EXPECT_EQ(get_lua_host()->load_error, 0);
         EXPECT_TRUE(every_joint_holds());
         EXPECT_EQ(get_hand0_grip(0), 1);
         return true;
       }},
      {"the red square covers the head's window point",
       [&](int) {
         const int x = static_cast<int>(lua_number("head_x"));
         const int y = static_cast<int>(lua_number("head_y"));
         EXPECT_GT(x, 20);
         EXPECT_LT(x, 780);
         EXPECT_GT(y, 20);
         EXPECT_LT(y, 580);
         // Truncating to whole pixels shifts the point by less than 1, well inside the square's 8
         // pixel reach.
         const std::vector<unsigned char> p = read_rect(x, y, 1, 1);
         EXPECT_EQ(p[0], 255);
         EXPECT_EQ(p[1], 0);
         EXPECT_EQ(p[2], 0);
         return true;
       }},
      {"three turns with space: each planning phase fires the hook, which holds again",
       [&](int f) {
         if (turns_played == 3) return true;
         // planning() alone may still hold right after space is pushed, so the match frame must
         // also have passed the one noted at the push. Each turn is thus counted once.
         if (f == 0 || (planning() && g->match_frame > frame_before)) {
           if (f != 0) {
             turns_played++;
             // The plan() made at load is not counted, so the first finished turn finds freezes at
             // 1.
             EXPECT_EQ(lua_number("freezes"), turns_played);
             EXPECT_TRUE(every_joint_holds());
             // Leaves before another space is pushed, so no fourth turn starts under the later
             // stages.
             if (turns_played == 3) return true;
           }
           frame_before = g->match_frame;
           push_key(SDLK_SPACE);
         }
         return false;
       }},
      {"the shop's textures load into fighter 0's body parts; missing ones give their number",
       [&](int) {
         const std::vector<uint32_t> red(4, 0xff0000ff);
         std::filesystem::create_directories("customise/data/script");
         std::filesystem::create_directories("data/script/customise");
         // The two pictures go into different folders, so both places are searched. No file is
         // written for STOMACH or CHEST, which gives the 4 and the 0 expected below.
         lua_draw_test::write_tga("customise/data/script/head3.tga", 2, 2, red);
         lua_draw_test::write_tga("data/script/customise/breast.tga", 2, 2, red);
         lua_State *L = get_lua_host()->state;
         EXPECT_EQ(luaL_dostring(L, "t3 = set_body_texture(BODYPARTS.HEAD, 3) "
                                    "t4 = set_body_texture(BODYPARTS.STOMACH, 4) "
                                    "h1 = get_head_info(BODYPARTS.BREAST) "
                                    "h2 = get_head_info(BODYPARTS.CHEST)"),
                   0);
         int type = LUA_TNONE;
         lua_getglobal(L, "t3");
         type = lua_type(L, -1);
         // The type is read before the pop, which leaves the Lua stack as it was found.
         lua_pop(L, 1);
         EXPECT_EQ(type, LUA_TNIL);
         EXPECT_STREQ(body_textures[0][BODY_HEAD]->name, "customise/data/script/head3");
         EXPECT_EQ(lua_number("t4"), 4);
         EXPECT_EQ(lua_number("h1"), 1);
         EXPECT_EQ(lua_number("h2"), 0);
         return true;
       }},
      {"a body the script moves stands there",
       [&](int) {
         lua_State *L = get_lua_host()->state;
         // 0.5, 1.25 and 3 are exact in binary floating point, so the comparisons below need no
         // tolerance.
         EXPECT_EQ(luaL_dostring(L, "set_body_pos(1, BODYPARTS.HEAD, 0.5, 1.25, 3)"), 0);
         const dReal *p = dBodyGetPosition(players[1].body[BODY_HEAD]);
         EXPECT_EQ(p[0], 0.5);
         EXPECT_EQ(p[1], 1.25);
         EXPECT_EQ(p[2], 3.0);
         return true;
       }},
  };
  run_script();
  EXPECT_EQ(turns_played, 3);
  EXPECT_GT(g->match_frame, 0);
}
