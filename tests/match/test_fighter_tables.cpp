// Which body and joint tables the fighter records of a world are built from.
// Records 0..n-1 are the fighters and n..2n-1 their ghost copies. A mod with
// "player" blocks gives each fighter its own pair of tables, a mod without them one
// pair for all, and a ghost always takes its fighter's. The mod editor edits a
// fighter through its table and rewrites the mod with a block per fighter, so with
// two fighters its rewrite gives each its own table, and an edit of "Ziz" never
// reaches "You".
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <string>

#include "files/mod_writer.h"
#include "sim/game_state.h"
#include "match/game_starts.h"
#include "match/new_game.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "support/match_env.h"

namespace {

constexpr const char *PAIR_MOD =
    "version 12\n"
    "player 0\n"
    "   body head\n"
    "      density 0.2000\n"
    "player 1\n"
    "   body head\n"
    "      density 0.3000\n";
constexpr const char *PLAIN_MOD =
    "version 12\n"
    "   body head\n"
    "      density 0.4000\n";

class FighterTablesTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    ASSERT_TRUE(dir_.write_file("data/mod/kelm_pair.kmm", PAIR_MOD));
    ASSERT_TRUE(dir_.write_file("data/mod/kelm_plain.kmm", PLAIN_MOD));
  }
  // The world of mod for a game of n fighters.
  static void build(const char *mod, int fighters) {
    get_game_state()->num_players = fighters;
    ASSERT_EQ(reload_world_with_mod(mod), 0) << mod;
  }
  static float head_density(int record) { return get_world_def()->bodies[record][BODY_HEAD].density; }
  static double head_mass(int record) {
    dMass m;
    dBodyGetMass(get_player(record)->body[BODY_HEAD], &m);
    return m.mass;
  }
};

TEST_F(FighterTablesTest, PlayerBlocksGiveEachFighterItsOwnTables) {
  build("kelm_pair.kmm", 2);
  const WorldDef *def = get_world_def();
  EXPECT_NE(def->bodies[0], def->bodies[1]);
  EXPECT_NE(def->joints[0], def->joints[1]);
  // The ghosts take their fighters' tables.
  EXPECT_EQ(def->bodies[2], def->bodies[0]);
  EXPECT_EQ(def->bodies[3], def->bodies[1]);
  EXPECT_EQ(def->joints[3], def->joints[1]);
  EXPECT_FLOAT_EQ(head_density(0), 0.2f);
  EXPECT_FLOAT_EQ(head_density(1), 0.3f);
  // The fighters are built from them: same head, a third heavier.
  EXPECT_NEAR(head_mass(1) / head_mass(0), 1.5, 1e-6);
  EXPECT_NEAR(head_mass(3), head_mass(1), 1e-9);

  get_world_def()->bodies[1][BODY_HEAD].density = 0.9f;
  EXPECT_FLOAT_EQ(head_density(0), 0.2f);
}

TEST_F(FighterTablesTest, WithoutPlayerBlocksEveryRecordSharesOneTable) {
  build("kelm_plain.kmm", 2);
  const WorldDef *def = get_world_def();
  for (int r = 1; r < MAX_PLAYERS; r++) {
    EXPECT_EQ(def->bodies[r], def->bodies[0]) << r;
    EXPECT_EQ(def->joints[r], def->joints[0]) << r;
  }
  EXPECT_FLOAT_EQ(head_density(1), 0.4f);
}

// With one fighter, record 1 is that fighter's ghost: it takes player 0's tables,
// not player 1's.
TEST_F(FighterTablesTest, OneFightersGhostTakesItsTables) {
  build("kelm_pair.kmm", 1);
  const WorldDef *def = get_world_def();
  EXPECT_EQ(def->bodies[1], def->bodies[0]);
  EXPECT_EQ(def->joints[1], def->joints[0]);
  EXPECT_FLOAT_EQ(head_density(1), 0.2f);
}

// The editor's cycle on a mod without "player" blocks: the world it opens shares one
// table, the mod it writes back carries a block per fighter, and the world reread
// from that gives each fighter its own, equal to the shared one.
TEST_F(FighterTablesTest, RewritingASharedTableGivesTwoFightersTablesOfTheirOwn) {
  build("kelm_plain.kmm", 2);
  ASSERT_EQ(save_mod(get_world_def(), "data/mod/modmaker"), 0);
  const std::string text = dir_.read_file("data/mod/modmaker.kmm");
  EXPECT_NE(text.find("player 0\n"), std::string::npos);
  EXPECT_NE(text.find("player 1\n"), std::string::npos);
  build("modmaker.kmm", 2);
  const WorldDef *def = get_world_def();
  EXPECT_NE(def->bodies[0], def->bodies[1]);
  EXPECT_FLOAT_EQ(head_density(0), 0.4f);
  EXPECT_FLOAT_EQ(head_density(1), 0.4f);
  get_world_def()->bodies[1][BODY_HEAD].density = 0.9f;
  EXPECT_FLOAT_EQ(head_density(0), 0.4f);
}

// The local game the editor starts: the program's local rules (the offline preset)
// hold two fighters, so the cycle above is the editor's. A zeroed rule record
// (never the program's) would start a game of none, whose rewritten mod has no
// "player" block to split the table.
TEST_F(FighterTablesTest, TheLocalRulesStartTwoFighters) {
  apply_rule_preset(0, get_local_rules());
  get_local_state()->replay_mode = 0;
  start_local_game();
  EXPECT_EQ(get_game_state()->num_players, 2);
  EXPECT_EQ(built_fighter_count, 4);
}

}  // namespace
