// RPG records and lines, body-definition scaling and the joint-state text.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "sim/game_state.h"
#include "sim/rpg.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/test_env.h"

// The RPG records are global and outlast a test, so each one is zeroed first. A zero value means
// unset, which lets a test fill in just the fields it is about.
class RpgTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    const int zero[RPG_VALUE_COUNT] = {};
    for (int i = 0; i < RPG_RECORD_COUNT; i++) set_rpg_record(i, zero);
  }
};

// The argument order is also that of the array given to set_rpg_record. The text line differs: it
// puts x, y and z first.
static RpgRecord record_of(int speed, int endurance, int strength, int x, int y, int z) {
  return RpgRecord{speed, endurance, strength, x, y, z};
}

// Comparing field by field makes a failure name the field, and what names the table row it came
// from.
static void expect_record(const RpgRecord &r, const RpgRecord &want, const char *what) {
  EXPECT_EQ(r.speed, want.speed) << what;
  EXPECT_EQ(r.endurance, want.endurance) << what;
  EXPECT_EQ(r.strength, want.strength) << what;
  EXPECT_EQ(r.x, want.x) << what;
  EXPECT_EQ(r.y, want.y) << what;
  EXPECT_EQ(r.z, want.z) << what;
}

TEST_F(RpgTest, RecordsExistForFourSlots) {
  EXPECT_EQ(get_rpg_record(-1), nullptr);
  EXPECT_EQ(get_rpg_record(RPG_RECORD_COUNT), nullptr);
  // The first and last slots must be separate storage, not one record handed out twice.
  EXPECT_NE(get_rpg_record(0), get_rpg_record(RPG_RECORD_COUNT - 1));
  const int values[RPG_VALUE_COUNT] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(set_rpg_record(3, values), 0);
  expect_record(*get_rpg_record(3), record_of(1, 2, 3, 4, 5, 6), "slot 3");
  EXPECT_EQ(set_rpg_record(4, values), 1);
  EXPECT_EQ(set_rpg_record(0, nullptr), 1);
}

TEST_F(RpgTest, LineReaderTable) {
  // Each row gives the record before the line, the record wanted after it and the refusal text.
  // Because "%i" takes the base from the prefix, 0x64 is read as 100 and 010 as octal 8. The slot
  // number before the semicolon may be missing, and reading stops at the first value that does not
  // parse: "12abc 7" sets x to 12 and never reaches the 7.
  struct Case {
    const char *payload;
    RpgRecord before, want;
    const char *refused;  // what the reader says it read as 0
  } cases[] = {
      // Values come in line order x y z speed endurance strength, read as "%i".
      {"0;0x64 010 100 150 500 120", {}, record_of(150, 500, 120, 100, 8, 100), ""},
      {"1;100 100 100 150 500 120", {}, record_of(150, 500, 120, 100, 100, 100), ""},
      {"250 100 100 0 0 0", {}, record_of(0, 0, 0, 0, 100, 100), "x 250 must lie between 0 and 200"},
      {"0;100 -5 100 0 0 0", {}, record_of(0, 0, 0, 100, 0, 100), "y -5 must lie between 0 and 200"},
      {"0;100 100 250 0 0 0", {}, record_of(0, 0, 0, 100, 100, 0), "z 250 must lie between 0 and 200"},
      // Each limit exactly and one above.
      {"0;200 200 200 300 1000 300", {}, record_of(300, 1000, 300, 200, 200, 200), ""},
      {"0;201 201 201 301 1001 301", {}, record_of(0, 0, 0, 0, 0, 0),
       "x 201 must lie between 0 and 200, y 201 must lie between 0 and 200, z 201 must lie between 0 and 200, "
       "speed 301 must lie between 0 and 300, endurance 1001 must lie between 0 and 1000, "
       "strength 301 must lie between 0 and 300"},
      {"0;0 0 0 0 0 0", record_of(9, 9, 9, 9, 9, 9), record_of(0, 0, 0, 0, 0, 0), ""},
      // A short payload keeps the fields it does not reach.
      {"0;50 60", record_of(10, 20, 30, 1, 2, 3), record_of(10, 20, 30, 50, 60, 3), ""},
      {"0;", record_of(10, 20, 30, 1, 2, 3), record_of(10, 20, 30, 1, 2, 3), ""},
      {"0;12abc 7", record_of(10, 20, 30, 1, 2, 3), record_of(10, 20, 30, 12, 2, 3), ""},
      // ... but the range check covers every field.
      {"0;50", record_of(10, 5000, 30, 1, 2, 3), record_of(10, 0, 30, 50, 2, 3),
       "endurance 5000 must lie between 0 and 1000"},
      {"0;99999999999999999999999 -99999999999999999999999", {}, record_of(0, 0, 0, 0, 0, 0),
       "x 2147483647 must lie between 0 and 200, y -2147483648 must lie between 0 and 200"},
  };
  for (const Case &c : cases) {
    // A copy of the starting record, since the reader changes only the fields it reaches or
    // refuses.
    RpgRecord r = c.before;
    RpgRefusal refusal;
    read_rpg_line(c.payload, &r, &refusal);
    expect_record(r, c.want, c.payload);
    EXPECT_STREQ(refusal.text, c.refused) << c.payload;
    EXPECT_EQ(refusal.count > 0, c.refused[0] != '\0') << c.payload;
    // The same line without a refusal to fill reads the same.
    RpgRecord quiet = c.before;
    read_rpg_line(c.payload, &quiet);
    expect_record(quiet, c.want, c.payload);
  }
  RpgRecord r = record_of(1, 2, 3, 4, 5, 6);
  // Filled beforehand to show that the reader clears an old refusal even when there is no payload
  // to read.
  RpgRefusal refusal{1, "left from before"};
  read_rpg_line(nullptr, &r, &refusal);
  expect_record(r, record_of(1, 2, 3, 4, 5, 6), "null payload");
  EXPECT_EQ(refusal.count, 0);
  EXPECT_STREQ(refusal.text, "");
  // Nothing to compare: the call just has to return without writing through the null record.
  read_rpg_line("0;1 1 1 1 1 1", nullptr);
}

TEST_F(RpgTest, LineWriterRoundTrips) {
  const RpgRecord r = record_of(150, 500, 120, 90, 110, 130);
  const std::string line = write_rpg_line(1, &r);
  // The sizes come first in the text, so the record (150, 500, 120, 90, 110, 130) is written as 90
  // 110 130 150 500 120.
  EXPECT_EQ(line, "RPG 1;90 110 130 150 500 120\n");
  RpgRecord back{};
  // The reader expects the text after the "RPG " tag; the slot number and semicolon may stay.
  read_rpg_line(line.c_str() + strlen("RPG "), &back);
  expect_record(back, r, "round trip");
  EXPECT_STREQ(write_rpg_line(0, nullptr), "");
}

// ---- scaling ----

class ScaleTest : public RpgTest {
 protected:
  // The arrays have the tables' full row count, as the terminator rows are written too and tests
  // check them.
  BodyDef bodies[BODY_TABLE_ROWS];
  JointDef joints[JOINT_TABLE_ROWS];
};

TEST_F(ScaleTest, UnitFactorsOnlyMoveIntoTheBuildFrame) {
  // Factors of 1 leave the sizes alone, so what remains is the fixed move: 1 off y and 0.05 off z,
  // with special offsets for the neck, the head and the hands.
  scale_body_definitions(bodies, joints, 1, 1, 1);
  for (int j = 0; j < NUM_JOINTS; j++) {
    const JointDef &in = joint_definition_table[j];
    // The neck's 0.15 is the common 0.05 plus an offset of 0.1, and the head's 0.13 further down
    // is 0.05 plus 0.08. The two parts have to be kept apart because the extra offset is taken off
    // before scaling and the 0.05 after it.
    const float drop = j == JOINT_NECK ? 0.15f : 0.05f;
    EXPECT_NEAR(joints[j].pos[0], in.pos[0], 1e-6) << in.name;
    EXPECT_NEAR(joints[j].pos[1], in.pos[1] - 1, 1e-6) << in.name;
    EXPECT_NEAR(joints[j].pos[2], in.pos[2] - drop, 1e-6) << in.name;
    EXPECT_FLOAT_EQ(joints[j].radius, in.radius) << in.name;
    EXPECT_EQ(joints[j].strength, in.strength);
  }
  for (int b = 0; b < NUM_BODIES; b++) {
    const BodyDef &in = body_definition_table[b];
    const float drop = b == BODY_HEAD ? 0.13f : 0.05f;
    // Both hands move 0.05 towards the middle of the body, hence the opposite signs.
    const float shift = b == BODY_R_HAND ? 0.05f : b == BODY_L_HAND ? -0.05f : 0;
    EXPECT_NEAR(bodies[b].pos[0], in.pos[0] + shift, 1e-6) << in.name;
    EXPECT_NEAR(bodies[b].pos[1], in.pos[1] - 1, 1e-6) << in.name;
    EXPECT_NEAR(bodies[b].pos[2], in.pos[2] - drop, 1e-6) << in.name;
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(bodies[b].sides[k], in.sides[k]) << in.name << " " << k;
  }
  EXPECT_EQ(bodies[NUM_BODIES].shape, -1);
  EXPECT_EQ(joints[NUM_JOINTS].name, nullptr);
}

TEST_F(ScaleTest, HeightFactorStretchesTheArmsAboutTheShoulders) {
  scale_body_definitions(bodies, joints, 1, 1, 2);
  // Worked out in single precision, as the fighters have always been built.
  EXPECT_EQ(joints[JOINT_L_WRIST].pos[0], 1.35f + (2.2f - 1.35f) * 2.0f);
  EXPECT_NEAR(joints[JOINT_L_WRIST].pos[0], 3.05, 1e-6);
  EXPECT_NEAR(joints[JOINT_R_WRIST].pos[0], 0.65 + (-0.2 - 0.65) * 2, 1e-6);
  // The hand is 1.0 from the shoulder, giving 1.35 + 2 - 0.05 = 3.3. The inward shift of 0.05 is
  // applied after the scaling and is not doubled with it.
  EXPECT_NEAR(bodies[BODY_L_HAND].pos[0], 1.35 + 1.0 * 2 - 0.05, 1e-6);
  EXPECT_NEAR(bodies[BODY_R_HAND].pos[0], 0.65 - 1.0 * 2 + 0.05, 1e-6);
  // The offset of 0.1 comes off before the factor: 2.4 * 2 - 0.05 = 4.75. Scaling first would give
  // 4.85.
  EXPECT_NEAR(joints[JOINT_NECK].pos[2], (2.5 - 0.1) * 2 - 0.05, 1e-5);
  EXPECT_NEAR(bodies[BODY_HEAD].pos[2], (2.65 - 0.08) * 2 - 0.05, 1e-5);
  EXPECT_NEAR(joints[JOINT_NECK].pos[0], 1.0, 1e-6);
  // The feet stay on the ground.
  EXPECT_NEAR(bodies[BODY_L_FOOT].pos[2], 0.05, 1e-6);
  EXPECT_NEAR(bodies[BODY_R_FOOT].pos[2], 0.05, 1e-6);
}

TEST_F(ScaleTest, SidesFollowTheirRowsFactors) {
  // Three different primes, so a side multiplied by the wrong factor cannot match by chance.
  const float fx = 2, fy = 3, fz = 5;
  scale_body_definitions(bodies, joints, fx, fy, fz);
  // The upper arms lie along x, so their first side takes the height factor fz and their last
  // takes fx. The head keeps its size whatever the factors, and the hands keep their first side.
  struct Case {
    int body;
    float f[3];
  } cases[] = {
      {BODY_HEAD, {1, 1, 1}},
      {BODY_R_BICEPS, {fz, fy, fx}},
      {BODY_L_TRICEPS, {fz, fy, fx}},
      {BODY_R_HAND, {1, fy, fx}},
      {BODY_L_HAND, {1, fy, fx}},
      {BODY_R_FOOT, {fx, fy, fx}},
      {BODY_BREAST, {fx, fy, fz}},
      {BODY_L_BUTT, {fx, fy, fz}},
  };
  for (const Case &c : cases) {
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(bodies[c.body].sides[k], body_definition_table[c.body].sides[k] * c.f[k])
          << body_definition_table[c.body].name << " " << k;
    }
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    // A joint's radius grows with the square root of fx, about 1.41 here for a factor of 2.
    EXPECT_FLOAT_EQ(joints[j].radius, joint_definition_table[j].radius * std::sqrt(fx)) << j;
  }
  for (int b = 0; b < NUM_BODIES; b++) {
    // Depth is scaled about y = 1, which becomes 0 in the build frame.
    EXPECT_NEAR(bodies[b].pos[1], (body_definition_table[b].pos[1] - 1) * fy, 1e-5) << b;
  }
}

TEST_F(ScaleTest, CapsulesKeepTheirCapsAndNeverVanish) {
  // The unscaled thigh has radius 0.12 and length 0.3, so it is 0.3 + 0.24 = 0.54 long with its
  // caps. That whole length is scaled by fz and the new caps are taken off: with fx = 2, 0.54 -
  // 0.48 = 0.06. With fz = 0.5 the result would be 0.27 - 0.48 = -0.21, so the length is held at
  // 0.01.
  struct Case {
    float fx, fz, radius, length;
  } cases[] = {
      {2, 1, 0.24f, 0.06f},
      {2, 0.5f, 0.24f, 0.01f},
      {1, 2, 0.12f, (0.3f + 0.24f) * 2 - 0.24f},
  };
  for (const Case &c : cases) {
    scale_body_definitions(bodies, joints, c.fx, 1, c.fz);
    EXPECT_FLOAT_EQ(bodies[BODY_R_THIGH].sides[0], c.radius) << c.fx << " " << c.fz;
    EXPECT_NEAR(bodies[BODY_R_THIGH].sides[1], c.length, 1e-6) << c.fx << " " << c.fz;
  }
}

TEST_F(ScaleTest, PrintsNamesSidesAndPositions) {
  scale_body_definitions(bodies, joints, 1, 1, 1);
  testing::internal::CaptureStdout();
  print_body_definitions(bodies, joints);
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with start 0 can match only at the beginning, so this tests that the output starts with
  // the given text. The head's height is 2.65 - 0.13 = 2.52.
  EXPECT_EQ(out.rfind("body head\nsides 0.20 0.00 0.00\npos 1.00 -0.15 2.52\nbody breast\n", 0), 0u) << out;
  EXPECT_NE(out.find("joint neck\npos 0.00 -0.10 2.35\n"), std::string::npos);
  EXPECT_NE(out.find("joint l_ankle\npos 0.20 0.05 0.20\n"), std::string::npos);
}

// ---- applying the records to a world definition ----

class ApplyRpgTest : public RpgTest {
 protected:
  void SetUp() override {
    // The base set-up zeroes the records first, so a test applies just the values it sets itself.
    RpgTest::SetUp();
    def_ = std::make_unique<WorldDef>();
    // The tests work on a copy because applying the records rewrites the definition they are
    // given.
    DefinitionWriter::copy(def_.get(), *get_default_world_def());
  }
  std::unique_ptr<WorldDef> def_;
};

TEST_F(ApplyRpgTest, EachFighterTakesItsOwnRecordAndEachGhostItsFighters) {
  // In array order this is speed 150, endurance 500, strength 120 and sizes 100, 100, 200, in
  // percent apart from endurance.
  const int mine[RPG_VALUE_COUNT] = {150, 500, 120, 100, 100, 200};
  const int junk[RPG_VALUE_COUNT] = {300, 7, 300, 50, 50, 50};
  set_rpg_record(0, mine);
  set_rpg_record(2, junk);  // ghost slots' records are never used
  set_rpg_record(3, junk);

  apply_rpg_to_world_def(def_.get());

  const JointDef &wrist0 = def_->joints[0][JOINT_L_WRIST];
  EXPECT_NEAR(wrist0.pos[0], 3.05, 1e-6);
  // Strength 120 multiplies the default 2.0 by 1.2, in floats so that the comparison can be exact.
  // Speed 150 likewise turns a velocity of 60 into 90, while endurance goes into dm_threshold as
  // it is.
  EXPECT_EQ(wrist0.strength, 2.0f * 1.2f);
  EXPECT_EQ(wrist0.velocity, 90.0f);
  EXPECT_EQ(wrist0.dm_threshold, 500);
  const JointDef &wrist1 = def_->joints[1][JOINT_L_WRIST];
  EXPECT_EQ(wrist1.pos[0], 2.2f);
  EXPECT_EQ(wrist1.strength, 2.0f);
  EXPECT_EQ(wrist1.dm_threshold, -1);
  // These compare pointers: a ghost shares its fighter's table rather than having an equal copy.
  // Had slot 2's own record been used, the tables would differ.
  EXPECT_EQ(def_->joints[2], def_->joints[0]);
  EXPECT_EQ(def_->bodies[2], def_->bodies[0]);
  EXPECT_EQ(def_->joints[3], def_->joints[1]);
  // The default world, whose table all slots shared, is untouched.
  EXPECT_EQ(get_default_world_def()->joints[0][JOINT_L_WRIST].pos[0], 2.2f);
  EXPECT_EQ(get_default_world_def()->joints[0][JOINT_L_WRIST].strength, 2.0f);

  // Built, the ghost of fighter 0 has fighter 0's long arms.
  destroy_world();
  // Reading the anchors back from the physics engine shows that the shared tables reach the built
  // joints, for the ghost as well as for the fighter.
  init_world(def_.get());
  dVector3 a0, a1, a2;
  dJointGetHingeAnchor(get_player(0)->joint[JOINT_L_WRIST], a0);
  dJointGetHingeAnchor(get_player(1)->joint[JOINT_L_WRIST], a1);
  dJointGetHingeAnchor(get_player(2)->joint[JOINT_L_WRIST], a2);
  EXPECT_NEAR(a0[0], 3.05, 1e-5);
  EXPECT_NEAR(a2[0], 3.05, 1e-5);
  EXPECT_NEAR(a1[0], 2.2, 1e-5);
}

TEST_F(ApplyRpgTest, SizesApplyOnlyWhenAllThreeAreSet) {
  // Size y is 0, so x and z are ignored as well and the wrist stays at 2.2. Strength does not
  // depend on the sizes: 50 halves 2.0 to 1.0. The unset speed keeps the velocity at 60.
  const int partial[RPG_VALUE_COUNT] = {0, 0, 50, 100, 0, 200};
  set_rpg_record(1, partial);
  apply_rpg_to_world_def(def_.get());
  EXPECT_EQ(def_->joints[1][JOINT_L_WRIST].pos[0], 2.2f);
  EXPECT_EQ(def_->joints[1][JOINT_L_WRIST].strength, 1.0f);
  EXPECT_EQ(def_->joints[1][JOINT_L_WRIST].velocity, 60.0f);
  EXPECT_EQ(def_->joints[0][JOINT_L_WRIST].strength, 2.0f);
}

// Sizes at or above the floor build exactly as asked; one below it builds at the
// floor, the others as asked, and the record keeps what was asked (a replay saved
// writes the line as it came).
TEST_F(ApplyRpgTest, SizesBelowTheFloorAreRaisedToItAndTheOthersKeptAsAsked) {
  // clang-format off
  struct Case { int asked[3]; int built[3]; };
  const Case cases[] = {
    {{100, 100, 100}, {100, 100, 100}},
    {{110, 100, 95},  {110, 100, 95}},
    {{50, 50, 50},    {50, 50, 50}},
    {{60, 59, 51},    {60, 59, 51}},  // the floor before
    {{51, 200, 150},  {51, 200, 150}},
    {{49, 100, 100},  {50, 100, 100}},
    {{40, 40, 40},    {50, 50, 50}},  // the largest size that failed matches
    {{1, 200, 1},     {50, 200, 50}},
    {{200, 1, 17},    {200, 50, 50}},
  };
  // clang-format on
  static_assert(MIN_RPG_SIZE == 50, "the table's floor");
  for (const Case &c : cases) {
    const std::string what = std::to_string(c.asked[0]) + " " + std::to_string(c.asked[1]) + " " +
                             std::to_string(c.asked[2]);
    // The definition is renewed for each case, so that no case builds on the scaled tables of the
    // one before.
    DefinitionWriter::copy(def_.get(), *get_default_world_def());
    // Speed and strength stand at their upper limit of 300 so that the sizes are checked together
    // with the largest other values.
    const int values[RPG_VALUE_COUNT] = {300, 0, 300, c.asked[0], c.asked[1], c.asked[2]};
    set_rpg_record(0, values);
    apply_rpg_to_world_def(def_.get());

    BodyDef bodies[BODY_TABLE_ROWS];
    JointDef joints[JOINT_TABLE_ROWS];
    // The expected tables come from the scaler itself, called with the sizes after raising. For 49
    // 100 100 that is 0.5, 1 and 1. Dividing in floats as here allows the exact comparisons below.
    scale_body_definitions(bodies, joints, c.built[0] / 100.0f, c.built[1] / 100.0f, c.built[2] / 100.0f);
    for (int b = 0; b < NUM_BODIES; b++) {
      for (int k = 0; k < 3; k++) {
        EXPECT_EQ(def_->bodies[0][b].sides[k], bodies[b].sides[k]) << what << " " << bodies[b].name << " " << k;
        EXPECT_EQ(def_->bodies[0][b].pos[k], bodies[b].pos[k]) << what << " " << bodies[b].name << " " << k;
      }
    }
    for (int j = 0; j < NUM_JOINTS; j++) {
      EXPECT_EQ(def_->joints[0][j].radius, joints[j].radius) << what << " " << j;
      for (int k = 0; k < 3; k++) EXPECT_EQ(def_->joints[0][j].pos[k], joints[j].pos[k]) << what << " " << j;
    }
    EXPECT_EQ(get_rpg_record(0)->x, c.asked[0]) << what;
    EXPECT_EQ(get_rpg_record(0)->y, c.asked[1]) << what;
    EXPECT_EQ(get_rpg_record(0)->z, c.asked[2]) << what;
  }
}

// Every route that sets sizes says the ones the world raises, one line naming each
// such size and the floor; sizes at the floor, and sizes that do not apply (one
// left unset), say nothing.
TEST_F(RpgTest, SizesTheWorldRaisesAreSaidInOneLine) {
  // clang-format off
  struct Case { RpgRecord record; const char *said; };
  const Case cases[] = {
    {record_of(0, 0, 0, 50, 50, 50),      ""},
    {record_of(300, 1, 300, 200, 200, 200), ""},
    {record_of(0, 0, 0, 49, 100, 100),    "replay: RPG 1: x 49 lies below the size floor 50; played at the floor\n"},
    {record_of(1, 1, 1, 100, 100, 1),     "replay: RPG 1: z 1 lies below the size floor 50; played at the floor\n"},
    {record_of(0, 0, 0, 45, 200, 30),
     "replay: RPG 1: x 45 lies below the size floor 50, z 30 lies below the size floor 50; played at the floor\n"},
    {record_of(0, 0, 0, 1, 1, 1),
     "replay: RPG 1: x 1 lies below the size floor 50, y 1 lies below the size floor 50, "
     "z 1 lies below the size floor 50; played at the floor\n"},
    // The sizes apply only together: the mod's own size is built, nothing raised.
    {record_of(0, 0, 0, 10, 0, 10),       ""},
    {record_of(100, 100, 100, 0, 0, 0),   ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    // Captured anew for each case, so the comparison covers precisely one call: one complete line,
    // or nothing.
    testing::internal::CaptureStderr();
    say_rpg_raise("replay", 1, c.record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
  }
}

TEST_F(ApplyRpgTest, ZeroRecordsLeaveTheDefinitionAlone) {
  // The pointer is kept because an unchanged definition must still refer to the very same table,
  // not to an equal copy made for nothing.
  BodyDef *bodies0 = def_->bodies[0];
  apply_rpg_to_world_def(def_.get());
  EXPECT_EQ(def_->bodies[0], bodies0);
  EXPECT_EQ(def_->bodies[1], bodies0);
  // A null definition must simply be ignored.
  apply_rpg_to_world_def(nullptr);
}

// ---- joint-state text ----

TEST_F(RpgTest, JointTextRoundTrip) {
  int relaxed[NUM_JOINTS];
  for (int &s : relaxed) s = MOTOR_RELAX;
  // Text has no letter of its own for a joint without a choice: it is written as r, the same as
  // relax. Reading the text back therefore gives MOTOR_RELAX for joint 7, and the round trip is
  // not exact.
  relaxed[7] = MOTOR_NONE;
  char text[JOINT_TEXT_SIZE];
  joint_states_to_text(relaxed, 1, 1, text);
  // Twenty joint letters are followed by one sign for each of the two grips.
  EXPECT_STREQ(text, "rrrrrrrrrrrrrrrrrrrr++");

  int states[NUM_JOINTS];
  int g0 = -1, g1 = -1;
  joint_states_from_text(states, &g0, &g1, text);
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(states[j], MOTOR_RELAX) << j;
  EXPECT_EQ(g0, 1);
  EXPECT_EQ(g1, 1);

  const int mixed[NUM_JOINTS] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
  // A grip is + for 1 and - otherwise, so both 2 and 0 are written as -. The reader turns - into
  // 2, which is why g1 comes back as 2 and not as the 0 that went in.
  joint_states_to_text(mixed, 2, 0, text);
  EXPECT_STREQ(text, "fbhrfbhrfbhrfbhrfbhr--");
  joint_states_from_text(states, &g0, &g1, text);
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(states[j], mixed[j]) << j;
  EXPECT_EQ(g0, 2);
  EXPECT_EQ(g1, 2);
}

TEST_F(RpgTest, JointTextReaderTakesUnknownAndMissingCharactersAsNothing) {
  int states[NUM_JOINTS];
  int g0 = -1, g1 = -1;
  // The letter x is unknown, and the capital B shows that case matters. The text ends after four
  // characters, so the other joints and both grips must be set to none instead of keeping their
  // old values.
  joint_states_from_text(states, &g0, &g1, "fxBh");
  EXPECT_EQ(states[0], MOTOR_FWD);
  EXPECT_EQ(states[1], MOTOR_NONE);
  EXPECT_EQ(states[2], MOTOR_NONE);
  EXPECT_EQ(states[3], MOTOR_HOLD);
  for (int j = 4; j < NUM_JOINTS; j++) EXPECT_EQ(states[j], MOTOR_NONE) << j;
  EXPECT_EQ(g0, 0);
  EXPECT_EQ(g1, 0);

  // An unknown sign affects only its own grip; the + after it is still read.
  joint_states_from_text(states, &g0, &g1, "rrrrrrrrrrrrrrrrrrrr*+");
  EXPECT_EQ(g0, 0);
  EXPECT_EQ(g1, 1);
  // A null text is treated like an empty one: the states are overwritten with none, not left from
  // the call before.
  joint_states_from_text(states, &g0, &g1, nullptr);
  EXPECT_EQ(states[0], MOTOR_NONE);
}
