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
// Each function counts what it asks of the GL driver into the frame's drawing
// before it draws (lua_draw_cost.h): past the frame's figures its script is stopped
// and the call draws nothing.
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
#include "script/lua/lua_api.h"
#include "script/lua/lua_draw_cost.h"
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

// ---- what a drawing asks of the driver ----

// A 2D shape of one batch over the window rectangle between (x1, y1) and (x2, y2).
void charge_rect(lua_State *L, double x1, double y1, double x2, double y2, long long vertices, int weight) {
  const double lo[3] = {std::min(x1, x2), std::min(y1, y2), 0};
  const double hi[3] = {std::max(x1, x2), std::max(y1, y2), 0};
  lua_draw_charge(L, 1, vertices, weight * lua_draw_box_pixels(lo, hi, LUA_DRAW_WINDOW));
}

// A 3D shape whose every point lies within reach of pos: one of the renderer's
// meshes, in each of its passes.
void charge_shape(lua_State *L, const double pos[3], double reach) {
  const double r = std::fabs(reach);
  const double lo[3] = {pos[0] - r, pos[1] - r, pos[2] - r};
  const double hi[3] = {pos[0] + r, pos[1] + r, pos[2] + r};
  lua_draw_charge(L, 1, LUA_DRAW_SHAPE_VERTICES, lua_draw_shape_pixels(lo, hi));
}

// How far the rotation matrix can stretch a shape: the _m functions take a script's
// table, which need not hold a rotation. The square of its largest stretch is the
// largest eigenvalue of R^T R, which no row sum of |R^T R| is below (1 for a true
// rotation).
double stretch_of(const dMatrix3 r) {
  double most = 0;
  for (int i = 0; i < 3; i++) {
    double row = 0;
    for (int j = 0; j < 3; j++) {
      double g = 0;
      for (int k = 0; k < 3; k++) g += r[k * 4 + i] * r[k * 4 + j];
      row += std::fabs(g);
    }
    most = std::max(most, row);
  }
  return std::sqrt(most);
}

// A 2D text of the 16-bit units, its first pen at (x, y): a glyph a batch, each
// within a cell along the row.
void charge_text16(lua_State *L, int font, const uint16_t *text, double x, double y) {
  const long long glyphs = lua_draw_glyph_count(text);
  const double lo[3] = {x, y, 0};
  const double hi[3] = {x + text_width_w_font(font, text), y, 0};
  lua_draw_charge(L, glyphs, 4 * glyphs,
                  LUA_DRAW_TEXTURED_WEIGHT * lua_draw_glyph_pixels(font, glyphs, lo, hi, 1, false, LUA_DRAW_MODELVIEW));
}

void draw_sphere_at(lua_State *L, const double pos[3], float radius, const dMatrix3 r) {
  if (!can_draw()) return;
  charge_shape(L, pos, radius * stretch_of(r));
  render_draw_env_sphere_ode(pos, kZero3, kZero3, r, 0, radius, shape_texture(), nullptr,
                             transparent_colour(), 0);
}
void draw_box_at(lua_State *L, const double pos[3], const double sides[3], const dMatrix3 r) {
  if (!can_draw()) return;
  const double half_diagonal = 0.5 * std::sqrt(sides[0] * sides[0] + sides[1] * sides[1] + sides[2] * sides[2]);
  charge_shape(L, pos, half_diagonal * stretch_of(r));
  render_draw_env_box_ode(pos, kZero3, kZero3, r, sides, 0, shape_texture(), nullptr,
                          transparent_colour(), 0);
}
void draw_capsule_at(lua_State *L, const double pos[3], float length, float radius, const dMatrix3 r) {
  if (!can_draw()) return;
  charge_shape(L, pos, (0.5 * std::fabs(length) + std::fabs(radius)) * stretch_of(r));
  render_draw_env_capsule_ode(pos, kZero3, kZero3, r, 0, length, radius, shape_texture(), nullptr,
                              transparent_colour(), 0);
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
      charge_rect(L, x, y, static_cast<double>(x) + w, static_cast<double>(y) + h, 4, LUA_DRAW_TEXTURED_WEIGHT);
      texture->draw_2d_sized(x, y, w, h);
    }
    return 0;
  }
  if (!can_draw()) return 0;
  charge_rect(L, x, y, static_cast<double>(x) + w, static_cast<double>(y) + h, 4, 1);
  render_draw_quad(x, y, x + w, y + h);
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
  // A fan in the middle and a strip a ring, each of two vertices a slice edge.
  const long long edges = std::clamp(slices, 0, DISK_MAX_SLICES) + 1;
  const long long rings = std::clamp(loops, 0, DISK_MAX_LOOPS);
  const double reach = std::fabs(outer);
  const double lo[3] = {x - reach, y - reach, 0};
  const double hi[3] = {x + reach, y + reach, 0};
  lua_draw_charge(L, std::max(1LL, rings), 2 * edges * rings + 2, lua_draw_box_pixels(lo, hi, LUA_DRAW_WINDOW));
  unbind_texture();
  render_draw_disk(slices, loops, blend, x, y, inner, outer, start, sweep);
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
  const double a[3] = {x1, y1, 0}, b[3] = {x2, y2, 0};
  lua_draw_charge(L, 1, 2, lua_draw_line_pixels(a, b, width, LUA_DRAW_WINDOW));
  render_draw_line(x1, y1, x2, y2, width);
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
  // One strip of slices, in the ground's plane at the point, out to the larger of
  // the two radii (the renderers draw the ring between them in either order).
  const double reach = std::max(std::fabs(inner), std::fabs(outer));
  const double lo[3] = {pos[0] - reach, pos[1] - reach, pos[2]};
  const double hi[3] = {pos[0] + reach, pos[1] + reach, pos[2]};
  lua_draw_charge(L, 1, 2 * (std::clamp(slices, 0, DISK_MAX_SLICES) + 1),
                  lua_draw_box_pixels(lo, hi, LUA_DRAW_MODELVIEW));
  unbind_texture();
  render_draw_disk_3d(pos, slices, loops, blend, inner, outer, start, sweep);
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
  double lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    lo[k] = std::min({a[k], b[k], c[k]});
    hi[k] = std::max({a[k], b[k], c[k]});
  }
  lua_draw_charge(L, 1, 3, lua_draw_box_pixels(lo, hi, LUA_DRAW_MODELVIEW));
  render_draw_triangle(a, b, c);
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
  const double from[3] = {a[0], a[1], a[2]}, to[3] = {b[0], b[1], b[2]};
  lua_draw_charge(L, 1, 2, lua_draw_line_pixels(from, to, width, LUA_DRAW_MODELVIEW));
  render_draw_line_3d(a, b, width);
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
  charge_text16(L, font, text, x, y);
  draw_string_w(font, text, x, y);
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
  charge_text16(L, font, text, option_value(OPTION_WIDTH) - x - text_width_w_font(font, text), y);
  draw_string_w_right(font, text, x, y);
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
  charge_text16(L, font, text, text_centre_x_w_font(font, text), y);
  draw_string_w_centered(text, font, y);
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
  // The glyphs face the camera, each around its pen; the pens run along the axis
  // from half the text's length before the point, a glyph's advance at most a cell,
  // all in the signed scale: a negative size runs them back along the axis.
  const long long glyphs = static_cast<long long>(strlen(text));
  const double signed_scale = static_cast<double>(size) / 128.0;
  const double scale = std::fabs(signed_scale);
  const double reach = static_cast<double>(glyphs) * signed_scale;
  double lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    const double first = pos[k] - 0.5 * reach * axis[k];
    const double last = first + reach * axis[k] * lua_draw_glyph_cell(font);
    lo[k] = std::min(first, last);
    hi[k] = std::max(first, last);
  }
  const long long pixels = lua_draw_glyph_pixels(font, glyphs, lo, hi, scale, true, LUA_DRAW_MODELVIEW);
  lua_draw_charge(L, glyphs, 4 * glyphs, LUA_DRAW_TEXTURED_WEIGHT * pixels);
  font_draw_text_3d(font, text, pos[0], pos[1], pos[2], axis[0], axis[1], axis[2], static_cast<float>(size));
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
