// Replay files: the writer's lines and their order, the autosave name, the reader's
// framing and line rules, a corrupt file rejected without a trace (also when it is
// longer than what a read keeps in memory), a read over a full store, and a
// scripted match written, read back and played again, also one the physics ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "match/step_frame.h"
#include "replay_test_env.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/breaks.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/match_end.h"
#include "sim/rule_lines.h"
#include "sim/server_lines.h"
#include "sim/world_bound.h"
#include "support/load_status_check.h"

namespace {

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string repeat(const std::string &piece, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += piece;
  return s;
}

std::string first_words(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l.substr(0, l.find_first_of(" ;")) + ",";
  return s;
}

class ReplayFileTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    // As in every started game: no winners or losers yet.
    for (int f = 0; f < MAX_FIGHTERS; f++) get_game_state()->winners[f] = get_game_state()->losers[f] = -1;
    std::filesystem::create_directories(dir_.path() + "/replay");
    std::filesystem::create_directories(dir_.path() + "/autosave");
  }
  std::string write_and_read(int from_bout_list = 0) {
    EXPECT_EQ(write_replay("replay/w.rpl", from_bout_list), 0);
    return dir_.read_file("replay/w.rpl");
  }
  // A file of raw bytes in the game directory.
  void write_bytes(const std::string &name, const std::string &bytes) { ASSERT_TRUE(dir_.write_file(name, bytes)); }
};

// ---- writer ----

void fill_example_frames() {
  RecordedFrame &a = *get_recorded_frame(0);
  a.frame = 3;
  a.injury[0] = 1.9f;
  a.injury[1] = 2.0f;
  a.score[0] = 3.0f;
  a.score[1] = -4.7f;
  a.count[0] = 2;
  a.flags[0] = REC_POS | REC_QAT | REC_CRUSH | REC_FRACT | REC_EMOTE;
  a.joint_state[0][2] = 1;
  a.joint_state[0][5] = 4;
  a.grip_l[0] = 1;
  a.grip_r[0] = 2;
  for (auto &p : a.pos[0]) p[0] = p[1] = p[2] = 0.5;
  for (auto &q : a.quat[0]) q[0] = 1.0;
  a.break_event[0][3] = 1;
  a.break_event[0][7] = 2;
  a.break_event[0][9] = 1;
  strcpy(a.emote[0], "hey");
  // Fighter 1 has values but counted nothing: no lines.
  a.flags[1] = REC_POS;
  a.joint_state[1][0] = 3;
  // Slot 1 counted nothing at all: no FRAME line.
  get_recorded_frame(1)->frame = 5;
  RecordedFrame &c = *get_recorded_frame(2);
  c.frame = 9;
  c.count[1] = 1;
  c.flags[1] = REC_LINVEL | REC_ANGVEL;
  get_game_state()->record_index = 3;
}

TEST_F(ReplayFileTest, WriterPutsEveryLineInItsPlace) {
  fill_example_frames();
  const float t[3] = {1, 2, 3};
  const float e[3] = {4, 5, 6};
  set_camera_keyframe(10, t, e);
  std::vector<std::string> lines = lines_of(write_and_read());
  EXPECT_EQ(first_words(lines),
            "#!/usr/bin/kelmorad,#made,#SCORE,#WIN,VERSION,FIGHTNAME,BOUT,BOUT,AUTHOR,NEWGAME,FRAME,JOINT,GRIP,POS,"
            "QAT,CRUSH,FRACT,EMOTE,FRAME,LINVEL,ANGVEL,");
  EXPECT_EQ(lines[1], "#made with kelmorad-4.7");
  EXPECT_EQ(lines[2], "#SCORE 0 0");
  EXPECT_EQ(lines[3], "#WIN 0");
  EXPECT_EQ(lines[4], "VERSION 12");
  EXPECT_EQ(lines[6], "BOUT 0; kelm");
  EXPECT_EQ(lines[7], "BOUT 1; ziz");
  EXPECT_EQ(lines[9] + "\n", format_newgame_line(0, get_rules()));
  EXPECT_EQ(lines[10], "FRAME 3; 1 2 3 -4");
  EXPECT_EQ(lines[11], "JOINT 0; 2 1 5 4");
  EXPECT_EQ(lines[12], "GRIP 0; 1 2");
  EXPECT_EQ(lines[13], "POS 0;" + repeat(" 0.50000000 0.50000000 0.50000000", NUM_BODIES));
  EXPECT_EQ(lines[14], "QAT 0;" + repeat(" 1.000000 0.000000 0.000000 0.000000", NUM_BODIES));
  EXPECT_EQ(lines[15], "CRUSH 0; 3 9");
  EXPECT_EQ(lines[16], "FRACT 0; 7");
  EXPECT_EQ(lines[17], "EMOTE 0;hey");
  EXPECT_EQ(lines[18], "FRAME 9; 0 0 0 0");
  EXPECT_EQ(lines[19], "LINVEL 1;" + repeat(" 0.000000 0.000000 0.000000", NUM_BODIES));

  // One keyframe alone writes no CAM line; two write both.
  set_camera_keyframe(20, e, t);
  lines = lines_of(write_and_read());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "CAM 10; 1.00 2.00 3.00 4.00 5.00 6.00");
  EXPECT_EQ(lines.back(), "CAM 20; 4.00 5.00 6.00 1.00 2.00 3.00");
}

TEST_F(ReplayFileTest, SetupLinesOnlyUnderTheirRules) {
  RuleSet *rules = get_rules();
  rules->rpg = 1;
  parse_engage_line("0.5 1.5 0.25 0 0 90", 0, rules);
  parse_engage_line("1 2 3 4 5 6", 1, rules);
  rules->teams = 2;
  rules->numplayers = 2;
  rules->team[1] = 1;
  const int rpg[RPG_VALUE_COUNT] = {150, 400, 120, 110, 100, 95};
  set_rpg_record(1, rpg);
  const std::vector<std::string> lines = lines_of(write_and_read());
  EXPECT_EQ(first_words(lines),
            "#!/usr/bin/kelmorad,#made,#SCORE,#WIN,VERSION,FIGHTNAME,BOUT,BOUT,AUTHOR,RPG,RPG,ENGAGE,ENGAGE,TEAMS,"
            "NEWGAME,");
  EXPECT_EQ(lines[10], "RPG 1;110 100 95 150 400 120");
  EXPECT_EQ(lines[11], "ENGAGE 0; 0.500000 1.500000 0.250000 0 0 90");
  EXPECT_EQ(lines[13], "TEAMS 2;0 1");
}

TEST_F(ReplayFileTest, WinLineAndWholeNumbersPastTheIntRange) {
  GameState *gs = get_game_state();
  set_match_result(RESULT_DRAW, nullptr, nullptr);
  EXPECT_EQ(lines_of(write_and_read())[3], "#WIN 1");
  const int fighter_one[MAX_FIGHTERS] = {1, -1};
  players[0].score = 3e9f;
  players[1].score = NAN;
  set_match_result(RESULT_SCORE, fighter_one, nullptr);
  const std::vector<std::string> lines = lines_of(write_and_read());
  EXPECT_EQ(lines[2], "#SCORE 2147483647 0");
  EXPECT_EQ(lines[3], "#WIN 0 ziz");

  get_recorded_frame(0)->count[0] = 1;
  get_recorded_frame(0)->injury[0] = -1e20f;
  get_recorded_frame(0)->score[1] = 2147483520.0f;  // the largest float below 2^31
  gs->record_index = 1;
  EXPECT_EQ(lines_of(write_and_read())[10], "FRAME 0; -2147483648 0 0 2147483520");
}

// The line says what the match decided, whatever the frame on show says: a restart
// of the replay clears the live result, cached playback rewrites it frame by frame
// (a frame before the end holds no result), and a new game forgets it.
TEST_F(ReplayFileTest, WinLineKeepsTheDecidedResultUntilANewGame) {
  GameState *gs = get_game_state();
  const int kelm[MAX_FIGHTERS] = {0, -1};
  const int ziz[MAX_FIGHTERS] = {1, -1};
  const int both[MAX_FIGHTERS] = {0, 1};
  struct Case {
    const char *what;
    int type;
    const int *winners;
    const char *line;
  };
  const Case cases[] = {
      {"draw", RESULT_DRAW, nullptr, "#WIN 1"},
      {"kelm wins", RESULT_SCORE, kelm, "#WIN 0 kelm"},
      {"ziz wins", RESULT_SCORE, ziz, "#WIN 0 ziz"},
      {"ziz wins by disqualification", RESULT_DISQUALIFIED, ziz, "#WIN 0 ziz"},
      {"both win a trigger", RESULT_TRIGGER, both, "#WIN 0 kelm ziz"},
  };
  for (const Case &c : cases) {
    set_match_result(c.type, c.winners, nullptr);
    EXPECT_EQ(lines_of(write_and_read())[3], c.line) << c.what << ": at the end";
    // What a restart and a cached frame before the end leave in the live words.
    gs->game_over = 0;
    gs->result_type = 0;
    gs->winners[0] = 0;
    gs->winners[1] = 0;
    EXPECT_EQ(lines_of(write_and_read())[3], c.line) << c.what << ": played back";
  }
  forget_kept_result(gs);
  EXPECT_EQ(lines_of(write_and_read())[3], "#WIN 0");
}

TEST_F(ReplayFileTest, FramesAreWrittenOnlyForCountsOneTo4096) {
  for (int i = 0; i < RECORDED_FRAME_COUNT; i++) {
    get_recorded_frame(i)->frame = i;
    get_recorded_frame(i)->count[0] = 1;
  }
  auto frame_lines = [&](int count) {
    get_game_state()->record_index = count;
    int n = 0;
    for (const std::string &l : lines_of(write_and_read())) n += l.rfind("FRAME ", 0) == 0;
    return n;
  };
  EXPECT_EQ(frame_lines(0), 0);
  EXPECT_EQ(frame_lines(1), 1);
  EXPECT_EQ(frame_lines(RECORDED_FRAME_COUNT - 1), RECORDED_FRAME_COUNT - 1);
  EXPECT_EQ(frame_lines(RECORDED_FRAME_COUNT), RECORDED_FRAME_COUNT);
  EXPECT_EQ(frame_lines(RECORDED_FRAME_COUNT + 1), 0);
  EXPECT_EQ(frame_lines(-1), 0);
}

// Bout-list names can be longer than the lines' old 256-byte buffers: written whole.
TEST_F(ReplayFileTest, LongBoutListNamesAreWrittenWhole) {
  const std::string name(300, 'b');
  n_strncpyz(get_bout(1)->name, name.c_str(), sizeof get_bout(1)->name);
  const int fighter_one[MAX_FIGHTERS] = {1, -1};
  set_match_result(RESULT_SCORE, fighter_one, nullptr);
  const std::vector<std::string> lines = lines_of(write_and_read(1));
  EXPECT_EQ(lines[3], "#WIN 0 " + name);
  EXPECT_EQ(lines[7], "BOUT 1; " + name);
  clear_bouts();
}

TEST_F(ReplayFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  ASSERT_TRUE(dir_.write_file("replay/w.rpl", "old replay\n"));
  fill_example_frames();
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_replay("missing/w.rpl", 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open missing/w.rpl\n");

  // A file size limit makes the writes themselves fail part way.
  int result = 0;
  with_file_size_limit(2000, [&] {
    testing::internal::CaptureStderr();
    result = write_replay("replay/w.rpl", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to write replay/w.rpl\n");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dir_.read_file("replay/w.rpl"), "old replay\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/replay/w.rpl.tmp"));
}

// ---- autosave ----

// The autosave's name shows each fighter's points (the other's injury) as whole
// numbers by the rule of the file's own score line: truncated toward zero, never
// rounded, so the name and the score line of a match say the same.
TEST_F(ReplayFileTest, AutosaveNamesTheFileByTheWholePointsOfItsScoreLine) {
  get_local_state()->autosave_enabled = 1;
  struct Case {
    float kelm, ziz;
    const char *name;
    const char *score;
  };
  const Case cases[] = {
      {9606.7f, 12.9f, "autosave/kelm_vs_ziz-9606_12.rpl", "#SCORE 9606 12"},
      {99.7f, 3.2f, "autosave/kelm_vs_ziz-99_3.rpl", "#SCORE 99 3"},
      {150.4f, 12.0f, "autosave/kelm_vs_ziz-150_12.rpl", "#SCORE 150 12"},
      // A small negative injury (a script may set one) is 0, never "-0".
      {-0.5f, -0.4f, "autosave/kelm_vs_ziz-0_0.rpl", "#SCORE 0 0"},
      {-1.5f, 2.99f, "autosave/kelm_vs_ziz--1_2.rpl", "#SCORE -1 2"},
  };
  for (const Case &c : cases) {
    players[0].score = players[1].injury = c.kelm;
    players[1].score = players[0].injury = c.ziz;
    autosave_replay();
    EXPECT_EQ(take_chat(), std::vector<std::string>{std::string("4:> ") + c.name});
    const std::vector<std::string> lines = lines_of(dir_.read_file(c.name));
    ASSERT_GT(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[2], c.score);
  }
  EXPECT_STREQ(get_local_state()->fight_name, "vs");

  char name[REPLAY_PATH_SIZE];
  // The longest name two 31-character names and two float injuries make stays well
  // inside the 256-byte buffer.
  const std::string long_name(NAME_SIZE - 1, 'k');
  set_player_name(0, long_name.c_str());
  set_player_name(1, long_name.c_str());
  players[0].injury = -3.4e38f;
  players[1].injury = -3.4e38f;
  ASSERT_EQ(autosave_replay_name(name), 0);
  EXPECT_LT(strlen(name), 200u);
  EXPECT_STREQ(name + strlen(name) - 4, ".rpl");
}

TEST_F(ReplayFileTest, AutosaveRefusals) {
  LocalState *ls = get_local_state();
  autosave_replay();  // autosave not enabled: nothing at all
  EXPECT_TRUE(take_chat().empty());
  ls->autosave_enabled = 1;

  players[1].name[0] = '\0';
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Failed to save replay. players struct lack names"});

  set_player_name(1, "ziz");
  set_player_name(0, "../x");
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Failed to save replay to autosave/../x_vs_ziz-0_0.rpl error 1"});
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/x_vs_ziz-0_0.rpl"));

  set_player_name(0, "kelm");
  std::filesystem::remove_all(dir_.path() + "/autosave");
  testing::internal::CaptureStderr();
  autosave_replay();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open autosave/kelm_vs_ziz-0_0.rpl\n");
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Failed to save replay to autosave/kelm_vs_ziz-0_0.rpl error 1"});
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/autosave"));
}

// Names in the autosave folder, sorted.
std::vector<std::string> autosave_folder(const std::string &game_dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(game_dir + "/autosave"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two finished games with the same names and points both stay: the first under the
// plain name, the next ones numbered, each file left as it was written.
TEST_F(ReplayFileTest, AutosaveNeverReplacesAnEarlierOne) {
  get_local_state()->autosave_enabled = 1;
  fill_example_frames();
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:> autosave/kelm_vs_ziz-0_0.rpl"});
  const std::string first = dir_.read_file("autosave/kelm_vs_ziz-0_0.rpl");
  ASSERT_FALSE(first.empty());

  get_game_state()->record_index = 0;  // a shorter second game
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:> autosave/kelm_vs_ziz-0_0-2.rpl"});
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:> autosave/kelm_vs_ziz-0_0-3.rpl"});
  EXPECT_EQ(dir_.read_file("autosave/kelm_vs_ziz-0_0.rpl"), first);
  EXPECT_NE(dir_.read_file("autosave/kelm_vs_ziz-0_0-2.rpl"), first);
  const std::vector<std::string> expected = {"kelm_vs_ziz-0_0-2.rpl", "kelm_vs_ziz-0_0-3.rpl", "kelm_vs_ziz-0_0.rpl"};
  EXPECT_EQ(autosave_folder(dir_.path()), expected) << "no temporary file left";
}

// The limit of numbered names: with every one taken the autosave fails in the chat
// and leaves nothing; the first free one (not only the next after the highest) is
// taken again once there is one.
TEST_F(ReplayFileTest, AutosaveFailsWhenEveryNumberedNameIsTaken) {
  get_local_state()->autosave_enabled = 1;
  const std::string plain = "autosave/kelm_vs_ziz-0_0.rpl";
  ASSERT_TRUE(dir_.write_file(plain, "kept"));
  char name[REPLAY_PATH_SIZE];
  for (int k = 2; k <= AUTOSAVE_NAME_LIMIT; k++) {
    numbered_autosave_name(plain.c_str(), k, name);
    ASSERT_TRUE(dir_.write_file(name, "kept"));
  }
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Failed to save replay to " + plain + " error 2"});
  numbered_autosave_name(plain.c_str(), AUTOSAVE_NAME_LIMIT + 1, name);
  EXPECT_FALSE(file_exists(name));
  EXPECT_EQ(autosave_folder(dir_.path()).size(), static_cast<size_t>(AUTOSAVE_NAME_LIMIT));

  // One below the limit: the last numbered name is free and taken.
  numbered_autosave_name(plain.c_str(), AUTOSAVE_NAME_LIMIT, name);
  ASSERT_EQ(remove(name), 0);
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:> " + std::string(name)});
  ASSERT_EQ(remove("autosave/kelm_vs_ziz-0_0-500.rpl"), 0);
  autosave_replay();
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:> autosave/kelm_vs_ziz-0_0-500.rpl"});
  EXPECT_EQ(dir_.read_file(plain), "kept");
}

// The autosave's name carries the players' names (from peers and servers): with
// a link out of the game folder planted on its way (the autosave folder, its
// temporary file) nothing outside is written and the save fails as on a folder
// that cannot be written; a link at the name itself takes the name, as any file
// there does, and the save goes to the next one.
TEST_F(ReplayFileTest, LinksOnTheWayOfAnAutosaveLeadNowhere) {
  get_local_state()->autosave_enabled = 1;
  fill_example_frames();
  OutsideDir outside;
  const std::string temp = "autosave-" + std::to_string(getpid()) + TEMP_SUFFIX;
  const std::string failed = "Unable to open autosave/kelm_vs_ziz-0_0.rpl\n";
  struct Row {
    std::string folder;
    std::string name;
    PlantedAs as;
    std::string printed;
    std::string chat;
  };
  const Row rows[] = {
      {"autosave", "kelm_vs_ziz-0_0.rpl", PLANTED_FOLDER_LINK, failed,
       "4:Failed to save replay to autosave/kelm_vs_ziz-0_0.rpl error 1"},
      {"autosave", temp, PLANTED_FILE_LINK, failed, "4:Failed to save replay to autosave/kelm_vs_ziz-0_0.rpl error 1"},
      {"autosave", "kelm_vs_ziz-0_0.rpl", PLANTED_FILE_LINK, "", "4:> autosave/kelm_vs_ziz-0_0-2.rpl"},
  };
  for (const Row &row : rows) {
    expect_outside_untouched(outside, row.folder, row.name, row.as, [&] {
      testing::internal::CaptureStderr();
      autosave_replay();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), row.printed);
      EXPECT_EQ(take_chat(), std::vector<std::string>{row.chat});
    });
  }
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status("autosave/kelm_vs_ziz-0_0.rpl")));
  EXPECT_FALSE(dir_.read_file("autosave/kelm_vs_ziz-0_0-2.rpl").empty());
}

// A write that fails part way (a full disk, here a file-size limit) takes no name
// and leaves no temporary file.
TEST_F(ReplayFileTest, AFailedAutosaveTakesNoName) {
  get_local_state()->autosave_enabled = 1;
  fill_example_frames();
  with_file_size_limit(2000, [] {
    testing::internal::CaptureStderr();
    autosave_replay();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to write autosave/kelm_vs_ziz-0_0.rpl\n");
  });
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Failed to save replay to autosave/kelm_vs_ziz-0_0.rpl error 1"});
  EXPECT_TRUE(autosave_folder(dir_.path()).empty());
}

TEST(AutosaveNames, TheNumberGoesBeforeTheExtensionAndTheWholeEndsAt255Characters) {
  const std::string long_stem = "autosave/" + std::string(242, 'k');  // + ".rpl" = 255
  const std::string cut = long_stem + ".rpl";
  struct Case {
    std::string name;
    int k;
    std::string expected;
  } cases[] = {
      {"autosave/kelm_vs_ziz-0_0.rpl", 2, "autosave/kelm_vs_ziz-0_0-2.rpl"},
      {"autosave/kelm_vs_ziz-150_12.rpl", 999, "autosave/kelm_vs_ziz-150_12-999.rpl"},
      {cut, 2, long_stem.substr(0, 249) + "-2.rpl"},
      {cut, 999, long_stem.substr(0, 247) + "-999.rpl"},
      // A stem that fits exactly beside "-2.rpl" keeps its whole length.
      {long_stem.substr(0, 249) + ".rpl", 2, long_stem.substr(0, 249) + "-2.rpl"},
  };
  for (const Case &c : cases) {
    char out[REPLAY_PATH_SIZE];
    numbered_autosave_name(c.name.c_str(), c.k, out);
    EXPECT_EQ(out, c.expected) << c.name << " " << c.k;
    EXPECT_LE(strlen(out), 255u);
  }
}

// ---- reader ----

std::string le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
  return s;
}

std::string block_of(int count, int values) {
  std::string s = le32(count);
  for (int i = 0; i < values; i++) s += le32((i + 1) * 1000000);
  return s;
}

TEST_F(ReplayFileTest, BlockFramingAtItsLimits) {
  const std::string head = std::string("FRAME 0; 0 0\nP_POS 0;") + '\0';  // 13 + 9 bytes
  const std::string tail = "VERSION 11\n";
  struct Case {
    std::string bytes;
    int result;
    const char *stderr_text;
    int counted;  // fighter 0's items in slot 0 afterwards (-1: untouched)
    int version;  // format version afterwards (12: untouched)
  } cases[] = {
      {head + block_of(64, 63) + tail, 0, "", 1, 11},
      {head + block_of(511, 510) + tail, 0, "", 1, 11},
      {head + block_of(512, 511) + tail, 0, "", 1, 11},
      {head + block_of(513, 512) + tail, 2, "Corrupt replay replay/b.rpl: block count 513 at byte 22\n", -1, 12},
      {head + block_of(0, 0) + tail, 2, "Corrupt replay replay/b.rpl: block count 0 at byte 22\n", -1, 12},
      {head + block_of(-5, 3) + tail, 2, "Corrupt replay replay/b.rpl: block count -5 at byte 22\n", -1, 12},
      // A block of count 1 is handed over and ends the read.
      {head + block_of(1, 0) + tail, 0, "", 1, 10},
      // A file ending inside a block ends the read; the cut block is not handed over.
      {head + block_of(64, 10), 0, "", 0, 10},
      {head + le32(64).substr(0, 2), 0, "", 0, 10},
  };
  for (const Case &c : cases) {
    write_bytes("replay/b.rpl", c.bytes);
    get_recorded_frame(0)->count[0] = -1;
    get_local_state()->mod_version = 12;
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_replay_file("replay/b.rpl", &status), c.result) << c.stderr_text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_text);
    // The caller gets the line that was printed.
    EXPECT_EQ(as_printed(status), c.stderr_text);
    EXPECT_EQ(status.ok, c.result == 0);
    EXPECT_EQ(recorded_frames[0].count[0], c.counted) << c.stderr_text;
    EXPECT_EQ(get_local_state()->mod_version, c.version) << c.stderr_text;
  }
  // The values of a block beyond what a slot holds are ignored.
  EXPECT_EQ(recorded_frames[0].pos[0][20][2], 0.0);
  write_bytes("replay/b.rpl", head + block_of(512, 511));
  EXPECT_EQ(read_replay_file("replay/b.rpl"), 0);
  EXPECT_EQ(recorded_frames[0].pos[0][20][2], 63.0);
}

TEST_F(ReplayFileTest, LinesEndAtLineFeedOrNulAndLongOnesAreDropped) {
  const std::string at_limit = "AUTHOR 0; " + std::string(NET_LINE_MAX - 11, 'a') + "\n";    // 2048 bytes
  const std::string over_limit = "FIGHTNAME 0; " + std::string(NET_LINE_MAX - 13, 'f') + "\n";  // 2049 bytes
  ASSERT_EQ(at_limit.size(), 2048u);
  ASSERT_EQ(over_limit.size(), 2049u);
  write_bytes("replay/l.rpl", at_limit + over_limit + std::string("BOUT 0; ann") + '\0' + "\n\n" +
                                  "VERSION 11");  // the last line has no ending: dropped
  EXPECT_EQ(read_replay_file("replay/l.rpl"), 0);
  EXPECT_EQ(strlen(get_local_state()->replay_author), 255u);
  EXPECT_STREQ(get_local_state()->fight_name, "");
  EXPECT_STREQ(players[0].name, "ann");
  EXPECT_EQ(get_local_state()->mod_version, 10);
}

TEST_F(ReplayFileTest, EmptyMissingAndDirectoryFiles) {
  get_game_state()->record_index = 7;
  write_bytes("replay/empty.rpl", "");
  EXPECT_EQ(read_replay_file("replay/empty.rpl"), 0);
  EXPECT_EQ(get_game_state()->record_index, 1);
  EXPECT_EQ(recorded_frames[0].frame, 0);

  get_recorded_frame(0)->frame = 77;
  LoadStatus missing, folder;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_replay_file("replay/none.rpl", &missing), 1);
  EXPECT_EQ(read_replay_file("replay", &folder), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open replay/none.rpl\nUnable to open replay\n");
  EXPECT_EQ(as_printed(missing) + as_printed(folder), "Unable to open replay/none.rpl\nUnable to open replay\n");
  EXPECT_FALSE(missing.ok || folder.ok);
  EXPECT_EQ(recorded_frames[0].frame, 77);
}

// The whole state a replay read touches, to compare before and after.
struct ReplayState {
  std::vector<RecordedFrame> frames;
  std::vector<CameraKeyframe> keyframes;
  GameState game;
  int mod_version;
  std::string names[MAX_FIGHTERS];
  std::string author;
  RuleSet rules;
};

// frames: the slots compared, from the first (a short replay leaves the rest empty).
ReplayState snapshot(int frames = RECORDED_FRAME_COUNT) {
  ReplayState s;
  s.frames.assign(recorded_frames, recorded_frames + frames);
  s.keyframes.assign(camera_keyframes, camera_keyframes + CAMERA_KEYFRAME_SLOTS);
  s.game = *get_game_state();
  s.mod_version = get_local_state()->mod_version;
  for (int f = 0; f < MAX_FIGHTERS; f++) s.names[f] = players[f].name;
  s.author = get_local_state()->replay_author;
  s.rules = *get_rules();
  return s;
}

void expect_same(const ReplayState &a, const ReplayState &b) {
  ASSERT_EQ(a.frames.size(), b.frames.size());
  EXPECT_EQ(memcmp(a.frames.data(), b.frames.data(), a.frames.size() * sizeof(RecordedFrame)), 0);
  EXPECT_EQ(memcmp(a.keyframes.data(), b.keyframes.data(), a.keyframes.size() * sizeof(CameraKeyframe)), 0);
  EXPECT_EQ(memcmp(&a.game, &b.game, sizeof a.game), 0);
  EXPECT_EQ(memcmp(&a.rules, &b.rules, sizeof a.rules), 0);
  EXPECT_EQ(a.mod_version, b.mod_version);
  for (int f = 0; f < MAX_FIGHTERS; f++) EXPECT_EQ(a.names[f], b.names[f]);
  EXPECT_EQ(a.author, b.author);
}

TEST_F(ReplayFileTest, CorruptFileAfterAGoodOneChangesNothing) {
  // A read clears the fighters' customisation records first; a refused one does not.
  players[0].customs.BELT = 7;
  const std::string fixtures = std::string(KELMORAD_SOURCE_DIR) + "/tests/replays/";
  std::filesystem::copy_file(fixtures + "breaks_emote_cam.rpl", dir_.path() + "/replay/good.rpl");
  std::filesystem::copy_file(fixtures + "corrupt.rpl", dir_.path() + "/replay/corrupt.rpl");
  ASSERT_EQ(read_replay_file("replay/good.rpl"), 0);
  ASSERT_EQ(players[0].customs.BELT, 0);
  players[0].customs.BELT = 7;
  ASSERT_TRUE(has_camera_keyframes());
  const ReplayState before = snapshot();

  testing::internal::CaptureStderr();
  EXPECT_EQ(read_replay_file("replay/corrupt.rpl"), 2);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.rfind("Corrupt replay replay/corrupt.rpl: block count -5 at byte ", 0), 0u) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1);
  EXPECT_EQ(players[0].customs.BELT, 7);
  players[0].customs.BELT = 0;
  expect_same(before, snapshot());
}

// The file is kept in memory between the framing check and the dispatch up to a
// limit; past it, the dispatch reads the tail from the stream again. Wherever the
// limit falls (inside a line, inside a block, at the very start), the read gives
// what reading it whole gives, and a corrupt block in the tail, found after the
// held part was checked, is still refused before anything changes.
std::string fixture_bytes(const std::string &name) {
  std::ifstream in(std::string(KELMORAD_SOURCE_DIR) + "/tests/replays/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Slots a fixture's read fills, with room to spare: what the tests below compare.
constexpr int SHORT_SNAPSHOT = 256;

// A stream over bytes in a temporary file (seekable, as a replay file is).
FILE *temp_stream(const std::string &bytes) {
  FILE *f = tmpfile();
  if (!f) return nullptr;
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  return f;
}

TEST_F(ReplayFileTest, HeldLimitReadsTheSameAsAWholeRead) {
  const std::string packed = fixture_bytes("breaks_emote_cam_packed.rpl");
  ASSERT_GT(packed.size(), 20000u);
  write_bytes("replay/p.rpl", packed);
  ASSERT_EQ(read_replay_file("replay/p.rpl"), 0);
  ASSERT_LT(get_game_state()->record_index, SHORT_SNAPSHOT);
  const ReplayState whole = snapshot(SHORT_SNAPSHOT);

  // The last block's count word, rewritten to -5: a block line is a P_ line ended
  // by a NUL, its count right after it (found from the end, past the binary words
  // that could look like one).
  size_t last_block = std::string::npos;
  for (size_t at = packed.rfind("\nP_"); at != std::string::npos && last_block == std::string::npos;
       at = packed.rfind("\nP_", at - 1)) {
    const size_t nul = packed.find('\0', at);
    const std::string line = packed.substr(at + 1, nul - at - 1);
    const bool block_line = nul != std::string::npos && (line == "P_ANGVEL 1;" || line == "P_ANGVEL 0;");
    if (block_line) last_block = nul + 1;
    if (at == 0) break;
  }
  ASSERT_NE(last_block, std::string::npos);
  ASSERT_GT(last_block, packed.size() - 3000);
  std::string corrupt = packed;
  corrupt.replace(last_block, 4, le32(-5));
  const std::string report = "Corrupt replay held.rpl: block count -5 at byte " + std::to_string(last_block) + "\n";

  // Nothing held, a limit inside a line, one inside the corrupt count word, the
  // whole file but its last byte.
  for (size_t limit : {size_t{0}, size_t{1000}, last_block + 2, packed.size() - 1}) {
    SCOPED_TRACE(limit);
    clear_recorded_frames(0);
    FILE *f = temp_stream(packed);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_replay_stream(f, "held.rpl", nullptr, limit), REPLAY_READ_OK);
    fclose(f);
    expect_same(whole, snapshot(SHORT_SNAPSHOT));

    f = temp_stream(corrupt);
    ASSERT_NE(f, nullptr);
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_replay_stream(f, "held.rpl", &status, limit), REPLAY_READ_REJECTED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
    EXPECT_EQ(as_printed(status), report);
    fclose(f);
    expect_same(whole, snapshot(SHORT_SNAPSHOT));
  }
}

// A stream that cannot go back (a pipe) reads when it is held whole; when its
// tail would have to be read again, the read is refused before anything changes.
TEST_F(ReplayFileTest, StreamThatCannotSeekIsReadWhenHeldWhole) {
  const std::string text = fixture_bytes("breaks_emote_cam_packed.rpl");
  write_bytes("replay/p.rpl", text);
  ASSERT_EQ(read_replay_file("replay/p.rpl"), 0);
  ASSERT_LT(get_game_state()->record_index, SHORT_SNAPSHOT);
  const ReplayState whole = snapshot(SHORT_SNAPSHOT);
  auto pipe_stream = [&text] {
    int fds[2];
    if (pipe(fds) != 0) return static_cast<FILE *>(nullptr);
    // The fixture fits the pipe's buffer, so it is written whole before the read.
    const bool written = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fds[1]);
    if (!written) {
      close(fds[0]);
      return static_cast<FILE *>(nullptr);
    }
    return fdopen(fds[0], "rb");
  };

  clear_recorded_frames(0);
  FILE *f = pipe_stream();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_replay_stream(f, "pipe.rpl"), REPLAY_READ_OK);
  fclose(f);
  expect_same(whole, snapshot(SHORT_SNAPSHOT));

  f = pipe_stream();
  ASSERT_NE(f, nullptr);
  LoadStatus status;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_replay_stream(f, "pipe.rpl", &status, 4096), REPLAY_READ_REJECTED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to read pipe.rpl at byte 4096\n");
  EXPECT_FALSE(status.ok);
  fclose(f);
  expect_same(whole, snapshot(SHORT_SNAPSHOT));
}

// The store is not cleared before a read: whatever an earlier recording left in
// the slots, the read gives the slots a read into an empty store gives, and the
// slots past the last one read are empty.
TEST_F(ReplayFileTest, ReadOverAFullStoreLeavesNoTraceOfIt) {
  const std::string text = fixture_bytes("breaks_emote_cam.rpl");
  write_bytes("replay/g.rpl", text);
  clear_recorded_frames(0);
  ASSERT_EQ(read_replay_file("replay/g.rpl"), 0);
  const ReplayState fresh = snapshot(SHORT_SNAPSHOT);
  const int filled = get_game_state()->record_index;
  ASSERT_GT(filled, 5);
  ASSERT_LT(filled, RECORDED_FRAME_COUNT);

  for (int i = 0; i < RECORDED_FRAME_COUNT; i++) {
    memset(static_cast<void *>(get_recorded_frame(i)), 0x5a, sizeof(RecordedFrame));
  }
  get_game_state()->record_index = RECORDED_FRAME_COUNT;
  get_game_state()->replay_index = 17;
  ASSERT_EQ(read_replay_file("replay/g.rpl"), 0);
  expect_same(fresh, snapshot(SHORT_SNAPSHOT));
  EXPECT_EQ(get_game_state()->record_index, filled);
  EXPECT_EQ(get_game_state()->replay_index, 0);
  const RecordedFrame empty{};
  for (int i = filled; i < RECORDED_FRAME_COUNT; i++) {
    ASSERT_EQ(memcmp(&recorded_frames[i], &empty, sizeof empty), 0) << i;
  }
}

// A replay read while another one dispatches (a script's match hook can load a
// replay) reads its own file, and the first read goes on with its own lines.
int nested_result;

TEST_F(ReplayFileTest, ReadStartedDuringADispatchKeepsBothFiles) {
  write_bytes("replay/outer.rpl", "NEWGAME 0;\nAUTHOR 0; outer\n");
  write_bytes("replay/inner.rpl", "AUTHOR 0; inner\n" + repeat("# " + std::string(200, 'x') + "\n", 20));
  // A first read leaves its memory for the next one, as in a running game.
  ASSERT_EQ(read_replay_file("replay/inner.rpl"), 0);
  nested_result = -1;
  replay_events.start_replay_game = [](RuleSet *) {
    nested_result = read_replay_file("replay/inner.rpl");
    EXPECT_STREQ(get_local_state()->replay_author, "inner");
  };
  EXPECT_EQ(read_replay_file("replay/outer.rpl"), 0);
  EXPECT_EQ(nested_result, 0);
  EXPECT_STREQ(get_local_state()->replay_author, "outer");
}

// ---- round trip ----

// Five turns: the joints swing in a pattern, fighter 0 grabs on turn 1, fighter 1
// loses a joint on turn 2 and fighter 0's knee fractures on turn 3.
void plan_round_trip(int turn) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, 1 + (turn * 5 + j * 3 + f * 7) % 4);
  }
  if (turn == 1) set_grip(0, BODY_L_HAND, GRIP_GRAB);
  if (turn == 2) break_joint(1, 4, 1);
  if (turn == 3) break_joint(0, 15, 2);
}
void round_trip_rules(RuleSet *r) {
  r->matchframes = 50;
  r->flags = RULE_FLAG_DISMEMBERMENT | RULE_FLAG_FRACTURE;
}

int whole(float v) { return static_cast<int>(v); }

std::vector<std::string> frame_lines(const std::string &text) {
  std::vector<std::string> out;
  bool in_frames = false;
  for (const std::string &l : lines_of(text)) {
    in_frames = in_frames || l.rfind("FRAME ", 0) == 0;
    if (in_frames) out.push_back(l);
  }
  return out;
}

// A headless match that a physics failure ended did not end by its rules: the
// driver says so rather than take its short recording for a whole match. The
// failure: fighter 0's head put where the collision's grid ends at frame 20, a
// state no route of the game lets through.
TEST_F(ReplayFileTest, AScriptedMatchThatAPhysicsFailureEndedDidNotEnd) {
  const MatchScript script{"", round_trip_rules, plan_round_trip, [](int frame) {
                             if (frame == 20) dBodySetPosition(players[0].body[BODY_HEAD], 1e30, 0, 0);
                           }};
  testing::internal::CaptureStderr();
  const int turns = play_scripted_match(script);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(turns, -1);
  EXPECT_EQ(get_game_state()->ended_by_failure, 1);
  EXPECT_EQ(get_game_state()->match_frame, 20);
}

// The file of a match the physics ended at frame 20 (its last good frame) is as long
// as it was played: its NEWGAME's match length is 20, not the rules' 50, and a
// "#FAILED 20" comment follows the win line. Played back, it stands at frame 20,
// ended without a result as the match stood, and never steps past it; saved again
// from there it is the same file. A reader that skips the comment, as older ones
// do, still stops at frame 20, ending the match there by its length.
TEST_F(ReplayFileTest, AFailedMatchsFileEndsAtItsLastGoodFrame) {
  const MatchScript script{"", round_trip_rules, plan_round_trip, [](int frame) {
                             if (frame == 20) dBodySetPosition(players[0].body[BODY_HEAD], 1e30, 0, 0);
                           }};
  testing::internal::CaptureStderr();
  ASSERT_EQ(play_scripted_match(script), -1);
  testing::internal::GetCapturedStderr();
  GameState *gs = get_game_state();
  ASSERT_EQ(gs->ended_by_failure, 1);
  const int last_good = gs->failure_frame;
  ASSERT_EQ(last_good, 20);
  ASSERT_EQ(write_replay("replay/failed.rpl", 0), 0);
  EXPECT_EQ(get_rules()->matchframes, 50) << "the rules in force stay";
  const std::string written = dir_.read_file("replay/failed.rpl");
  const std::vector<std::string> lines = lines_of(written);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[3].rfind("#WIN ", 0), 0u);
  EXPECT_EQ(lines[4], "#FAILED 20");
  RuleSet played = *get_rules();
  played.matchframes = last_good;
  const std::string newgame = format_newgame_line(0, &played);
  EXPECT_NE(written.find("\n" + newgame), std::string::npos) << written;
  int last_frame = -1;
  for (const std::string &l : frame_lines(written)) {
    if (l.rfind("FRAME ", 0) == 0) last_frame = std::max(last_frame, std::stoi(l.substr(6)));
  }
  EXPECT_GE(last_frame, 10) << "the second turn's frames";
  EXPECT_LE(last_frame, last_good);

  get_local_state()->replay_mode = 1;
  ASSERT_EQ(read_replay_file("replay/failed.rpl"), 0);
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(gs->failure_frame, last_good);
  EXPECT_EQ(get_rules()->matchframes, last_good);
  testing::internal::CaptureStderr();
  EXPECT_EQ(play_loaded_replay(), last_good);
  EXPECT_EQ(gs->match_frame, last_good);
  EXPECT_EQ(gs->result_frame, -1) << "no result: the match had none";
  for (int f = 0; f < MAX_FIGHTERS; f++) EXPECT_EQ(gs->winners[f], -1);
  for (int pass = 0; pass < POST_MATCH_FRAMES / 2; pass++) {
    ASSERT_TRUE(step_frame());
    ASSERT_EQ(gs->match_frame, last_good) << "standing, pass " << pass;
  }
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(write_replay("replay/failed2.rpl", 0), 0);
  const std::string again = dir_.read_file("replay/failed2.rpl");
  EXPECT_EQ(lines_of(again)[4], "#FAILED 20");
  EXPECT_NE(again.find("\n" + newgame), std::string::npos) << again;
  EXPECT_EQ(frame_lines(again), frame_lines(written));

  std::string older = written;
  older.erase(older.find("#FAILED 20\n"), strlen("#FAILED 20\n"));
  write_bytes("replay/older.rpl", older);
  ASSERT_EQ(read_replay_file("replay/older.rpl"), 0);
  EXPECT_EQ(gs->ended_by_failure, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(play_loaded_replay(), last_good);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gs->result_frame, last_good) << "ended by its length";
}

// Only a "#FAILED" comment with a whole frame a match can reach marks the file's
// match as ended by the physics; any other comment is only a comment.
TEST_F(ReplayFileTest, OnlyAWholeFrameWithinAMatchMarksAFailedMatch) {
  const struct {
    const char *line;
    int frame;  // -1: no mark
  } cases[] = {
      {"#FAILED 12\n", 12},       {"#FAILED 0\n", 0},          {"#FAILED 4096\n", 4096},
      {"#FAILED 7\r\n", 7},       {"#FAILED 4097\n", -1},      {"#FAILED -3\n", -1},
      {"#FAILED x\n", -1},        {"#FAILED 12abc\n", -1},     {"#FAILEDX 3\n", -1},
      {"#FAILED\t3\n", -1},       {"# FAILED 3\n", -1},        {"#FAILED 99999999999999999999\n", -1},
      {"#FAILED  3\n", -1},
  };
  GameState *gs = get_game_state();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    write_bytes("replay/mark.rpl", std::string(c.line) + "AUTHOR 0; kelm\n");
    gs->ended_by_failure = 1;
    gs->failure_frame = -5;
    ASSERT_EQ(read_replay_file("replay/mark.rpl"), 0);
    EXPECT_EQ(gs->ended_by_failure, c.frame >= 0 ? 1 : 0);
    if (c.frame >= 0) EXPECT_EQ(gs->failure_frame, c.frame);
  }
}

TEST_F(ReplayFileTest, ScriptedMatchRoundTrip) {
  const MatchScript script{"", round_trip_rules, plan_round_trip, nullptr};
  ASSERT_EQ(play_scripted_match(script), 5);
  const MatchOutcome live = capture_outcome();
  ASSERT_EQ(live.game_over, 1);
  ASSERT_EQ(live.result_frame, 50);
  ASSERT_EQ(live.break_state[1][4], 1);
  ASSERT_EQ(live.break_state[0][15], 2);
  ASSERT_EQ(write_replay("replay/rt.rpl", 0), 0);
  const std::string written = dir_.read_file("replay/rt.rpl");

  auto play_file = [&] {
    get_local_state()->replay_mode = 1;
    EXPECT_EQ(read_replay_file("replay/rt.rpl"), 0);
    EXPECT_GE(play_loaded_replay(), 0);
    return capture_outcome();
  };
  const MatchOutcome first = play_file();
  EXPECT_EQ(first.game_over, 1);
  EXPECT_EQ(first.result_frame, live.result_frame);
  EXPECT_EQ(first.result_type, live.result_type);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    EXPECT_EQ(first.winners[f], live.winners[f]);
    EXPECT_EQ(first.losers[f], live.losers[f]);
    EXPECT_EQ(whole(first.injury[f]), whole(live.injury[f]));
    EXPECT_EQ(whole(first.score[f]), whole(live.score[f]));
    for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(first.break_state[f][j], live.break_state[f][j]) << f << " " << j;
  }
  // Quaternions travel with six decimals and positions with eight, so the replayed
  // bodies drift a little from the live ones; this bounds the drift measured.
  double drift = 0.0;
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      for (int k = 0; k < 3; k++) drift = std::max(drift, std::fabs(first.pos[f][b][k] - live.pos[f][b][k]));
    }
  }
  RecordProperty("position_drift", std::to_string(drift));
  std::cout << "round trip: largest body position difference " << drift << "\n";
  EXPECT_LT(drift, 1e-3);

  // Playing the same file twice gives the same bits.
  const MatchOutcome second = play_file();
  EXPECT_EQ(memcmp(first.pos, second.pos, sizeof first.pos), 0);
  EXPECT_EQ(memcmp(first.injury, second.injury, sizeof first.injury), 0);
  EXPECT_EQ(memcmp(first.score, second.score, sizeof first.score), 0);

  // Writing the replay again gives the same frame lines.
  ASSERT_EQ(write_replay("replay/rt2.rpl", 0), 0);
  const std::vector<std::string> again = frame_lines(dir_.read_file("replay/rt2.rpl"));
  EXPECT_FALSE(again.empty());
  EXPECT_EQ(again, frame_lines(written));
}

// ---- values at the world bound ----

// Every body of both fighters flung past the bound after each frame, as a script's
// setters would (each direction its own): the setters hold the speeds and spins at
// the bound, and the frames record them there.
void fling_every_body(int frame) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      const double k = 1 + b + 7 * f + frame;
      const double v[3] = {3e4 * std::sin(k), -2e4 * std::cos(1.3 * k), 7e3 + 100 * k};
      const double w[3] = {-1e6 * std::cos(k), 2e5 + 1e3 * k, 3e5 * std::sin(2.1 * k)};
      set_body_linear_vel_within_bound(players[f].body[b], v);
      set_body_angular_vel_within_bound(players[f].body[b], w);
    }
  }
}

// The lengths of the velocity triples of a file's LINVEL or ANGVEL lines.
std::vector<double> velocity_lengths(const std::string &text, const std::string &word) {
  std::vector<double> out;
  for (const std::string &l : lines_of(text)) {
    if (l.rfind(word + " ", 0) != 0) continue;
    std::istringstream in(l.substr(l.find(';') + 1));
    double x, y, z;
    while (in >> x >> y >> z) out.push_back(std::hypot(x, y, z));
  }
  return out;
}

// A match whose bodies move at the world bound is written so that its file reads
// back within it: playing it cuts nothing and says nothing about the bound (its
// speeds and spins, written plainly with six places, read back a millionth past
// it), and the file read back writes the same frames again.
TEST_F(ReplayFileTest, AMatchAtTheBoundPlaysBackWithoutAWordAboutIt) {
  const MatchScript script{"", round_trip_rules, plan_round_trip, fling_every_body};
  ASSERT_GE(play_scripted_match(script), 1);
  ASSERT_EQ(write_replay("replay/bound.rpl", 0), 0);
  const std::string written = dir_.read_file("replay/bound.rpl");
  const std::vector<double> speeds = velocity_lengths(written, "LINVEL");
  const std::vector<double> spins = velocity_lengths(written, "ANGVEL");
  ASSERT_GT(speeds.size(), 2u * NUM_BODIES);
  EXPECT_NEAR(*std::max_element(speeds.begin(), speeds.end()), MAX_LINEAR_SPEED, 1e-5) << "at the bound";
  EXPECT_LE(*std::max_element(speeds.begin(), speeds.end()), MAX_LINEAR_SPEED);
  EXPECT_NEAR(*std::max_element(spins.begin(), spins.end()), MAX_ANGULAR_SPEED, 1e-4);
  EXPECT_LE(*std::max_element(spins.begin(), spins.end()), MAX_ANGULAR_SPEED);

  testing::internal::CaptureStderr();
  get_local_state()->replay_mode = 1;
  EXPECT_EQ(read_replay_file("replay/bound.rpl"), 0);
  EXPECT_GE(play_loaded_replay(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("world bound"), std::string::npos) << said;

  ASSERT_EQ(write_replay("replay/bound2.rpl", 0), 0);
  EXPECT_EQ(frame_lines(dir_.read_file("replay/bound2.rpl")), frame_lines(written));
}

}  // namespace
