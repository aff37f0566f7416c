#include "sim/load_status.h"

#include <cstdarg>
#include <cstring>

namespace {

// Large enough for any report of a path or name the loaders accept; a longer one
// (a refused over-long name) is printed straight from its format.
constexpr size_t PRINT_BUFFER_SIZE = 4096;

void report(LoadStatus *status, FILE *stream, const char *format, va_list args) {
  va_list for_status;
  va_copy(for_status, args);
  if (status) {
    vsnprintf(status->message, sizeof status->message, format, for_status);
    status->printed = stream != nullptr;
  }
  va_end(for_status);
  if (!stream) return;
  // One write of the whole line, as the loaders' own fprintf made it.
  char line[PRINT_BUFFER_SIZE];
  va_list for_line;
  va_copy(for_line, args);
  const int length = vsnprintf(line, sizeof line - 1, format, for_line);
  va_end(for_line);
  if (length >= 0 && static_cast<size_t>(length) < sizeof line - 1) {
    line[length] = '\n';
    fwrite(line, 1, static_cast<size_t>(length) + 1, stream);
  } else {
    vfprintf(stream, format, args);
    fputc('\n', stream);
  }
}

}  // namespace

void load_succeeded(LoadStatus *status) {
  if (!status) return;
  status->ok = true;
  status->message[0] = '\0';
  status->printed = false;
}

int load_failed(LoadStatus *status, FILE *stream, const char *format, ...) {
  if (status) status->ok = false;
  va_list args;
  va_start(args, format);
  report(status, stream, format, args);
  va_end(args);
  return 1;
}

void load_warned(LoadStatus *status, FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(status, stream, format, args);
  va_end(args);
}
