// The web log-in against the loopback web service (tests/fakes/fake_http_server.py):
// the request it sends, how it judges each reply, its time limit on the network
// clock (the test's, standing still unless the test moves it); url_escape; and
// km_login.dat written and read back. No password or digest appears in a message:
// texts that may hold one are compared with them replaced by markers.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/account.h"
#include "net/connection.h"
#include "net/login.h"
#include "net/md5.h"
#include "net/services.h"
#include "net/web.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/test_env.h"

namespace {

constexpr char PASSWORD[] = "kelmko-pass";  // the test's own, used everywhere below

std::string digest_of(const char *text) {
  char hex[MD5_HEX_SIZE];
  md5_hex(text, hex, sizeof hex);
  return hex;
}

// text with the test password and its digest replaced by markers, and any other
// run of 32 hexadecimal digits too, so that a failure message shows neither.
std::string redacted(std::string text) {
  auto replace = [&text](const std::string &what, const std::string &marker) {
    for (size_t at; !what.empty() && (at = text.find(what)) != std::string::npos;) {
      text.replace(at, what.size(), marker);
    }
  };
  replace(digest_of(PASSWORD), "<digest>");
  replace(PASSWORD, "<password>");
  for (size_t i = 0; i + 32 <= text.size(); i++) {
    if (strspn(text.c_str() + i, "0123456789abcdefABCDEF") >= 32) text.replace(i, 32, "<other digest>");
  }
  return text;
}

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(web_services_start(), 0);
    // The loopback service is asked directly, whatever proxy the machine names.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    saved_config_ = *net_online_config();
    forget_login();
  }
  void TearDown() override {
    net_set_online_config(&saved_config_);
    forget_login();
  }
  // Starts the fake web service with script and makes it the web host.
  void start_service(const std::string &script) {
    web_.fake = "fake_http_server.py";
    ASSERT_TRUE(web_.start_script(script)) << web_.errors();
    use_web_host("127.0.0.1:" + std::to_string(web_.port()));
  }
  static void use_web_host(const std::string &host) {
    OnlineConfig config = *net_online_config();
    snprintf(config.web_host, sizeof config.web_host, "%s", host.c_str());
    net_set_online_config(&config);
  }
  // web_login_text with its stderr in printed. The connection's own limit is
  // libcurl's, on the wall: one no loopback connect comes near.
  int log_in(const char *user, const char *password) {
    testing::internal::CaptureStderr();
    const int result = web_login_text(user, password, TEST_HANG_SECONDS);
    printed = testing::internal::GetCapturedStderr();
    return result;
  }
  // A log-in the service holds without answering, beside the caller as the window
  // runs it: once the service has the request (its log holds one more line), the
  // network clock goes to a millisecond short of the limit, where the log-in still
  // waits, then to the limit. Its result, stderr in printed.
  int log_in_unanswered(const char *user, const char *password) {
    const size_t held = split_lines(web_.requests()).size() + 1;
    testing::internal::CaptureStderr();
    const int result = run_to_web_limit(
        web_login_text_begin(user, password, TEST_HANG_SECONDS), LOGIN_UNDER_WAY, TestNetClock::now_ms,
        LOGIN_TIME_LIMIT_SECONDS, web_login_poll, [&] { return split_lines(web_.requests()).size() >= held; });
    printed = testing::internal::GetCapturedStderr();
    return result;
  }

  // The network's limits wait for the test.
  TestNetClock clock_;
  TempGameDir dir_;
  FakeGameServer web_;
  OnlineConfig saved_config_{};
  std::string printed;
};

// The units of text as little-endian bytes, no mark, no terminator.
std::string le_bytes(const std::u16string &text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The bytes km_login.dat must hold for user and password.
std::string account_file_bytes(const std::u16string &user, const std::u16string &password) {
  return le_bytes(u"user " + user + u"\r\npass " + password + u"\r\n");
}

mode_t file_mode(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// The name after a bracketed clan tag goes out, a blank as "+"; a name that is
// only a tag goes whole; an empty name sends nothing.
TEST_F(LoginTest, RequestLineCarriesTheNameAndTheDigest) {
  start_service("reply 200 PASS\nreply 200 PASS\nreply 200 PASS\n");
  struct Case {
    const char *user;
    int result;
    const char *reply;
  };
  const Case cases[] = {
      {"[TEAM]kelm", 0, "PASS"},
      {"kelm ko", 0, "PASS"},
      {"[TEAM]", 0, "PASS"},
      {"", 1, "username is empty"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(log_in(c.user, PASSWORD), c.result);
    EXPECT_STREQ(login_reply(), c.reply);
    EXPECT_EQ(redacted(printed), "");
  }
  web_.stop();
  const std::vector<std::string> expected = {
      "GET /cp/login.php?username=kelm&md5password=<digest> HTTP/1.1",
      "GET /cp/login.php?username=kelm+ko&md5password=<digest> HTTP/1.1",
      "GET /cp/login.php?username=[TEAM]&md5password=<digest> HTTP/1.1",
  };
  EXPECT_EQ(split_lines(redacted(web_.requests())), expected);
}

// Only exactly "PASS" is accepted, whatever the status; a reply piece too long for
// the reply text is refused as that; no reply and no answer within the time limit
// (15 s of the network clock) are transport failures with libcurl's text.
TEST_F(LoginTest, RepliesAreJudgedExactly) {
  const std::string kLongest(LOGIN_REPLY_SIZE - 1, 'P');
  const char kRefused[] = "error : reply refused: over 255 bytes, longer than any log-in answer";
  const char kRefusedPrinted[] =
      "Unable to log in. Curl error: 23 reply refused: over 255 bytes, longer than any log-in answer\n";
  start_service(
      "reply 200 PASS\n"
      "reply 200 PASS\\n\n"
      "reply 200 PASS \n"
      "reply 200\n"
      "reply 500 PASS\n"
      "fill 200 255 P\n"
      "fill 200 256 P\n"
      "fill 200 1048576 P\n"
      "close\n"
      "silent\n");
  struct Case {
    const char *name;
    int result;
    const char *reply;
    const char *printed;
    bool answered = true;
  };
  const Case cases[] = {
      {"PASS", 0, "PASS", ""},
      {"PASS and a line feed", 1, "PASS\n", ""},
      {"PASS and a blank", 1, "PASS ", ""},
      {"empty after a PASS", 1, "", ""},
      {"status 500 with PASS", 0, "PASS", ""},
      {"255 bytes, the most a reply holds", 1, kLongest.c_str(), ""},
      {"256 bytes", 2, kRefused, kRefusedPrinted},
      {"one megabyte", 2, kRefused, kRefusedPrinted},
      {"closed without a reply",
       2,
       "error : Server returned nothing (no headers, no data)",
       "Unable to log in. Curl error: 52 Server returned nothing (no headers, no data)\n"},
      {"never answered", 2, "error : Timeout was reached", "Unable to log in. Curl error: 28 Timeout was reached\n",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answered ? log_in("kelm", PASSWORD) : log_in_unanswered("kelm", PASSWORD), c.result);
    EXPECT_EQ(redacted(login_reply()), c.reply);
    EXPECT_EQ(redacted(printed), c.printed);
  }
  web_.stop();
  const std::vector<std::string> requests = split_lines(web_.requests());
  EXPECT_EQ(requests.size(), std::size(cases));
  // The fake saw the digest, never the password.
  EXPECT_EQ(web_.stop().find(PASSWORD), std::string::npos);
}

// What the log-in window does on "Remember me": a log-in the service accepts, then
// the account saved. It leaves an owner-only km_login.dat that the next start reads.
TEST_F(LoginTest, AnAcceptedLogInIsRemembered) {
  start_service("reply 200 PASS\n");
  ASSERT_EQ(log_in("[TEAM]kelm", PASSWORD), 0);
  save_login("[TEAM]kelm", PASSWORD, true);
  EXPECT_EQ(file_mode(LOGIN_FILE_PATH), 0600u);
  EXPECT_TRUE(dir_.read_file(LOGIN_FILE_PATH) == account_file_bytes(u"[TEAM]kelm", u"kelmko-pass"))
      << "km_login.dat does not hold the account";
  char user[LOGIN_ACCOUNT_SIZE] = {};
  char password[LOGIN_ACCOUNT_SIZE] = {};
  forget_login();
  EXPECT_EQ(load_login(user, password), 0);
  EXPECT_STREQ(user, "[TEAM]kelm");
  EXPECT_TRUE(login_is_stored());
}

TEST_F(LoginTest, NoServiceIsATransportFailure) {
  // A port bound but not listening refuses every connection.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
  use_web_host("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  EXPECT_EQ(log_in("kelm", PASSWORD), 2);
  close(fd);
  EXPECT_EQ(std::string(login_reply()), "error : Couldn't connect to server");
  EXPECT_EQ(redacted(printed), "Unable to log in. Curl error: 7 Couldn't connect to server\n");
}

TEST(UrlEscape, FieldSeparatorsAndHighBytesAreEscaped) {
  struct Case {
    const char *input;
    int size;
    const char *output;
  };
  const Case cases[] = {
      {"Kelm-ko_2.!~*'()", 64, "Kelm-ko_2.!~*'()"},
      {"kelm ko", 64, "kelm+ko"},
      {"a&b=c%d+e#f", 64, "a%26b%3dc%25d%2be%23f"},
      {"\xfc\xa0", 64, "%c3%bc%c2%a0"},
      {"\xe9", 64, "%c3%a9"},
      {"/?:;@[]", 64, "/?:;@[]"},
      {"kelm", 1, ""},
      {"kelm", 3, "ke"},
      {"k&", 4, "k%2"},     // an escape cut by the end of the output
      {"\xfc", 5, "%c3%"},
      {"", 64, ""},
  };
  for (const Case &c : cases) {
    char out[64];
    memset(out, '#', sizeof out);
    url_escape_text(out, c.input, c.size);
    EXPECT_STREQ(out, c.output) << c.input << " size " << c.size;
  }
  char out[16];
  url_escape(out, "kelm ziz", 4, sizeof out);  // only the length given is taken
  EXPECT_STREQ(out, "kelm");
}

TEST_F(LoginTest, AccountFileRoundTrip) {
  save_login("kelm", PASSWORD, true);
  EXPECT_TRUE(login_is_stored());
  EXPECT_TRUE(dir_.read_file(LOGIN_FILE_PATH) == account_file_bytes(u"kelm", u"kelmko-pass"))
      << "km_login.dat does not hold the expected units";
  EXPECT_EQ(file_mode(LOGIN_FILE_PATH), 0600u);

  forget_login();
  char user[LOGIN_ACCOUNT_SIZE] = {};
  char password[LOGIN_ACCOUNT_SIZE] = {};
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_login(user, password), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(user, "kelm");
  EXPECT_TRUE(strcmp(password, PASSWORD) == 0) << "the password did not read back";
  EXPECT_TRUE(login_is_stored());

  // Remember off: an empty file, no account, the outputs untouched.
  forget_login();
  save_login("kelm", PASSWORD, false);
  EXPECT_FALSE(login_is_stored());
  EXPECT_EQ(dir_.read_file(LOGIN_FILE_PATH), "");
  EXPECT_EQ(file_mode(LOGIN_FILE_PATH), 0600u);
  strcpy(user, "keep");
  EXPECT_EQ(load_login(user, password), 1);
  EXPECT_STREQ(user, "keep");
  EXPECT_FALSE(login_is_stored());
}

// A file an older version left readable by all becomes the owner's on the next
// save and on the next load; no temporary file is left beside it.
TEST_F(LoginTest, AccountFileIsTheOwnersOnly) {
  ASSERT_TRUE(dir_.write_file(LOGIN_FILE_PATH, account_file_bytes(u"ziz", u"old")));
  ASSERT_EQ(chmod(LOGIN_FILE_PATH, 0644), 0);
  char user[LOGIN_ACCOUNT_SIZE] = {};
  char password[LOGIN_ACCOUNT_SIZE] = {};
  EXPECT_EQ(load_login(user, password), 0);
  EXPECT_EQ(file_mode(LOGIN_FILE_PATH), 0600u);

  ASSERT_EQ(chmod(LOGIN_FILE_PATH, 0644), 0);
  save_login("ziz", PASSWORD, true);
  EXPECT_EQ(file_mode(LOGIN_FILE_PATH), 0600u);
  std::vector<std::string> names;
  DIR *d = opendir(".");
  ASSERT_NE(d, nullptr);
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{LOGIN_FILE_PATH});
}

TEST_F(LoginTest, AccountFileThatCannotBeWritten) {
  ASSERT_EQ(mkdir(LOGIN_FILE_PATH, 0700), 0);  // a folder in the file's place
  testing::internal::CaptureStderr();
  save_login("kelm", PASSWORD, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to store login information\n");
  EXPECT_FALSE(login_is_stored());
  ASSERT_EQ(rmdir(LOGIN_FILE_PATH), 0);  // and nothing left inside it or beside it
  DIR *d = opendir(".");
  ASSERT_NE(d, nullptr);
  int entries = 0;
  while (dirent *e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 0);
}

// What load_login makes of files it did not write, and of none.
TEST_F(LoginTest, AccountFilesOfEveryShape) {
  const std::string good = account_file_bytes(u"kelm", u"ziz");
  std::string five_thousand = good;
  for (int i = 0; i < 5000; i++) five_thousand += le_bytes(u"x");
  struct Case {
    const char *name;
    std::string bytes;
    int result;
    const char *user;  // with result 0; otherwise both outputs stay "keep"
    const char *password;
  };
  const Case cases[] = {
      {"written by the game", good, 0, "kelm", "ziz"},
      {"odd length", good + "x", 0, "kelm", "ziz"},
      {"5000 units after the account", five_thousand, 0, "kelm", "ziz"},
      {"no blank after user", le_bytes(u"user:kelm\npass ziz"), 0, "kelm", "ziz"},
      {"the later line wins", le_bytes(u"user kelm\r\nuser ziz\r\npass ko\r\npass kelmko\r\n"), 0, "ziz",
       "kelmko"},
      {"31 characters", account_file_bytes(std::u16string(31, u'k'), u"ziz"), 0,
       "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "ziz"},
      {"32 characters", account_file_bytes(std::u16string(32, u'k'), u"ziz"), 1, "", ""},
      {"32-character password", account_file_bytes(u"kelm", std::u16string(32, u'z')), 1, "", ""},
      {"truncated in the pass line", good.substr(0, good.size() - 10), 1, "", ""},
      {"no pass line", le_bytes(u"user kelm\r\n"), 1, "", ""},
      {"short lines", le_bytes(u"user \r\npass \r\nuser\r\n"), 1, "", ""},
      {"empty file", "", 1, "", ""},
      // The file is read as text: a zero unit ends it.
      {"a zero unit before the pass line", le_bytes(u"user kelm\r\n") + std::string(2, '\0') + le_bytes(u"pass ziz\r\n"),
       1, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir_.write_file(LOGIN_FILE_PATH, c.bytes));
    char user[LOGIN_ACCOUNT_SIZE] = "keep";
    char password[LOGIN_ACCOUNT_SIZE] = "keep";
    forget_login();
    EXPECT_EQ(load_login(user, password), c.result);
    EXPECT_STREQ(user, c.result == 0 ? c.user : "keep");
    EXPECT_STREQ(password, c.result == 0 ? c.password : "keep");
    EXPECT_EQ(login_is_stored(), c.result == 0);
  }
  unlink(LOGIN_FILE_PATH);
  char user[LOGIN_ACCOUNT_SIZE] = "keep";
  char password[LOGIN_ACCOUNT_SIZE] = "keep";
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_login(user, password), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to retrieve login information\n");
  EXPECT_STREQ(user, "keep");
  EXPECT_STREQ(password, "keep");
}

// Values longer than the 255 units of the outputs are cut there and terminated.
TEST_F(LoginTest, LongValuesStayInsideTheirBuffers) {
  const std::u16string name(600, u'k');
  ASSERT_TRUE(dir_.write_file(LOGIN_FILE_PATH, le_bytes(u"user " + name + u"\r\npass " + name + u"\r\n")));
  // Exactly as large as promised: a unit written past them is an error here.
  std::vector<uint16_t> user(LOGIN_TEXT_UNITS, 0xFFFF);
  std::vector<uint16_t> password(LOGIN_TEXT_UNITS, 0xFFFF);
  load_login_file(user.data(), password.data());
  EXPECT_EQ(std::u16string(user.begin(), user.end() - 1), name.substr(0, LOGIN_TEXT_UNITS - 1));
  EXPECT_EQ(user.back(), 0);
  // The pass line, though cut by the 1023 units read, is longer still.
  EXPECT_EQ(std::u16string(password.begin(), password.end() - 1), name.substr(0, LOGIN_TEXT_UNITS - 1));
  EXPECT_EQ(password.back(), 0);
}

// The program's end forgets the run's account, its rooms and where it was: no
// password stays in memory, and a game created again in the same process starts
// as a new one.
TEST(NetForgetSessionTest, TheProgramsEndLeavesNoAccountNorRoomInMemory) {
  set_login_user("kelm");
  set_login_password("s3cret");
  set_pending_login_user("ziz");
  set_pending_login_password("pw1");
  set_room_name("kelmdojo");
  net_set_whisper_target("divir");
  ASSERT_STREQ(get_user_folder_name(), "kelm");

  net_forget_session();
  for (const char *text : {get_login_user(), get_login_password(), get_pending_login_user(),
                           get_pending_login_password(), get_room_name(), get_user_folder_name(),
                           net_whisper_target(), net_lobby_room()}) {
    EXPECT_STREQ(text, "");
  }
  EXPECT_STREQ(net_last_game_server(), net_online_config()->game_server);
  EXPECT_STREQ(local_player_name(), "kelm");  // fighter 0's built-in name again
}
