// Shouts and animation curves: the ring and its text limit, the SHOUT line both
// ways (with the server's payloads, short and overlong), the game server's line,
// the drawing step's timing through a recording text drawer, and the curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/fonts.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "render/text.h"
#include "scene/shouts.h"
#include "support/hook_tables.h"
#include "support/test_env.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "support/test_env.h"

namespace {

const float kPos[3] = {1.0f, 2.0f, 1.5f};
const float kDir[3] = {0.6f, -0.8f, 0.0f};

void set_clock(int ms) { get_local_state()->frame_tick = ms; }

void clear_ring() {
  memset(shout_ring, 0, sizeof shout_ring);
  shout_cursor = 0;
}

class ShoutTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    clear_ring();
    kept_.keep(sim_events);
  }
  void TearDown() override {
    audio_call_observer = nullptr;
    kept_.restore();
    clear_ring();
  }
  HookTables kept_;
};

TEST_F(ShoutTest, TextsKeepAtMost31Characters) {
  for (int length : {30, 31, 32, 40}) {
    const std::string text(static_cast<size_t>(length), 'a');
    add_shout(text.c_str(), kPos, kDir, 1000);
    const ShoutRecord &s = shout_ring[(shout_cursor + SHOUT_SLOTS - 1) % SHOUT_SLOTS];
    EXPECT_EQ(strnlen(s.text, SHOUT_TEXT_SIZE), static_cast<size_t>(length < 31 ? length : 31))
        << length;
  }
  add_shout(nullptr, kPos, kDir, 1000);
  EXPECT_STREQ(shout_ring[0].text, "");
}

// The ring keeps the last four: 3, 4 and 5 shouts in a row.
TEST_F(ShoutTest, RingKeepsTheLastFourShouts) {
  struct Case {
    int shouts;
    std::vector<std::string> slots;  // texts of slots 0..3
    int cursor;
  };
  const Case cases[] = {
      {3, {"s1", "s2", "s3", ""}, 3},
      {4, {"s1", "s2", "s3", "s4"}, 0},
      {5, {"s5", "s2", "s3", "s4"}, 1},
  };
  for (const Case &c : cases) {
    clear_ring();
    for (int i = 1; i <= c.shouts; i++) {
      add_shout(numbered("s", i).c_str(), kPos, kDir, 1000 + i);
    }
    for (int slot = 0; slot < SHOUT_SLOTS; slot++) {
      EXPECT_EQ(shout_ring[slot].text, c.slots[static_cast<size_t>(slot)]) << c.shouts << "/" << slot;
    }
    EXPECT_EQ(shout_cursor, c.cursor) << c.shouts;
  }
  // A whole record goes in the same way, its text terminated whatever it held.
  ShoutRecord r{};
  memset(r.text, 'x', sizeof r.text);
  r.start = 77;
  add_shout_record(&r);
  EXPECT_EQ(shout_ring[1].start, 77);
  EXPECT_EQ(strlen(shout_ring[1].text), 31u);
  EXPECT_EQ(shout_cursor, 2);
}

TEST_F(ShoutTest, FormatWritesTheSpokenLine) {
  ShoutRecord r{};
  memcpy(r.position, kPos, sizeof kPos);
  memcpy(r.direction, kDir, sizeof kDir);
  EXPECT_STREQ(format_shout("hi", &r), "SHOUT 0;1.0 2.0 1.5 0.6 -0.8 0 0 0 0 hi\n");

  // A typed line break must not end the protocol line and start another command.
  struct Case {
    const char *text;
    const char *line;
  };
  const Case cases[] = {
      {"ab\nNEWGAME 0;x", "SHOUT 0;1.0 2.0 1.5 0.6 -0.8 0 0 0 0 ab\n"},
      {"ab\rcd", "SHOUT 0;1.0 2.0 1.5 0.6 -0.8 0 0 0 0 ab\n"},
      {"\nrest", "SHOUT 0;1.0 2.0 1.5 0.6 -0.8 0 0 0 0 \n"},
      {nullptr, "SHOUT 0;1.0 2.0 1.5 0.6 -0.8 0 0 0 0 \n"},
  };
  for (const Case &c : cases) EXPECT_STREQ(format_shout(c.text, &r), c.line) << c.line;

  // A text longer than the line is cut so that the line still ends with its line feed.
  const std::string head = "SHOUT 0;1.0 2.0 1.5 0.6 -0.8 0 0 0 0 ";
  const size_t room = SHOUT_LINE_SIZE - 2 - head.size();
  for (size_t length : {room - 1, room, room + 1, size_t{600}}) {
    const std::string text(length, 'w');
    const std::string line = format_shout(text.c_str(), &r);
    const size_t kept = length < room ? length : room;
    EXPECT_EQ(line, head + std::string(kept, 'w') + "\n") << length;
  }

  // Numbers too wide for the buffer leave no line to send at all.
  r.position[0] = r.position[1] = r.position[2] = 3e38f;
  r.direction[0] = r.direction[1] = r.direction[2] = -3e38f;
  EXPECT_STREQ(format_shout("hi", &r), "");
}

TEST_F(ShoutTest, FormattedLineParsesBackToTheSameShout) {
  ShoutRecord sent{};
  memcpy(sent.position, kPos, sizeof kPos);
  memcpy(sent.direction, kDir, sizeof kDir);
  const std::string line = format_shout("hello there, room", &sent);
  const std::string payload = line.substr(line.find(';') + 1);

  ShoutRecord got;
  memset(&got, 0x55, sizeof got);
  parse_shout(payload.c_str(), &got, 4321);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(got.position[i], kPos[i]) << i;
    EXPECT_FLOAT_EQ(got.direction[i], kDir[i]) << i;
  }
  EXPECT_STREQ(got.text, "hello there, room");
  EXPECT_EQ(got.start, 4321);
}

// Server payloads: short ones still make a shout, overlong ones keep 31 characters
// and nothing is written past the text field (its terminator included).
TEST_F(ShoutTest, ParseTakesShortAndOverlongPayloads) {
  const std::string long_text(40, 'z');
  struct Case {
    const char *payload;
    float x, dz;
    const char *text;
  };
  const std::string overlong = "1 2 3 4 5 6 0 0 0 " + long_text + "\n";
  const std::string text31 = long_text.substr(0, 31);
  const Case cases[] = {
      {"1 2 3 4 5 6 0 0 0 go\n", 1, 6, "go"},
      {"1 2 3 4 5 6 a b", 1, 6, ""},  // fewer than three words before the text
      {"1 2", 1, 0, ""},
      {"", 0, 0, ""},
      {nullptr, 0, 0, ""},
      {"1 2 3 4 5 6 0 0 0 two words \n", 1, 6, "two words "},
      {overlong.c_str(), 1, 6, text31.c_str()},
  };
  for (const Case &c : cases) {
    ShoutRecord r;
    memset(&r, 0x55, sizeof r);
    parse_shout(c.payload, &r, 9000);
    const std::string name = c.payload ? c.payload : "(null)";
    EXPECT_EQ(r.position[0], c.x) << name;
    EXPECT_EQ(r.direction[2], c.dz) << name;
    EXPECT_EQ(strnlen(r.text, SHOUT_TEXT_SIZE), strlen(c.text)) << name;
    EXPECT_STREQ(r.text, c.text) << name;
    EXPECT_EQ(r.start, 9000) << name;
  }
}

// A hostile server's payloads: numbers that are not finite as a float (nan, inf,
// past the float range, in hexadecimal too) are no number and end the reading
// there; junk, blanks and line ends where the words or numbers should be; a number
// of a hundred thousand digits. The fields read before stay, the rest are 0, and
// the text never holds more than 31 characters or a line end.
TEST_F(ShoutTest, HostilePayloadsReadAsTheProjectsNumberReadersReadThem) {
  const std::string digits(100000, '9');
  const std::string long_number = "1 2 " + digits + " 4 5 6 a b c far";
  const std::string tiny = "1 2 0." + std::string(100000, '0') + "1 4 5 6 a b c tiny";
  struct Case {
    const char *payload;
    float position[3];
    float direction[3];
    const char *text;
  };
  const Case cases[] = {
      {"nan 2 3 4 5 6 a b c hi", {0, 0, 0}, {0, 0, 0}, ""},
      {"1 inf 3 4 5 6 a b c hi", {1, 0, 0}, {0, 0, 0}, ""},
      {"1 2 -infinity 4 5 6 a b c hi", {1, 2, 0}, {0, 0, 0}, ""},
      {"1 2 3 1e39 5 6 a b c hi", {1, 2, 3}, {0, 0, 0}, ""},
      {"1 2 3 4 -1e400 6 a b c hi", {1, 2, 3}, {4, 0, 0}, ""},
      {"1 2 3 4 5 0x1p200 a b c hi", {1, 2, 3}, {4, 5, 0}, ""},
      {"1 2 3 4 5 0x1p4 a b c hi", {1, 2, 3}, {4, 5, 16}, "hi"},
      {"3.4e38 -3.4e38 1e-45 4 5 6 a b c edge", {3.4e38f, -3.4e38f, 1e-45f}, {4, 5, 6}, "edge"},
      {"1 2 x3 4 5 6 a b c hi", {1, 2, 0}, {0, 0, 0}, ""},
      {"1,2 3 4 5 6 a b c hi", {1, 0, 0}, {0, 0, 0}, ""},
      {"\n1\t2\r3 4 5 6\na\nb\nc\n\n  over lines", {1, 2, 3}, {4, 5, 6}, "over lines"},
      {"1 2 3 4 5 6 a b c \x01\x7f ctl\rx\ny", {1, 2, 3}, {4, 5, 6}, "\x01\x7f ctl\rx"},
      {"1 2 3 4 5 6 a b c", {1, 2, 3}, {4, 5, 6}, ""},
      {"1 2 3 4 5 6 a b c    ", {1, 2, 3}, {4, 5, 6}, ""},
      {"   \n\t ", {0, 0, 0}, {0, 0, 0}, ""},
      {long_number.c_str(), {1, 2, 0}, {0, 0, 0}, ""},
      {tiny.c_str(), {1, 2, 0}, {4, 5, 6}, "tiny"},
  };
  for (const Case &c : cases) {
    ShoutRecord r;
    memset(&r, 0x55, sizeof r);
    parse_shout(c.payload, &r, 77);
    const std::string name = std::string(c.payload).substr(0, 60);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(r.position[i], c.position[i]) << name << " position " << i;
      EXPECT_EQ(r.direction[i], c.direction[i]) << name << " direction " << i;
    }
    EXPECT_STREQ(r.text, c.text) << name;
    EXPECT_EQ(r.start, 77) << name;
  }
}

int shout_sounds;
void count_shout_sound(const AudioCallRecord &call) { shout_sounds += call.call == AudioCall::ShoutSound; }

TEST_F(ShoutTest, ServerLineAddsTheShoutAtTheClockWithItsSound) {
  audio_call_observer = count_shout_sound;
  shout_sounds = 0;
  set_clock(12345);
  net_cmd_shout(0, "0.5 1.5 2.5 1 0 0 0 0 0 over here\n");
  net_cmd_shout(0, "7");  // short: still a shout, with an empty text
  EXPECT_EQ(shout_sounds, 2);
  EXPECT_EQ(shout_cursor, 2);
  EXPECT_STREQ(shout_ring[0].text, "over here");
  EXPECT_EQ(shout_ring[0].position[2], 2.5f);
  EXPECT_EQ(shout_ring[0].start, 12345);
  EXPECT_STREQ(shout_ring[1].text, "");
  EXPECT_EQ(shout_ring[1].position[0], 7.0f);

  audio_call_observer = nullptr;
  // No mixer open in the test: the sound is refused quietly and the shout still comes.
  net_cmd_shout(0, "1 1 1 0 1 0 0 0 0 quiet");
  EXPECT_STREQ(shout_ring[2].text, "quiet");
}

// ---- curves ----

TEST_F(ShoutTest, DampedWaveSwellsThenRings) {
  set_clock(1000);
  EXPECT_EQ(damped_wave_curve(1001, 20, 1), 0.0f);  // before the start
  EXPECT_EQ(damped_wave_curve(1000, 20, 1), 0.0f);
  set_clock(1069);
  EXPECT_NEAR(damped_wave_curve(1000, 20, 1), 0.745f, 0.001f);
  EXPECT_NEAR(damped_wave_curve(1000, 20, 0.5f), 0.3725f, 0.001f);
  // Half a period (pi / 20 s, about 157 ms) later the swing is under water.
  set_clock(1000 + 69 + 157);
  EXPECT_LT(damped_wave_curve(1000, 20, 1), 0.0f);
}

TEST_F(ShoutTest, CurvesTable) {
  const float e3 = std::exp(-3.0f);
  struct Case {
    const char *name;
    int clock;  // start is 10000 in every row
    float value;
    float (*curve)();
  };
  // clang-format off
  const Case cases[] = {
    {"fade_out before",  9500,  2.0f,                    [] { return fade_out_curve(10000, 1, 2); }},
    {"fade_out 0.5 s",   10500, 2.0f * e3,               [] { return fade_out_curve(10000, 1, 2); }},
    {"fade_out 5.5 s",   15500, 0.0f,                    [] { return fade_out_curve(10000, 1, 2); }},
    {"fade_out b 2",     11000, 2.0f * e3,               [] { return fade_out_curve(10000, 2, 2); }},
    {"fade_in at start", 10000, 0.0f,                    [] { return fade_in_curve(10000, 1, 2); }},
    {"fade_in 0.5 s",    10500, 2.0f * (1.0f - e3),      [] { return fade_in_curve(10000, 1, 2); }},
    {"fade_in 5.5 s",    15500, 2.0f,                    [] { return fade_in_curve(10000, 1, 2); }},
    {"wave quarter",     10250, 3.0f,                    [] { return wave_curve(10000, 1, 3); }},
    {"wave half",        10500, 1.5f,                    [] { return wave_curve(10000, 1, 3); }},
    {"plateau middle",   11000, 5.0f,                    [] { return plateau_curve(10000, 2, 0, 4, 5); }},
    {"plateau edge",     10000, 1.0f,                    [] { return plateau_curve(10000, 2, 0, 4, 5); }},
    // Shifted by b = 2 s: u = t' c - 1 is 0 at 2 s + 1 / c.
    {"swell at u 0",     12500, 1.0f,                    [] { return swell_curve(10000, 2, 2); }},
    {"swell at start",   12000, 1.2f,                    [] { return swell_curve(10000, 2, 2); }},
    {"dip at u 0",       12500, 1.0f,                    [] { return dip_curve(10000, 2, 2); }},
    {"dip at start",     12000, 0.9f,                    [] { return dip_curve(10000, 2, 2); }},
    {"odd at middle",    12250, 0.0f,                    [] { return odd_power_curve(10000, 2, 2, 3); }},
    {"odd at start",     12000, -3.0f,                   [] { return odd_power_curve(10000, 2, 2, 3); }},
    {"odd at end",       12500, 3.0f,                    [] { return odd_power_curve(10000, 2, 2, 3); }},
  };
  // clang-format on
  for (const Case &c : cases) {
    set_clock(c.clock);
    EXPECT_NEAR(c.curve(), c.value, 1e-4f) << c.name;
  }
}

// ---- drawing (a renderer takes the colour, so these run under an X display) ----

struct DrawnText {
  int slot;
  std::string text;
  float pos[3];
  float dir[3];
  float size;
};
std::vector<DrawnText> drawn;

// The scene texts the text drawers are asked for (render/text.h's observer).
void record_text(const TextDrawCall &c) {
  if (c.kind != '3') return;
  drawn.push_back({c.slot, c.text, {c.x, c.y, c.z}, {c.along[0], c.along[1], c.along[2]}, c.size});
}

class PlainRender : public Render {
 public:
  ~PlainRender() override { release(); }
  bool init() override { return true; }
};
Render *make_plain_render() { return new PlainRender(); }

class ShoutDrawTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    use_game_fonts();
    if (HasFatalFailure()) return;
    clear_ring();
    renderer_factory.make_raytrace = make_plain_render;
    renderer_factory.make_shader = make_plain_render;
    renderer_factory.make_basic = make_plain_render;
    renderer_factory.publish = [](Render *) {};
    ASSERT_TRUE(create_renderer());
    ASSERT_NE(font_slots[SHOUT_FONT].font, nullptr);
    text_draw_observer = record_text;
    drawn.clear();
  }
  void TearDown() override {
    text_draw_observer = nullptr;
    clear_ring();
    GlTest::TearDown();
  }
};

TEST_F(ShoutDrawTest, ShownForFiveSecondsFromItsStart) {
  add_shout("late", kPos, kDir, 1000);
  struct Case {
    int clock;
    bool shown;
  };
  for (const Case &c : {Case{1000, true}, Case{5999, true}, Case{6000, false}, Case{90000, false}}) {
    drawn.clear();
    set_clock(c.clock);
    draw_shouts();
    EXPECT_EQ(drawn.size(), c.shown ? 1u : 0u) << c.clock;
  }

  set_clock(1069);
  drawn.clear();
  draw_shouts();
  ASSERT_EQ(drawn.size(), 1u);
  const DrawnText &d = drawn[0];
  EXPECT_EQ(d.slot, 2);
  EXPECT_EQ(d.text, "late");
  EXPECT_EQ(d.pos[2], 1.5f);
  EXPECT_EQ(d.dir[1], -0.8f);
  EXPECT_NEAR(d.size, 1.745f, 0.001f);
  float black[3];
  get_colour_rgb(7, black);
  for (int i = 0; i < 3; i++) EXPECT_EQ(current_colour[i], black[i]) << i;
  EXPECT_EQ(current_colour[3], 0.8f);
}

TEST_F(ShoutDrawTest, UnusedSlotsAndTheShoutOptionDrawNothing) {
  // A slot whose start is 0 was never used, even while the clock is below 5000.
  set_clock(100);
  draw_shouts();
  EXPECT_TRUE(drawn.empty());

  add_shout("one", kPos, kDir, 50);
  add_shout("two", kPos, kDir, 60);
  draw_shouts();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "one");
  EXPECT_EQ(drawn[1].text, "two");

  // With "shout" off nothing is drawn, yet shouts are still added.
  set_option(OPTION_SHOUT, 0);
  drawn.clear();
  add_shout("three", kPos, kDir, 70);
  draw_shouts();
  EXPECT_TRUE(drawn.empty());
  EXPECT_STREQ(shout_ring[2].text, "three");
}

}  // namespace
