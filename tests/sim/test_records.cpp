// The compiled-in fighter and the collision words of a freshly built world.
#include <cstring>

#include "sim/game_state.h"
#include "sim/records.h"
#include "support/test_env.h"

// Adds no set-up of its own: the tests read the compiled-in tables and the fighters of the world
// that SimTest provides.
class RecordsTest : public SimTest {};

TEST_F(RecordsTest, BodyTableHasTheReversedLegsAndTerminator) {
  EXPECT_STREQ(body_definition_table[15].name, "r_thigh");
  // The thigh before these rows is a right one, but the left leg precedes the right. Code that
  // assumes one fixed order of sides would swap the lower legs.
  EXPECT_STREQ(body_definition_table[17].name, "l_leg");
  EXPECT_STREQ(body_definition_table[18].name, "r_leg");
  // Row 21 follows the 21 bodies and ends the table with shape -1 and no name, yet it carries a
  // density. The joint table ends in the same way after its 20 joints.
  EXPECT_EQ(body_definition_table[21].shape, -1);
  EXPECT_EQ(body_definition_table[21].name, nullptr);
  EXPECT_FLOAT_EQ(body_definition_table[21].density, 0.25f);
  EXPECT_EQ(joint_definition_table[20].name, nullptr);
}

TEST_F(RecordsTest, HandsAndGroundFlags) {
  for (int b = 0; b < NUM_BODIES; b++) {
    const BodyDef &d = body_definition_table[b];
    const bool hand = b == BODY_R_HAND || b == BODY_L_HAND;
    const bool ground = b == BODY_HEAD || hand || b == BODY_R_FOOT || b == BODY_L_FOOT;
    // The hands are the only bodies with the flag set, while the head, hands and feet may touch
    // the ground.
    EXPECT_EQ(d.flag, hand ? 1 : 0) << d.name;
    EXPECT_EQ(d.ground, ground ? 1 : 0) << d.name;
    EXPECT_EQ(d.index, b);
    if (hand) {
      EXPECT_FLOAT_EQ(d.alt_sides[0], 0.3f);
      EXPECT_FLOAT_EQ(d.alt_sides[1], 0.1f);
      EXPECT_FLOAT_EQ(d.alt_sides[2], 0.15f);
    }
  }
}

TEST_F(RecordsTest, GroinAndFeetCarryNoJointSphere) {
  bool carries[NUM_BODIES] = {};
  bool joint_seen[NUM_JOINTS] = {};
  for (const JointSpherePair &pair : joint_sphere_pairs) {
    carries[pair.body] = true;
    // No joint may appear twice. With 20 joints and a pair at index 19, this means that each joint
    // has exactly one carrying body, and with three bodies carrying none, some carry more than
    // one.
    EXPECT_FALSE(joint_seen[pair.joint]);
    joint_seen[pair.joint] = true;
  }
  EXPECT_FALSE(carries[BODY_GROIN]);
  EXPECT_FALSE(carries[BODY_R_FOOT]);
  EXPECT_FALSE(carries[BODY_L_FOOT]);
  EXPECT_EQ(joint_sphere_pairs[0].joint, JOINT_NECK);
  EXPECT_EQ(joint_sphere_pairs[19].joint, JOINT_R_WRIST);
}

TEST_F(RecordsTest, ColourSchemeLayout) {
  const auto &s = default_colour_scheme;
  EXPECT_FLOAT_EQ(s[0], 1.0f);
  EXPECT_FLOAT_EQ(s[SCHEME_BLOOD + 0], 0.65f);
  EXPECT_FLOAT_EQ(s[SCHEME_BLOOD + 1], 0.02f);
  EXPECT_FLOAT_EQ(s[SCHEME_BLOOD + 2], 0.14f);
  EXPECT_FLOAT_EQ(s[SCHEME_HOLD + 2], 0.0f);
  EXPECT_FLOAT_EQ(s[SCHEME_ACTIVE_HOLD + 59], 0.65f);
  EXPECT_FLOAT_EQ(s[SCHEME_RELAX], 0.88f);
  EXPECT_FLOAT_EQ(s[SCHEME_ACTIVE_RELAX + 2], 0.97f);
  EXPECT_FLOAT_EQ(s[COLOUR_SCHEME_SIZE - 1], 1.0f);
  EXPECT_FLOAT_EQ(get_world_def()->ground_friction, 10000.0f);
}

TEST_F(RecordsTest, CollisionWordsOfFighterZero) {
  // The words are bit sets. 178 is 128 + 32 + 16 + 2 and 50 is the same without 128, the bit that
  // lets a part meet the ground. The hand's category 51 also has bits found in its own fighter's
  // mask 50, so it strikes its own chest.
  Player *p = get_player(0);
  struct Case {
    int body;
    uint64_t category, mask;
  } cases[] = {
      {BODY_L_HAND, 51, 178},  // hands strike their own body and touch the ground
      {BODY_CHEST, 1, 50},
      {BODY_HEAD, 1, 178},
      {BODY_R_FOOT, 51, 178},
      {BODY_R_THIGH, 1, 50},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(dGeomGetCategoryBits(p->geom[c.body]), c.category) << c.body;
    EXPECT_EQ(dGeomGetCollideBits(p->geom[c.body]), c.mask) << c.body;
  }
  EXPECT_EQ(dGeomGetCategoryBits(p->joint_geom[JOINT_NECK]), 1u);
  EXPECT_EQ(dGeomGetCollideBits(p->joint_geom[JOINT_NECK]), 178u);
  Player *f1 = get_player(1);
  EXPECT_EQ(dGeomGetCategoryBits(f1->geom[BODY_CHEST]), 2u);
  // Fighter 1 mirrors fighter 0 with bits 1 and 2 exchanged: 49 is 32 + 16 + 1. The chests meet
  // because category 1 lies in mask 49.
  EXPECT_EQ(dGeomGetCollideBits(f1->geom[BODY_CHEST]), 49u);
  Player *g0 = get_player(2);
  // The ghosts use bits 256 and 512 in the same mirrored way: 4640 is 4096 + 512 + 32 and 4384 is
  // 4096 + 256 + 32. A ghost's chest and a fighter's chest have no bit in common across category
  // and mask, so they pass through each other.
  EXPECT_EQ(dGeomGetCategoryBits(g0->geom[BODY_CHEST]), 256u);
  EXPECT_EQ(dGeomGetCollideBits(g0->geom[BODY_CHEST]), 4640u);
  EXPECT_EQ(dGeomGetCategoryBits(get_player(3)->geom[BODY_CHEST]), 512u);
  EXPECT_EQ(dGeomGetCollideBits(get_player(3)->geom[BODY_CHEST]), 4384u);
}

// Who meets whom follows from the words: a pair collides when either side's
// category meets the other's mask.
static bool meets(uint64_t cat_a, uint64_t mask_a, uint64_t cat_b, uint64_t mask_b) {
  return (cat_a & mask_b) || (cat_b & mask_a);
}

TEST_F(RecordsTest, CollisionRulesBetweenParts) {
  Player *p = get_player(0);
  auto cat = [&](int b) { return dGeomGetCategoryBits(p->geom[b]); };
  auto mask = [&](int b) { return dGeomGetCollideBits(p->geom[b]); };
  EXPECT_TRUE(meets(cat(BODY_L_HAND), mask(BODY_L_HAND), cat(BODY_CHEST), mask(BODY_CHEST)));
  EXPECT_FALSE(meets(cat(BODY_CHEST), mask(BODY_CHEST), cat(BODY_STOMACH), mask(BODY_STOMACH)));
  // The ground is given a mask of 0, so the part's own mask alone decides.
  EXPECT_TRUE(meets(cat(BODY_HEAD), mask(BODY_HEAD), CAT_GROUND, 0));
  EXPECT_FALSE(meets(cat(BODY_L_THIGH), mask(BODY_L_THIGH), CAT_GROUND, 0));
  EXPECT_TRUE(meets(CAT_BLOOD, MASK_BLOOD, CAT_GROUND, 0));
  EXPECT_FALSE(meets(CAT_BLOOD, MASK_BLOOD, cat(BODY_CHEST), mask(BODY_CHEST)));
  EXPECT_TRUE(meets(1, MASK_DETACHED, 2, MASK_FIGHTER_1));
  EXPECT_FALSE(meets(1, MASK_DETACHED, CAT_BLOOD, MASK_BLOOD));
}

TEST_F(RecordsTest, GeomInfoOfJointSphereAndBody) {
  Player *p = get_player(0);
  auto *info = static_cast<GeomInfo *>(dGeomGetData(p->joint_geom[JOINT_L_WRIST]));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->kind, GEOM_JOINT);
  EXPECT_EQ(info->joint, 11);
  // Joint parts are numbered after the 21 bodies: 21 + 11 = 32.
  EXPECT_EQ(info->part, 32);
  EXPECT_EQ(info->index, 12);
  EXPECT_EQ(info->owner, p);
  // The expected value is a float widened to double. The double 0.3 is a different number and
  // would fail this comparison.
  EXPECT_DOUBLE_EQ(info->friction, 0.3f);
  EXPECT_DOUBLE_EQ(info->bounce, 0.1f);
  // The sphere sits inside an ODE transform geom. Both carry the same record, so a contact leads
  // to the same owner and part whichever of the two is reported.
  EXPECT_EQ(dGeomGetData(dGeomTransformGetGeom(p->joint_geom[JOINT_L_WRIST])), info);
  EXPECT_EQ(&geom_info_pool[info->slot], info);

  auto *leg = static_cast<GeomInfo *>(dGeomGetData(p->geom[BODY_L_LEG]));
  EXPECT_EQ(leg->kind, GEOM_BODY);
  EXPECT_EQ(leg->part, BODY_L_LEG);
  EXPECT_EQ(leg->joint, 17);
  EXPECT_EQ(dBodyGetData(p->body[BODY_L_LEG]), leg);
}

TEST_F(RecordsTest, JointForBodyTable) {
  // Bodies 0 and 1 share joint 0, since there is one body more than there are joints. Bodies 17
  // and 18 give 17 and 16, which follows from the reversed legs.
  const int expected[NUM_BODIES] = {0, 0, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 16, 18, 19};
  for (int b = 0; b < NUM_BODIES; b++) EXPECT_EQ(joint_for_body(b), expected[b]) << b;
  testing::internal::CaptureStderr();
  EXPECT_EQ(joint_for_body(-1), -1);
  EXPECT_EQ(joint_for_body(21), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "selected_body missing joint for body nr -1\nselected_body missing joint for body nr 21\n");
}

TEST_F(RecordsTest, SlotNamesAndColours) {
  EXPECT_STREQ(get_player(0)->name, "kelm");
  EXPECT_STREQ(get_player(1)->name, "ziz");
  EXPECT_STREQ(get_player(2)->name, "kelm");  // a ghost takes its fighter's name
  EXPECT_STREQ(get_player(1)->custom_name, "ziz");
  EXPECT_EQ(get_player(0)->colour_index, 3);
  EXPECT_EQ(get_player(1)->hud_colour_index, 5);
  EXPECT_EQ(get_player(3)->colour_index, 5);
  EXPECT_EQ(get_player(-1), nullptr);
  // The slots hold the fighters 0 and 1 first and their ghosts 2 and 3 after them, so the ghost of
  // fighter i is slot i + 2.
  EXPECT_EQ(get_ghosts(), get_player(2));
}
