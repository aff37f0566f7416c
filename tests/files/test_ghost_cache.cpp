// The ghost cache: what the preview stores, how far it may store, and what the
// ghost drawing reads back (fade, clamped position, interpolated pose).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/ghost_cache.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/events.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/box_object.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

constexpr int OBJ_BOX = 0;     // a movable box the preview simulates
constexpr int OBJ_UNUSED = 5;  // never defined: no ghost copy

// A world with one movable box beside the default fighters, and the real store
// behind the preview's hook.
class GhostCacheTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep_and_clear(sim_events);

    ghost_track_complete = 0;

    WorldDef def = *get_default_world_def();
    DefinitionWriter::copy(&def.objects[OBJ_BOX], box_object(3, 0, 2, 0.4, 0.5, 0.6));
    destroy_world();
    init_world(&def);
    reset_env_objects();  // objects take their defined pose here
    ASSERT_EQ(get_game_state()->num_players, 2);
    ASSERT_NE(get_ghost_env_object(OBJ_BOX), nullptr);
    ASSERT_EQ(get_ghost_env_object(OBJ_UNUSED), nullptr);
  }
  void TearDown() override {
    end_ghost_preview();
    ghost_track_complete = 0;
    kept_.restore();
  }

  // Runs a whole track of the given length through the preview.
  static void simulate_track(int length) {
    start_ghost_preview_all();
    get_game_state()->ghost_length = length;
    for (int i = 0; i < length + 10 && !ghost_track_complete; i++) EXPECT_TRUE(step_ghost());
    ASSERT_EQ(ghost_track_complete, 1);
  }

  // Fills every snapshot of frame n with position (n, 10 n, 0) and the identity.
  static void mark_frame(int n) {
    GhostFrame *f = ghost_frame(n);
    ASSERT_NE(f, nullptr);
    GeomSnapshot *all = &f->bodies[0][0];
    for (size_t i = 0; i < sizeof(GhostFrame) / sizeof(GeomSnapshot); i++) {
      const double pos[3] = {static_cast<double>(n), 10.0 * n, 0};
      const double q[4] = {1, 0, 0, 0};
      const double sizes[3] = {static_cast<double>(n), 0, 0};
      set_geom_snapshot(&all[i], pos, q, sizes);
    }
  }

  HookTables kept_;
};

TEST_F(GhostCacheTest, FrameIsNinetyEightSnapshotsOfTenFloats) {
  EXPECT_EQ(sizeof(GeomSnapshot), 10 * sizeof(float));
  EXPECT_EQ(sizeof(GhostFrame), 3920u);
}

// Frames 98 and 99 are the last ones of the cache; 100 and beyond are refused
// without moving the last stored frame.
TEST_F(GhostCacheTest, StoreAcceptsFramesUpTo99Only) {
  struct Case {
    int frame;
    int last_after;
  };
  const Case cases[] = {{98, 98}, {99, 99}, {100, 99}, {-1, 99}, {400, 99}, {0, 0}};
  for (const Case &c : cases) {
    store_ghost_frame(c.frame);
    EXPECT_EQ(ghost_cache_frame(), c.last_after) << "store " << c.frame;
  }
  EXPECT_NE(ghost_frame(99), nullptr);
  EXPECT_EQ(ghost_frame(100), nullptr);
  EXPECT_EQ(ghost_frame(-1), nullptr);
}

// Tracks of 30 ("turnframe" with a short turn), 100 (the default) and 400 ("long")
// frames: the cache ends at the track's last frame or at 99, whichever comes
// first; nothing is written past it (the sanitizer checks the static array).
TEST_F(GhostCacheTest, LongTracksAreCutToTheCache) {
  struct Case {
    int length;
    int last;
  };
  for (const Case &c : {Case{30, 29}, Case{100, 99}, Case{400, 99}}) {
    simulate_track(c.length);
    EXPECT_EQ(ghost_cache_frame(), c.last) << c.length;
    end_ghost_preview();
    ghost_track_complete = 0;
  }
}

// What a stored frame holds: the ghost copies' body and joint geoms, the ghost
// box with its sides; an object without a ghost copy keeps its slot.
TEST_F(GhostCacheTest, StoredFrameHoldsGhostGeomsAndKeepsUnusedObjects) {
  ghost_frame(0)->objects[OBJ_UNUSED].position[0] = 42.0f;
  start_ghost_preview_all();
  EXPECT_TRUE(step_ghost());  // stores frame 0 before the step, frame 1 after it
  ASSERT_EQ(ghost_cache_frame(), 1);

  const GhostFrame *f = ghost_frame(1);
  const GeomSnapshot &box = f->objects[OBJ_BOX];
  EXPECT_FLOAT_EQ(box.sizes[0], 0.4f);
  EXPECT_FLOAT_EQ(box.sizes[1], 0.5f);
  EXPECT_FLOAT_EQ(box.sizes[2], 0.6f);
  EXPECT_FLOAT_EQ(box.position[0], 3.0f);
  EXPECT_EQ(ghost_frame(0)->objects[OBJ_UNUSED].position[0], 42.0f);

  // The ghost copies (records n + i) are stored, not the fighters themselves.
  const int n = get_game_state()->num_players;
  for (int i = 0; i < 2; i++) {
    dBodySetPosition(players[i].body[BODY_HEAD], 0, 0, 20);
    dBodySetPosition(players[n + i].body[BODY_HEAD], i, 1, 9.0 + i);
  }
  store_ghost_frame(2);
  const GhostFrame *g = ghost_frame(2);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(g->bodies[i][BODY_HEAD].position[2], 9.0f + static_cast<float>(i)) << i;
    EXPECT_GT(g->bodies[i][BODY_HEAD].sizes[0], 0.0f) << i;
    const dReal *neck = dGeomGetPosition(players[n + i].joint_geom[0]);
    EXPECT_EQ(g->joints[i][0].position[0], static_cast<float>(neck[0])) << i;
  }
}

TEST_F(GhostCacheTest, FadeAndDrawnPositionFollowTheCounter) {
  for (int n = 0; n < GHOST_STORE_FRAMES; n++) store_ghost_frame(n);
  ASSERT_EQ(ghost_cache_frame(), 99);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float counter;
    float alpha;
    float position;
  };
  // clang-format off
  const Case cases[] = {
    {-1.0f,  0.5f,     0.0f},
    {0.0f,   0.5f,     0.0f},
    {49.5f,  0.14645f, 49.5f},
    {99.0f,  0.0f,     99.0f},
    {99.5f,  0.0f,     99.0f},
    {120.0f, 0.0f,     99.0f},
    {nan,    0.5f,     0.0f},
  };
  // clang-format on
  for (const Case &c : cases) {
    EXPECT_NEAR(ghost_fade_alpha(c.counter), c.alpha, 1e-5f) << c.counter;
    EXPECT_EQ(ghost_draw_position(c.counter), c.position) << c.counter;
  }
  // A short track holds the drawn position at its own last frame.
  store_ghost_frame(29);
  EXPECT_EQ(ghost_draw_position(60.0f), 29.0f);
}

// Identity and a quarter turn about z, half way: the mean quaternion, not
// renormalised, gives row 0 (1 - 2z^2, -2wz, 0); the fourth entries stay as they were.
TEST_F(GhostCacheTest, InterpolationLerpsQuaternionsWithoutRenormalising) {
  GeomSnapshot a{}, b{};
  const double s = std::sqrt(0.5);
  const double pa[3] = {0, 0, 1}, pb[3] = {2, -4, 3};
  const double qa[4] = {1, 0, 0, 0}, qb[4] = {s, 0, 0, s};
  set_geom_snapshot(&a, pa, qa, nullptr);
  set_geom_snapshot(&b, pb, qb, nullptr);

  float pos[3];
  float rot[12];
  for (float &r : rot) r = 7.0f;
  interpolate_ghost_geom(&a, &b, pos, rot, 0.5f);
  EXPECT_FLOAT_EQ(pos[0], 1.0f);
  EXPECT_FLOAT_EQ(pos[1], -2.0f);
  EXPECT_FLOAT_EQ(pos[2], 2.0f);
  EXPECT_NEAR(rot[0], 0.75f, 1e-5f);
  EXPECT_NEAR(rot[1], -0.60355f, 1e-5f);
  EXPECT_NEAR(rot[2], 0.0f, 1e-6f);
  EXPECT_NEAR(rot[10], 1.0f, 1e-6f);
  EXPECT_EQ(rot[3], 7.0f);
  EXPECT_EQ(rot[7], 7.0f);
  EXPECT_EQ(rot[11], 7.0f);

  // t = 0 is a's pose exactly.
  interpolate_ghost_geom(&a, &b, pos, rot, 0.0f);
  EXPECT_EQ(pos[2], 1.0f);
  EXPECT_EQ(rot[0], 1.0f);
  EXPECT_EQ(rot[1], 0.0f);
}

// The drawing's pose: between frames n and n + 1, frame n alone at the last
// stored frame, never a frame past it (frame 30 below holds an older track).
TEST_F(GhostCacheTest, PoseReadsTwoFramesAndHoldsTheLastStoredOne) {
  for (int n = 0; n < GHOST_STORE_FRAMES; n++) mark_frame(n);
  for (int n = 0; n <= 29; n++) store_ghost_frame(n);  // a track of 30 frames
  for (int n = 0; n <= 30; n++) mark_frame(n);         // marks over the stored poses
  ASSERT_EQ(ghost_cache_frame(), 29);

  struct Case {
    int kind, fighter, index;
    float p;
    float x;      // expected position x
    float sizes;  // frame n's sizes[0]
  };
  // clang-format off
  const Case cases[] = {
    {GHOST_GEOM_BODY,   0, 0,  0.0f,  0.0f,  0.0f},
    {GHOST_GEOM_BODY,   1, 20, 12.25f, 12.25f, 12.0f},
    {GHOST_GEOM_JOINT,  1, 19, 28.5f, 28.5f, 28.0f},
    {GHOST_GEOM_OBJECT, 9, 15, 29.0f, 29.0f, 29.0f},
    {GHOST_GEOM_BODY,   0, 3,  29.75f, 29.0f, 29.0f},
    {GHOST_GEOM_BODY,   0, 3,  80.0f, 29.0f, 29.0f},
    {GHOST_GEOM_BODY,   0, 3,  -3.0f, 0.0f,  0.0f},
  };
  // clang-format on
  for (const Case &c : cases) {
    float pos[3], rot[12], sizes[3];
    ASSERT_TRUE(ghost_geom_pose(c.kind, c.fighter, c.index, c.p, pos, rot, sizes)) << c.p;
    EXPECT_FLOAT_EQ(pos[0], c.x) << c.p;
    EXPECT_FLOAT_EQ(pos[1], 10.0f * c.x) << c.p;
    EXPECT_EQ(sizes[0], c.sizes) << c.p;
    EXPECT_EQ(rot[0], 1.0f) << c.p;
  }

  // Indices one past each range, and below it, are refused without writing.
  // clang-format off
  const int bad[][3] = {
    {GHOST_GEOM_BODY, 2, 0}, {GHOST_GEOM_BODY, -1, 0}, {GHOST_GEOM_BODY, 0, 21},
    {GHOST_GEOM_JOINT, 0, 20}, {GHOST_GEOM_OBJECT, 0, 16}, {GHOST_GEOM_OBJECT, 0, -1},
    {3, 0, 0},
  };
  // clang-format on
  for (const auto &b : bad) {
    float pos[3] = {5, 5, 5};
    float rot[12] = {};
    EXPECT_FALSE(ghost_geom_pose(b[0], b[1], b[2], 1.0f, pos, rot, nullptr))
        << b[0] << " " << b[1] << " " << b[2];
    EXPECT_EQ(pos[0], 5.0f);
  }
}

}  // namespace
