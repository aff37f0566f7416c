// The world bound against every route a number from outside takes into the physics
// world (replay lines, a game server's lines, mod statements, rules from the
// console and the settings file, stance and world options files), each with the
// hostile values, played as play plays it: a local game's planning phase steps its
// ghost preview and then the turns run, a replay plays, an online turn runs and its
// end takes over the server's state. Whatever came in, the world stays finite and
// within its bound and the game goes on; and the rule of the step holds a body
// pushed or pulled at the bound for as long as the rules keep at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files/stance.h"
#include "files/world_options.h"
#include "match/game_starts.h"
#include "match/match_install.h"
#include "match/new_game.h"
#include "match/replay_select.h"
#include "match/server_commands.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "net/dispatch.h"
#include "script/console/console.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "sim/world_options.h"
#include "support/game_server_link.h"
#include "support/match_env.h"
#include "support/world_bound_check.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_world_bound {

namespace {

namespace fs = std::filesystem;

// What an attacker writes: past every bound, at the ends of the double and float
// ranges, denormals (whose squares underflow to 0), and what is no number at all
// (each reader lets in what it lets in).
const char *const hostile_values[] = {"1e10",   "1e12",        "1e30",          "1e300", "-1e300",
                                      "3.4028234e38", "1e-310", "1e-40", "nan",  "inf", "-inf"};

// ---- the world's state ----

// The world stands within its bound (support/world_bound_check.h).
void expect_world_within_bound(const std::string &what) {
  ASSERT_TRUE(world_exists()) << what;
  const std::string fault = world_bound_fault();
  ASSERT_EQ(fault, "") << what;
}

// ---- playing as play plays ----

// Passes of a local game: each planning phase runs its ghost preview for a few
// passes and is then committed, and the turns run, for `frames` match frames.
void play_local_frames(int frames) {
  GameState *gs = get_game_state();
  const int end = gs->match_frame + frames;
  int planning = 0;
  for (int pass = 0; pass < 40 * frames && gs->match_frame < end && !gs->game_over; pass++) {
    if (gs->turn_frame == 0 && gs->ghost_mode != 0) {
      if (++planning == 12) {
        commit_turn(0);
        planning = 0;
      }
    }
    EXPECT_TRUE(step_live_or_preview());
  }
}

class WorldBoundTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    fs::create_directories("data/mod");
    fs::create_directories("replay");
    fs::create_directories("stance");
    for (const char *mod : {"dynamic_objects.kmm", "classic.kmm"}) {
      fs::copy_file(fs::path(KELMORAD_SOURCE_DIR) / "data/mod" / mod, fs::path("data/mod") / mod);
    }
    // The match flow's own answers (a replay's NEWGAME starts its game) and the
    // local rules a new player has.
    install_match_listeners();
    apply_rule_preset(0, get_local_rules());
  }
  void TearDown() override {
    reset_world_options();
    MatchTest::TearDown();
  }

  // A local game on the named mod (the built-in world for "classic") with the
  // local rules, played for `frames` frames; its fighters are checked to be there.
  static void play_local_game(const char *mod, int frames) {
    n_strncpyz(get_local_rules()->mod, mod, RULE_TEXT_SIZE);
    start_local_game();
    EXPECT_EQ(built_fighter_count, 2 * MAX_FIGHTERS) << mod;
    play_local_frames(frames);
  }
};

// ---- replays ----

std::string read_whole(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `count` copies of value, blank-separated.
std::string repeated(const char *value, int count) {
  std::string out;
  for (int i = 0; i < count; i++) out += std::string(i ? " " : "") + value;
  return out;
}

// The fixture of a match on the dynamic objects mod: its three movable objects are
// recorded in every frame.
std::string fixture_replay() {
  return read_whole(fs::path(KELMORAD_SOURCE_DIR) / "tests/replays/dynamic_objects.rpl");
}

// The fixture with every number of every `word` line set to value.
std::string replay_with_every(const std::string &word, const char *value) {
  std::istringstream in(fixture_replay());
  std::string out, line;
  while (std::getline(in, line)) {
    const size_t semicolon = line.find(';');
    if (line.rfind(word + " ", 0) == 0 && semicolon != std::string::npos) {
      std::istringstream numbers(line.substr(semicolon + 1));
      int count = 0;
      for (std::string n; numbers >> n;) count++;
      line = line.substr(0, semicolon + 1) + repeated(value, count);
    }
    out += line + "\n";
  }
  return out;
}

// The line said when a replay's values are cut, once a read.
std::string cut_notice(const char *word) {
  return std::string("replay: a ") + word + " line holds values past the world bound; they are cut to it\n";
}

// How often text holds piece.
int count_of(const std::string &text, const std::string &piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
  return n;
}

// The same fixture with ENGAGE lines placing both fighters at (value, value, value).
std::string replay_engaged_at(const char *value) {
  std::string text = fixture_replay();
  const std::string engage = "ENGAGE 0; " + repeated(value, 3) + " 0 0 0\nENGAGE 1; " + repeated(value, 3) +
                             " 0 0 180\n";
  return text.insert(text.find("NEWGAME"), engage);
}

// The same fixture whose NEWGAME pulls with value along z.
std::string replay_with_gravity(const char *value) {
  std::string text = fixture_replay();
  const std::string earth = " 0.000000 0.000000 -9.820000 ";
  return text.replace(text.find(earth), earth.size(), std::string(" 0 0 ") + value + " ");
}

// Writes the replay and loads it as the replay list does (nothing played yet): its
// NEWGAME has started its game.
void load_hostile_replay(const std::string &text) {
  {
    std::ofstream out("replay/hostile.rpl", std::ios::binary);
    out << text;
  }
  ASSERT_EQ(load_replay("hostile.rpl"), 0);
  ASSERT_EQ(built_fighter_count, 2 * MAX_FIGHTERS);
}

// Plays the replay's 100 frames as the frame driver does, the world checked every
// 20 frames.
void play_replay(const std::string &text, const std::string &what) {
  load_hostile_replay(text);
  for (int pass = 0; pass < 100; pass++) {
    EXPECT_TRUE(step_live_or_preview());
    if (pass % 20 == 19) expect_world_within_bound(what + " frame " + std::to_string(pass));
  }
}

// One test per line word, so that the shards share them.
class ReplayLineWorldBoundTest : public WorldBoundTest, public testing::WithParamInterface<const char *> {};

TEST_P(ReplayLineWorldBoundTest, EveryValueKeepsTheWorldWithinItsBound) {
  const char *word = GetParam();
  for (const char *value : hostile_values) {
    const std::string what = std::string(word) + " " + value;
    testing::internal::CaptureStderr();
    play_replay(replay_with_every(word, value), what);
    // A cut value is said once a read; a line with what is no number is dropped.
    EXPECT_LE(count_of(testing::internal::GetCapturedStderr(), "past the world bound"), 1) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(StateLines, ReplayLineWorldBoundTest,
                         testing::Values("POS", "QAT", "LINVEL", "ANGVEL", "EPOS", "EQAT", "ELINVEL", "EANGVEL"));

TEST_F(WorldBoundTest, ReplayEngagePlacesAndNewgameGravityKeepTheWorldWithinItsBound) {
  for (const char *value : hostile_values) {
    play_replay(replay_engaged_at(value), std::string("ENGAGE ") + value);
    load_hostile_replay(replay_with_gravity(value));
    const float *g = get_rules()->gravity;
    EXPECT_LE(std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]), MAX_GRAVITY * (1 + 1e-6)) << value;
    play_replay(replay_with_gravity(value), std::string("NEWGAME gravity ") + value);
  }
}

TEST_F(WorldBoundTest, ReplayValuesPastTheBoundAreCutAndSaidOnce) {
  testing::internal::CaptureStderr();
  load_hostile_replay(replay_with_every("POS", "-1e10"));
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), cut_notice("POS")), 1);
  // What the frames hold is the bound: a replay saved again carries the cut values.
  EXPECT_EQ(get_recorded_frame(0)->pos[1][BODY_HEAD][2], -MAX_ENV_COORD);

  testing::internal::CaptureStderr();
  load_hostile_replay(replay_with_every("QAT", "1e-300"));
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), cut_notice("QAT")), 1);
  const double *q = get_recorded_frame(0)->quat[0][BODY_HEAD];
  EXPECT_EQ(std::vector<double>(q, q + 4), (std::vector<double>{1, 0, 0, 0}));

  testing::internal::CaptureStderr();
  load_hostile_replay(replay_with_every("LINVEL", "3e4"));
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), cut_notice("LINVEL")), 1);
  const double *v = get_recorded_frame(0)->linvel[0][BODY_HEAD];
  EXPECT_NEAR(v[0], MAX_LINEAR_SPEED / std::sqrt(3.0), 1e-6);  // the length cut, the direction kept

  // The shipped fixture itself holds nothing past the bound.
  testing::internal::CaptureStderr();
  load_hostile_replay(fixture_replay());
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "world bound"), 0);
}

// ---- a game server ----

class ServerWorldBoundTest : public WorldBoundTest {
 protected:
  void SetUp() override {
    WorldBoundTest::SetUp();
    memcpy(saved_table_, net_command_table, sizeof saved_table_);
    install_game_server_commands();
    server_.emplace();
    LocalState *ls = get_local_state();
    ls->num_bouts = 2;
    ls->own_fighter = 0;
    ls->frame_tick = 50000;
    line(newgame_line("-9.82"));
  }
  void TearDown() override {
    server_.reset();
    release_pending_game_rules();
    memcpy(net_command_table, saved_table_, sizeof saved_table_);
    WorldBoundTest::TearDown();
  }

  static void line(const std::string &text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    NetReader reader{};
    parse_cmd(NET_READER_GAME_SERVER, buffer.data(), &reader);
  }

  // A room's NEWGAME with the online rules and the given pull along z.
  static std::string newgame_line(const char *gravity) {
    RuleSet rules{};
    apply_rule_preset(1, &rules);
    rules.numplayers = 2;
    std::string text = format_newgame_line(0, &rules);
    const std::string earth = " 0.000000 0.000000 -9.820000 ";
    return text.replace(text.find(earth), earth.size(), std::string(" 0 0 ") + gravity + " ");
  }

  // A whole turn's state for both fighters, every number of `word`'s lines value
  // (the others the bodies' own), then the turn run to its end as the driver runs
  // it; the state is taken over at the end.
  static bool run_server_turn(const std::string &word, const char *value) {
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      const std::string id = std::to_string(f) + ";";
      // The line of w with `count` numbers: value for `word`'s, else own.
      const auto numbers = [&](const std::string &w, int count, const char *own) {
        return w + " " + id + repeated(w == word ? value : own, count) + "\n";
      };
      line(numbers("QAT", NUM_BODIES * 4, "0.5"));
      line(numbers("POS", NUM_BODIES * 3, "1"));
      line(numbers("LINVEL", NUM_BODIES * 3, "0"));
      line(numbers("ANGVEL", NUM_BODIES * 3, "0"));
      line(numbers("HINGEFMAX", NUM_JOINTS, "1"));
      line(numbers("HINGEVEL", NUM_JOINTS, "1"));
      line("CRUSH " + id + "\n");
      line("FRACT " + id + "\n");
    }
    line("GAME 0;0 0\n");
    line("JOINT 0;\n");
    line("JOINT 1;\n");
    sync_online_turn();
    if (turn_started != 1) return false;
    GameState *gs = get_game_state();
    for (int frames = 0; frames < 1000 && gs->turn_frame != 0; frames++) {
      EXPECT_TRUE(step_live_or_preview());
      sync_online_turn();
    }
    // The planning phase after it steps the ghost preview from the state taken over.
    for (int pass = 0; pass < 30; pass++) EXPECT_TRUE(step_live_or_preview());
    return true;
  }

 private:
  std::optional<GameServerLink> server_;
  NetCommand saved_table_[NET_COMMAND_COUNT + 1];
};

TEST_F(ServerWorldBoundTest, NewgameGravityKeepsThePreviewAndTheTurnsWithinTheBound) {
  for (const char *value : hostile_values) {
    line(newgame_line(value));
    for (int pass = 0; pass < 100; pass++) EXPECT_TRUE(step_live_or_preview());  // the ghost preview
    expect_world_within_bound(std::string("NEWGAME gravity ") + value);
    ASSERT_TRUE(run_server_turn("", "")) << value;
    ASSERT_TRUE(run_server_turn("", "")) << value;
    expect_world_within_bound(std::string("NEWGAME gravity ") + value);
  }
}

TEST_F(ServerWorldBoundTest, EveryTurnStateLineKeepsTheWorldWithinItsBound) {
  for (const char *word : {"POS", "QAT", "LINVEL", "ANGVEL", "HINGEFMAX", "HINGEVEL"}) {
    for (const char *value : hostile_values) {
      const std::string what = std::string(word) + " " + value;
      line(newgame_line("-9.82"));
      ASSERT_TRUE(run_server_turn(word, value)) << what;
      expect_world_within_bound(what);
      ASSERT_TRUE(run_server_turn("", "")) << what;  // the next turn runs from that state
      expect_world_within_bound(what);
    }
  }
}

TEST_F(ServerWorldBoundTest, EngageLinesPastTheBoundPlaceNobody) {
  for (const char *value : hostile_values) {
    line(std::string("ENGAGE 0;") + repeated(value, 3) + " 0 0 0\n");
    line(newgame_line("-9.82"));
    for (int pass = 0; pass < 50; pass++) EXPECT_TRUE(step_live_or_preview());
    expect_world_within_bound(std::string("ENGAGE ") + value);
  }
  // Within the bound, an ENGAGE line still places.
  line("ENGAGE 0;1000 0 0 0 0 0\n");
  line("ENGAGE 1;-1000 0 0 0 0 0\n");
  line(newgame_line("-9.82"));
  EXPECT_NEAR(dBodyGetPosition(players[0].body[BODY_STOMACH])[0], 1000.0, 2.0);
}

// ---- mods ----

// The statements a mod gives a fighter's body or joint, an environment object
// (movable, and a static one) or a joint between two objects; {} is the value.
const char *const mod_statements[] = {
    "gravity 0 0 {}",
    "body head\nforce {} {} {}",
    "body head\nthrust 1 {} {} {}",
    "body head\nsides {}",
    "body chest\nsides {} {} {}",
    "body chest\nalt_sides {} {} {}",
    "body chest\npos {} {} {}",
    "body chest\ndensity {}",
    "body r_thigh\nradius {}",
    "joint neck\nradius {}",
    "joint neck\npos {} {} {}",
    "joint neck\nstrength {}\nvelocity {}",
    "joint r_knee\naxis {} 0 0",
    "joint r_knee\naxis 0 0 0",
    "env_obj 1\nshape box\npos 1 2 1\nsides 0.3 0.3 0.3\nmass 1\nforce {} {} {}",
    "env_obj 1\nshape box\npos 1 2 1\nsides 0.3 0.3 0.3\nmass 1\nthrust 1 {} {} {}",
    "env_obj 1\nshape box\npos 1 2 1\nsides {} {} {}\nmass 1",
    "env_obj 1\nshape box\npos 1 2 1\nsides 0.3 0.3 0.3\nmass {}",
    "env_obj 1\nshape sphere\npos {} {} {}\nsides 0.3\nmass 1",
    "env_obj 1\nshape box\nflag 8\npos 1 2 1\nsides {} {} {}",
    ("env_obj 1\nshape box\npos 1 2 1\nsides 0.3 0.3 0.3\nmass 1\nenv_obj 2\nshape box\npos 1 2 2\n"
     "sides 0.3 0.3 0.3\nmass 1\nenv_obj_joint 1 1 2\npos {} {} {}\naxis 1 0 0\nstrength {}\nvelocity {}"),
    "gamerule\nengageplayerpos {},{},{},0,0,0",
};

std::string with_value(std::string text, const char *value) {
  for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, value);
  return text;
}

class ModWorldBoundTest : public WorldBoundTest, public testing::WithParamInterface<const char *> {};

TEST_P(ModWorldBoundTest, EveryValueKeepsTheWorldWithinItsBound) {
  for (const char *value : hostile_values) {
    const std::string text = "version 12\n" + with_value(GetParam(), value) + "\n";
    const std::string what = "mod \"" + text + "\"";
    {
      std::ofstream out("data/mod/hostile.kmm", std::ios::binary);
      out << text;
    }
    testing::internal::CaptureStderr();  // the reader's reports of what is no number
    play_local_game("hostile.kmm", 60);
    testing::internal::GetCapturedStderr();
    expect_world_within_bound(what);
  }
}

INSTANTIATE_TEST_SUITE_P(Statements, ModWorldBoundTest, testing::ValuesIn(mod_statements));

// The mass record of fighter f's part b, its mass and the least and largest of its
// inertia about its axes.
dMass part_mass_record(int b, int f = 0) {
  dMass m;
  dBodyGetMass(players[f].body[b], &m);
  return m;
}
double part_mass(int b) { return part_mass_record(b).mass; }
double least_part_inertia(int b, int f = 0) {
  const dMass m = part_mass_record(b, f);
  return std::min({m.I[0], m.I[5], m.I[10]});
}
double largest_part_inertia(int b, int f = 0) {
  const dMass m = part_mass_record(b, f);
  return std::max({m.I[0], m.I[5], m.I[10]});
}

// Every part of both fighters as built stands inside the floors of a part's mass
// and inertia, and each hand inside the hand's.
void expect_parts_within_floors(const std::string &what) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      SCOPED_TRACE(what + ": fighter " + std::to_string(f) + " part " + std::to_string(b));
      EXPECT_GE(part_mass_record(b, f).mass, b == BODY_R_HAND || b == BODY_L_HAND ? MIN_HAND_MASS : MIN_PART_MASS);
      EXPECT_GE(least_part_inertia(b, f), MIN_PART_INERTIA);
      EXPECT_GE(least_part_inertia(b, f), MIN_PART_INERTIA_RATIO * largest_part_inertia(b, f));
    }
  }
}

// A part so light, or so thin about one axis, that ODE's solver fails on it (the
// first three ended the process at the first step, the needle in whole matches)
// takes its built-in values where the world is built, said once; a light part that
// plays keeps its own. Each mod is played as a player plays it, with its ghost
// previews: a refused part's mod for 200 frames, a kept light part's for a long
// match.
TEST_F(WorldBoundTest, APartTooLightToStepTakesItsBuiltInDensityAndPlaysOn) {
  const double builtin_chest = 0.25 * 0.5 * 0.15 * 0.2;
  const double builtin_r_butt = 0.25 * 0.1 * 0.1 * 0.1;
  const double builtin_hand = 0.25 * 0.22 * 0.22 * 0.22;  // 2.66e-3
  // clang-format off
  struct Case { const char *part; const char *values; const char *said; int b; double mass; int frames; };
  const Case cases[] = {
    {"chest",  "density 1e-20", "body chest: density 1e-20 is not usable; built-in value kept", BODY_CHEST, builtin_chest, 200},
    {"chest",  "density 1e-30", "body chest: density 1e-30 is not usable; built-in value kept", BODY_CHEST, builtin_chest, 200},
    {"chest",  "density 1e-45", "body chest: density 1.4013e-45 is not usable; built-in value kept", BODY_CHEST, builtin_chest, 200},
    // Light, its least inertia (1.6e-10, about x) just above the floor: the mod's own.
    {"chest",  "density 2e-6", nullptr, BODY_CHEST, 2e-6 * 0.5 * 0.15 * 0.2, 1000},
    // Light below the floor of inertia (the floor before, 7.8e-15): the built-in
    // density.
    {"chest",  "density 1e-10", "body chest: density 1e-10 is not usable; built-in value kept", BODY_CHEST, builtin_chest, 200},
    // Small sides make it too hard to turn long before it is too light: the sides
    // are refused, and the built-in part plays whole, its density too (the mod's 7
    // on the built-in box would weigh 28 times it).
    {"r_butt", "sides 0.001 0.001 0.001\ndensity 7",
     "body r_butt: sides 0.001 0.001 0.001 are not usable for its shape; built-in value kept",
     BODY_R_BUTT, builtin_r_butt, 200},
    // Just above the floor of inertia (1.2e-10): kept, and it plays.
    {"r_butt", "sides 0.01 0.01 0.01\ndensity 7", nullptr, BODY_R_BUTT, 7 * 1e-6, 1000},
    // The needle that ended whole matches, its least inertia exactly the floor
    // before (1e-15 about z, 5e-11 of the other axes'): refused, the built-in
    // chest plays (the mod's density on its box would weigh 4500).
    {"chest",  "sides 1e-5 1e-5 2\ndensity 300000.031",
     "body chest: sides 1e-05 1e-05 2 are not usable for its shape; built-in value kept",
     BODY_CHEST, builtin_chest, 200},
    // A needle heavy enough about its axis (3.3e-10) and far too thin against its
    // other axes (a ratio of 5e-7): refused, the built-in chest plays.
    {"chest",  "sides 0.001 0.001 2\ndensity 1000",
     "body chest: sides 0.001 0.001 2 are not usable for its shape; built-in value kept",
     BODY_CHEST, builtin_chest, 200},
    // Hands under the hand's floor, their density a mod's heavy one (100 too: 0.01
    // in a float cubed by 100 falls under 1e-4): the built-in hand plays, not the
    // mod's density on the built-in box, 400 times the built-in hand.
    {"r_hand", "sides 0.01 0.01 0.01\ndensity 99.9",
     "body r_hand: sides 0.01 0.01 0.01 are not usable for its shape; built-in value kept",
     BODY_R_HAND, builtin_hand, 200},
    {"r_hand", "sides 0.01 0.01 0.01\ndensity 100",
     "body r_hand: sides 0.01 0.01 0.01 are not usable for its shape; built-in value kept",
     BODY_R_HAND, builtin_hand, 200},
  };
  // clang-format on
  int n = 0;
  for (const Case &c : cases) {
    const std::string text = "version 12\ngamerule\nmatchframes " + std::to_string(c.frames) + "\nbody " + c.part +
                             "\n" + c.values + "\n";
    SCOPED_TRACE(text);
    // A mod of its own name each: a name played already is not read again.
    const std::string name = "light" + std::to_string(n++) + ".kmm";
    {
      std::ofstream out("data/mod/" + name, std::ios::binary);
      out << text;
    }
    testing::internal::CaptureStderr();
    play_local_game(name.c_str(), c.frames);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::string> said = lines_starting_with(err, "body ");
    EXPECT_EQ(said, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{}) << err;
    EXPECT_EQ(get_game_state()->match_frame, c.frames);
    expect_world_within_bound(text);
    EXPECT_NEAR(part_mass(c.b), c.mass, c.mass * 1e-6);
    EXPECT_GE(part_mass(c.b), MIN_PART_MASS);
    EXPECT_GE(least_part_inertia(c.b), MIN_PART_INERTIA);
    EXPECT_GE(least_part_inertia(c.b), MIN_PART_INERTIA_RATIO * largest_part_inertia(c.b));
  }
}

// A refused body is the built-in one whole, its grip size too: a mod's hand refused
// as too light closes to the built-in hand's grip, not to the mod's alt_sides; a
// hand the build takes closes to the mod's own. Each fighter and ghost copy alike.
TEST_F(WorldBoundTest, ARefusedHandGripsAtTheBuiltInGripSize) {
  const BodyDef &hand = body_definition_table[BODY_R_HAND];
  const std::vector<double> builtin_open(hand.sides.begin(), hand.sides.end()), builtin_grip(hand.alt_sides, hand.alt_sides + 3);
  // clang-format off
  struct Case { const char *values; bool refused; std::vector<double> open, grip; };
  const Case cases[] = {
    {"sides 0.01 0.01 0.01\nalt_sides 0.6 0.5 0.4\ndensity 99.9", true, builtin_open, builtin_grip},
    {"sides 0.2 0.2 0.2\nalt_sides 0.6 0.5 0.4",                  false, {0.2, 0.2, 0.2}, {0.6, 0.5, 0.4}},
  };
  // clang-format on
  int n = 0;
  for (const Case &c : cases) {
    const std::string text = std::string("version 12\nbody r_hand\n") + c.values + "\n";
    SCOPED_TRACE(text);
    const std::string name = "gripping" + std::to_string(n++) + ".kmm";
    std::ofstream("data/mod/" + name, std::ios::binary) << text;
    testing::internal::CaptureStderr();
    play_local_game(name.c_str(), 10);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_starting_with(err, "body r_hand:").size(), c.refused ? 1u : 0u) << err;
    for (int f = 0; f < built_fighter_count; f++) {
      SCOPED_TRACE(f);
      dVector3 sides;
      ASSERT_EQ(set_grip(f, BODY_R_HAND, GRIP_GRAB), 0);
      dGeomBoxGetLengths(players[f].geom[BODY_R_HAND], sides);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(sides[k], c.grip[k], 1e-6) << "gripping, " << k;
      ASSERT_EQ(set_grip(f, BODY_R_HAND, GRIP_RELEASE), 0);
      dGeomBoxGetLengths(players[f].geom[BODY_R_HAND], sides);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(sides[k], c.open[k], 1e-6) << "open, " << k;
    }
  }
}

// ---- rules from the console and the settings file ----

TEST_F(WorldBoundTest, RulesFromTheConsoleAndTheSettingsFileKeepTheWorldWithinItsBound) {
  for (const char *value : hostile_values) {
    for (const std::string &rule : {std::string("gravity 0 0 ") + value,
                                    std::string("engageplayerpos ") + value + ",0," + value + ",0,0,0"}) {
      testing::internal::CaptureStderr();
      console_run_command(("set " + rule).c_str());
      testing::internal::GetCapturedStderr();
      play_local_game("classic", 60);
      expect_world_within_bound("set " + rule);

      const size_t blank = rule.find(' ');
      set_rule(rule.substr(0, blank).c_str(), rule.substr(blank + 1).c_str(), get_local_rules(),
               RULE_SOURCE_SETTINGS);
      play_local_game("classic", 60);
      expect_world_within_bound("default.cfg " + rule);
    }
  }
  // The integer placement rules reach a position too.
  for (const char *rule : {"engageheight 2147483647", "engagedistance -2147483648", "engagespace 2147483647"}) {
    console_run_command((std::string("set ") + rule).c_str());
    play_local_game("classic", 60);
    expect_world_within_bound(rule);
  }
}

TEST_F(WorldBoundTest, RulesPastTheBoundAreCutToIt) {
  RuleSet rules{};
  apply_rule_preset(0, &rules);
  set_rule("gravity", "0 0 -1e30", &rules);
  EXPECT_EQ(rules.gravity[2], static_cast<float>(-MAX_GRAVITY));
  set_rule("gravity", "3e30 4e30 0", &rules, RULE_SOURCE_SETTINGS);
  EXPECT_NEAR(rules.gravity[0], 0.6 * MAX_GRAVITY, 1e-2);  // its direction kept
  EXPECT_NEAR(rules.gravity[1], 0.8 * MAX_GRAVITY, 1e-2);
  set_rule("engageplayerpos", "1e10,0,-1e30,0,0,0", &rules);
  EXPECT_EQ(rules.engageplayerpos[0][0], static_cast<float>(MAX_ENV_COORD));
  EXPECT_EQ(rules.engageplayerpos[0][2], static_cast<float>(-MAX_ENV_COORD));
  EXPECT_EQ(rules.engage_explicit, 1);
  // Within the bound nothing changes.
  set_rule("gravity", "0 0 -9.82", &rules);
  EXPECT_EQ(rules.gravity[2], -9.82f);
}

// ---- stance and world options files ----

TEST_F(WorldBoundTest, StanceFilesKeepTheWorldWithinItsBound) {
  start_local_game();
  for (const char *value : hostile_values) {
    {
      std::ofstream out("stance/hostile.sta", std::ios::binary);
      for (int b = 0; b < NUM_BODIES; b++) out << repeated(value, 7) << "\n";
    }
    clear_stance_names();
    ASSERT_EQ(load_stance_file("hostile.sta"), 0) << value;
    const float at[3] = {1e30f, 0, 1};
    apply_stance_at(0, 0, at);
    play_local_frames(30);
    expect_world_within_bound(std::string("stance ") + value);
  }
}

TEST_F(WorldBoundTest, WorldOptionsKeepTheWorldWithinItsBound) {
  for (const char *key : {"world.gravity", "world.stepsize", "world.cfm", "player.bounce", "player.mu"}) {
    for (const char *value : hostile_values) {
      start_local_game();
      apply_world_option_line((std::string(key) + " " + value).c_str());
      play_local_frames(60);
      const std::string what = std::string(key) + " " + value;
      expect_world_within_bound(what);
      EXPECT_LE(world_options.world_stepsize, MAX_STEP_SIZE) << what;
      EXPECT_GE(world_options.world_stepsize, static_cast<float>(MIN_STEP_SIZE)) << what;
      reset_world_options();
    }
  }
}

// ---- RPG sizes ----

// A replay of `frames` frames on the mod of `rules` (RPG on or off as they say):
// `lines` before its NEWGAME (a game server's RPG lines, as a replay keeps them),
// and every ten frames a JOINT line for each fighter setting every joint to a
// state of its own that changes each turn, so that the fighters twist, kick and
// grip all match long; turn_step picks the pattern.
std::string driven_replay(const std::string &lines, RuleSet rules, int frames, int turn_step = 1) {
  rules.matchframes = frames;
  std::string text = "VERSION 12\nFIGHTNAME 0; kelm vs ziz\nBOUT 0; kelm\nBOUT 1; ziz\n" + lines;
  text += format_newgame_line(0, &rules);
  for (int turn = 0; turn * 10 < frames; turn++) {
    text += "FRAME " + std::to_string(turn * 10) + "; 0 0 0 0\n";
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      text += "JOINT " + std::to_string(f) + ";";
      for (int j = 0; j < NUM_JOINTS; j++) {
        text += " " + std::to_string(j) + " " + std::to_string((j + turn * turn_step + f) % 4 + 1);
      }
      text += "\n";
    }
  }
  return text;
}

RuleSet rules_of(const char *mod, int rpg) {
  RuleSet rules{};
  apply_rule_preset(0, &rules);
  n_strncpyz(rules.mod, mod, RULE_TEXT_SIZE);
  rules.rpg = rpg;
  return rules;
}

// Plays the loaded replay's match to its last frame as the frame driver does.
void play_to_the_end(int frames, const std::string &what) {
  GameState *gs = get_game_state();
  for (int pass = 0; pass < 2 * frames && gs->match_frame < frames - 1; pass++) EXPECT_TRUE(step_live_or_preview());
  EXPECT_EQ(gs->match_frame, frames - 1) << what;
  expect_world_within_bound(what);
}

// The sides of fighter f's chest as built.
std::vector<double> chest_sides(int f) {
  dVector3 sides;
  dGeomBoxGetLengths(players[f].geom[BODY_CHEST], sides);
  return {sides[0], sides[1], sides[2]};
}

// RPG sizes far below what a fighter can be built with made ODE's solver fail its
// factorising within the first 250 frames of these matches (the process ended,
// every one of them, with strength and speed at their top or not set); raised to
// the floor, each plays its whole match, built at the floor's size, and the
// replay's reader says so for each fighter's line.
TEST_F(WorldBoundTest, RpgSizesBelowTheFloorAreRaisedToItAndPlayTheWholeMatch) {
  const int frames = 300;
  const double floor = MIN_RPG_SIZE / 100.0;
  // clang-format off
  struct Case { const char *rpg; double fx, fy, fz; std::vector<std::string> raised; };
  const Case cases[] = {
    {"1 200 1 300 0 300",    floor, 2,     floor, {"x 1", "z 1"}},
    {"5 5 5 300 0 300",      floor, floor, floor, {"x 5", "y 5", "z 5"}},
    {"10 10 10 0 0 0",       floor, floor, floor, {"x 10", "y 10", "z 10"}},
    {"12 12 12 300 0 300",   floor, floor, floor, {"x 12", "y 12", "z 12"}},
    {"1 1 200 300 0 300",    floor, floor, 2,     {"x 1", "y 1"}},
    {"200 1 1 300 0 300",    2,     floor, floor, {"y 1", "z 1"}},
    {"1 1 1 0 0 0",          floor, floor, floor, {"x 1", "y 1", "z 1"}},
    {"49 50 200 300 0 300",  floor, floor, 2,     {"x 49"}},
    {"200 200 200 300 0 300", 2,    2,     2,     {}},
  };
  // clang-format on
  ASSERT_EQ(reload_world_with_mod(""), 0);
  expect_parts_within_floors("the compiled-in fighter");
  const BodyDef &chest = body_definition_table[BODY_CHEST];
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rpg);
    const std::string rpg = std::string("RPG 0;") + c.rpg + "\nRPG 1;" + c.rpg + "\n";
    testing::internal::CaptureStderr();  // no fighter has an RPG mod of its own
    load_hostile_replay(driven_replay(rpg, rules_of("classic", 1), frames));
    const std::string err = testing::internal::GetCapturedStderr();
    // The smallest, the most stretched and the largest fighters stay inside the
    // floors of a part: none of their parts is refused.
    EXPECT_EQ(lines_starting_with(err, "body "), std::vector<std::string>{}) << err;
    std::vector<std::string> said;
    for (int f = 0; f < MAX_FIGHTERS && !c.raised.empty(); f++) {
      std::string line = "replay: RPG " + std::to_string(f) + ": ";
      for (size_t k = 0; k < c.raised.size(); k++) {
        line += (k > 0 ? ", " : "") + c.raised[k] + " lies below the size floor " + std::to_string(MIN_RPG_SIZE);
      }
      said.push_back(line + "; played at the floor");
    }
    EXPECT_EQ(lines_starting_with(err, "replay: RPG"), said) << err;
    expect_parts_within_floors(c.rpg);
    const std::vector<double> built{chest.sides[0] * c.fx, chest.sides[1] * c.fy, chest.sides[2] * c.fz};
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      for (int k = 0; k < 3; k++) EXPECT_NEAR(chest_sides(f)[k], built[k], 1e-6) << f << " " << k;
    }
    play_to_the_end(frames, c.rpg);
  }
}

// An RPG value past its range in a replay's line reads as 0 (not set), as stored
// replays have always played it, and the replay's reader says so, once for the
// line, as set_rpg says what it refuses: fighter 0, whose x is past 200, is built
// at its own size, and fighter 1's speed, endurance and strength are not set.
TEST_F(WorldBoundTest, RpgValuesPastTheirRangeInAReplayAreSaidAndReadAsNotSet) {
  const int frames = 100;
  ASSERT_EQ(reload_world_with_mod(""), 0);
  testing::internal::CaptureStderr();
  load_hostile_replay(driven_replay("RPG 0;250 100 100 0 0 0\nRPG 1;100 100 100 301 1001 -5\n",
                                    rules_of("classic", 1), frames));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> said{
      "replay: RPG 0: x 250 must lie between 0 and 200; read as 0 (not set)",
      "replay: RPG 1: speed 301 must lie between 0 and 300, endurance 1001 must lie between 0 and 1000, "
      "strength -5 must lie between 0 and 300; read as 0 (not set)"};
  EXPECT_EQ(lines_starting_with(err, "replay: RPG"), said) << err;
  // Record order: speed, endurance, strength, x, y, z.
  const std::vector<int> fighter0(players[0].rpg, players[0].rpg + 6), fighter1(players[1].rpg, players[1].rpg + 6);
  EXPECT_EQ(fighter0, (std::vector<int>{0, 0, 0, 0, 100, 100}));
  EXPECT_EQ(fighter1, (std::vector<int>{0, 0, 0, 100, 100, 100}));
  const BodyDef &chest = body_definition_table[BODY_CHEST];
  EXPECT_EQ(chest_sides(0), (std::vector<double>{chest.sides[0], chest.sides[1], chest.sides[2]}));
  play_to_the_end(frames, err);
}

// A mod's hands far lighter than their grip box made ODE's solver fail within the
// first hundred frames of the first case's match (the process ended), and hands
// just above the floor before (1.00001e-5, the fourth case) half of the matches
// driven with random moves and grips; a hand below the floor takes its built-in
// value, said once, and the match plays to its end; a hand just above the floor is
// the mod's own.
TEST_F(WorldBoundTest, AHandTooLightForItsGripTakesItsBuiltInValueAndPlaysOn) {
  const int frames = 300;
  const double builtin_hand = 0.25 * 0.22 * 0.22 * 0.22;
  // clang-format off
  struct Case { const char *values; std::vector<std::string> said; double mass; };
  const Case cases[] = {
    {"sides 0.01 0.01 0.01",
     {"body r_hand: sides 0.01 0.01 0.01 are not usable for its shape; built-in value kept",
      "body l_hand: sides 0.01 0.01 0.01 are not usable for its shape; built-in value kept"},
     builtin_hand},
    {"density 0.0002",
     {"body r_hand: density 0.0002 is not usable; built-in value kept",
      "body l_hand: density 0.0002 is not usable; built-in value kept"},
     builtin_hand},
    {"sides 0.04 0.04 0.04",
     {"body r_hand: sides 0.04 0.04 0.04 are not usable for its shape; built-in value kept",
      "body l_hand: sides 0.04 0.04 0.04 are not usable for its shape; built-in value kept"},
     builtin_hand},
    {"density 0.000939153",
     {"body r_hand: density 0.000939153 is not usable; built-in value kept",
      "body l_hand: density 0.000939153 is not usable; built-in value kept"},
     builtin_hand},
    {"sides 0.075 0.075 0.075", {}, 0.25 * 0.075 * 0.075 * 0.075},
  };
  // clang-format on
  int n = 0;
  for (const Case &c : cases) {
    const std::string text = std::string("version 12\nbody r_hand\n") + c.values + "\nbody l_hand\n" + c.values + "\n";
    SCOPED_TRACE(text);
    // A mod of its own name each: a name played already is not read again.
    const std::string name = "hands" + std::to_string(n++) + ".kmm";
    {
      std::ofstream out("data/mod/" + name, std::ios::binary);
      out << text;
    }
    testing::internal::CaptureStderr();
    load_hostile_replay(driven_replay("", rules_of(name.c_str(), 0), frames, 3));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_starting_with(err, "body "), c.said) << err;
    for (int b : {BODY_R_HAND, BODY_L_HAND}) EXPECT_NEAR(part_mass(b), c.mass, c.mass * 1e-6);
    play_to_the_end(frames, text);
  }
}

}  // namespace

}  // namespace test_world_bound
