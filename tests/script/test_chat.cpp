// The chat and console message store, measured with the game directory's real chat
// font: links and colours, the ring of 128 lines, the view following new lines,
// wrapping (also where a word cannot be placed), tabs, the Lua hook and the unread
// marks, texts from peers that are too long or unterminated, and chat links opened
// through a fake desktop opener that writes down the arguments it was given.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_placeholders.h"
#include "options/audio_settings.h"
#include "script/chat/chat.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "app/sim_events_install.h"
#include "render/text.h"
#include "script/url_opener.h"
#include "app/chat_lines.h"
#include "app/font_test_env.h"
#include "app/sim_events_install.h"
#include "gui/gui.h"
#include "script/console/console.h"
#include "script/script.h"
#include "sim/message_types.h"
#include "support/test_env.h"
#include "support/hook_probe.h"

extern "C" {
#include <lua.h>
}

namespace {

std::vector<uint16_t> units_of(const std::string &ascii) {
  std::vector<uint16_t> u(ascii.begin(), ascii.end());
  u.push_back(0);
  return u;
}

int width_of(const std::string &ascii) { return text_width_w(FONT_SMALL, units_of(ascii).data()); }

void reset_tab_buttons() {
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) close_chat_tab(i);
}

// A fake "xdg-open" first on PATH: it appends its argument count and arguments, one a
// line, to the file named by KELMORAD_OPENER_OUT, which is read once every opener has
// finished. With `hold`, each waits until the fixture releases it.
class FakeOpener {
 public:
  explicit FakeOpener(const std::string &dir, bool hold = false) {
    namespace fs = std::filesystem;
    bin_ = dir + "/fake-bin";
    out_ = dir + "/opener-args.txt";
    release_ = dir + "/release";
    fs::create_directories(bin_);
    std::ofstream script(bin_ + "/xdg-open");
    script << "#!/bin/sh\n";
    // Held: each opener reads the release pipe, whose only writer is this fixture
    // until release() lets go of it (the reader then meets the pipe's end). The
    // pipe is removed before that, so an opener started later finds none and goes on.
    if (hold) {
      mkfifo(release_.c_str(), 0600);
      hold_ = open(release_.c_str(), O_RDWR | O_CLOEXEC);
      script << "read _ 2>/dev/null < '" << release_ << "'\n";
    }
    script << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
           << " >> \"$KELMORAD_OPENER_OUT\"\n";
    script.close();
    chmod((bin_ + "/xdg-open").c_str(), 0755);
    const char *path = getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
    setenv("KELMORAD_OPENER_OUT", out_.c_str(), 1);
  }
  ~FakeOpener() {
    release();
    wait_all();
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("KELMORAD_OPENER_OUT");
  }
  void release() {
    if (hold_ < 0) return;
    unlink(release_.c_str());
    close(hold_);
    hold_ = -1;
  }
  // Collects every opener started, each as it ends: the wait is for each opener's
  // own end (left for the game to collect, waitid's WNOWAIT), not for a time. An
  // opener is a child of this process that runs the fake's script: posix_spawn has
  // run the script before open_url returns, so each is found by its name.
  static bool wait_all() {
    for (const pid_t pid : opener_children()) {
      siginfo_t ended{};
      while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
      }
    }
    reap_url_openers();
    return url_openers_running() == 0;
  }
  // What the opener wrote (all openers so far), after every opener finished.
  std::string output() {
    wait_all();
    std::ifstream in(out_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  // The children of this process named "xdg-open", from each process's stat line:
  // "pid (name) state parent ...".
  static std::vector<pid_t> opener_children() {
    std::vector<pid_t> pids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const size_t name_end = line.rfind(')');
      if (name_end == std::string::npos || line.find("(xdg-open)") == std::string::npos) continue;
      std::istringstream rest(line.substr(name_end + 1));
      char state = 0;
      pid_t parent = 0;
      if (rest >> state >> parent && parent == getpid()) pids.push_back(std::stoi(entry.path().filename()));
    }
    return pids;
  }

  std::string bin_, out_, release_, old_path_;
  int hold_ = -1;  // the release pipe's write end while openers are held
};

class ChatTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    reset_tab_buttons();
    chat_init();
    chat_update_metrics();
    hook_probe_start();
    chat_redraw_pending = 0;
    url_opener_stand_in = nullptr;
  }
  void TearDown() override {
    hook_probe_stop();
    reset_tab_buttons();
    FontTest::TearDown();
  }
  static const ChatLine &newest(int tab) {
    return chat_tabs.lines[tab][chat_tabs.tabs[tab].head];
  }
  static ScrollList &list(int tab) { return *chat_tab_scroll_list(tab); }
};

// ---- start-up ----

TEST_F(ChatTest, StartUpTabsAndWrapValues) {
  chat_init();
  EXPECT_EQ(chat_tabs.wrap_limit, (kWidth - 16) - 32);
  EXPECT_EQ(chat_tabs.wrap_width, kWidth - 40 - 16);
  chat_update_metrics();
  EXPECT_EQ(chat_tabs.wrap_limit, 552);
  EXPECT_EQ(chat_tabs.wrap_width, 544);
  EXPECT_EQ(chat_tabs.hovered_line, -1);
  for (int i = 0; i < CHAT_TABS; i++) {
    SCOPED_TRACE(i);
    const ChatTab &t = chat_tabs.tabs[i];
    EXPECT_EQ(t.head, -1);
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.visible_lines, 5);
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(list(i).mode, 1);
    EXPECT_EQ(list(i).page, 0);
    EXPECT_EQ(list(i).x, 8);
    EXPECT_EQ(list(i).top, kHeight - 80);
    EXPECT_EQ(list(i).line_height, 18);
  }
  EXPECT_EQ(chat_compact_lines(), 4);
  EXPECT_EQ(chat_full_mode_lines(), 10);
}

// The start-up runs "profile.kms" and then clears the console: a missing profile's
// line, and whatever else a tab holds, is gone from every tab.
TEST_F(ChatTest, TheProfileStepLeavesEveryTabEmpty) {
  chat_print_tab(3, "kelm: hello", MSGTYPE_PLAYER);
  console_exec_file("profile.kms");
  ASSERT_EQ(chat_tabs.tabs[0].count, 1);
  EXPECT_EQ(std::string(newest(0).text, newest(0).text + 26), std::string("Unable to open profile.kms"));
  console_clear("");
  for (int i = 0; i < CHAT_TABS; i++) EXPECT_EQ(chat_tabs.tabs[i].count, 0) << i;
}

// ---- lines ----

TEST_F(ChatTest, LinksAndColoursByStoredType) {
  const struct {
    int msgtype;
    const char *text;
    int stored;
    int colour;
  } cases[] = {
      {8, "see http://a.b", 10, 93},
      {8, "http://.", 8, 91},            // no letter or digit after the prefix
      {8, "http://a", 8, 91},            // no dot after it
      {8, "www.ab", 8, 91},
      {8, "www.a.b", 10, 93},
      {8, "xhttp://b.c", 10, 93},        // anywhere in the text
      {8, "http://. http://a.b", 8, 91}, // only the first "http://" counts
      {8, "https://a.b", 8, 91},
      {4, "http://a.b", 6, 90},
      {1, "http://a.b", 3, 88},
      {3, "no link", 3, 88},             // a caller's SERVER | URL keeps its colour
      {16, "http://a.b", 18, 93},
      {16, "hi", 16, 92},
      {32, "psst", 32, 86},
      {32, "http://a.b", 34, 85},        // a whisper with a link: no colour of its own
      {1, "x", 1, 87},
      {0, "x", 0, 85},
      {0x104, "x", 4, 89},               // the low 8 bits
      {64, "x", 64, 85},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    chat_add_line(0, units_of(c.text).data(), c.msgtype);
    EXPECT_EQ(newest(0).msgtype, c.stored);
    EXPECT_EQ(newest(0).colour, c.colour);
    EXPECT_EQ(utf8_of(newest(0).text), c.text);
    EXPECT_EQ(static_cast<size_t>(newest(0).length), strlen(c.text));
    EXPECT_EQ(chat_line_type(chat_tabs.tabs[0].head), c.stored);
  }
  EXPECT_EQ(chat_line_type(-1), 0);
  EXPECT_EQ(chat_line_type(CHAT_RING_LINES), 0);
}

TEST_F(ChatTest, TheHundredTwentyNinthLineDropsTheOldest) {
  for (int i = 0; i < 130; i++) chat_print(("line " + std::to_string(i)).c_str(), 4);
  const ChatTab &t = chat_tabs.tabs[0];
  EXPECT_EQ(t.count, 128);
  EXPECT_EQ(t.head, 129 % 128);
  EXPECT_EQ(t.first, t.head + 1);
  EXPECT_EQ(chat_current_tab_count(), 128);
  EXPECT_EQ(chat_current_tab_first(), t.first);
  const std::vector<std::string> lines = chat_tab_lines(0);
  ASSERT_EQ(lines.size(), 128u);
  for (int i = 0; i < 128; i++) EXPECT_EQ(lines[i], "line " + std::to_string(i + 2)) << i;
  EXPECT_EQ(chat_redraw_pending, 1);

  // Exactly 128 lines: the ring is full, the oldest is still the first.
  chat_init();
  for (int i = 0; i < 128; i++) chat_print(numbered("l", i).c_str(), 4);
  EXPECT_EQ(chat_tab_lines(0).front(), "l0");
  EXPECT_EQ(chat_tabs.tabs[0].first, 128);  // read modulo 128
  chat_print("l128", 4);
  EXPECT_EQ(chat_tab_lines(0).front(), "l1");
}

TEST_F(ChatTest, TheViewFollowsNewLinesOnlyFromTheEnd) {
  ScrollList &l = list(0);
  for (int i = 0; i < 3; i++) chat_print("a", 4);
  // Fewer lines than the page: the list grows upward from the bottom.
  EXPECT_EQ(l.page, 3);
  EXPECT_EQ(l.top, kHeight - 3 * 18 - 80);
  EXPECT_EQ(l.first, 0);
  EXPECT_EQ(l.cursor, 2);
  for (int i = 0; i < 7; i++) chat_print("b", 4);
  EXPECT_EQ(l.page, 5);
  EXPECT_EQ(l.top, kHeight - 5 * 18 - 80);
  EXPECT_EQ(l.first, 5);  // at the end
  EXPECT_EQ(l.cursor, 4);

  l.line_up(0);  // the reader scrolls up
  EXPECT_EQ(l.first, 4);
  chat_print("c", 4);
  EXPECT_EQ(l.first, 4);  // left alone
  chat_print("mine", MSGTYPE_PLAYER);
  EXPECT_EQ(l.first, 12 - 5);  // the player's own line always shows
  EXPECT_EQ(l.cursor, 4);

  // With the ring full, a view scrolled up keeps its lines until it reaches the oldest.
  for (int i = 0; i < 116; i++) chat_print("d", 4);
  ASSERT_EQ(chat_tabs.tabs[0].count, 128);
  EXPECT_EQ(l.first, 123);
  for (int i = 0; i < 3; i++) l.line_up(0);
  EXPECT_EQ(l.first, 120);
  chat_print("e", 4);
  EXPECT_EQ(l.first, 119);
  chat_print("e", 4);
  EXPECT_EQ(l.first, 118);
  l.first = 0;
  l.cursor = 0;
  chat_print("e", 4);
  EXPECT_EQ(l.first, 0);
}

// ---- wrapping ----

TEST_F(ChatTest, LongMessagesWrapAtBlanksByPixelWidth) {
  std::string text;
  for (int i = 0; text.size() < 280; i++) {
    text += numbered(i ? " word" : "word", i);
  }
  ASSERT_GT(width_of(text), 544);
  chat_print(text.c_str(), 8);
  const std::vector<std::string> lines = chat_tab_lines(0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(chat_tab_text(0), text);  // cut only at blanks, each blank dropped
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    EXPECT_LT(width_of(lines[i]), 544) << lines[i];
    // Another word would not have fitted.
    const std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
    EXPECT_GE(width_of(lines[i] + " " + next_word), 544) << lines[i];
  }
  for (const std::string &line : lines) EXPECT_FALSE(line.empty());

  // With the wrap limit at 0 nothing wraps.
  chat_init();
  chat_tabs.wrap_width = 544;
  chat_tabs.wrap_limit = 0;
  chat_print(text.c_str(), 8);
  EXPECT_EQ(chat_tab_lines(0), std::vector<std::string>{text});
}

TEST_F(ChatTest, AThirtyCharacterWordIsCutHard) {
  chat_tabs.wrap_width = 200;
  const std::string word(30, 'W');
  chat_print(word.c_str(), 8);
  // The cut falls on the first character past 20 where the line is too wide.
  int cut = 21;
  while (width_of(word.substr(0, cut)) <= 200) cut++;
  const std::vector<std::string> lines = chat_tab_lines(0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], word.substr(0, cut));
  EXPECT_EQ(lines[1], word.substr(cut));

  // A short last word that does not fit stays on the last line.
  chat_init();
  chat_tabs.wrap_width = 200;
  const std::string tail = word + " xy";
  chat_print(tail.c_str(), 8);
  EXPECT_EQ(chat_tab_lines(0).back(), word.substr(cut) + " xy");
}

TEST_F(ChatTest, WordsWiderThanTheLineStillMoveTheWrapOn) {
  const struct {
    int wrap_width;
    const char *text;
    std::vector<std::string> lines;
  } cases[] = {
      {20, "abcdefgh ijklm nop", {"abcdefgh", "ijklm", "nop"}},
      {1, "a b c", {"a", "b", "c"}},
      {0, "ab cd", {"ab", "cd"}},
      {20, "  abcdefgh ijklmnop", {"  abcdefgh", "ijklmnop"}},
      // As wide as " ijk": the blank after it is a blank too many.
      {width_of(" ijk"), "abcdefgh  ijk ", {"abcdefgh", " ijk"}},
      {0, " x", {" x"}},  // a blank opening the line does not end it
      {30, "ab cdefghijk lm", {"ab", "cdefghijk", "lm"}},  // a word moved down may not fit either
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    chat_init();
    chat_tabs.wrap_width = c.wrap_width;
    chat_tabs.wrap_limit = 552;
    chat_print(c.text, 8);
    EXPECT_EQ(chat_tab_lines(0), c.lines);
  }
  // The longest message at a hopeless width: hard cuts every 21 characters.
  chat_init();
  chat_tabs.wrap_width = 1;
  chat_print(std::string(299, 'm').c_str(), 8);
  const std::vector<std::string> lines = chat_tab_lines(0);
  ASSERT_EQ(lines.size(), 15u);
  for (size_t i = 0; i + 1 < lines.size(); i++) EXPECT_EQ(lines[i].size(), 21u);
  EXPECT_EQ(lines.back().size(), 299u - 14 * 21);
}

// ---- messages, hook and marks ----

TEST_F(ChatTest, EmptyMessagesReachTheHookButAddNothing) {
  chat_print_tab(3, "", 4);
  EXPECT_EQ(hook_calls("console"), 1);
  EXPECT_EQ(chat_tabs.tabs[3].count, 0);
  EXPECT_EQ(chat_tab_unread(3), 0);
  chat_print(nullptr, 4);
  chat_print_w(nullptr, 4);
  EXPECT_EQ(hook_calls("console"), 1);  // a null text is not a message
}

TEST_F(ChatTest, OnlyATabOffScreenIsMarkedUnread) {
  chat_print_tab(3, "for three", 4);
  EXPECT_EQ(chat_tab_unread(3), 1);
  chat_print("here", 4);
  EXPECT_EQ(chat_tab_unread(0), 0);
  chat_select_tab(3);
  select_chat_tab_widget(3);  // the player clicks the tab: its mark goes
  chat_print("now here", 4);
  EXPECT_EQ(chat_tab_unread(3), 0);
  EXPECT_EQ(chat_tab_lines(3), (std::vector<std::string>{"for three", "now here"}));
  chat_print_tab(0, "back there", 4);
  EXPECT_EQ(chat_tab_unread(0), 1);
  // Tabs outside 0..7 are ignored, and never offered to the hook.
  const int calls = hook_calls("console");
  chat_print_tab(8, "x", 4);
  chat_print_tab(-1, "x", 4);
  chat_select_tab(9);
  EXPECT_EQ(chat_current_tab(), 3);
  EXPECT_EQ(hook_calls("console"), calls);
  EXPECT_EQ(chat_tab_scroll_list(8), nullptr);
  EXPECT_STREQ(chat_tab_name(8), "");
}

TEST_F(ChatTest, TheHookCanSwallowMessagesExceptItsOwn) {
  hook_set_result("console", 1);
  chat_print("swallowed", 4);
  chat_print_tab(2, "swallowed too", 4);
  EXPECT_EQ(hook_calls("console"), 2);
  EXPECT_EQ(chat_tabs.tabs[0].count, 0);
  EXPECT_EQ(chat_tabs.tabs[2].count, 0);
  EXPECT_EQ(chat_tab_unread(2), 0);
  chat_print_ex("from a script", 4, 1);
  chat_print_tab_ex(2, "from a script", 4, 1);
  const uint16_t w[] = {'w', 0};
  chat_print_w_ex(w, 4, 1);
  EXPECT_EQ(hook_calls("console"), 2);  // never offered
  EXPECT_EQ(chat_tab_lines(0), (std::vector<std::string>{"from a script", "w"}));
  EXPECT_EQ(chat_tab_lines(2), (std::vector<std::string>{"from a script"}));
  hook_set_result("console", 0);
  chat_print_tab_w(2, w, 4);
  EXPECT_EQ(hook_calls("console"), 3);
  EXPECT_EQ(chat_tabs.tabs[2].count, 2);
}

// A script's console hook, set for real: it hides what it returns 1 for, and never
// sees the loader's report of the script's own error.
TEST_F(ChatTest, AScriptsConsoleHookHidesMessagesButNeverSeesTheLoadersReport) {
  std::ofstream("data/script/hide.lua")
      << "seen = {}\n"
         "set_event_hook('console', function(text, type)\n"
         "  seen[#seen + 1] = text .. '/' .. type\n"
         "  if text == 'secret' then return 1 end\n"
         "end)\n"
         "error('kelm tripped', 0)\n";
  LuaHost *host = hook_probe_host();
  EXPECT_EQ(lua_load_script(host, "hide.lua"), 1);
  chat_print("secret", 4);
  chat_print("shown", 8);
  EXPECT_EQ(chat_tab_lines(0), (std::vector<std::string>{"Error kelm tripped", "shown"}));
  lua_getglobal(host->state, "seen");
  ASSERT_TRUE(lua_istable(host->state, -1));
  std::string seen;
  for (int i = 1; i <= static_cast<int>(lua_objlen(host->state, -1)); i++) {
    lua_rawgeti(host->state, -1, i);
    seen += std::string(lua_tostring(host->state, -1)) + " ";
    lua_pop(host->state, 1);
  }
  lua_pop(host->state, 1);
  EXPECT_EQ(seen, "secret/4 shown/8 ");
}

TEST_F(ChatTest, LongAndUnterminatedTextsAreCutAt299Characters) {
  // 1000 bytes of two-byte letters: 299 whole letters survive.
  std::string e_acute;
  for (int i = 0; i < 500; i++) e_acute += "\xC3\xA9";
  chat_print(e_acute.c_str(), 8);
  std::string all;
  for (const std::string &line : chat_tab_lines(0)) all += line;
  std::string expected;
  for (int i = 0; i < 299; i++) expected += "\xC3\xA9";
  EXPECT_EQ(all, expected);

  chat_init();
  chat_update_metrics();
  chat_print(std::string(1000, 'a').c_str(), 8);
  all.clear();
  for (const std::string &line : chat_tab_lines(0)) all += line;
  EXPECT_EQ(all, std::string(299, 'a'));

  // A peer's 16-bit text without a terminator is read no further than 299 units.
  chat_init();
  std::vector<uint16_t> unterminated(400, 'x');
  chat_tabs.wrap_limit = 0;
  chat_print_w(unterminated.data(), 8);
  ASSERT_EQ(chat_tabs.tabs[0].count, 1);
  EXPECT_EQ(utf8_of(newest(0).text), std::string(299, 'x'));
  EXPECT_EQ(newest(0).length, 299 & 0xFF);  // the low 8 bits only
  std::vector<uint16_t> also_unterminated(300, 'y');
  chat_add_line(0, also_unterminated.data(), 8);
  EXPECT_EQ(utf8_of(newest(0).text), std::string(299, 'y'));

  // A 400-unit terminated text: cut the same way.
  std::vector<uint16_t> long_text(401, 'z');
  long_text[400] = 0;
  chat_print_w(long_text.data(), 8);
  EXPECT_EQ(utf8_of(newest(0).text), std::string(299, 'z'));
}

// ---- tabs ----

TEST_F(ChatTest, WhisperTabsUntilAllEightAreTaken) {
  ASSERT_EQ(open_chat_tab("main"), 0);  // the GUI's own tab
  chat_set_main_tab(0);
  chat_set_tab_player(0, -1);
  for (int i = 1; i < CHAT_TABS; i++) chat_set_tab_player(i, -1);
  EXPECT_EQ(chat_tabs.tabs[0].state, 1);
  EXPECT_EQ(chat_tabs.main_tab, 0);

  const int bob = chat_open_whisper_tab(42, "bob");
  ASSERT_EQ(bob, 1);
  EXPECT_STREQ(chat_tab_name(bob), "bob");
  EXPECT_EQ(chat_tabs.tabs[bob].player_id, 42);
  EXPECT_EQ(chat_find_tab_by_player(42), bob);
  EXPECT_EQ(chat_find_tab_by_name("bob"), bob);
  EXPECT_EQ(chat_find_tab_by_name("bo"), -1);
  chat_print_tab(bob, "hello", 32);
  EXPECT_EQ(chat_open_whisper_tab(42, "other name"), bob);  // kept, not cleared
  EXPECT_EQ(chat_tabs.tabs[bob].count, 1);

  const std::string long_name(300, 'n');
  for (int id = 43; id < 49; id++) EXPECT_EQ(chat_open_whisper_tab(id, long_name.c_str()), id - 41);
  EXPECT_EQ(strlen(chat_tab_name(7)), 255u);
  // All eight in use: refused, nothing touched.
  EXPECT_EQ(chat_open_whisper_tab(99, "late"), -1);
  EXPECT_EQ(chat_find_tab_by_player(99), -1);
  EXPECT_EQ(chat_find_tab_by_name("late"), -1);
  EXPECT_EQ(chat_tabs.tabs[bob].count, 1);
}

TEST_F(ChatTest, VisibleLinesAreCappedAndPlaceEachList) {
  for (int i = 0; i < 3; i++) chat_print_tab(2, "x", 4);
  chat_set_visible_lines(10);
  EXPECT_EQ(list(2).top, kHeight - 80 - 54);
  EXPECT_EQ(list(2).page, 3);
  EXPECT_EQ(list(0).top, kHeight - 80);
  chat_set_visible_lines(25);
  for (int i = 0; i < CHAT_TABS; i++) EXPECT_EQ(chat_tabs.tabs[i].visible_lines, 18) << i;
  chat_set_visible_lines(-4);
  EXPECT_EQ(chat_visible_lines(), 0);
  chat_set_current_visible_lines(40);
  EXPECT_EQ(chat_visible_lines(), 18);

  // After a video-mode change: five lines, each list at its end.
  for (int i = 0; i < 9; i++) chat_print_tab(2, "y", 4);
  chat_set_tab_state(2, 3);
  chat_set_tab_name(2, "room");
  chat_reset_layout();
  EXPECT_EQ(chat_tabs.tabs[2].visible_lines, 5);
  EXPECT_EQ(list(2).page, 5);
  EXPECT_EQ(list(2).first, 12 - 5);
  EXPECT_EQ(list(2).top, kHeight - 80 - 5 * 18);
  EXPECT_EQ(chat_tabs.wrap_width, 544);

  chat_clear_all();
  for (const ChatTab &t : chat_tabs.tabs) {
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.head, -1);
  }
  chat_clear_tab_lines(2);
  EXPECT_EQ(chat_tabs.lines[2][0].text[0], 0);
}

// ---- links ----

TEST_F(ChatTest, HoveringALinkLineOnItsText) {
  chat_print("plain", 4);
  chat_print("see http://a.b/x", 8);
  ScrollList &l = list(0);
  const int text_end = width_of("see http://a.b/x") + 8;
  const struct {
    int row, x, hit;
  } cases[] = {
      {1, 8, 1}, {1, text_end, 1}, {1, 7, 0}, {1, text_end + 1, 0}, {0, 20, 0}, {-1, 20, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.x);
    l.hover_row = c.row;
    l.hover_x = c.x;
    EXPECT_EQ(chat_hover_link(), c.hit);
    EXPECT_EQ(chat_tabs.hovered_line, c.hit ? 1 : -1);
    EXPECT_EQ(chat_hovered_line() != nullptr, c.hit == 1);
  }
  EXPECT_EQ(open_chat_link(), 1);  // nothing hovered
}

TEST_F(ChatTest, LinksOpenAsOneArgumentAndNeverThroughAShell) {
  FakeOpener opener(dir_.path());
  const struct {
    const char *line;
    const char *argument;  // null: nothing may be started
  } cases[] = {
      {"see http://a.b/x;touch${IFS}y", "http://a.b/x;touch${IFS}y"},
      {"go to www.a.b now", "http://www.a.b"},
      {"$(touch y) http://a.b/`touch${IFS}y`|rm", "http://a.b/`touch${IFS}y`|rm"},
      {"quote http://a.b/\"x", nullptr},
      {"quote http://a.b/'x", nullptr},
      {"control http://a.b/\x01x", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove(dir_.path() + "/opener-args.txt");
    chat_print(c.line, 8);
    chat_set_hovered_line(chat_tabs.tabs[0].head);
    EXPECT_EQ(open_chat_link(), 0);
    if (c.argument) {
      EXPECT_EQ(opener.output(), std::string("1\n") + c.argument + "\n");
    } else {
      EXPECT_EQ(url_openers_running(), 0);  // nothing was started
      EXPECT_EQ(opener.output(), "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists("y"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/y"));

  // A line typed as a link that holds none opens nothing.
  chat_print("no link at all", 3);
  chat_set_hovered_line(chat_tabs.tabs[0].head);
  EXPECT_EQ(open_chat_link(), 1);
  EXPECT_EQ(url_openers_running(), 0);
}

// ---- the opener itself ----

// Every test program starts with the silent opener the build writes first on PATH:
// a link a test opens for real reaches no browser.
TEST(UrlOpener, TestProgramsFindTheSilentOpenerFirst) {
  const char *path = getenv("PATH");
  ASSERT_NE(path, nullptr);
  const std::string all(path);
  const std::string first = all.substr(0, all.find(':'));
  EXPECT_EQ(first.substr(first.rfind('/') + 1), "silent-opener") << all;
  EXPECT_EQ(access((first + "/xdg-open").c_str(), X_OK), 0) << first;
}

TEST(UrlOpener, OnlyPlainHttpLinksAreOpenable) {
  const struct {
    const char *url;
    int ok;
  } cases[] = {
      {"http://a.b", 1},
      {"https://a.b/x?y=1&z=%20#f", 1},
      {"http://a.b/x;touch${IFS}y", 1},
      {"http://", 0},
      {"https://", 0},
      {"ftp://a.b", 0},
      {"file:///etc/passwd", 0},
      {"-x http://a.b", 0},
      {"HTTP://a.b", 0},
      {"http://a.b c", 0},
      {"http://a.b\tc", 0},
      {"http://a.b\"", 0},
      {"http://a.b'", 0},
      {"http://a.b\\x01", 0},
      {"http://a.b\x7f", 0},
      {"http://a.b\xc3\xa9", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(is_openable_url(c.url), c.ok) << (c.url ? c.url : "null");
}

TEST(UrlOpener, LeavesFullscreenAndKeepsLaunchBrowsersContract) {
  TempGameDir dir;
  FakeOpener opener(dir.path());
  reset_options();
  EXPECT_EQ(launch_browser(nullptr, 0), 3);

  set_option(OPTION_FULLSCREEN, 1);
  request_video_mode(0, 0);
  EXPECT_EQ(launch_browser("http://a.b/\"", 0), 1);  // refused: nothing changes
  EXPECT_EQ(option_value(OPTION_FULLSCREEN), 1);
  EXPECT_EQ(get_pending_video_mode()->width, 0);
  EXPECT_EQ(launch_browser("http://a.b", 0), 0);
  EXPECT_EQ(option_value(OPTION_FULLSCREEN), 0);  // windowed before the browser comes up
  EXPECT_EQ(get_pending_video_mode()->width, option_value(OPTION_WIDTH));
  EXPECT_EQ(opener.output(), "1\nhttp://a.b\n");
  reset_options();
}

TEST(UrlOpener, AtMostSixteenOpenersRunAtOnce) {
  TempGameDir dir;
  FakeOpener opener(dir.path(), true);
  for (int i = 0; i < URL_OPENERS - 1; i++) ASSERT_EQ(open_url("http://a.b"), 0) << i;
  EXPECT_EQ(url_openers_running(), URL_OPENERS - 1);
  EXPECT_EQ(open_url("http://a.b"), 0);  // exactly the capacity
  EXPECT_EQ(open_url("http://a.b"), 2);  // one above: refused while all run
  EXPECT_EQ(url_openers_running(), URL_OPENERS);
  opener.release();
  ASSERT_TRUE(FakeOpener::wait_all());
  EXPECT_EQ(open_url("http://a.b"), 0);  // room again once they are collected
  ASSERT_TRUE(FakeOpener::wait_all());
}

TEST(UrlOpener, AMissingOpenerIsAFailure) {
  TempGameDir dir;
  const char *path = getenv("PATH");
  const std::string old_path = path ? path : "";
  setenv("PATH", (dir.path() + "/nothing-here").c_str(), 1);
  EXPECT_EQ(open_url("http://a.b"), 2);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(FakeOpener::wait_all());
}

}  // namespace
