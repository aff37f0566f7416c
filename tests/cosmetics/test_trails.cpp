// Limb trails without a window: quads made from the default world's limbs moved by
// hand, the movement threshold, the free stack, the fades, a full trail, the
// fighters that have trails, recolouring and the shop scene's lives. The trails are
// built here without texture objects (those need GL; see test_trails_draw.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cosmetics/cosmetics.h"
#include "cosmetics/trails.h"
#include "render/texture.h"
#include "sim/game_state.h"
#include "sim/mem_object.h"
#include "sim/records.h"
#include "support/test_env.h"

namespace {

class TrailsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    for (auto &fighter : limb_trails)
      for (TrailBuffer *&t : fighter) {
        t = mem_new<TrailBuffer>(ALLOC_RENDER, TRAIL_CAPACITY, TRAIL_LIFE);
        t->enabled = true;
      }
  }
  void TearDown() override { destroy_trails(); }

  // Moves fighter f's limb tip and root bodies by (dx, dy, 0) each.
  static void move_limb(int f, int limb, double tip_dx, double root_dx, double dy = 0.0) {
    const double d[2] = {tip_dx, root_dx};
    for (int e = 0; e < 2; e++) {
      dBodyID b = players[f].body[trail_limb_bodies[limb][e]];
      const dReal *p = dBodyGetPosition(b);
      dBodySetPosition(b, p[0] + d[e], p[1] + dy, p[2]);
    }
  }
  static void move_every_limb(double dx) {
    for (int f = 0; f < MAX_FIGHTERS; f++)
      for (int j = 0; j < TRAIL_LIMBS; j++) move_limb(f, j, dx, dx);
  }
  static TrailBuffer &trail(int f, int j) { return *limb_trails[f][j]; }
};

// A standalone trail, enabled, with its last positions recorded at tip/root.
struct Ribbon {
  TrailBuffer b;
  Ribbon(int capacity, int life, const float tip[3], const float root[3]) : b(capacity, life) {
    b.enabled = true;
    b.add_segment(tip, root);
  }
};

}  // namespace

TEST_F(TrailsTest, FirstUpdateAfterAClearOnlyRemembersTheLimb) {
  move_every_limb(0.5);
  update_trails();
  reset_trails();
  move_every_limb(0.5);  // far from the remembered positions, but they were forgotten
  update_trails();
  EXPECT_EQ(trail(0, 0).live_count(), 0);
  EXPECT_TRUE(trail(0, 0).has_last());
  move_limb(0, 0, 0.02, 0.0);
  update_trails();
  EXPECT_EQ(trail(0, 0).live_count(), 1);
  EXPECT_EQ(trail(0, 1).live_count(), 0);  // unmoved limbs make nothing
  EXPECT_EQ(trail(1, 0).live_count(), 0);
}

TEST_F(TrailsTest, AQuadNeedsOneEndToMoveAtLeastAHundredth) {
  struct Case {
    double tip_dx, root_dx, dy;
    int quads;
  } cases[] = {
      {0.0101, 0.0, 0.0, 1},     // the tip alone
      {0.0, 0.0101, 0.0, 1},     // the root alone
      {0.0099, 0.0099, 0.0, 0},  // both just under
      {0.0099, 0.0, 0.0099, 1},  // the tip's distance counts, not one axis
      {0.0, 0.0, 0.0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.tip_dx << " " << c.root_dx << " " << c.dy);
    reset_trails();
    update_trails();
    move_limb(0, 2, c.tip_dx, c.root_dx, c.dy);
    update_trails();
    EXPECT_EQ(trail(0, 2).live_count(), c.quads);
  }
}

TEST_F(TrailsTest, ALimbCrawlingUnderTheThresholdBuildsNothing) {
  update_trails();
  for (int frame = 0; frame < 20; frame++) {
    move_limb(1, 3, 0.005, 0.005);
    update_trails();
    EXPECT_EQ(trail(1, 3).live_count(), 0);
  }
  EXPECT_EQ(trail(1, 3).tex_u(), 0.0f);
  // 0.1 from where it began, yet the remembered positions followed it.
  EXPECT_EQ(trail(1, 3).free_count(), TRAIL_CAPACITY);
}

TEST_F(TrailsTest, CornersAndTheRunningTextureCoordinate) {
  const float tip0[3] = {0, 0, 1}, root0[3] = {0, 0, 0};
  const float tip1[3] = {0.3f, 0, 1}, root1[3] = {0.1f, 0, 0};
  const float tip2[3] = {0.3f, 0.7f, 1.1f}, root2[3] = {0.1f, 0.2f, 0};
  Ribbon r(8, 50, tip0, root0);
  const float ct[4] = {0.9f, 0.8f, 0.7f, 0.6f}, cr[4] = {0.1f, 0.2f, 0.3f, 0.15f};
  r.b.set_colours(ct, cr);
  r.b.add_segment(tip1, root1);
  const float u1 = r.b.tex_u();
  EXPECT_FLOAT_EQ(u1, 0.6f);
  r.b.add_segment(tip2, root2);

  // u grows by twice the tip's distance, in double, stored as float.
  const float dx = tip2[0] - tip1[0], dy = tip2[1] - tip1[1], dz = tip2[2] - tip1[2];
  const float dt = dx * dx + dy * dy + dz * dz;
  const float u2 = static_cast<float>(static_cast<double>(u1) + 2.0 * std::sqrt(static_cast<double>(dt)));
  EXPECT_EQ(r.b.tex_u(), u2);

  const TrailSegment &s = r.b.segments()[1];
  EXPECT_EQ(s.life_left, 50);
  struct Want {
    const float *colour;
    float u, v;
    const float *pos;
  } want[4] = {{ct, u2, 1, tip2}, {cr, u2, 0, root2}, {cr, u1, 0, root1}, {ct, u1, 1, tip1}};
  for (int c = 0; c < 4; c++) {
    SCOPED_TRACE(c);
    const TrailVertex &v = s.corner[c];
    const float got[9] = {v.r, v.g, v.b, v.a, v.u, v.v, v.x, v.y, v.z};
    const float expected[9] = {want[c].colour[0], want[c].colour[1], want[c].colour[2],
                               want[c].colour[3], want[c].u,         want[c].v,
                               want[c].pos[0],    want[c].pos[1],    want[c].pos[2]};
    for (int k = 0; k < 9; k++) EXPECT_EQ(got[k], expected[k]) << k;
  }
  // A clear keeps the running coordinate.
  r.b.clear();
  EXPECT_EQ(r.b.tex_u(), u2);
  EXPECT_FALSE(r.b.has_last());
  EXPECT_TRUE(r.b.enabled);
}

TEST_F(TrailsTest, SegmentZeroIsTakenFirstAndTheVertexArrayFollowsSegmentOrder) {
  float tip[3] = {0, 0, 1}, root[3] = {0, 0, 0};
  Ribbon r(4, 3, tip, root);
  EXPECT_EQ(r.b.free_list()[r.b.free_count() - 1], 0);
  int taken[5];
  for (int i = 0; i < 5; i++) {
    tip[0] += 0.1f;
    const int before = r.b.free_list()[r.b.free_count() - 1];
    r.b.add_segment(tip, root);
    taken[i] = before;
    EXPECT_EQ(r.b.segments()[before].life_left, 3);
    EXPECT_EQ(r.b.free_list()[r.b.free_count()], -1);  // the popped slot
    r.b.age(1);
  }
  // With a life of 3 the first quad expires in the third aging pass, so the fourth
  // add takes segment 0 again.
  const int expected[5] = {0, 1, 2, 0, 1};
  for (int i = 0; i < 5; i++) EXPECT_EQ(taken[i], expected[i]) << i;
  // Live now: segment 0 (the fourth add) and 1 (the fifth), drawn in index order.
  ASSERT_EQ(r.b.live_count(), 2);
  EXPECT_EQ(0, memcmp(&r.b.vertices()[0], r.b.segments()[0].corner, sizeof(TrailSegment::corner)));
  EXPECT_EQ(0, memcmp(&r.b.vertices()[4], r.b.segments()[1].corner, sizeof(TrailSegment::corner)));
}

TEST_F(TrailsTest, AQuadIsAgedInTheUpdateThatMakesItAndDrawn49Times) {
  update_trails();
  move_limb(0, 1, 0.05, 0.05);
  int drawn = 0;
  for (int frame = 0; frame < 60; frame++) {
    update_trails();
    drawn += trail(0, 1).live_count();
  }
  EXPECT_EQ(drawn, 49);
  EXPECT_EQ(trail(0, 1).free_count(), TRAIL_CAPACITY);
}

TEST_F(TrailsTest, TexturedCornersFadeFasterEachPass) {
  Texture picture;  // never drawn: only its presence selects the fade
  const float tip[3] = {0, 0, 1}, root[3] = {0, 0, 0}, tip1[3] = {1, 0, 1}, root1[3] = {1, 0, 0};
  Ribbon r(4, 100, tip, root);
  r.b.set_texture(&picture);
  r.b.add_segment(tip1, root1);
  for (int pass = 0; pass < 10; pass++) r.b.age(1);
  for (const TrailVertex &v : r.b.segments()[0].corner)
    EXPECT_NEAR(v.a, 1.00001 - 0.00001 * std::pow(1.5, 10), 1e-6);
  for (int pass = 10; pass < 28; pass++) r.b.age(1);
  EXPECT_NEAR(r.b.segments()[0].corner[0].a, 0.1478, 1e-3);
  r.b.age(1);
  EXPECT_EQ(r.b.segments()[0].corner[0].a, 0.0f);
  EXPECT_EQ(r.b.live_count(), 1);  // faded out, still alive
}

TEST_F(TrailsTest, PlainCornersLoseFramesOverLifeEachPass) {
  const float tip[3] = {0, 0, 1}, root[3] = {0, 0, 0}, tip1[3] = {1, 0, 1}, root1[3] = {1, 0, 0};
  Ribbon r(4, 25, tip, root);
  const float ct[4] = {1, 1, 1, 0.6f}, cr[4] = {1, 1, 1, 0.15f};
  r.b.set_colours(ct, cr);
  r.b.add_segment(tip1, root1);
  float tip_a = 0.6f, root_a = 0.15f;
  for (int pass = 0; pass < 5; pass++) {
    r.b.age(1);
    tip_a -= 1.0f / 25.0f;
    root_a -= 1.0f / 25.0f;
    if (root_a < 0.0f) root_a = 0.0f;
    EXPECT_EQ(r.b.segments()[0].corner[0].a, tip_a) << pass;
    EXPECT_EQ(r.b.segments()[0].corner[3].a, tip_a) << pass;
    EXPECT_EQ(r.b.segments()[0].corner[1].a, root_a) << pass;
  }
  EXPECT_NEAR(r.b.segments()[0].corner[0].a, 0.4f, 1e-6);
  EXPECT_EQ(r.b.segments()[0].corner[2].a, 0.0f);
  // Two frames at once: twice the loss.
  r.b.age(2);
  EXPECT_NEAR(r.b.segments()[0].corner[0].a, 0.32f, 1e-6);
}

TEST_F(TrailsTest, ALongLifeFillsAt256AndWaitsForTheOldestQuad) {
  float tip[3] = {0, 0, 1}, root[3] = {0, 0, 0};
  Ribbon r(TRAIL_CAPACITY, SHOP_TRAIL_LIFE, tip, root);
  r.b.age(1);  // the ribbon starts from the positions it was made with
  float last_kept[3] = {};
  for (int frame = 1; frame <= 300; frame++) {
    tip[0] += 0.02f;
    r.b.add_segment(tip, root);
    r.b.age(1);
    if (frame == 256) memcpy(last_kept, tip, sizeof tip);
    if (frame == 255) {
      EXPECT_EQ(r.b.live_count(), 255);
    }
    if (frame == 256 || frame == 299) {
      EXPECT_EQ(r.b.live_count(), 256) << frame;
      EXPECT_EQ(r.b.free_count(), 0) << frame;
    }
  }
  // With every slot taken, the adds of frames 257..300 were dropped and kept the
  // positions of frame 256; the aging of frame 300 freed the first quad (life 300).
  EXPECT_EQ(r.b.live_count(), 255);
  EXPECT_EQ(r.b.last_tip()[0], last_kept[0]);
  EXPECT_EQ(r.b.free_list()[0], 0);
  tip[0] += 0.02f;
  r.b.add_segment(tip, root);
  EXPECT_EQ(r.b.segments()[0].life_left, SHOP_TRAIL_LIFE);
  EXPECT_EQ(r.b.segments()[0].corner[3].x, last_kept[0]);  // spans from frame 256's tip
  r.b.age(1);  // and the second quad expires
  EXPECT_EQ(r.b.live_count(), 255);
  EXPECT_EQ(r.b.segments()[0].life_left, SHOP_TRAIL_LIFE - 1);
  EXPECT_EQ(r.b.segments()[1].life_left, 0);
}

TEST_F(TrailsTest, OnlyFightersZeroAndOneInTheGameHaveTrails) {
  struct Case {
    int fighters;
    int quads_of_1;
  } cases[] = {{3, 1}, {2, 1}, {1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fighters);
    get_game_state()->num_players = c.fighters;
    reset_trails();
    update_trails();
    move_every_limb(0.1);
    update_trails();
    EXPECT_EQ(trail(0, 0).live_count(), 1);
    EXPECT_EQ(trail(1, 0).live_count(), c.quads_of_1);
  }
  // Fighters without trails: applying, the record accessors' range.
  get_game_state()->num_players = 3;
  for (int f : {2, 3, -1, 4}) apply_trail_customs(f);
  EXPECT_TRUE(trail(0, 0).enabled);
  EXPECT_EQ(trail_colours(4), nullptr);
  EXPECT_EQ(trail_texture_flags(-1), nullptr);
  EXPECT_EQ(load_trail_texture(2, 0, "kelm", "custom"), 1);
}

TEST_F(TrailsTest, DisabledOrHiddenTrails) {
  trail(0, 0).enabled = false;
  update_trails();
  move_limb(0, 0, 0.2, 0.2);
  update_trails();
  EXPECT_EQ(trail(0, 0).live_count(), 0);
  EXPECT_FALSE(trail(0, 0).has_last());  // a trail that is off remembers nothing
  trail(0, 0).shown = false;
  reset_trails();
  EXPECT_TRUE(trail(0, 0).shown);
}

TEST_F(TrailsTest, RecolourChangesOnlyTheVertexArrayUntilTheNextPass) {
  const float tip[3] = {0, 0, 1}, root[3] = {0, 0, 0};
  Ribbon r(4, 50, tip, root);
  const float ct[4] = {1, 0, 0, 0.6f}, cr[4] = {1, 0, 0, 0.15f};
  r.b.set_colours(ct, cr);
  for (int i = 1; i <= 2; i++) {
    const float t[3] = {0.1f * i, 0, 1}, ro[3] = {0.1f * i, 0, 0};
    r.b.add_segment(t, ro);
  }
  r.b.age(1);
  r.b.recolour(0.25f, 0.5f, 0.75f);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(r.b.vertices()[i].r, 0.25f);
    EXPECT_EQ(r.b.vertices()[i].b, 0.75f);
    EXPECT_EQ(r.b.vertices()[i].a, r.b.segments()[i / 4].corner[i % 4].a);
  }
  EXPECT_EQ(r.b.segments()[0].corner[0].r, 1.0f);
  float got_tip[4], got_root[4];
  r.b.get_colours(got_tip, got_root);
  EXPECT_EQ(0, memcmp(got_tip, ct, sizeof ct));
  EXPECT_EQ(0, memcmp(got_root, cr, sizeof cr));
  r.b.age(1);
  EXPECT_EQ(r.b.vertices()[0].r, 1.0f);
  EXPECT_EQ(r.b.vertices()[0].g, 0.0f);
}

TEST_F(TrailsTest, TheShopLightsSwitchedOffTrailsAndLengthensTheirLives) {
  const float red_tip[4] = {1, 0, 0, 0.6f}, red_root[4] = {1, 0, 0, 0.15f};
  for (int j = 0; j < TRAIL_LIMBS; j++) trail(0, j).enabled = false;
  trail(0, 1).enabled = true;
  trail(0, 1).set_colours(red_tip, red_root);
  trail(0, 2).life = 70;
  trail(1, 0).enabled = false;

  restore_trail_settings();  // nothing saved yet: nothing changes
  EXPECT_EQ(trail(0, 2).life, 70);

  light_shop_trails();
  for (int j = 0; j < TRAIL_LIMBS; j++) {
    SCOPED_TRACE(j);
    float tip[4], root[4];
    trail(0, j).get_colours(tip, root);
    EXPECT_TRUE(trail(0, j).enabled);
    EXPECT_EQ(trail(0, j).life, SHOP_TRAIL_LIFE);
    const float *want_tip = red_tip, *want_root = red_root;
    const float white[4] = {1, 1, 1, 1}, shop_root[4] = {1, 1, 1, 0.55f};
    if (j != 1) {
      want_tip = white;
      want_root = shop_root;
    }
    EXPECT_EQ(0, memcmp(tip, want_tip, sizeof tip));
    EXPECT_EQ(0, memcmp(root, want_root, sizeof root));
  }
  EXPECT_FALSE(trail(1, 0).enabled);
  EXPECT_EQ(trail(1, 0).life, TRAIL_LIFE);

  restore_trail_settings();
  const int lives[4] = {50, 50, 70, 50};
  for (int j = 0; j < TRAIL_LIMBS; j++) EXPECT_EQ(trail(0, j).life, lives[j]) << j;
  EXPECT_TRUE(trail(0, 0).enabled);  // only the lives go back
}
