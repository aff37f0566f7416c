// Scripts whose frame hook calls the world and fighter setters every frame, loaded
// as the console's "ls" loads them (load_script), played on for a long run: every
// value each setter takes, in any order, leaves a world the physics library steps
// (ODE would end the whole game otherwise); and should it still fail, its message
// names the script that set values before the step.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "match/step_frame.h"
#include "script/console/chat_commands.h"
#include "script/lua_game_env.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/step.h"
#include "sim/vecmath.h"
#include "support/world_bound_check.h"

namespace {

namespace fs = std::filesystem;

// The hook counts the frames it ran to its end in `whole`: a setter that raised
// would stop it short.
const char *const kJointAnchors = R"(
-- The anchors of joints 0, 5 and 17 of both fighters thrown to the bound and back.
whole = 0
local n = 0
set_event_hook("enter_frame", function()
  n = n + 1
  local v = ({1e6, 0, -1e6})[n % 3 + 1]
  for p = 0, 1 do
    for _, j in ipairs({0, 5, 17}) do set_joint_pos(p, j, v, -v, v) end
  end
  whole = whole + 1
end)
)";

const char *const kBodies = R"(
-- The head, the groin and a foot of both fighters thrown to the bound and back,
-- and their anchors after them.
whole = 0
local n = 0
set_event_hook("enter_frame", function()
  n = n + 1
  local v = ({1e6, -1e6, 0, 3})[n % 4 + 1]
  for p = 0, 1 do
    for _, b in ipairs({0, 4, 20}) do set_body_pos(p, b, v, v, -v) end
    set_joint_pos(p, n % 20, -v, v, v)
  end
  whole = whole + 1
end)
)";

const char *const kObjects = R"(
-- Every object teleported, turned, resized, pushed, re-massed and re-bounced with
-- values drawn from the whole of what the setters take (and past it: refused).
whole = 0
local seed = 75
local function rnd() seed = (seed * 1103515245 + 12345) % 2147483648 return seed / 2147483648 end
local function span(lo, hi) return lo + (hi - lo) * rnd() end
local function spread(lo, hi) return lo * (hi / lo) ^ rnd() end
local function coordinate()
  local r = rnd()
  if r < 0.3 then return span(-1e6, 1e6) elseif r < 0.5 then return 0 end
  return span(-5, 5)
end
set_event_hook("enter_frame", function()
  for i = 0, 3 do
    set_obj_pos(i, coordinate(), coordinate(), coordinate())
    set_obj_rot(i, span(-10, 10), span(-10, 10), span(-10, 10))
    set_obj_sides(i, spread(1e-3, 100), spread(1e-3, 100), spread(1e-3, 100))
    set_obj_force(i, span(-1e6, 1e6), span(-1e6, 1e6), span(-1e6, 1e6))
    pcall(set_obj_mass, i, spread(1e-3, 1e6))
    pcall(set_obj_bounce, i, ({0.5, 100, 1e300})[1 + math.floor(rnd() * 3)])
  end
  whole = whole + 1
end)
)";

std::string read_whole(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SetterRoutesTest : public LuaGameTest {
 protected:
  void SetUp() override {
    LuaGameTest::SetUp();
    fs::create_directories("data/mod");
    fs::copy_file(KELMORAD_SOURCE_DIR "/data/mod/dynamic_objects.kmm", "data/mod/dynamic_objects.kmm");
    ASSERT_EQ(reload_world_with_mod("dynamic_objects.kmm"), 0);
    start_local_match();
  }
  // Plays `frames` frames with the game running; a match that ends, and every
  // 100th frame, is started again (the script stays): the new fighters are built
  // from the definitions the setters changed.
  void play(int frames) {
    GameState *gs = get_game_state();
    for (int i = 0; i < frames; i++) {
      if (gs->game_over || (i > 0 && i % 100 == 0)) start_local_match();
      gs->game_paused = 0;
      step_frame();
    }
  }
};

// Each ended the game within a few hundred frames, with values every setter took
// (the joints in the solver's factorising, the objects in its normaliser).
TEST_F(SetterRoutesTest, TheSetterRoutesPlayOnForALongRun) {
  constexpr int kFrames = 300;
  // The fuzz harness's driver, over bytes of a fixed generator (a frame reads
  // about 30).
  std::string bytes;
  for (unsigned x = 75; bytes.size() < 40 * kFrames;) {
    x = x * 1103515245u + 12345u;
    bytes += static_cast<char>(x >> 24);
  }
  const struct {
    const char *name;
    std::string text;
  } scripts[] = {
      {"kelm_anchors.lua", kJointAnchors},
      {"ziz_objects.lua", kObjects},
      {"kelm_bodies.lua", kBodies},
      {"kelmko_setters.lua", read_whole(KELMORAD_SOURCE_DIR "/tests/fuzz/lua_setters.lua")},
  };
  for (const auto &script : scripts) {
    SCOPED_TRACE(script.name);
    ASSERT_EQ(reload_world_with_mod("dynamic_objects.kmm"), 0);
    start_local_match();
    std::ofstream(std::string("data/script/") + script.name) << script.text;
    ASSERT_EQ(load_script(script.name), 0);
    const bool driven = script.text.find("SETTER_BYTES") != std::string::npos;
    if (driven) {
      lua_pushlstring(L(), bytes.data(), bytes.size());
      lua_setglobal(L(), "SETTER_BYTES");
    }
    play(kFrames);
    EXPECT_EQ(world_bound_fault(), "");
    if (driven) {
      EXPECT_GT(number("SETTER_AT"), 10 * kFrames) << "the driver read its bytes";
    } else {
      EXPECT_EQ(number("whole"), kFrames) << "every frame's calls were taken";
    }
  }
}

// A joint moved far from its bodies stands at the reach of them: its hinge, its
// sphere and its definition at the same point.
TEST_F(SetterRoutesTest, AJointMovedFarFromItsBodiesStaysWithinTheirReach) {
  ASSERT_EQ(run("set_joint_pos(0, 5, 1e6, -1e6, 1e6)"), "");
  const Player &p = players[0];
  dVector3 anchor;
  dJointGetHingeAnchor(p.joint[5], anchor);
  for (int side = 0; side < 2; side++) {
    const dReal *at = dBodyGetPosition(dJointGetBody(p.joint[5], side));
    const double d[3] = {anchor[0] - at[0], anchor[1] - at[1], anchor[2] - at[2]};
    EXPECT_LE(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), JOINT_ANCHOR_REACH * (1 + 1e-6)) << side;
  }
  const float *defined = get_world_def()->joints[0][5].pos;
  dVector3 centre;
  dMatrix3 unused;
  transformed_geom_pose(p.joint_geom[5], centre, unused);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(defined[k], anchor[k], 1e-5) << k;
    EXPECT_NEAR(centre[k], anchor[k], 1e-9) << k;
  }
}

// A physics failure after a script's setters names the script beside what was
// played; once the world stepped, the values went through and it names no script.
TEST_F(SetterRoutesTest, APhysicsFailureNamesTheScriptThatSetValues) {
  set_play_route("a local game of the mod %s", "dynamic_objects.kmm");
  std::ofstream("data/script/kelmko.lua") << "set_obj_pos(2, 1, 2, 3)\n";
  ASSERT_EQ(load_script("kelmko.lua"), 0);
  EXPECT_EXIT(dDebug(3, "bad matrix"), testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "ODE internal error 3: bad matrix\nkelmorad: the physics engine failed while playing a local game of "
              "the mod dynamic_objects.kmm, after the script kelmko.lua set values in the world; the settings and "
              "the history were saved\n");
  get_game_state()->game_paused = 0;
  step_frame();
  // A refused call changed nothing: it names no script either.
  EXPECT_NE(run("set_obj_pos(2, 1e300, 0, 0)"), "");
  EXPECT_EXIT(dDebug(3, "bad matrix"), testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "playing a local game of the mod dynamic_objects.kmm; the settings");
  set_play_route("%s", "");
}

}  // namespace
