// The console: the command table, the dispatcher's matching, messages and output
// redirection, .kms scripts, the paths it refuses, the masking of passwords and the
// game server's gate. Lines go in through console_run_command; the chat, standard
// error and the game directory are read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "options/guest_writes.h"
#include "options/options.h"
#include "script/console/console.h"
#include "script/console/history.h"
#include "script/console/online_commands.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/game_end.h"
#include "sim/quit_signal.h"
#include "support/chat_watch.h"
#include "support/golden.h"
#include "support/hook_tables.h"
#include "support/hang_limit.h"
#include "support/library_installs.h"
#include "support/quit_signals.h"
#include "support/test_env.h"

namespace {

std::vector<std::string> chat;
void record_chat(const char *text, int type) { chat.push_back(std::to_string(type) + " " + text); }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_.keep(chat_events, net_events, file_notice_hook);
    // The rows the libraries above bind, as the game has them whatever ran before.
    install_registrations_to_match();
    watch_chat(record_chat);
    chat.clear();
    history_clear();
    saved_game_type_ = get_local_state()->game_type;
    get_local_state()->game_type = 0;
    server_command_log = ServerCommandLog{};
  }
  void TearDown() override {
    EXPECT_EQ(console_out_file(), nullptr) << "a redirection stream stayed open";
    get_local_state()->game_type = saved_game_type_;
    kept_.restore();
    history_clear();
  }

  // Runs the line; its standard error goes to *err.
  static int run(const std::string &line, std::string *err = nullptr) {
    testing::internal::CaptureStderr();
    const int result = console_run_command(line.c_str());
    const std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return result;
  }
  static const char *row_of(const std::string &line) {
    uint16_t units[CONSOLE_RUN_UNITS + 1];
    console_line_from_utf8(line.c_str(), units);
    const ConsoleCommand *row = console_line_command(units);
    return row ? row->name : "";
  }
  // Every file and folder under the game directory.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir_.path()))
      names.insert(entry.path().string());
    return names;
  }
  bool exists(const std::string &name) const { return std::filesystem::exists(dir_.path() + "/" + name); }

  TempGameDir dir_;
  HookTables kept_;
  int saved_game_type_ = 0;
};

TEST_F(ConsoleTest, TableMatchesItsFixture) {
  std::string dump = "# index, name, alias, usage, argmode, context, listed, handler (- bound at start-up): one row of the "
                     "console table a line\n";
  int n = 0;
  for (; console_command_table[n].name; n++) {
    const ConsoleCommand &row = console_command_table[n];
    dump += std::to_string(n) + "\t" + row.name + "\t" + row.alias + "\t\"" + row.usage + "\"\t" +
            std::to_string(static_cast<int>(row.argmode)) + "\t" + std::to_string(static_cast<int>(row.context)) +
            "\t" + std::to_string(static_cast<int>(row.listed)) + "\t" + (row.handler ? "handler" : "-") + "\n";
  }
  EXPECT_EQ(n, CONSOLE_COMMAND_COUNT);
  expect_golden(std::string(KELMORAD_SCRIPT_TEST_DATA) + "/golden/console_table.txt", dump);
}

// The texts a test's own handler for loadreplay was handed, in the 8-bit set.
std::vector<std::string> bound_calls;
void record_bound_call(const uint16_t *argument) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  bound_calls.push_back(text);
}
void record_bound_call_again(const uint16_t *) { bound_calls.push_back("again"); }

// loadreplay is the match flow's, bound when the game starts; this program binds
// it itself, and gives it back as it found it. quit and screenshot are the
// application's window's, which this program does not link: a stand-in binds them
// while a test counts the unbound rows.
class BoundRow {
 public:
  BoundRow() {
    for (int i = 0; i < kRows; i++) kept_[i] = handler_of(kNames[i]);
    bound_calls.clear();
    for (int i = 1; i < kRows; i++) {
      if (!kept_[i]) console_bind(kNames[i], [](const uint16_t *) {});
    }
  }
  ~BoundRow() {
    for (int i = 0; i < kRows; i++) console_bind(kNames[i], kept_[i]);
  }

 private:
  static constexpr int kRows = 3;
  static constexpr const char *kNames[kRows] = {"loadreplay", "quit", "screenshot"};
  static ConsoleHandler handler_of(const char *name) {
    for (const ConsoleCommand *row = console_command_table; row->name; row++) {
      if (!strcmp(row->name, name)) return console_row_handler(row);
    }
    return nullptr;
  }
  ConsoleHandler kept_[kRows] = {};
};

TEST_F(ConsoleTest, ARowWithoutAHandlerAnswersAndIsListedUntilBound) {
  BoundRow kept;
  ASSERT_EQ(console_bind("loadreplay", nullptr), 0);
  // The other rows the libraries above bind may or may not be bound in this program
  // (other tests bind them): counted from here, loadreplay is one of them.
  const int unbound = console_unbound_rows(nullptr, 0);
  ASSERT_GE(unbound, 1);
  std::vector<const char *> names(static_cast<size_t>(unbound) + 1, "x");
  EXPECT_EQ(console_unbound_rows(names.data(), unbound), unbound);
  EXPECT_NE(std::find_if(names.begin(), names.end() - 1, [](const char *n) { return !strcmp(n, "loadreplay"); }),
            names.end() - 1);
  EXPECT_STREQ(names.back(), "x") << "no more names than asked for";
  const char *one[2] = {"x", "x"};
  EXPECT_EQ(console_unbound_rows(one, 1), unbound);
  EXPECT_STREQ(one[1], "x");
  // Unbound, the row still answers: its usage message, and nothing runs.
  EXPECT_EQ(run("lr x.rpl"), 0);
  EXPECT_EQ(run("loadreplay"), 0);
  EXPECT_EQ(chat, std::vector<std::string>{"4 Usage: /loadreplay <filename.rpl>"});

  ASSERT_EQ(console_bind("loadreplay", record_bound_call), 0);
  EXPECT_EQ(console_unbound_rows(nullptr, 0), unbound - 1);
  chat.clear();
  EXPECT_EQ(run("lr   kelm vs ziz.rpl  "), 0);
  EXPECT_EQ(run("loadreplay"), 0);  // the usage message, before any handler
  EXPECT_EQ(bound_calls, std::vector<std::string>{"kelm vs ziz.rpl"});
  EXPECT_EQ(chat, std::vector<std::string>{"4 Usage: /loadreplay <filename.rpl>"});
  // Binding again replaces the handler; a null one unbinds the row.
  ASSERT_EQ(console_bind("loadreplay", record_bound_call_again), 0);
  run("lr b.rpl");
  ASSERT_EQ(console_bind("loadreplay", nullptr), 0);
  run("lr c.rpl");
  EXPECT_EQ(bound_calls, (std::vector<std::string>{"kelm vs ziz.rpl", "again"}));
  EXPECT_EQ(console_unbound_rows(nullptr, 0), unbound);
}

TEST_F(ConsoleTest, OnlyARowWithoutItsOwnHandlerIsBoundAndOnlyByName) {
  BoundRow kept;
  history_add("kelm was here");
  for (const char *name : {"history", "lr", "nosuch", "", static_cast<const char *>(nullptr)}) {
    EXPECT_EQ(console_bind(name, record_bound_call), 1) << (name ? name : "null");
  }
  EXPECT_EQ(run("history"), 0);  // its own handler, untouched
  EXPECT_EQ(chat, std::vector<std::string>{"4 kelm was here"});
  EXPECT_EQ(bound_calls, std::vector<std::string>{});
}

TEST_F(ConsoleTest, WordsMatchExactlyAndTheFirstRowWins) {
  const struct {
    const char *line;
    const char *row;
  } cases[] = {
      {"di", "dir"},  // dir and disconnect share the alias
      {"disconnect", "disconnect"},
      {"get", "GET"},
      {"GET", "GET"},
      {"Get", ""},
      {"HISTORY", ""},
      {"  history  ", "history"},
      {"\thi x y", "history"},
      {"history\tx", ""},  // only a blank ends the word
      {"/history", ""},
      {"# history", ""},
      {"", ""},
      {"list>x", ""},
  };
  for (const auto &c : cases) EXPECT_STREQ(row_of(c.line), c.row) << c.line;
}

TEST_F(ConsoleTest, DispatchResultsAndMessages) {
  history_add("kelm was here");
  const struct {
    std::string line;
    int result;
    std::vector<std::string> chat;
    std::string err;
  } cases[] = {
      {"HISTORY", 1, {}, ""},
      {"  history  ", 0, {"4 kelm was here"}, ""},
      {"history\tx", 1, {}, ""},
      {"history extra words", 0, {"4 kelm was here"}, ""},  // argmode 0 ignores them
      {"", 1, {}, ""},
      {"# list", 1, {}, ""},
      {"nosuch", 1, {}, ""},
      {"exec", 0, {"4 Usage: /exec <filename.kms>"}, ""},
      {"chatlines", 0, {"4 Usage: /chatlines <number>"}, ""},
      {"echo", 0, {"4 echo [type] <message>"}, ""},
      {"realtimeghost", 0, {"4 realtimeghost "}, ""},
      {"exec > f", 0, {}, "load is empty for key exec \n"},
      {"echo a >", 0, {"4 a >"}, ""},  // a final ">" is text
      {"spec", 1, {"4 command is only available during multiplayer"}, ""},
      {"history\n\n", 0, {"4 kelm was here"}, ""},
      // A line keeps its first 255 units: "exec ", then 250 of the 300 letters.
      {"exec " + std::string(300, 'k'), 0, {"4 Unable to open " + std::string(250, 'k')}, ""},
  };
  for (const auto &c : cases) {
    chat.clear();
    std::string err;
    EXPECT_EQ(run(c.line, &err), c.result) << c.line;
    EXPECT_EQ(chat, c.chat) << c.line;
    EXPECT_EQ(err, c.err) << c.line;
  }
  EXPECT_FALSE(exists("f"));
}

// connect's argument forms: a host, then optionally a port (1 to 65535) and a lobby
// address. A line out of them gets the row's usage message before anything runs:
// no "Connecting", no look-up, no redirection file.
TEST_F(ConsoleTest, AConnectOutOfItsFormsGetsItsUsageAndNothingRuns) {
  const char *accepted[] = {"kelm.invalid", "127.0.0.1 20184", "kelm.invalid 1", "kelm.invalid 65535",
                            "127.0.0.1 20184 127.0.0.1:22001", "127.0.0.1\t20184", "127.0.0.1 020184"};
  const char *refused[] = {"127.0.0.1:20999", "localhost:20184 20184", "::1", ":20184", "127.0.0.1 0",
                           "127.0.0.1 65536", "127.0.0.1 99999999999999999999", "127.0.0.1 20184x",
                           "127.0.0.1 -1", "127.0.0.1 +1", "127.0.0.1 0x4e98"};
  uint16_t units[CONSOLE_RUN_UNITS + 1];
  for (const char *text : accepted) {
    console_line_from_utf8(text, units);
    EXPECT_TRUE(connect_form(units)) << text;
  }
  for (const char *text : refused) {
    console_line_from_utf8(text, units);
    EXPECT_FALSE(connect_form(units)) << text;
    for (const char *word : {"connect ", "co "}) {
      chat.clear();
      std::string err;
      EXPECT_EQ(run(std::string(word) + text + " > c.txt", &err), 0) << text;
      EXPECT_EQ(chat, std::vector<std::string>{"4 Usage: /connect <url port>"}) << text;
      EXPECT_EQ(err, "") << text;
    }
  }
  EXPECT_FALSE(exists("c.txt"));
}

TEST_F(ConsoleTest, RedirectionOpensBeforeTheContextCheck) {
  std::string err;
  // Offline, the refused line leaves its file created and empty and no stream open.
  EXPECT_EQ(run("pass x > p.txt", &err), 1);
  EXPECT_EQ(err, "console_open p.txt\n");
  EXPECT_EQ(chat, std::vector<std::string>{"4 command is only available during multiplayer"});
  EXPECT_TRUE(exists("p.txt"));
  EXPECT_EQ(dir_.read_file("p.txt"), "");
  EXPECT_EQ(console_out_file(), nullptr);

  // The history never follows a redirection; its file is emptied all the same.
  dir_.write_file("h.txt", "old");
  history_add("ziz");
  chat.clear();
  EXPECT_EQ(run("history >  h.txt", &err), 0);
  EXPECT_EQ(err, "console_open h.txt\n");
  EXPECT_EQ(chat, std::vector<std::string>{"4 ziz"});
  EXPECT_EQ(dir_.read_file("h.txt"), "");
}

TEST_F(ConsoleTest, ConsolePrintFollowsTheOpenStream) {
  console_print("to the chat", 4);
  EXPECT_EQ(chat, std::vector<std::string>{"4 to the chat"});
  // A script run under a redirection echoes its lines into the file.
  dir_.write_file("echo.kms", "# ziz\nnosuch\n");
  chat.clear();
  EXPECT_EQ(run("exec echo.kms > out.txt"), 0);
  EXPECT_TRUE(chat.empty());
  EXPECT_EQ(dir_.read_file("out.txt"), "# ziz\nnosuch\n");
}

TEST_F(ConsoleTest, ScriptsEchoEveryLineAndRunOnlyCommands) {
  history_add("kelm was here");
  dir_.write_file("mixed.kms", std::string("# kelm's script\r\n") + "\r\n" + "  history\t\r\n" +
                                   "/history\n" + std::string(2047, 'a') + std::string(100, 'b') + "\n" +
                                   "echo ziz gr\xc3\xbc\xc3\x9f" "t\n" + "login kelm s3cret\n" +
                                   "pass s3cret > p.txt\n" + "exec missing.kms\n" + "exec ../x.kms");
  std::string err;
  EXPECT_EQ(run("exec mixed.kms", &err), 0);
  const std::vector<std::string> expected = {
      "4 # kelm's script",
      "4 ",
      "4 history",
      "4 kelm was here",  // the only line that ran
      "4 /history",
      // A read takes at most 2047 bytes; the chat keeps a message's first 299.
      "4 " + std::string(299, 'a'),
      "4 " + std::string(100, 'b'),
      "4 echo ziz gr\xc3\xbc\xc3\x9ft",
      "4 ziz gr\xc3\xbc\xc3\x9ft",
      "4 login kelm ******",
      "4 command is only available during multiplayer",
      "4 pass ****** > p.txt",
      "4 command is only available during multiplayer",
      "4 exec missing.kms",
      "4 Unable to open missing.kms",
      "4 exec ../x.kms",
      "4 Unable to open ../x.kms",
  };
  EXPECT_EQ(chat, expected);
  EXPECT_EQ(err, "console_open p.txt\n");
  for (const std::string &line : chat) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

  chat.clear();
  console_exec_file("absent.kms");
  EXPECT_EQ(chat, std::vector<std::string>{"4 Unable to open absent.kms"});
}

TEST_F(ConsoleTest, NestedRedirectionsKeepBothFilesWhole) {
  dir_.write_file("inner.kms", "# inner\nexec leaf.kms > leaf.txt\nhistory > hist.txt\n# after\n");
  dir_.write_file("leaf.kms", "# leaf one\nlogin kelm s3cret\n# leaf two\n");
  history_add("ziz");
  EXPECT_EQ(run("exec inner.kms > outer.txt"), 0);
  EXPECT_EQ(dir_.read_file("outer.txt"), "# inner\nexec leaf.kms > leaf.txt\nhistory > hist.txt\n# after\n");
  EXPECT_EQ(dir_.read_file("leaf.txt"), "# leaf one\nlogin kelm ******\n# leaf two\n");
  EXPECT_EQ(dir_.read_file("hist.txt"), "");
  EXPECT_EQ(chat, (std::vector<std::string>{"4 command is only available during multiplayer", "4 ziz"}));
}

// A .kms file is not run again inside itself, by any name that reaches it (a link,
// a hard link), directly or through another file; each such line is refused with its
// message and the file goes on. The same file run twice one after the other runs
// twice, and a chain of other files still stops 16 deep.
TEST_F(ConsoleTest, AFileIsNotRunAgainInsideItself) {
  std::string ten_times;
  for (int i = 0; i < 10; i++) ten_times += "exec self.kms\n";
  dir_.write_file("self.kms", ten_times);
  dir_.write_file("ping.kms", "exec pong.kms\n");
  dir_.write_file("pong.kms", "exec ping.kms\n");
  dir_.write_file("leaf.kms", "# leaf\n");
  dir_.write_file("twice.kms", "exec leaf.kms\nexec leaf.kms\n");
  dir_.write_file("soft.kms", "exec alias.kms\n");
  ASSERT_EQ(symlink("soft.kms", "alias.kms"), 0);
  dir_.write_file("hard.kms", "exec second_name.kms\n");
  ASSERT_EQ(link("hard.kms", "second_name.kms"), 0);
  std::vector<std::string> deep;
  for (int n = 0; n <= 16; n++) {
    dir_.write_file("d" + std::to_string(n) + ".kms", "exec d" + std::to_string(n + 1) + ".kms\n");
    if (n > 0) deep.push_back("4 exec d" + std::to_string(n) + ".kms");
  }
  deep.push_back("4 Unable to open d16.kms");
  std::vector<std::string> self;
  for (int i = 0; i < 10; i++) {
    self.push_back("4 exec self.kms");
    self.push_back("4 Unable to run self.kms inside itself");
  }
  const struct {
    const char *line;
    std::vector<std::string> chat;
  } cases[] = {
      {"exec self.kms", self},
      {"exec ping.kms", {"4 exec pong.kms", "4 exec ping.kms", "4 Unable to run ping.kms inside itself"}},
      {"exec twice.kms", {"4 exec leaf.kms", "4 # leaf", "4 exec leaf.kms", "4 # leaf"}},
      {"exec soft.kms", {"4 exec alias.kms", "4 Unable to run alias.kms inside itself"}},
      {"exec hard.kms", {"4 exec second_name.kms", "4 Unable to run second_name.kms inside itself"}},
      {"exec d0.kms", deep},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    chat.clear();
    EXPECT_EQ(run(c.line), 0);
    EXPECT_EQ(chat, c.chat);
  }
}

// SIGTERM while .kms files run, here raised by one of their own lines: the lines
// after it are not run, however many the files would go on to run (16 files each
// running the next ten times). The quit watchdog, told that this thread comes back
// to the game's end, lets it end as it ends.
// The watchdog's end, told to the test as it comes.
std::mutex watchdog_mutex;
std::condition_variable watchdog_changed;
int watchdog_ends = 0;

void note_watchdog_end(int) {
  {
    const std::lock_guard<std::mutex> lock(watchdog_mutex);
    watchdog_ends++;
  }
  watchdog_changed.notify_all();
}

TEST_F(ConsoleTest, SigtermEndsTheFilesBetweenTheirLines) {
  BoundRow bound;
  quit_signal_set_test_seams(note_watchdog_end, 1e9, 0);
  take_back_ignored_quit_signals();
  install_quit_signal();
  ASSERT_TRUE(quit_signal_answered(SIGTERM)) << "SIGTERM was installed ignored before this test";
  ASSERT_EQ(console_bind("quit", [](const uint16_t *) { raise(SIGTERM); }), 0);
  for (int n = 0; n < 16; n++) {
    std::string text = n == 3 ? "quit\n" : "";
    for (int line = 0; line < 10; line++) text += n < 15 ? "exec e" + std::to_string(n + 1) + ".kms\n" : "# e15\n";
    dir_.write_file("e" + std::to_string(n) + ".kms", text);
  }
  chat.clear();
  EXPECT_EQ(run("exec e0.kms"), 0);
  EXPECT_TRUE(quit_signalled());
  EXPECT_EQ(chat, (std::vector<std::string>{"4 exec e1.kms", "4 exec e2.kms", "4 exec e3.kms", "4 quit"}));
  // The game's end, which the watchdog then leaves to end as it will.
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::QUIT);
  {
    std::unique_lock<std::mutex> lock(watchdog_mutex);
    EXPECT_TRUE(watchdog_changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [] { return watchdog_ends > 0; }));
  }
  clear_quit_signal();
  quit_signal_set_test_seams(nullptr, -1, -1);
  EXPECT_FALSE(quit_signalled());
}

TEST_F(ConsoleTest, UnsafePathsAreRefusedLikeMissingFiles) {
  std::filesystem::create_directory(dir_.path() + "/sub");
  const std::set<std::string> before = listing();
  const std::string absolute = dir_.path() + "/abs.txt";
  const std::string paths[] = {
      "../x.txt", absolute,   "a\\b.txt", std::string("a\x01") + "b.txt", ".hidden",
      "sub/../x", "sub//x",   "nofolder/x.txt",
  };
  for (const std::string &path : paths) {
    chat.clear();
    std::string err;
    EXPECT_EQ(run("history > " + path, &err), 1) << path;
    EXPECT_EQ(err, "console_open " + path + "\n") << path;
    EXPECT_EQ(chat, std::vector<std::string>{"4 Unable to open " + path + "\n"}) << path;
    chat.clear();
    EXPECT_EQ(run("exec " + path), 0) << path;
    EXPECT_EQ(chat, std::vector<std::string>{"4 Unable to open " + path}) << path;
  }
  // A name outside ASCII is refused too rather than turned into another name.
  chat.clear();
  EXPECT_EQ(run("history > z\xc3\xafz.txt"), 1);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].rfind("4 Unable to open ", 0), 0u);
  EXPECT_EQ(listing(), before);

  // A folder inside the game directory is fine.
  EXPECT_EQ(run("history > sub/h.txt"), 0);
  EXPECT_TRUE(exists("sub/h.txt"));
}

TEST_F(ConsoleTest, BadInputIsCutOrRefused) {
  const struct {
    std::string line;
    int result;
  } cases[] = {
      {"\xff\xfe\xc3", 1},
      {"exec \xff\xc3", 0},  // a cut sequence reads its missing bytes as 0
      {"history >>", 1},       // the path ">" is no name
      {"history > >", 1},
      {"history >\t", 0},  // nothing but blanks after ">": a final ">"
      {"list>", 1},
      {std::string(5000, '>'), 1},
      {"history " + std::string(5000, '>'), 1},
      {"exec \r\n\r\n", 0},  // trims to nothing: the usage message
      {std::string("history\0> h.txt", 16), 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.line), c.result) << c.line.substr(0, 40);
  }
  EXPECT_FALSE(exists("h.txt"));
  // A script of any bytes: every line is echoed, nothing is written past a buffer.
  std::string bytes;
  for (int i = 0; i < 6000; i++) bytes += static_cast<char>((i * 37 + i / 7) % 256);
  dir_.write_file("noise.kms", bytes);
  chat.clear();
  EXPECT_EQ(run("exec noise.kms"), 0);
  EXPECT_FALSE(chat.empty());
}

TEST_F(ConsoleTest, PasswordsAreMasked) {
  const struct {
    const char *line;
    const char *masked;
  } cases[] = {
      {"login kelm s3cret", "login kelm ******"},
      {"/lo kelm s3cret", "/lo kelm ******"},
      {"pass s3cret", "pass ******"},
      {"  /pa two words ", "  /pa ********* "},
      {"pass s3cret > p.txt", "pass ****** > p.txt"},
      {"pass s3c>", "pass ****"},  // a final ">" belongs to the password
      {"login kelm", "login kelm"},
      {"pass", "pass"},
      {"history kelm s3cret", "history kelm s3cret"},
      {"loginx kelm s3cret", "loginx kelm s3cret"},
  };
  for (const auto &c : cases) {
    char out[256];
    console_mask_password(c.line, out, sizeof out);
    EXPECT_STREQ(out, c.masked) << c.line;
  }
}

TEST_F(ConsoleTest, TheServerRunsOnlyAllowedLinesWithoutRedirection) {
  dir_.write_file("x.kms", "history\n");
  history_add("kelm was here");
  const struct {
    const char *line;
    int result;
    std::vector<std::string> chat;
  } cases[] = {
      {"exec x.kms", 1, {}},
      {"ex x.kms", 1, {}},
      {"history > h.txt", 1, {}},
      {"history", 1, {}},
      {"chatlines > c.txt", 1, {}},
      {"echo a >", 1, {}},
      {"echo a \xf0\x90\x80\xbe c.txt", 1, {}},  // decodes to a ">"
      {"loadscript evil.lua", 1, {}},
      {"login kelm s3cret", 1, {}},
      {"pass s3cret", 1, {}},
      {"rememberme", 1, {}},
      {"connect kelm.invalid", 1, {}},
      {"reconnect", 1, {}},
      {"disconnect", 1, {}},
      {"join room", 1, {}},
      {"lobby use 1", 1, {}},
      {"quit", 1, {}},
      {"savereplay x.rpl", 1, {}},
      {"download ziz", 1, {}},
      {"CHATLINES", 1, {}},
      {"", 1, {}},
      {"  chatlines", 0, {"4 Usage: /chatlines <number>"}},
      {"echo", 0, {"4 echo [type] <message>"}},
  };
  int refused = 0;
  for (const auto &c : cases) {
    chat.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(console_run_server_command(c.line), c.result) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.line;
    EXPECT_EQ(chat, c.chat) << c.line;
    if (c.result) {
      refused++;
      EXPECT_STREQ(server_command_log.last, c.line);
    }
  }
  EXPECT_EQ(server_command_log.refused, refused);
  EXPECT_FALSE(exists("h.txt"));
  EXPECT_FALSE(exists("c.txt"));
  EXPECT_EQ(console_run_server_command(nullptr), 1);
}

// The option rows write the player's choice on the player's own lines (typed, or a
// .kms the player runs): a script's value set again there is the player's, and a
// stop leaves it. A game server's line setting the same value is no choice of the
// player's: the option stays the script's, and the stop puts its value before back.
TEST_F(ConsoleTest, TheOptionRowsOnThePlayersOwnLinesAreThePlayersChoice) {
  dir_.write_file("mine.kms", "speedometer 1\n");
  const struct {
    const char *route;
    int id;
    std::function<void()> line;
    bool players;
  } cases[] = {
      {"/opt typed", OPTION_HAIRQUALITY, [] { run("opt hairquality 1"); }, true},
      {"a switch typed", OPTION_ALTIMETER, [] { run("altimeter 1"); }, true},
      {"/smartcamera typed", OPTION_SMARTCAM, [] { run("smartcamera 1"); }, true},
      {"a .kms the player runs", OPTION_SPEEDOMETER, [] { run("exec mine.kms"); }, true},
      {"a game server's line", OPTION_ALTIMETER, [] { console_run_server_command("altimeter 1"); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.route);
    reset_options();
    guest_writes_reset();
    guest_call_begin();
    set_option(c.id, 1);
    guest_call_end();
    ASSERT_TRUE(guest_mark_live(option_guest_mark(c.id)));
    c.line();
    EXPECT_EQ(guest_mark_live(option_guest_mark(c.id)), !c.players);
    guest_writes_restore();
    EXPECT_EQ(option_value(c.id), c.players ? 1 : 0);
  }
  EXPECT_TRUE(console_player_chooses()) << "the server's line is over: the next typed line is the player's";
  guest_writes_reset();
  reset_options();
}

}  // namespace
