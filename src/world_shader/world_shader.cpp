// The world-shader settings: see world_shader.h.
#include "world_shader/world_shader.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/colour.h"
#include "sim/util.h"

WorldShader world_shader_defaults() {
  WorldShader w{};
  const float background[4] = {0.85f, 0.85f, 0.8f, 1.0f};
  const float mirror[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  const float floor[4] = {0.8f, 0.75f, 0.7f, 1.0f};
  const float ambient[4] = {0.4f, 0.6f, 0.8f, 1.0f};
  const float sunshine[4] = {0.75f, 0.45f, 0.0f, 1.0f};
  std::memcpy(w.background_color, background, sizeof background);
  std::memcpy(w.mirror_color, mirror, sizeof mirror);
  std::memcpy(w.floor_color, floor, sizeof floor);
  std::memcpy(w.ambient_color, ambient, sizeof ambient);
  std::memcpy(w.sunshine_color, sunshine, sizeof sunshine);
  const float sunbeam[3] = {0.0f, 0.5f, 1.0f};
  const float sun[3] = {2.0f, 2.0f, 2.0f};
  const float sky[3] = {0.6f, 0.3f, 0.1f};
  const float ambient_dir[3] = {0.0f, 0.0f, 1.0f};
  const float sun_dir[3] = {0.0f, 0.9678225f, 0.2516339f};
  std::memcpy(w.sunbeam_color, sunbeam, sizeof sunbeam);
  std::memcpy(w.sun_color, sun, sizeof sun);
  std::memcpy(w.sky_color, sky, sizeof sky);
  std::memcpy(w.ambient_light_dir, ambient_dir, sizeof ambient_dir);
  std::memcpy(w.sun_light_dir, sun_dir, sizeof sun_dir);
  w.sky_blend_power = 0.0f;
  w.fog_distance = 46.0f;
  w.sharp_shadow = 1;
  w.sky_on = 1;
  w.preset_index = 0;
  return w;
}

WorldShader world_shader = world_shader_defaults();

void (*world_shader_apply_hook)() = nullptr;

const WorldShaderSetting world_shader_setting_table[WORLD_SHADER_SETTINGS] = {
    {0, "background_color", WS_COLOUR},
    {1, "mirror_color", WS_COLOUR},
    {2, "floor_color", WS_COLOUR},
    {3, "sunshine_color", WS_COLOUR},
    {4, "ambient_color", WS_COLOUR},
    {5, "fog_distance", WS_FLOAT},
    {6, "sharp_shadow", WS_INT},
    {7, "sky_on", WS_INT},
    {8, "ambient_light_dir", WS_DIRECTION},
    {9, "sun_light_dir", WS_DIRECTION},
    {10, "sunbeam_color", WS_COLOUR},
    {11, "sun_color", WS_COLOUR},
    {12, "sky_color", WS_COLOUR},
    {13, "polar_light_color", WS_COLOUR},
    // Typed as a colour (its file lines look alike) but normalised like the directions.
    {14, "polar_light_dir", WS_COLOUR},
    {15, "sky_blend_power", WS_FLOAT},
    {16, "text", WS_COLOUR},
    {17, "text_bg", WS_COLOUR},
    {18, "text_sel", WS_COLOUR},
    {19, "text_disabled", WS_COLOUR},
    {20, "menu_text", WS_COLOUR},
    {21, "menu_text_bg", WS_COLOUR},
    {22, "menu_text_sel", WS_COLOUR},
    {23, "menu_text_disabled", WS_COLOUR},
    {24, "msg_notype", WS_COLOUR},
    {25, "msg_whisper", WS_COLOUR},
    {26, "msg_server", WS_COLOUR},
    {27, "msg_urlserver", WS_COLOUR},
    {28, "msg_ingame", WS_COLOUR},
    {29, "msg_gamurl", WS_COLOUR},
    {30, "msg_user", WS_COLOUR},
    {31, "msg_player", WS_COLOUR},
    {32, "msg_url", WS_COLOUR},
    {33, "msg_urlsel", WS_COLOUR},
};

// clang-format off
const float gui_colour_defaults[18][3] = {
  {0.01f, 0.01f, 0.01f},  // 16 text
  {1.0f,  1.0f,  1.0f},   // 17 text_bg
  {0.16f, 0.66f, 0.86f},  // 18 text_sel
  {0.5f,  0.5f,  0.5f},   // 19 text_disabled
  {0.01f, 0.01f, 0.01f},  // 20 menu_text
  {1.0f,  1.0f,  1.0f},   // 21 menu_text_bg
  {0.16f, 0.66f, 0.86f},  // 22 menu_text_sel
  {0.5f,  0.5f,  0.5f},   // 23 menu_text_disabled
  {0.01f, 0.01f, 0.01f},  // 24 msg_notype
  {0.1f,  0.1f,  0.5f},   // 25 msg_whisper
  {0.5f,  0.5f,  0.5f},   // 26 msg_server
  {0.0f,  0.0f,  1.0f},   // 27 msg_urlserver
  {0.58f, 0.0f,  0.0f},   // 28 msg_ingame
  {0.0f,  0.0f,  1.0f},   // 29 msg_gamurl
  {0.01f, 0.01f, 0.01f},  // 30 msg_user
  {0.4f,  0.2f,  0.0f},   // 31 msg_player
  {0.16f, 0.66f, 0.86f},  // 32 msg_url
  {1.0f,  0.0f,  1.0f},   // 33 msg_urlsel
};

// Each row: flag, values; flag, values; ... as laid out in world_shader.h. The
// two switches (floats 22..25) hold integers.
#define WS_UNUSED_TAIL \
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, \
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
const float world_shader_preset_defaults[WORLD_SHADER_PRESET_FLOATS] = {
  1, 0.85f, 0.85f, 0.8f,   // background
  1, 0.2f, 0.2f, 0.2f,     // mirror
  1, 0.8f, 0.75f, 0.7f,    // floor
  1, 0.75f, 0.45f, 0.0f,   // sunshine
  1, 0.4f, 0.6f, 0.8f,     // ambient
  1, 46,                   // fog distance
  1, 1,                    // sharp shadow
  1, 1,                    // sky on
  1, 0, 1, 1,              // ambient light direction
  1, 0, 1, 0.26f,          // sun light direction
  1, 0, 0.5f, 1,           // sunbeam
  1, 2, 2, 2,              // sun
  1, 0.6f, 0.3f, 0.1f,     // sky
  1, 0, 0, 0,              // polar light colour
  1, 0, 0, 0,              // polar light direction
  1, 0,                    // sky blend power
  WS_UNUSED_TAIL,
};

const float world_shader_presets[WORLD_SHADER_PRESETS][WORLD_SHADER_PRESET_FLOATS] = {
  // 0: the start-up look, bright and even, no sun shading, sky from the defaults.
  {1, 1, 1, 1,  1, 0.2f, 0.2f, 0.2f,  1, 0.75f, 0.8f, 0.85f,  1, 0, 0, 0,  1, 1, 1, 1,
   1, 46,  1, 0,  1, 1,  1, 0, 1, 1,  1, 0, 1, 0.26f,
   0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0,
   WS_UNUSED_TAIL},
  // 1: dusk, a low orange sun with hard shadows and a sky fading into the haze.
  {1, 0.55f, 0.4f, 0.45f,  1, 0.15f, 0.12f, 0.12f,  1, 0.55f, 0.45f, 0.45f,
   1, 0.8f, 0.4f, 0.15f,  1, 0.55f, 0.5f, 0.65f,
   1, 38,  1, 1,  1, 1,  1, 0, 1, 1,  1, 1, 0.4f, 0.15f,
   1, 0.9f, 0.4f, 0.1f,  1, 2, 1.2f, 0.6f,  1, 0.35f, 0.2f, 0.3f,  0, 0, 0, 0,  0, 0, 0, 0,
   1, 1.5f,
   WS_UNUSED_TAIL},
  // 2: night, a pale moon high up and a green glow overhead.
  {1, 0.08f, 0.08f, 0.15f,  1, 0.1f, 0.1f, 0.15f,  1, 0.25f, 0.25f, 0.35f,
   1, 0.3f, 0.3f, 0.45f,  1, 0.3f, 0.35f, 0.5f,
   1, 30,  1, 1,  1, 1,  1, 0, 1, 1,  1, 0, -0.5f, 0.8f,
   1, 0.1f, 0.1f, 0.2f,  1, 1.2f, 1.2f, 1.4f,  1, 0.12f, 0.03f, 0.02f,
   1, 0.2f, 0.5f, 0.3f,  1, 0, 0, 1,
   1, 2,
   WS_UNUSED_TAIL},
  // 3: noon over sand, a white sun straight above and long fog.
  {1, 0.95f, 0.9f, 0.75f,  1, 0.25f, 0.22f, 0.2f,  1, 0.9f, 0.8f, 0.6f,
   1, 0.6f, 0.55f, 0.4f,  1, 0.6f, 0.6f, 0.55f,
   1, 60,  1, 1,  1, 1,  0, 0, 0, 0,  1, 0.1f, 0.1f, 1,
   0, 0, 0, 0,  0, 0, 0, 0,  1, 0.8f, 0.55f, 0.3f,  0, 0, 0, 0,  0, 0, 0, 0,
   1, 0.5f,
   WS_UNUSED_TAIL},
  // 4: the plain studio: no sky, soft shadows, grey everywhere.
  {1, 0.6f, 0.6f, 0.6f,  1, 0.3f, 0.3f, 0.3f,  1, 0.7f, 0.7f, 0.7f,
   1, 0.3f, 0.3f, 0.3f,  1, 0.8f, 0.8f, 0.8f,
   1, 50,  1, 0,  1, 0,  0, 0, 0, 0,  0, 0, 0, 0,
   0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0,
   WS_UNUSED_TAIL},
  // 5: the defaults throughout, but with a cold tint and a polar light.
  {0, 0, 0, 0,  0, 0, 0, 0,  1, 0.6f, 0.7f, 0.8f,  0, 0, 0, 0,  1, 0.5f, 0.65f, 0.9f,
   0, 0,  0, 0,  0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
   0, 0, 0, 0,  0, 0, 0, 0,  1, 0.7f, 0.4f, 0.2f,  1, 0.3f, 0.6f, 0.4f,  1, 0.3f, 0.2f, 1,
   0, 0,
   WS_UNUSED_TAIL},
};
#undef WS_UNUSED_TAIL
// clang-format on

namespace {

void set_rgba(float dst[4], float a, float b, float c) {
  dst[0] = a;
  dst[1] = b;
  dst[2] = c;
  dst[3] = 1.0f;
}

void set_rgb(float dst[3], float a, float b, float c) {
  dst[0] = a;
  dst[1] = b;
  dst[2] = c;
}

// (a, b, c) divided by its length; a zero vector stays zero.
void set_direction(float dst[3], float a, float b, float c) {
  const float length = std::sqrt(a * a + b * b + c * c);
  if (length > 0.0f) {
    a /= length;
    b /= length;
    c /= length;
  }
  set_rgb(dst, a, b, c);
}

void copy4(float out[4], const float src[4]) {
  for (int i = 0; i < 4; i++) out[i] = src[i];
}

// out[0..2] = src, out[3] = 1.
void copy3(float out[4], const float src[3]) {
  for (int i = 0; i < 3; i++) out[i] = src[i];
  out[3] = 1.0f;
}

// The four-channel colour of ids 0..4, or null.
float *rgba_field(int id) {
  switch (id) {
    case 0: return world_shader.background_color;
    case 1: return world_shader.mirror_color;
    case 2: return world_shader.floor_color;
    case 3: return world_shader.sunshine_color;
    case 4: return world_shader.ambient_color;
    default: return nullptr;
  }
}

// The three-float field of ids 8..14, or null.
float *rgb_field(int id) {
  switch (id) {
    case 8: return world_shader.ambient_light_dir;
    case 9: return world_shader.sun_light_dir;
    case 10: return world_shader.sunbeam_color;
    case 11: return world_shader.sun_color;
    case 12: return world_shader.sky_color;
    case 13: return world_shader.polar_light_color;
    case 14: return world_shader.polar_light_dir;
    default: return nullptr;
  }
}

bool is_direction(int id) { return id == 8 || id == 9 || id == 14; }

int gui_row(int id) { return id + COLOUR_GUI_FIRST - WORLD_SHADER_FIRST_GUI; }

void notify() {
  if (world_shader_apply_hook) world_shader_apply_hook();
}

// The integer a preset's switch group holds; a stored value no int holds counts as 0.
int preset_int(float v) { return v > -2.0e9f && v < 2.0e9f ? static_cast<int>(v) : 0; }

// After fgets filled the whole buffer without a line end: true when the line goes on
// (it is then consumed up to and including its line end), false when it ended
// exactly there.
bool line_goes_on(FILE *f) {
  int ch = std::fgetc(f);
  if (ch == '\n' || ch == EOF) return false;
  while (ch != EOF && ch != '\n') ch = std::fgetc(f);
  return true;
}

}  // namespace

int set_background(int id, float a, float b, float c) {
  if (float *rgba = rgba_field(id)) {
    set_rgba(rgba, a, b, c);
    return 0;
  }
  if (float *rgb = rgb_field(id)) {
    if (is_direction(id))
      set_direction(rgb, a, b, c);
    else
      set_rgb(rgb, a, b, c);
    return 0;
  }
  switch (id) {
    case 5: world_shader.fog_distance = a; return 0;
    case 15: world_shader.sky_blend_power = a; return 0;
    case 6: world_shader.sharp_shadow = a != 0.0f ? 1 : 0; return 0;
    case 7: world_shader.sky_on = a != 0.0f ? 1 : 0; return 0;
    default: break;
  }
  if (id >= WORLD_SHADER_FIRST_GUI && id < WORLD_SHADER_SETTINGS) {
    set_gui_colour_rgb(gui_row(id), a, b, c);
    return 0;
  }
  std::fprintf(stderr, "set_background : no such id %i\n", id);
  return 1;
}

int get_shader(int id, float out[4]) {
  if (const float *rgba = rgba_field(id)) {
    copy4(out, rgba);
    return 0;
  }
  if (const float *rgb = rgb_field(id)) {
    copy3(out, rgb);
    return 0;
  }
  switch (id) {
    case 5: out[0] = world_shader.fog_distance; return 0;
    case 15: out[0] = world_shader.sky_blend_power; return 0;
    case 6: out[0] = world_shader.sharp_shadow ? 1.0f : 0.0f; return 0;
    case 7: out[0] = world_shader.sky_on ? 1.0f : 0.0f; return 0;
    default: break;
  }
  if (id >= WORLD_SHADER_FIRST_GUI && id < WORLD_SHADER_SETTINGS) {
    const float *rgb = get_colour(gui_row(id));
    for (int i = 0; i < 3; i++) out[i] = rgb[i];
    return 0;
  }
  std::fprintf(stderr, "get_shader : no such id %i\n", id);
  return 1;
}

int world_shader_set_notify(int id, float a, float b, float c) {
  const int result = set_background(id, a, b, c);
  notify();
  return result;
}

int load_world_shader(const char *path) {
  return load_world_shader_file(std::fopen(data_file_path(path, 0), "r"), path);
}

int load_world_shader_file(FILE *f, const char *path) {
  struct stat st{};
  if (f && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
    std::fclose(f);
    f = nullptr;
  }
  if (!f) {
    std::fprintf(stderr, "Unable to open %s", path);
    return 1;
  }
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    const size_t len = std::strlen(line);
    // A line over 255 characters is dropped whole: its tail must not read as a line.
    if (len == sizeof line - 1 && line[len - 1] != '\n' && line_goes_on(f)) continue;
    if (line[0] == '#') continue;
    char name[33] = "";
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int got = std::sscanf(line, "%32s %f %f %f %f", name, &v[0], &v[1], &v[2], &v[3]);
    if (got < 1) continue;
    // A number that is not finite would reach the sky's colour arithmetic.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
        !std::isfinite(v[3]))
      continue;
    for (const WorldShaderSetting &s : world_shader_setting_table) {
      if (std::strcmp(s.name, name) != 0) continue;
      set_background(s.id, v[0], v[1], v[2]);
      break;
    }
  }
  std::fclose(f);
  notify();
  return 0;
}

int save_world_shader(FileGuest guest, const char *path) {
  // Written whole under a temporary name and renamed over the old file: a write that
  // fails (a full disk) leaves the old settings file as it was.
  FileReplace replace;
  if (!file_replace_begin(&replace, guest, data_file_path(path, 1))) {
    std::fprintf(stderr, "Unable to open %s %s\n", path, std::strerror(errno));
    return 1;
  }
  FILE *f = replace.file;
  int error = 0;
  for (const WorldShaderSetting &s : world_shader_setting_table) {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    get_shader(s.id, v);
    int put;
    switch (s.type) {
      case WS_INT: put = std::fprintf(f, "%s %i\n", s.name, preset_int(v[0])); break;
      case WS_FLOAT: put = std::fprintf(f, "%s %.2f\n", s.name, static_cast<double>(v[0])); break;
      default:
        put = std::fprintf(f, "%s %.2f %.2f %.2f\n", s.name, static_cast<double>(v[0]),
                           static_cast<double>(v[1]), static_cast<double>(v[2]));
        break;
    }
    if (put < 0 && !error) error = errno ? errno : EIO;
  }
  if (!error && std::fflush(f) != 0) error = errno ? errno : EIO;
  // What fails after the flush is the close or the rename: a target that cannot be
  // replaced reports as one that cannot be created.
  const int end_error = file_replace_end(&replace, error == 0);
  if (error) {
    std::fprintf(stderr, "Unable to write %s %s\n", path, std::strerror(error));
    return 1;
  }
  if (end_error) {
    std::fprintf(stderr, "Unable to open %s %s\n", path, std::strerror(end_error));
    return 1;
  }
  return 0;
}

void world_shader_apply_preset() {
  int index = world_shader.preset_index % WORLD_SHADER_PRESETS;
  if (index < 0) index += WORLD_SHADER_PRESETS;
  const float *row = world_shader_presets[index];
  const float *defaults = world_shader_preset_defaults;
  // The group at float `at`: the preset's values when its flag is set, else the defaults'.
  auto group = [&](int at, bool int_flag) -> const float * {
    const bool set = int_flag ? preset_int(row[at]) != 0 : row[at] != 0.0f;
    return (set ? row : defaults) + at + 1;
  };
  struct Group {
    int at;
    int id;
  };
  // Layout order: the colours, fog, the switches, the directions, then the sky.
  const Group groups[] = {{0, 0},   {4, 1},   {8, 2},   {12, 3},  {16, 4},  {20, 5},
                          {22, 6},  {24, 7},  {26, 8},  {30, 9},  {34, 10}, {38, 11},
                          {42, 12}, {46, 13}, {50, 14}, {54, 15}};
  for (const Group &g : groups) {
    const bool int_group = g.id == 6 || g.id == 7;
    const float *v = group(g.at, int_group);
    if (int_group) {
      set_background(g.id, preset_int(v[0]) != 0 ? 1.0f : 0.0f, 0.0f, 0.0f);
    } else if (g.id == 5 || g.id == 15) {
      set_background(g.id, v[0], 0.0f, 0.0f);
    } else {
      set_background(g.id, v[0], v[1], v[2]);
    }
  }
  for (int i = 0; i < 18; i++)
    set_background(WORLD_SHADER_FIRST_GUI + i, gui_colour_defaults[i][0],
                   gui_colour_defaults[i][1], gui_colour_defaults[i][2]);
}

void world_shader_dump_lua() {
  for (const WorldShaderSetting &s : world_shader_setting_table) {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    get_shader(s.id, v);
    switch (s.type) {
      case WS_INT:
        std::printf("-- %s 1\n", s.name);
        std::printf("run_cmd(\"worldshader %i %i\")\n", s.id, preset_int(v[0]));
        break;
      case WS_FLOAT:
        std::printf("-- %s 1.0\n", s.name);
        std::printf("run_cmd(\"worldshader %i %.2f\")\n", s.id, static_cast<double>(v[0]));
        break;
      default:
        std::printf("-- %s 1.0 1.0 1.0 \n", s.name);
        std::printf("run_cmd(\"worldshader %i %.2f %.2f %.2f\")\n", s.id,
                    static_cast<double>(v[0]), static_cast<double>(v[1]),
                    static_cast<double>(v[2]));
        break;
    }
  }
}

bool world_shader_colour(int id, float rgba[4]) {
  const float *src = rgba_field(id);
  if (!src) return false;
  copy4(rgba, src);
  return true;
}

void reset_world_shader() {
  world_shader = world_shader_defaults();
  reset_gui_colours();
}
