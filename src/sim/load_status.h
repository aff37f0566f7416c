// The outcome of a load for the caller that asked for it: the console, the GUI and
// the scripts show the reason a mod, replay, stance, options file, settings file,
// texture or model did not load. Every loader takes an optional LoadStatus pointer
// (null: nobody asked) and fills it from the same text it prints, so the caller
// sees exactly the line the terminal got, without its line feed.
#pragma once

#include <cstdio>

constexpr int LOAD_MESSAGE_SIZE = 1024;  // a longer message is cut; the printed line is not

struct LoadStatus {
  bool ok = true;
  // The failure's report; empty after a load that printed nothing. A load that
  // succeeded may carry a report too (a model whose texture did not load).
  char message[LOAD_MESSAGE_SIZE] = {};
  // Whether the loader printed the report with this load: false for one it gave
  // the caller alone (a refusal said once already, which a caller that asked may
  // say again).
  bool printed = false;
};

// Marks status loaded with no message. Nothing for null.
void load_succeeded(LoadStatus *status);

// Formats the report (printf-style, no line feed), records it in status as a
// failure and prints it followed by a line feed on stream: stdout or stderr, as
// the loader always printed it, or null for a failure the loader reports to no
// one (the caller still gets the reason). Either pointer may be null. Returns 1,
// the loaders' failure result.
int load_failed(LoadStatus *status, FILE *stream, const char *format, ...) __attribute__((format(printf, 3, 4)));

// As load_failed, but keeps status->ok: a report printed about a load that went on.
void load_warned(LoadStatus *status, FILE *stream, const char *format, ...) __attribute__((format(printf, 3, 4)));
