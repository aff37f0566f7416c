// The web log-in and the saved account. web_login asks the web service's log-in
// page whether a name and password are valid, sending the name and the MD5 of the
// password in one HTTP GET, and judges the one-word reply: exactly "PASS" is
// accepted. The log-in window runs it beside the frames (web_login_begin, then
// web_login_poll each frame); web_login waits for it, for tools and tests. That digest is unsalted and travels over plain HTTP because the
// service's protocol is so; nothing here widens it (no redirects, HTTP only).
//
// km_login.dat, in the game directory, remembers the account for the next start:
// UTF-16 little-endian units, no byte-order mark, no terminator, exactly "user " +
// name + CR LF + "pass " + password + CR LF; an empty file remembers nothing. The
// password is stored as typed (the format the game has always read), so the file
// is written under a temporary name made readable by the owner only (0600) and
// renamed into place; loading tightens an older file to 0600 too. Neither the
// password nor its digest is ever printed.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LOGIN_REPLY_SIZE = 256;   // the reply text and its terminator
constexpr int LOGIN_TEXT_UNITS = 256;   // a name or password: 255 units and 0
constexpr int LOGIN_ACCOUNT_SIZE = 32;  // load_login's outputs: 31 characters and 0
// What a reply piece over 255 bytes is refused as: the service's answers are a word
// ("PASS") or a short message, and a longer one is no answer of the log-in page.
constexpr char LOGIN_REPLY_REFUSED[] = "reply refused: over 255 bytes, longer than any log-in answer";
constexpr char LOGIN_FILE_PATH[] = "km_login.dat";
// How long a whole log-in may take, answer included, before it fails: a service
// that accepts the connection and never answers must not freeze the game. Measured
// on the network clock (net_clock_ms), which tests step to reach it.
constexpr int LOGIN_TIME_LIMIT_SECONDS = 15;
// What the log-in's start and poll answer while the request runs.
constexpr int LOGIN_UNDER_WAY = -1;

// Asks the log-in page ("http://" + the configured web host + "/cp/login.php")
// with "%s?username=%s&md5password=%s": the name after a bracketed clan tag (a
// name that is only a tag is sent whole) and the 32 lower-case hex digits of the
// password's MD5, both url_escape'd; the URL is cut at 255 characters. The
// connection may take timeout_seconds, the whole request
// LOGIN_TIME_LIMIT_SECONDS. 0 accepted (the reply is exactly "PASS"); 1 refused
// (any other reply, HTTP statuses not judged), an empty name ("username is empty",
// nothing sent) or no HTTP library ("failed to initialize curl. Aborting login\n"
// on stderr, reply "error : failed to start initialize curl"); 2 a transport
// failure ("Unable to log in. Curl error: %d %s\n" on stderr, reply "error : " and
// libcurl's text), the time limit included, or a reply piece over 255 bytes (the
// same with LOGIN_REPLY_REFUSED in place of libcurl's text). The
// reply is emptied before each request, so an empty body is judged as empty.
int web_login(const uint16_t *user, const uint16_t *password, int timeout_seconds);
// web_login with names in the locale's 8-bit character set.
int web_login_text(const char *user, const char *password, int timeout_seconds);
// web_login beside the frames: the request started (a log-in under way given up
// first) and LOGIN_UNDER_WAY, or web_login's result when it ended at once (an
// empty name, a host under ".invalid", no HTTP library). Then web_login_poll moves
// it on (waiting at most wait_ms; 0 never waits): LOGIN_UNDER_WAY, or web_login's
// result and messages once it ended, its overall limit (LOGIN_TIME_LIMIT_SECONDS)
// measured on the network clock (net_clock_ms). web_login_cancel gives it up
// without a word.
int web_login_begin(const uint16_t *user, const uint16_t *password, int timeout_seconds);
int web_login_text_begin(const char *user, const char *password, int timeout_seconds);
int web_login_poll(int wait_ms);
void web_login_cancel();
bool web_login_under_way();
// The text of the last reply or of its failure.
const char *login_reply();
// libcurl's write callback of web_login: the piece (at most 255 bytes of it)
// replaces the reply text. Returns the bytes taken, so a longer piece ends the
// request with libcurl's write error, said as LOGIN_REPLY_REFUSED.
size_t store_login_reply(char *data, size_t size, size_t count, void *unused);

// Writes km_login.dat: with remember the account (each value cut at 255 units),
// then the account counts as remembered; without, an empty file (remembered left
// as it is). "Unable to store login information\n" on stderr when it cannot be
// written; nothing else changes then. 0 when written, else 1.
int save_login_file(const uint16_t *user, const uint16_t *password, bool remember);
// save_login_file with names in the locale's 8-bit character set.
int save_login(const char *user, const char *password, bool remember);
// Reads km_login.dat's values (the first 1023 units of the file) into user and
// password (LOGIN_TEXT_UNITS each): a line beginning with "user" or "pass" and
// longer than 5 units gives its units from the sixth on, at most 255, terminated;
// a later line of the same kind wins. Outputs without such a line are left as they
// are. "Unable to retrieve login information\n" on stderr when the file does not
// open.
void load_login_file(uint16_t *user, uint16_t *password);
// The remembered account into user and password (LOGIN_ACCOUNT_SIZE bytes each,
// locale text) and the account counts as remembered: 0. 1 (outputs untouched)
// when there is none: no file, a value missing or empty, or one longer than 31
// characters, which would not fit the account.
int load_login(char *user, char *password);
// Whether an account is remembered; set it; forget it (the file stays as it is).
int login_is_stored();
void login_set_stored();
void forget_login();

// Form-style escaping of length bytes of input into output (size bytes, always
// terminated; an escape may be cut at the end): letters, digits and - _ . ! ~ * '
// ( ) as they are; a blank as "+"; "&", "=", "%", "+" and "#", which would split
// or end a field, as %26, %3d, %25, %2b and %23; other bytes below 0x80 as they
// are; a byte from 0x80 on taken as a character code and written as the escapes
// of its two-byte UTF-8 form (0xE9 gives %c3%a9), which the web service has always
// received, so text already in UTF-8 is escaped twice. Stops at a zero byte.
void url_escape(char *output, const char *input, int length, int size);
// url_escape of a whole zero-terminated text.
void url_escape_text(char *output, const char *input, int size);
