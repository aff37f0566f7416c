// Hair strand parameters: see hair_params.h.
#include "customs/hair_params.h"

#include <cstring>

// clang-format off
const HairParamRow hair_param_table[HAIR_PARAMS + 1] = {
  // id, page, name, min, max, default
  {0,  0, "enabled",              0, 1,   1},
  {1,  0, "render_style",         0, 8,   8},
  {2,  0, "position_x",           0, 360, 0},
  {3,  0, "position_y",           0, 360, 0},
  {4,  0, "angle",                0, 360, 0},
  {5,  0, "segments",             1, 10,  10},
  {6,  0, "slices",               3, 10,  5},
  {7,  0, "radius_start",         0, 100, 30},
  {8,  0, "radius_end",           0, 100, 10},
  {9,  0, "segment_base_length",  1, 100, 4},
  {10, 0, "segment_start_length", 1, 100, 30},
  {11, 0, "segment_end_length",   1, 100, 20},
  {12, 0, "colorid",              0, 100, 50},
  {13, 0, "texture_mode",         0, 12,  10},
  {14, 0, "blender",              0, 100, 0},
  {15, 0, "stiffness",            1, 100, 50},
  {16, 0, nullptr,                0, 0,   0},
};
// clang-format on

namespace {

// How a raw integer becomes the converted one. Int and Truncated100 yield a plain int, the other
// four a float's bits, so a reader of the slot must know which kind a parameter has.
enum class Conversion { Int, Radians, Degrees, Square100, Square1000, Truncated100 };

// Indexed by parameter number, in the order of hair_param_table.
constexpr Conversion kConversions[HAIR_PARAMS] = {
    Conversion::Int,       Conversion::Int,       Conversion::Radians,   Conversion::Radians,
    Conversion::Degrees,   Conversion::Int,       Conversion::Int,       Conversion::Square100,
    Conversion::Square100, Conversion::Square100, Conversion::Square100, Conversion::Square100,
    Conversion::Int,       Conversion::Int,       Conversion::Truncated100, Conversion::Square1000,
};

// Pi / 180, kept in double so that rounding to float happens once, after the multiplication.
constexpr double kDegreesToRadians = 0.017453292519943295;

// (factor * v) squared, every product in single precision.
float square(float factor, int v) {
  // A radius_start of 30 gives 0.3 and then 0.09. Squaring drops the sign, so -30 gives the same.
  const float x = factor * static_cast<float>(v);
  return x * x;
}

}  // namespace

// Picks the conversion by index, then passes raw and converted value to HairWriter::set in one
// call.
void hair_set_param(HairSlot *slot, int i, int v) {
  if (!slot || i < 0 || i >= HAIR_PARAMS) return;
  // The converted value as the strand keeps it: an int, or a float's bits.
  const auto bits = [](float f) {
    int b;
    // Copies the bits instead of converting, since an int conversion would cut 0.09 to 0.
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  int converted = v;
  switch (kConversions[i]) {
    case Conversion::Int: break;
    case Conversion::Radians: converted = bits(static_cast<float>(v * kDegreesToRadians)); break;
    case Conversion::Degrees: converted = bits(static_cast<float>(v)); break;
    case Conversion::Square100: converted = bits(square(0.01f, v)); break;
    // A stiffness of 50 becomes 0.05 squared, 0.0025.
    case Conversion::Square1000: converted = bits(square(0.001f, v)); break;
    // A whole number, not a fraction: blender 0 to 99 gives 0, and 100 gives 1.
    case Conversion::Truncated100: converted = static_cast<int>(0.01f * static_cast<float>(v)); break;
  }
  HairWriter::set(slot, i, v, converted);
}
