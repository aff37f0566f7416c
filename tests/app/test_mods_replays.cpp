// The bounded ghost-track store of the replay layer, and a new game reaching the mod
// files through the core's hooks, as the application wires them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/mods_replays.h"
#include "sim/ghost_cache.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/events.h"
#include "match/new_game.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/match_env.h"
#include "support/test_env.h"

namespace {

using ModsReplaysTest = SimTest;

TEST_F(ModsReplaysTest, GhostStoreKeepsFramesZeroTo99Only) {
  const int n = get_game_state()->num_players;
  ASSERT_EQ(n, 2);
  dBodySetPosition(players[n].body[BODY_HEAD], 1.5, 2.5, 3.5);

  store_ghost_frame(0);
  store_ghost_frame(GHOST_STORE_FRAMES - 2);
  EXPECT_EQ(ghost_cache_frame(), GHOST_STORE_FRAMES - 2);
  store_ghost_frame(GHOST_STORE_FRAMES - 1);
  EXPECT_EQ(ghost_cache_frame(), GHOST_STORE_FRAMES - 1);
  const GhostFrame *last = ghost_frame(GHOST_STORE_FRAMES - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->bodies[0][BODY_HEAD].position[0], 1.5f);
  EXPECT_EQ(last->bodies[0][BODY_HEAD].position[2], 3.5f);
  EXPECT_EQ(ghost_frame(0)->bodies[0][BODY_HEAD].position[1], 2.5f);

  // Tracks of 400 frames, or of an unclamped first turn length, reach past the store.
  for (int frame : {GHOST_STORE_FRAMES, 399, 100000, -1}) store_ghost_frame(frame);
  EXPECT_EQ(ghost_cache_frame(), GHOST_STORE_FRAMES - 1);
  EXPECT_EQ(ghost_frame(GHOST_STORE_FRAMES), nullptr);
  EXPECT_EQ(ghost_frame(-1), nullptr);
  EXPECT_NE(ghost_frame(0), nullptr);
}

TEST_F(ModsReplaysTest, SnapshotsCarryEachShapesSizes) {
  dSpaceID space = dSimpleSpaceCreate(nullptr);
  dGeomID sphere = dCreateSphere(space, 0.25);
  dGeomID box = dCreateBox(space, 1, 2, 3);
  dGeomID capsule = dCreateCapsule(space, 0.5, 1.5);
  dGeomSetPosition(box, 4, 5, 6);
  GeomSnapshot s;
  snapshot_geom(&s, sphere);
  EXPECT_EQ(s.sizes[0], 0.25f);
  EXPECT_EQ(s.sizes[1], 0.0f);
  EXPECT_EQ(s.quaternion[0], 1.0f);
  snapshot_geom(&s, box);
  EXPECT_EQ(s.sizes[2], 3.0f);
  EXPECT_EQ(s.position[1], 5.0f);
  snapshot_geom(&s, capsule);
  EXPECT_EQ(s.sizes[0], 0.5f);
  EXPECT_EQ(s.sizes[1], 1.5f);
  EXPECT_EQ(s.sizes[2], 0.0f);
  snapshot_geom(&s, nullptr);
  EXPECT_EQ(s.position[0], 0.0f);
  dSpaceDestroy(space);
}

TEST_F(ModsReplaysTest, UnbuiltObjectsKeepTheirSlot) {
  GhostFrame *f = ghost_frame(3);
  ASSERT_NE(f, nullptr);
  f->objects[5].position[0] = 42.0f;
  ASSERT_EQ(get_ghost_env_object(5), nullptr);  // the default world has no objects
  store_ghost_frame(3);
  EXPECT_EQ(f->objects[5].position[0], 42.0f);
}

// New games read the mod files of the game directory, and the ghost preview fills
// the ghost store, with the real reader and store.
class NewGameModFilesTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    apply_rule_preset(0, get_local_rules());
    get_local_state()->replay_mode = 0;
  }
};

TEST_F(NewGameModFilesTest, PresentModOpensAndEscapingNameIsNeverTried) {
  ASSERT_TRUE(dir_.write_file("data/mod/judo.kmm", "# judo\n"));
  ASSERT_TRUE(dir_.write_file("data/x", "# would open if the name were used\n"));
  RuleSet *rules = get_local_rules();

  n_strncpyz(rules->mod, "judo.kmm", RULE_TEXT_SIZE);
  testing::internal::CaptureStderr();
  init_new_game(0, 0, rules, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mod_load_failed, 0);
  EXPECT_STREQ(loaded_mod_name, "judo.kmm");

  n_strncpyz(rules->mod, "../x", RULE_TEXT_SIZE);
  testing::internal::CaptureStderr();
  init_new_game(0, 0, rules, 0);
  // Refused before the file layer, and reported as a missing mod would be.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open mod data/mod/../x\n");
  EXPECT_EQ(mod_load_failed, 1);
  EXPECT_STREQ(rules->mod, "classic");
  EXPECT_TRUE(world_exists());
}

TEST_F(NewGameModFilesTest, PreviewOfANewGameFillsTheStore) {
  init_new_game(0, 0, get_local_rules(), 0);
  ASSERT_EQ(get_game_state()->ghost_mode, 1);
  for (int i = 0; i < 150 && !ghost_track_complete; i++) EXPECT_TRUE(step_ghost());
  ASSERT_EQ(ghost_track_complete, 1);
  EXPECT_EQ(ghost_cache_frame(), GHOST_STORE_FRAMES - 1);
  // Frame 0 is where the ghost stood when the preview started: on its fighter.
  const dReal *head = dBodyGetPosition(players[0].body[BODY_HEAD]);
  EXPECT_FLOAT_EQ(ghost_frame(0)->bodies[0][BODY_HEAD].position[0], static_cast<float>(head[0]));
}

}  // namespace
