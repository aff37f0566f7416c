// What the harnesses share: a failed check names itself and aborts, so libFuzzer
// keeps the input, and it is still seen when a harness has silenced the readers.
#pragma once

#include <ode/ode.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Where failed checks are written; null = stderr as it is at the time.
inline FILE *fuzz_report_stream = nullptr;

#define FUZZ_CHECK(cond)                                                                                 \
  do {                                                                                                   \
    if (!(cond)) {                                                                                       \
      fprintf(fuzz_report_stream ? fuzz_report_stream : stderr, "check failed: %s (line %d)\n", #cond, \
              __LINE__);                                                                                 \
      abort();                                                                                           \
    }                                                                                                    \
  } while (0)

// Readers report every faulty line on stderr, thousands a second under a fuzzer.
// Only the stdio stream goes to /dev/null; the checks keep the real one, and the
// sanitizers and libFuzzer write to the original descriptor.
inline void fuzz_quiet_reports() {
  fuzz_report_stream = stderr;
  if (FILE *null = fopen("/dev/null", "w")) stderr = null;
}

// The game ends on a physics failure with an exit of its own (sim/ode_setup.h);
// under the fuzzer it aborts instead, so that libFuzzer keeps the input. Call after
// ode_startup.
inline void fuzz_abort_on_ode_failure() {
  dMessageFunction *const report = [](int num, const char *msg, va_list ap) {
    FILE *out = fuzz_report_stream ? fuzz_report_stream : stderr;
    fprintf(out, "ODE failure %d: ", num);
    vfprintf(out, msg, ap);
    fputc('\n', out);
    abort();
  };
  dSetErrorHandler(report);
  dSetDebugHandler(report);
}

// The input after its first skip bytes (the harness's own choices; size is at
// least skip) as text: at most max bytes copied into buffer, which holds max + 1,
// and terminated. Returns the bytes copied (a zero byte among them included).
inline size_t fuzz_text(const uint8_t *data, size_t size, size_t skip, char *buffer, size_t max) {
  const size_t length = size - skip < max ? size - skip : max;
  memcpy(buffer, data + skip, length);
  buffer[length] = '\0';
  return length;
}

// The one file this process writes its inputs to, in a folder of its own made on the
// first call; both are removed at exit.
inline const std::string &fuzz_private_file(const char *name) {
  static std::string folder;
  static std::string file;
  if (file.empty()) {
    char dir[] = "/tmp/kelmorad_fuzz_XXXXXX";
    if (!mkdtemp(dir)) abort();
    folder = dir;
    file = folder + "/" + name;
    atexit([] {
      unlink(file.c_str());
      rmdir(folder.c_str());
    });
  }
  return file;
}
