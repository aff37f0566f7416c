// The game-server connection's line reader and writer, against a scripted peer on
// the other end of a socket pair: whole, partial, paired, block, over-long and
// broken lines, and a peer that goes away.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "net/services.h"

namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(connection_.attach(fds[0]), 0);
    peer_ = fds[1];
    memset(buffer_, 0x55, sizeof buffer_);
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
  }

  void peer_sends(const std::string &bytes) {
    ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the peer has received so far (nothing waits for more).
  std::string peer_receives() {
    char in[256];
    const ssize_t n = recv(peer_, in, sizeof in, MSG_DONTWAIT);
    return n > 0 ? std::string(in, static_cast<size_t>(n)) : std::string();
  }
  void close_peer() {
    close(peer_);
    peer_ = -1;
  }
  int read() { return connection_.read_line(buffer_, &second_); }

  ServerConnection connection_;
  int peer_ = -1;
  char buffer_[SERVER_LINE_SIZE];
  int second_ = -7;
};

// A P_ line: text, its zero byte, the little-endian count and values, a line feed.
std::string block_line(const std::string &text, const int32_t *values, int n) {
  std::string out = text + '\0';
  auto put = [&out](uint32_t w) {
    for (int b = 0; b < 4; b++) out += static_cast<char>((w >> (8 * b)) & 0xff);
  };
  put(static_cast<uint32_t>(n + 1));
  for (int i = 0; i < n; i++) put(static_cast<uint32_t>(values[i]));
  return out + "\n";
}

// The start of a P_ line up to its count word.
std::string block_with_count(const char *text, int32_t count) {
  std::string out = std::string(text) + '\0';
  for (int b = 0; b < 4; b++) out += static_cast<char>((static_cast<uint32_t>(count) >> (8 * b)) & 0xff);
  return out;
}

std::string line_of_length(int length) { return std::string(static_cast<size_t>(length - 1), 'a') + "\n"; }

}  // namespace

TEST_F(ConnectionTest, ReadsOneWholeLine) {
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(second_, 0);
  peer_sends("GAME 3;5 6\n");
  EXPECT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "GAME 3;5 6\n");
  EXPECT_EQ(second_, 0);
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(connection_.is_connected(), 1);
}

TEST_F(ConnectionTest, PartialLineWaitsForItsEnd) {
  peer_sends("JOINT 0;3 ");
  EXPECT_EQ(read(), 1);
  peer_sends("1\nGRI");
  EXPECT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "JOINT 0;3 1\n");
  EXPECT_EQ(second_, 0);
  peer_sends("P 0;1 1\n");
  EXPECT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "GRIP 0;1 1\n");
}

TEST_F(ConnectionTest, ASecondWaitingLineComesInTheSameBuffer) {
  for (int i = 1; i <= 6; i++) peer_sends("LINE " + std::to_string(i) + ";\n");
  for (int pair = 0; pair < 3; pair++) {
    ASSERT_EQ(read(), 0) << pair;
    EXPECT_EQ(std::string(buffer_), "LINE " + std::to_string(2 * pair + 1) + ";\n");
    ASSERT_EQ(second_, 9);
    EXPECT_EQ(std::string(buffer_ + second_), "LINE " + std::to_string(2 * pair + 2) + ";\n");
  }
  EXPECT_EQ(read(), 1);
}

TEST_F(ConnectionTest, SecondLineThatDoesNotFitWaitsForTheNextRead) {
  const std::string first = line_of_length(3000), second = line_of_length(1096);
  peer_sends(first + second);
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(std::string(buffer_), first);
  EXPECT_EQ(second_, 0);
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(std::string(buffer_), second);

  // One byte less and both fit, each with its zero.
  peer_sends(first + line_of_length(1095));
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(second_, 3001);
  EXPECT_EQ(strlen(buffer_ + second_), 1095u);
}

TEST_F(ConnectionTest, BlockLineHandsOverItsBlockWithTheCountInHostOrder) {
  const int32_t values[] = {1500000, -250000};
  peer_sends(block_line("P_POS 0;", values, 2) + "GAME 1;0 0\n");
  ASSERT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "P_POS 0;");
  ASSERT_EQ(second_, 9);
  int32_t count;
  memcpy(&count, buffer_ + 9, 4);
  EXPECT_EQ(count, 3);
  // The values stay as they came: little-endian bytes.
  const unsigned char *v = reinterpret_cast<const unsigned char *>(buffer_ + 13);
  EXPECT_EQ(v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24), 1500000);
  EXPECT_EQ(buffer_[9 + 12], '\n');
  // A block line never takes a second line along.
  ASSERT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "GAME 1;0 0\n");
}

TEST_F(ConnectionTest, BlockWithCountOneCarriesNoValues) {
  peer_sends(block_line("P_QAT 1;", nullptr, 0));
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(second_, 9);
  int32_t count;
  memcpy(&count, buffer_ + 9, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(read(), 1);
}

TEST_F(ConnectionTest, BlockArrivingInPiecesWaitsForItsLineFeed) {
  const int32_t values[] = {10, 20, 30};
  const std::string line = block_line("P_LINVEL 1;", values, 3);
  for (size_t cut : {size_t{3}, size_t{12}, size_t{14}, line.size() - 1}) {
    peer_sends(line.substr(0, cut));
    EXPECT_EQ(read(), 1) << cut;
    peer_sends(line.substr(cut));
    ASSERT_EQ(read(), 0) << cut;
    EXPECT_STREQ(buffer_, "P_LINVEL 1;");
  }
}

TEST_F(ConnectionTest, TextLinesUpToTheBufferAreRead) {
  // 4096 bytes with the line feed: with the terminating zero they fill the buffer.
  for (int length : {4095, 4096}) {
    peer_sends(line_of_length(length));
    ASSERT_EQ(read(), 0) << length;
    EXPECT_EQ(strlen(buffer_), static_cast<size_t>(length));
  }
}

struct BrokenLine {
  const char *name;
  std::string bytes;
  const char *error;
};

class BrokenLineTest : public ConnectionTest, public ::testing::WithParamInterface<BrokenLine> {};

TEST_P(BrokenLineTest, ClosesTheConnection) {
  peer_sends(GetParam().bytes);
  EXPECT_EQ(read(), -1);
  EXPECT_STREQ(connection_.error_text(), GetParam().error);
  EXPECT_EQ(connection_.is_connected(), 0);
  EXPECT_EQ(second_, 0);
  // Nothing is read from a closed connection, and its goodbye is not sent.
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(connection_.send_line("PING\n"), -1);
  EXPECT_EQ(peer_receives(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BrokenLineTest,
    ::testing::Values(BrokenLine{"TooLong", line_of_length(4097), "malformed packet"},
                      BrokenLine{"NoLineEnd", std::string(5000, 'x'), "malformed packet"},
                      BrokenLine{"ZeroByte", std::string("GAME 1;5") + '\0' + "6\n", "malformed packet"},
                      BrokenLine{"BlockTextNeverEnds", "P_POS 0;" + std::string(4100, 'y'),
                                 "malformed packet"}),
    [](const ::testing::TestParamInfo<BrokenLine> &info) { return std::string(info.param.name); });

// A block line whose count cannot be true costs that line (and what the count
// swallowed), with one line on stderr; the next line is read and the link stays.
struct SkippedBlock {
  const char *name;
  std::string bytes;
  std::string report;
};

class SkippedBlockTest : public ConnectionTest, public ::testing::WithParamInterface<SkippedBlock> {};

TEST_P(SkippedBlockTest, CostsThatLineAndTheLinkStays) {
  testing::internal::CaptureStderr();
  peer_sends(GetParam().bytes + "GAME 1;0 0\n");
  const int got = read();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(got, 0) << connection_.error_text();
  EXPECT_STREQ(buffer_, "GAME 1;0 0\n");
  EXPECT_EQ(err, GetParam().report + "\n");
  EXPECT_EQ(connection_.is_connected(), 1);
  EXPECT_EQ(read(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SkippedBlockTest,
    ::testing::Values(
        SkippedBlock{"CountZero", block_with_count("P_POS 0;", 0) + "\n", "skipped block line with count 0: P_POS 0;"},
        SkippedBlock{"CountZeroWithoutItsLineFeed", block_with_count("P_POS 0;", 0),
                     "skipped block line with count 0: P_POS 0;"},
        SkippedBlock{"CountNegative", block_with_count("P_QAT 1;", -3) + "\n",
                     "skipped block line with count -3: P_QAT 1;"},
        // More words than a line holds, sent whole: the block goes as it comes,
        // whatever its value bytes (line feeds among them).
        SkippedBlock{"CountBeyondTheBuffer", block_with_count("P_POS 10;", 1022) + std::string(4 * 1021, '\n') + "\n",
                     "skipped block line with count 1022: P_POS 10;"},
        SkippedBlock{"BlockOneByteBeyond", block_with_count("P_POS 1000;", 1021) + std::string(4 * 1020, '\1') + "\n",
                     "skipped block line with count 1021: P_POS 1000;"},
        SkippedBlock{"ThreeBuffersOfBlock", block_with_count("P_ENV 0;", 3000) + std::string(4 * 2999, '\0') + "\n",
                     "skipped block line with count 3000: P_ENV 0;"},
        // A count no server could mean: the reader finds its feet at the next line feed.
        SkippedBlock{"CountNoBlockCanHave", block_with_count("P_POS 0;", INT32_MAX) + "abcdefgh\n",
                     "skipped block line with count 2147483647: P_POS 0;"},
        // A count of more words than came before the line feed takes the next line along.
        SkippedBlock{"CountLargerThanTheBlock", block_with_count("P_POS 0;", 5) + std::string(8, '\1') + "\nINFO 0;x\n",
                     "skipped block line with count 5: P_POS 0;"},
        SkippedBlock{"CountSmallerThanTheBlock", block_with_count("P_POS 0;", 2) + std::string(12, '\1') + "\n",
                     "skipped block line with count 2: P_POS 0;"},
        SkippedBlock{"BlockNotClosed", block_with_count("P_POS 0;", 1) + "x\n",
                     "skipped block line with count 1: P_POS 0;"},
        // The text is the server's: its control bytes are shown escaped.
        SkippedBlock{"TextWithControlBytes", block_with_count("P_POS 0;\x1b[2J", 0) + "\n",
                     "skipped block line with count 0: P_POS 0;\\x1b[2J"}),
    [](const ::testing::TestParamInfo<SkippedBlock> &info) { return std::string(info.param.name); });

// A skipped block that arrives in pieces is dropped as each piece comes; the line
// behind it is read once it is whole.
TEST_F(ConnectionTest, ASkippedBlockGoesAsItArrives) {
  testing::internal::CaptureStderr();
  peer_sends(block_with_count("P_POS 0;", 2000));
  EXPECT_EQ(read(), 1);
  peer_sends(std::string(4000, '\2'));
  EXPECT_EQ(read(), 1);
  peer_sends(std::string(3996, '\2') + "\nGAM");
  EXPECT_EQ(read(), 1);
  peer_sends("E 2;\n");
  ASSERT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "GAME 2;\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "skipped block line with count 2000: P_POS 0;\n");
  // A peer that leaves in the middle of a skip ends the link like any close.
  testing::internal::CaptureStderr();
  peer_sends(block_with_count("P_POS 0;", 2000) + "abc");
  close_peer();
  EXPECT_EQ(read(), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(connection_.is_connected(), 0);
}

TEST_F(ConnectionTest, BlockLinesUpToTheBufferAreRead) {
  // "P_POS 100;", its zero, 1021 words and the line feed make 4096 bytes: with the
  // terminating zero they fill the buffer. Texts one and two shorter make 4095
  // and 4094.
  for (const char *text : {"P_POS 0;", "P_POS 10;", "P_POS 100;"}) {
    peer_sends(block_with_count(text, 1021) + std::string(4 * 1020, '\1') + "\n");
    ASSERT_EQ(read(), 0) << text;
    EXPECT_EQ(second_, static_cast<int>(strlen(text)) + 1);
  }
}

TEST_F(ConnectionTest, LinesThatArrivedBeforeThePeerLeftAreReadFirst) {
  peer_sends("SAY 1;bye\nEMOTE 1;wave\nKICK 1;");
  close_peer();
  ASSERT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "SAY 1;bye\n");
  EXPECT_STREQ(buffer_ + second_, "EMOTE 1;wave\n");
  EXPECT_EQ(read(), -1);
  EXPECT_STREQ(connection_.error_text(), "");
  EXPECT_EQ(connection_.is_connected(), 0);
}

TEST_F(ConnectionTest, SendWritesTheWholeLine) {
  EXPECT_EQ(connection_.send_line("PING\n"), 5);
  EXPECT_EQ(peer_receives(), "PING\n");
  EXPECT_EQ(connection_.send_line(""), 0);
  EXPECT_EQ(connection_.send_line(nullptr), -1);
}

TEST_F(ConnectionTest, SendToAPeerThatLeftFailsWithoutASignal) {
  close_peer();
  // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
  EXPECT_EQ(connection_.send_line("PING\n"), -1);
}

TEST_F(ConnectionTest, CloseSaysGoodbyeOnce) {
  connection_.close();
  EXPECT_EQ(peer_receives(), "QUIT\n");
  EXPECT_EQ(connection_.is_connected(), 0);
  connection_.close();
  server_connection_quit(&connection_);
  EXPECT_EQ(peer_receives(), "");
  EXPECT_EQ(connection_.send_line("PING\n"), -1);
  EXPECT_EQ(read(), -1);
}

TEST_F(ConnectionTest, AttachingANewDescriptorClosesTheOldConnection) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  peer_sends("OLD 1;\n");
  ASSERT_EQ(connection_.attach(fds[0]), 0);
  EXPECT_EQ(peer_receives(), "QUIT\n");
  // Nothing of the old connection is left over.
  EXPECT_EQ(read(), 1);
  ASSERT_EQ(write(fds[1], "NEW 1;\n", 7), 7);
  ASSERT_EQ(read(), 0);
  EXPECT_STREQ(buffer_, "NEW 1;\n");
  close(fds[1]);

  EXPECT_EQ(connection_.attach(-1), -1);
  EXPECT_EQ(connection_.is_connected(), 0);
}

TEST(Connection, UnattachedConnectionReadsAndSendsNothing) {
  ServerConnection connection;
  char buffer[SERVER_LINE_SIZE];
  int second = 3;
  EXPECT_EQ(connection.read_line(buffer, &second), -1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(connection.read_line(buffer, nullptr), -1);
  EXPECT_EQ(connection.send_line("PING\n"), -1);
  EXPECT_EQ(connection.is_connected(), 0);
}
