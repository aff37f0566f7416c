// Shouts and animation curves.
//
// A shout is a short text a player puts into the scene ("shout" console command):
// it stands four units in front of the shouting player's camera, along that
// camera's side vector, pops with a damped wobble and vanishes after five seconds.
// The last four stay in a ring. Offline a shout is added at once; online it goes to
// the game server as a SHOUT line and is added when the server echoes it, so every
// client in the room shows it.
//
// The curves are small functions of the time since a start time on the frame
// clock (LocalState::frame_tick); the HUD, the joints and the shouts use them for
// fades and pulses.
//
// Main thread only.
#pragma once

constexpr int SHOUT_TEXT_SIZE = 32;    // 31 characters and the terminator
constexpr int SHOUT_SLOTS = 4;         // the ring keeps the last four shouts
constexpr int SHOUT_SHOW_MS = 5000;    // a shout is drawn this long after its start
constexpr int SHOUT_LINE_SIZE = 256;   // the SHOUT line format_shout builds
constexpr int SHOUT_FONT = 2;          // the medium font slot
constexpr int SHOUT_COLOUR_ROW = 7;    // colour_table "black"
constexpr float SHOUT_ALPHA = 0.8f;

struct ShoutRecord {
  float position[3];   // world point the text is centred on
  float direction[3];  // the text's baseline direction
  char text[SHOUT_TEXT_SIZE];
  int start;           // frame clock (ms) when added; 0 = slot never used
};

extern ShoutRecord shout_ring[SHOUT_SLOTS];
extern int shout_cursor;  // the slot the next shout overwrites

// Overwrites the slot at shout_cursor (text cut to 31 characters; null reads as
// empty) and moves the cursor on, wrapping after the fourth slot.
void add_shout(const char *text, const float position[3], const float direction[3], int start);
// Copies a whole record into the slot at shout_cursor and moves the cursor on.
void add_shout_record(const ShoutRecord *record);
// Reads a SHOUT payload ("x y z dx dy dz w w w text"): the record is zeroed, the
// six numbers (scan_float: one that is not finite as a float is none), three
// skipped words and the rest of the line (at most 31 characters) are read, and
// start is set. Reading stops at the first field the payload lacks, which stays 0
// with every later one; a null payload reads as empty.
void parse_shout(const char *payload, ShoutRecord *out, int start);
// The SHOUT line of a shout: "SHOUT 0;x y z dx dy dz 0 0 0 text\n" with one
// decimal (dz none). The text is cut at its first CR or LF, which would end the
// protocol line early, and at the room the 256-byte buffer leaves; when even the
// numbers do not fit (magnitudes beyond about 1e30) the line is empty and nothing
// should be sent. Static buffer, overwritten by the next call.
const char *format_shout(const char *text, const ShoutRecord *record);

// The shouts' step of the frame: with option "shout" on, the colour black at 0.8
// alpha, then every slot with start > 0 and clock - start < 5000 in slot order,
// in font 2 at size 1 + damped_wave_curve(start, 20, 1). Needs an active renderer.
void draw_shouts();
// The same step offered to callers outside the scene frame.
inline void draw_shouts_2d() { draw_shouts(); }

// The game server's SHOUT line (column of the line dispatcher): parse_shout of the
// payload at the frame clock, add_shout_record, the shout sound.
void net_cmd_shout(int id, const char *args);

// ---- animation curves ----
// t = 0.001 (clock - start) in seconds, in single precision. Swell, dip and odd
// power shift the start by b seconds: t' = 0.001 (clock - start - 1000 b).

// e - d (t / (0.5 b) - 1 - c)^10.
float plateau_curve(int start, float b, float c, float d, float e);
// c (0.5 + 0.5 sin(2 pi t / b)).
float wave_curve(int start, float b, float c);
// u = t / b: c while u < 0, 0 once u > 5, else c e^(-6u).
float fade_out_curve(int start, float b, float c);
// u = t / b: 0 while u <= 0, c once u > 5, else c (1 - e^(-6u)).
float fade_in_curve(int start, float b, float c);
// 0 before the start, else c sin(b t) e^(-4t): b is an angular frequency, so the
// start is not shifted (b = 20 peaks near 69 ms with a period near 0.31 s).
float damped_wave_curve(int start, float b, float c);
// u = t' c - 1: 1 + 0.2 u^2.
float swell_curve(int start, float b, float c);
// u = t' c - 1: 1 - 0.1 u^2.
float dip_curve(int start, float b, float c);
// d (2 t' c - 1)^11.
float odd_power_curve(int start, float b, float c, float d);
