// Flame parameters. Every converted value is computed in single precision from
// pct = x / 100, as the flame effect reads it.
#include "customs/flame_params.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// These values are stored as the page of each flame_param_table row and index flame_page_table, so
// the two orders must agree: SFX is 5 and picks the sixth string.
enum Page { MISC, RGB, AGE, SIZE, XYZ, SFX };

// How a raw value becomes the stored float.
enum Conversion {
  AS_IS,        // x
  PCT,          // x / 100
  // Small raw values get finer steps than large ones: orbit_magnitude 50 becomes 0.25, and 10
  // becomes 0.01.
  PCT_SQUARED,  // (x / 100)^2
  PER_255,      // x / 255
  PER_1000,     // x / 1000
  // 1 + x / 100, so a raw 0 gives the neutral 1.0 and 100 gives 2.0.
  ONE_PLUS_PCT,
  EMIT_AMOUNT,  // 30 (x / 100)^2
  // 0.1 (x / 100)^3. The odd power keeps the sign, which the gravity rows with their range
  // -100..100 need: 30 becomes 0.0027 and -100 becomes -0.1.
  TENTH_PCT_CUBED,
  ORBIT_EPSILON,        // 0.0001 (x / 100)^2
  GRAVITATE_MAGNITUDE,  // 0.01 (x / 100)^4
  GRAVITATE_EPSILON,    // 0.0001 (x / 100)^4
  // 0.1 x, so 100 becomes 10.
  TENTH_X,
  // (x / 100)^3, so 50 becomes 0.125.
  PCT_CUBED,
};

// The conversion of each row, in table order.
constexpr Conversion kConversions[FLAME_PARAMS] = {
    AS_IS, PCT_SQUARED, PCT, AS_IS, AS_IS,                                       // 0..4
    PER_255, PER_255, PER_255, PER_255, PER_255,                                 // 5..9
    PER_255, PER_255, PER_255, PER_255, PER_255, PER_1000,                       // 10..15
    AS_IS, AS_IS, PCT, ONE_PLUS_PCT, EMIT_AMOUNT,                                // 16..20
    PCT, PCT, PCT, PER_1000, PCT,                                                // 21..25
    PER_1000, PER_1000, PER_1000, PER_1000, AS_IS,                               // 26..30
    TENTH_PCT_CUBED, TENTH_PCT_CUBED, TENTH_PCT_CUBED,                           // 31..33
    PER_1000, PER_1000, PER_1000, PER_1000,                                      // 34..37
    AS_IS, AS_IS, PCT_SQUARED, ORBIT_EPSILON,                                    // 38..41
    AS_IS, GRAVITATE_MAGNITUDE, GRAVITATE_EPSILON, TENTH_X,                      // 42..45
    TENTH_PCT_CUBED, TENTH_PCT_CUBED, TENTH_PCT_CUBED,                           // 46..48
    AS_IS, AS_IS, PCT_CUBED,                                                     // 49..51
};

// Applies one formula to x without any range check, so values outside a row's min and max are
// converted too. The products run left to right in float; regrouping them or using double
// constants could change the last bits of the stored value.
float convert(Conversion c, float x) {
  const float pct = x / 100.0f;
  switch (c) {
    case AS_IS: return x;
    case PCT: return pct;
    case PCT_SQUARED: return pct * pct;
    case PER_255: return x / 255.0f;
    case PER_1000: return x / 1000.0f;
    case ONE_PLUS_PCT: return 1.0f + pct;
    // With x = 50, pct is 0.5 and the result 7.5; x = 100 gives the full 30.
    case EMIT_AMOUNT: return 30.0f * pct * pct;
    case TENTH_PCT_CUBED: return 0.1f * pct * pct * pct;
    case ORBIT_EPSILON: return 0.0001f * pct * pct;
    case GRAVITATE_MAGNITUDE: return 0.01f * pct * pct * pct * pct;
    case GRAVITATE_EPSILON: return 0.0001f * pct * pct * pct * pct;
    case TENTH_X: return 0.1f * x;
    case PCT_CUBED: return pct * pct * pct;
  }
  return x;
}

// x truncated toward zero, saturated to the int range.
int truncate_saturated(float x) {
  // The bound is 2^31, because INT_MAX itself has no exact float. Casting a float at or above it
  // to int is undefined behaviour, so this test must come before the cast.
  if (x >= 2147483648.0f) return INT_MAX;
  // -2^31 is exactly INT_MIN, so including equality changes no result.
  if (x <= -2147483648.0f) return INT_MIN;
  // A NaN would pass both tests above and reach this cast; flame_set_param has already turned it
  // into 0.
  return static_cast<int>(x);
}

}  // namespace

// Columns are id, page, name, min, max and default. Each id equals its row's position, and it is
// also the index into kConversions and into the record, so a row can't be moved or inserted alone.
// The setters below don't apply min, max or default.
const FlameParamRow flame_param_table[FLAME_PARAMS + 1] = {
    {0, MISC, "bodypart", 0, 20, 0},
    {1, MISC, "timestep", 0, 100, 100},
    {2, MISC, "damping", 0, 100, 90},
    {3, MISC, "blend", 0, 1, 0},
    {4, MISC, "sink", 0, 1, 1},
    {5, RGB, "color_r", 0, 255, 20},
    {6, RGB, "color_g", 0, 255, 80},
    {7, RGB, "color_b", 0, 255, 200},
    {8, RGB, "color_a", 0, 255, 255},
    {9, RGB, "color_random", 0, 255, 0},
    {10, RGB, "target_color_r", 0, 255, 10},
    {11, RGB, "target_color_g", 0, 255, 120},
    {12, RGB, "target_color_b", 0, 255, 255},
    {13, RGB, "target_color_a", 0, 255, 255},
    {14, RGB, "target_color_random", 0, 255, 0},
    {15, RGB, "target_color_scale", 0, 100, 0},
    {16, AGE, "age_start", 0, 100, 0},
    {17, AGE, "age_limit", 0, 100, 25},
    {18, AGE, "age_sigma", 0, 200, 0},
    {19, AGE, "emit_scale", 0, 100, 0},
    {20, AGE, "emit_amount", 0, 100, 0},
    {21, SIZE, "size", 0, 100, 15},
    {22, SIZE, "size_random", 0, 100, 2},
    {23, SIZE, "target_size", 0, 100, 0},
    {24, SIZE, "target_size_scale", 0, 100, 50},
    {25, SIZE, "target_size_random", 0, 100, 0},
    {26, XYZ, "random_displace_x", 0, 100, 0},
    {27, XYZ, "random_displace_y", 0, 100, 0},
    {28, XYZ, "random_displace_z", 0, 100, 0},
    {29, XYZ, "random_displace_random", 0, 100, 0},
    {30, XYZ, "rotatable", 0, 1, 0},
    {31, XYZ, "gravity_x", -100, 100, 0},
    {32, XYZ, "gravity_y", -100, 100, 0},
    {33, XYZ, "gravity_z", -100, 100, 30},
    {34, XYZ, "velocity_x", -100, 100, 0},
    {35, XYZ, "velocity_y", -100, 100, 0},
    {36, XYZ, "velocity_z", -100, 100, 0},
    {37, XYZ, "velocity_random", 0, 100, 0},
    {38, SFX, "orbit", 0, 1, 0},
    {39, SFX, "orbit_bodypart", 0, 20, 0},
    {40, SFX, "orbit_magnitude", 0, 100, 0},
    {41, SFX, "orbit_epsilon", 0, 100, 0},
    {42, SFX, "gravitate", 0, 1, 0},
    {43, SFX, "gravitate_magnitude", 0, 100, 0},
    {44, SFX, "gravitate_epsilon", 0, 100, 0},
    {45, SFX, "gravitate_max_radius", 0, 100, 0},
    {46, SFX, "follow", 0, 1, 0},
    {47, SFX, "follow_magnitude", 0, 100, 0},
    {48, SFX, "follow_epsilon", 0, 100, 0},
    {49, SFX, "sink_body", 0, 1, 0},
    {50, SFX, "sink_body_bodypart", 0, 20, 0},
    {51, SFX, "sink_body_radius", 0, 100, 0},
    {0, 0, nullptr, 0, 0, 0},
};

// Indexed by Page, so the strings follow that enum's order.
const char *const flame_page_table[FLAME_PAGES] = {"MISC", "RGB", "AGE", "SIZE", "XYZ", "SFX"};

// Writes both forms of the parameter together, so the raw integer and the converted float stay in
// step. Writing one of the two ints directly would leave the other stale.
void flame_set_param(FlameRecord *rec, int i, float x) {
  if (!rec || i < 0 || i >= FLAME_PARAMS) return;
  // Must precede both uses of x: an infinity or NaN would otherwise reach the converted float, and
  // NaN the integer cast.
  if (!std::isfinite(x)) x = 0.0f;
  rec->ints[i] = truncate_saturated(x);
  // Converts x itself, not the truncated integer, so a fraction survives here: damping 12.7 stores
  // raw 12 but converted 0.127.
  const float value = convert(kConversions[i], x);
  // The record is an array of ints, so the float's bits are copied. A plain assignment would
  // convert the number and turn 0.9 into 0.
  std::memcpy(&rec->ints[FLAME_CONVERTED_BASE + i], &value, sizeof value);
}

// Scans the table for an exact, case-sensitive match and hands the row's id to flame_set_param.
// The 0 reports only that the name was found; a null rec still gives 0 with nothing written.
int flame_set_param_by_name(FlameRecord *rec, const char *name, float x) {
  if (!name) return -1;
  // The row with the null name ends the scan, so it has to stay last.
  for (const FlameParamRow *row = flame_param_table; row->name; row++) {
    if (std::strcmp(row->name, name) == 0) {
      flame_set_param(rec, row->id, x);
      return 0;
    }
  }
  return -1;
}

int flame_param_raw(const FlameRecord *rec, int i) {
  if (!rec || i < 0 || i >= FLAME_PARAMS) return 0;
  return rec->ints[i];
}

// Also 0 for a null record, the same as flame_param_raw.
float flame_param_value(const FlameRecord *rec, int i) {
  if (!rec || i < 0 || i >= FLAME_PARAMS) return 0.0f;
  float value;
  // Reverses the bit copy made in flame_set_param; reading the int as a number would give a
  // meaningless value.
  std::memcpy(&value, &rec->ints[FLAME_CONVERTED_BASE + i], sizeof value);
  return value;
}
