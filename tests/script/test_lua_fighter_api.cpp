// The scripts' fighter functions in a running local match: what they read agrees
// with the physics state, what they change reaches the fighter records, the world
// and the rules, and bad arguments give their usage or range text (in the chat,
// kept from the console hook, and raised with the script's position) or the
// library's "bad argument", never a crash. Headless: no renderer, so the trails
// are the test's own and textures do not load.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "customs/hair_params.h"
#include "cosmetics/trails.h"
#include "files/replay_cache.h"
#include "options/options.h"
#include "script/chat/chat.h"
#include "script/lua_eval.h"
#include "script/script.h"
#include "sim/break_states.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/events.h"
#include "sim/joint_choice.h"
#include "sim/joints.h"
#include "match/selection.h"
#include "match/step_frame.h"
#include "sim/match_end.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rules.h"
#include "sim/sound_ids.h"
#include "sim/step.h"
#include "sim/util.h"
#include "sim/vecmath.h"
#include "support/hook_tables.h"
#include "support/match_env.h"
#include "support/mixer_log.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_lua_fighter_api {

namespace {

using lua_test::chat;
using lua_test::record_chat_ex;

class LuaFighterTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    kept_.keep_and_clear(chat_events);
    chat_events.message_added = record_chat_ex;
    // Every set reaches the mixer: the announcement's sound, from a fighter's set,
    // is read from audio's log.
    mixer_.open();
    mkdir("data", 0755);
    mkdir("data/script", 0755);
    std::ofstream("data/script/startup.lua") << "\n";
    start_local_match();
    host_ = new LuaHost();
    chat.clear();
  }
  void TearDown() override {
    delete host_;
    for (auto &row : limb_trails)
      for (TrailBuffer *&t : row) t = nullptr;
    set_player_select_lock(-1);
    mixer_.close();
    kept_.restore();
    MatchTest::TearDown();
  }

  lua_State *L() const { return host_->state; }
  std::string run(const std::string &text) { return lua_run(L(), text); }
  std::string eval(const std::string &expression) { return lua_eval(L(), expression); }
  double number(const std::string &expression) {
    run("eval_number = " + expression);
    lua_getglobal(L(), "eval_number");
    const double v = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    return v;
  }
  // The message a call raises inside pcall; "" when it succeeds.
  std::string error_of(const std::string &call) {
    const std::string error = run("local ok, e = pcall(function() " + call +
                                  " end)\ncall_error = ok and '' or tostring(e)");
    if (!error.empty()) return "run: " + error;
    lua_getglobal(L(), "call_error");
    std::string value = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return value;
  }
  // Steps n live frames of the match.
  static void step_frames(int n) {
    get_game_state()->game_paused = 0;
    for (int i = 0; i < n; i++) EXPECT_TRUE(step_frame());
  }

  LuaHost *host_ = nullptr;

 private:
  HookTables kept_;
  MixerLog mixer_;
};

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- registration ----

// The 65 fighter functions: the three fighter groups of the list of every API name.
const std::set<std::string> &fighter_api_names() {
  static const std::set<std::string> names = [] {
    std::set<std::string> found;
    std::ifstream in(KELMORAD_SOURCE_DIR "/src/script/lua/api_names.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string group, name;
      words >> group;
      if (group.rfind("fighter_", 0) != 0) continue;
      while (words >> name) found.insert(name);
    }
    return found;
  }();
  return names;
}

TEST_F(LuaFighterTest, EveryFighterFunctionIsAGlobalFunction) {
  const std::set<std::string> &names = fighter_api_names();
  ASSERT_EQ(names.size(), 65u);
  for (const std::string &name : names) EXPECT_EQ(eval("type(" + name + ")"), "function") << name;
}

// ---- usage and range errors ----

TEST_F(LuaFighterTest, UsageAndRangeErrorsGoToTheChatAndAreRaisedWithThePosition) {
  const struct {
    const char *call;
    const char *text;
  } cases[] = {
      {"get_joint_info(0, 20)", "Joint index out of range\n"},
      {"get_body_info(-1, 0)", "Player index out of range\n"},
      {"get_body_info(0, 21)", "Body index out of range\n"},
      {"get_joint_info(0)", "Usage: get_joint_info(integer player_index, integer joint_index)\n"},
      {"get_grip_info(0, 10)", "invalid hand id\n"},
      {"get_turn_frame(-1)", "Turn index out of range\n"},
      {"get_joint_pos(0, -1)", "joint index out of range"},
      {"get_joint_pos(2, 0)", "player index out of range"},  // a two-fighter game
      {"get_joint_pos(0, 2^31 - 1)", "joint index out of range"},
      {"get_joint_pos(0, 0/0)", "joint index out of range"},
      {"get_body_linear_vel(0, 1e300)", "body index out of range"},
      {"get_grip_lock(0, 13)", "invalid hand id"},
      {"get_score()", "Usage: get_score(integer player_index)"},
      {"set_joint_state(0, 3, 0)", "invalid joint state"},
      {"set_joint_state(0, 3, 5)", "invalid joint state"},
      {"set_joint_radius(0, 0, 0)", "invalid radius"},
      {"set_joint_radius(0, 0, 1/0)",
       "Usage: set_joint_radius(integer player_index, integer joint_index, number radius)"},
      {"set_body_pos(0, 0, 0/0, 0, 0)",
       "Usage: set_body_pos(integer player_index, integer body_index, number x, number y, number "
       "z)"},
      {"set_body_force(0, 0, 1e300, 0, 0)",
       "Usage, set_body_force( integer player, integer bodypart, number x, number y, number z )"},
      {"disable_player_select()", "Usage: disable_player_pick(number whichplayer)"},
      {"disable_player_select(1, 2)", "Usage: disable_player_pick(number whichplayer)"},
      {"set_body_color(0, 0, 200)", "color index out of range"},
      {"get_color_info(130)", "color index out of range"},
      {"set_selected_joint_force_color(0, 21, 1)", "joint index out of range"},
      {"get_joint_color(0, 20)", "joint index out of range"},
      {"set_separate_trail_color(0, 4, 1)", "trails part out of range"},
      {"add_trail_particle(0, 4, 0, 0, 0, 0, 0, 0)", "Emitter index out of range"},
      {"set_hair_settings(0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
       "hair index out of range"},
      {"indicate_joint(0, 1)", "Usage: set_joint_color(integer player, integer joint, int indicate)\n"},
  };
  for (const auto &c : cases) {
    chat.clear();
    const std::string error = error_of(c.call);
    EXPECT_TRUE(ends_with(error, c.text)) << c.call << " -> " << error;
    // The position of the call in front; the chat line is the bare text.
    EXPECT_EQ(error.rfind("[string", 0), 0u) << c.call << " -> " << error;
    ASSERT_EQ(chat.size(), 1u) << c.call;
    EXPECT_EQ(chat[0].text, c.text) << c.call;
    EXPECT_EQ(chat[0].type, 4) << c.call;
    EXPECT_EQ(chat[0].skip_hook, 1) << c.call;
  }
}

TEST_F(LuaFighterTest, WrongTypesRaiseTheLibrarysErrorWithoutAChatLine) {
  for (const char *call : {"get_joint_pos('a', 0)", "set_body_pos(0, 0, {}, 0, 0)",
                           "load_player(0, nil)", "set_joint_state(0, 1, 'hold')",
                           "get_head_info()", "set_hair_settings(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                                              "0, 0, 0, 0, 0, 0, 0, print)"}) {
    chat.clear();
    const std::string error = error_of(call);
    EXPECT_NE(error.find("bad argument"), std::string::npos) << call << " -> " << error;
    EXPECT_TRUE(chat.empty()) << call;
  }
  // The loose reader of disable_player_select counts anything but a number as 0.
  EXPECT_EQ(error_of("disable_player_select('kelm')"), "");
  EXPECT_EQ(get_player_select_lock(), 0);
  EXPECT_EQ(error_of("disable_player_select(1.9)"), "");
  EXPECT_EQ(get_player_select_lock(), 1);
}

// ---- poses ----

TEST_F(LuaFighterTest, PosesAgreeWithThePhysicsState) {
  step_frames(5);
  for (int f = 0; f < 2; f++) {
    for (int j : {0, 6, 19}) {
      dVector3 pos;
      dMatrix3 rot;
      transformed_geom_pose(players[f].joint_geom[j], pos, rot);
      const std::string call = "get_joint_pos(" + std::to_string(f) + ", " + std::to_string(j) + ")";
      EXPECT_EQ(number("select(1, " + call + ")"), pos[0]) << call;
      EXPECT_EQ(number("select(2, " + call + ")"), pos[1]) << call;
      EXPECT_EQ(number("select(3, " + call + ")"), pos[2]) << call;
      const std::string call2 = "get_joint_pos2(" + std::to_string(f) + ", " + std::to_string(j) + ")";
      EXPECT_EQ(number(call2 + ".z"), static_cast<float>(pos[2])) << call2;
    }
  }
  const dReal *p = dBodyGetPosition(players[1].body[BODY_CHEST]);
  const dReal *r = dBodyGetRotation(players[1].body[BODY_CHEST]);
  run("chest = get_body_info(1, BODYPARTS.CHEST)");
  EXPECT_EQ(eval("chest.name"), "CHEST");
  EXPECT_EQ(eval("chest.mod_name"), "chest");
  EXPECT_EQ(number("chest.pos.x"), p[0]);
  EXPECT_EQ(number("chest.pos.z"), p[2]);
  for (int i = 0; i < 12; i++) EXPECT_EQ(number("chest.rot.r" + std::to_string(i)), r[i]) << i;
  EXPECT_EQ(eval("chest.rot.r12 .. chest.rot.r13 .. chest.rot.r14 .. chest.rot.r15"), "0001");
  dVector3 lengths;
  dGeomBoxGetLengths(players[1].geom[BODY_CHEST], lengths);
  EXPECT_EQ(number("chest.sides.x"), lengths[0]);
  EXPECT_EQ(number("chest.sides.y"), lengths[1]);
  EXPECT_EQ(number("chest.sides.z"), lengths[2]);
  // The head is a sphere: its radius, then zeros.
  EXPECT_EQ(number("get_body_info(0, 0).sides.x"), dGeomSphereGetRadius(players[0].geom[BODY_HEAD]));
  EXPECT_EQ(eval("get_body_info(0, 0).sides.y .. get_body_info(0, 0).sides.z"), "00");

  const dReal *v = dBodyGetLinearVel(players[0].body[BODY_R_HAND]);
  EXPECT_EQ(number("select(2, get_body_linear_vel(0, 11))"), v[1]);
  const dReal *w = dBodyGetAngularVel(players[0].body[BODY_R_HAND]);
  EXPECT_EQ(number("select(3, get_body_angular_vel(0, 11))"), w[2]);
  dVector3 at;
  dMatrix3 turn;
  dGeomID neck = transformed_geom_pose(players[0].joint_geom[0], at, turn);
  EXPECT_EQ(number("get_joint_radius(0, 0)"), static_cast<float>(dGeomSphereGetRadius(neck)));

  ASSERT_EQ(run("set_body_pos(0, 2, 0.25, -1.5, 3)"), "");
  const dReal *moved = dBodyGetPosition(players[0].body[BODY_CHEST]);
  EXPECT_EQ(moved[0], 0.25);
  EXPECT_EQ(moved[1], -1.5);
  EXPECT_EQ(moved[2], 3.0);
  EXPECT_EQ(get_world_def()->bodies[0][BODY_CHEST].pos[1], -1.5f);
}

TEST_F(LuaFighterTest, AScoreIsTheInjuryKeptInTheOtherRecord) {
  ASSERT_EQ(run("set_score(1, 7)"), "");
  EXPECT_EQ(players[0].injury, 7.0f);
  EXPECT_EQ(players[0].score, -7.0f);
  EXPECT_EQ(number("get_score(1)"), 7);
  players[1].injury = 12.75f;
  EXPECT_EQ(number("get_score(0)"), 12);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  players[1].num_textures = 3;
  EXPECT_EQ(eval("get_player_info(1).name"), "ziz");
  EXPECT_EQ(number("get_player_info(1).injury"), 12.75);
  EXPECT_EQ(number("get_player_info(1).num_textures"), 3);
}

// ---- joint info, changes of joints and bodies ----

TEST_F(LuaFighterTest, JointStatesAndTheirTexts) {
  ASSERT_EQ(run("set_joint_state(0, JOINTS.R_KNEE, JOINT_STATE.HOLD)"), "");
  EXPECT_EQ(get_joint_state(0, JOINT_R_KNEE), MOTOR_HOLD);
  run("knee = get_joint_info(0, JOINTS.R_KNEE)");
  EXPECT_EQ(number("knee.state"), MOTOR_HOLD);
  EXPECT_EQ(eval("knee.name"), "RIGHT KNEE");
  EXPECT_EQ(eval("knee.mod_name"), "r_knee");
  EXPECT_EQ(eval("knee.screen_state"), joint_state_caption(MOTOR_HOLD, JOINT_R_KNEE));
  // A broken joint keeps its state, silently.
  const int before = get_joint_state(0, JOINT_NECK);
  players[0].joint_state[JOINT_NECK].break_state = BREAK_DISMEMBERED;
  EXPECT_EQ(error_of("set_joint_state(0, 0, 2)"), "");
  EXPECT_EQ(get_joint_state(0, JOINT_NECK), before);
  EXPECT_EQ(eval("get_joint_dismember(0, 0)"), "true");
  EXPECT_EQ(eval("get_joint_fracture(0, 0)"), "false");
}

TEST_F(LuaFighterTest, BodyAndJointShapesChangeAsAsked) {
  BodyDef &chest = get_world_def()->bodies[0][BODY_CHEST];
  const BodyDef saved = chest;
  // A negative size changes nothing and raises nothing.
  EXPECT_EQ(error_of("set_body_sides(0, 2, 0.3, -0.1, 0.2)"), "");
  EXPECT_EQ(std::memcmp(chest.sides, saved.sides, sizeof chest.sides), 0);
  ASSERT_EQ(run("set_body_sides(0, 2, 0.5, 0.25, 0.125)"), "");
  dVector3 lengths;
  dGeomBoxGetLengths(players[0].geom[BODY_CHEST], lengths);
  EXPECT_EQ(lengths[0], 0.5);
  EXPECT_EQ(lengths[2], 0.125);
  // The groin keeps its rotation; another body takes the angles, its physics body
  // not turned.
  const BodyDef groin = get_world_def()->bodies[0][BODY_GROIN];
  ASSERT_EQ(run("set_body_rotation(0, 4, 1, 2, 3)"), "");
  EXPECT_EQ(std::memcmp(get_world_def()->bodies[0][BODY_GROIN].rot, groin.rot, sizeof groin.rot), 0);
  ASSERT_EQ(run("set_body_rotation(0, 2, 1, 2, 3)"), "");
  EXPECT_EQ(chest.rot[2], 3.0f);

  ASSERT_EQ(run("set_joint_radius(0, 5, 0.3)"), "");
  EXPECT_FLOAT_EQ(number("get_joint_radius(0, 5)"), 0.3f);
  EXPECT_EQ(get_world_def()->joints[0][5].radius, 0.3f);
  EXPECT_STREQ(get_rules()->mod, "custom_creation");

  ASSERT_EQ(run("set_joint_pos(0, 6, 0.5, 0.25, 1.5)"), "");
  dVector3 anchor;
  dJointGetHingeAnchor(players[0].joint[6], anchor);
  EXPECT_NEAR(anchor[0], 0.5, 1e-6);
  EXPECT_NEAR(anchor[2], 1.5, 1e-6);
  EXPECT_EQ(get_world_def()->joints[0][6].pos[1], 0.25f);

  ASSERT_EQ(run("set_body_force(1, 3, 10, 20, 30) set_body_torque(1, 3, 1, 2, 3)"), "");
  EXPECT_EQ(dBodyGetForce(players[1].body[3])[1], 20.0);
  EXPECT_EQ(dBodyGetTorque(players[1].body[3])[2], 3.0);
  // A refused force leaves the accumulated one.
  EXPECT_NE(error_of("set_body_force(1, 3, 1/0, 0, 0)"), "");
  EXPECT_EQ(dBodyGetForce(players[1].body[3])[0], 10.0);
}

// set_rpg takes what an RPG line takes, each value from 0 to its field's top (sizes
// 200, strength and speed 300, endurance 1000), and refuses anything else with the
// usual range message, changing neither the record nor the fighter's copy.
TEST_F(LuaFighterTest, RpgValuesPastWhatAnRpgLineTakesAreRefused) {
  // clang-format off
  struct Case { const char *args; const char *error; };
  const Case cases[] = {
    {"0, 0, 0, 0, 0, 0",             ""},
    {"300, 300, 1000, 200, 200, 200", ""},
    {"301, 300, 1000, 200, 200, 200", "Strength and speed must lie between 0 and 300"},
    {"300, 301, 1000, 200, 200, 200", "Strength and speed must lie between 0 and 300"},
    {"-1, 0, 0, 0, 0, 0",            "Strength and speed must lie between 0 and 300"},
    {"0, 0, 1001, 0, 0, 0",          "Endurance must lie between 0 and 1000"},
    {"0, 0, -1, 0, 0, 0",            "Endurance must lie between 0 and 1000"},
    {"0, 0, 0, 201, 0, 0",           "Sizes must lie between 0 and 200"},
    {"0, 0, 0, 0, 0, 201",           "Sizes must lie between 0 and 200"},
    {"0, 0, 0, 100000000, 0, 0",     "Sizes must lie between 0 and 200"},
    {"0, 0, 0, 2147483647, 0, 0",    "Sizes must lie between 0 and 200"},
    {"0, 0, 0, 0, -1, 0",            "Sizes must lie between 0 and 200"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(run("set_rpg(1, 7, 8, 9, 10, 11, 12)"), "");
    const std::string error = run(std::string("set_rpg(1, ") + c.args + ")");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (c.error[0] == '\0') {
      EXPECT_EQ(error, "");
      continue;
    }
    EXPECT_EQ(get_rpg_record(1)->z, 12) << "the record stays";
    EXPECT_EQ(players[1].rpg[5], 12) << "the fighter's copy stays";
  }
}

// set_rpg keeps the sizes it is given (get_rpg_info answers them) and says on
// stderr, as an RPG line's reader does, those the world raises to its floor: once
// for the sizes a call brings, so a script setting them every frame says them
// once; sizes at the floor, or not all set, say nothing.
TEST_F(LuaFighterTest, RpgSizesTheWorldRaisesAreSaidOnceForTheSizesACallBrings) {
  const std::string raised_x = "set_rpg: RPG 1: x 49 lies below the size floor 50; played at the floor\n";
  // clang-format off
  struct Step { const char *args; const char *said; };
  const Step steps[] = {
    {"100, 100, 100, 50, 50, 50",   ""},
    {"100, 100, 100, 49, 50, 50",   raised_x.c_str()},
    {"100, 100, 100, 49, 50, 50",   ""},  // the same sizes again
    {"300, 300, 1, 49, 50, 50",     ""},  // other values, the same sizes
    {"100, 100, 100, 49, 50, 50",   ""},
    {"100, 100, 100, 49, 0, 50",    ""},  // one unset: the mod's own size
    {"100, 100, 100, 49, 50, 50",   raised_x.c_str()},
    {"1, 1, 1, 10, 200, 1",
     "set_rpg: RPG 1: x 10 lies below the size floor 50, z 1 lies below the size floor 50; played at the floor\n"},
  };
  // clang-format on
  for (const Step &step : steps) {
    SCOPED_TRACE(step.args);
    testing::internal::CaptureStderr();
    const std::string error = run(std::string("set_rpg(1, ") + step.args + ")");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), step.said);
    EXPECT_EQ(error, "");
  }
  EXPECT_EQ(number("get_rpg_info(1).x"), 10) << "the size asked is kept";
}

TEST_F(LuaFighterTest, RpgTurnFramesSelectionAndRelax) {
  ASSERT_EQ(run("set_rpg(1, 150, 120, 500, 90, 100, 110)"), "");
  EXPECT_EQ(eval("get_rpg_info(1).strength .. ' ' .. get_rpg_info(1).speed .. ' ' .. "
                 "get_rpg_info(1).endurance .. ' ' .. get_rpg_info(1).z"),
            "150 120 500 110");
  EXPECT_EQ(get_rpg_record(1)->speed, 120);

  RuleSet *rules = get_rules();
  rules->turnframes_count = 3;
  rules->turnframes[0] = 10;
  rules->turnframes[1] = 20;
  rules->turnframes[2] = 30;
  EXPECT_EQ(number("get_turn_frame(1)"), 20);
  EXPECT_EQ(number("get_turn_frame(5)"), 30);  // wraps
  rules->turnframes_count = 0;                  // a zeroed rule set: no division
  EXPECT_EQ(number("get_turn_frame(7)"), 0);

  // The match flow's selection (match/lua_match_api): fighter 1, then no such
  // fighter changes nothing, then -1 selects none.
  ASSERT_EQ(run("select_player(1) select_player(7)"), "");
  EXPECT_EQ(get_local_state()->selected_player, 1);
  ASSERT_EQ(run("select_player(-1)"), "");
  EXPECT_EQ(get_local_state()->selected_player, -1);
  EXPECT_EQ(get_local_state()->selected_joint, -1);

  ASSERT_EQ(run("set_player_relax(0)"), "");
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(dJointGetHingeParam(players[0].joint[j], dParamFMax), 0.0) << j;
}

TEST_F(LuaFighterTest, DisqualificationNamesTheOpponentAndCostsPoints) {
  ASSERT_EQ(run("set_dq(0)"), "");
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->result_type, RESULT_DISQUALIFIED);
  EXPECT_EQ(gs->winners[1], 1);
  EXPECT_EQ(gs->winners[0], -1);
  EXPECT_EQ(gs->losers[0], 0);
  EXPECT_EQ(players[0].disqualified, 1);
  EXPECT_EQ(players[0].injury, 3000.0f);
  EXPECT_EQ(players[0].score, -3000.0f);
  EXPECT_EQ(match_score(gs, 0), -3000.0f) << "the match ends with the penalty in its score";
  // The match flow announced the result with the disqualified fighter's own
  // disqualification sound.
  EXPECT_EQ(MixerLog::rows(0), (std::vector<int>{SOUND_DQ}));
  EXPECT_TRUE(MixerLog::rows(1).empty());
  EXPECT_TRUE(MixerLog::rows(SOUND_SET_INTERFACE).empty());
  // Scoring with points keeps the scores.
  start_local_match();
  players[1].injury = players[1].score = 0;
  get_rules()->pointthreshold = 1;
  ASSERT_EQ(run("set_dq(1)"), "");
  EXPECT_EQ(players[1].injury, 0.0f);
  EXPECT_EQ(get_game_state()->winners[0], 0);
}

// ---- grips and breaks ----

TEST_F(LuaFighterTest, GripLocksAndStagedGrips) {
  EXPECT_EQ(number("select('#', get_grip_lock(0, 11))"), 1);
  EXPECT_EQ(number("get_grip_lock(0, 11)"), -1);
  // Fighter 0's right hand holds fighter 1's head.
  const double pos[3] = {0, 0, 1};
  ASSERT_EQ(create_grab_joint(0, 1, BODY_R_HAND, BODY_HEAD, pos), 0);
  ASSERT_NE(players[0].grab_joint[BODY_R_HAND], nullptr);
  run("a, b, c, x, y, z = get_grip_lock(0, 11)");
  EXPECT_EQ(number("select('#', get_grip_lock(0, 11))"), 6);
  EXPECT_EQ(number("a"), 1);          // the fighter
  EXPECT_EQ(number("b"), GEOM_BODY);  // a body
  EXPECT_EQ(number("c"), BODY_HEAD);  // its part
  dVector3 anchor;
  dJointGetHingeAnchor(players[0].grab_joint[BODY_R_HAND], anchor);
  EXPECT_EQ(number("x"), anchor[0]);
  EXPECT_EQ(number("z"), anchor[2]);

  ASSERT_EQ(run("set_grip_info(0, 12, 1)"), "");
  EXPECT_EQ(players[0].grip_pending[0], GRIP_GRAB);
  EXPECT_EQ(number("get_grip_info(0, 12)"), 1);
  ASSERT_EQ(run("set_grip_info(0, 12, 0)"), "");
  EXPECT_EQ(players[0].grip_pending[0], GRIP_RELEASE);
  // Rules without gripping leave the grip.
  get_rules()->flags = RULE_FLAG_NO_GRIP;
  ASSERT_EQ(run("set_grip_info(0, 12, 1)"), "");
  EXPECT_EQ(players[0].grip_pending[0], GRIP_RELEASE);
}

TEST_F(LuaFighterTest, MarkedJointsBreakAtTheNextTestOnlyUnderBreakingRules) {
  get_rules()->flags = 0;
  ASSERT_EQ(run("fracture_joint(0, JOINTS.R_ELBOW) dismember_joint(1, JOINTS.NECK)"), "");
  EXPECT_EQ(players[0].joint_state[JOINT_R_ELBOW].break_state, BREAK_INTACT);
  step_frames(3);
  EXPECT_EQ(players[0].joint_state[JOINT_R_ELBOW].break_state, BREAK_INTACT);
  EXPECT_EQ(players[1].joint_state[JOINT_NECK].break_state, BREAK_INTACT);

  get_rules()->flags = RULE_FLAG_FRACTURE | RULE_FLAG_DISMEMBERMENT;
  step_frames(1);
  EXPECT_EQ(players[0].joint_state[JOINT_R_ELBOW].break_state, BREAK_FRACTURED);
  EXPECT_EQ(players[1].joint_state[JOINT_NECK].break_state, BREAK_DISMEMBERED);
  EXPECT_EQ(eval("get_joint_fracture(0, JOINTS.R_ELBOW)"), "true");
  // A broken joint takes no mark.
  ASSERT_EQ(run("dismember_joint(0, JOINTS.R_ELBOW)"), "");
  EXPECT_EQ(players[0].joint_state[JOINT_R_ELBOW].cut_mark, 0);
}

// ---- frames of the replay cache ----

TEST_F(LuaFighterTest, FrameFunctionsReadTheCacheUpToTheCurrentFrame) {
  // Without a cache ("replaycache" off) the frames are refused, not read.
  step_frames(2);
  const int current = get_game_state()->match_frame;
  EXPECT_TRUE(ends_with(error_of("get_body_on_frame_info(0, 0, 0)"),
                        "Frame index 0 out of range " + std::to_string(current) + "\n"));

  set_option(OPTION_REPLAYCACHE, 1);
  alloc_replay_cache();
  ASSERT_NE(replay_cache_frame(0), nullptr);
  clear_replay_cache();
  start_local_match();
  step_frames(6);
  const int last = get_game_state()->match_frame;
  ASSERT_GT(last, 0);
  ReplayCacheFrame *f = replay_cache_frame(last);
  f->bruises[1][BODY_L_FOOT] = 2.5f;
  f->bruises[1][NUM_BODIES + JOINT_L_KNEE] = 1.25f;
  CachedJointState &c = f->joint_states[1][JOINT_L_KNEE];
  const double angular[3] = {3, 4, 0}, linear[3] = {0, 0, 2};
  std::memcpy(c.angular_velocity, angular, sizeof angular);
  std::memcpy(c.linear_velocity, linear, sizeof linear);
  c.feedback[0] = 1;
  c.feedback[1] = 9;
  c.feedback[2] = 4;
  c.dismember_threshold = 100;
  c.fracture_threshold = 50;
  const std::string at = std::to_string(last);
  EXPECT_EQ(number("get_body_on_frame_info(1, BODYPARTS.L_FOOT, " + at + ").damage"), 2.5);
  run("knee = get_joint_on_frame_info(1, JOINTS.L_KNEE, " + at + ")");
  EXPECT_EQ(eval("knee.damage .. ' ' .. knee.speed .. ' ' .. knee.torque .. ' ' .. knee.dm_damage .. "
                 "' ' .. knee.dm_health .. ' ' .. knee.fract_health"),
            "1.25 5 2 9 100 50");
  const std::string next = std::to_string(last + 1);
  chat.clear();
  EXPECT_TRUE(ends_with(error_of("get_body_on_frame_info(1, 0, " + next + ")"),
                        "Frame index " + next + " out of range " + at + "\n"));
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].text, "Frame index " + next + " out of range " + at + "\n");
  EXPECT_NE(error_of("get_joint_on_frame_info(0, 0, -1)"), "");
  // Past the cache's last frame even when the match ran longer.
  get_game_state()->match_frame = REPLAY_CACHE_FRAMES + 10;
  EXPECT_TRUE(ends_with(error_of("get_body_on_frame_info(0, 0, " + std::to_string(REPLAY_CACHE_FRAMES) + ")"),
                        "out of range " + std::to_string(REPLAY_CACHE_FRAMES + 10) + "\n"));
  // A broken joint reads zeros beside its damage.
  get_game_state()->match_frame = last;
  players[1].joint_state[JOINT_L_KNEE].break_state = BREAK_FRACTURED;
  run("knee = get_joint_on_frame_info(1, JOINTS.L_KNEE, " + at + ")");
  EXPECT_EQ(eval("knee.damage .. ' ' .. knee.speed .. ' ' .. knee.dm_health"), "1.25 0 0");
  free_replay_cache();
}

// ---- appearance ----

TEST_F(LuaFighterTest, CustomisationColoursReachTheRecord) {
  const CustomsRecord &c = players[1].customs;
  ASSERT_EQ(run("set_blood_color(1, 3) set_ground_impact_color(1, 4) set_timex_color(1, 5) "
                "set_torso_color(1, 6) set_body_color(1, 20, 7) set_joint_color(1, 8, 9) "
                "set_selected_joint_force_color(1, 20, 10) set_ghost_color(1, 11)"),
            "");
  EXPECT_EQ(c.blood_colour, 3);
  EXPECT_EQ(c.impact_colour, 4);
  EXPECT_EQ(c.time_colour, 5);
  for (int b : {1, 2, 5, 8}) EXPECT_EQ(c.BODCOL[b], 6) << b;
  EXPECT_EQ(c.BODCOL[0], 0);
  EXPECT_EQ(c.BODCOL[20], 7);
  EXPECT_EQ(c.RELCOL[19], 8);
  EXPECT_EQ(c.FORCOL[0], 9);
  EXPECT_EQ(c.FORCOL[20], 10);
  // The ghost colour belongs to fighter 1's ghost copy, record 3.
  EXPECT_EQ(players[3].customs.ghost_colour, 11);
  EXPECT_EQ(eval("get_joint_color(1, 19).joint.relax .. get_joint_color(1, 19).joint.force"), "89");

  // Hair colour needs an enabled strand.
  ASSERT_EQ(run("set_hair_color(1, 12)"), "");
  EXPECT_EQ(c.hair_colour, 0);
  ASSERT_EQ(run("set_hair_settings(1, 3, 1, 8, 0, 0, 0, 10, 5, 999, 10, 4, 30, 20, -7, 10, 0, 50)"), "");
  EXPECT_EQ(players[1].customs.hair[3].ints[7], 999);  // unclamped
  EXPECT_EQ(players[1].customs.hair[3].ints[12], -7);
  HairSlot expected{};
  const int values[HAIR_PARAMS] = {1, 8, 0, 0, 0, 10, 5, 999, 10, 4, 30, 20, -7, 10, 0, 50};
  for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(&expected, i, values[i]);
  EXPECT_EQ(std::memcmp(&expected, &players[1].customs.hair[3], sizeof expected), 0);
  ASSERT_EQ(run("set_hair_color(1, 12)"), "");
  EXPECT_EQ(c.hair_colour, 12);

  run("red = get_color_info(2)");
  float rgb[3];
  get_colour_rgb(2, rgb);
  char name[COLOUR_NAME_SIZE];
  get_colour_name(2, name);
  EXPECT_EQ(eval("red.name"), name);
  EXPECT_EQ(number("red.r"), rgb[0]);
  EXPECT_EQ(number("red.b"), rgb[2]);
}

TEST_F(LuaFighterTest, GradientsHighlightsAndTints) {
  Player &p = players[0];
  ASSERT_EQ(run("indicate_joint(0, 4, 1)"), "");
  float on[3], off[3];
  get_colour_rgb(11, on);
  get_colour_rgb(23, off);
  EXPECT_EQ(std::memcmp(p.joint_highlight[4], on, sizeof on), 0);
  ASSERT_EQ(run("indicate_joint(0, 4, 0)"), "");
  EXPECT_EQ(std::memcmp(p.joint_highlight[4], off, sizeof off), 0);

  ASSERT_EQ(run("set_gradient_color(0, 2, 4)"), "");
  for (int b = 0; b < NUM_BODIES; b++) {
    const bool kept = b == 0 || b == 1 || b == 2 || b == 5 || b == 8;
    EXPECT_EQ(p.customs.GRADCOL1[b], kept ? 0 : 2) << b;
    EXPECT_EQ(p.customs.GRADCOL2[b], kept ? 0 : 4) << b;
    EXPECT_EQ(p.body_tint[b][0], kept ? 0.0f : 1.0f) << b;
  }
  // Two equal colours tint the bodies in that colour.
  ASSERT_EQ(run("set_gradient_color(0, 4, 4)"), "");
  float blue[3];
  get_colour_rgb(4, blue);
  EXPECT_EQ(std::memcmp(p.body_tint[19], blue, sizeof blue), 0);
  // The pair of body 0 changes nothing.
  p.customs.GRADCOL1[0] = 6;
  p.customs.GRADCOL2[0] = 7;
  ASSERT_EQ(run("set_gradient_color(0, 6, 7)"), "");
  EXPECT_EQ(p.customs.GRADCOL1[19], 4);

  ASSERT_EQ(run("set_gradient_primary_color(0, 9) set_gradient_secondary_color(0, 10)"), "");
  EXPECT_EQ(p.customs.GRADCOL1[3], 9);
  EXPECT_EQ(p.customs.GRADCOL2[20], 10);
  EXPECT_EQ(p.customs.GRADCOL1[5], 0);

  // No renderer: no texture loads.
  EXPECT_EQ(number("set_body_texture(0, 3)"), 3);
  EXPECT_EQ(number("get_head_info(0)"), 0);
}

// Fighter 0's trails, each with room for 8 segments, shown by the test's buffers.
void use_trails(TrailBuffer (&trails)[TRAIL_LIMBS]) {
  for (int i = 0; i < TRAIL_LIMBS; i++) {
    trails[i].allocate(8, 50);
    trails[i].enabled = true;
    limb_trails[0][i] = &trails[i];
  }
}

TEST_F(LuaFighterTest, TrailsShowHideRecolourAndTakeSegments) {
  TrailBuffer trails[TRAIL_LIMBS];
  use_trails(trails);
  // The first point only starts the trail; the second makes a quad.
  ASSERT_EQ(run("add_trail_particle(0, 2, 0, 0, 1, 0, 0, 0) add_trail_particle(0, 2, 1, 0, 1, 1, 0, 0)"), "");
  EXPECT_EQ(trails[2].free_count(), 7);
  EXPECT_EQ(trails[3].free_count(), 8);
  trails[2].age(0);
  ASSERT_EQ(trails[2].live_count(), 1);

  ASSERT_EQ(run("set_trail_color(0, 0)"), "");
  for (const TrailBuffer &t : trails) EXPECT_FALSE(t.shown);
  ASSERT_EQ(run("set_separate_trail_color(0, 2, 2)"), "");
  float red[3];
  get_colour_rgb(2, red);
  EXPECT_TRUE(trails[2].shown);
  EXPECT_FALSE(trails[1].shown);
  EXPECT_EQ(trails[2].vertices()[0].r, red[0]);
  EXPECT_EQ(trails[2].vertices()[3].g, red[1]);
  ASSERT_EQ(run("set_separate_trail_color_2(0, 2, 0.25, 0.5, 0.75, 1)"), "");
  EXPECT_EQ(trails[2].vertices()[3].b, 0.75f);
  ASSERT_EQ(run("set_trail_color(0, 4)"), "");
  for (const TrailBuffer &t : trails) EXPECT_TRUE(t.shown);

  const float tip[4] = {0.5f, 0.25f, 0.125f, 0.6f}, root[4] = {1, 1, 1, 0.15f};
  trails[0].set_colours(tip, root);
  trails[1].texture = reinterpret_cast<Texture *>(&trails[1]);  // textured: reads white
  run("shop = set_kelmshop(0)");
  EXPECT_EQ(eval("shop.lh_trail_r .. ' ' .. shop.lh_trail_g .. ' ' .. shop.lh_trail_a"), "0.5 0.25 0.60000002384186");
  EXPECT_EQ(eval("shop.rh_trail_r .. shop.rh_trail_a"), "11");
  trails[1].texture = nullptr;
  players[0].customs.blood_colour = 20;
  players[0].customs.BODCOL[1] = 21;
  EXPECT_EQ(eval("shop.blood_color"), "0");  // read when asked, not kept
  EXPECT_EQ(eval("set_kelmshop(0).blood_color .. ' ' .. set_kelmshop(0).torso_color"), "20 21");
}

// A trail keeps its colour and draws its segments every frame: a NaN or an infinity
// is refused with the usage text, and the trail stays as it was.
TEST_F(LuaFighterTest, TrailValuesThatAreNotFiniteAreRefused) {
  TrailBuffer trails[TRAIL_LIMBS];
  use_trails(trails);
  ASSERT_EQ(run("set_separate_trail_color_2(0, 2, 0.25, 0.5, 0.75, 1)"), "");
  const float blue = trails[2].vertices()[3].b;
  const int free_count = trails[2].free_count();
  for (const char *call : {"set_separate_trail_color_2(0, 2, 0/0, 0.5, 0.75, 1)",
                           "set_separate_trail_color_2(0, 2, 0.25, 1/0, 0.75, 1)",
                           "add_trail_particle(0, 2, 0/0, 0, 1, 0, 0, 0)",
                           "add_trail_particle(0, 2, 0, 0, 1, 0, 0, -1/0)",
                           "add_trail_particle(0, 2, 0, 0, 1e300, 0, 0, 0)"}) {
    chat.clear();
    const std::string error = error_of(call);
    EXPECT_NE(error.find("Usage: "), std::string::npos) << call << " -> " << error;
    EXPECT_EQ(trails[2].vertices()[3].b, blue) << call;
    EXPECT_EQ(trails[2].free_count(), free_count) << call;
  }
}

// Fighters 2 and 3 (a game whose four records all hold fighters) have no trails, no
// hair objects and no ghost copies; their disqualification names no winner.
TEST_F(LuaFighterTest, FightersTwoAndThreeOfAFourFighterGame) {
  get_game_state()->num_players = 4;
  EXPECT_EQ(run("set_trail_color(3, 2) set_separate_trail_color(2, 1, 2) "
                "add_trail_particle(3, 0, 0, 0, 0, 1, 1, 1) reset_hair(2) reset_hair(3) "
                "set_ghost_color(3, 4) shop = set_kelmshop(3)"),
            "");
  EXPECT_EQ(eval("shop.rl_trail_r"), "1");
  ASSERT_EQ(run("set_dq(3)"), "");
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->winners[0], -1);
  EXPECT_EQ(gs->winners[1], -1);
  EXPECT_EQ(players[3].disqualified, 1);
  EXPECT_NE(error_of("get_joint_pos(4, 0)"), "");
}

// A hostile script: every fighter function over bad indices, limits, huge counts,
// NaN, infinities and wrong types inside pcall; then the game steps on.
TEST_F(LuaFighterTest, AHostileScriptGetsErrorsAndTheGameStepsOn) {
  std::ifstream in(std::string(KELMORAD_SCRIPT_TEST_DATA) + "/data/hostile_fighters.lua");
  ASSERT_TRUE(in.good());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  get_rules()->flags = RULE_FLAG_FRACTURE | RULE_FLAG_DISMEMBERMENT;
  lua_newtable(L());
  int i = 1;
  for (const std::string &name : fighter_api_names()) {
    lua_pushstring(L(), name.c_str());
    lua_rawseti(L(), -2, i++);
  }
  lua_setglobal(L(), "FIGHTER_API");
  ASSERT_EQ(run(text), "");
  EXPECT_GT(number("hostile_calls"), 5000);
  EXPECT_GT(number("hostile_errors"), 1000);
  // The game steps on from where the script left it (its set_dq ended the match:
  // the physics is made to run all the same), then from a new start.
  get_game_state()->game_over = 0;
  step_frames(100);
  start_local_match();
  step_frames(100);
  for (int f = 0; f < 2; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *p = dBodyGetPosition(players[f].body[b]);
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << f << " " << b;
    }
  }
}

}  // namespace

}  // namespace test_lua_fighter_api
