#include "scene/shouts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "options/options.h"
#include "render/draw_colour.h"
#include "render/text.h"
#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "sim/util.h"

ShoutRecord shout_ring[SHOUT_SLOTS];
int shout_cursor;

static int frame_clock() { return get_local_state()->frame_tick; }

// clock - start without signed overflow: the clock wraps after 24 days like the
// platform's tick count it comes from.
static int elapsed_ms(int clock, int start) {
  return static_cast<int>(static_cast<unsigned>(clock) - static_cast<unsigned>(start));
}

static void advance_cursor() { shout_cursor = (shout_cursor + 1) % SHOUT_SLOTS; }

void add_shout(const char *text, const float position[3], const float direction[3], int start) {
  ShoutRecord &slot = shout_ring[shout_cursor];
  n_strncpyz(slot.text, text ? text : "", SHOUT_TEXT_SIZE);
  slot.start = start;
  for (int i = 0; i < 3; i++) {
    slot.position[i] = position[i];
    slot.direction[i] = direction[i];
  }
  advance_cursor();
}

void add_shout_record(const ShoutRecord *record) {
  ShoutRecord &slot = shout_ring[shout_cursor];
  slot = *record;
  // The drawing reads the text as a C string whoever filled the record.
  slot.text[SHOUT_TEXT_SIZE - 1] = '\0';
  advance_cursor();
}

// White space as scanf's directives skip it (line ends too).
static const char *skip_space(const char *p) {
  while (*p && isspace(static_cast<unsigned char>(*p))) p++;
  return p;
}

void parse_shout(const char *payload, ShoutRecord *out, int start) {
  memset(out, 0, sizeof *out);
  out->start = start;
  // Six numbers, three words skipped, then the rest of the line, as the server's
  // format has them. The numbers are read as every number from outside is: one
  // that is not finite as a float is no number, and reading stops at the first
  // field that is none, leaving it and the later ones 0.
  const char *p = payload ? payload : "";
  float *const numbers[6] = {&out->position[0],  &out->position[1],  &out->position[2],
                             &out->direction[0], &out->direction[1], &out->direction[2]};
  for (float *number : numbers) {
    if (!(p = scan_float(p, number))) return;
  }
  for (int word = 0; word < 3; word++) {
    p = skip_space(p);
    if (!*p) return;
    while (*p && !isspace(static_cast<unsigned char>(*p))) p++;
  }
  // The text keeps 31 characters and its terminator; it ends at the line end.
  p = skip_space(p);
  const size_t length = std::min(strcspn(p, "\n"), static_cast<size_t>(SHOUT_TEXT_SIZE - 1));
  memcpy(out->text, p, length);
  out->text[length] = '\0';
}

const char *format_shout(const char *text, const ShoutRecord *record) {
  static char line[SHOUT_LINE_SIZE];
  const float *p = record->position;
  const float *d = record->direction;
  const int head = snprintf(line, sizeof line, "SHOUT 0;%.1f %.1f %.1f %.1f %.1f %1.f 0 0 0 ",
                            static_cast<double>(p[0]), static_cast<double>(p[1]),
                            static_cast<double>(p[2]), static_cast<double>(d[0]),
                            static_cast<double>(d[1]), static_cast<double>(d[2]));
  // Room for the line feed and the terminator must be left, or the line would
  // reach the server cut and unended.
  if (head < 0 || head + 2 > SHOUT_LINE_SIZE) {
    line[0] = '\0';
    return line;
  }
  if (!text) text = "";
  // A typed CR or LF would end the protocol line early and let the rest of the text
  // pass as a command of its own.
  size_t length = strcspn(text, "\r\n");
  const size_t room = static_cast<size_t>(SHOUT_LINE_SIZE - head - 2);
  if (length > room) length = room;
  memcpy(line + head, text, length);
  line[static_cast<size_t>(head) + length] = '\n';
  line[static_cast<size_t>(head) + length + 1] = '\0';
  return line;
}

void draw_shouts() {
  if (!option_value(OPTION_SHOUT)) return;
  set_draw_colour_alpha(SHOUT_COLOUR_ROW, SHOUT_ALPHA);
  const int clock = frame_clock();
  for (const ShoutRecord &s : shout_ring) {
    if (s.start <= 0 || elapsed_ms(clock, s.start) >= SHOUT_SHOW_MS) continue;
    font_draw_text_3d(SHOUT_FONT, s.text, s.position[0], s.position[1], s.position[2],
                      s.direction[0], s.direction[1], s.direction[2],
                      1.0f + damped_wave_curve(s.start, 20.0f, 1.0f));
  }
}

void net_cmd_shout(int, const char *args) {
  ShoutRecord record;
  parse_shout(args, &record, frame_clock());
  add_shout_record(&record);
  play_shout_sound();
}

// ---- animation curves ----

static constexpr float kPi = 3.14159265358979f;

// Seconds since start, from the two clock values converted to float.
static float seconds_since(int start) {
  return 0.001f * (static_cast<float>(frame_clock()) - static_cast<float>(start));
}

// Seconds since start + b seconds.
static float seconds_since_shifted(int start, float b) {
  return 0.001f * (static_cast<float>(frame_clock()) - static_cast<float>(start) - 1000.0f * b);
}

float plateau_curve(int start, float b, float c, float d, float e) {
  const float t = seconds_since(start);
  return e - d * powf(t / (0.5f * b) - 1.0f - c, 10.0f);
}

float wave_curve(int start, float b, float c) {
  const float t = seconds_since(start);
  return c * (0.5f + 0.5f * sinf(2.0f * kPi * t / b));
}

float fade_out_curve(int start, float b, float c) {
  const float u = seconds_since(start) / b;
  if (u < 0.0f) return c;
  if (u > 5.0f) return 0.0f;
  return c * expf(-6.0f * u);
}

float fade_in_curve(int start, float b, float c) {
  const float u = seconds_since(start) / b;
  if (u <= 0.0f) return 0.0f;
  if (u > 5.0f) return c;
  return c * (1.0f - expf(-6.0f * u));
}

float damped_wave_curve(int start, float b, float c) {
  if (elapsed_ms(frame_clock(), start) < 0) return 0.0f;
  const float t = seconds_since(start);
  return c * sinf(b * t) * expf(-4.0f * t);
}

float swell_curve(int start, float b, float c) {
  const float u = seconds_since_shifted(start, b) * c - 1.0f;
  return 1.0f + 0.2f * u * u;
}

float dip_curve(int start, float b, float c) {
  const float u = seconds_since_shifted(start, b) * c - 1.0f;
  return 1.0f - 0.1f * u * u;
}

float odd_power_curve(int start, float b, float c, float d) {
  const float t = seconds_since_shifted(start, b);
  return d * powf(2.0f * t * c - 1.0f, 11.0f);
}
