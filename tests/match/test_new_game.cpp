// Starting games: when the world is rebuilt and when it is only reset, the built-in
// world and named mods (missing, unsafe, reloaded), RPG bodies, teams, what a start
// leaves behind for the planning phase, the mod editor's start, the match restart,
// choosing this client's fighter and showing the names, rebuilding the world from a
// mod, and a whole local match played from init_new_game through the driver's step.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "cosmetics/cosmetics.h"
#include "customs/customs_files.h"
#include "files/mod_reader.h"
#include "files/replay_cache.h"
#include "net/services.h"
#include "options/options.h"
#include "scene/camera.h"
#include "scene/overlays.h"
#include "script/console/console.h"
#include "script/console/rule_commands.h"
#include "script/script.h"
#include "sim/body_forces.h"
#include "sim/bout.h"
#include "sim/contacts.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "support/chat_watch.h"
#include "sim/joints.h"
#include "match/console_match_commands.h"
#include "match/game_starts.h"
#include "match/new_game.h"
#include "match/selection.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "sim/match_end.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/step.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/game_server_link.h"
#include "support/load_status_check.h"
#include "support/hook_tables.h"
#include "support/match_env.h"
#include "support/mixer_log.h"
#include "support/match_runs.h"
#include "support/shipped_mod_rules.h"
#include "support/hook_probe.h"

namespace {

// ---- recorders of the application's side ----

// The state of the start when the select_player sound played: what had already
// happened and what was still to come.
struct SeenAtSelectSound {
  int match_over;
  int connected;
  int cache_frame_0_used;
  int ghost_colour_of_copy;
  int match_begin_calls;
};

struct Calls {
  std::vector<std::string> chat;
  std::vector<int> chat_types;
  std::vector<SeenAtSelectSound> select_sounds;
  std::vector<std::string> sound_sets;  // "<fighter> <folder>"
};
Calls calls;

void record_chat(const char *text, int type) {
  calls.chat.emplace_back(text);
  calls.chat_types.push_back(type);
}
void record_select_sound() {
  const ReplayCacheFrame *frame_0 = replay_cache_frame(0);
  calls.select_sounds.push_back(SeenAtSelectSound{is_match_over(), net_is_connected(),
                                                  frame_0 ? frame_0->used : -1,
                                                  players[2].customs.ghost_colour,
                                                  hook_calls("match_begin")});
}
// The select sound with the state it was asked in, and every sound set loaded.
void record_audio_call(const AudioCallRecord &call) {
  if (call.call == AudioCall::SelectPlayerSound) record_select_sound();
  if (call.call == AudioCall::LoadSoundSet) calls.sound_sets.push_back(std::to_string(call.set) + " " + (call.name ? call.name : ""));
}

int match_begin_calls() { return hook_calls("match_begin"); }

// ---- the mod reader ----

// Every open_mod starts by resetting the reader's reading state, whatever file
// it then finds; a name refused before the reader is asked leaves this mark.
constexpr int READER_UNASKED = -7;
void mark_reader_unasked() { get_mod_reader_state()->version = READER_UNASKED; }
bool reader_was_asked() { return get_mod_reader_state()->version != READER_UNASKED; }

// The reader's "Unable to open" chat line and the start's own failure line.
std::string reader_failure(const std::string &name) { return "Unable to open mod data/mod/" + name; }
std::string load_failure(const std::string &name) { return "Unable to load mod " + name; }

// Each line of `out` that starts with `prefix`.
std::vector<std::string> lines_starting(const std::string &out, const std::string &prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// ---- helpers ----

int world_marker;

// Tags the standing world: a rebuilt world does not carry the tag.
void tag_world() { dWorldSetData(get_world(), &world_marker); }
bool world_was_kept() { return dWorldGetData(get_world()) == &world_marker; }

void set_mod(RuleSet *rules, const char *mod) { n_strncpyz(rules->mod, mod, RULE_TEXT_SIZE); }

bool built_from_the_default_definition() {
  return get_world_def()->bodies[0] == get_default_world_def()->bodies[0];
}

class NewGameTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    calls = Calls{};
    watch_chat(record_chat);
    audio_call_observer = record_audio_call;
    mixer_.open();
    // A new game loads the fighters' sets from the game's folders.
    MixerLog::write_silent_sample_files();
    apply_rule_preset(0, get_local_rules());
    get_local_state()->replay_mode = 0;
  }
  void TearDown() override {
    mixer_.close();
    kept_.restore();
    MatchTest::TearDown();
  }

  // A local game with the local rules, as the game starts run it.
  static void start_local() { init_new_game(0, 0, get_local_rules(), 0); }

  // A mod file under data/mod of the game directory.
  void write_mod(const std::string &name, const std::string &text = "friction 10\n") {
    ASSERT_TRUE(dir_.write_file("data/mod/" + name, text)) << name;
  }

 private:
  HookTables kept_;
  MixerLog mixer_;
};

// ---- rebuild or reset ----

TEST_F(NewGameTest, IdenticalOfflineRestartResetsTheWorldInsteadOfRebuildingIt) {
  start_local();
  tag_world();
  const Pose fresh = capture_pose();

  // A match that left everything behind: a lost arm, a grab, a disqualification,
  // points, hit values, fault timers and impact records.
  GameState *gs = get_game_state();
  end_ghost_preview();
  gs->game_paused = 0;
  for (int i = 0; i < 30; i++) EXPECT_TRUE(step_frame());
  dismember_joint(1, JOINT_R_SHOULDER);
  const double at[3] = {0, 0, 1};
  ASSERT_EQ(create_grab_joint(0, 1, BODY_R_HAND, BODY_HEAD, at), 0);
  ASSERT_NE(players[0].grab_joint[BODY_R_HAND], nullptr);
  players[1].disqualified = 1;
  players[1].dq_state[0] = 7;
  players[1].dq_state[2] = 9;
  const int winners[2] = {0, -1}, losers[2] = {-1, 1};
  set_match_result(RESULT_DISQUALIFIED, winners, losers);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    players[f].score = 123.5f;
    players[f].injury = 99.0f;
    players[f].hit_values()[5] = 0.75f;
    players[f].hit_values()[NUM_PARTS - 1] = 0.5f;
  }
  impact_count = 3;
  impact_records[2].part1 = 7;
  ASSERT_EQ(gs->game_over, 1);

  start_local();

  EXPECT_TRUE(world_was_kept());
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    const Player &p = players[f];
    for (int j = 0; j < NUM_JOINTS; j++) {
      const JointDef &def = joint_definition_table[j];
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
  start_local();
  ASSERT_TRUE(world_was_kept());

  // Each of these is one byte of the record.
  struct Change {
    const char *what;
    void (*apply)(RuleSet *);
  } changes[] = {
      {"matchframes", [](RuleSet *r) { reinterpret_cast<uint8_t *>(&r->matchframes)[0] ^= 1; }},
      {"mod", [](RuleSet *r) { r->mod[RULE_TEXT_SIZE - 2] = 'x'; }},
      {"engage_explicit", [](RuleSet *r) { r->engage_explicit ^= 1; }},
      {"maxcontacts", [](RuleSet *r) { reinterpret_cast<uint8_t *>(&r->maxcontacts)[3] ^= 0x40; }},
  };
  for (const Change &c : changes) {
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
  start_local();
  EXPECT_FALSE(world_was_kept()) << "rpg again";
  get_local_rules()->rpg = 0;
  start_local();

  // A game must not reset a world that is not there.
  destroy_world();
  start_local();
  ASSERT_TRUE(world_exists());
  EXPECT_EQ(built_fighter_count, 4);
}

// ---- mods ----

TEST_F(NewGameTest, BuiltInWorldNamesNeverOpenAModAndSetVersion12) {
  for (const char *name : {"", "0", "classic", "default", "classic.kmm", "default.kmm"}) {
    get_local_state()->mod_version = 10;
    n_strncpyz(loaded_mod_name, "aikido.kmm", LOADED_MOD_NAME_SIZE);
    set_mod(get_local_rules(), name);
    get_local_rules()->matchframes = 77;
    note_local_mod_choice();
    tag_world();
    mark_reader_unasked();
    start_local();
    EXPECT_FALSE(world_was_kept()) << name;
    EXPECT_FALSE(reader_was_asked()) << name;
    EXPECT_EQ(get_local_state()->mod_version, MOD_VERSION_CURRENT) << name;
    // The built-in world chosen brings the offline preset, which names it.
    EXPECT_STREQ(get_local_rules()->mod, "classic") << name;
    EXPECT_EQ(get_local_rules()->matchframes, 500) << name;
    EXPECT_STREQ(loaded_mod_name, "classic") << name;
  }
}

// A local game on the built-in world takes the preset only when the local rules come
// to it from another world (chosen, or last played on a mod), not when the world
// that stood before was another (a replay's, the editor's working mod, a room's):
// the local rules are played as they are. The game an online start makes before the
// server's first line (no NEWGAME line) still takes the online preset after another
// world.
TEST_F(NewGameTest, PresetOnlyWhenTheLocalRulesComeToTheBuiltInWorld) {
  start_local();
  ASSERT_STREQ(loaded_mod_name, "classic");
  for (const char *before : {"classic", " ", "modmaker.kmm"}) {
    SCOPED_TRACE(before);
    n_strncpyz(loaded_mod_name, before, sizeof loaded_mod_name);
    get_local_rules()->matchframes = 77;  // differs: rebuild
    start_local();
    EXPECT_EQ(get_local_rules()->matchframes, 77);
    EXPECT_EQ(get_rules()->matchframes, 77);
    EXPECT_EQ(get_game_start_rules()->matchframes, 77);
    EXPECT_EQ(memcmp(get_rules(), get_local_rules(), sizeof(RuleSet)), 0);
    get_local_rules()->matchframes = 500;
    start_local();
  }
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "chosen" : "last played on a mod");
    get_local_rules()->matchframes = 77;
    if (chosen) {
      note_local_mod_choice();
    } else {
      set_local_rules_world("aikido.kmm");
    }
    start_local();
    EXPECT_EQ(get_rules()->matchframes, 500);
    EXPECT_EQ(get_local_rules()->matchframes, 500);
    EXPECT_EQ(local_rules_played_on("classic"), 1);
  }

  RuleSet online;
  memcpy(static_cast<void *>(&online), get_local_rules(), sizeof online);
  online.matchframes = 77;
  n_strncpyz(loaded_mod_name, "aikido.kmm", sizeof loaded_mod_name);
  init_new_game(1, 0, &online, 0);
  EXPECT_EQ(get_rules()->matchframes, 120);
  EXPECT_EQ(get_local_rules()->matchframes, 500);
}

TEST_F(NewGameTest, ReplayKeepsModVersionButLocalGameSetsIt) {
  get_local_state()->replay_mode = 1;
  get_local_state()->mod_version = 10;
  RuleSet replay_rules;
  memcpy(static_cast<void *>(&replay_rules), get_local_rules(), sizeof replay_rules);
  replay_rules.matchframes = 300;
  init_new_game(0, 1, &replay_rules, 1);
  EXPECT_EQ(get_local_state()->mod_version, 10);
  EXPECT_EQ(get_local_state()->replay_mode, 1);
}

TEST_F(NewGameTest, MissingModOfflineFallsBackToTheDefaultWorldOnce) {
  set_mod(get_local_rules(), "missing.kmm");
  mark_reader_unasked();
  start_local();

  ASSERT_TRUE(reader_was_asked());
  EXPECT_EQ(get_mod_reader_state()->version, 0);
  // The reader's definition was never finished: no fighter set is bound to it.
  EXPECT_EQ(get_mod_world_def()->bodies[0], nullptr);
  EXPECT_TRUE(built_from_the_default_definition());
  // The reader reports the file, the start the mod.
  ASSERT_EQ(calls.chat, (std::vector<std::string>{reader_failure("missing.kmm"), load_failure("missing.kmm")}));
  EXPECT_EQ(calls.chat_types, (std::vector<int>{4, 4}));
  EXPECT_EQ(mod_load_failed, 1);
  EXPECT_STREQ(get_local_rules()->mod, "classic");
  EXPECT_STREQ(get_rules()->mod, "classic");
  EXPECT_STREQ(loaded_mod_name, "classic");

  // The failed flag rebuilds even identical rules; the built-in world then stands.
  tag_world();
  mark_reader_unasked();
  start_local();
  EXPECT_FALSE(world_was_kept());
  EXPECT_FALSE(reader_was_asked());
  EXPECT_EQ(calls.chat.size(), 2u);
}

TEST_F(NewGameTest, FailureMessageOnlyWhenTheRulesChanged) {
  set_mod(get_local_rules(), "missing.kmm");
  start_local();
  ASSERT_EQ(calls.chat, (std::vector<std::string>{reader_failure("missing.kmm"), load_failure("missing.kmm")}));
  // Online the rules keep the mod's name; the same rules again retry the mod
  // without a second message. The reader reports nothing online.
  RuleSet online;
  memcpy(static_cast<void *>(&online), get_local_rules(), sizeof online);
  set_mod(&online, "missing.kmm");
  mark_reader_unasked();
  init_new_game(1, 0, &online, 1);
  EXPECT_TRUE(reader_was_asked());
  ASSERT_EQ(calls.chat.size(), 3u);
  EXPECT_EQ(calls.chat.back(), load_failure("missing.kmm"));
  EXPECT_STREQ(online.mod, "missing.kmm");
  mark_reader_unasked();
  init_new_game(1, 0, &online, 1);
  EXPECT_TRUE(reader_was_asked());
  EXPECT_EQ(calls.chat.size(), 3u);
  EXPECT_EQ(mod_load_failed, 1);
}

TEST_F(NewGameTest, UnsafeModNamesActExactlyLikeMissingModsUnopened) {
  // A mod stands wherever each name would lead from data/mod.
  for (const char *path : {"data/x", "data/mod/etc/passwd", "data/mod/b", "data/mod/.hidden",
                           "data/mod/sub/x", "data/mod/bad name"}) {
    ASSERT_TRUE(dir_.write_file(path, "friction 10\n")) << path;
  }
  for (const char *name : {"../x", "/etc/passwd", "a/../b", ".hidden", "sub//x", "bad name"}) {
    calls = Calls{};
    mod_load_failed = 0;
    set_mod(get_local_rules(), name);
    mark_reader_unasked();
    start_local();
    EXPECT_FALSE(reader_was_asked()) << name;
    // Reported as a missing mod is: the reader's line, then the game's.
    const std::vector<std::string> expected = {std::string("Unable to open mod data/mod/") + name,
                                               load_failure(name)};
    EXPECT_EQ(calls.chat, expected) << name;
    EXPECT_EQ(mod_load_failed, 1) << name;
    EXPECT_STREQ(get_local_rules()->mod, "classic") << name;
    EXPECT_EQ(get_world_def()->bodies[0], get_default_world_def()->bodies[0]) << name;
  }
}

TEST_F(NewGameTest, NamedModOpensOnceOfflineAndReloadsOnlineAndAfterAReplay) {
  write_mod("aikido.kmm");
  set_mod(get_local_rules(), "aikido.kmm");
  mark_reader_unasked();
  start_local();
  ASSERT_TRUE(reader_was_asked());
  EXPECT_EQ(get_world_def()->bodies[0], get_mod_body_set(0));  // the finished definition
  EXPECT_EQ(get_world_def()->ground_friction, 10.0f);
  EXPECT_TRUE(calls.chat.empty());
  EXPECT_EQ(mod_load_failed, 0);
  EXPECT_STREQ(loaded_mod_name, "aikido.kmm");
  EXPECT_STREQ(get_local_rules()->mod, "aikido.kmm");

  // Offline, other rules of the same mod keep the world.
  tag_world();
  get_local_rules()->matchframes = 250;
  mark_reader_unasked();
  start_local();
  EXPECT_TRUE(world_was_kept());
  EXPECT_FALSE(reader_was_asked());
  EXPECT_EQ(get_rules()->matchframes, 250);

  // A replay's own start of the same mod keeps the world too, but marks it.
  RuleSet replay_rules;
  memcpy(static_cast<void *>(&replay_rules), get_local_rules(), sizeof replay_rules);
  replay_rules.matchframes = 300;
  get_local_state()->replay_mode = 1;
  init_new_game(0, 1, &replay_rules, 1);
  EXPECT_FALSE(reader_was_asked());
  EXPECT_STREQ(loaded_mod_name, " ");
  EXPECT_EQ(get_local_rules()->matchframes, 250);  // from_server: local rules untouched

  // The next start of the same rules reloads the mod.
  get_local_state()->replay_mode = 0;
  init_new_game(0, 0, &replay_rules, 1);
  EXPECT_TRUE(reader_was_asked());
  EXPECT_STREQ(loaded_mod_name, "aikido.kmm");

  // Online every start reloads.
  for (int start = 0; start < 2; start++) {
    mark_reader_unasked();
    init_new_game(1, 0, &replay_rules, 1);
    EXPECT_TRUE(reader_was_asked()) << start;
  }
}

TEST_F(NewGameTest, LongestModNameIsLoadedWhole) {
  // The longest name whose path under data/mod the reader can hold loads, whole.
  const std::string longest_file(MOD_PATH_SIZE - 1 - strlen("data/mod/"), 'm');
  write_mod(longest_file);
  set_mod(get_local_rules(), longest_file.c_str());
  start_local();
  EXPECT_EQ(mod_load_failed, 0);
  EXPECT_EQ(get_world_def()->bodies[0], get_mod_body_set(0));
  EXPECT_EQ(std::string(loaded_mod_name), longest_file);

  // The longest name the rules hold reaches the reader whole (its path is too long
  // to open) and online, where the rules keep a failed mod's name, is stored whole.
  const std::string longest(RULE_TEXT_SIZE - 1, 'm');
  set_mod(get_local_rules(), longest.c_str());
  start_local();
  EXPECT_EQ(calls.chat, (std::vector<std::string>{reader_failure(longest), load_failure(longest)}));
  RuleSet online;
  memcpy(static_cast<void *>(&online), get_local_rules(), sizeof online);
  set_mod(&online, longest.c_str());
  init_new_game(1, 0, &online, 1);
  EXPECT_EQ(std::string(loaded_mod_name), longest);

  // A record whose mod field runs to its end is read no further.
  calls.chat.clear();
  memset(get_local_rules()->mod, 'n', RULE_TEXT_SIZE);
  start_local();
  const std::string cut(RULE_TEXT_SIZE - 1, 'n');
  EXPECT_EQ(calls.chat, (std::vector<std::string>{reader_failure(cut), load_failure(cut)}));
}

TEST_F(NewGameTest, ModWorldBuiltForOtherFighterCountIsNotKept) {
  write_mod("aikido.kmm");
  set_mod(get_local_rules(), "aikido.kmm");
  start_local();
  ASSERT_EQ(built_fighter_count, 4);
  get_local_rules()->numplayers = 1;
  mark_reader_unasked();
  start_local();
  EXPECT_TRUE(reader_was_asked());
  EXPECT_EQ(get_game_state()->num_players, 1);
  EXPECT_EQ(built_fighter_count, 2);
  EXPECT_EQ(players[1].not_recorded, 1);  // record 1 is fighter 0's ghost now
}

// A mod with its own gravity and dqflag rules.
constexpr const char *MOD_WITH_RULES = "gravity 0 0 -20\ngamerule\ndqflag 2\n";

// A NEWGAME line's rules for that mod with gravity and dqflag of their own; kept sets
// the live keep flags of both, as a line too short to carry them does.
RuleSet line_rules_for_the_mod(int kept) {
  RuleSet line;
  memcpy(static_cast<void *>(&line), get_local_rules(), sizeof line);
  set_mod(&line, "aikido.kmm");
  line.gravity[2] = -3.0f;
  line.dqflag = 5;
  line.matchframes = 321;
  rule_keep_flags[RULE_GRAVITY] = kept;
  rule_keep_flags[RULE_DQFLAG] = kept;
  return line;
}

TEST_F(NewGameTest, KeptGravityAndDqflagComeFromTheModOfAServerGame) {
  write_mod("aikido.kmm", MOD_WITH_RULES);
  for (int kept : {0, 1}) {
    RuleSet line = line_rules_for_the_mod(kept);
    init_new_game(1, 0, &line, 1);
    // The reader read the mod's rules, except those kept: the mod rules then hold
    // the line's, and so do the rules in force.
    EXPECT_EQ(get_mod_rules()->gravity[2], kept ? -3.0f : -20.0f) << kept;
    EXPECT_EQ(get_mod_rules()->dqflag, kept ? 5 : 2) << kept;
    EXPECT_EQ(get_rules()->gravity[2], -3.0f) << kept;
    EXPECT_EQ(get_rules()->dqflag, 5) << kept;
    EXPECT_EQ(get_rules()->matchframes, 321) << kept;
    // The line's record holds the rules in force; the local rules are not touched.
    EXPECT_EQ(memcmp(&line, get_rules(), sizeof line), 0) << kept;
    EXPECT_EQ(get_local_rules()->matchframes, 500) << kept;
    // Keep flags are cleared at the end of a live start.
    EXPECT_EQ(rule_keep_flags[RULE_GRAVITY], 0);
    EXPECT_EQ(rule_keep_flags[RULE_DQFLAG], 0);
  }
}

TEST_F(NewGameTest, KeptGravityAndDqflagComeFromTheModOfAReplay) {
  // A replay's short NEWGAME line keeps gravity and dqflag in the live flags only:
  // the reader (going by the replay's flags) reads the mod's, and the start takes them.
  write_mod("aikido.kmm", MOD_WITH_RULES);
  get_local_state()->replay_mode = 1;
  for (int kept : {0, 1}) {
    RuleSet line = line_rules_for_the_mod(kept);
    init_new_game(0, 1, &line, 1);
    EXPECT_EQ(get_rules()->gravity[2], kept ? -20.0f : -3.0f) << kept;
    EXPECT_EQ(get_rules()->dqflag, kept ? 2 : 5) << kept;
    EXPECT_EQ(get_rules()->matchframes, 321) << kept;
    EXPECT_EQ(memcmp(&line, get_rules(), sizeof line), 0) << kept;
    EXPECT_EQ(get_local_rules()->matchframes, 500) << kept;
    // A replay's start leaves the flags for the replay's next game.
    EXPECT_EQ(rule_keep_flags[RULE_GRAVITY], kept);
    EXPECT_EQ(rule_keep_flags[RULE_DQFLAG], kept);
  }
}

// ---- the local rules and a chosen mod ----

// The shipped mods the tests below choose, copied into the game directory.
void copy_shipped_mods(const std::string &dir, std::initializer_list<const char *> names) {
  std::filesystem::create_directories(dir + "/data/mod");
  for (const char *name : names) {
    std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/data/mod/" + name, dir + "/data/mod/" + name);
  }
}

// The game on show and the next local game play rules.
void expect_played(const RuleSet &rules) {
  EXPECT_EQ(memcmp(get_rules(), &rules, sizeof rules), 0) << format_newgame_line(0, get_rules());
  EXPECT_EQ(memcmp(get_local_rules(), &rules, sizeof rules), 0) << format_newgame_line(0, get_local_rules());
  EXPECT_EQ(memcmp(get_game_start_rules(), &rules, sizeof rules), 0);
}

// A local game plays the local rules, the values set since its world's last game
// included, whatever world the games between built: a replay's (whose start leaves
// the blank loaded-mod name), the Mod Maker's working mod, a room's game on another
// mod, or the same world. A named mod's world is read again when another stood,
// and its own lines do not replace the values set: only a choice of mod resets the
// rules. The built-in world coming back after a replay or the editor used to put its
// preset over the rules, the player's /set values gone (80 frames played 500).
TEST_F(NewGameTest, ALocalGamePlaysTheLocalRulesWhateverWorldTheGamesBetweenBuilt) {
  write_mod("aikido.kmm", "gamerule\nmatchframes 300\ndojosize 250\ngravity 0 0 -20\n");
  for (const char *mod : {"classic", "aikido.kmm"}) {
    for (const char *before : {" ", "modmaker.kmm", "static_arena.kmm", "classic", "aikido.kmm"}) {
      SCOPED_TRACE(std::string(mod) + " after " + before);
      apply_rule_preset(0, get_local_rules());
      set_mod(get_local_rules(), mod);
      note_local_mod_choice();
      start_local();
      const bool aikido = strcmp(mod, "aikido.kmm") == 0;
      ASSERT_EQ(get_rules()->dojosize, aikido ? 250 : 0);
      for (const char *line : {"matchframes 80", "gr 3 0 -9.82", "dismemberment 0", "mac 32"}) console_set(line);
      n_strncpyz(loaded_mod_name, before, sizeof loaded_mod_name);
      RuleSet set;
      memcpy(static_cast<void *>(&set), get_local_rules(), sizeof set);
      calls = Calls{};
      mark_reader_unasked();
      start_local();
      expect_played(set);
      EXPECT_EQ(get_rules()->matchframes, 80);
      EXPECT_EQ(get_rules()->maxcontacts, 32);
      EXPECT_EQ(get_rules()->dojosize, aikido ? 250 : 0);
      dVector3 gravity = {};
      dWorldGetGravity(get_world(), gravity);
      EXPECT_FLOAT_EQ(static_cast<float>(gravity[0]), 3.0f);
      EXPECT_EQ(reader_was_asked(), aikido && strcmp(before, mod) != 0);
      EXPECT_STREQ(loaded_mod_name, mod);
      EXPECT_TRUE(calls.chat.empty());
    }
  }
}

// A chosen mod resets the rules to its own, at every choice and by every route that
// chooses one: /loadmod and its alias /lm, the mods window's Load with New game (the
// loader, then a reset), /set mod (the game rules window's mod row passes the same
// text) followed by a reset. After /set matchframes 70, turnframes 20 and
// maxcontacts 32, static_arena.kmm plays every line of its own and the preset for
// the rest; two_players.kmm after it, which carries no line, plays every rule as a
// fresh game of it; the built-in world after them every rule as a fresh game's
// built-in world after a mod (the preset, maxcontacts 8). static_arena.kmm chosen
// again while on show is read again over a value set since. The values set used to
// stay under every mod's games (70, 20 and 32 on two_players.kmm and the built-in
// world).
TEST_F(NewGameTest, AChosenModResetsTheRulesToItsOwnAtEveryChoiceByEveryRoute) {
  install_match_console();
  copy_shipped_mods(dir_.path(), {"static_arena.kmm", "two_players.kmm"});
  auto run = [](const std::string &line) { EXPECT_EQ(console_run_command(line.c_str()), 0) << line; };
  // What a fresh program's first game of mod plays: the preset on a zeroed record,
  // the mod named.
  auto fresh = [](const char *mod) {
    reset_rule_sets();
    apply_rule_preset(0, get_local_rules());
    set_mod(get_local_rules(), mod);
    start_local();
    RuleSet played;
    memcpy(static_cast<void *>(&played), get_rules(), sizeof played);
    return played;
  };
  const RuleSet fresh_two_players = fresh("two_players.kmm");
  RuleSet fresh_builtin = fresh("classic");
  EXPECT_EQ(fresh_two_players.matchframes, 500);
  EXPECT_EQ(fresh_builtin.maxcontacts, 8);
  const struct {
    const char *name;
    std::function<void(const std::string &)> choose;  // the mod, and its game started
  } routes[] = {
      {"/loadmod", [&](const std::string &mod) { run("loadmod " + mod); }},
      {"/lm", [&](const std::string &mod) { run("lm " + mod); }},
      {"the mods window's Load with New game",
       [](const std::string &mod) {
         console_loadmod(mod.c_str());
         console_reset(nullptr);
       }},
      {"/set mod then /reset",
       [&](const std::string &mod) {
         run("set mod " + mod);
         run("reset");
       }},
  };
  for (const auto &route : routes) {
    SCOPED_TRACE(route.name);
    reset_rule_sets();
    apply_rule_preset(0, get_local_rules());
    start_local();
    run("set matchframes 70");
    run("set turnframes 20");
    run("set maxcontacts 32");
    route.choose("static_arena.kmm");
    {
      SCOPED_TRACE("static_arena.kmm");
      for (const RuleSet *rules : {get_rules(), get_local_rules(), get_game_start_rules()}) {
        EXPECT_STREQ(rules->mod, "static_arena.kmm");
        expect_static_arena_rules(rules);
        EXPECT_EQ(rules->maxcontacts, 8);
      }
    }
    route.choose("two_players.kmm");
    {
      SCOPED_TRACE("two_players.kmm after it");
      expect_played(fresh_two_players);
    }
    route.choose("classic");
    {
      SCOPED_TRACE("the built-in world after them");
      expect_played(fresh_builtin);
    }
    route.choose("static_arena.kmm");
    run("set matchframes 80");
    run("reset");
    ASSERT_EQ(get_rules()->matchframes, 80);
    mark_reader_unasked();
    route.choose("static_arena.kmm");
    {
      SCOPED_TRACE("static_arena.kmm chosen again on show");
      EXPECT_TRUE(reader_was_asked());
      expect_static_arena_rules(get_rules());
    }
    EXPECT_EQ(local_rules_played_on("static_arena.kmm"), 1);
    for (int id = 0; id < RULE_ID_COUNT; id++) EXPECT_EQ(rule_keep_flags[id], 0) << id;
  }
}

// The start's own mod (the one the settings remember or the command line names) is
// another world than the built-in one the local rules start on: the first local game
// reads it, the remembered rules (the 25 rows' keep flags, set by the settings) kept
// against its preset and its lines: with 70 remembered,
// static_arena.kmm's first game plays 70, after the start-up demonstration too, whose
// replay's start leaves the flags. A value set before that game takes the rule
// whatever its flag, and stays kept. The first game's start ends the flags: the
// next choice of the mod plays its own lines. A choice of the player's before that
// first game plays the mod's lines at once: the start's flags keep nothing against it.
TEST_F(NewGameTest, TheStartsOwnModPlaysTheRememberedRulesAtItsFirstGame) {
  copy_shipped_mods(dir_.path(), {"static_arena.kmm"});
  // What the settings reader leaves: the preset, 70 and a turn list of 20 remembered,
  // every row's flag set, the start's mod named; the first game started by the
  // player's choice of the mod or by a reset.
  auto start_up = [](bool chosen) {
    reset_rule_sets();
    RuleSet *local = get_local_rules();
    apply_rule_preset(0, local);
    for (int id = 0; id <= RULE_DRAWWINNER; id++) rule_keep_flags[id] = 1;
    set_rule("matchframes", "70", local, RULE_SOURCE_SETTINGS);
    set_rule("turnframes", "20", local, RULE_SOURCE_SETTINGS);
    set_mod(local, "static_arena.kmm");
    // The demonstration plays first.
    LocalState *ls = get_local_state();
    ls->replay_mode = 2;
    RuleSet demo;
    memcpy(static_cast<void *>(&demo), local, sizeof demo);
    set_mod(&demo, "classic");
    demo.matchframes = 300;
    init_new_game(0, 1, &demo, 1);
    ASSERT_EQ(get_rules()->matchframes, 300);
    ASSERT_EQ(rule_keep_flags[RULE_MATCHFRAMES], 1);
    ls->replay_mode = 0;
    if (chosen) {
      console_loadmod("static_arena.kmm");
    } else {
      console_set("engagedistance 130");
      EXPECT_EQ(rule_keep_flags[RULE_ENGAGEDISTANCE], 1);
      start_local_game();
    }
  };
  start_up(false);
  EXPECT_STREQ(loaded_mod_name, "static_arena.kmm");
  for (const RuleSet *rules : {get_rules(), get_local_rules()}) {
    EXPECT_EQ(rules->matchframes, 70);
    EXPECT_STREQ(get_rule_text("turnframes", rules), "20");
    EXPECT_EQ(rules->engagedistance, 130);
    EXPECT_EQ(rules->dojotype, 0);
  }
  for (int id = 0; id < RULE_ID_COUNT; id++) EXPECT_EQ(rule_keep_flags[id], 0) << id;
  EXPECT_EQ(local_rules_played_on("static_arena.kmm"), 1);
  start_local_game();
  EXPECT_EQ(get_rules()->matchframes, 70);
  console_loadmod("static_arena.kmm");
  expect_static_arena_rules(get_rules());

  start_up(true);
  for (const RuleSet *rules : {get_rules(), get_local_rules()}) expect_static_arena_rules(rules);
  EXPECT_EQ(get_rules()->engagedistance, 120);
}

// The preset sets maxcontacts to 8 whatever the keep flags keep, and the remembered
// maxcontacts row raises drawwinner's flag. With the settings' flags up and 40
// remembered, the start's first local game plays 40 on every world without a line
// of its own for it: a mod without one, the built-in world by another of its names
// (whose start puts the preset on), a mod that fails to open; a mod with its own line
// plays its line. They used to play the preset's 8, which the quit then wrote. Without
// the flags (Remember off, or any game after the first) the preset's 8 plays.
TEST_F(NewGameTest, ARememberedMaxcontactsHoldsAtTheFirstGameOnAWorldWithoutALineOfItsOwn) {
  copy_shipped_mods(dir_.path(), {"static_arena.kmm"});
  write_mod("contacts.kmm", "gamerule\nmaxcontacts 24\n");
  const struct {
    const char *mod;
    bool remembered;
    int plays;
  } cases[] = {
      {"classic.kmm", true, 40},       {"missing.kmm", true, 40},   {"contacts.kmm", true, 24},
      {"static_arena.kmm", false, 8}, {"classic.kmm", false, 8},   {"contacts.kmm", false, 24},
      {"static_arena.kmm", true, 40},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mod) + (c.remembered ? ", remembered" : ", not remembered"));
    reset_rule_sets();
    RuleSet *local = get_local_rules();
    apply_rule_preset(0, local);
    for (int id = 0; id <= RULE_DRAWWINNER; id++) rule_keep_flags[id] = c.remembered ? 1 : 0;
    set_rule("maxcontacts", "40", local, RULE_SOURCE_SETTINGS);
    set_mod(local, c.mod);
    start_local();
    EXPECT_EQ(get_rules()->maxcontacts, c.plays);
    EXPECT_EQ(get_local_rules()->maxcontacts, c.plays);
    EXPECT_EQ(get_game_start_rules()->maxcontacts, c.plays);
  }
  // The first game's start ended the flags: the player's choice of the mod after it
  // plays the preset's 8.
  for (int id = 0; id < RULE_ID_COUNT; id++) EXPECT_EQ(rule_keep_flags[id], 0) << id;
  console_loadmod("static_arena.kmm");
  EXPECT_EQ(get_rules()->maxcontacts, 8);
}

// A replay's game plays its recorded rules, over the built-in world and a mod's,
// and leaves the local rules as they were; the local game after it plays them on
// their world, read again, with the values set before the replay.
TEST_F(NewGameTest, AReplayPlaysItsRecordedRulesAndLeavesTheLocalRules) {
  copy_shipped_mods(dir_.path(), {"static_arena.kmm"});
  start_local();
  set_mod(get_local_rules(), "static_arena.kmm");
  note_local_mod_choice();
  start_local();
  ASSERT_EQ(get_rules()->matchframes, 700);
  console_set("maxcontacts 32");
  RuleSet local;
  memcpy(static_cast<void *>(&local), get_local_rules(), sizeof local);
  for (const char *mod : {"classic", "static_arena.kmm"}) {
    SCOPED_TRACE(mod);
    RuleSet recorded;
    memset(static_cast<void *>(&recorded), 0, sizeof recorded);
    apply_rule_preset_unkept(0, &recorded);
    set_mod(&recorded, mod);
    recorded.matchframes = 300;
    recorded.maxcontacts = 12;
    RuleSet line = recorded;
    get_local_state()->replay_mode = 1;
    start_replay_game(&line);
    EXPECT_EQ(get_rules()->matchframes, 300);
    EXPECT_EQ(get_rules()->maxcontacts, 12);
    EXPECT_EQ(memcmp(get_local_rules(), &local, sizeof local), 0);
    get_local_state()->replay_mode = 0;
    mark_reader_unasked();
    start_local();
    EXPECT_TRUE(reader_was_asked());
    expect_played(local);
    EXPECT_EQ(get_rules()->maxcontacts, 32);
  }
}

// A lesson opened over the demonstration (the menu's Fight School while the start-up
// replay plays) is a local game as a lesson opened over a game is: the local rules
// under the lesson's own match length, the current mod version, no keep flag left;
// the local rules keep their match length for the next game. It used to start while
// the demonstration's replay mode stood, and so took the demonstration's mod
// version and its replay keep flags.
TEST_F(NewGameTest, ALessonOverTheDemonstrationIsALocalGame) {
  start_local();
  console_set("turnframes 20");
  LocalState *ls = get_local_state();
  ls->replay_mode = 2;
  ls->mod_version = 10;
  RuleSet demo;
  memcpy(static_cast<void *>(&demo), get_local_rules(), sizeof demo);
  set_rule("turnframes", "10", &demo);
  set_rule("matchframes", "300", &demo);
  init_new_game(0, 1, &demo, 1);
  replay_rule_keep_flags[RULE_TURNFRAMES] = 1;

  ASSERT_EQ(start_script_game(nullptr), 0);
  EXPECT_EQ(ls->replay_mode, 0);
  EXPECT_EQ(ls->mod_version, MOD_VERSION_CURRENT);
  EXPECT_EQ(get_rules()->matchframes, 100);
  EXPECT_EQ(get_game_start_rules()->matchframes, 100);
  EXPECT_STREQ(get_rule_text("turnframes", get_rules()), "20");
  EXPECT_STREQ(get_rule_text("turnframes", get_local_rules()), "20");
  EXPECT_EQ(get_local_rules()->matchframes, 500);
  for (int id = 0; id < RULE_ID_COUNT; id++) EXPECT_EQ(rule_keep_flags[id], 0) << id;
  start_local();
  EXPECT_EQ(get_rules()->matchframes, 500);
}

// /set's listing "A -> B" reads one way whatever plays: A the value the game on show
// started with and plays (its preset, its mod's own lines, its replay's line, a
// lesson's length), B the value of the rules /set changes, which offline the next
// local game plays. After a mod's lines replaced the player's value it used to read
// the other way: the player's value, then what the game played.
TEST_F(NewGameTest, TheSetListingReadsPlayedNowThenWhatTheNextGamePlays) {
  write_mod("aikido.kmm", "gamerule\nmatchframes 300\n");
  // The matchframes row of the listing.
  auto listed = [] {
    calls = Calls{};
    console_set(nullptr);
    for (const std::string &line : calls.chat) {
      if (line.find("matchframes: ") != std::string::npos) return line;
    }
    return std::string();
  };
  start_local();
  console_set("matchframes 30");
  EXPECT_EQ(listed(), "^02matchframes: 500 -> 30");
  start_local();
  EXPECT_EQ(listed(), "matchframes: 30");
  console_set("mod aikido.kmm");
  start_local();
  EXPECT_EQ(listed(), "matchframes: 300");
  console_set("matchframes 40");
  EXPECT_EQ(listed(), "^02matchframes: 300 -> 40");

  RuleSet replay;
  memcpy(static_cast<void *>(&replay), get_rules(), sizeof replay);
  replay.matchframes = 80;
  set_mod(&replay, "classic");
  get_local_state()->replay_mode = 1;
  start_replay_game(&replay);
  EXPECT_EQ(listed(), "^02matchframes: 80 -> 40");

  ASSERT_EQ(start_script_game(nullptr), 0);
  EXPECT_EQ(listed(), "^02matchframes: 100 -> 40");
  start_local();
  EXPECT_EQ(listed(), "matchframes: 40");
}

// ---- RPG bodies ----

TEST_F(NewGameTest, RpgGameSizesFightersWithoutTouchingTheDefaultWorld) {
  start_local();
  const double default_mass = players[0].total_mass;
  const WorldDef *def = get_default_world_def();
  BodyDef *default_bodies = def->bodies[0];
  const float default_side = default_bodies[BODY_BREAST].sides[0];
  const int big[RPG_VALUE_COUNT] = {100, 0, 100, 150, 150, 150};
  ASSERT_EQ(set_rpg_record(0, big), 0);
  players[0].name[0] = '\0';
  n_strncpyz(players[0].name, "[clan]Hero", NAME_SIZE);
  get_local_rules()->rpg = 1;
  testing::internal::CaptureStdout();
  start_local();
  const std::string out = testing::internal::GetCapturedStdout();

  // Each fighter's own RPG mod was looked for (neither is there).
  EXPECT_EQ(lines_starting(out, "Unable to open mod custom/"),
            (std::vector<std::string>{"Unable to open mod custom/hero/rpg.kmm",
                                      "Unable to open mod custom/ziz/rpg.kmm"}));
  EXPECT_STREQ(players[0].name, "[clan]Hero");
  EXPECT_STREQ(players[0].custom_name, "hero");
  EXPECT_EQ(memcmp(players[0].rpg, big, sizeof big), 0);
  EXPECT_EQ(players[1].rpg[3], 0);
  EXPECT_FLOAT_EQ(get_world_def()->bodies[0][BODY_BREAST].sides[0], default_side * 1.5f);
  EXPECT_GT(players[0].total_mass, 2 * default_mass);
  EXPECT_EQ(players[1].total_mass, default_mass);
  EXPECT_EQ(def->bodies[0], default_bodies);
  EXPECT_EQ(default_bodies[BODY_BREAST].sides[0], default_side);

  get_local_rules()->rpg = 0;
  start_local();
  EXPECT_EQ(players[0].total_mass, default_mass);
  const int none[RPG_VALUE_COUNT] = {};
  set_rpg_record(0, none);
}

TEST_F(NewGameTest, UnsafeRpgModNamesAreNotOpened) {
  n_strncpyz(players[0].name, "..", NAME_SIZE);
  get_local_rules()->rpg = 1;
  testing::internal::CaptureStdout();
  start_local();
  const std::string out = testing::internal::GetCapturedStdout();
  // The reader, asked for "..", would say so too: only ziz's was asked for.
  EXPECT_EQ(lines_starting(out, "Unable to open mod custom/"),
            std::vector<std::string>{"Unable to open mod custom/ziz/rpg.kmm"});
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
  for (int record : {0, 2}) EXPECT_EQ(players[record].colour_index, 5) << record;
  for (int record : {1, 3}) EXPECT_EQ(players[record].hud_colour_index, 3) << record;

  // A team number without a slot keeps the fighter's own colour; a huge team count
  // is no loop bound.
  rules->teams = 2000000000;
  rules->team[0] = 7;
  rules->team[1] = 3;
  start_local();
  EXPECT_EQ(players[0].team, 7);
  EXPECT_EQ(players[0].colour_index, 3);
  EXPECT_EQ(players[1].colour_index, 6);
  EXPECT_EQ(gs->team_order[0], 1);
}

TEST_F(NewGameTest, OfflineStartLeavesFighterZeroPreviewedAndTheStageClean) {
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  GameServerLink server;
  ASSERT_EQ(net_is_connected(), 1);
  set_option(OPTION_BENCHMARK, 1);
  alloc_replay_cache();
  ASSERT_NE(replay_cache_frame(0), nullptr);
  replay_cache_frame(7)->used = 1;
  set_match_over(1);
  get_camera_state()->yaw = 0.0f;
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
  // The orbit camera looks from fighter 0's side.
  EXPECT_EQ(get_camera_state()->yaw, 45.0f);
  EXPECT_TRUE(get_camera_state()->view_reset);
  // The match-over flag and the cache were cleared before the select sound; the
  // connection closed, frame 0's joint states were cached and the script hook
  // match_begin ran after it.
  ASSERT_EQ(calls.select_sounds.size(), 1u);
  const SeenAtSelectSound &seen = calls.select_sounds[0];
  EXPECT_EQ(seen.match_over, 0);
  EXPECT_EQ(seen.cache_frame_0_used, 0);
  EXPECT_EQ(seen.connected, 1);
  EXPECT_EQ(seen.match_begin_calls, 0);
  EXPECT_EQ(is_match_over(), 0);
  EXPECT_EQ(replay_cache_frame(7)->used, 0);
  EXPECT_EQ(net_is_connected(), 0);
  EXPECT_EQ(server.received(), "QUIT\n");
  EXPECT_EQ(replay_cache_frame(0)->used, 1);
  EXPECT_EQ(match_begin_calls(), 1);

  // The customisations are applied for an offline game after the select sound. A
  // rebuilt world starts the fighters' records afresh: this start keeps the world.
  free_replay_cache();
  players[0].customs.GENDER = 1;  // offline: the second default names
  players[2].customs.ghost_colour = 0;
  // Fighter 0, renamed kelmko, reads kelmko's file, whose GENDER renames fighter 1.
  CustomsRecord *kelmko = new CustomsRecord{};
  kelmko->GENDER = 1;
  kelmko->ghost_colour = 12;
  ASSERT_EQ(save_customs("custom/kelmko/item.dat", kelmko), 0);
  delete kelmko;
  tag_world();
  start_local();
  ASSERT_TRUE(world_was_kept());
  ASSERT_EQ(calls.select_sounds.size(), 2u);
  EXPECT_EQ(calls.select_sounds[1].ghost_colour_of_copy, 0);
  EXPECT_STREQ(players[0].name, "kelmko");
  EXPECT_STREQ(players[1].name, "divir");
  EXPECT_EQ(players[2].customs.ghost_colour, 12);
}

TEST_F(NewGameTest, ReplayStartKeepsRecordingAndKeepFlags) {
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  ls->replay_mode = 1;
  ls->names_shown = 1;
  gs->record_index = 40;
  get_recorded_frame(5)->frame = 5;
  replay_rule_keep_flags[RULE_GRAVITY] = 1;
  rule_keep_flags[RULE_DQFLAG] = 1;
  RuleSet replay_rules;
  memcpy(static_cast<void *>(&replay_rules), get_local_rules(), sizeof replay_rules);
  init_new_game(0, 1, &replay_rules, 1);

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
  GameServerLink server;
  set_option(OPTION_BEGINNER, 1);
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
  // Each fighter's customisations were applied under its bout name.
  EXPECT_EQ(calls.sound_sets, (std::vector<std::string>{"0 alpha", "1 beta"}));
  EXPECT_EQ(MixerLog::count(0, SOUND_KIAI), 1);
  EXPECT_EQ(option_value(OPTION_BEGINNER), 0);  // qi 19 is past the beginner
  EXPECT_EQ(net_is_connected(), 1);
  EXPECT_EQ(server.received(), "");

  // A spectator with a free slot: built-in names where no bout entry is.
  clear_bouts();
  get_bout(0)->client_id = 9;
  n_strncpyz(get_bout(0)->name, "Gamma", sizeof get_bout(0)->name);
  init_new_game(1, 0, &online, 1);
  EXPECT_EQ(ls->own_fighter, -1);
  EXPECT_STREQ(players[0].name, "Gamma");
  EXPECT_STREQ(players[1].name, "ziz");
  EXPECT_EQ(ls->record_mode, 2);
  EXPECT_EQ(MixerLog::count(0, SOUND_KIAI), 1);
  EXPECT_EQ(net_is_connected(), 1);
}

TEST_F(NewGameTest, FighterOneOfAnOfflineGameLooksTheOtherWay) {
  CameraState *camera = get_camera_state();
  get_local_state()->own_fighter = 1;
  start_local();
  EXPECT_EQ(camera->yaw, -45.0f);
  EXPECT_TRUE(camera->view_reset);
  camera->mode = CAMERA_MODE_FREE;  // the free camera is left alone
  camera->yaw = 10.0f;
  camera->view_reset = false;
  start_local();
  EXPECT_EQ(camera->yaw, 10.0f);
  EXPECT_FALSE(camera->view_reset);
}

TEST_F(NewGameTest, StartLocalGameUsesTheLocalRules) {
  start_local_game();
  get_local_rules()->matchframes = 64;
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
  calls.select_sounds.clear();
  for (int bad : {-1, 2, 3, 1000}) {
    select_player_with_sound(bad);
    EXPECT_EQ(get_local_state()->selected_player, 0) << bad;
  }
  EXPECT_TRUE(calls.select_sounds.empty());
  end_ghost_preview();
  select_player_with_sound(1);
  EXPECT_EQ(get_local_state()->selected_player, 1);
  EXPECT_EQ(calls.select_sounds.size(), 1u);
  EXPECT_EQ(get_game_state()->ghost_mode, 1);
  EXPECT_EQ(players[3].is_ghost, 0);  // fighter 1's ghost previews
}

// ---- the mod editor's start and the match restart ----

TEST_F(NewGameTest, EditorStartAlwaysBuildsTheBuiltInWorld) {
  write_mod("aikido.kmm");
  set_mod(get_local_rules(), "aikido.kmm");
  get_local_rules()->teams = 2;
  get_local_rules()->team[0] = 1;
  rule_keep_flags[RULE_SUMO] = 1;
  mod_load_failed = 1;  // not looked at
  start_local();
  const int match_begins = match_begin_calls();
  mark_reader_unasked();
  tag_world();
  restart_game_with_rules(0, 0, get_local_rules(), 0);
  EXPECT_TRUE(world_was_kept());  // identical rules, the failed flag ignored

  get_local_rules()->matchframes = 90;
  restart_game_with_rules(0, 0, get_local_rules(), 0);
  EXPECT_FALSE(world_was_kept());
  EXPECT_FALSE(reader_was_asked());
  EXPECT_TRUE(built_from_the_default_definition());
  EXPECT_EQ(players[0].colour_index, 3);  // no team colours
  EXPECT_EQ(get_game_state()->ghost_mode, 1);
  EXPECT_EQ(rule_keep_flags[RULE_SUMO], 0);
  EXPECT_EQ(match_begin_calls(), match_begins);
}

TEST_F(NewGameTest, RestartMatchResetsInPlaceAndCanKeepThePlacement) {
  start_local();
  tag_world();
  const Pose placed = capture_pose();
  GameState *gs = get_game_state();
  end_ghost_preview();
  gs->game_paused = 0;
  for (int i = 0; i < 40; i++) EXPECT_TRUE(step_frame());
  gs->game_over = 1;
  gs->winners[0] = 0;
  players[0].event_count = 3;
  get_local_state()->record_mode = 2;
  set_option(OPTION_BENCHMARK, 1);
  clear_center_message();
  set_center_message(2, 0, 5, "left over", "", "", 0);

  const Pose moved = capture_pose();
  restart_match(1);
  EXPECT_TRUE(world_was_kept());
  EXPECT_EQ(memcmp(capture_pose().pos, moved.pos, sizeof moved.pos), 0);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(gs->winners[0], -1);
  EXPECT_EQ(players[0].event_count, 0);
  EXPECT_EQ(get_local_state()->record_mode, 0);
  EXPECT_GT(gs->benchmark_start, 0);
  EXPECT_STREQ(get_center_message()->lines[0], "");

  restart_match(0);
  const Pose again = capture_pose();
  EXPECT_EQ(memcmp(again.pos, placed.pos, sizeof placed.pos), 0);
  EXPECT_EQ(memcmp(again.quat, placed.quat, sizeof placed.quat), 0);
}

// Each match collides the world's geoms in the order its world was built with,
// whatever the world played before: a new game that keeps the world and a restart
// (kept placement or not) put that order back, every geom marked moved, so that
// what the start moves next, fighter by fighter, leaves it so. A live step leaves
// the order its own moves made, and a match started from it played otherwise.
TEST_F(NewGameTest, EveryMatchStartCollidesInTheOrderItsWorldWasBuiltWith) {
  destroy_world();
  start_local();  // a world built for this game: its geoms have not collided yet
  tag_world();
  const std::vector<dGeomID> built = main_space_order();
  GameState *gs = get_game_state();
  const struct {
    const char *name;
    void (*start)();
  } starts[] = {
      {"a new game in the same world", [] { start_local(); }},
      {"a restart", [] { restart_match(0); }},
      {"a restart in place", [] { restart_match(1); }},
  };
  for (const auto &s : starts) {
    SCOPED_TRACE(s.name);
    end_ghost_preview();
    gs->game_paused = 0;
    for (int i = 0; i < 10; i++) EXPECT_TRUE(step_frame());
    ASSERT_NE(main_space_order(), built);
    s.start();
    EXPECT_TRUE(world_was_kept());
    EXPECT_EQ(main_space_order(), built);
    engage_placement();
    EXPECT_EQ(main_space_order(), built);
  }
}

// ---- own fighter and names ----

TEST_F(NewGameTest, OwnFighterIsTheLastMatchingBout) {
  set_own_client_id(7);
  const struct {
    int ids[2];
    int own;
  } cases[] = {{{7, 3}, 0}, {{3, 7}, 1}, {{7, 7}, 1}, {{3, 4}, -1}};
  for (const auto &c : cases) {
    get_local_state()->selected_player = -5;
    get_bout(0)->client_id = c.ids[0];
    get_bout(1)->client_id = c.ids[1];
    select_own_fighter();
    EXPECT_EQ(get_local_state()->own_fighter, c.own) << c.ids[0] << " " << c.ids[1];
    EXPECT_EQ(get_local_state()->selected_player, c.own == -1 ? -5 : c.own);
  }
  // The refresh chooses the same way once every fighter has a bout entry.
  get_bout(0)->client_id = 7;
  get_bout(1)->client_id = 7;
  refresh_own_fighter();
  EXPECT_EQ(get_local_state()->own_fighter, 1);
  get_bout(0)->client_id = 0;
  refresh_own_fighter();
  EXPECT_EQ(get_local_state()->own_fighter, -1);
}

TEST_F(NewGameTest, NamesMessageShowsBothBouts) {
  const int saved_colour_row = text_colour_row;
  text_colour_row = 7;
  n_strncpyz(get_bout(0)->name, "alpha", 512);
  n_strncpyz(get_bout(1)->name, "beta", 512);
  const int now = get_local_state()->frame_tick;
  show_fighter_names();
  const CenterMessage *message = get_center_message();
  EXPECT_EQ(message->font, 2);
  EXPECT_EQ(message->colour_row, 7);
  EXPECT_EQ(message->duration, 5000);
  EXPECT_EQ(message->deadline, now + 5000);
  EXPECT_STREQ(message->lines[0], "alpha");
  EXPECT_STREQ(message->lines[1], "vs");
  EXPECT_STREQ(message->lines[2], "beta");
  EXPECT_EQ(get_local_state()->names_shown, 1);

  get_game_state()->num_players = 1;
  show_fighter_names();
  EXPECT_STREQ(message->lines[0], "alpha");
  EXPECT_STREQ(message->lines[1], "");
  EXPECT_STREQ(message->lines[2], "");

  // A game without fighters shows no names, but counts them as shown.
  clear_center_message();
  get_game_state()->num_players = 0;
  get_local_state()->names_shown = 0;
  show_fighter_names();
  EXPECT_STREQ(message->lines[0], "");
  EXPECT_EQ(get_local_state()->names_shown, 1);
  text_colour_row = saved_colour_row;
}

// ---- worlds from mods ----

TEST_F(NewGameTest, ReloadWorldBuildsTheModOrTheDefault) {
  write_mod("arena.kmm", "friction 123\n");
  const float default_friction = get_default_world_def()->ground_friction;
  ASSERT_NE(default_friction, 123.0f);

  mark_reader_unasked();
  EXPECT_EQ(reload_world_with_mod("arena.kmm"), 0);
  EXPECT_TRUE(reader_was_asked());
  EXPECT_TRUE(world_exists());
  EXPECT_EQ(get_world_def()->ground_friction, 123.0f);
  mark_reader_unasked();
  EXPECT_EQ(open_mod_file("arena.kmm"), 0);
  EXPECT_TRUE(reader_was_asked());

  mark_reader_unasked();
  LoadStatus missing;
  EXPECT_EQ(reload_world_with_mod("missing.kmm", &missing), 1);
  EXPECT_STREQ(missing.message, "Unable to open mod data/mod/missing.kmm");
  EXPECT_TRUE(reader_was_asked());
  EXPECT_TRUE(world_exists());
  EXPECT_EQ(get_world_def()->ground_friction, default_friction);

  // A name that would leave the mod folder is never opened, even where a mod stands,
  // and is reported as a mod that does not open.
  ASSERT_TRUE(dir_.write_file("data/x", "friction 123\n"));
  write_mod("etc/passwd", "friction 123\n");
  mark_reader_unasked();
  LoadStatus up, absolute;
  testing::internal::CaptureStderr();
  EXPECT_EQ(reload_world_with_mod("../x", &up), 1);
  EXPECT_EQ(open_mod_file("/etc/passwd", &absolute), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to open mod data/mod/../x\nUnable to open mod data/mod//etc/passwd\n");
  // The caller gets each printed line.
  EXPECT_EQ(as_printed(up) + as_printed(absolute),
            "Unable to open mod data/mod/../x\nUnable to open mod data/mod//etc/passwd\n");
  EXPECT_FALSE(up.ok || absolute.ok);
  EXPECT_FALSE(reader_was_asked());
  EXPECT_TRUE(world_exists());
  EXPECT_EQ(get_world_def()->ground_friction, default_friction);
}

TEST_F(NewGameTest, ReloadWithoutAModFolderBuildsTheDefault) {
  EXPECT_EQ(reload_world_with_mod("arena.kmm"), 1);
  EXPECT_EQ(open_mod_file("arena.kmm"), 1);
  EXPECT_TRUE(world_exists());
  EXPECT_TRUE(built_from_the_default_definition());
}

// The built-in world is no file: asking for it builds the compiled-in definition
// silently, also where a file of that name stands.
TEST_F(NewGameTest, ReloadingTheBuiltInWorldOpensNoFileAndReportsNothing) {
  write_mod("classic", "friction 123\n");
  for (const char *mod : {"classic", "classic.kmm", "default"}) {
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(reload_world_with_mod(mod, &status), 0) << mod;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << mod;
    EXPECT_TRUE(status.ok) << mod;
    EXPECT_TRUE(world_exists());
    EXPECT_TRUE(built_from_the_default_definition()) << mod;
  }
}

TEST_F(NewGameTest, ClearedModNameEqualsNoModName) {
  snprintf(loaded_mod_name, sizeof loaded_mod_name, "arena.kmm");
  clear_loaded_mod_name();
  for (const char *mod : {"arena.kmm", "", "classic"}) EXPECT_STRNE(loaded_mod_name, mod);
}

// ---- a whole local match ----

// The per-frame driver's step branch: the turn clock, then the frame step, or the
// ghost preview while one runs. The driver itself lives in the application above
// the match flow; tests/app/test_driver.cpp plays the same match through it.
void driver_step() {
  sync_online_turn();
  EXPECT_TRUE(step_live_or_preview());
}

TEST_F(NewGameTest, FullLocalMatchFromInitNewGameRepeatsBitForBit) {
  expect_planned_match_repeats(start_local, driver_step);
}

}  // namespace
