// The world-shader settings: the look of the 3D scene (background, floor, mirror,
// fog, sun, sky and light directions) in one record, and the 18 text and chat
// colours of colour_table rows 77..94, addressed together by a setting id 0..33
// and by name; their text files under data/shader/ and the six built-in presets.
//
// GL-free: the flames (cosmetics) read the record without the shader renderers. A
// change is handed on to the active renderer through world_shader_apply_hook,
// which register_shader_renderers points at render_apply_world_shader.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/file_policy.h"

struct WorldShader {
  float background_color[4];  // rgba; every colour set here gets alpha 1
  float mirror_color[4];
  float floor_color[4];
  float ambient_color[4];
  float sunshine_color[4];
  float sunbeam_color[3];
  float sun_color[3];
  float sky_color[3];
  float polar_light_dir[3];  // unit length or zero
  float polar_light_color[3];
  float ambient_light_dir[3];  // unit length or zero
  float sun_light_dir[3];      // unit length or zero
  float sky_blend_power;
  float fog_distance;
  uint8_t sharp_shadow;  // 0 or 1
  uint8_t sky_on;        // 0 or 1
  int preset_index;      // the preset world_shader_apply_preset applies; 0
};

// The one record every pass reads; holds world_shader_defaults() from start-up on.
extern WorldShader world_shader;
// The record's values before the start-up preset.
WorldShader world_shader_defaults();

// Setting types: the text format each takes in files.
enum WorldShaderType : int {
  WS_COLOUR = 0,
  WS_INT = 1,
  WS_FLOAT = 2,
  WS_DIRECTION = 3,
};

struct WorldShaderSetting {
  int id;
  const char *name;
  int type;
};

constexpr int WORLD_SHADER_SETTINGS = 34;
// Ids 0..33 in order: the scene settings 0..15, then "text" .. "msg_urlsel", which
// set colour_table rows id + 61.
extern const WorldShaderSetting world_shader_setting_table[WORLD_SHADER_SETTINGS];

// Setting ids the other code names.
constexpr int WORLD_SHADER_BACKGROUND_COLOR = 0;
constexpr int WORLD_SHADER_MIRROR_COLOR = 1;
constexpr int WORLD_SHADER_AMBIENT_COLOR = 4;
constexpr int WORLD_SHADER_FOG_DISTANCE = 5;
constexpr int WORLD_SHADER_SUN_LIGHT_DIR = 9;
constexpr int WORLD_SHADER_FIRST_GUI = 16;  // "text", colour_table row 77

// Sets setting id from up to three numbers: colours 0..4 become (a, b, c, 1); 5 and
// 15 take a; 6 and 7 become 1 when a is not 0 (NaN too), else 0; the directions 8,
// 9 and 14 are normalised (a zero vector stays zero); 10..13 take (a, b, c); 16..33
// set the rgb of colour_table row id + 61, never its alpha. 0 on success; another
// id writes "set_background : no such id %i\n" to stderr and returns 1. Does not
// notify the renderer.
int set_background(int id, float a, float b, float c);
// Reads setting id into out: colours 0..4 as rgba; 5, 6, 7 and 15 in out[0] (6 and 7
// as 0.0 or 1.0); 8..14 three values with out[3] = 1; 16..33 the row's rgb with
// out[3] untouched. 0 on success; another id writes "get_shader : no such id %i\n"
// to stderr and returns 1.
int get_shader(int id, float out[4]);
// set_background, then world_shader_apply_hook; the result of set_background.
int world_shader_set_notify(int id, float a, float b, float c);

// Reads a world-shader file (path through data_file_path): lines of up to 255
// characters, "#" lines skipped, each "name a b c [d]" (missing numbers 0, the
// fourth ignored) setting the first setting of that name. A longer line, a line
// holding a number that is not finite, and a name that is no setting are ignored.
// Then one world_shader_apply_hook call and 0. A file that does not open (or is
// a directory) writes "Unable to open %s" (no line end) to stderr and returns 1
// without notifying.
int load_world_shader(const char *path);
// The same from file, opened already (a guest's name through the file policy)
// and closed here; path names it in the message. A null file does not open.
int load_world_shader_file(FILE *file, const char *path);
// Writes the 34 settings in table order, one line each: "%s %.2f %.2f %.2f\n" for
// colours and directions, "%s %i\n" for the two switches, "%s %.2f\n" for the
// floats, under a temporary name renamed over the old file, path used through the
// file policy as guest's. A file that cannot be created or replaced (or a refused
// name) writes "Unable to open %s %s\n" (path and the system's error text) to
// stderr, one that cannot be written whole "Unable to write %s %s\n"; both return 1
// and leave the old file as it was.
int save_world_shader(FileGuest guest, const char *path);

// Applies preset world_shader.preset_index mod 6 (groups whose flag is clear take
// the built-in defaults), then the built-in text and chat colours. Does not
// notify: the start-up sequence runs it before any renderer exists.
void world_shader_apply_preset();

// Prints the 34 settings to stdout as script lines: a comment naming the setting,
// then run_cmd("worldshader <id> <values>").
void world_shader_dump_lua();

// Called after every file load and every world_shader_set_notify; null (nothing
// happens) until register_shader_renderers sets it.
extern void (*world_shader_apply_hook)();

// Red, green, blue and alpha of colour setting `id` (0..4) into rgba; false, with
// rgba untouched, for an id that is no four-channel colour setting.
bool world_shader_colour(int id, float rgba[4]);

// Puts the record back to world_shader_defaults() and the text and chat colours
// to their built-in values.
void reset_world_shader();

// The built-in presets: 6 rows of 110 floats, groups of a flag and its values
// (background, mirror, floor, sunshine, ambient rgb; fog; int sharp_shadow and
// sky_on; ambient and sun light directions; sunbeam, sun, sky and polar light
// colours; polar light direction; sky blend power), floats 56..109 unused.
constexpr int WORLD_SHADER_PRESETS = 6;
constexpr int WORLD_SHADER_PRESET_FLOATS = 110;
extern const float world_shader_presets[WORLD_SHADER_PRESETS][WORLD_SHADER_PRESET_FLOATS];
extern const float world_shader_preset_defaults[WORLD_SHADER_PRESET_FLOATS];
// rgb of settings 16..33, written by every preset application.
extern const float gui_colour_defaults[18][3];
