// Stance files: the round trip through save_stance_files and load_stance_file, slot
// choice at the 32-slot capacity, the 21-line limit, unsafe and missing names, and
// placing a fighter with apply_stance_at at the slot limit 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/stance.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "support/load_status_check.h"
#include "support/test_env.h"

namespace {

class StanceTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    clear_stance_names();
  }
  void TearDown() override { clear_stance_names(); }

  // Moves fighter 0's bodies off their build pose to values with six busy decimals.
  static void scatter_fighter_0() {
    for (int b = 0; b < NUM_BODIES; b++) {
      dBodyID body = players[0].body[b];
      dBodySetPosition(body, 0.123456 * b - 1.0, 2.654321 - 0.01 * b, 0.5 + 0.111111 * b);
      dQuaternion q = {std::cos(0.05 * b), 0, 0, std::sin(0.05 * b)};
      dBodySetQuaternion(body, q);
    }
  }

  static std::string pose_line(int b) {
    char line[128];
    snprintf(line, sizeof line, "%d.5 %d.25 %d.125 1 0 0 0\n", b, b, b);
    return line;
  }
};

// Loads name and hands back what it printed on stderr, which is what the caller's
// status holds too.
std::string load_and_capture(const char *name, int *result) {
  LoadStatus status;
  testing::internal::CaptureStderr();
  *result = load_stance_file(name, &status);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(as_printed(status), err);
  EXPECT_EQ(status.ok, *result == 0);
  return err;
}

TEST_F(StanceTest, SavedStanceReadsBackToSixDecimals) {
  scatter_fighter_0();
  ASSERT_EQ(save_stance(0, "guard"), 0);
  const Stance saved = stance_slots[0];
  std::filesystem::create_directory("stance");
  ASSERT_EQ(save_stance_files(), 0);
  EXPECT_FALSE(std::filesystem::exists("stance/guard.sta.tmp"));

  // One line per body, seven numbers with six decimals.
  const std::string text = dir_.read_file("stance/guard.sta");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), NUM_BODIES);
  EXPECT_EQ(text.substr(0, text.find('\n')), "-1.000000 2.654321 0.500000 1.000000 0.000000 0.000000 0.000000");

  clear_stance_names();
  for (Stance &s : stance_slots) memset(static_cast<void *>(&s), 0, sizeof s);
  int result = -1;
  EXPECT_EQ(load_and_capture("guard.sta", &result), "");
  ASSERT_EQ(result, 0);
  EXPECT_STREQ(stance_slots[0].name, "guard");
  for (int b = 0; b < NUM_BODIES; b++) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(stance_slots[0].pos[b][k], saved.pos[b][k], 1e-6) << b;
    for (int k = 0; k < 4; k++) EXPECT_NEAR(stance_slots[0].quat[b][k], saved.quat[b][k], 1e-6) << b;
  }
}

// A stance loaded from a file may hold a rotation barely long enough to be one:
// saved again, it is written at length 1, the same rotation, where its six places
// alone (0.000001) would read back too short and load as no turn at all.
TEST_F(StanceTest, ARotationBarelyLongEnoughIsSavedAsTheSameRotation) {
  std::string file;
  for (int b = 0; b < NUM_BODIES; b++) file += "0 0 1 0 0.0000012 0 0\n";
  ASSERT_TRUE(dir_.write_file("stance/turn.sta", file));
  int result = -1;
  ASSERT_EQ(load_and_capture("turn.sta", &result), "");
  ASSERT_EQ(result, 0);
  ASSERT_NEAR(stance_slots[0].quat[0][1], 1.2e-6, 1e-12) << "loaded as it is";
  ASSERT_EQ(save_stance_files(), 0);
  const std::string saved = dir_.read_file("stance/turn.sta");
  EXPECT_EQ(saved.substr(0, saved.find('\n')), "0.000000 0.000000 1.000000 0.000000 1.000000 0.000000 0.000000");

  clear_stance_names();
  for (Stance &s : stance_slots) memset(static_cast<void *>(&s), 0, sizeof s);
  ASSERT_EQ(load_and_capture("turn.sta", &result), "");
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_EQ(std::vector<double>(stance_slots[0].quat[b], stance_slots[0].quat[b] + 4),
              (std::vector<double>{0, 1, 0, 0})) << "half a turn about x, not the identity: " << b;
  }
}

TEST_F(StanceTest, SlotChoiceAtTheSlotCapacity) {
  // Named slots before the load -> the slot the file lands in.
  const struct {
    int named;
    int slot;
  } cases[] = {{0, 0}, {STANCE_SLOT_COUNT - 1, STANCE_SLOT_COUNT - 1}, {STANCE_SLOT_COUNT, 0}};
  ASSERT_TRUE(dir_.write_file("stance/kick.sta", pose_line(7)));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.named);
    clear_stance_names();
    for (int i = 0; i < c.named; i++) snprintf(stance_slots[i].name, STANCE_NAME_SIZE, "s%d", i);
    int result = -1;
    load_and_capture("kick.sta", &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(stance_slots[c.slot].name, "kick");
    EXPECT_DOUBLE_EQ(stance_slots[c.slot].pos[0][0], 7.5);
    if (c.named == STANCE_SLOT_COUNT) {
      EXPECT_STREQ(stance_slots[1].name, "s1");
    }
  }
}

TEST_F(StanceTest, AtMostTwentyOneLinesFillBodies) {
  for (int lines : {NUM_BODIES - 1, NUM_BODIES, NUM_BODIES + 1}) {
    SCOPED_TRACE(lines);
    clear_stance_names();
    for (int b = 0; b < NUM_BODIES; b++) stance_slots[0].pos[b][0] = -99;
    std::string text;
    for (int b = 0; b < lines; b++) text += pose_line(b);
    ASSERT_TRUE(dir_.write_file("stance/n.sta", text));
    int result = -1;
    load_and_capture("n.sta", &result);
    ASSERT_EQ(result, 0);
    for (int b = 0; b < NUM_BODIES; b++) {
      EXPECT_DOUBLE_EQ(stance_slots[0].pos[b][0], b < lines ? b + 0.5 : -99) << b;
    }
    EXPECT_EQ(stance_slots[1].name[0], '\0');
  }
}

TEST_F(StanceTest, LongLinesCountAsOneLine) {
  // Body 0's line is 300 characters: its tail must not fill body 1.
  std::string text = "1 2 3 1 0 0 0" + std::string(300, ' ') + "77 77 77\n" + pose_line(1);
  ASSERT_TRUE(dir_.write_file("stance/long.sta", text));
  int result = -1;
  load_and_capture("long.sta", &result);
  ASSERT_EQ(result, 0);
  EXPECT_DOUBLE_EQ(stance_slots[0].pos[0][2], 3);
  EXPECT_DOUBLE_EQ(stance_slots[0].pos[1][0], 1.5);
}

TEST_F(StanceTest, StanceLineValues) {
  struct Case {
    const char *line;
    int stored;
    double pos0, pos1, quat0;
  };
  const Case cases[] = {
      {"1 2 3 4 5 6 7", 7, 1, 2, 4},
      {"1.5 -2", 2, 1.5, -2, -9},
      {"1 x 3", 1, 1, -9, -9},
      {"nan 2 3 inf 5 6 7", 5, -9, 2, -9},  // not finite: stepped over, kept
      {"1e40 2", 1, -9, 2, -9},             // beyond a float: infinite
      {"", 0, -9, -9, -9},
      {"garbage", 0, -9, -9, -9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Stance s;
    for (int k = 0; k < 3; k++) s.pos[4][k] = -9;
    for (int k = 0; k < 4; k++) s.quat[4][k] = -9;
    EXPECT_EQ(read_stance_line(c.line, &s, 4), c.stored);
    EXPECT_DOUBLE_EQ(s.pos[4][0], c.pos0);
    EXPECT_DOUBLE_EQ(s.pos[4][1], c.pos1);
    EXPECT_DOUBLE_EQ(s.quat[4][0], c.quat0);
  }
  Stance s{};
  EXPECT_EQ(read_stance_line("1 2 3", &s, -1), 0);
  EXPECT_EQ(read_stance_line("1 2 3", &s, NUM_BODIES), 0);
  EXPECT_EQ(read_stance_line(nullptr, &s, 0), 0);
  // Only the first STANCE_LINE_MAX characters count.
  EXPECT_EQ(read_stance_line((std::string(STANCE_LINE_MAX - 1, ' ') + "5").c_str(), &s, 0), 1);
  EXPECT_EQ(read_stance_line((std::string(STANCE_LINE_MAX, ' ') + "5").c_str(), &s, 0), 0);
}

TEST_F(StanceTest, UnsafeMissingAndOverlongNamesAreMissingStances) {
  ASSERT_TRUE(dir_.write_file("secret.sta", pose_line(1)));
  ASSERT_TRUE(dir_.write_file("stance/sub/x.sta", pose_line(1)));
  // A folder is no stance file either, though its name is safe.
  const std::string long_name = std::string(STANCE_PATH_MAX - 7 + 1, 'a');  // "stance/" + name one over
  const char *names[] = {"../secret.sta", "sub/x.sta", "sub", ".sta", "", "absent.sta", long_name.c_str()};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    int result = -1;
    EXPECT_EQ(load_and_capture(name, &result), std::string("Unable to open stance ") + name + "\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(stance_slots[0].name[0], '\0');
  }
  int result = -1;
  EXPECT_EQ(load_and_capture(nullptr, &result), "Unable to open stance \n");
  EXPECT_EQ(result, 1);
}

TEST_F(StanceTest, PathLengthLimitIsExact) {
  // "stance/" and the name: 254 characters open, 255 do not.
  const std::string fits(STANCE_PATH_MAX - 7, 'b');
  const std::string over(STANCE_PATH_MAX - 7 + 1, 'b');
  ASSERT_TRUE(dir_.write_file("stance/" + fits, pose_line(2)));
  int result = -1;
  load_and_capture(fits.c_str(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(stance_slots[0].name), fits);
  load_and_capture(over.c_str(), &result);
  EXPECT_EQ(result, 1);
}

TEST_F(StanceTest, CallersTextIsLeftAloneAndTheNameCutAtSta) {
  ASSERT_TRUE(dir_.write_file("stance/walk.sta", pose_line(3)));
  char name[] = "walk.sta";
  int result = -1;
  load_and_capture(name, &result);
  ASSERT_EQ(result, 0);
  EXPECT_STREQ(name, "walk.sta");
  EXPECT_STREQ(stance_slots[0].name, "walk");
  // A literal works as well, and a name without ".sta" is kept whole.
  ASSERT_TRUE(dir_.write_file("stance/plain", pose_line(3)));
  load_and_capture("plain", &result);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(stance_slots[1].name, "plain");
}

TEST_F(StanceTest, SaveStopsAtTheFirstFileThatCannotBeMade) {
  ASSERT_EQ(save_stance(0, "one"), 0);
  // No stance folder: the first file cannot be created.
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_stance_files(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open stance/one.sta\n");

  std::filesystem::create_directory("stance");
  // A slot name from a caller that is not a safe file name is never made a path.
  snprintf(stance_slots[1].name, STANCE_NAME_SIZE, "../escape");
  ASSERT_EQ(save_stance(0, "three"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_stance_files(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open stance/../escape.sta\n");
  EXPECT_TRUE(std::filesystem::exists("stance/one.sta"));
  EXPECT_FALSE(std::filesystem::exists("escape.sta"));
  EXPECT_FALSE(std::filesystem::exists("stance/three.sta"));

  stance_slots[1].name[0] = '\0';
  EXPECT_EQ(save_stance_files(), 0);
  EXPECT_TRUE(std::filesystem::exists("stance/three.sta"));
}

// A slot's file with a link out of the game folder planted on its way (the
// stance folder, the temporary file): nothing outside is written and the file is
// one that cannot be made.
TEST_F(StanceTest, LinksOnTheWayOfAStanceLeadNowhere) {
  ASSERT_EQ(save_stance(0, "one"), 0);
  OutsideDir outside;
  for (const auto &[name, as] : {std::pair<const char *, PlantedAs>{"one.sta", PLANTED_FOLDER_LINK},
                                 std::pair<const char *, PlantedAs>{"one.sta.tmp", PLANTED_FILE_LINK}}) {
    expect_outside_untouched(outside, "stance", name, as, [] {
      testing::internal::CaptureStderr();
      EXPECT_EQ(save_stance_files(), 1);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open stance/one.sta\n");
    });
  }
}

TEST_F(StanceTest, ApplyStanceAtTheSlotLimit) {
  scatter_fighter_0();
  for (int slot = 0; slot < STANCE_SLOT_COUNT; slot++) {
    char name[16];
    snprintf(name, sizeof name, "p%d", slot);
    ASSERT_EQ(save_stance(0, name), 0);
  }
  const float point[3] = {1.0f, -2.0f, 0.75f};
  const struct {
    int slot, player, result;
  } cases[] = {{MAX_APPLIED_STANCE - 1, 1, 0}, {MAX_APPLIED_STANCE, 1, 0}, {MAX_APPLIED_STANCE + 1, 1, 1},
               {-1, 1, 1},  {STANCE_SLOT_COUNT, 1, 1}, {0, -1, 1}, {0, MAX_PLAYERS, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.slot);
    SCOPED_TRACE(c.player);
    players[1].stance_index = -5;
    EXPECT_EQ(apply_stance_at(c.slot, c.player, point), c.result);
    if (c.result == 0) {
      EXPECT_EQ(players[1].stance_index, c.slot);
    }
    if (c.result == 1 && c.player == 1) {
      EXPECT_EQ(players[1].stance_index, -5);
    }
  }
  stance_slots[3].name[0] = '\0';
  EXPECT_EQ(apply_stance_at(3, 1, point), 1);
}

TEST_F(StanceTest, ApplyPutsTheStomachOnThePointAndStopsTheFighter) {
  scatter_fighter_0();
  ASSERT_EQ(save_stance(0, "pose"), 0);
  const Stance &s = stance_slots[0];
  dBodySetLinearVel(players[1].body[5], 3, 3, 3);
  dBodyAddForce(players[1].body[6], 10, 0, 0);
  dJointSetHingeParam(players[1].joint[2], dParamVel, 4);
  const float point[3] = {2.0f, 1.0f, 0.5f};
  ASSERT_EQ(apply_stance_at(0, 1, point), 0);
  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *p = dBodyGetPosition(players[1].body[b]);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(p[k], s.pos[b][k] - s.pos[BODY_STOMACH][k] + point[k], 1e-9) << b;
    }
    const dReal *q = dBodyGetQuaternion(players[1].body[b]);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(q[k], s.quat[b][k], 1e-9) << b;
    const dReal *v = dBodyGetLinearVel(players[1].body[b]);
    const dReal *f = dBodyGetForce(players[1].body[b]);
    EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0);
    EXPECT_EQ(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 0);
  }
  for (dJointID hinge : players[1].joint) {
    EXPECT_EQ(dJointGetHingeParam(hinge, dParamFMax), STANCE_HOLD_FMAX);
    EXPECT_EQ(dJointGetHingeParam(hinge, dParamVel), 0);
  }
  const dReal *stomach = dBodyGetPosition(players[1].body[BODY_STOMACH]);
  EXPECT_NEAR(stomach[0], 2.0, 1e-6);
  EXPECT_NEAR(stomach[1], 1.0, 1e-6);
  EXPECT_NEAR(stomach[2], 0.5, 1e-6);

  // A point that is not a number places nothing.
  const float bad[3] = {NAN, 0, 0};
  EXPECT_EQ(apply_stance_at(0, 1, bad), 1);
  EXPECT_NEAR(dBodyGetPosition(players[1].body[BODY_STOMACH])[0], 2.0, 1e-6);
}

TEST_F(StanceTest, StoreStanceNeedsAGameWithFighters) {
  get_game_state()->num_players = 0;
  EXPECT_EQ(store_stance(0, "none"), 0);
  EXPECT_EQ(stance_slots[0].name[0], '\0');
  get_game_state()->num_players = 2;
  EXPECT_EQ(store_stance(0, "kept"), 0);
  EXPECT_STREQ(stance_slots[0].name, "kept");
}

}  // namespace
