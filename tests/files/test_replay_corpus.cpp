// The replay fixtures of tests/replays, each played headless to its end and
// compared with its committed final state. Set KELMORAD_REWRITE_REPLAY_DUMPS=1 to
// write the dumps again after an intended change (and review their diff).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "replay_test_env.h"

namespace {

const std::string fixture_dir = std::string(KELMORAD_SOURCE_DIR) + "/tests/replays/";

std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Frame, result words, and per fighter the injury, the score, the joint breaks and
// every body's position, to four places.
std::string dump_final_state() {
  const GameState *gs = get_game_state();
  std::string out;
  char line[256];
  snprintf(line, sizeof line, "frame %d\nresult %d %d %d winners %d %d losers %d %d\n", gs->match_frame,
           gs->game_over, gs->result_type, gs->result_frame, gs->winners[0], gs->winners[1], gs->losers[0],
           gs->losers[1]);
  out += line;
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    snprintf(line, sizeof line, "fighter %d injury %.4f score %.4f\nbreaks %d", f,
             static_cast<double>(players[f].injury), static_cast<double>(players[f].score), f);
    out += line;
    for (int j = 0; j < NUM_JOINTS; j++) {
      out += ' ';
      out += std::to_string(players[f].joint_state[j].break_state);
    }
    out += "\n";
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *p = dBodyGetPosition(players[f].body[b]);
      snprintf(line, sizeof line, "pos %d %d %.4f %.4f %.4f\n", f, b, p[0], p[1], p[2]);
      out += line;
    }
  }
  return out;
}

class ReplayCorpusTest : public ReplayTest, public testing::WithParamInterface<const char *> {};

TEST_P(ReplayCorpusTest, PlaysToItsCommittedFinalState) {
  const std::string name = GetParam();
  std::filesystem::create_directories(dir_.path() + "/replay");
  std::filesystem::create_directories(dir_.path() + "/data/mod");
  std::filesystem::copy_file(fixture_dir + name + ".rpl", dir_.path() + "/replay/" + name + ".rpl");
  std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/data/mod/dynamic_objects.kmm",
                             dir_.path() + "/data/mod/dynamic_objects.kmm");
  get_local_state()->replay_mode = 1;
  ASSERT_EQ(read_replay_file(("replay/" + name + ".rpl").c_str()), 0);
  ASSERT_GE(play_loaded_replay(), 0) << "the replay did not end";
  const std::string dump = dump_final_state();
  const std::string dump_path = fixture_dir + name + ".final";
  if (getenv("KELMORAD_REWRITE_REPLAY_DUMPS")) {
    std::ofstream(dump_path, std::ios::binary) << dump;
    GTEST_SKIP() << "rewrote " << dump_path;
  }
  EXPECT_EQ(dump, read_whole(dump_path)) << "final state of " << name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReplayCorpusTest,
                         testing::Values("breaks_emote_cam", "breaks_emote_cam_packed", "dynamic_objects",
                                         "no_version", "rpg_engage"));

// The packed fixture is the text fixture packed by the packing helper.
TEST_F(ReplayTest, PackedFixtureIsItsTwinPacked) {
  ASSERT_EQ(pack_replay_file((fixture_dir + "breaks_emote_cam.rpl").c_str(), "packed.rpl"), 0);
  EXPECT_EQ(dir_.read_file("packed.rpl"), read_whole(fixture_dir + "breaks_emote_cam_packed.rpl"));
}

}  // namespace
