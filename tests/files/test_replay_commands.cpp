// The replay column: what each replay line does to the recorded frames, the names,
// the rules of the coming game and the camera keyframes, and what it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "replay_test_env.h"
#include "sim/placement.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/world_writes.h"

namespace {

using ReplayCommandsTest = ReplayTest;

RecordedFrame &slot(int i) { return recorded_frames[i]; }

TEST_F(ReplayCommandsTest, ColumnHoldsExactlyTheReplayWords) {
  const std::set<std::string> expected = {
      "NEWGAME", "FIGHT", "FIGHTNAME", "AUTHOR", "VERSION", "CAM", "EPOS", "EQAT", "EANGVEL", "ELINVEL",
      "P_QAT", "P_POS", "P_ANGVEL", "P_LINVEL", "P_ENV", "QAT", "POS", "HINGEFMAX", "HINGEVEL", "ANGVEL",
      "LINVEL", "CRUSH", "FRACT", "GRAB", "GRIP", "JOINT", "TEAMS", "ENGAGE", "BOUT", "FRAME", "EMOTE",
      "BODCOL", "GRADCOL1", "GRADCOL2", "TRAILCOL", "ITEM", "DECAL", "TEXT", "RPG", "RPG_STRENGTH",
      "RPG_SPEED", "RPG_DM_THRESH"};
  std::set<std::string> found;
  for (const NetCommand *row = net_command_table; row->name; row++) {
    if (row->replay) found.insert(row->name);
  }
  EXPECT_EQ(found, expected);
}

// A frame's lines fill the slot its FRAME line chose; a slot in which nothing
// counted yet is reused; GRIP counts for nothing.
TEST_F(ReplayCommandsTest, SlotsFillAsTheLinesArrive) {
  ASSERT_EQ(get_game_state()->num_players, 2);
  feed({"FRAME 10; 5 6 7 8\n", "FRAME 10; 9 9\n", "GRIP 0; 1 1\n", "FRAME 11; 0 0\n", "CRUSH 1; 3 25 4\n",
        "FRAME 12; 1 1\n"});
  const RecordedFrame &s0 = slot(0);
  EXPECT_EQ(s0.frame, 11);
  EXPECT_EQ(s0.injury[0], 0.0f);
  EXPECT_EQ(s0.injury[1], 0.0f);
  EXPECT_EQ(s0.score[0], 7.0f);
  EXPECT_EQ(s0.score[1], 8.0f);
  EXPECT_EQ(s0.grip_l[0], 1);
  EXPECT_EQ(s0.grip_r[0], 1);
  EXPECT_EQ(s0.count[0], 0);
  EXPECT_EQ(s0.count[1], 1);
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(s0.break_event[1][j], j == 3 || j == 4 ? 1 : 0) << j;
  EXPECT_EQ(s0.flags[1], REC_CRUSH);
  EXPECT_EQ(slot(1).frame, 12);
  EXPECT_EQ(slot(1).injury[0], 1.0f);
  EXPECT_EQ(replay_read_cursor(), 1);
  EXPECT_EQ(replay_last_frame_number(), 12);
}

TEST_F(ReplayCommandsTest, FrameLinesMoveOnOnlyFromASlotWithData) {
  feed({"FRAME 5; 0 0\n", "FRAME 6; 0 0\n"});
  EXPECT_EQ(replay_read_cursor(), 0);
  EXPECT_EQ(slot(0).frame, 6);
  feed({"POS 0; 1 2 3\n", "FRAME 7; 0 0\n"});
  EXPECT_EQ(replay_read_cursor(), 1);
  EXPECT_EQ(slot(0).pos[0][0][2], 3.0);
  EXPECT_EQ(slot(0).flags[0], REC_POS);
  // Scores are read only when text follows the injuries before the line end.
  feed({"FRAME 8; 4 5\r\n"});
  EXPECT_EQ(slot(1).injury[1], 5.0f);
  EXPECT_EQ(slot(1).score[0], 0.0f);
}

TEST_F(ReplayCommandsTest, CursorStaysOnTheLastSlot) {
  for (int f = 0; f < RECORDED_FRAME_COUNT + 2; f++) {
    const std::string frame = "FRAME " + std::to_string(f) + "; 0 0\n";
    feed({frame.c_str(), "JOINT 0; 1 1\n"});
  }
  EXPECT_EQ(replay_read_cursor(), RECORDED_FRAME_COUNT - 1);
  EXPECT_EQ(slot(RECORDED_FRAME_COUNT - 2).frame, RECORDED_FRAME_COUNT - 2);
  // Frames 4095, 4096 and 4097 all landed in the last slot; the last one stays.
  EXPECT_EQ(slot(RECORDED_FRAME_COUNT - 1).frame, RECORDED_FRAME_COUNT + 1);
  EXPECT_EQ(slot(RECORDED_FRAME_COUNT - 1).count[0], 3);
}

TEST_F(ReplayCommandsTest, CamLinesStoreKeyframesInRange) {
  testing::internal::CaptureStderr();
  feed({"CAM 0x14; 1 2 3 4 5 6\n", "CAM 4198; 7 8\n", "CAM 4199; 1 1 1 1 1 1\n", "CAM -1; 1 1 1 1 1 1\n",
        "CAM 20; 9 9 9 9 9 9\n"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid keyframe 4199\ninvalid keyframe -1\n");
  EXPECT_EQ(camera_keyframes[0].frame, 20);
  // The same frame replaces its keyframe.
  EXPECT_EQ(camera_keyframes[0].target[0], 9.0f);
  EXPECT_EQ(camera_keyframes[1].frame, 4198);
  EXPECT_EQ(camera_keyframes[1].target[1], 8.0f);
  EXPECT_EQ(camera_keyframes[1].position[0], 0.0f);  // missing values read as 0
  EXPECT_EQ(camera_keyframes[2].used, 0);
}

TEST_F(ReplayCommandsTest, KeyframeStoreHoldsExactly4198) {
  const float t[3] = {1, 2, 3};
  for (int f = 0; f < CAMERA_KEYFRAME_SLOTS; f++) set_camera_keyframe(f + 1, t, t);
  EXPECT_EQ(camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1].frame, CAMERA_KEYFRAME_SLOTS);
  testing::internal::CaptureStderr();
  set_camera_keyframe(0, t, t);  // a full store drops it silently
  const float u[3] = {5, 5, 5};
  set_camera_keyframe(7, u, u);  // a stored frame is still replaced
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(camera_keyframes[0].frame, 1);
  EXPECT_EQ(camera_keyframes[6].target[0], 5.0f);
}

TEST_F(ReplayCommandsTest, WordsWithoutAReplayHandlerAreSilentUnknownOnesReported) {
  testing::internal::CaptureStderr();
  feed({"SAY 0;hi\n", "READY 1\n", "DESC 0;x\n"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  feed({" #x 1\n", "RTGHOST 1;\n"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "parse_cmd no op found  #x 1\nparse_cmd no op found RTGHOST 1;\n");
}

TEST_F(ReplayCommandsTest, NamesTitlesAndVersion) {
  const std::string long_name(40, 'n');
  const std::string bout = "BOUT 1;   " + long_name + " tail\n";
  testing::internal::CaptureStderr();
  feed({"VERSION 11\n", "FIGHTNAME 0;  Grand final \n", "AUTHOR 0;\tme\n", "BOUT 0; kelm\n", bout.c_str(),
        "BOUT 2; someone \n"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "BOUT parameter out of range (2 ; \"someone\")\n");
  const LocalState *ls = get_local_state();
  EXPECT_EQ(ls->mod_version, 11);
  EXPECT_STREQ(ls->fight_name, "Grand final");
  EXPECT_STREQ(ls->replay_author, "me");
  EXPECT_STREQ(players[0].name, "kelm");
  EXPECT_EQ(std::string(players[1].name), long_name.substr(0, NAME_SIZE - 1));
  EXPECT_STRNE(players[2].name, "someone");

  feed({"FIGHT 0; title ann bob\n"});
  EXPECT_STREQ(ls->fight_name, "title");
  EXPECT_STREQ(players[0].name, "ann");
  EXPECT_STREQ(players[1].name, "bob");
}

TEST_F(ReplayCommandsTest, PerFighterLinesOutsideTheRecordedFightersWriteNothing) {
  const RecordedFrame before = slot(0);
  feed({"POS 2; 1 1 1\n", "QAT -1; 1 1 1 1\n", "JOINT 5; 1 1\n", "CRUSH 2; 1\n", "GRIP 3; 1 1\n",
        "EMOTE 2;hello\n", "GRAB 2; 1 1 0 1 1 1 1\n"});
  EXPECT_EQ(memcmp(&before, &slot(0), sizeof before), 0);
}

TEST_F(ReplayCommandsTest, JointAndBreakListsStopAtTwentyAndSkipBadJoints) {
  // 21 pairs: the 21st (joint 0) is not read; joints 20 and -1 are not written.
  std::string joint = "JOINT 0;";
  for (int j = 19; j >= 2; j--) {
    joint += ' ';
    joint += std::to_string(j);
    joint += " 2";
  }
  joint += " 20 3 -1 4 0 1\n";
  std::string crush = "CRUSH 1;";
  for (int i = 0; i < 20; i++) crush += " 7";
  crush += " 9\n";
  feed({joint.c_str(), crush.c_str(), "FRACT 1; -1 20 19\n"});
  const RecordedFrame &s = slot(0);
  EXPECT_EQ(s.joint_state[0][0], 0);
  EXPECT_EQ(s.joint_state[0][19], 2);
  EXPECT_EQ(s.joint_state[0][2], 2);
  EXPECT_EQ(s.joint_state[0][1], 0);
  EXPECT_EQ(s.break_event[1][7], 1);
  EXPECT_EQ(s.break_event[1][9], 0);
  EXPECT_EQ(s.break_event[1][19], 2);
  EXPECT_EQ(s.flags[1], REC_CRUSH | REC_FRACT);
  EXPECT_EQ(s.count[0], 1);
  EXPECT_EQ(s.count[1], 2);
}

// A block through the dispatcher: the text line first, then the block with its
// count word in host order and its values little-endian.
std::vector<uint32_t> make_block(std::initializer_list<double> values, int count_override = 0) {
  std::vector<uint32_t> block;
  block.push_back(count_override ? static_cast<uint32_t>(count_override) : static_cast<uint32_t>(values.size() + 1));
  for (double v : values) block.push_back(static_cast<uint32_t>(static_cast<int32_t>(v * 1000000.0)));
  return block;
}

void feed_block(const char *text, std::vector<uint32_t> block) {
  NetReader reader{};
  std::string line = text;
  parse_cmd(NET_READER_REPLAY, line.data(), &reader);
  ASSERT_EQ(reader.block_pending, 1);
  parse_cmd(NET_READER_REPLAY, reinterpret_cast<char *>(block.data()), &reader);
  EXPECT_EQ(reader.block_pending, 0);
}

TEST_F(ReplayCommandsTest, PackedBodyBlocksFillWhatTheyHoldAndNoMore) {
  slot(0).pos[1][0][0] = 42.0;
  feed_block("P_POS 1;", make_block({}));  // a count of 1: no values, still an item
  EXPECT_EQ(slot(0).pos[1][0][0], 42.0);
  EXPECT_EQ(slot(0).count[1], 1);
  EXPECT_EQ(slot(0).flags[1], REC_POS);

  std::vector<uint32_t> big = make_block({});
  for (int i = 0; i < 100; i++) big.push_back(static_cast<uint32_t>((i + 1) * 1000000));
  big[0] = 101;
  feed_block("P_LINVEL 0;", big);
  EXPECT_EQ(slot(0).linvel[0][0][0], 1.0);
  EXPECT_EQ(slot(0).linvel[0][20][2], 63.0);

  feed_block("P_QAT 0;", make_block({0.5, -0.25, 0.125}));
  EXPECT_EQ(slot(0).quat[0][0][1], -0.25);
  EXPECT_EQ(slot(0).flags[0], REC_LINVEL | REC_QAT);
}

// Movable objects are counted over all 128 object numbers, the first 16 of them, as
// the recorder and playback count them: objects 3 and 20 take slots 0 and 1.
TEST_F(ReplayCommandsTest, EnvironmentLinesFillTheMovableObjectsSlots) {
  WorldDef *def = get_world_def();
  for (int i : {3, 5, 20}) {
    EnvObjectDef &o = def->objects[i];
    o.defined = 1;
    DefinitionWriter::set(&o, o.flag, i == 5 ? FLAG_STATIC : 0);
  }
  std::vector<uint32_t> block = make_block({});
  for (int i = 0; i < 3 * PACKED_OBJECT_WORDS; i++) block.push_back(static_cast<uint32_t>(i * 1000000));
  block[0] = static_cast<uint32_t>(block.size());
  feed_block("P_ENV 0;", block);
  EXPECT_EQ(slot(0).env_present, 1);
  EXPECT_EQ(slot(0).env_pos[0][0], 0.0);
  EXPECT_EQ(slot(0).env_quat[0][0], 3.0);
  EXPECT_EQ(slot(0).env_pos[1][0], 13.0);
  EXPECT_EQ(slot(0).env_linvel[1][2], 25.0);
  EXPECT_EQ(slot(0).env_pos[2][0], 0.0);  // a third object's values have no object

  feed({"EPOS 0; 1 2 3 4 5 6 7 8 9\n", "EQAT 0; 1 0 0 0\n"});
  EXPECT_EQ(slot(0).env_pos[1][2], 6.0);
  EXPECT_EQ(slot(0).env_pos[2][0], 0.0);
  EXPECT_EQ(slot(0).env_quat[1][0], 0.0);  // values missing from the line read as 0
}

TEST_F(ReplayCommandsTest, GrabEmoteAndRpgLines) {
  feed({"GRAB 1; 5 6 1 8 0.5 1.5 2.5\n", "GRAB 1; 1 1 2 1 1 1 1\n", "EMOTE 0;  hello there  \n",
        "RPG 1;110 100 95 150 400 120\n", "RPG_STRENGTH 0; 1.5 2.5 3 4 5\n", "RPG_DM_THRESH 1; 010 x 30\n"});
  const GrabRecord &g = players[1].replay_grab[1];
  EXPECT_EQ(g.carried[0], 5);
  EXPECT_EQ(g.carried[1], 6);
  EXPECT_EQ(g.carried[2], 8);
  EXPECT_EQ(g.anchor[2], 2.5);
  EXPECT_EQ(g.valid, 1);
  EXPECT_STREQ(slot(0).emote[0], "hello there");
  EXPECT_EQ(slot(0).flags[0], REC_EMOTE);
  EXPECT_EQ(get_rpg_record(1)->x, 110);
  EXPECT_EQ(get_rpg_record(1)->strength, 120);
  EXPECT_EQ(rpg_joint_entry(0, 1)->strength, 2.5f);
  EXPECT_EQ(rpg_joint_entry(0, 5)->strength, 0.0f);
  EXPECT_EQ(rpg_joint_entry(1, 0)->dismember_threshold, 10);
  EXPECT_EQ(rpg_joint_entry(1, 1)->dismember_threshold, 0);
  EXPECT_EQ(rpg_joint_entry(1, 2)->dismember_threshold, 30);
}

// TEAMS and ENGAGE fill the pending rules that NEWGAME starts the game with.
TEST_F(ReplayCommandsTest, NewgameStartsTheGameWithTheLinesBeforeIt) {
  RuleSet rules;
  memset(static_cast<void *>(&rules), 0, sizeof rules);
  apply_rule_preset(0, &rules);
  rules.matchframes = 70;
  const std::string newgame = format_newgame_line(0, &rules);
  get_local_state()->replay_mode = 1;  // as while a replay is read: its rules are kept
  feed({"TEAMS 2;0 1\n", "ENGAGE 1; 0.5 1.5 0 0 0 90\n", newgame.c_str()});
  EXPECT_EQ(has_pending_game_rules(), 0);
  EXPECT_EQ(get_rules()->matchframes, 70);
  EXPECT_EQ(get_rules()->engage_explicit, 1);
  EXPECT_FLOAT_EQ(get_rules()->engageplayerpos[1][1], 1.5f);
  // The team numbers stay; the number of teams is the NEWGAME line's own.
  EXPECT_EQ(get_rules()->team[1], 1);
  // A negative fighter count is no team line.
  feed({"TEAMS -1;\n"});
  EXPECT_EQ(pending_game_rules()->numplayers, 0);
}

// A NEWGAME line naming a mod that may not become a path is reported exactly as one
// naming a missing mod, on stderr and in the chat; the built-in world is played.
TEST_F(ReplayCommandsTest, NewgameNamingAnUnsafeModReportsItAsAMissingOne) {
  const auto start_game_on = [this](const std::string &mod) {
    reset_simulation();
    start_afresh();
    RuleSet rules;
    memset(static_cast<void *>(&rules), 0, sizeof rules);
    apply_rule_preset(0, &rules);
    n_strncpyz(rules.mod, mod.c_str(), RULE_TEXT_SIZE);
    const std::string newgame = format_newgame_line(0, &rules);
    EXPECT_NE(newgame.find(" " + mod + " "), std::string::npos) << newgame;
    get_local_state()->replay_mode = 1;
    testing::internal::CaptureStderr();
    feed({newgame.c_str()});
    std::vector<std::string> out = lines_starting_with(testing::internal::GetCapturedStderr(), "Unable");
    for (const std::string &line : take_chat()) out.push_back("chat " + line);
    EXPECT_EQ(get_world_def()->bodies[0], get_default_world_def()->bodies[0]) << mod;
    return out;
  };
  const auto reports_for = [](const std::string &mod) {
    return std::vector<std::string>{"Unable to open mod data/mod/" + mod,
                                    "chat 4:Unable to open mod data/mod/" + mod,
                                    "chat 4:Unable to load mod " + mod};
  };
  ASSERT_EQ(start_game_on("missing.kmm"), reports_for("missing.kmm"));
  for (const char *mod : {"../x.kmm", "/etc/passwd", "a/../b.kmm", ".hidden", "sub//x.kmm"}) {
    EXPECT_EQ(start_game_on(mod), reports_for(mod));
  }
}

// An ENGAGE line whose position is no number places nobody, before or after the
// other fighter's sound line: the game starts with the computed placement.
TEST_F(ReplayCommandsTest, EngageLineWithAPositionThatIsNoNumberLeavesThePlacementComputed) {
  RuleSet rules;
  memset(static_cast<void *>(&rules), 0, sizeof rules);
  apply_rule_preset(0, &rules);
  const std::string newgame = format_newgame_line(0, &rules);
  const auto head_after = [&](std::initializer_list<const char *> engage) {
    reset_simulation();
    start_afresh();
    get_local_state()->replay_mode = 1;
    for (const char *line : engage) feed({line});
    feed({newgame.c_str()});
    const dReal *p = dBodyGetPosition(players[0].body[BODY_HEAD]);
    return std::vector<double>{p[0], p[1], p[2], static_cast<double>(get_rules()->engage_explicit)};
  };
  const std::vector<double> computed = head_after({});
  const std::vector<double> placed = head_after({"ENGAGE 0; 0.5 1.5 0 0 0 0\n", "ENGAGE 1; 0 -1 0 0 0 0\n"});
  ASSERT_NE(placed, computed);
  for (const char *bad : {"ENGAGE 0; nan 1.5 0 0 0 0\n", "ENGAGE 0; 0.5 inf 0 0 0 0\n"}) {
    SCOPED_TRACE(bad);
    std::vector<double> got = head_after({bad, "ENGAGE 1; 0 -1 0 0 0 0\n"});
    EXPECT_EQ(got[3], ENGAGE_REFUSED);
    got[3] = 0;
    EXPECT_EQ(got, computed);
    got = head_after({"ENGAGE 1; 0 -1 0 0 0 0\n", bad});
    got[3] = 0;
    EXPECT_EQ(got, computed);
  }
}

}  // namespace
