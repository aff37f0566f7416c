// Body-state lines: the text lines and their bounds for exploded bodies, the block
// twins byte by byte and read back through the replay reader, the environment line
// and block at the 39-object capacity, staged single-body lines, attribute readers
// and the physics dump.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/replay_file.h"
#include "files/state_lines.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/recorded_frame.h"
#include "sim/records.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "sim/world_writes.h"
#include "support/test_env.h"

namespace {

// The buffers one build fills for one fighter. The four lengths start at -1, so a call that leaves
// them unset differs from one that reports 0; build never passes them on, and only build_blocks
// can change them.
struct Lines {
  char angvel[STATE_LINE_SIZE], qat[STATE_LINE_SIZE], pos[STATE_LINE_SIZE], linvel[STATE_LINE_SIZE];
  char crush[STATE_LINE_SIZE], fract[STATE_LINE_SIZE], hingevel[STATE_LINE_SIZE], hingefmax[STATE_LINE_SIZE];
  char joint[STATE_LINE_SIZE], grip[STATE_LINE_SIZE];
  int angvel_length = -1, qat_length = -1, pos_length = -1, linvel_length = -1;

  int build(int player) {
    return build_state_lines(player, angvel, qat, pos, linvel, crush, fract, hingevel, hingefmax, joint, grip);
  }
  int build_blocks(int player) {
    // Only these four lines come with a length: as blocks they hold zero bytes, so strlen would
    // stop at the NUL after the header. The other six stay plain text in both builds.
    return build_block_state_lines(player, angvel, qat, pos, linvel, crush, fract, hingevel, hingefmax, joint,
                                   grip, &angvel_length, &qat_length, &pos_length, &linvel_length);
  }
};

// The numbers after the semicolon of a text line.
std::vector<double> values_of(const char *line) {
  // A line without a semicolon gives an empty list. Words are split on whitespace, the final
  // newline included, and std::stod throws on a word that does not start with a number, so a
  // malformed value fails the calling test instead of being skipped.
  std::vector<double> out;
  const char *semi = strchr(line, ';');
  if (!semi) return out;
  std::istringstream in(semi + 1);
  for (std::string word; in >> word;) out.push_back(std::stod(word));
  return out;
}

// Puts the word together from unsigned bytes, lowest first, so it reads the same on any host and
// at offsets that are not multiples of four, such as 9. 125000 is 0x0001E848, stored as 48 E8 01
// 00; with signed chars the E8 would spread its sign over the higher bytes.
int32_t word_at(const char *block, int byte) {
  const auto *b = reinterpret_cast<const unsigned char *>(block + byte);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// The helpers write straight into the shared fighters and the live world definition, so a test
// calls them before it builds a line and reads the result from those same globals.
class StateLinesTest : public SimTest {
 protected:
  // Body b of fighter 0 at (b + 0.125, -b - 0.5, 0.25 b), linear velocity (b, 2, -3),
  // angular velocity (0.5, b, 0).
  static void place_fighter_0() {
    // The positions are multiples of 1/8, exact in binary and in six or eight decimals alike, so
    // the text can be compared for equality. Numbers that change with b show a body written in
    // another's place.
    for (int b = 0; b < NUM_BODIES; b++) {
      dBodyID body = players[0].body[b];
      dBodySetPosition(body, b + 0.125, -b - 0.5, 0.25 * b);
      dBodySetLinearVel(body, b, 2, -3);
      dBodySetAngularVel(body, 0.5, b, 0);
    }
  }
  // n movable boxes in the live definition (object k at x = k), built.
  static void make_objects(int n) {
    WorldDef *def = get_world_def();
    for (int i = 0; i < n; i++) {
      DefinitionWriter::copy(&def->objects[i], EnvObjectDef{.defined = 1,
                                                           .shape = 1,
                                                           .pos = {static_cast<double>(i), 0, 5},
                                                           .sides = {0.2, 0.2, 0.2},
                                                           .mass = 1,
                                                           .visible = 1});
    }
    create_env_objects();
    // The bodies exist only after create_env_objects. They are then moved from x = i to x = i +
    // 0.5 and given a speed, so a line filled from the definition instead of the live bodies would
    // show the wrong numbers.
    for (int i = 0; i < n; i++) {
      dBodySetPosition(get_env_object(i)->body, i + 0.5, -1.25, 2);
      dBodySetLinearVel(get_env_object(i)->body, 0, 0, -i);
    }
  }
};

TEST_F(StateLinesTest, TextLinesCarryTheFightersState) {
  place_fighter_0();
  Player &p = players[0];
  // Break state 1 puts a joint in the CRUSH line and 2 puts it in the FRACT line, so joints 3 and
  // 7 come out in the first and 5 in the second.
  p.joint_state[3].break_state = 1;
  p.joint_state[7].break_state = 1;
  p.joint_state[5].break_state = 2;
  // The JOINT line holds pairs of joint number and move, and joints left alone do not appear:
  // joint 2 at 1 and joint 10 at 4 give "2 1 10 4".
  p.joint_move[2] = 1;
  p.joint_move[10] = 4;
  p.grip[0] = 1;
  p.grip[1] = 2;
  dJointSetHingeParam(p.joint[0], dParamFMax, 12.5);
  dJointSetHingeParam(p.joint[0], dParamVel, -3.25);

  Lines l;
  ASSERT_EQ(l.build(0), 0);
  EXPECT_EQ(std::string(l.pos).substr(0, 43), "POS 0; 0.12500000 -0.50000000 0.00000000 1.");
  EXPECT_STREQ(l.crush, "CRUSH 0; 3 7\n");
  EXPECT_STREQ(l.fract, "FRACT 0; 5\n");
  EXPECT_STREQ(l.joint, "JOINT 0; 2 1 10 4\n");
  EXPECT_STREQ(l.grip, "GRIP 0;1 2\n");
  EXPECT_EQ(std::string(l.hingefmax).substr(0, 21), "HINGEFMAX 0; 12.5000 ");
  EXPECT_EQ(std::string(l.hingevel).substr(0, 20), "HINGEVEL 0; -3.2500 ");

  // The counts follow from 21 bodies and 20 joints: three numbers a body make 63, four for a
  // rotation make 84, and a hinge line has one number a joint.
  const struct {
    const char *line, *word;
    size_t values;
  } shapes[] = {{l.pos, "POS 0;", 63},    {l.qat, "QAT 0;", 84},           {l.linvel, "LINVEL 0;", 63},
                {l.angvel, "ANGVEL 0;", 63}, {l.hingefmax, "HINGEFMAX 0;", 20}, {l.hingevel, "HINGEVEL 0;", 20}};
  for (const auto &s : shapes) {
    SCOPED_TRACE(s.word);
    const std::string line = s.line;
    EXPECT_EQ(line.rfind(s.word, 0), 0u);
    EXPECT_EQ(line.back(), '\n');
    // The first newline must also be the last character, so one message stays one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(values_of(s.line).size(), s.values);
  }
  const std::vector<double> pos = values_of(l.pos);
  const std::vector<double> lin = values_of(l.linvel);
  const std::vector<double> ang = values_of(l.angvel);
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_DOUBLE_EQ(pos[3 * b], b + 0.125);
    EXPECT_DOUBLE_EQ(pos[3 * b + 1], -b - 0.5);
    EXPECT_DOUBLE_EQ(lin[3 * b], b);
    EXPECT_DOUBLE_EQ(ang[3 * b + 1], b);
  }
  // Eight decimals in QAT as in POS.
  EXPECT_NE(std::string(l.qat).find(" 1.00000000 0.00000000"), std::string::npos);
}

TEST_F(StateLinesTest, ExplodedBodiesKeepEveryLineWithinItsBuffer) {
  // The six values repeat over the 21 bodies, so bodies 0 to 5 show each of them once and body 6
  // starts again with 1e300.
  const double wild[] = {1e300, -1e300, NAN, INFINITY, -INFINITY, 123456789012.5};
  for (int b = 0; b < NUM_BODIES; b++) {
    const double v = wild[b % 6];
    dBodySetPosition(players[1].body[b], v, v, v);
    dBodySetLinearVel(players[1].body[b], v, v, v);
    dBodySetAngularVel(players[1].body[b], v, v, v);
  }
  for (dJointID hinge : players[1].joint) dJointSetHingeParam(hinge, dParamFMax, dInfinity);
  Lines l;
  ASSERT_EQ(l.build(1), 0);
  for (const char *line : {l.pos, l.linvel, l.angvel, l.qat, l.hingefmax}) {
    // strnlen stops at the buffer's size, so a line without its NUL fails the next check instead
    // of being read past its end.
    const size_t n = strnlen(line, STATE_LINE_SIZE);
    ASSERT_LT(n, static_cast<size_t>(STATE_LINE_SIZE));
    EXPECT_EQ(line[n - 1], '\n');
  }
  const std::vector<double> pos = values_of(l.pos);
  ASSERT_EQ(pos.size(), 63u);
  // Each body takes three numbers, so index 3 * b is body b's x: 0 is 1e300, 3 is -1e300, 9 is
  // infinity and 15 is 123456789012.5. All are held to the bound with their sign kept.
  EXPECT_DOUBLE_EQ(pos[0], STATE_TEXT_BOUND);
  EXPECT_DOUBLE_EQ(pos[3], -STATE_TEXT_BOUND);
  EXPECT_DOUBLE_EQ(pos[6], 0);  // NaN
  EXPECT_DOUBLE_EQ(pos[9], STATE_TEXT_BOUND);
  EXPECT_DOUBLE_EQ(pos[15], STATE_TEXT_BOUND);
  EXPECT_EQ(values_of(l.hingefmax).size(), 20u);
  EXPECT_DOUBLE_EQ(values_of(l.hingefmax)[0], STATE_TEXT_BOUND);
}

// Bodies moving at the world bound (a script's setters hold them there) are sent
// as the receiver keeps them: every speed and spin of the lines reads back within
// its bound, where eight places alone read back a little past it.
TEST_F(StateLinesTest, SpeedsAtTheBoundReadBackWithinIt) {
  // Each vector has to start at least as long as its bound. The setters then cut it to that
  // length; a shorter one would stay short and fail the length check below.
  for (int b = 0; b < NUM_BODIES; b++) {
    const double v[3] = {3e4 * std::sin(b + 1.0), -2e4 * std::cos(1.3 * b), 7e3 + 100 * b};
    const double w[3] = {-1e6 * std::cos(b + 1.0), 2e5 + 1e3 * b, 3e5 * std::sin(2.1 * b)};
    set_body_linear_vel_within_bound(players[0].body[b], v);
    set_body_angular_vel_within_bound(players[0].body[b], w);
  }
  Lines l;
  ASSERT_EQ(l.build(0), 0);
  const struct {
    const char *line;
    double bound;
  } lines[] = {{l.linvel, MAX_LINEAR_SPEED}, {l.angvel, MAX_ANGULAR_SPEED}};
  for (const auto &line : lines) {
    const std::vector<double> v = values_of(line.line);
    ASSERT_EQ(v.size(), 63u);
    for (int b = 0; b < NUM_BODIES; b++) {
      // The length is measured on the values as read, before cut_vector_length gets the triple.
      // Its false result means there was nothing to shorten, which is the stricter check: the
      // tolerance above would let a tiny excess through.
      double triple[3] = {v[3 * b], v[3 * b + 1], v[3 * b + 2]};
      EXPECT_NEAR(std::hypot(triple[0], triple[1], triple[2]), line.bound, line.bound * 1e-9) << b;
      EXPECT_FALSE(cut_vector_length(triple, line.bound)) << line.line;
    }
  }
}

TEST_F(StateLinesTest, BlockLinesHaveTheirFramingAndLengths) {
  place_fighter_0();
  // Body 1 tries the limits of the fixed-point words, which hold millionths: 3000 would need
  // 3000000000, more than an int32 holds.
  dBodySetPosition(players[0].body[1], 3000, -1e300, NAN);
  Lines l;
  ASSERT_EQ(l.build_blocks(0), 0);
  const struct {
    const char *block, *text;
    int length, expected, count;
  } cases[] = {{l.pos, "P_POS 0;", l.pos_length, 266, 64},
               {l.qat, "P_QAT 0;", l.qat_length, 350, 85},
               {l.linvel, "P_LINVEL 0;", l.linvel_length, 269, 64},
               {l.angvel, "P_ANGVEL 0;", l.angvel_length, 269, 64}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.length, c.expected);
    EXPECT_STREQ(c.block, c.text);  // ends at its NUL
    // A block is the header text, its NUL, a count word, the values and a newline. The count
    // includes its own word, so 63 values give 64. For P_POS the header and NUL take 9 bytes, the
    // words 4 * 64 = 256 and the newline 1, which makes 266.
    const int at = static_cast<int>(strlen(c.text)) + 1;
    EXPECT_EQ(word_at(c.block, at), c.count);
    EXPECT_EQ(at + 4 * c.count + 1, c.length);
    EXPECT_EQ(c.block[c.length - 1], '\n');
  }
  // Skips the 9 header bytes and the 4 of the count. Body 0 fills the next three words, so body 1
  // starts 12 bytes further on.
  const int v = 9 + 4;  // first value of P_POS
  EXPECT_EQ(word_at(l.pos, v), 125000);
  EXPECT_EQ(word_at(l.pos, v + 4), -500000);
  // Beyond the int32 range the fixed-point word saturates; NaN is 0.
  EXPECT_EQ(word_at(l.pos, v + 12), INT_MAX);
  EXPECT_EQ(word_at(l.pos, v + 16), INT_MIN);
  EXPECT_EQ(word_at(l.pos, v + 20), 0);
  // The text lines beside the blocks are the same as the text builder's.
  EXPECT_STREQ(l.grip, "GRIP 0;0 0\n");
  // A listed joint brings its own leading blank, so with none broken nothing stands between the
  // semicolon and the newline.
  EXPECT_STREQ(l.crush, "CRUSH 0;\n");
}

TEST_F(StateLinesTest, BlocksReadBackThroughTheReplayReader) {
  place_fighter_0();
  // Already of length 1 (0.64 + 0.36), so normalising it does not change the rotation to be
  // compared.
  const dQuaternion q = {0.8, 0.6, 0, 0};
  dBodySetQuaternion(players[0].body[4], q);
  Lines l;
  ASSERT_EQ(l.build_blocks(0), 0);
  // The length must be passed: built from the pointer alone, the string would end at the NUL after
  // the header.
  std::string file(l.pos, static_cast<size_t>(l.pos_length));
  file.append(l.qat, static_cast<size_t>(l.qat_length));
  file.append(l.linvel, static_cast<size_t>(l.linvel_length));
  ASSERT_TRUE(dir_.write_file("blocks.rpl", file));
  ASSERT_EQ(read_replay_file("blocks.rpl"), REPLAY_READ_OK);

  const RecordedFrame *f = get_recorded_frame(0);
  // The ANGVEL block was left out of the file, so its flag must be missing too; the reader marks
  // only what it found.
  EXPECT_EQ(f->flags[0], REC_POS | REC_QAT | REC_LINVEL);
  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *p = dBodyGetPosition(players[0].body[b]);
    const dReal *r = dBodyGetQuaternion(players[0].body[b]);
    const dReal *v = dBodyGetLinearVel(players[0].body[b]);
    // The tolerance is one step of the fixed-point words, a millionth.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(f->pos[0][b][k], p[k], 1e-6) << b;
    for (int k = 0; k < 4; k++) EXPECT_NEAR(f->quat[0][b][k], r[k], 1e-6) << b;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(f->linvel[0][b][k], v[k], 1e-6) << b;
  }
}

TEST_F(StateLinesTest, UnbuiltRecordsGiveEmptyLines) {
  // One below the range, the first record not built, the first index past the array and the
  // largest int.
  for (int player : {-1, built_fighter_count, MAX_PLAYERS, INT_MAX}) {
    SCOPED_TRACE(player);
    Lines l;
    // The filler shows that a refused build still writes an empty string, so a caller that ignores
    // the result does not send old text.
    memset(l.pos, 'x', sizeof l.pos);
    memset(l.grip, 'x', sizeof l.grip);
    EXPECT_EQ(l.build(player), 1);
    EXPECT_EQ(l.pos[0], '\0');
    EXPECT_EQ(l.grip[0], '\0');
    EXPECT_EQ(l.build_blocks(player), 1);
    // The length was -1 until now, so the 0 was set by the refused call itself.
    EXPECT_EQ(l.pos_length, 0);
    EXPECT_EQ(l.qat[0], '\0');
  }
}

TEST_F(StateLinesTest, EnvironmentLinesAtTheObjectCapacity) {
  // Movable objects in the world -> objects the line and the block carry.
  const struct {
    int objects, carried;
  } cases[] = {{0, 0}, {2, 2}, {ENV_LINE_MAX_OBJECTS - 1, 38}, {ENV_LINE_MAX_OBJECTS, 39},
               {ENV_LINE_MAX_OBJECTS + 1, 39}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.objects);
    // Without the reset, the objects of the round before would still be in the world and be
    // counted again.
    reset_simulation();
    make_objects(c.objects);
    static char line[ENV_LINE_SIZE];
    ASSERT_EQ(build_env_line(line), 0);
    EXPECT_EQ(std::string(line).rfind("ENV 0;", 0), 0u);
    EXPECT_EQ(line[strlen(line) - 1], '\n');
    const std::vector<double> v = values_of(line);
    // An object takes 13 numbers: 3 for position, 4 for rotation, 3 for angular and 3 for linear
    // velocity. Object 1 therefore runs from index 13 to 25, with its rotation starting at 16 and
    // its linear z at 25.
    ASSERT_EQ(v.size(), static_cast<size_t>(13 * c.carried));
    if (c.carried > 1) {
      // Object 1: position, quaternion, angular then linear velocity.
      EXPECT_DOUBLE_EQ(v[13], 1.5);
      EXPECT_DOUBLE_EQ(v[14], -1.25);
      EXPECT_DOUBLE_EQ(v[16], 1);
      EXPECT_DOUBLE_EQ(v[25], -1);
    }
    static char block[ENV_BLOCK_SIZE];
    int length = -1;
    ASSERT_EQ(build_env_block_line(block, &length), 0);
    EXPECT_STREQ(block, "P_ENV 0;");
    // The count again includes its own word. An empty world gives 1 and a block of 14 bytes; 39
    // objects give 508 and 9 + 2032 + 1 = 2042 bytes.
    EXPECT_EQ(word_at(block, 9), 1 + 13 * c.carried);
    EXPECT_EQ(length, 9 + 4 * (1 + 13 * c.carried) + 1);
    EXPECT_LE(length, ENV_BLOCK_SIZE);
    EXPECT_EQ(block[length - 1], '\n');
  }
}

TEST_F(StateLinesTest, EnvironmentBlockFillsReplaySlots) {
  make_objects(2);
  static char block[ENV_BLOCK_SIZE];
  int length = 0;
  ASSERT_EQ(build_env_block_line(block, &length), 0);
  ASSERT_TRUE(dir_.write_file("env.rpl", std::string(block, static_cast<size_t>(length))));
  ASSERT_EQ(read_replay_file("env.rpl"), REPLAY_READ_OK);
  const RecordedFrame *f = get_recorded_frame(0);
  EXPECT_EQ(f->env_present, 1);
  // The half in x comes from the live body, and object 1's values in slot 1 show that the second
  // object starts 13 words after the first.
  EXPECT_NEAR(f->env_pos[0][0], 0.5, 1e-6);
  EXPECT_NEAR(f->env_pos[1][0], 1.5, 1e-6);
  EXPECT_NEAR(f->env_linvel[1][2], -1, 1e-6);
}

TEST_F(StateLinesTest, SingleBodyLinesStageTheirValues) {
  struct Case {
    int kind;  // 0 QAT, 1 LINVEL, 2 ANGVEL
    int player;
    const char *text;
    int body;  // -1: nothing staged
    int bit;
  };
  // A line is a body number and then its values. Body 20 is the last one taken. Body 21 or -1, too
  // few values, a number too large for an int, a word that is no number and a fighter out of range
  // stage nothing.
  const Case cases[] = {
      {0, 0, "3 0.5 0.5 0.5 0.5", 3, 1},  {1, 1, "20 1 2 3", 20, 2},   {2, 0, "0 -1 -2 -3", 0, 4},
      {0, 0, "21 1 1 1 1", -1, 0},        {1, 0, "-1 1 2 3", -1, 0},   {2, 0, "4 1 2", -1, 0},
      {0, 0, "", -1, 0},                  {1, 2, "1 1 2 3", -1, 0},    {2, -1, "1 1 2 3", -1, 0},
      {1, 0, "99999999999999 1 2 3", -1, 0}, {0, 0, "x 1 1 1 1", -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Staged bits stay until cleared, so a case that must stage nothing would otherwise see those
    // of the case before.
    for (Player &p : players) {
      p.staged_flags = 0;
      memset(p.staged_qat, 0, sizeof p.staged_qat);
      memset(p.staged_linvel, 0, sizeof p.staged_linvel);
      memset(p.staged_angvel, 0, sizeof p.staged_angvel);
    }
    if (c.kind == 0) parse_body_qat_line(c.player, c.text);
    if (c.kind == 1) parse_body_linvel_line(c.player, c.text);
    if (c.kind == 2) parse_body_angvel_line(c.player, c.text);
    if (c.body < 0) {
      // All fighters are checked, since a refused line must not end up with another one either.
      for (const Player &p : players) EXPECT_EQ(p.staged_flags, 0);
      continue;
    }
    const Player &p = players[c.player];
    EXPECT_EQ(p.staged_flags, c.bit);
    if (c.kind == 0) {
      EXPECT_DOUBLE_EQ(p.staged_qat[c.body][3], 0.5);
    }
    if (c.kind == 1) {
      EXPECT_DOUBLE_EQ(p.staged_linvel[c.body][2], 3);
    }
    if (c.kind == 2) {
      EXPECT_DOUBLE_EQ(p.staged_angvel[c.body][2], -3);
    }
  }
  parse_body_qat_line(0, nullptr);
}

TEST_F(StateLinesTest, MarkAllStatesReceived) {
  get_game_state()->num_players = 2;
  players[0].ready = 1;
  // A bit set beforehand, to show that marking adds to the flags instead of replacing them.
  players[1].staged_flags = 0x4000;
  get_world_def()->env_states_pending = 0;
  mark_all_states_received();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(players[i].turn_ready, 1);
    EXPECT_EQ(players[i].ready, 0);
    EXPECT_EQ(players[i].staged_flags & TURN_STATES_COMPLETE, TURN_STATES_COMPLETE);
  }
  EXPECT_EQ(players[1].staged_flags & 0x4000, 0x4000);
  // Fighter 2 is beyond the two in the game and stays unmarked.
  EXPECT_EQ(players[2].staged_flags, 0);
  EXPECT_EQ(get_world_def()->env_states_pending, 1);
  EXPECT_EQ(all_states_received(), 1);
}

TEST_F(StateLinesTest, AttributeReaders) {
  struct Case {
    const char *text, *key;
    float f;
    long i;
    int found;
    const char *value;
  };
  // The found column is the return value, 0 when there is a value and 1 when there is none. The
  // value runs up to a blank if one follows, otherwise to the slash or bracket, so "speed=1.5/>
  // more" gives "1.5/>" while the number readers still stop at 1.5. The integer reader drops the
  // fraction and stays at LONG_MAX for a number too large.
  const Case cases[] = {
      {"<obj speed=1.5/>", "speed=", 1.5f, 1, 0, "1.5"},
      {"<obj speed=1.5/> more", "speed=", 1.5f, 1, 0, "1.5/>"},  // a blank later wins
      {"<n=42>", "n=", 42, 42, 0, "42"},
      {"a=-7 b=2/", "b=", 2, 2, 0, "2"},
      {"a=x/", "a=", 0, 0, 0, "x"},
      {"k= 5", "k=", 0, 0, 0, ""},
      {"a=1", "a=", 0, 0, 1, nullptr},  // no end
      {"nothing here", "a=", 0, 0, 1, nullptr},
      {"a=99999999999999999999999/", "a=", 1e23f, LONG_MAX, 0, "99999999999999999999999"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(read_attribute_float(c.text, c.key), c.f);
    EXPECT_EQ(read_attribute_int(c.text, c.key), c.i);
    // The text shows that a failed read leaves the caller's buffer as it was.
    char out[64] = "unchanged";
    EXPECT_EQ(read_attribute_text(c.text, c.key, out, sizeof out), c.found);
    EXPECT_STREQ(out, c.value ? c.value : "unchanged");
  }
  EXPECT_EQ(read_attribute_text(nullptr, "a", nullptr, 0), 1);
  EXPECT_EQ(read_attribute_float("a=1/", nullptr), 0.0f);
}

TEST_F(StateLinesTest, AttributeTextCapacities) {
  // The caller's capacity: one below, exactly and one above the value (5 characters).
  const char *text = "v=abcde/";
  // The capacity counts the NUL: 5 bytes hold "abcd", 6 hold all of "abcde", and 1 has room for
  // the empty string only.
  const struct {
    int size;
    const char *value;
  } cases[] = {{5, "abcd"}, {6, "abcde"}, {7, "abcde"}, {1, ""}};
  for (const auto &c : cases) {
    char out[16];
    memset(out, 'z', sizeof out);
    EXPECT_EQ(read_attribute_text(text, "v=", out, c.size), 0);
    EXPECT_STREQ(out, c.value);
    EXPECT_EQ(out[c.size], 'z');  // nothing written past the capacity
  }
  char untouched[2] = "q";
  // With no room even for a NUL nothing is written, yet the value was found, so the result is
  // still 0.
  EXPECT_EQ(read_attribute_text(text, "v=", untouched, 0), 0);
  EXPECT_STREQ(untouched, "q");
  // Values are taken up to 255 characters however long they run.
  const std::string long_text = "v=" + std::string(ATTRIBUTE_VALUE_MAX + 1, '7') + "/";
  // The buffer has room for all 256 digits, so the cut to 255 comes from the reader's own limit.
  std::vector<char> out(1024, 'z');
  EXPECT_EQ(read_attribute_text(long_text.c_str(), "v=", out.data(), 1024), 0);
  EXPECT_EQ(strlen(out.data()), static_cast<size_t>(ATTRIBUTE_VALUE_MAX));
}

TEST_F(StateLinesTest, PhysicsDumpWritesEveryRecord) {
  place_fighter_0();
  players[0].joint_move[19] = 3;
  players[0].injury = 12.5f;
  players[0].bruise[2] = 4.0f;
  ASSERT_EQ(dump_physics_state("dump.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists("dump.txt.tmp"));
  std::istringstream in(dir_.read_file("dump.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const size_t per_record = NUM_JOINTS * 3 + 1 + NUM_BODIES * 8;
  // The dump covers the built fighters, whatever the number taking part in the game.
  ASSERT_EQ(lines.size(), per_record * static_cast<size_t>(built_fighter_count));

  EXPECT_EQ(lines[0].rfind("0 NECK fmax ", 0), 0u);
  EXPECT_EQ(lines[1], "0 mussle NECK 0");
  EXPECT_EQ(lines[2].rfind("jfb 0 ", 0), 0u);
  EXPECT_EQ(lines[19 * 3 + 1], "0 mussle L_ANCHOR 3");
  EXPECT_EQ(lines[60], "0 injury 12.500000");
  EXPECT_EQ(lines[61 + 3], "0 HEAD pos 0.125000 -0.500000 0.000000");
  EXPECT_EQ(lines[61 + 8 * 2 + 7], "0 damage 4.000000");
  // The last body has no joint of its number: its muscle line reads 0.
  EXPECT_EQ(lines[61 + 8 * 20 + 6], "0 mussle L_FOOT 0 ");
  // The second record follows at once, with no line between the two.
  EXPECT_EQ(lines[per_record].rfind("1 NECK fmax ", 0), 0u);
}

TEST_F(StateLinesTest, PhysicsDumpThatCannotBeCreated) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(dump_physics_state("no-such-dir/dump.txt"), 1);
  // The reason after the path is the system's text for a missing folder, so the dump does not
  // create folders on its way.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open no-such-dir/dump.txt No such file or directory\n");
  EXPECT_EQ(dump_physics_state(nullptr), 1);
}

TEST_F(StateLinesTest, FreeSimulationDataReleasesWorldAndFrames) {
  free_simulation_data();
  EXPECT_FALSE(world_exists());
  EXPECT_EQ(recorded_frames, nullptr);
  // A reset must work from nothing, bringing back both the world and the frames just released.
  reset_simulation();
  EXPECT_TRUE(world_exists());
  EXPECT_NE(recorded_frames, nullptr);
}

}  // namespace
