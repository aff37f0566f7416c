// The console's online commands: what they send to the loopback fake game server
// (the transcript read back), what they print, the lobby endpoints, and the server
// list's listings over filled entries.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "net/account.h"
#include "net/list_fake.h"
#include "net/services.h"
#include "net/worker.h"
#include "script/console/console.h"
#include "script/chat/chat.h"
#include "script/console/online_commands.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "support/chat_watch.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/hook_tables.h"
#include "support/test_env.h"
#include "support/worker_wait.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_online_commands {

namespace {

// What the dispatcher hands a row without an argument.
const uint16_t kNoArgument[1] = {0};

std::vector<std::string> chat;
void record_chat(const char *text, int type) { chat.push_back(std::to_string(type) + " " + text); }



class OnlineCommandsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(chat_events, net_events, file_notice_hook);
    saved_connection_ = get_server_connection();
    watch_chat(record_chat);
    lobby_endpoints_init(&connection_);
    net_set_online_config(nullptr);
    chat.clear();
    chat_init();
    set_pending_login_user("?");
    set_pending_login_password("?");
  }
  void TearDown() override {
    // A join a test left waiting for its greeting would otherwise be ended, with its
    // line, by the next test's /disconnect.
    net_give_up_join();
    connection_.close();
    lobby_endpoints_init(saved_connection_);
    kept_.restore();
    chat_init();
    net_set_whisper_target("");
    set_pending_login_user("");
    set_pending_login_password("");
  }
  // The room's game as the server's NEWGAME starts it: the multiplayer commands run.
  static void online() { get_local_state()->game_type = 1; }
  static void offline() { get_local_state()->game_type = 0; }

  // The network's limits (a join's connect) wait for the test.
  TestNetClock clock_;
  ServerConnection connection_;
  ServerConnection *saved_connection_ = nullptr;
  HookTables kept_;
};

struct PopupWorker {
  void (*worker)(const char *);
  const char *line;  // sent for the name "ziz"
};

const PopupWorker popup_workers[] = {
    {console_kick, "kick ziz\n"},           {console_mute, "mute ziz\n"},
    {console_unmute, "unmute ziz\n"},       {console_fspec, "fspec ziz\n"},
    {console_fenter, "fenter ziz\n"},       {console_fknock, "fknock ziz\n"},
    {console_nudgeup, "nudgeup ziz\n"},     {console_nudgedown, "nudgedown ziz\n"},
    {console_specall, "specall\n"},         {console_scramble, "scramble\n"},
};

}  // namespace

TEST_F(OnlineCommandsTest, CommandsSendTheirLinesToTheGameServer) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("until_quit")) << fake.errors();
  console_connect(("127.0.0.1 " + std::to_string(fake.port())).c_str());
  ASSERT_TRUE(finish_connects());
  const std::vector<std::string> joined = {"4 Connecting to " + fake.address(), "4 Connected to " + fake.address()};
  ASSERT_EQ(chat, joined);
  ASSERT_EQ(net_is_connected(), 1);
  online();

  cmd_spec(kNoArgument);
  cmd_pass(kNoArgument);
  cmd_enter(kNoArgument);
  // The message is cut at 255 characters, blanks counted.
  const std::string message = "a b" + std::string(297, 'k');
  console_whisper(("ziz " + message).c_str());
  console_login("kelm s3cret");
  std::string expected = "SPEC\npass \nENTER\nwhisper ziz " + message.substr(0, 255) + "\n" +
                         "mlogin kelm 33e1b232a4e6fa0028a6670753749a17 0\n";
  for (const PopupWorker &p : popup_workers) {
    p.worker("ziz");
    expected += p.line;
  }
  console_op("ziz");
  console_deop("ziz");
  console_stats("kelm");
  expected += "op ziz\ndeop ziz\nstats kelm\n";
  connection_.close();

  EXPECT_TRUE(fake.wait_finished());
  EXPECT_EQ(fake.exit_status(), 0) << fake.errors();
  EXPECT_EQ(fake.stop(), expected + "QUIT\n");
  EXPECT_EQ(chat, (std::vector<std::string>{joined[0], joined[1], "4 joining spectators"}));
  EXPECT_STREQ(net_whisper_target(), "ziz");
  EXPECT_STREQ(get_pending_login_user(), "kelm");
  EXPECT_STREQ(get_pending_login_password(), "s3cret");
}

TEST_F(OnlineCommandsTest, ReconnectJoinsTheLastAddressAgain) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("rejoin")) << fake.errors();
  console_connect(("127.0.0.1 " + std::to_string(fake.port())).c_str());
  ASSERT_TRUE(finish_connects());
  net_send_whisper("ziz", "hi");
  cmd_reconnect(kNoArgument);
  // Joining leaves the old room and forgets the whisper partner at once.
  EXPECT_STREQ(net_whisper_target(), "");
  EXPECT_FALSE(net_is_connected());
  ASSERT_TRUE(finish_connects());
  cmd_enter(kNoArgument);
  connection_.close();
  EXPECT_TRUE(fake.wait_finished());
  EXPECT_EQ(fake.exit_status(), 0) << fake.errors();
  EXPECT_EQ(fake.stop(), "whisper ziz hi\nQUIT\nENTER\nQUIT\n");
  const std::string connecting = "4 Connecting to " + fake.address();
  const std::string joined = "4 Connected to " + fake.address();
  EXPECT_EQ(chat, (std::vector<std::string>{connecting, joined, connecting, joined}));
}

TEST_F(OnlineCommandsTest, ConnectRefusesAHostThatDoesNotResolve) {
  const char *lines[] = {"kelm.invalid", "kelm.invalid 20184"};
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    chat.clear();
    console_connect(line);
    EXPECT_EQ(chat, (std::vector<std::string>{"4 Error: invalid url kelm.invalid", "4 Usage: /connect <url port>"}));
    EXPECT_EQ(net_is_connected(), 0);
  }
  // No host at all is out of the command's forms: the usage alone.
  chat.clear();
  console_connect("");
  EXPECT_EQ(chat, std::vector<std::string>{"4 Usage: /connect <url port>"});
}

TEST_F(OnlineCommandsTest, ConnectWithoutPortUsesPort22000) {
  const std::string before = net_last_game_server();
  console_connect("127.0.0.1");
  ASSERT_TRUE(finish_connects());
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0], "4 Connecting to 127.0.0.1:22000");
  // Whether or not something listens there, the address is the resolved host and
  // the default port; reconnect goes there only once it was reached.
  const bool joined = chat[1] == "4 Connected to 127.0.0.1:22000";
  EXPECT_TRUE(joined || chat[1].starts_with("4 Failed to connect to 127.0.0.1:22000 ")) << chat[1];
  EXPECT_EQ(net_last_game_server(), joined ? std::string("127.0.0.1:22000") : before);
}

// A port is at most 65535: longer text is refused as a port, whatever its length,
// before anything is tried, and joins nothing; so is an address's "host:port" form.
TEST_F(OnlineCommandsTest, ConnectRefusesAPortTooLongForAnAddress) {
  std::vector<std::string> lines = {"127.0.0.1:20184", "127.0.0.1 65536"};
  for (const size_t digits : {6u, 40u, 2000u}) lines.push_back("127.0.0.1 " + std::string(digits, '9'));
  for (const std::string &line : lines) {
    SCOPED_TRACE(line.substr(0, 40));
    chat.clear();
    console_connect(line.c_str());
    EXPECT_FALSE(net_connects_under_way());
    EXPECT_EQ(chat, std::vector<std::string>{"4 Usage: /connect <url port>"});
    EXPECT_EQ(net_is_connected(), 0);
  }
}

TEST_F(OnlineCommandsTest, PopupWorkersAreSilentOfflineOpReportsLostContact) {
  offline();
  for (const PopupWorker &p : popup_workers) p.worker("ziz");
  console_whisper("ziz hello");
  EXPECT_EQ(chat, std::vector<std::string>{});
  EXPECT_STREQ(net_whisper_target(), "");
  console_op("kelm");
  EXPECT_EQ(chat, std::vector<std::string>{"4 Disconnected. Lost contact with server"});
}

TEST_F(OnlineCommandsTest, LobbyListsUsesAndScansTheFourEndpoints) {
  // Hosts the resolver refuses without asking a server, and a fixed loopback
  // address where nothing listens: a scan finds every endpoint unreachable.
  OnlineConfig config = *net_online_config();
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");
  snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", "127.0.26.43");
  net_set_online_config(&config);
  // The four lines of "list" with current marked, before or after the scan.
  auto endpoints = [](int current, bool scanned = true) {
    std::vector<std::string> lines;
    for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
      const int status = !scanned ? 0 : i < 3 ? 1 : 2;
      lines.push_back(std::string("4 ") + (i == current ? "*" : "-") + " kelm" + std::to_string(i + 1) +
                      "..invalid ip=" + (i < 3 ? "" : "127.0.26.43") + " port=22001 status=" +
                      std::to_string(status));
    }
    return lines;
  };
  auto with = [](std::vector<std::string> first, const std::vector<std::string> &then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  struct Case {
    const char *text;
    std::vector<std::string> chat;
  };
  const Case cases[] = {
      {"", {"4 Usage: /lobby help - show commands"}},
      {"help",
       {"4 /lobby scan - scan lobbies", "4 /lobby use <index> - use lobby", "4 /lobby list - list lobbies"}},
      {"list", endpoints(0, false)},
      {"use 2", endpoints(2, false)},
      {"scan", endpoints(2)},
      {"use 4", with({"4 invalid index"}, endpoints(2))},
      {"use -1", with({"4 invalid index"}, endpoints(2))},
      {"use 99999999999999999999", with({"4 invalid index"}, endpoints(2))},
      {"use 3x", endpoints(3)},
      {"use kelm", endpoints(0)},  // no number reads as 0
      {"use", endpoints(0)},
      {"kelm", {}},
      {"list a b c d e f g h i j", endpoints(0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    chat.clear();
    testing::internal::CaptureStderr();
    console_lobby(c.text);
    // A scan's connects run beside the frames; its list follows their end.
    ASSERT_TRUE(finish_connects());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(c.text) == "scan" ? "lobby_connect: failed to connect to 127.0.26.43:22001\n" : "");
    EXPECT_EQ(chat, c.chat);
  }
}

TEST_F(OnlineCommandsTest, JoinAndDisconnectWithoutLobbies) {
  // No lobby answers: hosts the resolver refuses, a fixed address nobody listens on.
  OnlineConfig config = *net_online_config();
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");
  snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", "127.0.26.43");
  net_set_online_config(&config);
  cmd_disconnect(kNoArgument);
  EXPECT_EQ(chat, std::vector<std::string>{});
  testing::internal::CaptureStderr();
  console_join("dojo");
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "lobby_connect: failed to connect to 127.0.26.43:22001\n"
            "lobby_join_room : unable to find any open lobbies\n");
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0], "4 Connecting to lobbies for dojo");
  EXPECT_TRUE(chat[1].starts_with("4 Failed to connect to lobbies ")) << chat[1];
  EXPECT_FALSE(net_is_connected());
  chat.clear();
  cmd_refresh(kNoArgument);
  EXPECT_EQ(chat, std::vector<std::string>{"4 refreshing server list"});
}

namespace {

// One room as a list server's lines: a room without its SERVER line (address
// null) is one the list server could not reach, listed without address or name.
std::string room(const char *name, const char *address, int players, int limit, const char *description,
                 std::vector<const char *> clients) {
  std::string lines = "KELMORAD 0;\n";
  if (address) lines += std::string("SERVER 0;") + address + " " + name + "\n";
  lines += "INFO " + std::to_string(players) + ";" + std::to_string(limit) + "\n";
  std::string names;
  for (const char *c : clients) names += (names.empty() ? "" : "\t") + std::string(c);
  lines += "CLIENTS 0;" + names + "\n";
  if (description[0]) lines += std::string("DESC 0;") + description + "\n";
  return lines;
}

class ServerListTest : public OnlineCommandsTest {
 protected:
  void SetUp() override {
    OnlineCommandsTest::SetUp();
    saved_browser_ = global_objects[SLOT_SERVER_BROWSER];
    global_objects[SLOT_SERVER_BROWSER] = &browser_;
    // Without a worker nothing fetches: /list lists the rooms loaded here at once.
    // The list server named is a loopback address where none listens.
    OnlineConfig config = *net_online_config();
    snprintf(config.list_hosts, sizeof config.list_hosts, "%s", "kelm%i..invalid");
    snprintf(config.list_ip, sizeof config.list_ip, "%s", "127.0.0.51");
    net_set_online_config(&config);
    browser_.register_handlers();
    rooms_ = room("dojo", "127.0.0.1:20184", 2, 8, "kelm's room", {"kelm", "ziz"}) +
             room("far", nullptr, 4, 6, "", {"divir"}) +
             room("arena", "127.0.0.1:20185", 3, 10, "open fights", {"divir", "Ziz2", "kelmko"});
    load_rooms();
  }
  void load_rooms() {
    ASSERT_TRUE(dir_.write_file("rooms.txt", rooms_));
    ASSERT_EQ(browser_.load_file("rooms.txt"), 0);
  }
  void TearDown() override {
    net_set_online_config(nullptr);
    global_objects[SLOT_SERVER_BROWSER] = saved_browser_;
    OnlineCommandsTest::TearDown();
  }

  ServerBrowser browser_;
  std::string rooms_;
  void *saved_browser_ = nullptr;
};

}  // namespace

TEST_F(ServerListTest, ListPrintsEveryRoomAndTheReachableUsers) {
  console_list();
  EXPECT_EQ(chat, (std::vector<std::string>{"4 dojo 2/8 kelm's room",
                                            "4 #2  4/6 No Connection..",
                                            "4 arena 3/10 open fights", "4 # concurrent users : 5"}));
  EXPECT_EQ(chat_visible_lines(), 3);
}

// Under a redirection the listing goes into the file, line by line, and the chat
// hears nothing; the visible lines are set all the same.
TEST_F(ServerListTest, ARedirectedListingGoesIntoTheFile) {
  EXPECT_EQ(console_run_command("list > s.txt"), 0);
  EXPECT_EQ(dir_.read_file("s.txt"),
            "dojo 2/8 kelm's room\n#2  4/6 No Connection..\n"
            "arena 3/10 open fights\n# concurrent users : 5\n");
  EXPECT_EQ(chat, std::vector<std::string>{});
  EXPECT_EQ(chat_visible_lines(), 3);
  EXPECT_EQ(console_out_file(), nullptr) << "the file is closed after the line";
}

TEST_F(ServerListTest, ListShowsAtMost18Lines) {
  for (int i = 0; i < 20; i++) rooms_ += room("r", "127.0.0.1:1", 0, 2, "", {});
  load_rooms();
  console_list();
  EXPECT_EQ(chat.size(), 24u);
  EXPECT_EQ(chat_visible_lines(), 18);
}

TEST_F(ServerListTest, SearchMatchesNamesWithoutRegardToCase) {
  struct Case {
    const char *pattern;
    std::vector<std::string> chat;
    int visible_lines;  // -1: left alone (the store's 5)
  };
  const Case cases[] = {
      {"ZI", {"4 Searching for ZI", "4 dojo ziz", "4 arena Ziz2"}, 4},
      {"*",
       {"4 Searching for *", "4 dojo kelm", "4 dojo ziz", "4  divir", "4 arena divir", "4 arena Ziz2",
        "4 arena kelmko"},
       8},
      {"kelm", {"4 Searching for kelm", "4 dojo kelm", "4 arena kelmko"}, 4},
      {"nobody", {"4 Searching for nobody"}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    chat.clear();
    chat_init();
    console_search(c.pattern);
    EXPECT_EQ(chat, c.chat);
    EXPECT_EQ(chat_visible_lines(), c.visible_lines < 0 ? CHAT_DEFAULT_VISIBLE_LINES : c.visible_lines);
  }
}


namespace {

void fetch(void *browser) { static_cast<ServerBrowser *>(browser)->refresh(); }
void idle(void *) {}
int still_fetching(void *browser) { return static_cast<ServerBrowser *>(browser)->is_refreshing(); }

// /list with the game's worker in its slot, against a list server that holds its
// rooms back until the test opens the gate.
class ServerListFetchTest : public ServerListTest {
 protected:
  void SetUp() override {
    ServerListTest::SetUp();
    worker_.init(fetch, idle, still_fetching, &browser_, 1);
    browser_.set_stop_check(worker_stop_requested, &worker_);
    saved_worker_ = global_objects[SLOT_WORKER];
    global_objects[SLOT_WORKER] = &worker_;
    gate_ = dir_.path() + "/gate";
  }
  void TearDown() override {
    worker_.stop();
    global_objects[SLOT_WORKER] = saved_worker_;
    ServerListTest::TearDown();
  }
  bool start_fake(ListFake &fake) {
    return fake.start_script("gate " + gate_ +
                             "\n"
                             "line KELMORAD 0;\n"
                             "line SERVER 0;127.0.0.1:20184 kelmdojo\n"
                             "line INFO 2;8 0 0 0 0 0 0 0 0\n"
                             "line KELMORAD 0;\n"
                             "line SERVER 0;127.0.0.1:20185 zizpit\n"
                             "line INFO 3;8 0 0 0 0 0 0 0 0\n"
                             "close\n");
  }
  // The passes of the main loop while the fetch is held: nothing is said.
  void passes_while_held() {
    for (int i = 0; i < 5; i++) net_advance_connects(0);
    EXPECT_EQ(worker_.is_running(), 1);
  }
  // The gate opened, the worker's fetch ended, then one pass of the main loop.
  void finish_fetch() {
    ASSERT_TRUE(dir_.write_file("gate", ""));
    ASSERT_TRUE(worker_ended(worker_));
    net_advance_connects(0);
  }

  PeriodicWorker worker_;
  void *saved_worker_ = nullptr;
  std::string gate_;
};

}  // namespace

// /list never holds the caller for the list server: it returns at once, the passes
// of the main loop say nothing while the server holds back, and once the fetch has
// ended one listing shows the fetched rooms (however often /list was asked for the
// chat meanwhile); a later pass says nothing more.
TEST_F(ServerListFetchTest, ListPrintsTheFetchedRoomsOnceTheFetchEnds) {
  ListFake fake("127.0.0.62");
  ASSERT_TRUE(start_fake(fake)) << fake.errors();
  console_list();
  EXPECT_EQ(worker_.is_running(), 1);
  console_list();
  passes_while_held();
  EXPECT_EQ(chat, std::vector<std::string>{});
  finish_fetch();
  const std::vector<std::string> listing = {"4 kelmdojo 2/8 ", "4 zizpit 3/8 ", "4 # concurrent users : 5"};
  EXPECT_EQ(chat, listing);
  EXPECT_EQ(chat_visible_lines(), 2);
  net_advance_connects(0);
  EXPECT_EQ(chat, listing);
}

// Redirected /lists: each file is written once the fetch has ended, the chat hears
// nothing; a fifth file while four wait is left empty with one line in the chat.
TEST_F(ServerListFetchTest, RedirectedListingsAreWrittenOnceTheFetchEnds) {
  ListFake fake("127.0.0.63");
  ASSERT_TRUE(start_fake(fake)) << fake.errors();
  for (int i = 1; i <= 5; i++) {
    EXPECT_EQ(console_run_command(("list > s" + std::to_string(i) + ".txt").c_str()), 0);
    EXPECT_EQ(console_out_file(), nullptr);
  }
  EXPECT_EQ(chat, std::vector<std::string>{"4 The server list is still being fetched"});
  passes_while_held();
  EXPECT_EQ(dir_.read_file("s1.txt"), "");
  finish_fetch();
  for (int i = 1; i <= 4; i++) {
    EXPECT_EQ(dir_.read_file("s" + std::to_string(i) + ".txt"),
              "kelmdojo 2/8 \nzizpit 3/8 \n# concurrent users : 5\n")
        << i;
  }
  EXPECT_EQ(dir_.read_file("s5.txt"), "");
  EXPECT_EQ(chat, std::vector<std::string>{"4 The server list is still being fetched"});
}

// The fetch's clock for a list server that drips without end: it stands still
// until the worker, asking it the time, holds a whole room (the worker alone fills
// the list, so it reads its own entries here); then it tells the test and waits
// for the test to move the time on. The test's checks in between run while the
// fetch is held in this call, so no step of it depends on the threads' pace.
struct HeldFetchClock {
  std::mutex mutex;
  std::condition_variable changed;
  ServerBrowser *browser = nullptr;
  const char *room = "";
  int64_t now = 0;
  bool arrived = false;
  bool moved = false;

  void start(ServerBrowser *b, const char *name, int64_t at) {
    std::lock_guard<std::mutex> lock(mutex);
    browser = b;
    room = name;
    now = at;
    arrived = moved = false;
  }
  // The worker's side: the time now.
  int64_t ask() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!arrived && holds_room()) {
      arrived = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [&] { return moved; });
    }
    return now;
  }
  // The test's side: true once the worker held the room (false past a bound far
  // beyond a loopback transfer, so a broken fetch fails instead of hanging).
  bool wait_for_room() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [&] { return arrived; });
  }
  void move_to(int64_t at) {
    std::lock_guard<std::mutex> lock(mutex);
    now = at;
    moved = true;
    changed.notify_all();
  }

 private:
  bool holds_room() const {
    if (browser->entry_count() == 0) return false;
    ServerListRecord r{};
    browser->entry(0)->read(&r);
    return strcmp(r.room_name, room) == 0 && strcmp(r.description, "dripping") == 0;
  }
};
HeldFetchClock held_clock;

// A list server that drips its lines and never ends its list: /list waits for the
// fetch's limit on the fetch's clock, lists what came and says in the chat that the
// list did not end, whether the listing went to the chat or into a file.
TEST_F(ServerListFetchTest, AListThatNeverEndsIsSaidInTheChatAtTheLimit) {
  const std::string said = "4 The server list did not end within 60 s";
  // Each case's room is its own: the list loaded before, or the last case's, is
  // never taken for the one being fetched.
  const struct {
    const char *host;
    const char *command;
    const char *room;
    std::vector<std::string> chat;
    const char *file;
  } cases[] = {
      {"127.0.0.64", "list", "kelmdojo", {"4 kelmdojo 2/8 dripping", "4 # concurrent users : 2", said}, ""},
      {"127.0.0.65", "list > s.txt", "zizpit", {said}, "zizpit 2/8 dripping\n# concurrent users : 2\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    chat.clear();
    held_clock.start(&browser_, c.room, 1000);
    browser_.clock_ms = [] { return held_clock.ask(); };
    browser_.fetch_limit_ms = SERVER_LIST_FETCH_LIMIT_MS;
    ListFake fake(c.host);
    std::string script = "line KELMORAD 0;\nline SERVER 0;127.0.0.1:20184 " + std::string(c.room) +
                         "\nline INFO 2;8 0 0 0 0 0 0 0 0\nline DESC 0;dripping\ndrip 30\n";
    for (int i = 0; i < 20; i++) script += "line DESC 0;dripping\n";
    script += "stall\n";  // and then nothing, the list never ended
    ASSERT_TRUE(fake.start_script(script)) << fake.errors();
    testing::internal::CaptureStderr();
    EXPECT_EQ(console_run_command(c.command), 0);
    // The room has come whole and the fetch is held at its clock: the main loop's
    // passes say nothing. Then the clock passes the limit while the server drips.
    const bool arrived = held_clock.wait_for_room();
    if (arrived) passes_while_held();
    EXPECT_EQ(chat, std::vector<std::string>{});
    held_clock.move_to(1000 + SERVER_LIST_FETCH_LIMIT_MS);
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(worker_ended(worker_));
    net_advance_connects(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("gameserver_refresh : the list did not end within 60000 ms\n"), std::string::npos) << err;
    EXPECT_EQ(chat, c.chat);
    if (c.file[0]) EXPECT_EQ(dir_.read_file("s.txt"), c.file);
    EXPECT_EQ(fake.stop(), "QUIT\n");
  }
}

// Lists the game cuts say what was cut and why, not a time-out: a list server of a
// hundred thousand rooms is read to the first room past the 256 the game keeps and
// left there, and one that sends a line longer than a line can be (after three
// rooms) is left at that line. The listing, into a file, holds what was kept.
TEST_F(ServerListFetchTest, AListCutByTheGameSaysWhatWasCut) {
  const struct {
    const char *host;
    std::string script;
    std::string said;
    std::string printed;
    int rooms;
    const char *sent;  // the goodbye, if any: a connection the bad line closed says nothing
  } cases[] = {
      {"127.0.0.66", "rooms 100000\nstall\n", "4 The server list was longer than the game keeps: cut at 256 rooms",
       "gameserver_refresh : the list holds more than 256 rooms; the rest was not read\n", SERVER_LIST_MAX, "QUIT\n"},
      {"127.0.0.67", "rooms 3\nline KELMORAD 0;" + std::string(5000, 'k') + "\nrooms 2\nstall\n",
       "4 The server list was cut after 3 rooms: a line over 4096 bytes or with a zero byte",
       "gameserver_refresh : a line over 4096 bytes or with a zero byte; the rest was not read\n", 3, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    chat.clear();
    ListFake fake(c.host);
    ASSERT_TRUE(fake.start_script(c.script)) << fake.errors();
    testing::internal::CaptureStderr();
    EXPECT_EQ(console_run_command("list > s.txt"), 0);
    ASSERT_TRUE(worker_ended(worker_));
    net_advance_connects(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "console_open s.txt\n" + c.printed);
    EXPECT_EQ(chat, std::vector<std::string>{c.said});
    EXPECT_EQ(browser_.entry_count(), c.rooms);
    EXPECT_FALSE(browser_.last_fetch_timed_out());
    const std::vector<std::string> listed = split_lines(dir_.read_file("s.txt"));
    ASSERT_EQ(listed.size(), static_cast<size_t>(c.rooms) + 1);
    EXPECT_TRUE(listed.back().starts_with("# concurrent users : ")) << listed.back();
    // The game leaves the rest of a cut list unread, so its close resets the
    // connection, and the reset can overtake its goodbye on the fake's side (TCP
    // drops what it had not yet handed to the fake): the goodbye or nothing.
    const std::string sent = fake.stop();
    if (c.sent[0]) {
      EXPECT_TRUE(sent.empty() || sent == c.sent) << sent;
    } else {
      EXPECT_EQ(sent, "");
    }
  }
}

}  // namespace test_online_commands
