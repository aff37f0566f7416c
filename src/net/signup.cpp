#include "net/signup.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "net/connection.h"
#include "net/login.h"
#include "net/web.h"
#include "sim/util.h"

namespace {

char message[REGISTER_MESSAGE_SIZE];
char wrapped[REGISTER_MESSAGE_SIZE];
char reply[REGISTER_REPLY_SIZE];
// The last request's reply came in a piece longer than the reply holds and was
// refused (store_register_reply).
bool reply_too_long;

constexpr int USER_MIN = 3;
constexpr int USER_MAX = 10;
// url_escape writes at most six characters for one byte ("%c3%a9").
constexpr size_t ESCAPE_GROWTH = 6;

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The first failing check's message, or null when the form is fine.
const char *check_form(const char *user, const char *password, const char *again, const char *email) {
  const size_t user_length = strlen(user);
  if (user_length == 0) return "Please enter your username!";
  if (user_length < USER_MIN) return "Your username is lesser than 3 characters!";
  if (user_length > USER_MAX) return "Your username is more than 10 characters!";
  for (const char *p = user; *p; p++) {
    if (!is_ascii_alnum(static_cast<unsigned char>(*p))) return "Username must be alpha numeric";
  }
  if (!password[0]) return "Please enter your password";
  if (!again[0]) return "Please retype your password";
  if (strcmp(password, again) != 0) return "Mismatching passwords";
  if (email[0] && (email[0] == '@' || !strchr(email, '@') || !strchr(email, '.'))) {
    return "Please enter a valid email address";
  }
  return nullptr;
}

// Appends the whole escape of text to body.
void append_escaped(std::string *body, const char *text) {
  const size_t size = strlen(text) * ESCAPE_GROWTH + 1;
  std::string escaped(size, '\0');
  url_escape_text(escaped.data(), text, static_cast<int>(size));
  body->append(escaped.c_str());
  explicit_bzero(escaped.data(), escaped.size());
}

bool is_line_end_or_blank(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

// The service's one success reply is "OK": the whole reply, with nothing after it
// but line ends and blanks. A page that only holds the letters somewhere ("TOKEN",
// "ERROR 0: name BROKEN") is no success.
bool is_success_reply(const char *text) {
  if (strncmp(text, "OK", 2) != 0) return false;
  for (const char *p = text + 2; *p; p++) {
    if (!is_line_end_or_blank(*p)) return false;
  }
  return true;
}

// The reply's first line begins with code ("ERROR 0"), and no digit follows it.
bool first_line_has_code(const char *text, const char *code) {
  const size_t n = strlen(code);
  return strncmp(text, code, n) == 0 && !(text[n] >= '0' && text[n] <= '9');
}

// The reply's first line that holds anything, escaped, into out.
void first_line_shown(const char *text, char *out, size_t size) {
  while (is_line_end_or_blank(*text)) text++;
  char line[REGISTER_REPLY_SIZE];
  size_t n = strcspn(text, "\r\n");
  if (n > sizeof line - 1) n = sizeof line - 1;
  memcpy(line, text, n);
  line[n] = '\0';
  escape_control_text(line, out, size);
}

// "<start><web host><rest>" as the message.
void set_host_message(const char *start, const char *rest) {
  const std::string text = std::string(start) + net_online_config()->web_host + rest;
  set_register_message(text.c_str());
}

}  // namespace

int set_register_message(const char *text) {
  n_strncpyz(message, text ? text : "", sizeof message);
  return 1;
}

const char *register_message() { return message; }

const char *register_message_wrapped(int width) {
  wrap_at_blanks(message, width, wrapped, sizeof wrapped);
  return wrapped;
}

size_t store_register_reply(char *data, size_t size, size_t count, void *) {
  size_t n = size * count;
  if (n > REGISTER_REPLY_SIZE - 1) {
    n = REGISTER_REPLY_SIZE - 1;
    reply_too_long = true;
  }
  memcpy(reply, data, n);
  reply[n] = '\0';
  return n;
}

const char *register_reply() { return reply; }

namespace {

// The sign-up under way: its request, and what must live as long as it runs (the
// form, which holds the password, wiped at its end; the header list).
WebRequest signup_request;
std::string signup_body;
curl_slist *signup_headers;
// A sign-up that waits asks again this often (ms).
constexpr int SIGNUP_WAIT_STEP_MS = 100;

void release_signup() {
  web_request_cancel(&signup_request);
  explicit_bzero(signup_body.data(), signup_body.size());
  signup_body.clear();
  curl_slist_free_all(signup_headers);
  signup_headers = nullptr;
}

int signup_ended(int code) {
  release_signup();
  if (code != CURLE_OK) {
    // The write error is ours when the reply was refused: it is said as that.
    const char *text = code == CURLE_WRITE_ERROR && reply_too_long ? REGISTER_REPLY_REFUSED
                                                                   : curl_easy_strerror(static_cast<CURLcode>(code));
    fprintf(stderr, "Unable to log in. Curl error: %d %s\n", code, text);
    const std::string rest = std::string(". ") + text;
    set_host_message("Network Error! Please create your account from ", rest.c_str());
    return 1;
  }
  return judge_register_reply(reply);
}

}  // namespace

int register_account_begin(const char *user, const char *password, const char *again, const char *email,
                           int timeout_seconds) {
  release_signup();
  if (!user) user = "";
  if (!password) password = "";
  if (!again) again = "";
  if (!email) email = "";
  if (const char *refusal = check_form(user, password, again, email)) return set_register_message(refusal);

  if (web_services_start() != 0) {
    fputs("failed to initialize curl. Aborting login\n", stderr);
    set_host_message("Error! Please create your account from ", "");
    return 1;
  }
  CURL *curl = curl_easy_init();
  if (!curl) {
    set_host_message("Error! Please create your account from ", "");
    return 1;
  }

  // Built whole: the service has to get the password as typed, whatever the
  // length of the fields before it.
  std::string &body = signup_body;
  body.reserve((strlen(user) + strlen(email) + strlen(password)) * ESCAPE_GROWTH + 32);
  body += "username=";
  append_escaped(&body, user);
  if (email[0]) {
    body += "&email=";
    append_escaped(&body, email);
  }
  body += "&password=";
  append_escaped(&body, password);

  char page[SERVER_HOST_SIZE + 32];
  snprintf(page, sizeof page, "http://%s/gen_account.php", net_online_config()->forum_host);
  // Without "Expect: 100-continue" a long body goes at once rather than after a wait
  // for an answer the service never sends.
  signup_headers = curl_slist_append(nullptr, "Expect:");

  // A request that ends with an empty body is judged on that, not on the last one.
  reply[0] = '\0';
  reply_too_long = false;
  curl_easy_setopt(curl, CURLOPT_URL, page);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, store_register_reply);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  if (signup_headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, signup_headers);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_seconds));
  // An error page is no answer of the service.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Certificates and host names are checked should the request ever meet TLS.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // No signals for the time limits (the game has other threads); plain HTTP only,
  // no redirects.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  if (url_host_never_resolves(page)) {
    curl_easy_cleanup(curl);
    return signup_ended(CURLE_COULDNT_RESOLVE_HOST);
  }
  // The whole request within the log-in's limit, on the network clock alone.
  if (!web_request_start(&signup_request, curl, LOGIN_TIME_LIMIT_SECONDS)) return signup_ended(CURLE_FAILED_INIT);
  return REGISTER_UNDER_WAY;
}

int register_account_poll(int wait_ms) {
  const int code = web_request_poll(&signup_request, wait_ms);
  return code == WEB_REQUEST_UNDER_WAY ? REGISTER_UNDER_WAY : signup_ended(code);
}

void register_account_cancel() { release_signup(); }


int register_account(const char *user, const char *password, const char *again, const char *email,
                     int timeout_seconds) {
  int result = register_account_begin(user, password, again, email, timeout_seconds);
  while (result == REGISTER_UNDER_WAY) result = register_account_poll(SIGNUP_WAIT_STEP_MS);
  return result;
}

int judge_register_reply(const char *text) {
  if (!text) text = "";
  if (is_success_reply(text)) return 0;
  if (first_line_has_code(text, "ERROR 0")) {
    return set_register_message("That username is already in use or does not meet the administrator's standards");
  }
  if (first_line_has_code(text, "ERROR 1")) return set_register_message("Username must be alpha numeric");
  // Anything else is no account: what the service said goes with the message.
  char said[REGISTER_MESSAGE_SIZE];
  first_line_shown(text, said, sizeof said);
  const std::string rest = said[0] ? std::string(". The server said: ") + said : std::string();
  set_host_message("Network Error! Please create your account from ", rest.c_str());
  return 1;
}
