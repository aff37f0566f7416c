#include "net/login.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/connection.h"
#include "net/md5.h"
#include "net/web.h"
#include "sim/text16.h"
#include "sim/util.h"

namespace {

struct LoginRecord {
  char reply[LOGIN_REPLY_SIZE];
  bool remembered;
};
LoginRecord record;
// The last request's reply came in a piece longer than any log-in answer and was
// refused (store_login_reply).
bool reply_too_long;
// The log-in under way.
WebRequest login_request;
// A log-in that waits asks again this often (ms).
constexpr int LOGIN_WAIT_STEP_MS = 100;

// The end of a request: libcurl's code judged as web_login says.
int login_ended(int code) {
  if (code != CURLE_OK) {
    // The write error is ours when the reply was refused: it is said as that, not
    // as libcurl's "Failed writing received data to disk/application".
    const char *text = code == CURLE_WRITE_ERROR && reply_too_long ? LOGIN_REPLY_REFUSED
                                                                   : curl_easy_strerror(static_cast<CURLcode>(code));
    fprintf(stderr, "Unable to log in. Curl error: %d %s\n", code, text);
    snprintf(record.reply, sizeof record.reply, "error : %s", text);
    return 2;
  }
  return strcmp(record.reply, "PASS") == 0 ? 0 : 1;
}

constexpr int URL_SIZE = 256;            // the request's URL is cut at 255 characters
constexpr int ESCAPED_SIZE = 512;
constexpr int FILE_UNITS_READ = 1023;    // what load_login_file reads of the file
constexpr int FILE_UNITS_WRITTEN = 1024;
constexpr mode_t ACCOUNT_FILE_MODE = 0600;

void set_reply(const char *text) { snprintf(record.reply, sizeof record.reply, "%s", text); }

// The locale text of 16-bit text, cut at size - 1 bytes.
void to_local(char *out, const uint16_t *text, int size) {
  out[0] = '\0';
  if (text) utf16_to_local(out, text, size - 1);
}

void from_local(uint16_t *out, const char *text) {
  if (!text) text = "";
  const size_t length = strlen(text);
  utf16_from_local(out, text, static_cast<int>(length < LOGIN_TEXT_UNITS - 1 ? length : LOGIN_TEXT_UNITS - 1));
}

// Appends the ASCII text and then the first 255 units of value to units.
int append_units(uint16_t *units, int at, const char *ascii, const uint16_t *value) {
  for (; *ascii; ascii++) units[at++] = static_cast<unsigned char>(*ascii);
  for (int i = 0; value && value[i] && i < LOGIN_TEXT_UNITS - 1; i++) units[at++] = value[i];
  return at;
}

// Writes bytes to km_login.dat under a temporary name, owner-only, renamed into
// place. 0, or -1 (the temporary file removed).
int replace_account_file(const unsigned char *bytes, size_t length) {
  const char *path = data_file_path(LOGIN_FILE_PATH, 1);
  char temp[512];
  snprintf(temp, sizeof temp, "%s.XXXXXX", path);
  const int fd = mkstemp(temp);
  if (fd < 0) return -1;
  bool ok = fchmod(fd, ACCOUNT_FILE_MODE) == 0;
  size_t done = 0;
  while (ok && done < length) {
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp, path) == 0) return 0;
  unlink(temp);
  return -1;
}

// Copies the units of a "user" or "pass" line from its sixth unit on (at most
// 255) into out, terminated.
void take_value(uint16_t *out, const uint16_t *line, int length) {
  int n = length - 5;
  if (n > LOGIN_TEXT_UNITS - 1) n = LOGIN_TEXT_UNITS - 1;
  memcpy(out, line + 5, static_cast<size_t>(n) * sizeof(uint16_t));
  out[n] = 0;
}

bool starts_with(const uint16_t *line, const char *word) {
  for (int i = 0; word[i]; i++) {
    if (line[i] != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

// Reads the account file into the outputs; false when it does not open.
bool read_account_file(uint16_t *user, uint16_t *password) {
  FILE *f = fopen(data_file_path(LOGIN_FILE_PATH, 0), "rb");
  if (!f) {
    fputs("Unable to retrieve login information\n", stderr);
    return false;
  }
  // A file an older version left readable by others becomes the owner's only.
  fchmod(fileno(f), ACCOUNT_FILE_MODE);
  unsigned char bytes[FILE_UNITS_READ * 2];
  const size_t got = fread(bytes, 1, sizeof bytes, f);
  fclose(f);
  const int count = static_cast<int>(got / 2);  // an odd last byte is no unit
  // Zero-filled: the text ends at the units read, or at a zero unit among them.
  uint16_t units[FILE_UNITS_READ + 1] = {};
  for (int i = 0; i < count; i++) units[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  // The lines, empty ones skipped; the tokeniser's own position, not the shared one.
  const uint16_t line_ends[] = {'\r', '\n', 0};
  uint16_t *saved = nullptr;
  for (uint16_t *line = wstr_tok_r(units, line_ends, &saved); line; line = wstr_tok_r(nullptr, line_ends, &saved)) {
    const int length = wstr_len(line);
    if (length > 5) {
      if (starts_with(line, "user")) take_value(user, line, length);
      if (starts_with(line, "pass")) take_value(password, line, length);
    }
  }
  explicit_bzero(bytes, sizeof bytes);
  explicit_bzero(units, sizeof units);
  return true;
}

}  // namespace

size_t store_login_reply(char *data, size_t size, size_t count, void *) {
  size_t n = size * count;
  if (n > LOGIN_REPLY_SIZE - 1) {
    n = LOGIN_REPLY_SIZE - 1;
    reply_too_long = true;
  }
  memcpy(record.reply, data, n);
  record.reply[n] = '\0';
  return n;
}

int web_login_begin(const uint16_t *user, const uint16_t *password, int timeout_seconds) {
  web_request_cancel(&login_request);
  char name[LOGIN_TEXT_UNITS];
  char clan[LOGIN_TEXT_UNITS];
  char login_name[LOGIN_TEXT_UNITS];
  to_local(name, user, sizeof name);
  split_clan_tag(name, sizeof login_name, clan, login_name);
  if (!login_name[0]) {
    set_reply("username is empty");
    return 1;
  }

  char password8[LOGIN_TEXT_UNITS];
  char digest[MD5_HEX_SIZE];
  to_local(password8, password, sizeof password8);
  md5_hex(password8, digest, sizeof digest);
  explicit_bzero(password8, sizeof password8);
  char escaped_name[ESCAPED_SIZE];
  char escaped_digest[ESCAPED_SIZE];
  url_escape_text(escaped_name, login_name, sizeof escaped_name);
  url_escape_text(escaped_digest, digest, sizeof escaped_digest);
  char page[SERVER_HOST_SIZE + 32];
  snprintf(page, sizeof page, "http://%s/cp/login.php", net_online_config()->web_host);
  char whole[sizeof page + 2 * ESCAPED_SIZE + 32];
  snprintf(whole, sizeof whole, "%s?username=%s&md5password=%s", page, escaped_name, escaped_digest);
  // The service has always been asked with the URL cut at 255 characters.
  char url[URL_SIZE];
  n_strncpyz(url, whole, sizeof url);
  explicit_bzero(whole, sizeof whole);
  explicit_bzero(digest, sizeof digest);
  explicit_bzero(escaped_digest, sizeof escaped_digest);

  if (web_services_start() != 0) {
    fputs("failed to initialize curl. Aborting login\n", stderr);
    set_reply("error : failed to start initialize curl");
    explicit_bzero(url, sizeof url);
    return 1;
  }
  CURL *curl = curl_easy_init();
  if (!curl) {
    explicit_bzero(url, sizeof url);
    return 1;
  }
  // A request that ends with an empty body is judged on that, not on the last one.
  record.reply[0] = '\0';
  reply_too_long = false;
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, store_login_reply);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_seconds));
  // No signals for the time limits (the game has other threads); plain HTTP only.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  const bool never_resolves = url_host_never_resolves(url);
  // libcurl keeps its own copy of the URL.
  explicit_bzero(url, sizeof url);
  if (never_resolves) {
    curl_easy_cleanup(curl);
    return login_ended(CURLE_COULDNT_RESOLVE_HOST);
  }
  // The whole request, answer included, within its limit on the network clock, the
  // one limit it has: libcurl's own would run on the wall, whatever clock the
  // frames use.
  if (!web_request_start(&login_request, curl, LOGIN_TIME_LIMIT_SECONDS)) return login_ended(CURLE_FAILED_INIT);
  return LOGIN_UNDER_WAY;
}

int web_login_poll(int wait_ms) {
  const int code = web_request_poll(&login_request, wait_ms);
  return code == WEB_REQUEST_UNDER_WAY ? LOGIN_UNDER_WAY : login_ended(code);
}

void web_login_cancel() { web_request_cancel(&login_request); }

bool web_login_under_way() { return web_request_under_way(&login_request); }

int web_login(const uint16_t *user, const uint16_t *password, int timeout_seconds) {
  int result = web_login_begin(user, password, timeout_seconds);
  while (result == LOGIN_UNDER_WAY) result = web_login_poll(LOGIN_WAIT_STEP_MS);
  return result;
}

namespace {

// An account given in the locale's 8-bit character set, handed to act as 16-bit
// text; the password's 16-bit copy is wiped before the result of act returns.
template <class Act>
int with_local_texts(const char *user, const char *password, Act &&act) {
  uint16_t user16[LOGIN_TEXT_UNITS];
  uint16_t password16[LOGIN_TEXT_UNITS];
  from_local(user16, user);
  from_local(password16, password);
  const int result = act(user16, password16);
  explicit_bzero(password16, sizeof password16);
  return result;
}

}  // namespace

int web_login_text(const char *user, const char *password, int timeout_seconds) {
  return with_local_texts(user, password, [&](const uint16_t *user16, const uint16_t *password16) {
    return web_login(user16, password16, timeout_seconds);
  });
}

int web_login_text_begin(const char *user, const char *password, int timeout_seconds) {
  return with_local_texts(user, password, [&](const uint16_t *user16, const uint16_t *password16) {
    return web_login_begin(user16, password16, timeout_seconds);
  });
}

const char *login_reply() { return record.reply; }

int save_login_file(const uint16_t *user, const uint16_t *password, bool remember) {
  uint16_t units[FILE_UNITS_WRITTEN] = {};
  int count = 0;
  if (remember) {
    count = append_units(units, count, "user ", user);
    count = append_units(units, count, "\r\npass ", password);
    count = append_units(units, count, "\r\n", nullptr);
  }
  unsigned char bytes[FILE_UNITS_WRITTEN * 2];
  for (int i = 0; i < count; i++) {
    bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }
  const int result = replace_account_file(bytes, static_cast<size_t>(count) * 2);
  explicit_bzero(units, sizeof units);
  explicit_bzero(bytes, sizeof bytes);
  if (result != 0) {
    fputs("Unable to store login information\n", stderr);
    return 1;
  }
  if (remember) record.remembered = true;
  return 0;
}

int save_login(const char *user, const char *password, bool remember) {
  return with_local_texts(user, password, [&](const uint16_t *user16, const uint16_t *password16) {
    return save_login_file(user16, password16, remember);
  });
}

void load_login_file(uint16_t *user, uint16_t *password) { read_account_file(user, password); }

int load_login(char *user, char *password) {
  // The file's pair is read into the stack and wiped before return: the account's
  // password is kept in one place only (net/account).
  uint16_t user16[LOGIN_TEXT_UNITS] = {};
  uint16_t password16[LOGIN_TEXT_UNITS] = {};
  char user8[LOGIN_TEXT_UNITS] = {};
  char password8[LOGIN_TEXT_UNITS] = {};
  bool fits = false;
  if (read_account_file(user16, password16) && user16[0] && password16[0]) {
    to_local(user8, user16, sizeof user8);
    to_local(password8, password16, sizeof password8);
    // A value the account cannot hold whole is no account: a cut one is another.
    fits = user8[0] && password8[0] && strlen(user8) < LOGIN_ACCOUNT_SIZE &&
           strlen(password8) < LOGIN_ACCOUNT_SIZE;
  }
  if (fits) {
    memcpy(user, user8, strlen(user8) + 1);
    memcpy(password, password8, strlen(password8) + 1);
    record.remembered = true;
  }
  explicit_bzero(password16, sizeof password16);
  explicit_bzero(password8, sizeof password8);
  return fits ? 0 : 1;
}

int login_is_stored() { return record.remembered ? 1 : 0; }
void login_set_stored() { record.remembered = true; }
void forget_login() { record.remembered = false; }

void url_escape(char *output, const char *input, int length, int size) {
  if (!output || size < 1) return;
  output[0] = '\0';
  if (!input) return;
  int used = 0;
  for (int i = 0; i < length && used < size - 1; i++) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (c == 0) break;
    char piece[8];
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       strchr("-_.!~*'()", c);
    if (plain) {
      piece[0] = static_cast<char>(c);
      piece[1] = '\0';
    } else if (c == ' ') {
      snprintf(piece, sizeof piece, "+");
    } else if (strchr("&=%+#", c)) {
      snprintf(piece, sizeof piece, "%%%02x", c);
    } else if (c < 0x80) {
      piece[0] = static_cast<char>(c);
      piece[1] = '\0';
    } else {
      snprintf(piece, sizeof piece, "%%%02x%%%02x", 0xC0 | c >> 6, 0x80 | (c & 0x3F));
    }
    // Appended with the space left: the last escape may be cut.
    for (int k = 0; piece[k] && used < size - 1; k++) output[used++] = piece[k];
  }
  output[used] = '\0';
}

void url_escape_text(char *output, const char *input, int size) {
  url_escape(output, input, input ? static_cast<int>(strlen(input)) : 0, size);
}
