// The chat, account, buddy, help and script commands typed as lines, read back from
// the chat store: buddies and data/buddies.txt, chat tabs to their limit, the
// remembered account against the loopback fake game server (km_login.dat, its mode,
// the password kept out of the chat, stderr and history.log), the help listings by
// game type, messages offline and online, and loading scripts.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_commands_env.h"
#include "app/client_main.h"
#include "net/account.h"
#include "net/login.h"
#include "net/services.h"
#include "script/console/chat_commands.h"
#include "script/console/history.h"
#include "script/console/online_commands.h"
#include "scene/overlays.h"
#include "scene/shouts.h"
#include "script/script.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "support/connects.h"
#include "support/fake_game_server.h"

extern "C" {
#include <lua.h>
}

namespace {

using Lines = std::vector<std::string>;

// Reads the whole file in binary, so the "\r\n" endings the tests expect arrive unchanged. A file
// that can't be opened gives "" just as an empty one does, so a comparison with "" does not prove
// that the file exists.
std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// UTF-16LE of ASCII text, as km_login.dat holds it.
std::string utf16le(const std::string &ascii) {
  // Each character is followed by a zero byte, low byte first, with no byte order mark: "ab"
  // becomes 61 00 62 00. This holds for ASCII only; a UTF-8 sequence would come out as separate
  // wrong units.
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Looks for the text anywhere inside a line, for answers where other lines or a longer message may
// surround it.
bool contains(const Lines &lines, const std::string &text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// The command words of help rows "/name[/alias]  usage".
Lines help_words(const Lines &lines) {
  Lines words;
  // In "/emote[/em]  <message>" the bracket is at 6, so 5 characters are taken from position 1:
  // "emote". A row with no bracket would be kept whole after its first character, because npos - 1
  // is still past the end.
  for (const std::string &l : lines) words.push_back(l.substr(1, l.find('[') - 1));
  return words;
}

class ChatCommandsTest : public ConsoleCommandsTest {};

}  // namespace

TEST_F(ChatCommandsTest, BuddiesAreAddedOnceListedAndSaved) {
  EXPECT_EQ(run("listbuddy"),
            (Lines{"You didn't add any buddy yet. Use /addbuddy or /ab to add one.", "e.g.: /addbuddy ziz"}));
  // The answer repeats the name as typed, while the stored name drops the bracketed tag and is in
  // lower case. That is why plain "kelm" is a duplicate on the next line and why the file reads
  // "kelm".
  EXPECT_EQ(run("addbuddy [tag]Kelm"), Lines{"[tag]Kelm was added to your buddies list."});
  EXPECT_EQ(run("addbuddy kelm"), Lines{"kelm is already in your buddies list."});
  EXPECT_EQ(file_text("data/buddies.txt"), "kelm -1 -1\r\n");
  EXPECT_EQ(run("ab ziz"), Lines{"ziz was added to your buddies list."});

  // Two visible lines are fewer than the three the listing prints (a heading and two names), so
  // the listing has to raise the count to 3. With 9 already set, the second listing leaves it
  // alone.
  run("chatlines 2");
  EXPECT_EQ(run("listbuddy"), (Lines{"Your buddies:", "kelm", "ziz"}));
  EXPECT_EQ(chat_visible_lines(), 3);
  run("chatlines 9");
  run("lb");
  EXPECT_EQ(chat_visible_lines(), 9);  // never lowered

  // Removal reduces the typed name the same way as adding does: "[x]ZIZ" finds the stored "ziz",
  // although the tag and the case differ.
  EXPECT_EQ(run("removebuddy [x]ZIZ"), Lines{"[x]ZIZ was removed from your buddies list."});
  EXPECT_EQ(run("rb ziz"), Lines{"ziz is not in your buddies list."});
  EXPECT_EQ(file_text("data/buddies.txt"), "kelm -1 -1\r\n");
  // A name the file could not give back is neither stored nor answered.
  EXPECT_EQ(run("addbuddy a\tb"), Lines{});
  EXPECT_EQ(buddy_count(), 1);
}

// The count read saturated: past the int range it is the most lines there are, or
// the fewest, never a wrapped small count.
TEST_F(ChatCommandsTest, ChatlinesSaturates) {
  run("chatlines 0");
  // The lower limit is read back from a request for 0 lines, so the test does not depend on its
  // value.
  const int fewest = chat_visible_lines();
  // This is 2^32 + 2, which would wrap to 2 in a 32-bit int.
  run("chatlines 4294967298");
  EXPECT_EQ(chat_visible_lines(), CHAT_MAX_VISIBLE_LINES);
  // This is -(2^32) + 6, which would wrap to 6 in a 32-bit int.
  run("chatlines -4294967290");
  EXPECT_EQ(chat_visible_lines(), fewest);
}

TEST_F(ChatCommandsTest, TabsOpenToTheLimitAndTheMainTabStays) {
  EXPECT_EQ(run("closetab"), Lines{"main tab can't be closed"});
  // Tab 0 is the main tab, so the loop opens each of the others in turn. Every new tab must take
  // the next index, become the current one and start empty, even though the tab before it has just
  // been written to.
  for (int tab = 1; tab < CHAT_TABS; tab++) {
    const std::string name = numbered("divir", tab);
    chat_print("old line", MSGTYPE_INGAME);  // into the tab that is current now
    console_run_command(("addtab " + name).c_str());
    ASSERT_EQ(chat_current_tab(), tab);
    EXPECT_EQ(selected_chat_tab_widget(), tab);
    EXPECT_EQ(chat_tab_caption(tab), name);
    EXPECT_STREQ(chat_tab_name(tab), name.c_str());
    EXPECT_EQ(chat_tabs.tabs[tab].state, 4);
    EXPECT_EQ(chat_tab_text(tab), "");
  }
  // With every slot taken the request is only answered: the current tab stays the last one opened.
  EXPECT_EQ(run("addtab one_more"), Lines{"no more tabs available"});
  EXPECT_EQ(chat_current_tab(), CHAT_TABS - 1);

  // Closing frees the slot and goes back to the main tab, not to the neighbouring one. The freed
  // slot is then the only one open to "addtab kelmko", which must put the new name in it.
  run("closetab");
  EXPECT_EQ(chat_tabs.tabs[CHAT_TABS - 1].state, 0);
  EXPECT_EQ(chat_current_tab(), 0);
  console_run_command("addtab kelmko");
  EXPECT_EQ(chat_current_tab(), CHAT_TABS - 1);
  EXPECT_STREQ(chat_tab_name(CHAT_TABS - 1), "kelmko");
}

TEST_F(ChatCommandsTest, ClearEmptiesEveryTab) {
  console_run_command("addtab ziz");
  // Text goes into both the current tab and one in the background, so a clear that reached only
  // the current tab would fail here.
  chat_print_tab(0, "in the main tab", MSGTYPE_INGAME);
  chat_print_tab(1, "in ziz's tab", MSGTYPE_INGAME);
  EXPECT_EQ(console_run_command("clear"), 0);
  for (int tab = 0; tab < CHAT_TABS; tab++) EXPECT_EQ(chat_tab_text(tab), "") << tab;
}

TEST_F(ChatCommandsTest, RememberedAccountKeepsThePasswordOutOfEveryText) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("until_quit")) << fake.errors();
  console_connect(("127.0.0.1 " + std::to_string(fake.port())).c_str());
  ASSERT_TRUE(finish_connects());
  online();
  // These older credentials must be replaced by the login line. If rememberme stored them instead,
  // the file would hold "kelm" and "old".
  set_login_user("kelm");
  set_login_password("old");
  const std::string secret = "s3cretPw";

  // Capture starts before the history and the commands are touched and ends after the history is
  // saved, so anything printed along the way is searched for the password.
  testing::internal::CaptureStderr();
  history_clear();
  for (const std::string &line : std::vector<std::string>{"login ziz " + secret, "rememberme"}) {
    // The history gets the line with its slash, as typed in the chat, while the console takes it
    // without one. The password thus enters by both routes, and each has to keep it out of its own
    // text.
    history_add(("/" + line).c_str());
    console_run_command(line.c_str());
  }
  ASSERT_EQ(history_save(), 0);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(chat_tab_lines(0).back(), "Your account is remembered!");
  EXPECT_STREQ(get_login_user(), "ziz");
  // The account file does hold the password itself, as two CRLF lines in UTF-16LE. The searches
  // below therefore look for a password that was really taken in and stored.
  EXPECT_EQ(file_text("km_login.dat"), utf16le("user ziz\r\npass " + secret + "\r\n"));
  struct stat st;
  ASSERT_EQ(stat("km_login.dat", &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(chat_tab_text(0).find(secret), std::string::npos) << chat_tab_text(0);
  EXPECT_EQ(err.find(secret), std::string::npos) << err;
  EXPECT_EQ(file_text("history.log").find(secret), std::string::npos);
  EXPECT_EQ(login_is_stored(), 1);

  // Forgetting clears the stored file, the user and password in memory, and the stored flag
  // together.
  EXPECT_EQ(run("forgetme"), Lines{"Your account is forgotten!"});
  EXPECT_EQ(file_text("km_login.dat"), "");
  EXPECT_STREQ(get_login_user(), "");
  EXPECT_STREQ(get_login_password(), "");
  EXPECT_EQ(login_is_stored(), 0);
  history_clear();
  connection_.close();
  fake.stop();
}

TEST_F(ChatCommandsTest, AccountThatCannotBeWrittenIsNeverReportedStored) {
  set_login_user("kelm");
  set_login_password("pw");
  // A directory takes the file's name, and a plain file can't be renamed onto a directory. Both
  // storing and forgetting must then report the failure.
  ASSERT_EQ(mkdir("km_login.dat", 0700), 0);  // nothing can be renamed over it
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("rememberme"), Lines{"Unable to store login information"});
  EXPECT_EQ(run("forgetme"), Lines{"Unable to store login information"});
  testing::internal::GetCapturedStderr();
}

TEST_F(ChatCommandsTest, HelpListsTheRowsOfTheGameType) {
  const Lines offline_short = {"emote",  "shout",     "addbuddy",   "removebuddy", "listbuddy",
                               "list",   "dir",       "refresh",    "search",      "download",
                               "join",   "reset",     "loadmod",    "resolution",  "altimeter",
                               "speedometer", "damagemeter", "scoringmeter", "fullhelp"};
  const Lines shown = run("help");
  EXPECT_EQ(help_words(shown), offline_short);
  EXPECT_EQ(shown.front(), "/emote[/em]  <message>");
  EXPECT_EQ(chat_visible_lines(), CHAT_MAX_VISIBLE_LINES);  // 20 asked, the store keeps 18

  online();
  Lines online_short = offline_short;
  // Online the short list loses loadmod and gains spec and enter after shout, the rest keeping its
  // order. The erase relies on loadmod being in the list, since erasing end() is undefined.
  online_short.erase(std::find(online_short.begin(), online_short.end(), "loadmod"));
  online_short.insert(online_short.begin() + 2, {"spec", "enter"});
  EXPECT_EQ(help_words(run("help")), online_short);
  const Lines online_full = help_words(run("fullhelp"));
  for (const char *hidden : {"loadmod", "loadplayer", "GET", "runopener", "obj"})
    EXPECT_EQ(std::count(online_full.begin(), online_full.end(), hidden), 0) << hidden;
  EXPECT_EQ(online_full.back(), "fullhelp");  // GET ends the listing

  offline();
  const Lines full = help_words(run("fh ignored words"));
  for (const char *hidden : {"spec", "enter", "pass", "login", "whisper", "GET", "POST", "chat", "runopener", "obj",
                             "realtimeghost"})
    EXPECT_EQ(std::count(full.begin(), full.end(), hidden), 0) << hidden;
  EXPECT_EQ(full.front(), "clear");
  EXPECT_EQ(full.back(), "fullhelp");

  // A row that only answers "Unknown command" is never offered, listed or not.
  for (int type : {0, 1}) {
    // The game type is set directly, so both listings and every unknown row are checked under each
    // type.
    get_local_state()->game_type = type;
    const Lines short_list = help_words(run("help"));
    const Lines full_list = help_words(run("fullhelp"));
    Lines unknown;
    // The table ends at a row with a null name. Rows are picked by their handler, so the list of
    // names below also pins which rows share it and their order.
    for (const ConsoleCommand *row = console_command_table; row->name; row++) {
      if (row->handler != cmd_unknown) continue;
      unknown.push_back(row->name);
      // The argument matters: realtimeghost typed alone answers with its usage text before its
      // handler is reached.
      EXPECT_EQ(run(std::string(row->name) + " x"), Lines{"Unknown command. Use /help for help."});
      EXPECT_EQ(std::count(short_list.begin(), short_list.end(), row->name), 0) << row->name;
      EXPECT_EQ(std::count(full_list.begin(), full_list.end(), row->name), 0) << row->name;
    }
    EXPECT_EQ(unknown, (Lines{"GET", "POST", "chat", "realtimeghost"}));
  }

  get_local_state()->game_type = 2;  // no row shows in any other game type
  EXPECT_EQ(run("help"), Lines{});
  EXPECT_EQ(run("help full"), Lines{});
}

TEST_F(ChatCommandsTest, HelpSetListsTheRules) {
  // A small count first, so that reaching the maximum below can only come from the listing.
  run("chatlines 3");
  const Lines rules = run("help set");
  // This has to stop the test on a mismatch, because the loop indexes rule_table by the number of
  // lines printed.
  ASSERT_EQ(rules.size(), 26u);
  for (size_t i = 0; i < rules.size(); i++)
    EXPECT_EQ(rules[i], std::string(rule_table[i].name) + "[" + rule_table[i].short_name + "]");
  EXPECT_EQ(chat_visible_lines(), CHAT_MAX_VISIBLE_LINES);  // 26 asked
  EXPECT_EQ(run("help nothing"), Lines{});
}

TEST_F(ChatCommandsTest, MessagesOffline) {
  struct Case {
    const char *line;
    Lines printed;
  };
  const Case cases[] = {
      {"echo 3 kelm hits", {"3 kelm hits"}},  // a leading number is text
      {"ec \xc3\xa9t\xc3\xa9", {"\xc3\xa9t\xc3\xa9"}},
      {"GET", {"Unknown command. Use /help for help."}},
      {"post x", {"Unknown command. Use /help for help."}},
      {"chat x", {"Unknown command. Use /help for help."}},
      {"realtimeghost 1", {"Unknown command. Use /help for help."}},
      {"centerprint ignored offline", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.line), c.printed) << c.line;
  // centerprint prints nothing in the chat; its text goes to the centre message, here without a
  // connection.
  EXPECT_STREQ(get_center_message()->lines[0], "ignored offline");

  // Under a redirection echo writes nowhere.
  EXPECT_EQ(run("echo hidden > echo.txt"), Lines{});
  // An absent file would also read as "", so this shows only that no text was written.
  EXPECT_EQ(file_text("echo.txt"), "");
}

TEST_F(ChatCommandsTest, EmoteOfflineGoesOverTheControlledFighter) {
  struct Case {
    int controlled;
    int fighter;
  };
  // The controlled index is clamped to the two fighters: -1 and 0 give fighter 0, while 1 and 3
  // give fighter 1.
  for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{3, 1}}) {
    // Without a reset the emote from the case before would remain, and the check that the other
    // fighter has no text would fail when the fighter changes.
    reset_simulation();
    get_local_state()->selected_player = c.controlled;
    run("emote hi there");
    EXPECT_STREQ(get_player(c.fighter)->emote.text, "hi there") << c.controlled;
    EXPECT_EQ(get_player(c.fighter)->emote.display_ms, 10000);
    EXPECT_STREQ(get_player(1 - c.fighter)->emote.text, "") << c.controlled;
  }
}

TEST_F(ChatCommandsTest, ServerLinesEndAtTheirFirstLineBreak) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("until_quit")) << fake.errors();
  console_connect(("127.0.0.1 " + std::to_string(fake.port())).c_str());
  ASSERT_TRUE(finish_connects());
  online();
  // The text after the break must not reach the server as a command line of its own. A carriage
  // return cuts the line in the same way, as the centerprint below shows.
  console_run_command("emote hi\nSAY injected");
  console_run_command("em");
  console_run_command("centerprint kelm\rwins");
  // The line is 612 characters long and is cut to 255. "centerprint " takes 12 of them, leaving
  // 243 letters in what the server receives.
  console_run_command(("centerprint " + std::string(600, 'k')).c_str());
  // Closing sends the QUIT that ends the transcript, so it comes before stop(), which returns what
  // the server received.
  connection_.close();
  EXPECT_EQ(fake.stop(), "emote hi\nemote \ncenterprint kelm\ncenterprint " + std::string(255 - 12, 'k') + "\nQUIT\n");
  EXPECT_STREQ(get_player(0)->emote.text, "");
}

// Offline a shout stands in the scene at once; online it goes to the server as a
// SHOUT line built from the same camera, its text ending at the first line break.
TEST_F(ChatCommandsTest, ShoutOfflineAndOnline) {
  // The ring and its cursor are shared by the whole program. Clearing them puts the first shout in
  // slot 0 and leaves slot 1 empty for the last check.
  for (ShoutRecord &r : shout_ring) r = ShoutRecord{};
  shout_cursor = 0;
  get_local_state()->frame_tick = 1234;
  EXPECT_EQ(run("shout kelm wins"), Lines{});
  EXPECT_STREQ(shout_ring[0].text, "kelm wins");
  EXPECT_EQ(shout_ring[0].start, 1234);

  FakeGameServer fake;
  ASSERT_TRUE(fake.start("until_quit")) << fake.errors();
  console_connect(("127.0.0.1 " + std::to_string(fake.port())).c_str());
  ASSERT_TRUE(finish_connects());
  online();
  // The same shout is sent twice with nothing changed in between, so the two lines must match to
  // the byte.
  console_run_command("sh ziz\nSAY x");
  console_run_command("sh ziz\nSAY x");
  connection_.close();
  const std::string sent = fake.stop();
  // rfind with position 0 tests only the start of the text, so the transcript must begin with this
  // prefix.
  EXPECT_EQ(sent.rfind("SHOUT 0;", 0), 0u) << sent;
  const std::string first = sent.substr(0, sent.find('\n') + 1);
  EXPECT_EQ(first.substr(first.size() - 5), " ziz\n") << first;
  EXPECT_EQ(sent, first + first + "QUIT\n");  // the same place, no second line
  EXPECT_STREQ(shout_ring[1].text, "");  // nothing shown before the server echoes it
}

TEST_F(ChatCommandsTest, ScriptsFireLeaveGameBeforeLoading) {
  // Without a script host nothing loads: the failure is reported.
  EXPECT_EQ(run("loadscript kelm.lua"), Lines{"Error loading script: kelm.lua"});

  ASSERT_TRUE(dir_.write_file("data/script/startup.lua", ""));
  // The hook adds "left;" to a global that second.lua adds to as well, so the final string records
  // which ran first. The "or ''" covers the first addition, when order is still nil.
  ASSERT_TRUE(dir_.write_file("data/script/first.lua",
                              "set_event_hook('leave_game', function() order = (order or '') .. 'left;' end)\n"));
  ASSERT_TRUE(dir_.write_file("data/script/second.lua",
                              "order = (order or '') .. 'second ' .. tostring(ARG1) .. ';'\n"
                              "function remove_hooks(name) removed = name end\n"));
  LuaHost host;
  set_lua_host(&host);
  // The text is copied before the pop, because Lua guarantees the pointer only while the value is
  // on the stack. An unset global reads as "nil".
  auto global = [&](const char *name) {
    lua_getglobal(host.state, name);
    const char *v = lua_tostring(host.state, -1);
    std::string value = v ? v : "nil";
    lua_pop(host.state, 1);
    return value;
  };
  EXPECT_EQ(run("loadscript first.lua"), Lines{});
  EXPECT_EQ(run("ls second.lua kelm"), Lines{});
  // first.lua's hook ran before the body of second.lua; the other order would give "second
  // kelm;left;". The word after the file name arrived as ARG1.
  EXPECT_EQ(global("order"), "left;second kelm;");
  // The command calls the Lua global remove_hooks with the typed name, here the function
  // second.lua defined.
  EXPECT_EQ(run("removehooks ziz"), Lines{});
  EXPECT_EQ(global("removed"), "ziz");
  EXPECT_TRUE(contains(run("loadscript ../outside.lua"), "Error loading script: ../outside.lua"));
  // The host is a local variable, so it is unset before it is destroyed; otherwise the program
  // would keep a pointer to a dead object.
  set_lua_host(nullptr);
}
