// The scripts' drawing and text functions: 2D shapes and texts in window pixels,
// 3D shapes in world coordinates through the renderer, the chat lines, the scripts'
// own textures, and points of the world projected to the window.
//
// Every function first takes its argument count (a count it does not accept raises
// its usage text through lua_usage_error), then reads its arguments with the
// library's checking readers (a wrong type raises the library's own error). Numbers
// read as integers are converted toward zero; a number outside the 32-bit range, or
// not a number at all (NaN), reads as the lowest 32-bit integer, which every range
// check refuses. Numbers handed to the renderer as floats are limited to the float
// range (beyond it: infinity). Without a renderer (before the window exists, when
// startup.lua runs) the functions check their arguments and draw nothing.
//
// Each function switches the renderer's count on around its drawing call
// (lua_draw_count_begin, lua_draw_count_end): the renderer's primitives count
// what they ask of the GL driver into the frame's drawing before they draw
// (render/draw_count.h); the one that would pass the frame's figures draws nothing,
// nor does anything after it, and its script is stopped once the call is back.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include <GL/glew.h>
#include <ode/ode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "options/options.h"
#include "render/draw_colour.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/text.h"
#include "render/texture.h"
#include "script/chat/chat.h"
#include "script/chat/scroll_list.h"
#include "script/lua/lua_draw_count.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_fighter_args.h"
#include "script/lua/lua_text_args.h"
#include "script/lua/texture_slots.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/records.h"
#include "sim/text16.h"
#include "sim/util.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr int kDefaultFont = 1;  // FONTS.SMALL

const dReal kZero3[3] = {0, 0, 0};

// ---- reading arguments ----

// The integer and float readers and the player, body and joint checks are the
// ones every group of the interface uses (lua_fighter_args.h).
using namespace lua_args;
using lua_checks::to_float;

// A number for the physics-data forwarders, within the float range they round to.
double check_real(lua_State *L, int arg) { return to_float(luaL_checknumber(L, arg)); }

}  // namespace

int lua_text_args::optional_font(lua_State *L, int arg) {
  return lua_gettop(L) >= arg ? lua_checks::check_int(L, arg) : kDefaultFont;
}

namespace {
// The one 16-bit buffer the 2D texts are converted into.
uint16_t text16[TEXT16_WORK_UNITS];
}  // namespace

const uint16_t *lua_text_args::check_text16(lua_State *L, int arg) {
  size_t length = 0;
  const char *text = luaL_checklstring(L, arg, &length);
  // The conversion stops at TEXT16_MAX_UNITS units on its own.
  const int n = length > INT_MAX ? INT_MAX : static_cast<int>(length);
  return utf8_to_utf16(text16, text, n);
}

namespace {

using lua_text_args::check_text16;
using lua_text_args::optional_font;

// ---- drawing ----

bool can_draw() { return active_renderer != nullptr; }

Texture *shape_texture() { return ui_texture_table[UI_TEXTURE_EMPTY].texture; }
// A shape drawn in a see-through colour belongs to the renderers' transparent pass.
bool transparent_colour() { return current_colour[3] < 1.0f; }

void identity(dMatrix3 r) {
  for (int i = 0; i < 12; i++) r[i] = 0;
  r[0] = r[5] = r[10] = 1;
}

// The rotation of three angles in degrees (arguments arg..arg + 2). Sines and
// cosines of any double are numbers in -1..1 or NaN: no range to guard.
void rotation_from_degrees(lua_State *L, int arg, dMatrix3 r) {
  const double x = luaL_checknumber(L, arg) * kDegreesToRadians;
  const double y = luaL_checknumber(L, arg + 1) * kDegreesToRadians;
  const double z = luaL_checknumber(L, arg + 2) * kDegreesToRadians;
  dRFromEulerAngles(r, x, y, z);
}

// The rotation of an _m function's last argument: fields "r0".."r11" of a table
// (missing or not a number: 0), each rounded to single precision, row by row into
// the 3 x 4 matrix. Anything but a table, or no argument, leaves the identity.
void rotation_from_table(lua_State *L, int arg, dMatrix3 r) {
  identity(r);
  if (lua_gettop(L) < arg || !lua_istable(L, arg)) return;
  static const char *const keys[12] = {"r0", "r1", "r2", "r3", "r4",  "r5",
                                       "r6", "r7", "r8", "r9", "r10", "r11"};
  for (int i = 0; i < 12; i++) {
    lua_getfield(L, arg, keys[i]);
    r[i] = to_float(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
}

void read_point(lua_State *L, int arg, double out[3]) {
  for (int i = 0; i < 3; i++) out[i] = check_real(L, arg + i);
}
void read_point_f(lua_State *L, int arg, float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = check_float(L, arg + i);
}

void draw_sphere_at(lua_State *L, const double pos[3], float radius, const dMatrix3 r) {
  if (!can_draw()) return;
  lua_draw_count_begin(L);
  render_draw_env_sphere_ode(pos, kZero3, kZero3, r, 0, radius, shape_texture(), nullptr,
                             transparent_colour(), 0);
  lua_draw_count_end(L);
}
void draw_box_at(lua_State *L, const double pos[3], const double sides[3], const dMatrix3 r) {
  if (!can_draw()) return;
  lua_draw_count_begin(L);
  render_draw_env_box_ode(pos, kZero3, kZero3, r, sides, 0, shape_texture(), nullptr,
                          transparent_colour(), 0);
  lua_draw_count_end(L);
}
void draw_capsule_at(lua_State *L, const double pos[3], float length, float radius, const dMatrix3 r) {
  if (!can_draw()) return;
  lua_draw_count_begin(L);
  render_draw_env_capsule_ode(pos, kZero3, kZero3, r, 0, length, radius, shape_texture(), nullptr,
                              transparent_colour(), 0);
  lua_draw_count_end(L);
}

void unbind_texture() { glBindTexture(GL_TEXTURE_2D, 0); }

// Pushes the window position of a world point: x, y from the top left, depth.
void push_projection(lua_State *L, double x, double y, double z, bool whole) {
  double out[3] = {0, 0, 0};
  if (can_draw()) render_project_to_screen(out, to_float(x), to_float(y), to_float(z));
  for (double v : out) {
    if (whole)
      lua_pushinteger(L, to_int(v));
    else
      lua_pushnumber(L, v);
  }
}

// ---- the functions ----

int l_set_color(lua_State *L) {
  constexpr const char *kUsage = "Usage: set_color(number red, number green, number blue, number alpha)";
  if (lua_gettop(L) < 4) return lua_usage_error(L, kUsage);
  // The colour stays set for what is drawn next: never a NaN or an infinity.
  float rgba[4];
  if (!read_finite(L, 1, rgba, 4)) return lua_usage_error(L, kUsage);
  if (can_draw()) set_draw_rgba(rgba);
  return 0;
}

int l_draw_quad(lua_State *L) {
  const int n = lua_gettop(L);
  if (n < 4)
    return lua_usage_error(L,
                           "Usage: draw_quad(number pos_x, number pos_y, number width, number "
                           "height [, integer texture_id])");
  const float x = check_float(L, 1), y = check_float(L, 2);
  const float w = check_float(L, 3), h = check_float(L, 4);
  if (n >= 5) {
    const int id = check_int(L, 5);
    if (!can_draw()) return 0;
    TextureSlots *slots = script_texture_slots();
    if (Texture *texture = texture_slots_get(slots, id)) {
      lua_draw_count_begin(L);
      texture->draw_2d_sized(x, y, w, h);
      lua_draw_count_end(L);
    }
    return 0;
  }
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  render_draw_quad(x, y, x + w, y + h);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_disk(lua_State *L) {
  if (lua_gettop(L) < 9)
    return lua_usage_error(L,
                           "Usage: draw_disk(number pos_x, number pos_y, number inner, number "
                           "outer, integer slices, integer loops, number start, number sweep, "
                           "integer blend)");
  const float x = check_float(L, 1), y = check_float(L, 2);
  const float inner = check_float(L, 3), outer = check_float(L, 4);
  const int slices = check_int(L, 5), loops = check_int(L, 6);
  const float start = check_float(L, 7), sweep = check_float(L, 8);
  const int blend = check_int(L, 9);
  if (!can_draw()) return 0;
  unbind_texture();
  lua_draw_count_begin(L);
  render_draw_disk(slices, loops, blend, x, y, inner, outer, start, sweep);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_line(lua_State *L) {
  if (lua_gettop(L) < 5)
    return lua_usage_error(L,
                           "Usage: draw_line(number pos1_x, number pos1_y,number pos2_x, number "
                           "pos2_y, number width)");
  const float x1 = check_float(L, 1), y1 = check_float(L, 2);
  const float x2 = check_float(L, 3), y2 = check_float(L, 4);
  const float width = check_float(L, 5);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  render_draw_line(x1, y1, x2, y2, width);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_disk_3d(lua_State *L) {
  if (lua_gettop(L) < 10)
    return lua_usage_error(L,
                           "Usage: draw_disk_3d(number pos_x, number pos_y, number pos_z, number "
                           "inner, number outer, integer slices, integer loops, number start, "
                           "number sweep, integer blend)");
  float pos[3];
  read_point_f(L, 1, pos);
  const float inner = check_float(L, 4), outer = check_float(L, 5);
  const int slices = check_int(L, 6), loops = check_int(L, 7);
  const float start = check_float(L, 8), sweep = check_float(L, 9);
  const int blend = check_int(L, 10);
  if (!can_draw()) return 0;
  unbind_texture();
  lua_draw_count_begin(L);
  render_draw_disk_3d(pos, slices, loops, blend, inner, outer, start, sweep);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_triangle(lua_State *L) {
  if (lua_gettop(L) < 9)
    return lua_usage_error(L,
                           "Usage: draw_triangle(number pos_x1, number pos_y1, number "
                           "pos_z1,number pos_x2, number pos_y2, number pos_z2, number pos_x3, "
                           "number pos_y3, number pos_z3)");
  float a[3], b[3], c[3];
  read_point_f(L, 1, a);
  read_point_f(L, 4, b);
  read_point_f(L, 7, c);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  render_draw_triangle(a, b, c);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_line_3d(lua_State *L) {
  if (lua_gettop(L) < 7)
    return lua_usage_error(L,
                           "Usage: draw_line(number pos1_x, number pos1_y,number pos1_z, number "
                           "pos2_x, number pos2_y,number pos2_z, number width)");
  float a[3], b[3];
  read_point_f(L, 1, a);
  read_point_f(L, 4, b);
  const float width = check_float(L, 7);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  render_draw_line_3d(a, b, width);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_sphere(lua_State *L) {
  if (lua_gettop(L) < 4)
    return lua_usage_error(L,
                           "Usage: draw_sphere( number pos_x, number pos_y, number pos_z, number "
                           "radius)");
  double pos[3];
  read_point(L, 1, pos);
  const float radius = check_float(L, 4);
  dMatrix3 r;
  identity(r);
  draw_sphere_at(L, pos, radius, r);
  return 0;
}

int l_draw_box(lua_State *L) {
  const int n = lua_gettop(L);
  if (n != 6 && n != 9)
    return lua_usage_error(L,
                           "Usage: draw_box( number pos_x, number pos_y, number pos_z, number "
                           "size_x, number size_y, number size_z, number rotation_x, rotation_y, "
                           "rotation_z)");
  double pos[3], sides[3];
  read_point(L, 1, pos);
  read_point(L, 4, sides);
  dMatrix3 r;
  if (n == 9)
    rotation_from_degrees(L, 7, r);
  else
    identity(r);
  draw_box_at(L, pos, sides, r);
  return 0;
}

int l_draw_capsule(lua_State *L) {
  const int n = lua_gettop(L);
  if (n != 5 && n != 8)
    return lua_usage_error(L,
                           "Usage: draw_capsule( number pos_x, number pos_y, number pos_z, number "
                           "height, number radius, number rotation_x, rotation_y, rotation_z)");
  double pos[3];
  read_point(L, 1, pos);
  const float length = check_float(L, 4), radius = check_float(L, 5);
  dMatrix3 r;
  if (n == 8)
    rotation_from_degrees(L, 6, r);
  else
    identity(r);
  draw_capsule_at(L, pos, length, radius, r);
  return 0;
}

int l_draw_box_m(lua_State *L) {
  const int n = lua_gettop(L);
  if (n != 6 && n != 7)
    return lua_usage_error(L,
                           "Usage: draw_box_m( number pos_x, number pos_y, number pos_z, number "
                           "size_x, number size_y, number size_z, table matrix_rot)");
  double pos[3], sides[3];
  read_point(L, 1, pos);
  read_point(L, 4, sides);
  dMatrix3 r;
  rotation_from_table(L, 7, r);
  draw_box_at(L, pos, sides, r);
  return 0;
}

int l_draw_sphere_m(lua_State *L) {
  const int n = lua_gettop(L);
  if (n != 4 && n != 5)
    return lua_usage_error(L,
                           "Usage: draw_sphere_m( number pos_x, number pos_y, number pos_z, "
                           "number radius, table matrix_rot)");
  double pos[3];
  read_point(L, 1, pos);
  const float radius = check_float(L, 4);
  dMatrix3 r;
  rotation_from_table(L, 5, r);
  draw_sphere_at(L, pos, radius, r);
  return 0;
}

int l_draw_capsule_m(lua_State *L) {
  const int n = lua_gettop(L);
  if (n != 5 && n != 6)
    return lua_usage_error(L,
                           "Usage: draw_capsule_m( number pos_x, number pos_y, number pos_z, "
                           "number height, number radius, table matrix_rot)");
  double pos[3];
  read_point(L, 1, pos);
  const float length = check_float(L, 4), radius = check_float(L, 5);
  dMatrix3 r;
  rotation_from_table(L, 6, r);
  draw_capsule_at(L, pos, length, radius, r);
  return 0;
}

int l_draw_text(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L,
                           "Usage: draw_text(string text, number pos_x, number pos_y [, integer "
                           "font_type])");
  const uint16_t *text = check_text16(L, 1);
  const float x = check_float(L, 2), y = check_float(L, 3);
  const int font = optional_font(L, 4);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  draw_string_w(font, text, x, y);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_right_text(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L,
                           "Usage: draw_right_text(string text, number pos_x, number pos_y [, "
                           "integer font_type])");
  const uint16_t *text = check_text16(L, 1);
  const float x = check_float(L, 2), y = check_float(L, 3);
  const int font = optional_font(L, 4);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  draw_string_w_right(font, text, x, y);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_centered_text(lua_State *L) {
  if (lua_gettop(L) < 2)
    return lua_usage_error(L,
                           "Usage: draw_centered_text(string text, number pos_y [, integer "
                           "font_type])");
  const uint16_t *text = check_text16(L, 1);
  const float y = check_float(L, 2);
  const int font = optional_font(L, 3);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  draw_string_w_centered(text, font, y);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_text_3d(lua_State *L) {
  if (lua_gettop(L) != 9)
    return lua_usage_error(L,
                           "Usage: draw_text_3d(string text, number x, number y, number z, "
                           "number ax, number ay, number az, integer size, integer font_type)");
  const char *text = luaL_checkstring(L, 1);
  float pos[3], axis[3];
  read_point_f(L, 2, pos);
  read_point_f(L, 5, axis);
  const int size = check_int(L, 8);
  const int font = check_int(L, 9);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  font_draw_text_3d(font, text, pos[0], pos[1], pos[2], axis[0], axis[1], axis[2], static_cast<float>(size));
  lua_draw_count_end(L);
  return 0;
}

int l_get_string_length(lua_State *L) {
  if (lua_gettop(L) < 2)
    return lua_usage_error(L, "Usage: get_string_length(string message, number font)");
  const char *text = luaL_checkstring(L, 1);
  const int font = check_int(L, 2);
  lua_pushnumber(L, text_width(font, text));
  return 1;
}

int l_draw_chat_input(lua_State *) { return 0; }

int l_draw_ground_impact(lua_State *L) {
  if (lua_gettop(L) < 1)
    return lua_usage_error(L, "Usage: draw_ground_impact(integer player_index)");
  const int player = check_int(L, 1);
  check_player(L, player);
  clear_ground_impacts();
  GameState *gs = get_game_state();
  // The game state keeps an impact position for fighters 0 and 1 only; the markers
  // exist for those two as well.
  dBodyID body = players[player].body[2];
  if (gs && body && player < 2) {
    const dReal *p = dBodyGetPosition(body);
    gs->dq_position[player][0] = p[0];
    gs->dq_position[player][1] = p[1];
    gs->dq_position[player][2] = 0.0;
  }
  mark_ground_impact(gs, player, &players[player]);
  return 0;
}

int l_get_screen_pos(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L, "Usage: x,y,z = get_screen_pos(number x, number y, number z)");
  const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2), z = luaL_checknumber(L, 3);
  push_projection(L, x, y, z, true);
  return 3;
}

int l_get_body_screen_pos(lua_State *L) {
  if (lua_gettop(L) < 2)
    return lua_usage_error(
        L, "Usage: x, y, z = get_body_screen_pos(integer player_index, integer body_index)");
  const int player = check_int(L, 1), body = check_int(L, 2);
  check_player(L, player);
  check_body(L, body);
  // A fighter not built in a world (none yet) projects the origin.
  double p[3] = {0, 0, 0};
  if (dBodyID b = players[player].body[body]) {
    const dReal *q = dBodyGetPosition(b);
    for (int i = 0; i < 3; i++) p[i] = q[i];
  }
  push_projection(L, p[0], p[1], p[2], false);
  return 3;
}

int l_get_joint_screen_pos(lua_State *L) {
  if (lua_gettop(L) < 2)
    return lua_usage_error(
        L, "Usage: x, y, z = get_joint_screen_pos(integer player_index, integer joint_index)");
  const int player = check_int(L, 1), joint = check_int(L, 2);
  check_player(L, player);
  check_joint(L, joint);
  dVector3 a = {0, 0, 0, 0};
  if (dJointID j = players[player].joint[joint]) dJointGetHingeAnchor(j, a);
  push_projection(L, a[0], a[1], a[2], false);
  return 3;
}

int l_get_window_size(lua_State *L) {
  if (lua_gettop(L) != 0) return lua_usage_error(L, "Usage: x, y = get_window_size()");
  lua_pushinteger(L, option_value(OPTION_WIDTH));
  lua_pushinteger(L, option_value(OPTION_HEIGHT));
  return 2;
}

int l_load_texture(lua_State *L) {
  if (lua_gettop(L) < 1)
    return lua_usage_error(L, "Usage: texid = load_texture(string texture_name)");
  const char *name = luaL_checkstring(L, 1);
  // "/x.tga" means data/script/x.tga; anything that could leave data/script is no
  // texture at all.
  if (name[0] == '/') name++;
  const size_t length = strlen(name);
  int id = -1;
  char path[TEXTURE_SLOT_NAME_SIZE];
  TextureSlots *slots = script_texture_slots();
  // An empty name or one ending in "/" names the folder, not an image.
  if (slots && length > 0 && name[length - 1] != '/' && is_safe_path_with_dirs(name)) {
    const int n = snprintf(path, sizeof path, "data/script/%s", name);
    if (n > 0 && n < static_cast<int>(sizeof path) && file_policy_may_read(path)) id = texture_slots_load(slots, path);
  }
  lua_pushinteger(L, id);
  return 1;
}

int l_unload_texture(lua_State *L) {
  if (lua_gettop(L) < 1) return lua_usage_error(L, "Usage: unload_texture(texture id)");
  const int id = check_int(L, 1);
  if (TextureSlots *slots = script_texture_slots()) texture_slots_unload(slots, id);
  return 0;
}

}  // namespace

const luaL_Reg lua_draw_rows[] = {
    {"set_color", l_set_color},
    {"draw_quad", l_draw_quad},
    {"draw_disk", l_draw_disk},
    {"draw_line", l_draw_line},
    {"draw_disk_3d", l_draw_disk_3d},
    {"draw_triangle", l_draw_triangle},
    {"draw_text", l_draw_text},
    {"draw_text_3d", l_draw_text_3d},
    {"get_string_length", l_get_string_length},
    {"draw_right_text", l_draw_right_text},
    {"draw_centered_text", l_draw_centered_text},
    {"draw_sphere", l_draw_sphere},
    {"draw_sphere_m", l_draw_sphere_m},
    {"draw_box", l_draw_box},
    {"draw_box_m", l_draw_box_m},
    {"draw_line_3d", l_draw_line_3d},
    {"draw_capsule", l_draw_capsule},
    {"draw_capsule_m", l_draw_capsule_m},
    {"draw_ground_impact", l_draw_ground_impact},
    {"draw_chat_input", l_draw_chat_input},
    {"get_screen_pos", l_get_screen_pos},
    {"get_joint_screen_pos", l_get_joint_screen_pos},
    {"get_body_screen_pos", l_get_body_screen_pos},
    {"get_window_size", l_get_window_size},
    {"load_texture", l_load_texture},
    {"unload_texture", l_unload_texture},
    {nullptr, nullptr},
};
