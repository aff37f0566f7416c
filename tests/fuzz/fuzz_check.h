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

#include "sim/game_state.h"
#include "sim/ode_setup.h"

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

// Once per process, for the harnesses that read into the game's records: the
// physics engine started (its failures abort, as above) and the records set up.
inline void fuzz_start_game_records() {
  ode_startup();
  fuzz_abort_on_ode_failure();
  init_game_state();
}

// The framing of every text harness's input: its first `choices` bytes are the
// harness's own choices (data[0] ..), the rest is the text, of which at most max
// bytes are copied into buffer (which holds max + 1) and terminated. False for an
// input shorter than its choices, which the harness skips; *length, when asked for,
// gets the bytes copied (a zero byte among them included).
inline bool fuzz_frame_text(const uint8_t *data, size_t size, size_t choices, char *buffer, size_t max,
                            size_t *length = nullptr) {
  if (size < choices) return false;
  const size_t n = size - choices < max ? size - choices : max;
  memcpy(buffer, data + choices, n);
  buffer[n] = '\0';
  if (length) *length = n;
  return true;
}

// The input as a stream for the readers of whole files. fmemopen refuses an empty
// buffer: an empty input reads as the one byte empty_as (what the reader makes of an
// empty file). Aborts when the stream cannot be made.
inline FILE *fuzz_input_stream(const uint8_t *data, size_t size, char empty_as) {
  static char empty[1];
  empty[0] = empty_as;
  FILE *in = size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fmemopen(empty, 1, "rb");
  FUZZ_CHECK(in);
  return in;
}

// Writes the input to path, for the readers that open files by name; false when it
// cannot be written whole.
inline bool fuzz_write_file(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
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
