// The replay fixtures of tests/replays and the shipped replays of data/replay, each
// played headless to its end and compared with its committed final state (in
// tests/replays). Set KELMORAD_UPDATE_GOLDEN=1 to write the dumps again after an
// intended change (and review their diff).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "replay_set.h"
#include "replay_test_env.h"
#include "match/step_frame.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/mem.h"
#include "sim/step.h"
#include "support/golden.h"
#include "support/step_bound.h"
#include "support/world_reach.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_replay_corpus {

namespace {

const std::string source_dir = std::string(KELMORAD_SOURCE_DIR) + "/";
const std::string fixture_dir = source_dir + "tests/replays/";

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

// Copies a replay of the source tree (its path there without ".rpl") into the game
// folder's replay/ with the mods the fixtures play, and reads it for playback.
int read_source_replay(const TempGameDir &dir, const std::string &source_path) {
  const std::string name = std::filesystem::path(source_path).filename().string();
  std::filesystem::create_directories(dir.path() + "/replay");
  std::filesystem::copy_file(source_dir + source_path + ".rpl", dir.path() + "/replay/" + name + ".rpl");
  if (!lay_out_replay_set_mods(KELMORAD_SOURCE_DIR)) return -1;
  get_local_state()->replay_mode = 1;
  return read_replay_file(("replay/" + name + ".rpl").c_str());
}

TEST_P(ReplayCorpusTest, PlaysToItsCommittedFinalState) {
  const std::string source_path = GetParam();
  testing::internal::CaptureStderr();
  const int read = read_source_replay(dir_, source_path);
  world_reach = WorldReach{};
  const int played = read == 0 ? play_loaded_replay() : -1;
  // The game's own replays hold nothing past the world bound: nothing is cut and
  // nothing said about it.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("world bound"), std::string::npos) << said;
  ASSERT_EQ(read, 0);
  ASSERT_GE(played, 0) << "the replay did not end";
  // No frame of a real match comes within a hundredth of the world bound, so the
  // bound's rule never changes one.
  expect_far_within_the_world_bound(world_reach);
  const std::string dump = dump_final_state();
  const std::string dump_path = fixture_dir + std::filesystem::path(source_path).filename().string() + ".final";
  expect_golden(dump_path, dump);
}

// A replay comes round again at its end: the frames after the end, then the
// restart the frame step makes, and the match is played again. Every pass is the
// match its file recorded, to the bit, pass after pass in one process. The restart
// used to leave the collision space in the order the last pass's final steps had
// moved its geoms; the crowded steps of one_point then kept other contacts, and
// each pass ended another match (the winner changed from pass to pass).
TEST_P(ReplayCorpusTest, EveryPassOfItsComingRoundIsTheMatchRecorded) {
  const std::string source_path = GetParam();
  const std::string committed =
      read_whole(fixture_dir + std::filesystem::path(source_path).filename().string() + ".final");
  ASSERT_EQ(read_source_replay(dir_, source_path), 0);
  start_loaded_replay();
  GameState *gs = get_game_state();
  constexpr size_t PASSES = 3;
  std::vector<MatchOutcome> ends;
  bool was_over = false;
  for (int step = 0; ends.size() < PASSES && step < 3000; step++) {
    ASSERT_TRUE(step_frame());
    if (gs->game_over && !was_over) {
      ends.push_back(capture_outcome());
      EXPECT_EQ(dump_final_state(), committed) << "pass " << ends.size();
    }
    was_over = gs->game_over != 0;
    // The pause at each recorded turn's end is the driver's to end; here the next step does.
    gs->game_paused = 0;
  }
  ASSERT_EQ(ends.size(), PASSES);
  for (size_t pass = 1; pass < PASSES; pass++) {
    EXPECT_EQ(memcmp(&ends[pass], &ends[0], sizeof ends[0]), 0) << "pass " << pass + 1 << " ends another match";
  }
}

// Every replay of the project: the fixtures of tests/replays (but the corrupt one)
// and the game's own of data/replay, by their paths without ".rpl".
const char *const corpus[] = {"tests/replays/breaks_emote_cam", "tests/replays/breaks_emote_cam_packed",
                              "tests/replays/dynamic_objects",  "tests/replays/far_hinges",
                              "tests/replays/no_version",       "tests/replays/rpg_engage",
                              "tests/replays/one_point",        "data/replay/demo",
                              "data/replay/system/kelmshop"};

INSTANTIATE_TEST_SUITE_P(Fixtures, ReplayCorpusTest, testing::ValuesIn(corpus));

// A replay added to either folder is played by the tests above too.
TEST(ReplayCorpus, HoldsEveryReplayOfTheProject) {
  std::vector<std::string> found;
  for (const char *folder : {"tests/replays", "data/replay"}) {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(source_dir + folder)) {
      if (entry.path().extension() != ".rpl" || entry.path().filename() == "corrupt.rpl") continue;
      found.push_back(std::filesystem::relative(entry.path(), source_dir).replace_extension().string());
    }
  }
  std::vector<std::string> listed(std::begin(corpus), std::end(corpus));
  std::sort(found.begin(), found.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(found, listed);
}

// ---- a world no match reaches ----

// Every POS line of one_point.rpl stands the 21 bodies of its fighter on one point:
// at each recorded frame the 42 bodies of both fighters are set into each other.
// Every step of the playback keeps within the bound: the limit's worth of contacts
// at the most, the exact solver only within its rows and overlap, and ODE's memory
// bounded; the steps after a recorded frame go to the iterative solver.
TEST_F(ReplayTest, EveryStepOfTheOnePointReplayKeepsWithinTheBound) {
  ASSERT_EQ(read_source_replay(dir_, "tests/replays/one_point"), 0);
  GameState *gs = get_game_state();
  start_loaded_replay();
  const int ode_bytes_before = mem_stats(ALLOC_ODE)->bytes;
  int frames = 0, iterative = 0, at_limit = 0;
  for (; frames < 1000 && !gs->game_over; frames++) {
    last_step_cost = StepCost{};
    EXPECT_TRUE(step_frame());
    iterative += expect_step_within_bound(last_step_cost, "frame " + std::to_string(gs->match_frame));
    at_limit += last_step_cost.contacts == STEP_CONTACT_LIMIT;
  }
  EXPECT_EQ(gs->game_over, 1) << "the replay plays to its end";
  EXPECT_GE(iterative, 4) << "each recorded frame sets the bodies into each other";
  EXPECT_GE(at_limit, 4);
  RecordProperty("iterative_steps", iterative);
  RecordProperty("frames", frames);
  // ODE keeps its step memory for the largest step it took: under a megabyte here
  // (measured 0.9 MB), where the exact solver alone had wanted hundreds.
  EXPECT_LT(mem_stats(ALLOC_ODE)->bytes - ode_bytes_before, 4 << 20);
}

// ---- hostile frames ----
// A fixture with one line of one frame changed. A value that is nan or inf, or a
// rotation that a short line leaves at zero, would make ODE abort the game when the
// frame is applied: such a slot is skipped, never applied.

enum class Change { FIRST_NAN, FIRST_INF, FIRST_MINUS_INF, ALL_NAN, TWO_BODIES_ONLY, REMOVED };

// The values of a line after change; empty for a removed line.
std::string changed_values(const std::string &values, Change change) {
  std::istringstream in(values);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  switch (change) {
    case Change::FIRST_NAN: words[0] = "nan"; break;
    case Change::FIRST_INF: words[0] = "inf"; break;
    case Change::FIRST_MINUS_INF: words[0] = "-inf"; break;
    case Change::ALL_NAN:
      for (std::string &w : words) w = "nan";
      break;
    case Change::TWO_BODIES_ONLY: words.resize(8); break;  // the QAT values of bodies 0 and 1
    case Change::REMOVED: return "";
  }
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The fixture's text with its "<key> " line after "FRAME <frame>;" changed.
std::string with_changed_line(const std::string &fixture, int frame, const std::string &key, Change change) {
  std::string text = read_whole(fixture_dir + fixture + ".rpl");
  const size_t frame_at = text.find("\nFRAME " + std::to_string(frame) + ";");
  const size_t at = frame_at == std::string::npos ? frame_at : text.find("\n" + key + " ", frame_at);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << key << " line in frame " << frame << " of " << fixture;
    return text;
  }
  const size_t values = at + 1 + key.size() + 1;
  const size_t end = text.find('\n', values);
  const std::string changed = changed_values(text.substr(values, end - values), change);
  if (changed.empty()) return text.erase(at, end - at);
  return text.replace(values, end - values, changed);
}

struct HostileLine {
  const char *fixture;
  int frame;
  const char *key;
  Change change;
};

class HostileFrameTest : public ReplayTest, public testing::WithParamInterface<HostileLine> {
 protected:
  // Plays text as a replay to its end; false when it was not read or did not end.
  bool play(const std::string &text) {
    std::filesystem::create_directories(dir_.path() + "/data/mod");
    std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/data/mod/dynamic_objects.kmm",
                               dir_.path() + "/data/mod/dynamic_objects.kmm",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(dir_.write_file("replay/hostile.rpl", text));
    get_local_state()->replay_mode = 1;
    if (read_replay_file("replay/hostile.rpl") != 0) return false;
    return play_loaded_replay() >= 0;
  }
  static bool finite(dBodyID body) {
    const dReal *p = dBodyGetPosition(body);
    const dReal *q = dBodyGetQuaternion(body);
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(q[0]) &&
           std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]);
  }
  static bool every_body_finite() {
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      for (dBodyID body : players[f].body) {
        if (!finite(body)) return false;
      }
    }
    for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
      const EnvObject *obj = get_env_object(i);
      if (obj && obj->body && !finite(obj->body)) return false;
    }
    return true;
  }
};

TEST_P(HostileFrameTest, PlaysToTheEndWithEveryBodyFinite) {
  const HostileLine &c = GetParam();
  ASSERT_TRUE(play(with_changed_line(c.fixture, c.frame, c.key, c.change)));
  EXPECT_TRUE(every_body_finite());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, HostileFrameTest, testing::Values(
    HostileLine{"breaks_emote_cam", 10, "POS 0;",     Change::FIRST_NAN},
    HostileLine{"breaks_emote_cam", 10, "QAT 1;",     Change::FIRST_INF},
    HostileLine{"breaks_emote_cam", 20, "LINVEL 0;",  Change::FIRST_MINUS_INF},
    HostileLine{"breaks_emote_cam", 20, "ANGVEL 1;",  Change::FIRST_NAN},
    HostileLine{"breaks_emote_cam", 10, "QAT 0;",     Change::TWO_BODIES_ONLY},
    HostileLine{"dynamic_objects",  10, "EPOS 0;",    Change::FIRST_NAN},
    HostileLine{"dynamic_objects",  10, "EQAT 0;",    Change::REMOVED},  // EPOS without EQAT
    HostileLine{"dynamic_objects",  10, "EQAT 0;",    Change::FIRST_INF},
    HostileLine{"dynamic_objects",  20, "ELINVEL 0;", Change::FIRST_INF},
    HostileLine{"dynamic_objects",  20, "EANGVEL 0;", Change::FIRST_NAN}));
// clang-format on

// A line whose every value is no number is skipped whole: the match goes on exactly
// as it does without the line.
TEST_F(HostileFrameTest, ALineOfNoNumbersPlaysAsAMissingLine) {
  const HostileLine lines[] = {{"breaks_emote_cam", 10, "POS 0;", Change::ALL_NAN},
                               {"breaks_emote_cam", 20, "QAT 1;", Change::ALL_NAN},
                               {"breaks_emote_cam", 20, "ANGVEL 0;", Change::ALL_NAN},
                               {"dynamic_objects", 10, "EQAT 0;", Change::ALL_NAN}};
  for (const HostileLine &c : lines) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.key);
    ASSERT_TRUE(play(with_changed_line(c.fixture, c.frame, c.key, Change::REMOVED)));
    const MatchOutcome without = capture_outcome();
    reset_simulation();
    start_afresh();
    ASSERT_TRUE(play(with_changed_line(c.fixture, c.frame, c.key, c.change)));
    const MatchOutcome with_nans = capture_outcome();
    EXPECT_EQ(memcmp(&without, &with_nans, sizeof without), 0);
    EXPECT_EQ(with_nans.game_over, 1);
    reset_simulation();
    start_afresh();
  }
}

// A replay read with a NaN or an infinity in a body or object line and saved again
// holds no such value: the reader dropped the line, and the frame kept nothing of it.
TEST_F(HostileFrameTest, SavedAgainItHoldsOnlyFiniteNumbers) {
  const HostileLine lines[] = {{"breaks_emote_cam", 10, "POS 0;", Change::FIRST_NAN},
                               {"breaks_emote_cam", 10, "QAT 1;", Change::FIRST_INF},
                               {"breaks_emote_cam", 20, "LINVEL 0;", Change::FIRST_MINUS_INF},
                               {"breaks_emote_cam", 20, "ANGVEL 1;", Change::ALL_NAN},
                               {"dynamic_objects", 10, "EPOS 0;", Change::FIRST_NAN},
                               {"dynamic_objects", 10, "EQAT 0;", Change::FIRST_INF}};
  for (const HostileLine &c : lines) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.key);
    ASSERT_TRUE(play(with_changed_line(c.fixture, c.frame, c.key, c.change)));
    ASSERT_EQ(write_replay("replay/saved.rpl", 0), 0);
    std::istringstream saved(dir_.read_file("replay/saved.rpl"));
    int numbers = 0;
    for (std::string word; saved >> word;) {
      for (char &ch : word) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
      if (!word.empty() && word.back() == ';') word.pop_back();
      EXPECT_TRUE(word != "nan" && word != "-nan" && word != "inf" && word != "-inf") << word;
      numbers += isdigit(static_cast<unsigned char>(word[0])) ? 1 : 0;
    }
    EXPECT_GT(numbers, 1000) << "the rest of the replay was saved";
    reset_simulation();
    start_afresh();
  }
}

// The packed fixture is the text fixture packed by the packing helper.
TEST_F(ReplayTest, PackedFixtureIsItsTwinPacked) {
  ASSERT_EQ(pack_replay_file((fixture_dir + "breaks_emote_cam.rpl").c_str(), "packed.rpl"), 0);
  EXPECT_EQ(dir_.read_file("packed.rpl"), read_whole(fixture_dir + "breaks_emote_cam_packed.rpl"));
}

}  // namespace

}  // namespace test_replay_corpus
