// An environment object's hinge holds the object by the lever the mod gave it: a
// table of levers, from half a metre to the world's bound, plays each frame as the
// game played it before the lever had any bound; an object put past the bound is
// held by a lever of the bound, from the mod's anchor, and said once a world; and
// the fixture mod of far hinges holds its box and its ball where it put them.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "hinge_levers.h"
#include "match/new_game.h"
#include "scripted_match.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world_bound.h"
#include "support/match_env.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_hinge_levers {

namespace {

namespace fs = std::filesystem;

// Eight turns of the offline preset's ten frames.
constexpr int EIGHT_TURNS = 80;

HingedObject object(int shape, const double (&sides)[3], double mass, double lever, const double (&direction)[3],
                    bool pair, double range_high, double range_low, double strength = 0, double velocity = 0) {
  HingedObject o = {};
  o.shape = shape;
  for (int k = 0; k < 3; k++) {
    o.sides[k] = sides[k];
    o.direction[k] = direction[k];
  }
  o.mass = mass;
  o.lever = lever;
  o.pair = pair;
  o.range_high = range_high;
  o.range_low = range_low;
  o.strength = strength;
  o.velocity = velocity;
  return o;
}

// The same anchored as the game anchored it before the lever had a bound, as the
// floors' benchmark plays its levers past the bound.
HingedObject anchored_past_the_bound(HingedObject o) {
  o.past_the_bound = true;
  return o;
}

struct LeverRow {
  const char *name;
  HingedObject object;
  // What the game gave before any bound on the lever (measured on the tree before
  // it, with the same procedure, in the sanitizer build these tests run in): the
  // object's centre from the anchor over the eight turns, least, most and last,
  // and where the centre stood after them.
  double least, most, last, position[3];
};

// A fixed post (a pair: a movable partner, its hinge's motor turning the two) and
// an object of it at a lever along y, or raised along (0, 0.6, 0.8); the last row
// past the bound.
// clang-format off
const LeverRow lever_rows[] = {
    {"box_half_metre", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 0.5, {0, 1, 0}, false, 1.4, -1.4),
     0.5000001229, 0.9758921236, 0.9758921236, {0.0000000000, 4.3195533382, 2.0779093857}},
    {"box_2m", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 2, {0, 1, 0}, false, 1.4, -1.4),
     2.0000000311, 2.2128204464, 2.2128204464, {0.0000000000, 5.9105309050, 1.8835565447}},
    {"box_3_74m", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 3.74, {0, 1, 0}, false, 1.4, -1.4),
     3.7400000167, 3.8603723080, 3.8603723080, {0.0000000000, 7.6892645787, 1.8634256627}},
    {"box_10m", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 10, {0, 1, 0}, false, 1.4, -1.4),
     10.0000000062, 10.0459770653, 10.0459770653, {0.0000000000, 13.9806111391, 1.8558599355}},
    {"box_50m", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 50, {0, 1, 0}, false, 1.4, -1.4),
     50.0000000012, 50.0092265310, 50.0092265310, {0.0000000000, 53.9961088729, 1.8546459956}},
    {"box_100m", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 100, {0, 1, 0}, false, 1.4, -1.4),
     100.0000000006, 100.0046137545, 100.0046137545, {0.0000000000, 103.9980542268, 1.8546079122}},
    {"box_at_the_bound", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, MAX_ENV_HINGE_LEVER, {0, 1, 0}, false, 1.4, -1.4),
     1000.0000000001, 1000.0004613916, 1000.0004613916, {0.0000000000, 1003.9998054158, 1.8545953427}},
    {"ball_3_74m", object(SHAPE_SPHERE, {0.3, 0, 0}, 1, 3.74, {0, 1, 0}, false, 1.4, -1.4),
     3.7400000166, 3.8087921229, 3.8087921229, {0.0000000000, 7.6379373703, 1.8720331899}},
    {"ball_3_74m_raised", object(SHAPE_SPHERE, {0.3, 0, 0}, 1, 3.74, {0, 0.6, 0.8}, false, 3, -3),
     3.6169862983, 3.7397254273, 3.6541269485, {0.0000000000, 6.7251018994, 5.4344328691}},
    {"ball_50m_raised", object(SHAPE_SPHERE, {0.3, 0, 0}, 1, 50, {0, 0.6, 0.8}, false, 3, -3),
     49.8676826847, 49.9997254218, 49.8867821503, {0.0000000000, 34.4811689591, 42.4916367374}},
    {"capsule_2m", object(SHAPE_CAPSULE, {0.1, 0.5, 0}, 2, 2, {0, 1, 0}, false, 1.4, -1.4),
     2.0000000309, 2.1805484679, 2.1805484679, {0.0000000000, 5.8809707665, 1.8969403478}},
    {"capsule_10m_raised_held", object(SHAPE_CAPSULE, {0.1, 0.5, 0}, 2, 10, {0, 0.6, 0.8}, false, 0, 0),
     9.7252261829, 9.9997213658, 9.7253927740, {0.0000000000, 10.3784243187, 10.3415916407}},
    {"plank_50m", object(SHAPE_BOX, {8, 1, 1}, 500, 50, {0, 1, 0}, false, 1.4, -1.4),
     50.0000000012, 50.0130867430, 50.0130867430, {0.0000000000, 53.9999706852, 1.8546716418}},
    {"bead_100m_raised", object(SHAPE_SPHERE, {0.01, 0, 0}, 0.01, 100, {0, 0.6, 0.8}, false, 3, -3),
     99.9990691540, 99.9999292962, 99.9990804443, {0.0000000000, 64.5486568826, 82.5843969595}},
    {"ball_pair_10m_turned", object(SHAPE_SPHERE, {0.3, 0, 0}, 1, 10, {0, 1, 0}, true, 3, -3, 50, 2),
     9.9778987192, 10.0031853996, 10.0031853996, {0.0000000000, 14.1601917171, 1.8441480239}},
    {"box_pair_3_74m_turned", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 3.74, {0, 1, 0}, true, 3, -3, 20, -3),
     3.7409839279, 3.7896776875, 3.7640840517, {0.0000000000, 7.5989148421, 1.8761153581}},
    {"box_pair_2m_turned", object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 2, {0, 1, 0}, true, 1.4, -1.4, 5, 1),
     1.9835558663, 1.9996794296, 1.9915754110, {0.0000000000, 6.0465675731, 1.8415429929}},
    {"box_10km_anchored_as_before",
     anchored_past_the_bound(object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, 1e4, {0, 1, 0}, false, 1.4, -1.4)),
     10000.0000000000, 10000.0000461392, 10000.0000461392, {0.0000000000, 10003.9999805416, 1.8545952170}},
};
// clang-format on

class HingeLeverTest : public MatchTest, public testing::WithParamInterface<LeverRow> {};

// The step is the same in one build from the same world, so the frames are the
// same to the bit; the values above are printed to ten places, which is all the
// tolerance takes up. A lever cut short would move the object by metres.
TEST_P(HingeLeverTest, TheObjectPlaysAsTheModHingedIt) {
  const LeverRow &row = GetParam();
  const HingeSwing swing = play_hinged_object(row.object, EIGHT_TURNS);
  ASSERT_FALSE(swing.failed) << swing.report;
  EXPECT_EQ(swing.frames, EIGHT_TURNS);
  constexpr double PRINTED = 1e-9;
  EXPECT_NEAR(swing.least, row.least, PRINTED);
  EXPECT_NEAR(swing.most, row.most, PRINTED);
  EXPECT_NEAR(swing.last, row.last, PRINTED);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(swing.position[k], row.position[k], PRINTED) << k;
  EXPECT_EQ(swing.brought_back, 0);
}

INSTANTIATE_TEST_SUITE_P(Levers, HingeLeverTest, testing::ValuesIn(lever_rows),
                         [](const testing::TestParamInfo<LeverRow> &info) { return std::string(info.param.name); });

class HingeModTest : public MatchTest {};

// An object past the bound, on a post or with a partner, starts where the mod put
// it, and its hinge, anchored where the mod put it, holds it by a lever of the
// bound pointing at it; the eight turns play on.
TEST_F(HingeModTest, AnObjectPastTheBoundIsHeldByALeverOfTheBoundFromTheModsAnchor) {
  for (bool pair : {false, true}) {
    SCOPED_TRACE(pair ? "pair" : "post");
    const double direction[3] = {0, 0.6, 0.8};
    const double lever = 1e5;
    const HingedObject o = object(SHAPE_BOX, {0.01, 0.01, 0.5}, 0.05, lever, {0, 0.6, 0.8}, pair, 1.4, -1.4);
    // The world as a game on the mod starts it.
    const std::string mod = lay_out_hinge_mod(o, pair ? "past_the_bound_pair" : "past_the_bound");
    ASSERT_EQ(reload_world_with_mod(mod.c_str()), 0);
    start_local_match();
    const dJointID hinge = env_joints[0]->joint;
    const dReal *at = dBodyGetPosition(get_env_object(1)->body);
    dVector3 on_object, on_post;
    dJointGetHingeAnchor2(hinge, on_object);
    dJointGetHingeAnchor(hinge, on_post);
    const double d[3] = {at[0] - on_object[0], at[1] - on_object[1], at[2] - on_object[2]};
    const double held = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(held, MAX_ENV_HINGE_LEVER, 1e-6);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(d[k] / held, direction[k], 1e-9) << k;
      EXPECT_NEAR(at[k], HINGE_ANCHOR[k] + lever * direction[k], 1e-6) << "where the mod put it: " << k;
      EXPECT_NEAR(on_post[k], HINGE_ANCHOR[k], 1e-9) << "the mod's anchor: " << k;
    }
    const HingeSwing swing = play_hinged_object(o, EIGHT_TURNS);
    ASSERT_FALSE(swing.failed) << swing.report;
    EXPECT_EQ(swing.frames, EIGHT_TURNS);
  }
}

// A mod's object past the bound from its hinge is said once a world, by the first
// game on it, which anchors the hinge where the object stands: the hinge, the
// object, how far it stands and the bound. The next game on the same world anchors
// it again and says nothing more. An object at the bound (to the last bit of the
// sum that places it) or within it says nothing.
TEST_F(HingeModTest, AnObjectPastTheBoundIsSaidOnceAWorld) {
  const std::string said =
      "env_obj_joint 1: env_obj 2 lies 1500 from its anchor, past the lever bound 1000; held at the bound";
  struct SaidRow {
    const char *name;
    double lever;
    bool pair;
    std::vector<std::string> said;
  };
  const SaidRow rows[] = {
      {"said_on_a_post", 1500, false, {said}},
      {"said_with_a_partner", 1500, true, {said}},
      {"at_the_bound", MAX_ENV_HINGE_LEVER, false, {}},
      {"within_the_bound", 2, true, {}},
  };
  for (const SaidRow &row : rows) {
    SCOPED_TRACE(row.name);
    const HingedObject o = object(SHAPE_BOX, {0.3, 0.3, 0.3}, 3, row.lever, {0, 1, 0}, row.pair, 1.4, -1.4);
    const std::string mod = lay_out_hinge_mod(o, row.name);
    testing::internal::CaptureStderr();
    const int loaded = reload_world_with_mod(mod.c_str());
    start_local_match();
    reset_env_objects();  // the next game's start on the world
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 0) << err;
    EXPECT_EQ(lines_starting_with(err, "env_obj"), row.said) << err;
  }
}

// The far hinges' mod (tests/replays/mods, whose replay fixture the game recorded
// before the lever had a bound) over eight turns: each object's centre from its
// hinge's anchor, least and most, objects 1 (the box, 2 m out) and 3 (the ball,
// 3.74 m out).
double far_least[2], far_most[2];
void measure_far_hinges(int) {
  for (int h = 0; h < 2; h++) {
    const dReal *at = dBodyGetPosition(get_env_object(2 * h + 1)->body);
    dVector3 anchor;
    dJointGetHingeAnchor(env_joints[h]->joint, anchor);
    const double d[3] = {at[0] - anchor[0], at[1] - anchor[1], at[2] - anchor[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    far_least[h] = std::fmin(far_least[h], distance);
    far_most[h] = std::fmax(far_most[h], distance);
  }
}
void eight_turns(RuleSet *rules) { rules->matchframes = EIGHT_TURNS; }

// The box stays 1.8 to 2.3 from its post's anchor over the eight turns, as the
// game played it before the lever's bound (2.00 to 2.21); the ball 3.74 from its
// beam's, give or take its hinge's give.
TEST_F(HingeModTest, TheFarHingesModHoldsItsObjectsWhereItPutThem) {
  fs::create_directories("data/mod");
  fs::copy_file(KELMORAD_SOURCE_DIR "/tests/replays/mods/far_hinges.kmm", "data/mod/far_hinges.kmm");
  for (int h = 0; h < 2; h++) {
    far_least[h] = INFINITY;
    far_most[h] = -INFINITY;
  }
  const MatchScript script = {"far_hinges.kmm", eight_turns, nullptr, measure_far_hinges};
  ASSERT_EQ(play_scripted_match(script), 8);
  EXPECT_GE(far_least[0], 1.8);
  EXPECT_LE(far_most[0], 2.3);
  EXPECT_GE(far_least[1], 3.6);
  EXPECT_LE(far_most[1], 3.9);
  RecordProperty("box", std::to_string(far_least[0]) + ".." + std::to_string(far_most[0]));
  RecordProperty("ball", std::to_string(far_least[1]) + ".." + std::to_string(far_most[1]));
}

}  // namespace

}  // namespace test_hinge_levers
