// Scripts loaded as the console's "ls" loads them, whose frame hook calls the world
// and fighter setters every frame with values each setter accepts, played on for a
// long run: the physics library never ends the game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "match/new_game.h"
#include "match/step_frame.h"
#include "script/console/chat_commands.h"
#include "script/lua_game_env.h"
#include "sim/game_state.h"
#include "support/world_bound_check.h"

namespace {

class SetterRoutesTest : public LuaGameTest {
 protected:
  void SetUp() override {
    LuaGameTest::SetUp();
    std::filesystem::create_directories("data/mod");
    std::filesystem::copy_file(KELMORAD_SOURCE_DIR "/data/mod/dynamic_objects.kmm", "data/mod/dynamic_objects.kmm");
  }
  void load(const char *name, const std::string &text) {
    std::ofstream(std::string("data/script/") + name) << text;
    ASSERT_EQ(load_script(name), 0);
  }
  // Plays `frames` frames; a match that ends is started again.
  void play(int frames) {
    for (int i = 0; i < frames; i++) {
      GameState *gs = get_game_state();
      if (gs->game_over) start_local_match();
      gs->game_paused = 0;
      step_frame();
    }
  }
};

const char *const kJointScript = R"(
local n = 0
set_event_hook("enter_frame", function()
  n = n + 1
  local v = (n % 3 == 0) and REACH or ((n % 3 == 1) and -REACH or 0)
  for p = 0, 1 do
    for _, j in ipairs({0, 5, 17}) do set_joint_pos(p, j, v, -v, v) end
  end
end)
)";

TEST_F(SetterRoutesTest, JointAnchors) {
  load("h75joints.lua", std::string("REACH = ") + (getenv("H75_REACH") ? getenv("H75_REACH") : "1e6") + "\n" + kJointScript);
  const int frames = getenv("H75_FRAMES") ? atoi(getenv("H75_FRAMES")) : 2000;
  play(frames);
}

const char *const kObjectScript = R"(
local seed = tonumber(ARG1) or 7
local function rnd() seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 end
local function span(lo, hi) return lo + (hi - lo) * rnd() end
local function logspan(lo, hi) return lo * (hi / lo) ^ rnd() end
local function coord() local r = rnd(); if r < 0.3 then return span(-1e6, 1e6) elseif r < 0.6 then return 0 else return span(-5, 5) end end
local maxb = tonumber(os.getenv and nil) or 1
set_event_hook("enter_frame", function()
  for i = 0, 3 do
    local r = rnd()
    if r < 0.2 then set_obj_pos(i, coord(), coord(), coord())
    elseif r < 0.35 then set_obj_rot(i, span(-10, 10), span(-10, 10), span(-10, 10))
    elseif r < 0.55 then set_obj_sides(i, logspan(1e-3, 100), logspan(1e-3, 100), logspan(1e-3, 100))
    elseif r < 0.7 then set_obj_force(i, span(-1e6, 1e6), span(-1e6, 1e6), span(-1e6, 1e6))
    elseif r < 0.85 then pcall(set_obj_mass, i, logspan(1e-3, 1e6))
    else set_obj_bounce(i, span(0, BOUNCE)) end
  end
end)
)";

TEST_F(SetterRoutesTest, Objects) {
  ASSERT_EQ(reload_world_with_mod("dynamic_objects.kmm"), 0);
  start_local_match();
  std::string script = kObjectScript;
  const char *bounce = getenv("H75_BOUNCE") ? getenv("H75_BOUNCE") : "1";
  script = "BOUNCE = " + std::string(bounce) + "\n" + script;
  std::ofstream("data/script/h75objects.lua") << script;
  ASSERT_EQ(load_script((std::string("h75objects.lua ") + (getenv("H75_SEED") ? getenv("H75_SEED") : "7")).c_str()), 0);
  const int frames = getenv("H75_FRAMES") ? atoi(getenv("H75_FRAMES")) : 2000;
  play(frames);
}

}  // namespace
