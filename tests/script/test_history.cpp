// The console history: the ring of the last 1024 submitted lines and history.log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/console/history.h"
#include "support/chat_watch.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_history {

namespace {

std::vector<std::string> chat;
void record_chat(const char *text, int type) { chat.push_back(std::to_string(type) + " " + text); }

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    history_clear();
    kept_.keep(chat_events, net_events, file_notice_hook);
    watch_chat(record_chat);
    chat.clear();
  }
  void TearDown() override {
    kept_.restore();
    history_clear();
  }
  static std::string newest(int n) {
    char line[256];
    history_newest(line, sizeof line, n);
    return line;
  }
  static std::string oldest(int n) {
    char line[256];
    history_oldest(line, sizeof line, n);
    return line;
  }
  static std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write_file(const char *path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  TempGameDir dir_;
  HookTables kept_;
};

TEST_F(HistoryTest, NewestAndOldestCountFromTheirEnds) {
  history_add("a");
  history_add("");  // not a line
  history_add(nullptr);
  history_add("b");
  history_add("c");
  EXPECT_EQ(newest(0), "c");
  EXPECT_EQ(newest(1), "b");
  EXPECT_EQ(newest(2), "a");
  EXPECT_EQ(newest(3), "");
  EXPECT_EQ(oldest(0), "a");
  EXPECT_EQ(oldest(2), "c");
  EXPECT_EQ(oldest(3), "");
  EXPECT_EQ(oldest(1025), "a");  // above 1024 counts as 0
}

TEST_F(HistoryTest, KeepsTheLast1024LinesCutAt255Bytes) {
  for (int i = 1; i <= 1100; i++) history_add(("line " + std::to_string(i)).c_str());
  EXPECT_EQ(newest(0), "line 1100");
  EXPECT_EQ(newest(1023), "line 77");
  EXPECT_EQ(oldest(0), "line 77");

  history_clear();
  history_add(std::string(300, 'k').c_str());
  EXPECT_EQ(newest(0), std::string(255, 'k'));
  // A short destination gets a cut, terminated copy.
  char small[4];
  history_newest(small, sizeof small, 0);
  EXPECT_STREQ(small, "kkk");
}

TEST_F(HistoryTest, SaveWritesOldestFirstAndLoadReadsItBack) {
  history_add("/ms 100");
  history_add("hello kelm");
  history_add("/history");
  ASSERT_EQ(history_save(), 0);
  EXPECT_EQ(read_file("history.log"), "/ms 100\nhello kelm\n/history\n");
  // Nothing is left under the temporary name.
  struct stat st;
  EXPECT_NE(stat("history.log.tmp", &st), 0);

  history_clear();
  ASSERT_EQ(history_load(), 0);
  EXPECT_EQ(oldest(0), "/ms 100");
  EXPECT_EQ(newest(0), "/history");
  EXPECT_EQ(newest(3), "");
}

TEST_F(HistoryTest, LoadTrimsSkipsBlankLinesAndSplitsLongOnes) {
  const std::string long_line(600, 'z');
  write_file("history.log", "  ziz\t\r\n\n   \n\t\ndivir  \n" + long_line + "\n");
  ASSERT_EQ(history_load(), 0);
  EXPECT_EQ(oldest(0), "ziz");
  EXPECT_EQ(oldest(1), "divir");
  // A text line longer than a piece becomes several history lines.
  EXPECT_EQ(oldest(2), std::string(255, 'z'));
  EXPECT_EQ(oldest(3), std::string(255, 'z'));
  EXPECT_EQ(oldest(4), std::string(90, 'z'));
  EXPECT_EQ(oldest(5), "");
}

TEST_F(HistoryTest, LoadKeepsTheLast1024OfALongFileAndSurvivesBinary) {
  std::string text;
  for (int i = 1; i <= 1500; i++) text += "kelmko " + std::to_string(i) + "\n";
  text += std::string("a\0b\xff\xfe\n", 6);
  write_file("history.log", text);
  ASSERT_EQ(history_load(), 0);
  // The binary line stops at its zero byte.
  EXPECT_EQ(newest(0), "a");
  EXPECT_EQ(newest(1), "kelmko 1500");
  EXPECT_EQ(oldest(0), "kelmko 478");
}

TEST_F(HistoryTest, MissingFileAndUnwritableFolderSaySoOnStderr) {
  history_add("kept");
  testing::internal::CaptureStderr();
  EXPECT_EQ(history_load(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to open history.log\n");
  EXPECT_EQ(newest(0), "kept");  // a failed load leaves the history alone

  // A directory in the temporary name's place: the file cannot be created, and the
  // history.log already there stays whole.
  write_file("history.log", "old\n");
  ASSERT_EQ(mkdir("history.log.tmp", 0755), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(history_save(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to open history.log\n");
  EXPECT_EQ(read_file("history.log"), "old\n");
}

TEST_F(HistoryTest, AFailedWriteKeepsTheOldFile) {
  // The temporary name leads to a full disk: the file opens, the writes fail.
  write_file("history.log", "old\n");
  ASSERT_EQ(symlink("/dev/full", "history.log.tmp"), 0);
  for (int i = 0; i < 1024; i++) history_add(std::string(200, 'k').c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(history_save(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to write history.log\n");
  EXPECT_EQ(read_file("history.log"), "old\n");
  struct stat st;
  EXPECT_NE(lstat("history.log.tmp", &st), 0);  // nothing left behind
}

TEST_F(HistoryTest, PasswordsNeverReachTheFile) {
  history_add("/login kelm s3cret");
  history_add("/pa s3cret");
  history_add("hello ziz");
  ASSERT_EQ(history_save(), 0);
  EXPECT_EQ(read_file("history.log"), "/login kelm ******\n/pa ******\nhello ziz\n");
  // A file written before the masking loses its passwords on the next save.
  history_clear();
  write_file("history.log", "/pass s3cret\n/lo divir s3cret\n");
  ASSERT_EQ(history_load(), 0);
  ASSERT_EQ(history_save(), 0);
  EXPECT_EQ(read_file("history.log"), "/pass ******\n/lo divir ******\n");
}

TEST_F(HistoryTest, HistoryCommandListsOldestFirstInTheChat) {
  console_history();
  EXPECT_TRUE(chat.empty());  // an empty history prints nothing
  history_add("first");
  history_add("second");
  console_history();
  EXPECT_EQ(chat, (std::vector<std::string>{"4 first", "4 second"}));
}

}  // namespace

}  // namespace test_history
