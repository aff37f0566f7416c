// A script's key hooks in the real main loop: keys pushed as SDL events reach the
// hooks in the scripts' numbering, and hooks that return 1 keep the key from the
// game, while ones that return true do not. The game's joint keys act on the
// release, so a script takes such a key by answering its press (key_down) and its
// release (key_up).
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "main_loop_script.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"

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

class ScriptMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"800\"\nheight \"600\"\nshaders \"0\"\nautosave \"0\"\n");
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

}  // namespace
