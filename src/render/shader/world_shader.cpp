// The world-shader colours: see world_shader.h.
#include "render/shader/world_shader.h"

#include <cstring>

namespace {

struct ColourSetting {
  int id;
  const char *name;
  float rgba[4];
};

// Ids are matched by value, not by position: "ambient_color" stands at index 1 but has id 4.
const ColourSetting colour_settings[] = {
    {WORLD_SHADER_MIRROR_COLOR, "mirror_color", {1.0f, 1.0f, 1.0f, 1.0f}},
    {WORLD_SHADER_AMBIENT_COLOR, "ambient_color", {1.0f, 1.0f, 1.0f, 1.0f}},
};

}  // namespace

int world_shader_colour_id(const char *name) {
  if (!name) return -1;
  // The comparison is exact, case included.
  for (const ColourSetting &s : colour_settings)
    if (std::strcmp(s.name, name) == 0) return s.id;
  return -1;
}

bool world_shader_colour(int id, float rgba[4]) {
  for (const ColourSetting &s : colour_settings) {
    // Nothing is written to rgba before an id matches, which keeps it untouched on failure.
    if (s.id != id) continue;
    for (int i = 0; i < 4; i++) rgba[i] = s.rgba[i];
    return true;
  }
  return false;
}
