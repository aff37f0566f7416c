// libFuzzer harness of the rules a download's URL and target pass: a job line's
// words and every redirect's Location, before anything connects there.
//
// Input: byte 0 picks the offering server's host (none, a configured one's twin in
// other case, another), the rest is the text, judged as a URL and as a target.
// Besides the sanitizers' checks: a host taken from a URL is a non-empty part of
// its authority with no path, query, fragment or user part in it; a URL allowed
// is http or https without blanks, within 255 characters; a host allowed is the
// URL's own host and one of the configured hosts or the offering server's; a
// target allowed lies under custom/ (or is one of the two fixed names) and its
// longest temporary name fits.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "net/connection.h"
#include "net/downloader.h"
#include "net/downloads.h"

namespace {

constexpr size_t TEXT_MAX = 1024;
const char *const offering_hosts[] = {nullptr, "CONTENT.kelm.invalid", "ziz.invalid", ""};

bool same_text(const char *a, const char *b) { return b && b[0] && strcasecmp(a, b) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  OnlineConfig config = *net_online_config();
  snprintf(config.content_host, sizeof config.content_host, "content.kelm.invalid:8080");
  snprintf(config.web_host, sizeof config.web_host, "www.kelm.invalid");
  snprintf(config.update_site, sizeof config.update_site, "update.kelm.invalid/download");
  snprintf(config.download_hosts[0], sizeof config.download_hosts[0], "127.0.0.9");
  net_set_online_config(&config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char text[TEXT_MAX + 1];
  if (!fuzz_frame_text(data, size, 1, text, TEXT_MAX)) return 0;
  const char *origin = offering_hosts[data[0] % 4];

  char host[SERVER_HOST_SIZE];
  const int has_host = download_url_host(text, host, sizeof host);
  if (has_host) {
    const size_t n = strlen(host);
    FUZZ_CHECK(n > 0 && n < sizeof host);
    FUZZ_CHECK(strpbrk(host, "/?#@") == nullptr);
    const char *authority = strstr(text, "://");
    FUZZ_CHECK(authority && strstr(authority + 3, host) != nullptr);
  }

  if (download_url_allowed(text)) {
    FUZZ_CHECK(strlen(text) <= DOWNLOAD_TEXT_SIZE - 1);
    FUZZ_CHECK(strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0);
    for (const char *p = text; *p; p++) FUZZ_CHECK(static_cast<unsigned char>(*p) > ' ' && *p != 0x7F);
  }

  if (download_host_allowed(text, origin)) {
    FUZZ_CHECK(has_host);
    const OnlineConfig *config = net_online_config();
    const bool configured = same_text(host, "content.kelm.invalid") || same_text(host, "www.kelm.invalid") ||
                            same_text(host, "update.kelm.invalid") || same_text(host, config->download_hosts[0]);
    FUZZ_CHECK(configured || same_text(host, origin));
  }

  if (download_target_allowed(text)) {
    const size_t n = strlen(text);
    FUZZ_CHECK(n <= DOWNLOAD_PATH_MAX);
    FUZZ_CHECK(n + strlen(".999999.new.tmp") <= DOWNLOAD_TEXT_SIZE - 1);
    // No component that leaves the folder or hides: none begins with a dot.
    FUZZ_CHECK(strstr(text, "/.") == nullptr && text[0] != '.' && text[0] != '/');
    FUZZ_CHECK(strncmp(text, "custom/", 7) == 0 || strcmp(text, "custom.tmp") == 0 ||
               strcmp(text, "data/flames.dat") == 0);
  }
  return 0;
}
