// Starting games: when the world is rebuilt and when it is only reset, the built-in
// world and named mods (missing, unsafe, reloaded), RPG bodies, teams, what a start
// leaves behind for the planning phase, the mod editor's start, the match restart,
// and a whole local match played from init_new_game through the driver's step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/bout.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/game_starts.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/hooks.h"
#include "sim/joints.h"
#include "sim/match_end.h"
#include "sim/new_game.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rules.h"
#include "sim/selection.h"
#include "sim/step.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/test_env.h"

namespace {

// ---- recording fakes of the upward calls ----

struct Calls {
  // Entry i of chat and entry i of chat_types belong to the same message, because fake_chat
  // appends to both in one call.
  std::vector<std::string> chat;
  std::vector<int> chat_types;
  std::vector<std::string> mods_opened;
  std::vector<std::string> rpg_mods_opened;
  std::vector<float> camera_angles;
  std::vector<std::string> order;  // the calls whose order matters
  // Zero means the mod was opened and nonzero means it could not be. The fixture sets 1, so a
  // named mod is missing unless a test asks for 0; a plain Calls{} leaves 0, which is success.
  int open_mod_result;
  int open_rpg_result;
  int finish;
  int customs_mode;
  int connected;
  int camera;
  int benchmark;
};
// The hooks are plain function pointers and cannot carry a test's state, so the fakes record into
// this one global. SetUp replaces it as a whole, so nothing recorded by an earlier test is
// counted.
Calls calls;

void fake_chat(const char *text, int type) {
  calls.chat.emplace_back(text);
  calls.chat_types.push_back(type);
}
int fake_open_mod(const char *name) {
  calls.mods_opened.emplace_back(name);
  return calls.open_mod_result;
}
int fake_open_rpg_mod(int, const char *name) {
  calls.rpg_mods_opened.emplace_back(name);
  return calls.open_rpg_result;
}
// Hands back the default definition, so a mod that opens is built with the standard bodies and no
// mod data is needed. The counter shows whether a start got as far as finishing a mod's world.
WorldDef *fake_finish() {
  calls.finish++;
  return get_default_world_def();
}
void note(const char *what) { calls.order.emplace_back(what); }
void fake_clear_replay_cache() { note("clear_replay_cache"); }
void fake_set_match_over(int) { note("set_match_over"); }
void fake_customs(int mode) {
  calls.customs_mode = mode;
  note("apply_all_customs");
}
void fake_cache_joint_states(int) { note("cache_joint_states"); }
void fake_match_begin() { note("match_begin"); }
void fake_select_sound() { note("select_sound"); }
void fake_kiai() { note("kiai"); }
// Clears connected as well as noting the call, so a later query through net_is_connected sees the
// connection gone.
void fake_disconnect() {
  note("net_disconnect");
  calls.connected = 0;
}
void fake_beginner_off() { note("beginner_off"); }
int fake_connected() { return calls.connected; }
int fake_camera_mode() { return calls.camera; }
void fake_camera_view(float angle) { calls.camera_angles.push_back(angle); }
int fake_benchmark() { return calls.benchmark; }
void fake_reset_hair() { note("reset_all_hair"); }

// ---- helpers ----

int world_marker;

// Tags the standing world: a rebuilt world does not carry the tag.
void tag_world() { dWorldSetData(get_world(), &world_marker); }
// The tag is needed because comparing world ids would not be enough: a destroyed world's address
// may be handed out again. ODE gives a new world no user data, so finding the marker's address
// proves that it is the same world.
bool world_was_kept() { return dWorldGetData(get_world()) == &world_marker; }

void set_mod(RuleSet *rules, const char *mod) { n_strncpyz(rules->mod, mod, RULE_TEXT_SIZE); }

// A snapshot of raw values meant for memcmp, so two poses match only when they agree bit for bit,
// without a tolerance. Positions hold three values per body although ODE vectors have a fourth,
// unused element, which would add noise to the comparison.
struct Pose {
  dReal pos[MAX_FIGHTERS][NUM_BODIES][3];
  dReal quat[MAX_FIGHTERS][NUM_BODIES][4];
  dReal vel[MAX_FIGHTERS][NUM_BODIES][6];
};

// Reads each body of each fighter record straight from ODE, so a world with those bodies must
// stand before this is called.
Pose capture_pose() {
  Pose p;
  memset(&p, 0, sizeof p);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      dBodyID body = players[f].body[b];
      memcpy(p.pos[f][b], dBodyGetPosition(body), sizeof p.pos[f][b]);
      memcpy(p.quat[f][b], dBodyGetQuaternion(body), sizeof p.quat[f][b]);
      // Slots 0 to 2 take the linear velocity and slots 3 to 5 the angular one, so a single
      // comparison of vel covers both.
      memcpy(p.vel[f][b], dBodyGetLinearVel(body), 3 * sizeof(dReal));
      memcpy(p.vel[f][b] + 3, dBodyGetAngularVel(body), 3 * sizeof(dReal));
    }
  }
  return p;
}

class NewGameTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The hooks are saved after the base set-up and before they are replaced, so TearDown puts
    // back exactly what the base left. Starting from an empty SimHooks means that a hook not
    // assigned below stays unset instead of reaching code from another test.
    saved_hooks_ = sim_hooks;
    sim_hooks = SimHooks{};
    calls = Calls{};
    calls.open_mod_result = 1;
    calls.open_rpg_result = 1;
    sim_hooks.chat_print = fake_chat;
    sim_hooks.open_mod = fake_open_mod;
    sim_hooks.open_rpg_mod = fake_open_rpg_mod;
    sim_hooks.finish_world_definition = fake_finish;
    sim_hooks.clear_replay_cache = fake_clear_replay_cache;
    sim_hooks.set_match_over = fake_set_match_over;
    sim_hooks.apply_all_customs = fake_customs;
    sim_hooks.cache_joint_states = fake_cache_joint_states;
    sim_hooks.lua_hook_match_begin = fake_match_begin;
    sim_hooks.play_select_player_sound = fake_select_sound;
    sim_hooks.play_kiai_sounds = fake_kiai;
    sim_hooks.net_disconnect = fake_disconnect;
    sim_hooks.net_is_connected = fake_connected;
    sim_hooks.beginner_option_off = fake_beginner_off;
    sim_hooks.camera_mode = fake_camera_mode;
    sim_hooks.reset_camera_view = fake_camera_view;
    sim_hooks.benchmark_option = fake_benchmark;
    sim_hooks.reset_all_hair = fake_reset_hair;

    // Rule records, keep flags and the loaded mod outlive a simulation reset.
    for (RuleSet *r : {get_rules(), get_mod_rules(), get_local_rules(), get_game_start_rules()}) {
      // Zeroes the records byte by byte, padding included, because tests compare whole records
      // with memcmp and expect a single changed byte to force a rebuild.
      memset(static_cast<void *>(r), 0, sizeof *r);
    }
    // A keep flag left set would make a start take that rule from the mod instead of from the
    // rules passed in, so both sets begin at zero.
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
    loaded_mod_name[0] = '\0';
    mod_load_failed = 0;
    clear_bouts();
    // Must come after the records are zeroed, or the preset would be wiped. Only the local rules
    // receive it; the rules in force stay zero, so the first start of a test sees a difference and
    // builds its world.
    apply_rule_preset(0, get_local_rules());
    get_local_state()->replay_mode = 0;
  }
  void TearDown() override {
    sim_hooks = saved_hooks_;
    loaded_mod_name[0] = '\0';
    mod_load_failed = 0;
    clear_bouts();
  }

  // A local game with the local rules, as the game starts run it.
  static void start_local() { init_new_game(0, 0, get_local_rules(), 0); }

  SimHooks saved_hooks_{};
};

// ---- rebuild or reset ----

TEST_F(NewGameTest, IdenticalOfflineRestartResetsTheWorldInsteadOfRebuildingIt) {
  start_local();
  tag_world();
  // The pose straight after a start is the reference that the second start has to reproduce
  // exactly.
  const Pose fresh = capture_pose();

  // A match that left everything behind: a lost arm, a grab, a disqualification,
  // points, hit values, fault timers and impact records.
  GameState *gs = get_game_state();
  // A start leaves the ghost preview running with the real fighters waiting, so the preview is
  // ended and the pause lifted before real frames are stepped. Thirty frames then carry the bodies
  // away from their starting places, which gives the later pose comparison something to detect.
  end_ghost_preview();
  gs->game_paused = 0;
  for (int i = 0; i < 30; i++) step_frame();
  dismember_joint(1, JOINT_R_SHOULDER);
  const double at[3] = {0, 0, 1};
  ASSERT_EQ(create_grab_joint(0, 1, BODY_R_HAND, BODY_HEAD, at), 0);
  ASSERT_NE(players[0].grab_joint[BODY_R_HAND], nullptr);
  players[1].disqualified = 1;
  players[1].dq_state[0] = 7;
  players[1].dq_state[2] = 9;
  // Both lists are indexed by fighter, with -1 where the fighter is not in the list: here fighter
  // 0 wins and fighter 1 loses. This is why a cleared result is checked as -1 further down.
  const int winners[2] = {0, -1}, losers[2] = {-1, 1};
  set_match_result(RESULT_DISQUALIFIED, winners, losers);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    players[f].score = 123.5f;
    players[f].injury = 99.0f;
    players[f].hit_values()[5] = 0.75f;
    // The last part is set as well as one in the middle, so a clear that stops short of the end of
    // the array is noticed.
    players[f].hit_values()[NUM_PARTS - 1] = 0.5f;
  }
  impact_count = 3;
  // Index 2 is the last record covered by a count of 3. Setting it shows that the reset wipes the
  // records themselves and does not merely put the count back to zero.
  impact_records[2].part1 = 7;
  ASSERT_EQ(gs->game_over, 1);

  start_local();

  EXPECT_TRUE(world_was_kept());
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    const Player &p = players[f];
    for (int j = 0; j < NUM_JOINTS; j++) {
      const JointDef &def = joint_definition_table[j];
      // A severed joint has to be attached to its two bodies again, in the order of the definition
      // table. Checking each joint also catches a reset that repairs the broken one but swaps or
      // loses another.
      EXPECT_EQ(dJointGetBody(p.joint[j], 0), p.body[def.body_a]) << f << " " << j;
      EXPECT_EQ(dJointGetBody(p.joint[j], 1), p.body[def.body_b]) << f << " " << j;
      EXPECT_EQ(p.joint_state[j].break_state, 0);
    }
    for (int b = 0; b < NUM_BODIES; b++) EXPECT_EQ(p.grab_joint[b], nullptr);
    EXPECT_EQ(p.score, 0.0f);
    EXPECT_EQ(p.injury, 0.0f);
    for (int k = 0; k < NUM_PARTS; k++) EXPECT_EQ(players[f].hit_values()[k], 0.0f);
    EXPECT_EQ(p.disqualified, 0);
    EXPECT_EQ(p.dq_state[0], 0);
    EXPECT_EQ(p.dq_state[2], 0);
  }
  EXPECT_EQ(impact_count, 0);
  const ImpactRecord zero{};
  // Compares whole records with a value-initialised one, so a field left over from the match shows
  // up even if it is not named here.
  for (const ImpactRecord &r : impact_records) EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0);
  EXPECT_EQ(gs->result_frame, -1);
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(gs->winners[0], -1);
  EXPECT_EQ(gs->losers[1], -1);
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->match_frame, 0);

  const Pose reset = capture_pose();
  EXPECT_EQ(memcmp(reset.pos, fresh.pos, sizeof fresh.pos), 0);
  EXPECT_EQ(memcmp(reset.quat, fresh.quat, sizeof fresh.quat), 0);
  EXPECT_EQ(memcmp(reset.vel, fresh.vel, sizeof fresh.vel), 0);
}

TEST_F(NewGameTest, OneChangedRuleByteRebuilds) {
  start_local();
  tag_world();
  // The control case: with nothing changed the world is kept, so a rebuild in the loop below can
  // be blamed on the changed byte.
  start_local();
  ASSERT_TRUE(world_was_kept());

  // Each of these is one byte of the record.
  struct Change {
    const char *what;
    // Captureless lambdas convert to this plain pointer. On a little-endian machine the first
    // change turns 500 into 501. The mod change writes behind the terminator of "classic", so the
    // name still reads the same and only a byte comparison of the record can see it.
    void (*apply)(RuleSet *);
  } changes[] = {
      {"matchframes", [](RuleSet *r) { reinterpret_cast<uint8_t *>(&r->matchframes)[0] ^= 1; }},
      {"mod", [](RuleSet *r) { r->mod[RULE_TEXT_SIZE - 2] = 'x'; }},
      {"engage_explicit", [](RuleSet *r) { r->engage_explicit ^= 1; }},
      {"maxcontacts", [](RuleSet *r) { reinterpret_cast<uint8_t *>(&r->maxcontacts)[3] ^= 0x40; }},
  };
  for (const Change &c : changes) {
    // The tag is set anew on each round because the rebuild being tested for removes it.
    tag_world();
    c.apply(get_local_rules());
    start_local();
    EXPECT_FALSE(world_was_kept()) << c.what;
    // The rules in force came back: the same start again keeps the world.
    tag_world();
    start_local();
    EXPECT_TRUE(world_was_kept()) << c.what;
  }
}

TEST_F(NewGameTest, OnlineRpgAndMissingWorldAlwaysRebuild) {
  start_local();
  tag_world();
  init_new_game(1, 0, get_local_rules(), 0);
  EXPECT_FALSE(world_was_kept()) << "online";
  EXPECT_EQ(get_local_state()->game_type, 1);

  start_local();
  tag_world();
  get_local_rules()->rpg = 1;
  start_local();
  EXPECT_FALSE(world_was_kept()) << "rpg";
  tag_world();
  // The rules are now identical to those of the start before, so this rebuild comes from the RPG
  // flag itself and not from a difference in the rules.
  start_local();
  EXPECT_FALSE(world_was_kept()) << "rpg again";
  get_local_rules()->rpg = 0;
  start_local();

  // A game must not reset a world that is not there.
  destroy_world();
  // The rules equal those in force, which would normally lead to a reset. The missing world has to
  // be noticed first, since a reset would work on bodies that no longer exist.
  start_local();
  ASSERT_TRUE(world_exists());
  // Two fighters and a ghost for each of them.
  EXPECT_EQ(built_fighter_count, 4);
}

// ---- mods ----

TEST_F(NewGameTest, BuiltInWorldNamesNeverOpenAModAndSetVersion12) {
  for (const char *name : {"", "0", "classic", "default", "classic.kmm", "default.kmm"}) {
    get_local_state()->mod_version = 10;
    // Pretends that another mod is loaded, so each of the names counts as a new mod. That is what
    // brings in the preset, which in turn replaces the 77 match frames set below with 500.
    n_strncpyz(loaded_mod_name, "aikido.kmm", LOADED_MOD_NAME_SIZE);
    set_mod(get_local_rules(), name);
    get_local_rules()->matchframes = 77;
    tag_world();
    start_local();
    EXPECT_FALSE(world_was_kept()) << name;
    // The list is not cleared between rounds, so this also covers the names tried before.
    EXPECT_TRUE(calls.mods_opened.empty()) << name;
    EXPECT_EQ(get_local_state()->mod_version, MOD_VERSION_CURRENT) << name;
    // A new mod name brings the offline preset, which names the built-in world.
    EXPECT_STREQ(get_local_rules()->mod, "classic") << name;
    EXPECT_EQ(get_local_rules()->matchframes, 500) << name;
    EXPECT_STREQ(loaded_mod_name, "classic") << name;
  }
}

TEST_F(NewGameTest, PresetOnlyWhenTheModDiffersFromTheLoadedOne) {
  start_local();
  ASSERT_STREQ(loaded_mod_name, "classic");
  get_local_rules()->matchframes = 77;  // differs: rebuild, but the same mod
  start_local();
  // With the preset applied this would be 500 again. The 77 surviving shows that the change caused
  // a rebuild without resetting the player's own rules.
  EXPECT_EQ(get_local_rules()->matchframes, 77);
  EXPECT_EQ(get_rules()->matchframes, 77);
  EXPECT_EQ(get_game_start_rules()->matchframes, 77);
  EXPECT_EQ(memcmp(get_rules(), get_local_rules(), sizeof(RuleSet)), 0);
}

TEST_F(NewGameTest, ReplayKeepsModVersionButLocalGameSetsIt) {
  get_local_state()->replay_mode = 1;
  get_local_state()->mod_version = 10;
  RuleSet replay_rules;
  // Copied with memcpy because the rules are compared byte by byte, and plain assignment need not
  // carry padding bytes over.
  memcpy(static_cast<void *>(&replay_rules), get_local_rules(), sizeof replay_rules);
  replay_rules.matchframes = 300;
  init_new_game(0, 1, &replay_rules, 1);
  // Version 10 stands for an older mod that the replay was made with; a local start would have
  // overwritten it with the current version.
  EXPECT_EQ(get_local_state()->mod_version, 10);
  EXPECT_EQ(get_local_state()->replay_mode, 1);
}

TEST_F(NewGameTest, MissingModOfflineFallsBackToTheDefaultWorldOnce) {
  set_mod(get_local_rules(), "missing.kmm");
  start_local();

  // The sequence is one attempt to open, one message, and then the default world under the name
  // "classic". Because the local rules are renamed too, the next start no longer asks for the
  // missing mod.
  ASSERT_EQ(calls.mods_opened, std::vector<std::string>{"missing.kmm"});
  EXPECT_EQ(calls.finish, 0);
  EXPECT_EQ(get_world_def()->bodies[0], get_default_world_def()->bodies[0]);
  ASSERT_EQ(calls.chat, std::vector<std::string>{"Unable to load mod missing.kmm"});
  EXPECT_EQ(calls.chat_types[0], 4);
  EXPECT_EQ(mod_load_failed, 1);
  EXPECT_STREQ(get_local_rules()->mod, "classic");
  EXPECT_STREQ(get_rules()->mod, "classic");
  EXPECT_STREQ(loaded_mod_name, "classic");

  // The failed flag rebuilds even identical rules; the built-in world then stands.
  tag_world();
  start_local();
  EXPECT_FALSE(world_was_kept());
  EXPECT_EQ(calls.mods_opened.size(), 1u);
  EXPECT_EQ(calls.chat.size(), 1u);
}

TEST_F(NewGameTest, FailureMessageOnlyWhenTheRulesChanged) {
  set_mod(get_local_rules(), "missing.kmm");
  start_local();
  ASSERT_EQ(calls.chat.size(), 1u);
  // Online the rules keep the mod's name; the same rules again retry the mod
  // without a second message.
  RuleSet online;
  memcpy(static_cast<void *>(&online), get_local_rules(), sizeof online);
  set_mod(&online, "missing.kmm");
  // Here the name differs from the "classic" now in force, so the rules count as changed and the
  // second message is due.
  init_new_game(1, 0, &online, 1);
  EXPECT_EQ(calls.chat.size(), 2u);
  EXPECT_STREQ(online.mod, "missing.kmm");
  init_new_game(1, 0, &online, 1);
  // Three starts make three attempts to open, but only the first two came with changed rules, so
  // the message count stays at 2.
  EXPECT_EQ(calls.mods_opened.size(), 3u);
  EXPECT_EQ(calls.chat.size(), 2u);
  EXPECT_EQ(mod_load_failed, 1);
}

TEST_F(NewGameTest, UnsafeModNamesActExactlyLikeMissingModsUnopened) {
  for (const char *name : {"../x", "/etc/passwd", "a/../b", ".hidden", "sub//x", "bad name"}) {
    calls = Calls{};
    // With a file layer that would succeed, the fallback can only come from the check of the name
    // itself, made before the open call.
    calls.open_mod_result = 0;  // a file layer that would open anything
    // Each name starts without the failure of the one before it, so the flag checked below was set
    // by this start.
    mod_load_failed = 0;
    set_mod(get_local_rules(), name);
    start_local();
    EXPECT_TRUE(calls.mods_opened.empty()) << name;
    EXPECT_EQ(calls.chat, std::vector<std::string>{std::string("Unable to load mod ") + name}) << name;
    EXPECT_EQ(mod_load_failed, 1) << name;
    EXPECT_STREQ(get_local_rules()->mod, "classic") << name;
    EXPECT_EQ(get_world_def()->bodies[0], get_default_world_def()->bodies[0]) << name;
  }
}

TEST_F(NewGameTest, NamedModOpensOnceOfflineAndReloadsOnlineAndAfterAReplay) {
  calls.open_mod_result = 0;
  set_mod(get_local_rules(), "aikido.kmm");
  start_local();
  ASSERT_EQ(calls.mods_opened.size(), 1u);
  EXPECT_EQ(calls.finish, 1);
  EXPECT_EQ(mod_load_failed, 0);
  EXPECT_STREQ(loaded_mod_name, "aikido.kmm");
  EXPECT_STREQ(get_local_rules()->mod, "aikido.kmm");

  // Offline, other rules of the same mod keep the world.
  tag_world();
  get_local_rules()->matchframes = 250;
  start_local();
  EXPECT_TRUE(world_was_kept());
  EXPECT_EQ(calls.mods_opened.size(), 1u);
  EXPECT_EQ(get_rules()->matchframes, 250);

  // A replay's own start of the same mod keeps the world too, but marks it.
  RuleSet replay_rules;
  memcpy(static_cast<void *>(&replay_rules), get_local_rules(), sizeof replay_rules);
  replay_rules.matchframes = 300;
  get_local_state()->replay_mode = 1;
  init_new_game(0, 1, &replay_rules, 1);
  EXPECT_EQ(calls.mods_opened.size(), 1u);
  // The single space matches no mod name used here, so the next start takes the mod as not loaded
  // and opens it again, even though its world still stands.
  EXPECT_STREQ(loaded_mod_name, " ");
  EXPECT_EQ(get_local_rules()->matchframes, 250);  // from_server: local rules untouched

  // The next start of the same rules reloads the mod.
  get_local_state()->replay_mode = 0;
  // These are the very rules that the replay ran with, so the reload counted below comes from the
  // mark in loaded_mod_name and not from changed rules.
  init_new_game(0, 0, &replay_rules, 1);
  EXPECT_EQ(calls.mods_opened.size(), 2u);
  EXPECT_STREQ(loaded_mod_name, "aikido.kmm");

  // Online every start reloads.
  init_new_game(1, 0, &replay_rules, 1);
  init_new_game(1, 0, &replay_rules, 1);
  // Two opens before, plus one for each of the two online starts, the second of which had
  // identical rules.
  EXPECT_EQ(calls.mods_opened.size(), 4u);
}

TEST_F(NewGameTest, LongestModNameIsLoadedWhole) {
  calls.open_mod_result = 0;
  // One character short of the field, which leaves room for the terminator: the longest name a
  // record can hold as a proper string.
  const std::string longest(RULE_TEXT_SIZE - 1, 'm');
  set_mod(get_local_rules(), longest.c_str());
  start_local();
  ASSERT_EQ(calls.mods_opened, std::vector<std::string>{longest});
  EXPECT_EQ(std::string(loaded_mod_name), longest);
  // A record whose mod field runs to its end is read no further.
  memset(get_local_rules()->mod, 'n', RULE_TEXT_SIZE);
  start_local();
  EXPECT_EQ(calls.mods_opened.back(), std::string(RULE_TEXT_SIZE - 1, 'n'));
}

TEST_F(NewGameTest, ModWorldBuiltForOtherFighterCountIsNotKept) {
  calls.open_mod_result = 0;
  set_mod(get_local_rules(), "aikido.kmm");
  start_local();
  ASSERT_EQ(built_fighter_count, 4);
  // Offline, a named mod normally keeps its world when other rules change. One fighter needs 2
  // built records instead of 4, so this change has to reopen the mod and build again.
  get_local_rules()->numplayers = 1;
  start_local();
  EXPECT_EQ(calls.mods_opened.size(), 2u);
  EXPECT_EQ(get_game_state()->num_players, 1);
  EXPECT_EQ(built_fighter_count, 2);
  EXPECT_EQ(players[1].not_recorded, 1);  // record 1 is fighter 0's ghost now
}

// A mod reader that sets the mod's own gravity and dqflag rules.
int open_mod_with_rules(const char *name) {
  calls.mods_opened.emplace_back(name);
  // Written while the mod is being opened, so the values are already in the mod's rules when the
  // start decides which of them to keep.
  get_mod_rules()->gravity[2] = -20.0f;
  get_mod_rules()->dqflag = 2;
  return 0;
}

TEST_F(NewGameTest, KeptGravityAndDqflagComeFromTheModOfAServerGame) {
  sim_hooks.open_mod = open_mod_with_rules;
  for (int kept : {0, 1}) {
    RuleSet line;
    memcpy(static_cast<void *>(&line), get_local_rules(), sizeof line);
    set_mod(&line, "aikido.kmm");
    line.gravity[2] = -3.0f;
    line.dqflag = 5;
    line.matchframes = 321;
    // Set inside the loop because a live start clears the flags. With 0 the line's own -3 and 5
    // win; with 1 the mod's -20 and 2 replace them, and the unflagged 321 match frames come
    // through either way.
    rule_keep_flags[RULE_GRAVITY] = kept;
    rule_keep_flags[RULE_DQFLAG] = kept;
    init_new_game(1, 0, &line, 1);
    EXPECT_EQ(get_rules()->gravity[2], kept ? -20.0f : -3.0f) << kept;
    EXPECT_EQ(get_rules()->dqflag, kept ? 2 : 5) << kept;
    EXPECT_EQ(get_rules()->matchframes, 321) << kept;
    // The line's record holds the rules in force; the local rules are not touched.
    EXPECT_EQ(memcmp(&line, get_rules(), sizeof line), 0) << kept;
    EXPECT_EQ(get_local_rules()->matchframes, 500) << kept;
    // Keep flags are cleared at the end of a live start.
    EXPECT_EQ(rule_keep_flags[RULE_GRAVITY], 0);
    EXPECT_EQ(rule_keep_flags[RULE_DQFLAG], 0);
  }
}

// ---- RPG bodies ----

TEST_F(NewGameTest, RpgGameSizesFightersWithoutTouchingTheDefaultWorld) {
  start_local();
  const double default_mass = players[0].total_mass;
  const WorldDef *def = get_default_world_def();
  BodyDef *default_bodies = def->bodies[0];
  const float default_side = default_bodies[BODY_BREAST].sides[0];
  // A value of 150 shows up below as a side 1.5 times its default length. The mass has to more
  // than double, which a single factor of 1.5 would not reach.
  const int big[RPG_VALUE_COUNT] = {100, 0, 100, 150, 150, 150};
  ASSERT_EQ(set_rpg_record(0, big), 0);
  players[0].name[0] = '\0';
  n_strncpyz(players[0].name, "[clan]Hero", NAME_SIZE);
  get_local_rules()->rpg = 1;
  start_local();

  // The mod name comes from the player's name with the bracketed tag removed and the letters
  // lowered, so "[clan]Hero" opens "hero". Fighter 1 has no name of its own here and uses the
  // built-in "ziz".
  EXPECT_EQ(calls.rpg_mods_opened, (std::vector<std::string>{"hero", "ziz"}));
  EXPECT_STREQ(players[0].name, "[clan]Hero");
  EXPECT_STREQ(players[0].custom_name, "hero");
  EXPECT_EQ(memcmp(players[0].rpg, big, sizeof big), 0);
  EXPECT_EQ(players[1].rpg[3], 0);
  EXPECT_FLOAT_EQ(get_world_def()->bodies[0][BODY_BREAST].sides[0], default_side * 1.5f);
  EXPECT_GT(players[0].total_mass, 2 * default_mass);
  EXPECT_EQ(players[1].total_mass, default_mass);
  // The scaled bodies must live in a separate definition. If the default one were changed in
  // place, the next RPG start would scale it again and ordinary games would inherit the size.
  EXPECT_EQ(def->bodies[0], default_bodies);
  EXPECT_EQ(default_bodies[BODY_BREAST].sides[0], default_side);

  get_local_rules()->rpg = 0;
  start_local();
  EXPECT_EQ(players[0].total_mass, default_mass);
  const int none[RPG_VALUE_COUNT] = {};
  // Clears the record again, so the enlarged values are not left for another RPG game.
  set_rpg_record(0, none);
}

TEST_F(NewGameTest, UnsafeRpgModNamesAreNotOpened) {
  n_strncpyz(players[0].name, "..", NAME_SIZE);
  get_local_rules()->rpg = 1;
  start_local();
  // Only fighter 0's name is refused; the other fighter's mod is still opened.
  EXPECT_EQ(calls.rpg_mods_opened, std::vector<std::string>{"ziz"});
}

// ---- fighters, teams and what the start leaves for the planning phase ----

TEST_F(NewGameTest, TeamsOrderFightersAndColourThemBySlot) {
  RuleSet *rules = get_local_rules();
  rules->teams = 2;
  rules->team[0] = 1;
  rules->team[1] = 0;
  start_local();
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->num_teams, 2);
  EXPECT_EQ(gs->team_order[0], 1);
  EXPECT_EQ(gs->team_order[1], 0);
  // Records 0 and 2 are fighter 0 and its ghost, 1 and 3 are fighter 1 and its ghost. A ghost has
  // to carry the same colour as the fighter it previews.
  for (int record : {0, 2}) EXPECT_EQ(players[record].colour_index, 5) << record;
  for (int record : {1, 3}) EXPECT_EQ(players[record].colour_index_2, 3) << record;

  // A team number without a slot keeps the fighter's own colour; a huge team count
  // is no loop bound.
  rules->teams = 2000000000;
  rules->team[0] = 7;
  rules->team[1] = 3;
  start_local();
  // The odd team number is stored as given, and only the colour falls back to the fighter's own: 3
  // for fighter 0 and 6 for fighter 1.
  EXPECT_EQ(players[0].team, 7);
  EXPECT_EQ(players[0].colour_index, 3);
  EXPECT_EQ(players[1].colour_index, 6);
  EXPECT_EQ(gs->team_order[0], 1);
}

TEST_F(NewGameTest, OfflineStartLeavesFighterZeroPreviewedAndTheStageClean) {
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  // Leftovers of an earlier session are planted from here on. The open connection makes the
  // disconnect call observable, and the benchmark option makes the start record its starting time.
  calls.connected = 1;
  calls.benchmark = 1;
  n_strncpyz(ls->replay_author, "someone", sizeof ls->replay_author);
  n_strncpyz(ls->fight_name, "a fight", sizeof ls->fight_name);
  ls->editor_object = 3;
  rule_keep_flags[RULE_MATCHFRAMES] = 1;
  get_match_result()->win_pending = 1;
  gs->record_index = 12;

  start_local();

  EXPECT_EQ(ls->game_type, 0);
  EXPECT_EQ(ls->selected_player, 0);
  EXPECT_EQ(players[0].selected_body, 0);
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(gs->game_paused, 0);  // the preview runs
  EXPECT_EQ(ghost_track_complete, 0);
  EXPECT_EQ(players[2].is_ghost, 0);  // fighter 0's ghost is on
  EXPECT_EQ(players[0].is_ghost, 1);  // the real fighters wait
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->record_index, 0);
  EXPECT_STREQ(ls->replay_author, "");
  EXPECT_STREQ(ls->fight_name, "");
  EXPECT_EQ(ls->editor_object, -1);
  EXPECT_EQ(ls->turn_timeout, ls->frame_tick + 15000);
  EXPECT_GT(gs->benchmark_start, 0);
  EXPECT_EQ(rule_keep_flags[RULE_MATCHFRAMES], 0);
  EXPECT_EQ(get_match_result()->win_pending, 1);  // offline the server's result stays
  EXPECT_EQ(calls.customs_mode, 0);
  EXPECT_EQ(calls.camera_angles, std::vector<float>{45.0f});
  // Only the last five calls are fixed in order, so calls made earlier in the start may vary
  // without breaking the test.
  const std::vector<std::string> tail = {"select_sound", "net_disconnect", "apply_all_customs",
                                         "cache_joint_states", "match_begin"};
  // Has to stop the test on a short list, since stepping back five entries from its end would
  // leave the vector.
  ASSERT_GE(calls.order.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(calls.order.end() - tail.size(), calls.order.end()), tail);
  EXPECT_EQ(calls.order.front(), "set_match_over");
}

TEST_F(NewGameTest, ReplayStartKeepsRecordingAndKeepFlags) {
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  ls->replay_mode = 1;
  ls->names_shown = 1;
  gs->record_index = 40;
  recorded_frames[5].frame = 5;
  replay_rule_keep_flags[RULE_GRAVITY] = 1;
  rule_keep_flags[RULE_DQFLAG] = 1;
  RuleSet replay_rules;
  memcpy(static_cast<void *>(&replay_rules), get_local_rules(), sizeof replay_rules);
  init_new_game(0, 1, &replay_rules, 1);

  // The recording is the input of a replay, so rewinding the index or wiping the frames, as a live
  // start does, would destroy what is about to be played.
  EXPECT_EQ(gs->record_index, 40);
  EXPECT_EQ(recorded_frames[5].frame, 5);
  EXPECT_EQ(ls->replay_mode, 1);
  EXPECT_EQ(ls->names_shown, 1);
  EXPECT_EQ(rule_keep_flags[RULE_DQFLAG], 1);
  EXPECT_STREQ(loaded_mod_name, " ");
  EXPECT_EQ(ls->selected_player, -1);  // no selection with sound in a replay
  EXPECT_EQ(gs->ghost_mode, 1);
}

TEST_F(NewGameTest, OnlineStartTakesNamesFromACompleteBoutListAndPreviewsAll) {
  LocalState *ls = get_local_state();
  // The start finds the local player's fighter by matching this id with the bout list: 42 stands
  // in entry 0, so own_fighter becomes 0.
  ls->own_client_id = 42;
  ls->num_bouts = 2;
  get_bout(0)->client_id = 42;
  n_strncpyz(get_bout(0)->name, "[ab]Alpha", sizeof get_bout(0)->name);
  get_bout(0)->member.qi = 19;
  get_bout(1)->client_id = 7;
  n_strncpyz(get_bout(1)->name, "Beta", sizeof get_bout(1)->name);
  get_match_result()->win_pending = 1;
  RuleSet online;
  memcpy(static_cast<void *>(&online), get_local_rules(), sizeof online);
  online.batch_frames = 5;
  init_new_game(1, 0, &online, 1);

  EXPECT_EQ(ls->own_fighter, 0);
  EXPECT_EQ(ls->selected_player, 0);
  EXPECT_STREQ(players[0].name, "[ab]Alpha");
  EXPECT_STREQ(players[0].custom_name, "alpha");
  EXPECT_STREQ(players[1].name, "Beta");
  EXPECT_EQ(ls->names_shown, 1);
  EXPECT_EQ(get_match_result()->win_pending, 0);
  EXPECT_EQ(ls->record_mode, 1);
  EXPECT_EQ(get_game_state()->ghost_mode, 2);
  EXPECT_EQ(calls.customs_mode, 1);
  int kiai = 0, beginner = 0, disconnect = 0;
  for (const std::string &c : calls.order) {
    // Each comparison adds 0 or 1, so the sums count calls and a sound or option handled twice
    // would fail as well.
    kiai += c == "kiai";
    beginner += c == "beginner_off";
    disconnect += c == "net_disconnect";
  }
  EXPECT_EQ(kiai, 1);
  EXPECT_EQ(beginner, 1);
  EXPECT_EQ(disconnect, 0);

  // A spectator with a free slot: built-in names where no bout entry is.
  clear_bouts();
  // Client 9 is not the local id 42, so the local player has no fighter: own_fighter becomes -1,
  // the record mode changes from 1 to 2 and the kiai is not played.
  get_bout(0)->client_id = 9;
  n_strncpyz(get_bout(0)->name, "Gamma", sizeof get_bout(0)->name);
  calls.order.clear();
  init_new_game(1, 0, &online, 1);
  EXPECT_EQ(ls->own_fighter, -1);
  EXPECT_STREQ(players[0].name, "Gamma");
  EXPECT_STREQ(players[1].name, "ziz");
  EXPECT_EQ(ls->record_mode, 2);
  for (const std::string &c : calls.order) EXPECT_NE(c, "kiai");
}

TEST_F(NewGameTest, FighterOneOfAnOfflineGameLooksTheOtherWay) {
  get_local_state()->own_fighter = 1;
  start_local();
  EXPECT_EQ(calls.camera_angles, std::vector<float>{-45.0f});
  calls.camera_angles.clear();
  calls.camera = 3;  // the free camera is left alone
  start_local();
  EXPECT_TRUE(calls.camera_angles.empty());
}

TEST_F(NewGameTest, StartLocalGameUsesTheLocalRules) {
  start_local_game();
  get_local_rules()->matchframes = 64;
  // State left by a replay would make a start behave like a replay start, so a local game has to
  // clear the mode and set the mod version itself.
  get_local_state()->replay_mode = 2;  // a demonstration replay of an old mod ran
  get_local_state()->mod_version = 10;
  start_local_game();
  EXPECT_EQ(get_rules()->matchframes, 64);
  EXPECT_EQ(get_local_state()->mod_version, MOD_VERSION_CURRENT);
  EXPECT_EQ(get_local_state()->replay_mode, 0);
  EXPECT_EQ(get_local_state()->game_type, 0);
}

TEST_F(NewGameTest, SelectPlayerWithSoundRefusesWhatIsNoFighter) {
  start_local();
  calls.order.clear();
  // 2 and 3 are existing records, but they hold ghosts, so a check against the number of records
  // would wrongly accept them. -1 and 1000 lie outside the range altogether.
  for (int bad : {-1, 2, 3, 1000}) {
    select_player_with_sound(bad);
    EXPECT_EQ(get_local_state()->selected_player, 0) << bad;
  }
  EXPECT_TRUE(calls.order.empty());
  end_ghost_preview();
  select_player_with_sound(1);
  EXPECT_EQ(get_local_state()->selected_player, 1);
  EXPECT_EQ(calls.order, std::vector<std::string>{"select_sound"});
  EXPECT_EQ(get_game_state()->ghost_mode, 1);
  EXPECT_EQ(players[3].is_ghost, 0);  // fighter 1's ghost previews
}

// ---- the mod editor's start and the match restart ----

TEST_F(NewGameTest, EditorStartAlwaysBuildsTheBuiltInWorld) {
  calls.open_mod_result = 0;
  set_mod(get_local_rules(), "aikido.kmm");
  get_local_rules()->teams = 2;
  get_local_rules()->team[0] = 1;
  rule_keep_flags[RULE_SUMO] = 1;
  mod_load_failed = 1;  // not looked at
  start_local();
  calls.order.clear();
  calls.mods_opened.clear();
  tag_world();
  // The first start loaded the mod with these same rules, so this call only resets. The comparison
  // of rules comes before the choice of world, and a mod's world stays in place until a rule
  // differs.
  restart_game_with_rules(0, 0, get_local_rules(), 0);
  EXPECT_TRUE(world_was_kept());  // identical rules, the failed flag ignored

  get_local_rules()->matchframes = 90;
  restart_game_with_rules(0, 0, get_local_rules(), 0);
  EXPECT_FALSE(world_was_kept());
  // The rules still name "aikido.kmm" and the reader would succeed, so the empty list shows that
  // this start does not try named mods.
  EXPECT_TRUE(calls.mods_opened.empty());
  // With teams set to 2, an ordinary start would have given fighter 0 a team colour; 3 is its own.
  EXPECT_EQ(players[0].colour_index, 3);  // no team colours
  EXPECT_EQ(get_game_state()->ghost_mode, 1);
  EXPECT_EQ(rule_keep_flags[RULE_SUMO], 0);
  for (const std::string &c : calls.order) EXPECT_NE(c, "match_begin");
}

TEST_F(NewGameTest, RestartMatchResetsInPlaceAndCanKeepThePlacement) {
  start_local();
  tag_world();
  const Pose placed = capture_pose();
  GameState *gs = get_game_state();
  end_ghost_preview();
  gs->game_paused = 0;
  for (int i = 0; i < 40; i++) step_frame();
  gs->game_over = 1;
  gs->winners[0] = 0;
  players[0].event_count = 3;
  get_local_state()->record_mode = 2;
  calls.benchmark = 1;

  // Taken after forty frames of movement, so it differs from the starting placement and the two
  // kinds of restart can be told apart.
  const Pose moved = capture_pose();
  restart_match(1);
  EXPECT_TRUE(world_was_kept());
  // The argument 1 clears the counters and the result but leaves the bodies where the match had
  // brought them.
  EXPECT_EQ(memcmp(capture_pose().pos, moved.pos, sizeof moved.pos), 0);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(gs->winners[0], -1);
  EXPECT_EQ(players[0].event_count, 0);
  EXPECT_EQ(get_local_state()->record_mode, 0);
  EXPECT_EQ(gs->restart_value_3, 30);
  EXPECT_EQ(gs->restart_value_4, 30);
  EXPECT_GT(gs->benchmark_start, 0);
  EXPECT_EQ(calls.order.back(), "reset_all_hair");

  // With 0 the fighters return to their starting places, although the restart before had accepted
  // the moved ones. The start placement is therefore not overwritten by a restart that keeps
  // positions.
  restart_match(0);
  const Pose again = capture_pose();
  EXPECT_EQ(memcmp(again.pos, placed.pos, sizeof placed.pos), 0);
  EXPECT_EQ(memcmp(again.quat, placed.quat, sizeof placed.quat), 0);
}

// ---- a whole local match ----

// The per-frame driver's step branch: the turn clock, then the frame step, or the
// ghost preview while one runs. Switch this to display_callback once the driver is
// in the tree.
void driver_step() {
  sync_online_turn();
  if (get_game_state()->ghost_mode == 0) {
    step_frame();
  } else if (ghost_track_complete) {
    // Once the track is complete the recorded preview is played in a loop, so the counter moves on
    // without simulating the ghosts again.
    advance_ghost_counter();
  } else {
    step_ghost();
  }
}

// The result lies between 1 and 4. Turn 1, joint 1 gives 5 + 3 = 8 for fighter 0, hence state 1,
// and 15 for fighter 1, hence state 4. It depends on nothing but its arguments, so both matches
// get the same moves.
int scripted_state(int turn, int fighter, int joint) { return 1 + (turn * 5 + joint * 3 + fighter * 7) % 4; }

struct MatchRun {
  Pose pose;
  float score[MAX_FIGHTERS];
  float injury[MAX_FIGHTERS];
  int result_frame, result_type, turns, preview_passes, looped_passes;
};

// Plays a local match: each planning phase chooses both fighters' moves, lets the
// preview run a scripted number of passes (some end before the 100-frame track is
// complete, some loop it) and commits.
MatchRun play_local_match() {
  // The lengths lie on both sides of the 100-frame track, with 99 and 101 right at the edge. Seven
  // lengths add up to 654 passes; fifty turns use the list seven times plus its first entry, which
  // makes 4581 preview passes.
  static const int planning_passes[] = {3, 140, 60, 250, 99, 101, 1};
  GameState *gs = get_game_state();
  MatchRun run{};
  // No turn has this number, so the first planning phase always chooses moves.
  int planned = -1;
  int passes = 0;
  // The limit ends a match that never reaches a result, so a fault shows as a failed check instead
  // of a hang. A 500-frame match with the passes above needs only about 5100 rounds.
  for (int pass = 0; pass < 40000 && !gs->game_over; pass++) {
    if (gs->turn_frame == 0 && gs->ghost_mode != 0) {
      // Moves are chosen once per turn. Doing it on each pass would restart the preview every
      // time, and its track would never be completed.
      if (planned != run.turns) {
        for (int f = 0; f < MAX_FIGHTERS; f++) {
          for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, scripted_state(run.turns, f, j));
        }
        restart_ghost_preview(1);
        planned = run.turns;
        passes = 0;
      }
      // After the commit the same round goes on to driver_step, so the turn's first real frame
      // runs at once and the planning branch is not entered again before the next turn.
      if (passes == planning_passes[run.turns % 7]) {
        commit_turn(0);
        run.turns++;
      } else {
        passes++;
        run.preview_passes++;
        // Counted before the driver steps, so it tells that this pass will loop the finished
        // track. A phase of 60 passes adds nothing, one of 250 adds well over a hundred.
        if (ghost_track_complete) run.looped_passes++;
      }
    }
    driver_step();
  }
  run.pose = capture_pose();
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    run.score[f] = players[f].score;
    run.injury[f] = players[f].injury;
  }
  run.result_frame = gs->result_frame;
  run.result_type = gs->result_type;
  return run;
}

TEST_F(NewGameTest, FullLocalMatchFromInitNewGameRepeatsBitForBit) {
  // Both matches begin with a newly built world, so nothing that the physics engine keeps between
  // frames can pass from the first match to the second.
  destroy_world();
  init_default_world();
  start_local();
  const MatchRun first = play_local_match();

  const GameState *gs = get_game_state();
  ASSERT_EQ(gs->game_over, 1);
  EXPECT_EQ(first.result_frame, 500);
  EXPECT_EQ(gs->match_frame, 500);
  // 500 frames in 50 turns means ten frames a turn.
  EXPECT_EQ(first.turns, 50);
  EXPECT_GT(first.looped_passes, 0);  // some planning outlasted the track
  // Guards the comparison: if the fighters never hurt each other, the matching injuries below
  // would be zeros and prove little about contacts.
  EXPECT_GT(first.injury[0] + first.injury[1], 0.0f);

  destroy_world();
  init_default_world();
  start_local();
  const MatchRun second = play_local_match();

  EXPECT_EQ(memcmp(first.pose.pos, second.pose.pos, sizeof first.pose.pos), 0);
  EXPECT_EQ(memcmp(first.pose.quat, second.pose.quat, sizeof first.pose.quat), 0);
  EXPECT_EQ(memcmp(first.pose.vel, second.pose.vel, sizeof first.pose.vel), 0);
  EXPECT_EQ(memcmp(first.score, second.score, sizeof first.score), 0);
  EXPECT_EQ(memcmp(first.injury, second.injury, sizeof first.injury), 0);
  EXPECT_EQ(second.result_frame, first.result_frame);
  EXPECT_EQ(second.result_type, first.result_type);
  // Equal pass counts show that planning ran the same way too, so the matching poses did not come
  // from different sequences of previews.
  EXPECT_EQ(second.preview_passes, first.preview_passes);
}

}  // namespace
