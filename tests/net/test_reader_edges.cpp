// The game-server connection's reader at its edges, over a real TCP connection to
// the loopback fake server: the longest lines, blocks that are large, lie about
// their count (and are skipped) or stop short, a last value byte that is a line feed, a zero byte in
// a text line, half a line and then silence, bytes that come one at a time.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/services.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"

namespace {

// The scenario's "send" text for n letters "a" and a line feed (n + 1 bytes).
std::string text_line(int letters) { return "send " + std::string(static_cast<size_t>(letters), 'a') + "\\n\n"; }

class ReaderEdgeTest : public ::testing::Test {
 protected:
  void play(const std::string &scenario) {
    ASSERT_TRUE(fake_.start_script("accept\n" + scenario)) << fake_.errors();
    ASSERT_EQ(connection_.connect(fake_.address().c_str(), TEST_HANG_SECONDS), 0) << connection_.error_text();
  }
  // The next read that is not "nothing yet": lines may arrive in pieces, so the
  // reader is asked again whenever more bytes came. 1 when nothing more came
  // within the limit.
  int next() {
    for (;;) {
      const int got = connection_.read_line(buffer_, &offset_);
      if (got != 1) return got;
      if (connection_.wait_readable(TEST_HANG_SECONDS) != 1) return 1;
    }
  }
  int32_t word(int index) const {
    int32_t w;
    memcpy(&w, buffer_ + offset_ + 4 * index, 4);
    return w;
  }
  // Value words arrive little-endian, as the handlers take them.
  int32_t value(int index) const {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(buffer_ + offset_ + 4 * index);
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  }

  FakeGameServer fake_;
  ServerConnection connection_;
  char buffer_[SERVER_LINE_SIZE];
  int offset_ = -1;
};

struct TextLineCase {
  int length;  // with the line feed
  int result;
  const char *error;
};

}  // namespace

TEST_F(ReaderEdgeTest, TextLinesUpTo4096BytesWithTheLineFeed) {
  const TextLineCase cases[] = {
      {4095, 0, ""},
      {4096, 0, ""},
      {4097, -1, "malformed packet"},
  };
  std::string scenario;
  for (const TextLineCase &c : cases) scenario += text_line(c.length - 1);
  play(scenario + "hold\n");
  for (const TextLineCase &c : cases) {
    SCOPED_TRACE(c.length);
    ASSERT_EQ(next(), c.result);
    EXPECT_STREQ(connection_.error_text(), c.error);
    if (c.result == 0) {
      EXPECT_EQ(strlen(buffer_), static_cast<size_t>(c.length));
      EXPECT_EQ(buffer_[c.length - 1], '\n');
    }
  }
  EXPECT_EQ(connection_.is_connected(), 0);
}

TEST_F(ReaderEdgeTest, BlockOfEightyFiveValues) {
  // One value more than a P_QAT block of 21 bodies holds: the reader takes it
  // whole; how many values are decoded is the handler's business.
  play("block P_QAT 0 500000*85\nline GAME 1;\nhold\n");
  ASSERT_EQ(next(), 0);
  EXPECT_STREQ(buffer_, "P_QAT 0;");
  ASSERT_EQ(offset_, 9);
  EXPECT_EQ(word(0), 86);  // the count in host order
  for (int i = 1; i <= 85; i++) ASSERT_EQ(value(i), 500000) << i;
  EXPECT_EQ(buffer_[offset_ + 4 * 86], '\n');
  ASSERT_EQ(next(), 0);
  EXPECT_STREQ(buffer_, "GAME 1;\n");
}

TEST_F(ReaderEdgeTest, BlockCountsThatCannotBeCostTheirLineOnly) {
  // Zero, negative, more words than a line holds, and no count at all: each line is
  // skipped with one line on stderr, and the line behind it is read.
  struct Case {
    const char *count;
    const char *after;  // what the server sent with the count
  };
  const Case cases[] = {
      {"0", "send \\n\n"},
      {"-5", "send \\n\n"},
      {"2000", "words 1*1999\nsend \\n\n"},
      {"0x7fffffff", "words 1*40\nsend \\n\n"},
  };
  std::string scenario;
  for (const Case &c : cases) {
    scenario += std::string("blockhead P_POS 0 ") + c.count + "\n" + c.after + "line GAME 1;\n";
  }
  testing::internal::CaptureStderr();
  play(scenario + "hold\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    ASSERT_EQ(next(), 0) << connection_.error_text();
    EXPECT_STREQ(buffer_, "GAME 1;\n");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "skipped block line with count 0: P_POS 0;\n"
            "skipped block line with count -5: P_POS 0;\n"
            "skipped block line with count 2000: P_POS 0;\n"
            "skipped block line with count 2147483647: P_POS 0;\n");
  EXPECT_EQ(connection_.is_connected(), 1);
}

TEST_F(ReaderEdgeTest, BlockCutShortThenClosed) {
  play("line GAME 1;\nblockhead P_POS 0 4\nwords 1000000 2000000\nclose\n");
  ASSERT_EQ(next(), 0);
  EXPECT_STREQ(buffer_, "GAME 1;\n");
  EXPECT_EQ(next(), -1);
  EXPECT_STREQ(connection_.error_text(), "");  // the peer left; nothing was malformed
  EXPECT_EQ(connection_.is_connected(), 0);
}

TEST_F(ReaderEdgeTest, LastValueByteTenLeavesNoEmptyLine) {
  // 0x0a000000: the block's last byte on the wire is 10, a line feed.
  play("block P_POS 0 1 2 0x0a000000\nline GAME 2;\nhold\n");
  ASSERT_EQ(next(), 0);
  EXPECT_STREQ(buffer_, "P_POS 0;");
  EXPECT_EQ(word(0), 4);
  EXPECT_EQ(value(3), 0x0a000000);
  ASSERT_EQ(next(), 0);
  EXPECT_STREQ(buffer_, "GAME 2;\n");  // not "\n"
}

TEST_F(ReaderEdgeTest, ZeroByteInATextLine) {
  play("send GAME 1;5\\06\\n\nhold\n");
  EXPECT_EQ(next(), -1);
  EXPECT_STREQ(connection_.error_text(), "malformed packet");
  EXPECT_EQ(connection_.is_connected(), 0);
}

TEST_F(ReaderEdgeTest, HalfALineThenSilenceNeverWaits) {
  play("send JOINT 0;3 1 4\nhold\n");
  ASSERT_EQ(connection_.wait_readable(TEST_HANG_SECONDS), 1);  // the half line has arrived
  // Every read answers at once that no line is complete; the link stays up.
  for (int i = 0; i < 3; i++) EXPECT_EQ(connection_.read_line(buffer_, &offset_), 1);
  EXPECT_EQ(connection_.is_connected(), 1);
  EXPECT_EQ(connection_.readable(), 0);
}

TEST_F(ReaderEdgeTest, OverLongWithoutALineEnd) {
  play("send " + std::string(5000, 'x') + "\nhold\n");
  EXPECT_EQ(next(), -1);
  EXPECT_STREQ(connection_.error_text(), "malformed packet");
}

TEST_F(ReaderEdgeTest, OneByteAtATime) {
  play("drip 2 P_XYZ 1;\\0\\x02\\0\\0\\0\\x07\\0\\0\\0\\nSAY 0;hi\\n\nhold\n");
  std::vector<std::string> lines;
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(next(), 0);
    lines.push_back(buffer_);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"P_XYZ 1;", "SAY 0;hi\n"}));
  EXPECT_EQ(connection_.is_connected(), 1);
}
