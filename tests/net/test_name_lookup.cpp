// Host names looked up beside the frames (net/name_lookup.h) and what waits on them:
// numbers and reserved names answered at once, a real name on a thread of its own,
// a look-up whose resolver never answers given up at the connect's limit on the
// test's network clock while its thread lives on, the bound on look-ups at once,
// and a join and a web log-in that name "localhost". Threads: the ThreadSanitizer
// tree builds this program too (tests/tsan).
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/login.h"
#include "net/name_lookup.h"
#include "net/net_events.h"
#include "net/services.h"
#include "net/web.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/test_env.h"

namespace {

// A resolver that holds every caller until the test lets them all go (or the hang
// limit passes: a test that failed first), then answers 127.0.0.1.
std::mutex held_mutex;
std::condition_variable held_changed;
bool held_released;
int held_callers;

int held_resolver(const char *, char *out, int size) {
  std::unique_lock<std::mutex> lock(held_mutex);
  held_callers++;
  held_changed.notify_all();
  held_changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [] { return held_released; });
  snprintf(out, static_cast<size_t>(size), "127.0.0.1");
  return 0;
}

class NameLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    held_released = false;
    held_callers = 0;
  }
  void TearDown() override {
    release_held();
    set_name_resolver(nullptr);
  }
  static void hold_lookups() { set_name_resolver(held_resolver); }
  // Lets every held caller go and waits (a bound) until every look-up thread ended.
  static void release_held() {
    {
      std::lock_guard<std::mutex> lock(held_mutex);
      held_released = true;
    }
    held_changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (name_lookups_running() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(name_lookups_running(), 0);
  }
  // Waits (a bound) until n callers are held.
  static bool callers_held(int n) {
    std::unique_lock<std::mutex> lock(held_mutex);
    return held_changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [n] { return held_callers >= n; });
  }

  // The network's limits wait for the test; the test that reaches one steps a clock
  // of its own.
  TestNetClock clock_;
};

}  // namespace

// Numbers and names that never resolve need no thread and no resolver.
TEST_F(NameLookupTest, NumbersAndReservedNamesAreAnsweredAtOnce) {
  hold_lookups();  // a resolver asked would hold the test
  struct Case {
    const char *host;
    int code;
    const char *address;
  };
  const Case cases[] = {
      {"127.0.0.1", 0, "127.0.0.1"}, {"127.1", 0, "127.0.0.1"},     {"0x7f.0.0.2", 0, "127.0.0.2"},
      {"kelm.invalid", EAI_NONAME, ""}, {"KELM.INVALID.", EAI_NONAME, ""}, {"", EAI_NONAME, ""},
  };
  for (const Case &c : cases) {
    NameLookup lookup;
    EXPECT_EQ(lookup.begin(c.host), c.code) << c.host;
    EXPECT_STREQ(lookup.address(), c.address) << c.host;
    EXPECT_FALSE(lookup.under_way());
  }
  EXPECT_EQ(name_lookups_running(), 0);
  EXPECT_EQ(held_callers, 0);
}

// A real name goes to the system's resolver on a thread of its own; the caller
// asks without waiting until the answer is there.
TEST_F(NameLookupTest, ARealNameIsLookedUpOnAThreadOfItsOwn) {
  NameLookup lookup;
  ASSERT_EQ(lookup.begin("localhost"), 1);
  EXPECT_TRUE(lookup.under_way());
  const int result = run_to_end(1, 1, [&](int wait_ms) { return lookup.poll(wait_ms); });
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(lookup.address(), "127.0.0.1");
  EXPECT_FALSE(lookup.under_way());
}

// A resolver that never answers: the connect beside the frames stays under way
// without waiting, ends with "connection timeout" at its limit on the network
// clock, and the look-up's thread, given up, ends by itself once let go. Past
// NAME_LOOKUPS_MAX look-ups at once, the next fails at once.
TEST_F(NameLookupTest, ALookupThatNeverAnswersIsGivenUpAtTheConnectsLimit) {
  hold_lookups();
  TestNetClock clock(1000);
  ServerConnection connection;
  ASSERT_EQ(connection.begin_connect("kelm.example:20184", 10), 1);
  ASSERT_TRUE(callers_held(1));
  for (int pass = 0; pass < 5; pass++) EXPECT_EQ(connection.advance_connect(0), 1);
  TestNetClock::now_ms += 9999;
  EXPECT_EQ(connection.advance_connect(0), 1);
  TestNetClock::now_ms += 1;
  EXPECT_EQ(connection.advance_connect(0), -1);
  EXPECT_STREQ(connection.error_text(), "connection timeout");
  EXPECT_FALSE(connection.connecting());
  EXPECT_FALSE(connection.lookup_failed());
  EXPECT_EQ(name_lookups_running(), 1) << "the given-up thread still waits";

  std::vector<NameLookup> lookups(NAME_LOOKUPS_MAX);
  for (int i = 1; i < NAME_LOOKUPS_MAX; i++) EXPECT_EQ(lookups[i].begin("kelm.example"), 1) << i;
  EXPECT_EQ(lookups[0].begin("kelm.example"), EAI_AGAIN);
  ASSERT_TRUE(callers_held(NAME_LOOKUPS_MAX));
  release_held();
  for (int i = 1; i < NAME_LOOKUPS_MAX; i++) {
    EXPECT_EQ(lookups[i].poll(0), 0) << i;
    EXPECT_STREQ(lookups[i].address(), "127.0.0.1");
  }
}

// A look-up that fails says so in the connect's error, marked as the look-up's.
TEST_F(NameLookupTest, ANameThatDoesNotResolveFailsTheConnect) {
  set_name_resolver([](const char *, char *, int) { return EAI_NONAME; });
  ServerConnection connection;
  const int result = run_to_end(connection.begin_connect("kelm.example", 10), 1,
                                [&](int wait_ms) { return connection.advance_connect(wait_ms); });
  EXPECT_EQ(result, -1);
  EXPECT_STREQ(connection.error_text(), gai_strerror(EAI_NONAME));
  EXPECT_TRUE(connection.lookup_failed());
}

// A join that names its server: the name looked up beside the frames, then the
// connect, then "Connected to".
TEST_F(NameLookupTest, AJoinByNameConnectsOnceTheNameIsLookedUp) {
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("expect QUIT\\n\n")) << room.errors();
  std::vector<std::string> chat;
  static std::vector<std::string> *lines;
  lines = &chat;
  void (*saved)(const char *, int) = net_events.connection_notice;
  net_events.connection_notice = [](const char *text, int) { lines->push_back(text); };
  ServerConnection connection;
  ServerConnection *saved_connection = get_server_connection();
  lobby_endpoints_init(&connection);
  const std::string address = "localhost:" + std::to_string(room.port());
  EXPECT_EQ(join_game_server(address.c_str()), 0);
  EXPECT_TRUE(finish_connects());
  EXPECT_TRUE(net_is_connected());
  EXPECT_EQ(chat, (std::vector<std::string>{"Connecting to " + address, "Connected to " + address}));
  connection.close();
  lobby_endpoints_init(saved_connection);
  net_events.connection_notice = saved;
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.stop(), "QUIT\n");
}

// The web log-in beside the frames names its service "localhost": libcurl looks it
// up on its own thread while the request is asked without waiting.
TEST_F(NameLookupTest, AWebLogInOnANamedServiceRunsBesideTheCaller) {
  ASSERT_EQ(web_services_start(), 0);
  for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("reply 200 PASS\n")) << web.errors();
  const OnlineConfig saved = *net_online_config();
  OnlineConfig config = saved;
  snprintf(config.web_host, sizeof config.web_host, "localhost:%d", web.port());
  net_set_online_config(&config);
  const int started = web_login_text_begin("kelm", "p4ss", TEST_HANG_SECONDS);
  EXPECT_EQ(started, LOGIN_UNDER_WAY);
  EXPECT_EQ(run_to_end(started, LOGIN_UNDER_WAY, web_login_poll), 0);
  EXPECT_FALSE(web_login_under_way());
  net_set_online_config(&saved);
  web.stop();
}

// /connect's join: the host looked up first, beside the caller, then the join of the
// dotted address; a host that does not resolve is handed back and the room is not
// left.
TEST_F(NameLookupTest, AJoinOfConnectLooksTheHostUpFirst) {
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("expect QUIT\\n\n")) << room.errors();
  std::vector<std::string> chat;
  static std::vector<std::string> *lines;
  static std::string unresolved;
  lines = &chat;
  unresolved.clear();
  void (*saved)(const char *, int) = net_events.connection_notice;
  net_events.connection_notice = [](const char *text, int) { lines->push_back(text); };
  ServerConnection connection;
  ServerConnection *saved_connection = get_server_connection();
  lobby_endpoints_init(&connection);
  const std::string port = std::to_string(room.port());
  auto refused = [](const char *host) { unresolved = host; };

  join_game_server_named("localhost", port.c_str(), "", refused);
  EXPECT_TRUE(net_connects_under_way());
  EXPECT_TRUE(finish_connects());
  EXPECT_TRUE(net_is_connected());
  EXPECT_EQ(chat, (std::vector<std::string>{"Connecting to localhost:" + port, "Connecting to 127.0.0.1:" + port,
                                            "Connected to 127.0.0.1:" + port}));

  // A name the resolver refuses: handed back, the room kept.
  chat.clear();
  set_name_resolver([](const char *, char *, int) { return EAI_NONAME; });
  join_game_server_named("kelm.example", port.c_str(), "", refused);
  EXPECT_TRUE(finish_connects());
  EXPECT_EQ(unresolved, "kelm.example");
  EXPECT_TRUE(net_is_connected());
  EXPECT_EQ(chat, (std::vector<std::string>{"Connecting to kelm.example:" + port}));

  connection.close();
  lobby_endpoints_init(saved_connection);
  net_events.connection_notice = saved;
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.stop(), "QUIT\n");
}
