// The whole replay set made again (tools/replay_set.h): the shipped replays and the
// replay fixtures come out byte for byte as committed, so the game still plays
// every one of those matches bit for bit; and no step of them, their ghost
// previews among them, came near the bounds of the world step or of the world.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "replay_set.h"
#include "replay_test_env.h"
#include "sim/contacts.h"
#include "sim/step.h"
#include "support/world_reach.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_replay_set {

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = KELMORAD_SOURCE_DIR;

std::string read_whole(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> written_paths;

// Every .rpl file below dir, as paths relative to it.
std::set<std::string> replays_below(const fs::path &dir) {
  std::set<std::string> out;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".rpl") out.insert(fs::relative(e.path(), dir).string());
  }
  return out;
}

}  // namespace

TEST_F(ReplayTest, TheReplaySetIsMadeAgainByteForByte) {
  ASSERT_TRUE(lay_out_replay_set_mods(KELMORAD_SOURCE_DIR));
  fs::create_directories("made/replay/system");
  fs::create_directories("made/fixtures");
  written_paths.clear();
  busiest_step_cost = StepCost{};
  world_reach = WorldReach{};
  ASSERT_EQ(write_replay_set("made/replay", "made/fixtures", [](const char *path) { written_paths.emplace_back(path); }),
            0);

  // Each file made is the committed one; together they are every committed replay.
  std::set<std::string> made;
  for (const std::string &path : written_paths) {
    const fs::path p(path);
    const bool shipped = path.rfind("made/replay/", 0) == 0;
    const fs::path relative = fs::relative(p, shipped ? "made/replay" : "made/fixtures");
    const fs::path committed = source_dir / (shipped ? "data/replay" : "tests/replays") / relative;
    made.insert((shipped ? "shipped/" : "fixture/") + relative.string());
    EXPECT_TRUE(read_whole(p) == read_whole(committed)) << path << " differs from " << committed;
  }
  std::set<std::string> committed;
  for (const std::string &r : replays_below(source_dir / "data/replay")) committed.insert("shipped/" + r);
  for (const std::string &r : replays_below(source_dir / "tests/replays")) committed.insert("fixture/" + r);
  EXPECT_EQ(made, committed);

  // Real play kept to the exact solver with room to spare.
  const StepCost &busiest = busiest_step_cost;
  RecordProperty("busiest_contacts", busiest.contacts);
  RecordProperty("busiest_rows", busiest.rows);
  RecordProperty("busiest_overlap", std::to_string(busiest.overlap));
  EXPECT_EQ(busiest.iterative, 0);
  EXPECT_GT(busiest.contacts, 0);
  EXPECT_LE(2 * busiest.contacts, STEP_CONTACT_LIMIT);
  EXPECT_LE(2 * busiest.rows, DENSE_STEP_ROWS);

  // And far within the world bound: its rule never changed a frame.
  expect_far_within_the_world_bound(world_reach);
}

}  // namespace test_replay_set
