// World options: the key table with its defaults, gravity and constraint mixing put
// into the live world at once, refused values that keep the old one, comments, the
// unknown-key message and over-long keys and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "files/world_options.h"
#include "support/load_status_check.h"
#include "support/test_env.h"
#include "sim/contacts.h"
#include "sim/records.h"
#include "sim/world.h"
#include "sim/world_bound.h"

namespace {

class WorldOptionsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_world_options();
  }
  void TearDown() override { reset_world_options(); }
};

// Applies one line and hands back what it printed on stderr, which is what the
// caller's status holds too; only a refused line fails it.
std::string apply_quietly(const std::string &line, int *result) {
  LoadStatus status;
  testing::internal::CaptureStderr();
  *result = apply_world_option_line(line.c_str(), &status);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(as_printed(status), err);
  EXPECT_EQ(status.ok, *result == WORLD_OPTION_APPLIED || *result == WORLD_OPTION_SKIPPED);
  return err;
}

TEST_F(WorldOptionsTest, DefaultsAreTheStartUpValues) {
  world_options.player_mu = 9;
  world_options.world_stepsize = 9;
  reset_world_options();
  EXPECT_FLOAT_EQ(world_options.player_mu, 0.3f);
  EXPECT_FLOAT_EQ(world_options.ground_bounce, 0.1f);
  EXPECT_FLOAT_EQ(world_options.ground_bounce_vel, 0.3f);
  EXPECT_FLOAT_EQ(world_options.player_bounce, 0.1f);
  EXPECT_FLOAT_EQ(world_options.player_bounce_vel, 0.05f);
  EXPECT_FLOAT_EQ(world_options.world_stepsize, 0.006f);
}

TEST_F(WorldOptionsTest, EachStoredKeySetsItsValue) {
  struct Case {
    const char *line;
    float WorldOptions::*field;
    float expected;
  };
  const Case cases[] = {
      {"player.mu 0.5", &WorldOptions::player_mu, 0.5f},
      {"ground.bounce 0.25", &WorldOptions::ground_bounce, 0.25f},
      {"ground.bounce_vel 1.5", &WorldOptions::ground_bounce_vel, 1.5f},
      {"player.bounce 0", &WorldOptions::player_bounce, 0.0f},
      {"  player.bounce_vel\t-0.5\r", &WorldOptions::player_bounce_vel, -0.5f},
      {"world.stepsize 0.01", &WorldOptions::world_stepsize, 0.01f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    int result = -1;
    EXPECT_EQ(apply_quietly(c.line, &result), "");
    EXPECT_EQ(result, WORLD_OPTION_APPLIED);
    EXPECT_FLOAT_EQ(world_options.*c.field, c.expected);
  }
}

TEST_F(WorldOptionsTest, GravityAndCfmChangeTheLiveWorldAtOnce) {
  int result = -1;
  EXPECT_EQ(apply_quietly("world.gravity -20", &result), "");
  EXPECT_EQ(result, WORLD_OPTION_APPLIED);
  dVector3 g;
  dWorldGetGravity(get_world(), g);
  EXPECT_DOUBLE_EQ(g[0], 0);
  EXPECT_DOUBLE_EQ(g[1], 0);
  EXPECT_DOUBLE_EQ(g[2], -20);

  EXPECT_EQ(apply_quietly("world.cfm 0.0001", &result), "");
  EXPECT_NEAR(dWorldGetCFM(get_world()), 0.0001, 1e-9);
}

// A pull and a step past the world bound (sim/world_bound.h) are cut to it, as a
// mod's or a rule's are: the option applies, at the bound.
TEST_F(WorldOptionsTest, GravityAndStepSizePastTheWorldBoundAreCutToIt) {
  int result = -1;
  EXPECT_EQ(apply_quietly("world.gravity -1e30", &result), "");
  EXPECT_EQ(result, WORLD_OPTION_APPLIED);
  dVector3 g;
  dWorldGetGravity(get_world(), g);
  EXPECT_DOUBLE_EQ(g[2], -MAX_GRAVITY);

  // clang-format off
  struct Case { const char *line; float stepsize; };
  const Case cases[] = {
    {"world.stepsize 1e30",  static_cast<float>(MAX_STEP_SIZE)},
    {"world.stepsize 1e-40", static_cast<float>(MIN_STEP_SIZE)},
    {"world.stepsize 1e-12", static_cast<float>(MIN_STEP_SIZE)},
    {"world.stepsize 0.02",  0.02f},
  };
  // clang-format on
  for (const Case &c : cases) {
    EXPECT_EQ(apply_quietly(c.line, &result), "") << c.line;
    EXPECT_EQ(result, WORLD_OPTION_APPLIED) << c.line;
    EXPECT_EQ(world_options.world_stepsize, c.stepsize) << c.line;
  }
}

TEST_F(WorldOptionsTest, GroundMuIsAcceptedAndSetsNothing) {
  const WorldOptions before = world_options;
  dVector3 g_before;
  dWorldGetGravity(get_world(), g_before);
  int result = -1;
  EXPECT_EQ(apply_quietly("ground.mu 7", &result), "");
  EXPECT_EQ(result, WORLD_OPTION_APPLIED);
  EXPECT_EQ(memcmp(&before, &world_options, sizeof before), 0);
  dVector3 g;
  dWorldGetGravity(get_world(), g);
  EXPECT_DOUBLE_EQ(g[2], g_before[2]);
}

TEST_F(WorldOptionsTest, UnusableValuesAreRefusedAndTheOldOneKept) {
  const char *lines[] = {"world.stepsize 0",   "world.stepsize -0.006", "world.stepsize nan",
                         "world.stepsize inf", "world.stepsize",        "world.stepsize abc",
                         "player.mu nan",      "player.mu 1e40",        "player.mu"};
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    int result = -1;
    const std::string err = apply_quietly(line, &result);
    EXPECT_EQ(result, WORLD_OPTION_REFUSED);
    EXPECT_NE(err.find("Invalid value for option"), std::string::npos);
    EXPECT_FLOAT_EQ(world_options.world_stepsize, 0.006f);
    EXPECT_FLOAT_EQ(world_options.player_mu, 0.3f);
  }
  // Nor does a gravity that is not a number reach the world.
  int result = -1;
  apply_quietly("world.gravity nan", &result);
  EXPECT_EQ(result, WORLD_OPTION_REFUSED);
  dVector3 g;
  dWorldGetGravity(get_world(), g);
  EXPECT_TRUE(std::isfinite(g[2]));
}

TEST_F(WorldOptionsTest, CommentsEmptyLinesAndUnknownKeys) {
  struct Case {
    const char *line;
    int result;
    const char *err;
  };
  const Case cases[] = {
      {"#x 1", WORLD_OPTION_SKIPPED, ""},
      {"#player.mu 5", WORLD_OPTION_SKIPPED, ""},
      {"", WORLD_OPTION_SKIPPED, ""},
      {"   \t\r\n", WORLD_OPTION_SKIPPED, ""},
      {"foo 1", WORLD_OPTION_UNKNOWN, "Unknown option foo\n"},
      {"Player.mu 1", WORLD_OPTION_UNKNOWN, "Unknown option Player.mu\n"},
      {"player.mu.x 1", WORLD_OPTION_UNKNOWN, "Unknown option player.mu.x\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    int result = -1;
    EXPECT_EQ(apply_quietly(c.line, &result), c.err);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_FLOAT_EQ(world_options.player_mu, 0.3f);
}

TEST_F(WorldOptionsTest, LongKeysAreCutAtTheKeyBuffer) {
  const struct {
    int length;
    size_t printed;
  } cases[] = {{WORLD_OPTION_KEY_SIZE - 2, WORLD_OPTION_KEY_SIZE - 2},
               {WORLD_OPTION_KEY_SIZE - 1, WORLD_OPTION_KEY_SIZE - 1},
               {WORLD_OPTION_KEY_SIZE, WORLD_OPTION_KEY_SIZE - 1},
               {1500, WORLD_OPTION_KEY_SIZE - 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    int result = -1;
    const std::string err = apply_quietly(std::string(static_cast<size_t>(c.length), 'k') + " 1", &result);
    EXPECT_EQ(result, WORLD_OPTION_UNKNOWN);
    EXPECT_EQ(err, "Unknown option " + std::string(c.printed, 'k') + "\n");
  }
}

TEST_F(WorldOptionsTest, LoadReadsEveryLineOfTheFile) {
  // The first line's tail past the line limit holds another key: it must not be
  // read as a line of its own.
  std::string first = "player.bounce_vel 0.7";
  first += std::string(WORLD_OPTION_LINE_MAX - first.size(), ' ');
  first += "player.mu 0.9";
  ASSERT_TRUE(dir_.write_file("world.cfg", first + "\n# comment\n\nworld.gravity -3\nground.bounce 0.4"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_world_options("world.cfg"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FLOAT_EQ(world_options.player_bounce_vel, 0.7f);
  EXPECT_FLOAT_EQ(world_options.player_mu, 0.3f);
  EXPECT_FLOAT_EQ(world_options.ground_bounce, 0.4f);
  dVector3 g;
  dWorldGetGravity(get_world(), g);
  EXPECT_DOUBLE_EQ(g[2], -3);
}

TEST_F(WorldOptionsTest, LineLimitIsExact) {
  // A value that ends exactly at the limit is read whole; one character later it is cut.
  for (int extra : {0, 1}) {
    reset_world_options();
    std::string line = "player.mu";
    line += std::string(WORLD_OPTION_LINE_MAX - line.size() - 3 + extra, ' ');
    line += "0.5";  // ends at character LINE_MAX (+ extra)
    ASSERT_TRUE(dir_.write_file("w.cfg", line + "\n"));
    EXPECT_EQ(load_world_options("w.cfg"), 0);
    EXPECT_FLOAT_EQ(world_options.player_mu, extra ? 0.0f : 0.5f) << extra;
  }
}

TEST_F(WorldOptionsTest, MissingFileIsSilent) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_world_options("no-such-file.cfg"), 1);
  EXPECT_EQ(load_world_options(nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The caller still learns why, though nothing was printed.
  LoadStatus status;
  EXPECT_EQ(load_world_options("no-such-file.cfg", &status), 1);
  EXPECT_FALSE(status.ok);
  EXPECT_STREQ(status.message, "Unable to open no-such-file.cfg");
  // A line the file refuses is printed and does not fail the file.
  ASSERT_TRUE(dir_.write_file("odd.cfg", "foo 1\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_world_options("odd.cfg", &status), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown option foo\n");
  EXPECT_TRUE(status.ok);
  EXPECT_STREQ(status.message, "");
}

// The options reach the physics: a fighter-against-fighter contact takes player.mu
// and the player bounces, a new fighter geom its friction and bounce.
TEST_F(WorldOptionsTest, SurfaceValuesReachTheContactsAndNewFighters) {
  int result = -1;
  apply_quietly("player.mu 0.7", &result);
  apply_quietly("player.bounce 0.25", &result);
  apply_quietly("ground.bounce_vel 0.9", &result);
  GeomInfo a{};
  GeomInfo b{};
  a.kind = b.kind = GEOM_BODY;
  const dSurfaceParameters fighters = contact_surface(a, true, b, true);
  EXPECT_FLOAT_EQ(static_cast<float>(fighters.mu), 0.7f);
  EXPECT_FLOAT_EQ(static_cast<float>(fighters.bounce), 0.25f);
  destroy_world();
  init_world(get_default_world_def());
  const GeomInfo *info = static_cast<const GeomInfo *>(dGeomGetData(players[0].geom[0]));
  ASSERT_NE(info, nullptr);
  EXPECT_FLOAT_EQ(info->friction, 0.7f);
  EXPECT_FLOAT_EQ(info->bounce, 0.25f);
  const dSurfaceParameters floor = contact_surface(a, true, b, false);
  EXPECT_FLOAT_EQ(static_cast<float>(floor.bounce_vel), 0.9f);
}

}  // namespace
