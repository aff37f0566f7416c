// One hair strand's settings as the customisation record stores them, and the hair
// simulation's node record, read by the renderers' hair tubes. Everything outside
// the hair code reads a strand through the accessors below, never by offset, so
// the record's layout can change with the hair code alone.
#pragma once

#include <cstring>

#include "options/closed.h"
#include "options/guest_writes.h"

constexpr int HAIR_PARAMS = 16;        // parameters of a strand
constexpr int HAIR_SLOT_INTS = 80;     // raw values at 0..15, converted at 64..79
constexpr int HAIR_CONVERTED_BASE = 64;
constexpr int HAIR_STRANDS = 16;       // strands per fighter
constexpr int HAIR_NODE_FLOATS = 13;

// Parameter numbers, in the hair parameter table's order.
enum HairParam {
  HAIR_ENABLED = 0,
  HAIR_RENDER_STYLE = 1,
  HAIR_POSITION_X = 2,
  HAIR_POSITION_Y = 3,
  HAIR_ANGLE = 4,
  HAIR_SEGMENTS = 5,
  HAIR_SLICES = 6,
  HAIR_RADIUS_START = 7,
  HAIR_RADIUS_END = 8,
  HAIR_SEGMENT_BASE_LENGTH = 9,
  HAIR_SEGMENT_START_LENGTH = 10,
  HAIR_SEGMENT_END_LENGTH = 11,
  HAIR_COLORID = 12,
  HAIR_TEXTURE_MODE = 13,
  HAIR_BLENDER = 14,
  HAIR_STIFFNESS = 15,
};

class HairWriter;

// 80 ints: the raw parameter values, then (from int 64) the converted values,
// which are ints or floats by parameter. Drawing reads the converted values only.
// Closed (options/closed.h): HairWriter below is the strand's one writer.
#define KELMORAD_HAIR_SLOT_CLOSED(X) X(HairSlot, int[HAIR_SLOT_INTS], ints)
struct HairSlot {
  template <typename T>
  using Field = Closed<T, HairWriter>;
  KELMORAD_HAIR_SLOT_CLOSED(KELMORAD_CLOSED_FIELD)
};

// A node of the hair simulation, 13 floats: its world position (z up, floor at
// z = 0), its displacement per step, the copies of both that the shader renderer
// keeps of what it last built the strand's tube from (the simulation only zeroes
// them), and a reserved float.
struct HairNode {
  float position[3];
  float velocity[3];
  float drawn_position[3];
  float drawn_velocity[3];
  float reserved;
};
static_assert(sizeof(HairNode) == HAIR_NODE_FLOATS * sizeof(float), "13 floats, no padding");

inline int hair_slot_int(const HairSlot *s, int param) {
  return s->ints[HAIR_CONVERTED_BASE + param];
}
inline float hair_slot_float(const HairSlot *s, int param) {
  float f;
  std::memcpy(&f, &s->ints[HAIR_CONVERTED_BASE + param], sizeof f);
  return f;
}
inline int hair_slot_enabled(const HairSlot *s) { return hair_slot_int(s, HAIR_ENABLED); }
inline int hair_slot_segments(const HairSlot *s) { return hair_slot_int(s, HAIR_SEGMENTS); }
inline int hair_slot_slices(const HairSlot *s) { return hair_slot_int(s, HAIR_SLICES); }
inline float hair_slot_radius_start(const HairSlot *s) {
  return hair_slot_float(s, HAIR_RADIUS_START);
}
inline float hair_slot_radius_end(const HairSlot *s) { return hair_slot_float(s, HAIR_RADIUS_END); }
inline int hair_slot_colorid(const HairSlot *s) { return hair_slot_int(s, HAIR_COLORID); }
inline int hair_slot_texture_mode(const HairSlot *s) {
  return hair_slot_int(s, HAIR_TEXTURE_MODE);
}

// How every renderer draws a strand's tube. A hair object holds 512 nodes for its
// 16 strands, so no strand is drawn with more than 32 nodes (a customisation asking
// for more, stored as received, is drawn with 32 at most); the customisation allows
// 3 to 10 sides, and no tube is drawn with more than 64.
constexpr int HAIR_DRAWN_NODES_MAX = 512 / HAIR_STRANDS;
constexpr int HAIR_DRAWN_SLICES_MAX = 64;
// The tube's radius at node i of n: from radius_start in steps of (radius_end -
// radius_start) / (n - 2), so the last node overshoots radius_end by one step, as
// the hair has always looked. A strand of one or two nodes has no such divisor: it
// steps by the whole difference, so two nodes run from radius_start to exactly
// radius_end rather than to an infinite radius.
inline float hair_node_radius(float rs, float re, int i, int n) {
  const int divisor = n - 2 >= 1 ? n - 2 : 1;
  return rs + static_cast<float>(i) / static_cast<float>(divisor) * (re - rs);
}

// Whose the strand's settings are (options/guest_writes.h): every write of a
// strand marks it as its writer's, a script's call's or the game's. Kept in an int
// the customisation lines never carry (they carry the raw values 0..15), so that it
// goes with the strand wherever the record is copied and is cleared where the
// strand is read afresh.
constexpr int HAIR_GUEST_MARK = 16;
static_assert(HAIR_GUEST_MARK >= HAIR_PARAMS && HAIR_GUEST_MARK < HAIR_CONVERTED_BASE, "between raw and converted");
static_assert(sizeof(GuestMark) == sizeof(int), "a mark takes one int of the strand");

// The one writer of a strand: a parameter set whole (customs/hair_params.h,
// hair_set_param, every route in the game) or a converted value alone (the hair
// code's tests), and a strand copied or cleared whole. Each change takes its
// writer's mark first; a write that leaves the strand as it is, to the byte,
// changes nothing. A parameter outside 0..15 writes nothing.
class HairWriter {
 public:
  // Raw value raw at int param, and converted (an int, or a float's bits) at int
  // 64 + param.
  static void set(HairSlot *s, int param, int raw, int converted) {
    if (!s || param < 0 || param >= HAIR_PARAMS) return;
    if (s->ints.same(static_cast<size_t>(param), raw) &&
        s->ints.same(static_cast<size_t>(HAIR_CONVERTED_BASE + param), converted))
      return;
    guest_write(mark(s), s, s);
    s->ints.set(static_cast<size_t>(param), raw);
    s->ints.set(static_cast<size_t>(HAIR_CONVERTED_BASE + param), converted);
  }
  static void set_converted(HairSlot *s, int param, int converted) {
    if (!s || param < 0 || param >= HAIR_PARAMS) return;
    set(s, param, s->ints[param], converted);
  }
  // visit on the strand's mark, for the stores' walk over their marks (a stop).
  static void visit_mark(HairSlot *s, GuestVisit visit, GuestRestore restore) { visit(mark(s), s, restore); }
  // A strand copied whole over another (a stop's "before" put back, a record
  // copied): the game's copy carries from's mark with it, a script's that changes
  // the strand makes it the script's (options/guest_writes.h: guest_copy_mark).
  static void copy(HairSlot *to, const HairSlot &from) {
    if (!to || to == &from) return;
    const bool same = std::memcmp(to->ints.get(), from.ints.get(), HAIR_GUEST_MARK * sizeof(int)) == 0 &&
                      std::memcmp(to->ints.get() + HAIR_GUEST_MARK + 1, from.ints.get() + HAIR_GUEST_MARK + 1,
                                  (HAIR_SLOT_INTS - HAIR_GUEST_MARK - 1) * sizeof(int)) == 0;
    const GuestMark kept = guest_copy_mark(mark(to), to, to, static_cast<GuestMark>(from.ints[HAIR_GUEST_MARK]), same);
    to->ints.set(from.ints.get());
    *mark(to) = kept;
  }
  // A strand zeroed: a copy of nothing, whose mark is the game's.
  static void clear(HairSlot *s) { copy(s, HairSlot{}); }

 private:
  static GuestMark *mark(HairSlot *s) { return reinterpret_cast<GuestMark *>(s->ints.data() + HAIR_GUEST_MARK); }
};

// The converted value alone, as HairWriter writes it.
inline void hair_slot_set_int(HairSlot *s, int param, int value) { HairWriter::set_converted(s, param, value); }
inline void hair_slot_set_float(HairSlot *s, int param, float value) {
  int bits;
  std::memcpy(&bits, &value, sizeof bits);
  HairWriter::set_converted(s, param, bits);
}

inline GuestMark hair_slot_mark(const HairSlot *s) { return static_cast<GuestMark>(s->ints[HAIR_GUEST_MARK]); }
