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

// Each failed within a few hundred frames, with values every setter took (the
// joints in the solver's factorising, the objects in its normaliser).
TEST_F(SetterRoutesTest, TheSetterRoutesPlayOnForALongRun) {
  constexpr int kFrames = 500;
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
    if (getenv("H75_DEBUG")) {
      for (dSpaceID sp : {get_main_space(), get_ghost_space()}) for (int i = 0; i < dSpaceGetNumGeoms(sp); i++) { dGeomID g = dSpaceGetGeom(sp, i); dBodyID b = dGeomGetBody(g); if (!b) continue; const dReal *p = dBodyGetPosition(b); if (fabs(p[0]) > 1e6 + 100 || fabs(p[1]) > 1e6 + 100 || fabs(p[2]) > 1e6 + 100) { const GeomInfo *gi = static_cast<const GeomInfo *>(dGeomGetData(g)); fprintf(stderr, "H75 space %d geom %d class %d kind %d fighter %d index %d at %g %g %g en %d\n", sp == get_main_space(), i, dGeomGetClass(g), gi ? gi->kind : -1, gi ? gi->fighter : -1, gi ? gi->index : -1, p[0], p[1], p[2], dBodyIsEnabled(b)); } }
      for (int f = 0; f < 4; f++) for (int b = 0; b < NUM_BODIES; b++) { if (!players[f].body[b]) continue; const dReal *p = dBodyGetPosition(players[f].body[b]); if (fabs(p[0]) > 1e6 + 100 || fabs(p[1]) > 1e6 + 100 || fabs(p[2]) > 1e6 + 100) fprintf(stderr, "H75 fighter %d body %d at %g %g %g en %d ghost_mode %d paused %d\n", f, b, p[0], p[1], p[2], dBodyIsEnabled(players[f].body[b]), get_game_state()->ghost_mode, get_game_state()->game_paused); }
    }
    EXPECT_EQ(world_bound_fault(), "");
    if (driven) {
      EXPECT_GT(number("SETTER_AT"), 10 * kFrames) << "the driver read its bytes";
    } else {
      EXPECT_EQ(number("whole"), kFrames) << "every frame's calls were taken";
    }
  }
}

}  // namespace
