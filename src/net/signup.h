// Account sign-up. register_account checks the registration form's values, posts
// them as a form body to the account page of the forum host ("http://" + the
// configured forum host + "/gen_account.php") with one HTTP request, and turns the
// reply into success or a message for the player. The registration window runs it
// beside the frames (register_account_begin, then register_account_poll each
// frame) with the password typed once (given twice) and a connection time-out of
// 1 second; on a failure it shows register_message_wrapped(30).
//
// The body travels over plain HTTP because the service's protocol is so; it is
// never printed or logged, and the password's copies are wiped after the request.
// Main thread only.
#pragma once

#include <cstddef>

constexpr int REGISTER_MESSAGE_SIZE = 256;  // the message: 255 characters and 0
constexpr int REGISTER_REPLY_SIZE = 1024;   // the page's reply: 1023 bytes and 0
// What a reply piece over 1023 bytes is refused as: the account page answers "OK"
// or an "ERROR" line, and a longer piece is none of its answers.
constexpr char REGISTER_REPLY_REFUSED[] = "The reply was refused: over 1023 bytes, longer than any answer of the account page";
// The width the registration window wraps the message at.
constexpr int REGISTER_MESSAGE_WIDTH = 30;

// Creates an account. The checks run in this order, the first that fails setting
// its message:
//   user empty                          "Please enter your username!"
//   user under 3 bytes                  "Your username is lesser than 3 characters!"
//   user over 10 bytes                  "Your username is more than 10 characters!"
//   a byte not an ASCII letter or digit "Username must be alpha numeric"
//   password empty                      "Please enter your password"
//   again empty                         "Please retype your password"
//   password and again differ           "Mismatching passwords"
//   email given and beginning with '@', or without '@', or without any '.'
//                                       "Please enter a valid email address"
// Then posts "username=%s&email=%s&password=%s" (without the email field when email
// is empty), each value url_escape'd whole: nothing is cut, so a long e-mail cannot
// change the password that is sent. The reply is emptied before the request and
// judged by judge_register_reply. A transport failure, an HTTP status of 400 or more
// or the whole request outlasting LOGIN_TIME_LIMIT_SECONDS print
// "Unable to log in. Curl error: %d %s\n" on stderr and give "Network Error! Please
// create your account from " + web host + ". " + libcurl's text; a reply piece over
// 1023 bytes the same with REGISTER_REPLY_REFUSED in place of libcurl's text. No HTTP library:
// "failed to initialize curl. Aborting login\n" on stderr and "Error! Please create
// your account from " + web host. TLS certificates and host names are verified
// should the request ever meet TLS. Null texts count as empty.
// 0 success (the message left as it was); 1 failure with the message set. Waits
// for the request: for tools and tests.
int register_account(const char *user, const char *password, const char *again, const char *email,
                     int timeout_seconds);
// What the sign-up's start and poll answer while the request runs.
constexpr int REGISTER_UNDER_WAY = -1;
// register_account beside the frames: the form checked and the request started (a
// sign-up under way given up first): REGISTER_UNDER_WAY, or register_account's
// result when it ended at once. register_account_poll moves it on (waiting at most
// wait_ms; 0 never waits): REGISTER_UNDER_WAY, or the result and message once it
// ended, its overall limit measured on the network clock (net_clock_ms).
// register_account_cancel gives it up without a word; the form's copy of the
// password is wiped at every end.
int register_account_begin(const char *user, const char *password, const char *again, const char *email,
                           int timeout_seconds);
int register_account_poll(int wait_ms);
void register_account_cancel();
// Judges the account page's reply: "OK" alone (line ends and blanks may follow)
// is success, 0, the message left as it was; a reply whose first line begins with
// "ERROR 0" "That username is already in use or does not meet the administrator's
// standards"; with "ERROR 1" "Username must be alpha numeric" (no digit may follow
// either code); anything else "Network Error! Please create your account from " and
// the web host, then ". The server said: " and the reply's first line that holds
// anything, escaped, when there is one; 1 with the message set.
int judge_register_reply(const char *reply);
// The message of the last failed register_account.
const char *register_message();
// The message with every blank that comes at least width characters after the last
// line break turned into a line feed (wrap_at_blanks), in a buffer of 256 bytes
// that the next call overwrites.
const char *register_message_wrapped(int width);
// Sets the message (at most 255 characters of text; null empties it). Returns 1.
int set_register_message(const char *text);
// libcurl's write callback of register_account: the piece (at most 1023 bytes of it)
// replaces the reply. Returns the bytes taken, so a longer piece ends the request
// with libcurl's write error, said as REGISTER_REPLY_REFUSED.
size_t store_register_reply(char *data, size_t size, size_t count, void *unused);
// The last reply of the account page.
const char *register_reply();
