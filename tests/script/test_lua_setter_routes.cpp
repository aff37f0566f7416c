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
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "match/step_frame.h"
#include "match/game_starts.h"
#include "match/online_commit.h"
#include "match/replay_select.h"
#include "match/turn_cycle.h"
#include "files/replay_file.h"
#include "options/options.h"
#include "physics_runs.h"
#include "script/console/history.h"
#include "script/console/chat_commands.h"
#include "script/lua_game_env.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/step.h"
#include "sim/util.h"
#include "sim/vecmath.h"
#include "sim/world_bound.h"
#include "support/failing_states.h"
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
      EXPECT_TRUE(step_frame());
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

// An object's hinge holds it by the lever its definition gives, up to the bound:
// the hammer (0.8 from its hinge in the mod, where the hinge stays) moved 3.74
// off keeps that lever in the next game, and moved a million units off a lever of
// MAX_ENV_HINGE_LEVER towards where it stands; the hinge's other side (the post,
// static) stays where the mod put it, and the game plays on.
TEST_F(SetterRoutesTest, AnObjectPutFarFromItsHingeKeepsItsLeverUpToTheBound) {
  const EnvJoint &hinge = *env_joints[0];
  const EnvObject &hammer = *get_env_object(1);
  ASSERT_EQ(dJointGetBody(hinge.joint, 1), hammer.body);
  const double mod_anchor[3] = {1.0, 3.0, 2.5};
  // Where the mod puts them, the hinge is where the mod put it, on both sides.
  dVector3 on_post, on_hammer;
  dJointGetHingeAnchor(hinge.joint, on_post);
  dJointGetHingeAnchor2(hinge.joint, on_hammer);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(on_post[k], mod_anchor[k], 1e-12) << k;
    EXPECT_NEAR(on_hammer[k], mod_anchor[k], 1e-9) << k;
  }
  struct Move {
    const char *call;
    double lever;
  };
  const Move moves[] = {{"set_obj_pos(1, 1, 6.74, 2.5)", 3.74}, {"set_obj_pos(1, 0, 1e6, -5e5)", MAX_ENV_HINGE_LEVER}};
  for (const Move &move : moves) {
    SCOPED_TRACE(move.call);
    ASSERT_EQ(run(move.call), "");
    start_local_match();
    const dReal *at = dBodyGetPosition(hammer.body);
    dJointGetHingeAnchor(hinge.joint, on_post);
    dJointGetHingeAnchor2(hinge.joint, on_hammer);
    const double lever[3] = {on_hammer[0] - at[0], on_hammer[1] - at[1], on_hammer[2] - at[2]};
    EXPECT_NEAR(std::sqrt(lever[0] * lever[0] + lever[1] * lever[1] + lever[2] * lever[2]), move.lever, 1e-6);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(on_post[k], mod_anchor[k], 1e-9) << k;
  }
  EXPECT_EQ(dBodyGetPosition(hammer.body)[1], 1e6) << "the game starts from the definition the script set";
  play(200);
  EXPECT_EQ(world_bound_fault(), "");
}

// The fuzz harness's find, as it played it: its two inputs (among its seeds) in
// one process, each a local game on the mod with the setter driver fed its bytes,
// the first twice (libFuzzer runs an input again to look for leaks). The first
// left the hammer's definition a million units from its hinge and thin as a
// needle; the next game was built with the hinge holding it by a lever that long,
// and ODE's step failed on the needle's spin (its normaliser, in the third game).
TEST_F(SetterRoutesTest, TheHarnessFindOfAnObjectFarFromItsHingePlays) {
  std::ofstream("data/script/kelm_setters.lua") << read_whole(KELMORAD_SOURCE_DIR "/tests/fuzz/lua_setters.lua");
  ASSERT_EQ(load_script("kelm_setters.lua"), 0);
  n_strncpyz(get_local_rules()->mod, "dynamic_objects.kmm", RULE_TEXT_SIZE);
  GameState *gs = get_game_state();
  for (const char *input : {"object_far_from_its_hinge_1", "object_far_from_its_hinge_1", "object_far_from_its_hinge_2"}) {
    SCOPED_TRACE(input);
    const std::string bytes = read_whole(fs::path(KELMORAD_SOURCE_DIR "/tests/fuzz/seeds/fuzz_lua_setters") / input);
    ASSERT_FALSE(bytes.empty());
    start_local_game();
    lua_pushlstring(L(), bytes.data(), bytes.size());
    lua_setglobal(L(), "SETTER_BYTES");
    ASSERT_EQ(run("SETTER_AT = 1"), "");
    // The harness's frames: each planning phase committed at once, ten frames past
    // the last byte, 120 at the most.
    int after = 0;
    for (int frame = 0; frame < 120 && after < 10 && !gs->game_over; frame++) {
      if (gs->ghost_mode != 0 || gs->game_paused) commit_turn(0);
      ASSERT_TRUE(step_live_or_preview()) << "frame " << frame;
      ASSERT_EQ(world_bound_fault(), "") << "frame " << frame;
      if (number("SETTER_AT") > static_cast<double>(bytes.size())) after++;
    }
    EXPECT_EQ(after, 10) << "every byte was read";
  }
}

// A physics failure where no step can be left (outside the world step) ends the
// game; its line names the script that set values beside what was played, and once
// the world stepped, the values went through and it names no script.
TEST_F(SetterRoutesTest, APhysicsFailureOutsideTheStepNamesTheScriptThatSetValues) {
  set_play_route("a local game of the mod %s", "dynamic_objects.kmm");
  std::ofstream("data/script/kelmko.lua") << "set_obj_pos(2, 1, 2, 3)\n";
  ASSERT_EQ(load_script("kelmko.lua"), 0);
  EXPECT_EXIT(dDebug(3, "bad matrix"), testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "ODE internal error 3: bad matrix\nkelmorad: the physics engine failed while playing a local game of "
              "the mod dynamic_objects.kmm, after the script kelmko.lua set values in the world; the settings and "
              "the history were saved\n");
  get_game_state()->game_paused = 0;
  EXPECT_TRUE(step_frame());
  // A refused call changed nothing: it names no script either.
  EXPECT_NE(run("set_obj_pos(2, 1e300, 0, 0)"), "");
  EXPECT_EXIT(dDebug(3, "bad matrix"), testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "playing a local game of the mod dynamic_objects.kmm; the settings");
  set_play_route("%s", "");
}

// ---- a physics failure in the frame step ----

// The test's own Lua function put_past_the_grid(player, body): the part goes where
// the collision's integer grid ends (1e30 away), which no route of the game lets
// through (every setter cuts to the world bound), so only the test can reach the
// state on purpose; ODE's collision fails on it in the next step.
int put_past_the_grid(lua_State *L) {
  dBodySetPosition(players[luaL_checkinteger(L, 1)].body[luaL_checkinteger(L, 2)], 1e30, 0, 0);
  return 0;
}

// Pushes fighter 0's left hand every frame (a setter: the script is noted), and at
// its 30th frame (break_at, when set) puts the hand past the grid. calls counts the
// frames the hook ran.
const char *const kBreaker = R"(
calls = 0
set_event_hook("enter_frame", function()
  calls = calls + 1
  set_body_force(0, 12, 0, 0, 1)
  if calls == (break_at or 30) then put_past_the_grid(0, 12) end
end)
)";

// The test's own Lua function put_on_another_world(player, body): the part's geom is
// carried by a body of a world of the test's own, standing in the ground
// (support/failing_states.h); the game's own collision callback fails on it in the
// next step, as it attaches the contact.
int put_on_another_world(lua_State *L) {
  put_on_a_body_of_another_world(players[luaL_checkinteger(L, 1)].geom[luaL_checkinteger(L, 2)]);
  return 0;
}

class PhysicsFailureRoutesTest : public SetterRoutesTest {
 protected:
  // A player's local game on the mod, started as the game starts one.
  void SetUp() override {
    SetterRoutesTest::SetUp();
    fs::create_directories("replay");
    std::ofstream("data/script/kelm_breaker.lua") << kBreaker;
    lua_register(L(), "put_past_the_grid", put_past_the_grid);
    lua_register(L(), "put_on_another_world", put_on_another_world);
    n_strncpyz(get_local_rules()->mod, "dynamic_objects.kmm", RULE_TEXT_SIZE);
    start_local_game();
  }
  void TearDown() override {
    set_play_route("%s", "");
    SetterRoutesTest::TearDown();
  }
  // Passes of the frame driver (each planning phase committed as Space does, with
  // fighter 0's joints turned the other way each turn; the turn counted down, the
  // frame or preview stepped) until done holds or a pass fails, at most limit: the
  // passes that went through before the one that failed, -1 when none failed.
  static int drive(int limit, const std::function<bool()> &done) {
    GameState *gs = get_game_state();
    int turns = 0;
    for (int pass = 0; pass < limit && !done(); pass++) {
      if (gs->ghost_mode != 0 || gs->game_paused == GAME_FROZEN) {
        set_all_joint_states(0, turns++ % 2 ? MOTOR_FWD : MOTOR_BACK);
        commit_turn(0);
      }
      sync_online_turn();
      if (!step_live_or_preview()) return pass;
    }
    return -1;
  }
  // drive until a pass fails, stderr taken into said.
  static int passes_until_failure(int limit, std::string *said) {
    testing::internal::CaptureStderr();
    const int passed = drive(limit, [] { return false; });
    *said = testing::internal::GetCapturedStderr();
    return passed;
  }
  // A few passes of the driver over an ended game: nothing of it moves on.
  static void expect_nothing_more_plays() {
    const GameState *gs = get_game_state();
    const int frame = gs->match_frame;
    for (int pass = 0; pass < 5; pass++) {
      sync_online_turn();
      EXPECT_TRUE(step_live_or_preview());
    }
    EXPECT_EQ(gs->match_frame, frame);
  }
  // Plays the game on show to its end: true when every pass went through and the
  // match ended by its own rules.
  static bool plays_a_whole_match() {
    const GameState *gs = get_game_state();
    return drive(5000, [gs] { return gs->game_over != 0; }) < 0 && gs->game_over && !gs->ended_by_failure;
  }
};

std::vector<int> option_values() {
  std::vector<int> values;
  for (int i = 0; i < OPTION_COUNT; i++) values.push_back(option_value(i));
  return values;
}

// The script's setters and the state it reached make ODE's solver fail in the game's
// own frame step. The program goes on: the match ends at its last good frame with
// the chat and stderr naming what failed, what was played and the script, which is
// unloaded (its hook never runs again); the settings, the history and the recording
// stay (the file written holds its frames up to the last good one); the next game
// (net_ready_or_reset, as Space in its replay and Ctrl+N start it) plays a whole
// match.
TEST_F(PhysicsFailureRoutesTest, AFailureEndsTheMatchAndTheNextOnePlaysWhole) {
  history_add("/set gravity 0 0 -9.82");
  const std::vector<int> options = option_values();
  ASSERT_EQ(load_script("kelm_breaker.lua"), 0);
  GameState *gs = get_game_state();

  std::string said;
  ASSERT_GE(passes_until_failure(300, &said), 0) << "ODE failed no step";
  const int calls = static_cast<int>(number("calls"));
  EXPECT_GE(calls, 30);
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(gs->game_paused, GAME_FROZEN);
  // The frame the failed step would have made is not counted: the match stands at
  // the last frame its hook saw.
  EXPECT_EQ(gs->match_frame, calls - 1);
  const std::string ended = "while playing a local game of the mod dynamic_objects.kmm, after the script "
                            "kelm_breaker.lua set values in the world: the match ended at frame " +
                            std::to_string(gs->match_frame) + "; the script was unloaded";
  EXPECT_EQ(lines_starting_with(said, "ODE internal error").size(), 1u) << said;
  EXPECT_NE(said.find("aabbBound"), std::string::npos) << said;
  EXPECT_NE(said.find("kelmorad: the physics engine failed " + ended + "\n"), std::string::npos) << said;
  const std::vector<std::string> chat = chat_tab_lines(chat_current_tab());
  ASSERT_GE(chat.size(), 3u);
  EXPECT_EQ(chat[chat.size() - 3], "The physics engine failed while playing a local game of the mod "
                                   "dynamic_objects.kmm: the match ended at frame " +
                                       std::to_string(gs->match_frame));
  EXPECT_EQ(chat[chat.size() - 2],
            "It failed after the script kelm_breaker.lua set values in the world; the script was unloaded");
  EXPECT_EQ(chat.back().rfind("ODE internal error 1: assertion \"aabbBound", 0), 0u) << chat.back();

  // What the player keeps.
  EXPECT_EQ(option_values(), options);
  char line[64];
  history_newest(line, sizeof line, 0);
  EXPECT_STREQ(line, "/set gravity 0 0 -9.82");
  EXPECT_GT(gs->record_index, 1) << "the recording stays";
  EXPECT_EQ(write_replay("replay/kept.rpl", 0), 0);
  int last_frame = -1;
  std::istringstream kept(read_whole("replay/kept.rpl"));
  for (std::string line; std::getline(kept, line);) {
    if (line.rfind("FRAME ", 0) == 0) last_frame = std::stoi(line.substr(6));
  }
  EXPECT_GE(last_frame, 0) << "its frames are in the file";
  EXPECT_LE(last_frame, gs->match_frame);

  // Nothing more of it plays until the next game starts.
  expect_nothing_more_plays();
  net_ready_or_reset();
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(gs->ended_by_failure, 0);
  EXPECT_TRUE(plays_a_whole_match());
  EXPECT_EQ(gs->match_frame, get_rules()->matchframes) << "the match ran its frames";
  EXPECT_EQ(number("calls"), calls) << "the unloaded script's hook ran";
  EXPECT_EQ(option_values(), options);
}

// A replay whose playback the script makes fail stops where it failed, and saying
// so; Space then starts a game of the player's own.
TEST_F(PhysicsFailureRoutesTest, AFailureStopsAReplay) {
  // The recorded match fails later than its playback will: a failed match's file
  // ends at its last good frame, so a playback failing where the recording did
  // would never reach the failure.
  ASSERT_EQ(load_script("kelm_breaker.lua"), 0);
  ASSERT_EQ(run("break_at = 60"), "");
  std::string said;
  ASSERT_GE(passes_until_failure(300, &said), 0);
  ASSERT_EQ(write_replay("replay/kelm_fell.rpl", 0), 0);

  ASSERT_EQ(load_script("kelm_breaker.lua"), 0);
  ASSERT_EQ(run("break_at = nil"), "");
  ASSERT_EQ(load_replay("kelm_fell.rpl"), 0);
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  ASSERT_EQ(ls->replay_mode, 1);
  ASSERT_GE(passes_until_failure(300, &said), 0) << "the replay played through";
  EXPECT_EQ(ls->replay_mode, 1);
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(gs->game_paused, GAME_FROZEN);
  EXPECT_NE(said.find("kelmorad: the physics engine failed while playing the replay replay/kelm_fell.rpl, after the script "
                      "kelm_breaker.lua set values in the world: the replay stopped at frame " +
                      std::to_string(gs->match_frame)),
            std::string::npos)
      << said;
  expect_nothing_more_plays();

  net_ready_or_reset();
  EXPECT_EQ(ls->replay_mode, 0);
  EXPECT_EQ(gs->ended_by_failure, 0);
  EXPECT_EQ(drive(40, [] { return false; }), -1);
  EXPECT_GT(gs->match_frame, 0) << "the new game plays";
}

// A failure raised while the game's own collision callback runs (the main space's
// near callback, attaching a contact) ends the match as any failure in the step
// does, and the game goes on: the next game plays a whole match.
TEST_F(PhysicsFailureRoutesTest, AFailureInTheCollisionCallbackEndsTheMatch) {
  std::ofstream("data/script/ziz_carrier.lua") << R"(
calls = 0
set_event_hook("enter_frame", function()
  calls = calls + 1
  if calls == 20 then put_on_another_world(1, 19) end
end)
)";
  ASSERT_EQ(load_script("ziz_carrier.lua"), 0);
  GameState *gs = get_game_state();
  std::string said;
  ASSERT_GE(passes_until_failure(300, &said), 0) << "ODE failed no step";
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_NE(said.find("joint and bodies must be in same world"), std::string::npos) << said;
  EXPECT_NE(said.find("kelmorad: the physics engine failed while playing a local game of the mod dynamic_objects.kmm"),
            std::string::npos)
      << said;

  expect_nothing_more_plays();
  net_ready_or_reset();
  EXPECT_EQ(gs->ended_by_failure, 0);
  EXPECT_TRUE(plays_a_whole_match());
}

// ---- the floors' seeded runs ----

// Seeded whole matches (tools/physics_runs.h) on the seeds whose matches ODE's
// solver failed with a part below its floor: the same seed fails there again
// (the run reaches the state, and the failure ends only its match) and plays
// with the part at the floor. The run's last match is cut short past the frame
// the failure came at; those before it play whole, as they did.
int matches_started, whole_matches, last_match_frames;
void cut_last_match(RuleSet *rules) {
  // A match's start adjusts the local rules, then the current ones.
  if (rules == get_local_rules()) matches_started++;
  if (matches_started > whole_matches) rules->matchframes = last_match_frames;
}

// A needle's run: random moves, each turn committed at once.
PhysicsRun needle_run(const MadePart &needle) {
  PhysicsRun run = {};
  run.part = needle;
  run.random_moves = true;
  return run;
}

// Plays the run's seed: `whole` whole matches, then one cut at `last_frames`.
PhysicsTally play_cut_run(PhysicsRun run, uint32_t seed, int whole, int last_frames, std::string *said) {
  matches_started = 0;
  whole_matches = whole;
  last_match_frames = last_frames;
  run.rules = cut_last_match;
  run.seed = seed;
  run.matches = whole + 1;
  testing::internal::CaptureStderr();
  const PhysicsTally tally = play_physics_run(run);
  *said = testing::internal::GetCapturedStderr();
  return tally;
}

TEST_F(SetterRoutesTest, TheSeedsThatFailedBelowAFloorPlayAtIt) {
  ASSERT_TRUE(lay_out_physics_runs(KELMORAD_SOURCE_DIR));
  struct Case {
    const char *what;
    PhysicsRun run;
    uint32_t seed;
    int whole_matches;  // before the one it failed in
    int failed_at;      // its frame there; -1: it plays
    int last_frames;    // of the last match, cut short past the failure's frame
  };
  // clang-format off
  const Case cases[] = {
    {"a needle below the inertia floor", needle_run(needle_chest(1e-11, 5e-11)), 7, 0, 78, 170},
    {"a needle at the inertia floor", needle_run(needle_chest(MIN_PART_INERTIA, MIN_PART_INERTIA_RATIO)), 7, 0, -1, 170},
    // The mod's hands with the preview watched: the failure comes in the preview
    // of the fourth planning phase.
    {"hands below the hand floor", hands_run(5e-7), 1, 0, 30, 60},
    {"a mod's hands at the hand floor", hands_run(MIN_HAND_MASS), 1, 0, -1, 60},
  };
  // clang-format on
  EXPECT_EQ(cases[2].run.part.body, BODY_R_HAND) << "made past the mod's check";
  EXPECT_EQ(cases[3].run.mod, "hands_0.0001.kmm") << "the mod itself";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string said;
    const PhysicsTally tally = play_cut_run(c.run, c.seed, c.whole_matches, c.last_frames, &said);
    EXPECT_EQ(tally.matches, c.whole_matches + 1);
    EXPECT_EQ(tally.failures, c.failed_at < 0 ? 0 : 1) << said;
    EXPECT_EQ(tally.first_failure, c.failed_at) << said;
    EXPECT_EQ(tally.failed_match, c.failed_at < 0 ? -1 : c.whole_matches);
    if (c.failed_at >= 0) EXPECT_NE(said.find("ODE internal error"), std::string::npos) << said;
  }
}

// Every body of the fighters and their ghost copies, as the world holds it.
std::vector<double> fighters_state() {
  std::vector<double> out;
  for (int r = 0; r < built_fighter_count; r++) {
    for (dBodyID body : players[r].body) {
      dMass m;
      dBodyGetMass(body, &m);
      out.push_back(m.mass);
      const dReal *q = dBodyGetQuaternion(body);
      out.insert(out.end(), q, q + 4);
      for (const dReal *v : {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body)}) {
        out.insert(out.end(), v, v + 3);
      }
    }
  }
  return out;
}

// The benchmark's hand rows below the floor, where the build refuses a mod's hands,
// make them past that check: where the mod is taken, the hands made so play the
// very match the mod plays, bit for bit, its previews among them.
TEST_F(SetterRoutesTest, HandsMadePastTheModsCheckPlayAsTheModsOwn) {
  ASSERT_TRUE(lay_out_physics_runs(KELMORAD_SOURCE_DIR));
  const double mass = 1.5 * MIN_HAND_MASS;
  const PhysicsRun mod = hands_run(mass);
  ASSERT_FALSE(mod.mod.empty());
  PhysicsRun made = mod;
  made.mod = "";
  made.part = hands_of_mass(mass);
  std::string said;
  const PhysicsTally by_mod = play_cut_run(mod, 3, 0, 40, &said);
  const std::vector<double> after_mod = fighters_state();
  EXPECT_EQ(by_mod.failures, 0) << said;
  EXPECT_EQ(by_mod.frames, 40);
  dMass hand;
  dBodyGetMass(players[2].body[BODY_L_HAND], &hand);
  EXPECT_NEAR(hand.mass, mass, mass * 1e-6) << "the ghost copies' hands are the mod's too";
  const PhysicsTally by_made = play_cut_run(made, 3, 0, 40, &said);
  EXPECT_EQ(by_made.frames, by_mod.frames);
  EXPECT_EQ(fighters_state(), after_mod);
}

// ---- the RPG floors' seeded runs ----

// A run of random moves with both fighters at these RPG values (record order:
// speed, endurance, strength, x, y, z), each turn committed at once.
PhysicsRun rpg_run(RpgRecord rpg) {
  PhysicsRun run = needle_run(NO_PART);
  run.rpg = rpg;
  return run;
}

// Seeds whose matches ODE's solver failed with fighters below the size floor (the
// floor taken out, bench/floors_bench.cpp's rows; here too, at the same frames),
// the largest size known to fail among them: every route builds those sizes at the
// floor, where the seed plays, the fighters as small as the floor. Then a bounded
// sample of the long run: the floor against each combination of speed, strength
// and endurance at their ends, and hands at the hand floor against the strongest,
// the preview watched.
TEST_F(SetterRoutesTest, RpgFightersBelowTheSizeFloorPlayAtItAgainstTheOtherValuesEnds) {
  ASSERT_TRUE(lay_out_physics_runs(KELMORAD_SOURCE_DIR));
  const int32_t F = MIN_RPG_SIZE, TOP = RPG_MAX_FACTOR, LAST = RPG_MAX_ENDURANCE;
  const long WHOLE_MATCH_FRAMES = 500;  // the offline preset's, which the runs play
  struct Case {
    const char *what;
    PhysicsRun run;
    uint32_t seed;
    int whole;   // whole matches before the one it failed in
    int frames;  // of that match, cut short past where it failed below the floor
  };
  std::vector<Case> cases = {
      {"sizes 40, strength at its top, speed and endurance 1: failed at frame 57 of the third match",
       rpg_run({1, 1, TOP, 40, 40, 40}), 18, 2, 100},
      {"sizes 35, strength at its top, speed and endurance 1: failed at frame 108", rpg_run({1, 1, TOP, 35, 35, 35}),
       9, 0, 150},
      {"sizes 30, strength at its top, speed and endurance 1: failed at frame 9", rpg_run({1, 1, TOP, 30, 30, 30}), 20,
       0, 40},
      {"sizes 25, speed at its top, strength and endurance 1: failed at frame 42", rpg_run({TOP, 1, 1, 25, 25, 25}), 4,
       0, 80},
      {"sizes 20, strength at its top, speed and endurance 1: failed at frame 4", rpg_run({1, 1, TOP, 20, 20, 20}), 2,
       0, 40},
  };
  const Case smallest = cases.back();
  for (int32_t speed : {1, TOP}) {
    for (int32_t strength : {1, TOP}) {
      for (int32_t endurance : {1, LAST}) {
        cases.push_back({"at the floor", rpg_run({speed, endurance, strength, F, F, F}), 1, 0, 40});
      }
    }
  }
  PhysicsRun hands = needle_run(hands_of_mass(MIN_HAND_MASS));
  hands.preview_passes = WATCHED_PREVIEW_PASSES;
  hands.rpg = {TOP, LAST, TOP, 0, 0, 0};
  cases.push_back({"hands at the hand floor, speed, strength and endurance at their top", hands, 1, 0, 30});

  const BodyDef &chest = body_definition_table[BODY_CHEST];
  for (const Case &c : cases) {
    const RpgRecord &r = c.run.rpg;
    SCOPED_TRACE(std::string(c.what) + ": speed " + std::to_string(r.speed) + " strength " +
                 std::to_string(r.strength) + " endurance " + std::to_string(r.endurance));
    std::string said;
    testing::internal::CaptureStdout();  // no fighter has an RPG mod of its own
    const PhysicsTally tally = play_cut_run(c.run, c.seed, c.whole, c.frames, &said);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tally.failures, 0) << said;
    EXPECT_EQ(tally.matches, c.whole + 1) << said;
    EXPECT_EQ(tally.frames, c.whole * WHOLE_MATCH_FRAMES + c.frames) << said;
    EXPECT_EQ(players[0].rpg[3], r.x) << "the fighter keeps the sizes asked";
    if (r.x == 0) continue;
    dVector3 sides;
    dGeomBoxGetLengths(players[1].geom[BODY_CHEST], sides);
    EXPECT_NEAR(sides[0], chest.sides[0] * F / 100.0, 1e-6) << "built at the floor";
    EXPECT_NEAR(sides[2], chest.sides[2] * F / 100.0, 1e-6) << "built at the floor";
  }
  // Sizes below the floor play the match of sizes at it, bit for bit.
  std::string said;
  testing::internal::CaptureStdout();
  play_cut_run(smallest.run, smallest.seed, 0, 30, &said);
  const std::vector<double> below = fighters_state();
  play_cut_run(rpg_run({1, 1, TOP, F, F, F}), smallest.seed, 0, 30, &said);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fighters_state(), below);
}

// The setter driver's plans that failed with a reach of 10, each over one seeded
// match cut short: an anchor moved 3 from its sphere every frame, and every
// frame's set_joint_pos of both fighters anywhere. At the reach they play, and the
// driver ran every frame (its generator moved on).
TEST_F(SetterRoutesTest, TheSetterPlansPlayWithTheAnchorsWithinReach) {
  ASSERT_TRUE(lay_out_physics_runs(KELMORAD_SOURCE_DIR));
  const struct {
    const char *plan;
    double distance;
  } plans[] = {{"anchor", 3}, {"joint_pos", 0}};
  for (const auto &p : plans) {
    SCOPED_TRACE(p.plan);
    matches_started = 0;
    whole_matches = 0;
    last_match_frames = 250;
    PhysicsRun run = {};
    run.mod = "dynamic_objects.kmm";
    run.rules = cut_last_match;
    run.plan = p.plan;
    run.distance = p.distance;
    run.part = NO_PART;
    run.seed = 1;
    run.matches = 1;
    testing::internal::CaptureStderr();
    const PhysicsTally tally = play_physics_run(run);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tally.failures, 0) << said;
    EXPECT_EQ(tally.frames, 250);
    EXPECT_EQ(world_bound_fault(), "");
    EXPECT_EQ(text("SETTER_PLAN"), p.plan);
    EXPECT_NE(number("SETTER_SEED"), 1) << "the driver ran";
  }
}

}  // namespace
