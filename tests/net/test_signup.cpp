// Account sign-up against the loopback web service (tests/fakes/fake_http_server.py,
// whose "form" replies record the posted body): the form's checks at their edges
// and in their order, the body that goes out, how each reply is judged, and the
// message wrapped for the registration window. The network clock is the test's,
// standing still unless the test moves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/login.h"
#include "net/signup.h"
#include "net/web.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_signup {

namespace {

constexpr char PASSWORD[] = "p4ss";  // the test's own
constexpr char WEB_HOST[] = "www.kelm.invalid";
constexpr char NETWORK_ERROR[] = "Network Error! Please create your account from www.kelm.invalid";

class SignupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(web_services_start(), 0);
    // The loopback service is asked directly, whatever proxy the machine names.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    saved_config_ = *net_online_config();
    set_register_message("");
  }
  void TearDown() override { net_set_online_config(&saved_config_); }
  // Starts the fake with script as the forum host; the web host named in the
  // messages is another.
  void start_forum(const std::string &script) {
    web_.fake = "fake_http_server.py";
    ASSERT_TRUE(web_.start_script(script)) << web_.errors();
    OnlineConfig config = *net_online_config();
    snprintf(config.forum_host, sizeof config.forum_host, "127.0.0.1:%d", web_.port());
    snprintf(config.web_host, sizeof config.web_host, "%s", WEB_HOST);
    net_set_online_config(&config);
  }
  // register_account with its stderr in printed. The connection's own limit is
  // libcurl's, on the wall: one no loopback connect comes near.
  int sign_up(const char *user, const char *password, const char *again, const char *email) {
    testing::internal::CaptureStderr();
    const int result = register_account(user, password, again, email, TEST_HANG_SECONDS);
    printed = testing::internal::GetCapturedStderr();
    return result;
  }
  // A sign-up the service holds without answering, beside the caller as the window
  // runs it: once the service has the request (its log holds one more line), the
  // network clock goes to a millisecond short of the log-in's limit, where the
  // sign-up still waits, then to the limit. Its result, stderr in printed.
  int sign_up_unanswered(const char *user, const char *password) {
    const size_t held = split_lines(web_.requests()).size() + 1;
    testing::internal::CaptureStderr();
    const int result = run_to_web_limit(
        register_account_begin(user, password, password, "", TEST_HANG_SECONDS), REGISTER_UNDER_WAY,
        TestNetClock::now_ms, LOGIN_TIME_LIMIT_SECONDS, register_account_poll,
        [&] { return split_lines(web_.requests()).size() >= held; });
    printed = testing::internal::GetCapturedStderr();
    return result;
  }
  // The bodies of the requests in the fake's transcript, in order.
  std::vector<std::string> bodies() {
    const std::string transcript = web_.stop();
    std::vector<std::string> out;
    for (size_t at = transcript.find("POST "); at != std::string::npos;) {
      const size_t next = transcript.find("POST ", at + 1);
      const std::string request = transcript.substr(at, next == std::string::npos ? next : next - at);
      const size_t end = request.find("\r\n\r\n");
      out.push_back(end == std::string::npos ? "<no body>" : request.substr(end + 4));
      at = next;
    }
    return out;
  }

  // The network's limits wait for the test.
  TestNetClock clock_;
  TempGameDir dir_;
  FakeGameServer web_;
  OnlineConfig saved_config_{};
  std::string printed;
};

// Each check at its edges; the first that fails speaks, and nothing is sent for a
// refused form. The forms that pass reach the service.
TEST_F(SignupTest, TheChecksAtTheirEdgesAndInOrder) {
  start_forum("form 200 OK\nform 200 OK\nform 200 OK\nform 200 OK\nform 200 OK\n");  // the five sent
  struct Case {
    const char *name;
    const char *user, *password, *again, *email;
    const char *message;  // null: passes the checks and is sent
  };
  const Case cases[] = {
      {"no user", "", PASSWORD, PASSWORD, "", "Please enter your username!"},
      {"2 characters", "zz", PASSWORD, PASSWORD, "", "Your username is lesser than 3 characters!"},
      {"3 characters", "ziz", PASSWORD, PASSWORD, "", nullptr},
      {"10 characters", "kelmko1234", PASSWORD, PASSWORD, "", nullptr},
      {"11 characters", "kelmko12345", PASSWORD, PASSWORD, "", "Your username is more than 10 characters!"},
      {"a blank", "kelm ko", PASSWORD, PASSWORD, "", "Username must be alpha numeric"},
      {"an underscore", "kelm_ko", PASSWORD, PASSWORD, "", "Username must be alpha numeric"},
      {"a non-ASCII byte", "kelm\xe9", PASSWORD, PASSWORD, "", "Username must be alpha numeric"},
      {"bytes are counted", "k\xc3\xa9", PASSWORD, PASSWORD, "", "Username must be alpha numeric"},
      {"length before letters", "kelm ko divir", PASSWORD, PASSWORD, "@", "Your username is more than 10 characters!"},
      {"no password", "kelm", "", "", "", "Please enter your password"},
      {"no second password", "kelm", PASSWORD, "", "", "Please retype your password"},
      {"passwords differ", "kelm", PASSWORD, "p4sS", "", "Mismatching passwords"},
      {"user before password", "kelm!", "", "", "", "Username must be alpha numeric"},
      {"e-mail starts with @", "kelm", PASSWORD, PASSWORD, "@kelm.invalid", "Please enter a valid email address"},
      {"e-mail without @", "kelm", PASSWORD, PASSWORD, "kelm.invalid", "Please enter a valid email address"},
      {"e-mail without a dot", "kelm", PASSWORD, PASSWORD, "kelm@invalid", "Please enter a valid email address"},
      {"passwords before e-mail", "kelm", PASSWORD, "x", "@", "Mismatching passwords"},
      {"dot only before @", "kelm", PASSWORD, PASSWORD, "kelm.ko@invalid", nullptr},
      {"e-mail", "kelm", PASSWORD, PASSWORD, "kelm@ko.invalid", nullptr},
      {"null texts", nullptr, nullptr, nullptr, nullptr, "Please enter your username!"},
      {"null e-mail", "divir", PASSWORD, PASSWORD, nullptr, nullptr},
  };
  int sent = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    set_register_message("before");
    EXPECT_EQ(sign_up(c.user, c.password, c.again, c.email), c.message ? 1 : 0);
    EXPECT_STREQ(register_message(), c.message ? c.message : "before");  // success leaves it
    EXPECT_EQ(printed, "");
    sent += c.message ? 0 : 1;
  }
  EXPECT_EQ(bodies().size(), static_cast<size_t>(sent));
  web_.stop();
  const std::vector<std::string> requests = [this] {
    std::vector<std::string> lines;
    const std::string all = web_.requests();
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    return lines;
  }();
  EXPECT_EQ(requests, std::vector<std::string>(sent, "POST /gen_account.php HTTP/1.1"));
}

// The form body as the fake logged it: the e-mail field only when given, each value
// escaped whole, so a long e-mail leaves the password intact; a form-encoded POST
// without waiting for a "100 Continue"; nothing printed.
TEST_F(SignupTest, TheBodyWithAndWithoutEmail) {
  start_forum("form 200 OK\nform 200 OK\nform 200 OK\nform 200 OK\n");
  const std::string long_email = std::string(300, 'k') + "@kelm.invalid";
  EXPECT_EQ(sign_up("kelm", PASSWORD, PASSWORD, ""), 0);
  EXPECT_EQ(sign_up("kelm", PASSWORD, PASSWORD, "kelm@ko.invalid"), 0);
  EXPECT_EQ(sign_up("ziz", "p4 s&s=\xe9", "p4 s&s=\xe9", "k+l#m@ko.invalid"), 0);
  EXPECT_EQ(sign_up("divir", PASSWORD, PASSWORD, long_email.c_str()), 0);
  EXPECT_EQ(printed, "");
  const std::string transcript = web_.stop();
  EXPECT_NE(transcript.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_EQ(transcript.find("Expect:"), std::string::npos);
  const std::vector<std::string> expected = {
      "username=kelm&password=p4ss",
      "username=kelm&email=kelm@ko.invalid&password=p4ss",
      "username=ziz&email=k%2bl%23m@ko.invalid&password=p4+s%26s%3d%c3%a9",
      "username=divir&email=" + long_email + "&password=p4ss",
  };
  EXPECT_EQ(bodies(), expected);
}

// Only "OK" itself (line ends and blanks after it aside) is success: the letters
// inside another word or reply are not, and then nothing is stored by the window.
// The two errors have their texts when the reply's first line is theirs; anything
// else, an empty reply after a success included, is a network error naming the web
// host and quoting the reply's first line; an HTTP status from 400 on, whatever its
// body, and no answer within the time limit (the log-in's 15 s of the network clock)
// are transport failures with libcurl's text; a reply too long for any answer is
// refused as that.
TEST_F(SignupTest, RepliesAreJudged) {
  start_forum(
      "form 200 OK\n"
      "form 200 BROKEN\n"
      "form 200 ERROR 0\n"
      "form 200 ERROR 0: name BROKEN\n"
      "form 200 ERROR 1\n"
      "form 200 ERROR 10\n"
      "form 200 OK\\r\\n\n"
      "form 200\n"
      "form 200 <html>\\n<body>Your TOKEN has expired</body>\\n</html>\n"
      "form 200 OK\\nERROR 0\n"
      "form 200 \\x1b[2JOK\n"
      "form 500 OK\n"
      "form 400 ERROR 1\n"
      "form 399 ERROR 0\n"
      "form 200 " + std::string(4096, 'k') + "\n"
      "silent\n");
  struct Case {
    const char *name;
    int result;
    std::string message;  // after a message "before"
    std::string printed;
    bool answered = true;
  };
  const std::string said = std::string(NETWORK_ERROR) + ". The server said: ";
  const Case cases[] = {
      {"OK", 0, "before", ""},
      {"OK inside a word", 1, said + "BROKEN", ""},
      {"ERROR 0", 1, "That username is already in use or does not meet the administrator's standards", ""},
      {"ERROR 0 with the service's reason", 1,
       "That username is already in use or does not meet the administrator's standards", ""},
      {"ERROR 1", 1, "Username must be alpha numeric", ""},
      {"ERROR 10 is no ERROR 1", 1, said + "ERROR 10", ""},
      {"OK and its line end", 0, "before", ""},
      {"empty after an OK", 1, NETWORK_ERROR, ""},
      {"a page holding the letters", 1, said + "<html>", ""},
      {"OK and another line", 1, said + "OK", ""},
      {"control bytes shown escaped", 1, said + "\\x1b[2JOK", ""},
      {"500 with OK", 1, std::string(NETWORK_ERROR) + ". HTTP response code said error",
       "Unable to log in. Curl error: 22 HTTP response code said error\n"},
      {"400 with ERROR 1", 1, std::string(NETWORK_ERROR) + ". HTTP response code said error",
       "Unable to log in. Curl error: 22 HTTP response code said error\n"},
      {"399 is an answer", 1, "That username is already in use or does not meet the administrator's standards",
       ""},
      {"a reply longer than any answer", 1, std::string(NETWORK_ERROR) + ". " + REGISTER_REPLY_REFUSED,
       "Unable to log in. Curl error: 23 " + std::string(REGISTER_REPLY_REFUSED) + "\n"},
      {"never answered", 1, std::string(NETWORK_ERROR) + ". Timeout was reached",
       "Unable to log in. Curl error: 28 Timeout was reached\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    set_register_message("before");
    EXPECT_EQ(c.answered ? sign_up("kelm", PASSWORD, PASSWORD, "") : sign_up_unanswered("kelm", PASSWORD), c.result);
    EXPECT_EQ(register_message(), c.message);
    EXPECT_EQ(printed, c.printed);
  }
  EXPECT_EQ(bodies().size(), std::size(cases));
}

// A reply piece is kept to 1023 bytes, and a longer one is refused so that libcurl
// ends the request.
TEST(SignupReply, APieceIsKeptTo1023Bytes) {
  std::string piece(2000, 'k');
  piece.replace(0, 2, "OK");
  EXPECT_EQ(store_register_reply(piece.data(), 1, 5, nullptr), 5u);
  EXPECT_STREQ(register_reply(), "OKkkk");
  EXPECT_EQ(store_register_reply(piece.data(), 2, 1000, nullptr), 1023u);
  EXPECT_EQ(std::string(register_reply()), piece.substr(0, 1023));
}

// The message is kept to 255 characters and wrapped for the window at the first
// blank at least width characters after each break.
TEST(SignupMessage, CutAndWrapped) {
  EXPECT_EQ(set_register_message(std::string(300, 'z').c_str()), 1);
  EXPECT_EQ(std::string(register_message()), std::string(255, 'z'));
  struct Case {
    const char *message;
    int width;
    const char *wrapped;
  };
  const Case cases[] = {
      {"That username is already in use or does not meet the administrator's standards", 30,
       "That username is already in use\nor does not meet the administrator's\nstandards"},
      {NETWORK_ERROR, REGISTER_MESSAGE_WIDTH, "Network Error! Please create your\naccount from www.kelm.invalid"},
      {"Mismatching passwords", 30, "Mismatching passwords"},
      {"ziz kelm ko", 3, "ziz\nkelm\nko"},
      {"ziz kelm ko", 4, "ziz kelm\nko"},
  };
  for (const Case &c : cases) {
    set_register_message(c.message);
    EXPECT_STREQ(register_message_wrapped(c.width), c.wrapped) << c.message << " width " << c.width;
  }
  set_register_message(nullptr);
  EXPECT_STREQ(register_message_wrapped(30), "");
}

}  // namespace

}  // namespace test_signup
