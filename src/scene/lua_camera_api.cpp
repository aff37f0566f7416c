// The scripts' camera functions: read the eye, the target and the orbit, place
// the camera, ease it back to the default view, the shop view, the mode, the field
// of view and the keyboard's camera lock. They are the game API's "camera" group,
// which the scene adds at start-up (install_scene_lua); the field of view goes
// through the renderer facade.
//
// Points and angles must be finite: the camera refuses points that are not, and a
// NaN angle or distance would stay in the view for good, so such calls are refused
// with their usage text.
#include <cmath>

#include "render/facade.h"
#include "scene/camera.h"
#include "scene/lua_scene_api.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_checks.h"

using namespace lua_checks;

namespace {

// The eye, the target, the horizontal unit vector to the right of the view, the
// orbit distance and the orbit angle.
void camera_info(float eye[3], float target[3], float side[3], float *distance, float *angle) {
  const CameraState *c = get_camera_state();
  for (int k = 0; k < 3; k++) {
    eye[k] = c->eye[k];
    target[k] = c->target[k];
  }
  camera_side_vector(side);
  *distance = c->distance;
  *angle = c->yaw;
}

int l_get_camera_info(lua_State *L) {
  float eye[3] = {0, 0, 0}, target[3] = {0, 0, 0}, side[3] = {0, 0, 0};
  float distance = 0, angle = 0;
  camera_info(eye, target, side, &distance, &angle);
  lua_newtable(L);
  set_xyz(L, "pos", eye);
  set_xyz(L, "lookat", target);
  set_xyz(L, "perp", side);
  lua_newtable(L);
  set_number(L, "hyp", distance);
  set_number(L, "angle", angle);
  lua_setfield(L, -2, "other");
  return 1;
}

// Three finite numbers from argument 1 as floats, else the usage text.
void read_point(lua_State *L, const char *usage, float p[3]) {
  need_args(L, 3, usage);
  double d[3];
  check_single3(L, 1, usage, d);
  for (int k = 0; k < 3; k++) p[k] = static_cast<float>(d[k]);
}

int l_set_camera_pos(lua_State *L) {
  float p[3];
  read_point(L, "Usage: set_camera_pos(number pos_x, number pos_y, number pos_z)", p);
  set_camera_eye(p);
  return 0;
}

int l_set_camera_lookat(lua_State *L) {
  float p[3];
  read_point(L, "Usage: set_camera_lookat(number pos_x, number pos_y, number pos_z)", p);
  set_orbit_target(p);
  return 0;
}

// Moves the orbit distance toward min..max by a hundredth of the gap plus speed.
int l_set_camera_range(lua_State *L) {
  constexpr const char *usage =
      "Usage: set_camera_range(number min, number max, number optional_additional_speed)";
  need_args(L, 2, usage);
  const float low = static_cast<float>(check_single(L, 1, usage));
  const float high = static_cast<float>(check_single(L, 2, usage));
  const float speed = lua_gettop(L) == 3 ? static_cast<float>(check_single(L, 3, usage)) : 0.0f;
  float eye[3], target[3], side[3], d = 0, angle = 0;
  camera_info(eye, target, side, &d, &angle);
  if (low > d) {
    d += (low - d) / 100.0f + speed;
  } else if (d > high) {
    d -= (d - high) / 100.0f + speed;
  } else {
    return 0;
  }
  if (std::isfinite(d)) set_orbit_distance(d);
  return 0;
}

int l_set_camera_angle(lua_State *L) {
  constexpr const char *usage = "Usage: set_camera_angle(number angle)";
  need_exactly(L, 1, usage);
  const double a = check_single(L, 1, usage);
  const float angle = a < 0 ? 360.0f : a > 360 ? 0.0f : static_cast<float>(a);
  // The orbit angle alone; the eye follows at the next placement.
  get_camera_state()->yaw = angle;
  return 0;
}

int l_set_camera_mode(lua_State *L) {
  need_args(L, 1, "Usage: set_camera_mode(integer mode)");
  const int mode = loose_int(L, 1);
  script_set_camera_mode(mode >= 0 && mode <= 3 ? mode : 0);
  return 0;
}

int l_reset_camera(lua_State *L) {
  need_args(L, 1, "Usage: reset_camera(number factor)");
  const double f = loose_number(L, 1);
  // Mode 0 and the default field of view; the factor clamped to 0..1 (NaN: 0).
  // The reset sets the field of view through the renderer, which does not exist
  // before the window (startup.lua runs then).
  if (active_renderer) script_reset_camera(static_cast<float>(f > 1 ? 1 : f >= 0 ? f : 0));
  return 0;
}

int l_start_kelmshop_camera(lua_State *L) {
  need_args(L, 1, "Usage: reset_camera(number angle)");
  // A non-finite angle counts as 0 in the camera.
  script_start_shop_camera(to_float(loose_number(L, 1)));
  return 0;
}

int l_set_fov(lua_State *L) {
  need_args(L, 1, "Usage: set_fov(integer deg)");
  const float deg = to_float(loose_number(L, 1));
  // A view with a field that is not finite shows nothing ever again; before the
  // window exists (startup.lua) there is no view to set.
  if (std::isfinite(deg) && active_renderer) render_set_fov(deg);
  return 0;
}

int l_disable_camera_movement(lua_State *) {
  set_camera_movement_blocked(1);
  return 0;
}

int l_enable_camera_movement(lua_State *) {
  set_camera_movement_blocked(0);
  return 0;
}

// clang-format off
const luaL_Reg camera_rows[] = {
    {"get_camera_info", l_get_camera_info},
    {"set_camera_pos", l_set_camera_pos},
    {"set_camera_lookat", l_set_camera_lookat},
    {"set_camera_range", l_set_camera_range},
    {"set_camera_angle", l_set_camera_angle},
    {"set_camera_mode", l_set_camera_mode},
    {"enable_camera_movement", l_enable_camera_movement},
    {"disable_camera_movement", l_disable_camera_movement},
    {"reset_camera", l_reset_camera},
    {"start_kelmshop_camera", l_start_kelmshop_camera},
    {"set_fov", l_set_fov},
    {nullptr, nullptr},
};
// clang-format on

}  // namespace

void install_camera_lua() { lua_api_add_group("camera", camera_rows); }
