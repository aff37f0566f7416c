// The line dispatcher: the command table's rows, the line rules of parse_cmd, block
// lines handed over on the second call, and the per-reader state that keeps one
// reader's block from reaching another reader's handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/dispatch.h"
#include "sim/rules.h"

namespace {

// Drives parse_cmd with text lines and binary blocks and checks which handler ran, with which id
// and arguments, and what was printed to stderr. The handlers are plain functions without a
// context pointer, so they report through one global list that a test empties before it reads
// results. The fixture writes these handlers into the program's real command table and puts the
// old rows back afterwards. A text line takes one parse_cmd call. A block takes two on the same
// NetReader, which carries the row and id from the first to the second.
struct Call {
  std::string who;
  int id;
  std::string args;
};
std::vector<Call> calls;

// Copies args into a std::string. The pointer may lead into a line buffer that is gone once
// dispatch returns, so keeping the pointer itself would leave it dangling.
void record(const char *who, int id, const char *args) { calls.push_back({who, id, args}); }
void on_say(int id, const char *args) { record("SAY", id, args); }
void on_ready(int id, const char *args) { record("READY", id, args); }
void on_qat(int id, const char *args) { record("QAT", id, args); }
void on_desc(int id, const char *args) { record("DESC", id, args); }
void on_pos_text(int id, const char *args) { record("P_POS text", id, args); }
// Here args is raw bytes, not text. The first four are copied out with memcpy, which needs no
// alignment, and recorded as decimal text, so a block starting with the integer 4 is logged as
// "4".
void on_pos_block(int id, const char *args) {
  uint32_t count = 0;
  memcpy(&count, args, sizeof count);
  record("P_POS", id, std::to_string(count).c_str());
}

class DispatchTest : public testing::Test {
 protected:
  // The table must be saved before the first net_set_handler, or TearDown would restore the test's
  // own handlers. P_POS gets a different handler in two columns, so a mix-up between readers shows
  // in the recorded name.
  void SetUp() override {
    memcpy(saved_, net_command_table, sizeof saved_);
    calls.clear();
    ASSERT_EQ(net_set_handler(NET_READER_GAME_SERVER, "SAY", on_say), 0);
    ASSERT_EQ(net_set_handler(NET_READER_GAME_SERVER, "READY", on_ready), 0);
    ASSERT_EQ(net_set_handler(NET_READER_GAME_SERVER, "QAT", on_qat), 0);
    ASSERT_EQ(net_set_handler(NET_READER_SERVER_LIST, "DESC", on_desc), 0);
    ASSERT_EQ(net_set_handler(NET_READER_GAME_SERVER, "P_POS", on_pos_block), 0);
    ASSERT_EQ(net_set_handler(NET_READER_SERVER_LIST, "P_POS", on_pos_text), 0);
  }
  void TearDown() override { memcpy(net_command_table, saved_, sizeof saved_); }

  // One text line through a fresh reader of kind; returns stderr.
  static std::string dispatch(int kind, const std::string &text) {
    // A zeroed reader has no block pending, so parse_cmd takes the buffer as a text line. The line
    // is copied because parse_cmd wants a writable buffer.
    NetReader reader{};
    std::string line = text;
    testing::internal::CaptureStderr();
    parse_cmd(kind, line.data(), &reader);
    return testing::internal::GetCapturedStderr();
  }

  // One row more than the command count, for the closing row whose null name ends the scan in the
  // table test.
  NetCommand saved_[NET_COMMAND_COUNT + 1];
};

TEST_F(DispatchTest, TableHas141RowsInOrderWithTheirFlags) {
  int rows = 0;
  while (net_command_table[rows].name) rows++;
  EXPECT_EQ(rows, NET_COMMAND_COUNT);
  EXPECT_STREQ(net_command_table[0].name, "NEWGAME");
  EXPECT_STREQ(net_command_table[19].name, "P_QAT");
  EXPECT_STREQ(net_command_table[85].name, "FLAME0");
  EXPECT_STREQ(net_command_table[126].name, "OBJ20");
  EXPECT_STREQ(net_command_table[127].name, "P_ENV");
  EXPECT_STREQ(net_command_table[NET_COMMAND_COUNT - 1].name, "STEAM");
  std::vector<std::string> blocks;
  for (int i = 0; i < rows; i++) {
    // Commands are looked up by name, so a repeated name would leave one of its rows out of reach.
    for (int k = 0; k < i; k++) EXPECT_STRNE(net_command_table[i].name, net_command_table[k].name);
    if (net_command_table[i].flags & NET_FLAG_BLOCK) blocks.push_back(net_command_table[i].name);
  }
  EXPECT_EQ(blocks, (std::vector<std::string>{"P_QAT", "P_POS", "P_ANGVEL", "P_LINVEL", "P_ENV"}));
  EXPECT_EQ(find_net_command("GRIP")->flags, NET_FLAG_CHOICE);
  EXPECT_EQ(find_net_command("EPOS")->flags, NET_FLAG_BODY);
  EXPECT_EQ(find_net_command("CAM")->flags, NET_FLAG_INFO);
  // Flags are compared whole, not masked, so an extra bit on a row fails too.
  EXPECT_EQ(find_net_command("P_POS")->flags, NET_FLAG_BLOCK | NET_FLAG_BODY);
  EXPECT_EQ(find_net_command("RTGHOST"), nullptr);
  EXPECT_EQ(find_net_command("grip"), nullptr);

  // The replay column exists, so this refusal comes from the unknown name. The next two use a
  // known name with a column outside the table.
  EXPECT_EQ(net_set_handler(NET_READER_REPLAY, "RTGHOST", on_say), 1);
  EXPECT_EQ(net_set_handler(4, "SAY", on_say), 1);
  EXPECT_EQ(net_set_handler(-1, "SAY", on_say), 1);
}

// Ids follow C number prefixes: 0x1 gives 1, 010 gives 8, and 99999999999 stops at 2147483647.
// Arguments start after the first semicolon and keep their line feed; with no semicolon they are
// empty. Only a # in the very first column makes a silent comment.
TEST_F(DispatchTest, TextLinesReachTheirColumnsHandler) {
  // The prefix takes 6 characters and the line feed 1, so NET_LINE_MAX - 7 fillers reach the limit
  // exactly. One more and the line is dropped without a report.
  const std::string long_ok = "SAY 1;" + std::string(NET_LINE_MAX - 7, 'x') + "\n";   // 2048 with its line feed
  const std::string too_long = "SAY 1;" + std::string(NET_LINE_MAX - 6, 'x') + "\n";  // 2049
  const std::string word_255 = std::string(NET_WORD_MAX, 'W') + " 1;\n";
  const std::string word_256 = std::string(NET_WORD_MAX + 1, 'W') + " 1;\n";
  const std::string word_300 = std::string(300, 'W') + " 1;\n";
  struct Case {
    int kind;
    std::string line;
    std::string who;  // "" no handler call
    int id;
    std::string args;
    std::string stderr_text;
  } cases[] = {
      {1, "SAY 0;hello\n", "SAY", 0, "hello\n", ""},
      {1, "READY 1\n", "READY", 1, "", ""},
      {1, "  SAY\t-2 ;a;b\n", "SAY", -2, "a;b\n", ""},
      {1, "QAT 0x1;q\n", "QAT", 1, "q\n", ""},
      {1, "QAT 010;q\n", "QAT", 8, "q\n", ""},
      {1, "QAT 99999999999;\n", "QAT", 2147483647, "\n", ""},
      {1, "#SAY 0;x\n", "", 0, "", ""},
      {1, " #x 1\n", "", 0, "", "parse_cmd no op found  #x 1\n"},
      {1, "RTGHOST 1;\n", "", 0, "", "parse_cmd no op found RTGHOST 1;\n"},
      {1, "say 0;x\n", "", 0, "", "parse_cmd no op found say 0;x\n"},
      {1, "SAY\n", "", 0, "", "parse_cmd wrong start SAY\n"},
      {1, "SAY x;\n", "", 0, "", "parse_cmd wrong start SAY x;\n"},
      {1, "SAY;0\n", "", 0, "", "parse_cmd wrong start SAY;0\n"},
      {1, "   \n", "", 0, "", "parse_cmd wrong start    \n"},
      {1, "DESC 0;x\n", "", 0, "", ""},  // known, but only the server list handles it
      {2, "DESC 0;x\n", "DESC", 0, "x\n", ""},
      {0, "SAY 0;x\n", "", 0, "", ""},
      {1, long_ok, "SAY", 1, long_ok.substr(6), ""},
      {1, too_long, "", 0, "", ""},
      {1, word_255, "", 0, "", "parse_cmd no op found " + word_255},
      {1, word_256, "", 0, "", "parse_cmd no op found " + word_256},
      {1, word_300, "", 0, "", "parse_cmd no op found " + word_300},
      {1, "SAY 3;x", "SAY", 3, "x", ""},
      // Each report is one line on stderr, whether the line came with its line feed
      // or not; a CR or another control byte is shown escaped.
      {1, "SAY x", "", 0, "", "parse_cmd wrong start SAY x\n"},
      {1, "SAY\r\n", "", 0, "", "parse_cmd wrong start SAY\\x0d\n"},
      {1, "SAY \x1b[2J;\n", "", 0, "", "parse_cmd wrong start SAY \\x1b[2J;\n"},
      {1, "\n", "", 0, "", "parse_cmd wrong start \n"},
      {1, "NOPE 1;\n\n", "", 0, "", "parse_cmd no op found NOPE 1;\\x0a\n"},
  };
  for (const Case &c : cases) {
    calls.clear();
    EXPECT_EQ(dispatch(c.kind, c.line), c.stderr_text) << c.line;
    if (c.who.empty()) {
      EXPECT_TRUE(calls.empty()) << c.line;
    } else {
      // Stops here unless there is exactly one call, since calls[0] below would otherwise read
      // past an empty list.
      ASSERT_EQ(calls.size(), 1u) << c.line;
      EXPECT_EQ(calls[0].who, c.who);
      EXPECT_EQ(calls[0].id, c.id) << c.line;
      EXPECT_EQ(calls[0].args, c.args) << c.line;
    }
  }
}

TEST_F(DispatchTest, BlockLinesRunOnTheSecondCallWithTheFirstCallsId) {
  NetReader server{};
  std::string line = "P_POS 7;";
  EXPECT_EQ(net_line_wants_block(NET_READER_GAME_SERVER, line.c_str()), 1);
  parse_cmd(NET_READER_GAME_SERVER, line.data(), &server);
  EXPECT_TRUE(calls.empty());
  // Must hold before going on: with nothing pending, the second call would read the binary block
  // as a text line.
  ASSERT_EQ(server.block_pending, 1);

  // Another reader's lines in between cannot change where the block goes.
  NetReader list{};
  std::string other = "P_POS 3;";
  parse_cmd(NET_READER_SERVER_LIST, other.data(), &list);  // the list has no blocks
  EXPECT_EQ(list.block_pending, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].who, "P_POS text");
  EXPECT_EQ(calls[0].id, 3);

  uint32_t block[4] = {4, 1, 2, 3};
  // The block carries no name or id. The 7 expected below can only come from what the server
  // reader kept, although the list reader handled id 3 in between.
  parse_cmd(NET_READER_GAME_SERVER, reinterpret_cast<char *>(block), &server);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].who, "P_POS");
  EXPECT_EQ(calls[1].id, 7);
  EXPECT_EQ(calls[1].args, "4");
  EXPECT_EQ(server.block_pending, 0);
  // The reader is back in its text state, so its next buffer is parsed as a line again.
  EXPECT_EQ(server.row, nullptr);

  // A column without a handler asks for no block.
  EXPECT_EQ(net_line_wants_block(NET_READER_REPLAY, "P_POS 1;"), 0);
  EXPECT_EQ(net_line_wants_block(NET_READER_GAME_SERVER, "# P_POS 1;"), 0);
  EXPECT_EQ(net_line_wants_block(NET_READER_GAME_SERVER, "SAY 1;"), 0);
}

TEST_F(DispatchTest, PendingRulesAndRpgJointTable) {
  EXPECT_EQ(has_pending_game_rules(), 0);
  RuleSet *rules = pending_game_rules();
  EXPECT_EQ(rules->matchframes, 0);
  rules->matchframes = 9;
  EXPECT_EQ(pending_game_rules(), rules);
  release_pending_game_rules();
  EXPECT_EQ(has_pending_game_rules(), 0);
  // A second release with nothing pending must do no harm.
  release_pending_game_rules();

  clear_rpg_joint_tables();
  read_rpg_joint_line(0, RPG_JOINT_STRENGTH, " 1.5 2 3 4 5\n");
  // 45 sevens are about 7.8e44, beyond the float maximum of about 3.4e38; the entry is expected to
  // hold 0, not infinity.
  read_rpg_joint_line(1, RPG_JOINT_VELOCITY, std::string(45, '7').c_str());  // past every range: 0
  read_rpg_joint_line(2, RPG_JOINT_STRENGTH, "9 9 9");
  std::string twenty_one;
  // Builds "1 2 ... 21 ", one number more than a line may fill. Entry 19 gets 20, while entry 20
  // exists but stays 0.
  for (int i = 0; i < 21; i++) twenty_one += std::to_string(i + 1) + " ";
  read_rpg_joint_line(1, RPG_JOINT_DM_THRESHOLD, twenty_one.c_str());
  EXPECT_EQ(rpg_joint_entry(0, 0)->strength, 1.5f);
  EXPECT_EQ(rpg_joint_entry(0, 4)->strength, 5.0f);
  EXPECT_EQ(rpg_joint_entry(0, 5)->strength, 0.0f);
  EXPECT_EQ(rpg_joint_entry(1, 0)->velocity, 0.0f);
  EXPECT_EQ(rpg_joint_entry(1, 19)->dismember_threshold, 20);
  EXPECT_EQ(rpg_joint_entry(1, 20)->dismember_threshold, 0);
  // Only tables 0 and 1 exist, so the line read for table 2 above was ignored. Within a table,
  // indexes 0 to 20 are valid.
  EXPECT_EQ(rpg_joint_entry(2, 0), nullptr);
  EXPECT_EQ(rpg_joint_entry(0, 21), nullptr);
  EXPECT_EQ(rpg_joint_entry(0, -1), nullptr);
}

}  // namespace
