#include "scene/camera.h"

#include <ode/ode.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "options/options.h"
#include "render/facade.h"
#include "keyframes/keyframes.h"
#include "scene/scene.h"
#include "sim/game_state.h"
#include "script/script.h"
#include "script/chat/chat.h"
#include "sim/message_types.h"
#include "sim/records.h"
#include "sim/rules.h"

int game_input_enabled = 1;
int camera_keys;
int camera_drag;
int camera_movement_blocked;

int enable_game_input() {
  const int previous = game_input_enabled;
  if (!game_input_enabled) {
    camera_keys = 0;
    game_input_enabled = 1;
  }
  return previous;
}

void disable_game_input() {
  if (!game_input_enabled) return;
  camera_keys = 0;
  game_input_enabled = 0;
}

void set_camera_movement_blocked(int blocked) { camera_movement_blocked = blocked ? 1 : 0; }
int get_camera_movement_blocked() { return camera_movement_blocked; }

namespace {

constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double RAD_TO_DEG = 57.29577951308232;

// Chat lines of the camera are the game's own (message type 4, in game).

constexpr float ORBIT_MIN_DISTANCE = 0.3f;
constexpr float ORBIT_MIN_HEIGHT_OFFSET = -1.0f;
constexpr float ORBIT_MAX_HEIGHT_OFFSET = 2.5f;
constexpr float PITCH_LIMIT = 80.0f;
constexpr float FREE_MIN_EYE_Z = 0.3f;
constexpr float FREE_ORBIT_FLOOR_EYE_Z = 0.31f;
constexpr float FREE_ORBIT_MIN_DISTANCE = 0.5f;
constexpr float FREE_ORBIT_MAX_DISTANCE = 15.0f;
constexpr float SHOP_MIN_DISTANCE = 2.0f;
constexpr float SHOP_MAX_DISTANCE = 15.0f;
constexpr float RESET_ORBIT_HEIGHT = 1.69f;
constexpr int SHOP_CENTRE_JOINT = 1;  // the chest joint of fighter 0

constexpr CameraState CAMERA_AT_LOAD = {
    .yaw = 0.0f,
    .pitch = 0.0f,
    .spare_angle = 0.0f,
    .eye = {0.0f, 0.0f, 0.0f},
    .target = {0.0f, 0.0f, 0.0f},
    .distance = 4.0f,
    .base_height = 2.1f,
    .height_offset = 0.0f,
    .view_reset = true,
    .speed_forward = 0.0f,
    .speed_side = 0.0f,
    .speed_vertical = 0.0f,
    .speed_tilt = 0.0f,
    .speed_yaw = 0.0f,
    .view_dir = {0.0f, 0.0f, 0.0f},
    .side_dir = {0.0f, 0.0f, 0.0f},
    .up_dir = {0.0f, 0.0f, 0.0f},
    .target_changed = false,
    .shop_centre = {0.0f, 0.0f, 0.0f},
    .shop_offset_factor = 0.0f,
    .mode = CAMERA_MODE_ORBIT,
    .free_cam_state = 0,
    .spare_pose_point = {0.0f, 0.0f, 0.0f},
    .spare_pose_angles = {0.0f, 0.0f, 0.0f},
};

CameraState camera = CAMERA_AT_LOAD;

// One line of a mode's key table: while the low key is held the speed becomes
// low_value, while the high key is held high_value, while both are held 0; with
// neither it keeps decaying.
struct KeyPair {
  int low_key;
  int high_key;
  float low_value;
  float high_value;
  float CameraState::*speed;
};

// clang-format off
constexpr KeyPair ORBIT_KEYS[] = {
  {CAMERA_KEY_W,       CAMERA_KEY_S,       -1.0f, +1.0f, &CameraState::speed_forward},
  {CAMERA_KEY_SHIFT_W, CAMERA_KEY_SHIFT_S, +1.0f, -1.0f, &CameraState::speed_tilt},
  {CAMERA_KEY_A,       CAMERA_KEY_D,       -2.0f, +2.0f, &CameraState::speed_yaw},
  {CAMERA_KEY_SHIFT_A, CAMERA_KEY_SHIFT_D, -1.0f, +1.0f, &CameraState::speed_yaw},
};
// Since up_dir points down for a level view, Q rises and E sinks.
constexpr KeyPair FREE_KEYS[] = {
  {CAMERA_KEY_W,       CAMERA_KEY_S,       +1.0f, -1.0f, &CameraState::speed_forward},
  {CAMERA_KEY_A,       CAMERA_KEY_D,       -1.0f, +1.0f, &CameraState::speed_side},
  {CAMERA_KEY_Q,       CAMERA_KEY_E,       -1.0f, +1.0f, &CameraState::speed_vertical},
  {CAMERA_KEY_SHIFT_W, CAMERA_KEY_SHIFT_S, +1.0f, -1.0f, &CameraState::speed_tilt},
  {CAMERA_KEY_SHIFT_A, CAMERA_KEY_SHIFT_D, -1.0f, +1.0f, &CameraState::speed_yaw},
  {CAMERA_KEY_SHIFT_Q, CAMERA_KEY_SHIFT_E, -1.0f, +1.0f, &CameraState::speed_vertical},
};
constexpr KeyPair FREE_ORBIT_KEYS[] = {
  {CAMERA_KEY_W,       CAMERA_KEY_S,       +1.0f, -1.0f, &CameraState::speed_forward},
  {CAMERA_KEY_A,       CAMERA_KEY_D,       +1.0f, -1.0f, &CameraState::speed_side},
  {CAMERA_KEY_Q,       CAMERA_KEY_E,       +1.0f, -1.0f, &CameraState::speed_vertical},
  {CAMERA_KEY_SHIFT_W, CAMERA_KEY_SHIFT_S, -1.0f, +1.0f, &CameraState::speed_tilt},
  {CAMERA_KEY_SHIFT_A, CAMERA_KEY_SHIFT_D, +2.0f, -2.0f, &CameraState::speed_yaw},
};
// clang-format on

template <size_t N>
void apply_key_pairs(const KeyPair (&pairs)[N], int keys) {
  for (const KeyPair &pair : pairs) {
    const bool low = (keys & pair.low_key) != 0;
    const bool high = (keys & pair.high_key) != 0;
    if (low && high) {
      camera.*pair.speed = 0.0f;
    } else if (low) {
      camera.*pair.speed = pair.low_value;
    } else if (high) {
      camera.*pair.speed = pair.high_value;
    }
  }
}

bool held(int keys, int bits) { return (keys & bits) != 0; }

float clampf(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

// A single step, not a loop: a change of more than a turn in one frame stays
// outside 0..360 until the next one.
float wrap_once(float yaw) {
  if (yaw > 360.0f) return yaw - 360.0f;
  if (yaw < 0.0f) return yaw + 360.0f;
  return yaw;
}

float radians(float degrees) { return static_cast<float>(degrees * DEG_TO_RAD); }

bool finite3(const float p[3]) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

void copy3(float out[3], const float in[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
}

// Modes 3 to 6 step once per displayed frame; at 30 frames a second each step and
// each decay counts double.
float frame_factor() { return option_value(OPTION_FRAMERATE) == 30 ? 2.0f : 1.0f; }

void smartcam_off() { set_option(OPTION_SMARTCAM, 0); }

// Yaw and pitch of the view from the eye to the target (view convention). When
// the two coincide there is no direction: yaw and pitch stay as they were. When
// the view is vertical there is no heading: the yaw stays and the pitch is +-90
// (the free cameras bring it back within +-80 on their next update).
void derive_view_angles() {
  const float d[3] = {camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                      camera.target[2] - camera.eye[2]};
  const double length = std::sqrt(static_cast<double>(d[0]) * d[0] +
                                  static_cast<double>(d[1]) * d[1] +
                                  static_cast<double>(d[2]) * d[2]);
  if (length == 0.0) return;
  if (d[0] != 0.0f || d[1] != 0.0f) {
    // atan(d.x / d.y), plus 180 when d.y < 0, in -90..270: atan2 gives the same
    // angle without dividing by a zero d.y, and turns the third quadrant's
    // -180..-90 into 180..270. (A d.y of -0 would make the division point the
    // heading backwards; atan2 keeps it forwards.)
    double yaw = std::atan2(static_cast<double>(d[0]), static_cast<double>(d[1])) * RAD_TO_DEG;
    if (d[1] < 0.0f && std::signbit(d[0])) yaw += 360.0;
    camera.yaw = static_cast<float>(yaw);
  }
  double sine = d[2] / length;
  if (sine > 1.0) sine = 1.0;
  if (sine < -1.0) sine = -1.0;
  camera.pitch = static_cast<float>(std::asin(sine) * RAD_TO_DEG);
}

// The view direction of the free cameras: (cos pitch sin yaw, cos pitch cos yaw, sin pitch).
void view_direction(float out[3]) {
  const float yaw = radians(camera.yaw);
  const float pitch = radians(camera.pitch);
  out[0] = std::cos(pitch) * std::sin(yaw);
  out[1] = std::cos(pitch) * std::cos(yaw);
  out[2] = std::sin(pitch);
}

// side_dir, the unit horizontal vector to the right of direction dir. A direction
// without a horizontal part (a vertical or empty view) has no right of its own:
// it takes the right of the yaw's heading, which is where a view tilted towards
// the vertical along that heading converges.
void compute_side_dir(const float dir[3]) {
  const float sx = dir[1];
  const float sy = -dir[0];
  const float length = std::sqrt(sx * sx + sy * sy);
  if (length > 0.0f && std::isfinite(length)) {
    camera.side_dir[0] = sx / length;
    camera.side_dir[1] = sy / length;
  } else {
    const float yaw = radians(camera.yaw);
    camera.side_dir[0] = std::cos(yaw);
    camera.side_dir[1] = -std::sin(yaw);
  }
  camera.side_dir[2] = 0.0f;
}

void store_view_dir() {
  for (int i = 0; i < 3; i++) camera.view_dir[i] = camera.target[i] - camera.eye[i];
}

// The field of view lives in the renderer, which a run without a window (the menus'
// and the editor's tests) does not have.
void set_field_of_view(float degrees) {
  if (active_renderer) render_set_fov(degrees);
}

void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// "Playback ends": the recorded camera track stops owning the camera.
void end_playback() {
  if (camera.free_cam_state == FREE_CAM_PLAYING) camera.free_cam_state = 0;
}

}  // namespace

int &free_cam_state = camera.free_cam_state;

CameraState *get_camera_state() { return &camera; }

static void reset_focus_state();

void reset_camera_state() {
  camera = CAMERA_AT_LOAD;
  reset_focus_state();
}

// ---- queries ----

float *camera_position() { return camera.eye; }
float *camera_target() { return camera.target; }
int camera_mode() { return camera.mode; }
float camera_orbit_angle() { return camera.yaw; }

void point_along_view(float out[3], float d) {
  const float v[3] = {camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                      camera.target[2] - camera.eye[2]};
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Eye and target in one place give no direction: the point stays at the eye.
  const float scale = length > 0.0f ? d / length : 0.0f;
  for (int i = 0; i < 3; i++) out[i] = camera.eye[i] + v[i] * scale;
}

void camera_side_vector(float out[3]) {
  store_view_dir();
  compute_side_dir(camera.view_dir);
  copy3(out, camera.side_dir);
}

void camera_view_vector(float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = camera.target[i] - camera.eye[i];
}

void copy_camera_target(float out[3]) { copy3(out, camera.target); }

// ---- setters ----

void set_camera_target(const float p[3]) {
  if (!finite3(p)) return;
  copy3(camera.target, p);
  derive_view_angles();
  camera.target_changed = true;
}

void set_camera_position(const float p[3]) {
  if (!finite3(p)) return;
  copy3(camera.eye, p);
  derive_view_angles();
}

void set_orbit_target(const float p[3]) {
  if (!finite3(p)) return;
  copy3(camera.target, p);
  camera.target_changed = true;
  place_orbit_eye();
}

void set_orbit_target_d(const double p[3]) {
  // Checked before the narrowing: a double beyond the float range has no float to
  // become (and NaN or infinity fails the comparison too).
  for (int i = 0; i < 3; i++) {
    if (!(std::fabs(p[i]) <= static_cast<double>(FLT_MAX))) return;
  }
  const float f[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                      static_cast<float>(p[2])};
  set_orbit_target(f);
}

void set_camera_eye(const float p[3]) {
  if (!finite3(p)) return;
  copy3(camera.eye, p);
  camera.base_height = p[2];
}

void set_orbit(int angle, float height_offset, float distance) {
  if (!std::isfinite(height_offset) || !std::isfinite(distance)) return;
  camera.distance = distance;
  camera.yaw = static_cast<float>(angle);
  camera.height_offset = height_offset;
}

void set_orbit_distance(float d) {
  if (std::isfinite(d)) camera.distance = d;
}

void set_orbit_angle(float a) {
  if (!std::isfinite(a)) return;
  camera.yaw = a;
  place_orbit_eye();
}

void set_orbit_angle_wrapped(float a) {
  if (std::isfinite(a)) camera.yaw = wrap_once(a);
}

void set_orbit_angle_and_height(float a, float height_offset) {
  if (!std::isfinite(a) || !std::isfinite(height_offset)) return;
  camera.yaw = a;
  camera.height_offset = height_offset;
}

void place_orbit_eye() {
  const float yaw = radians(camera.yaw);
  camera.eye[0] = camera.target[0] + camera.distance * std::cos(yaw);
  camera.eye[1] = camera.target[1] + camera.distance * std::sin(yaw);
  camera.eye[2] = camera.base_height + camera.height_offset;
}

void reset_orbit_camera() {
  const float e[2] = {camera.eye[0] - camera.target[0], camera.eye[1] - camera.target[1]};
  // An eye straight above, below or at the target has no bearing about it: the
  // orbit keeps its yaw. Otherwise atan2 gives what atan(e.y / e.x) with its
  // quadrant corrections gives (0..360) without dividing by a zero e.x.
  if (e[0] != 0.0f || e[1] != 0.0f) {
    double yaw = std::atan2(static_cast<double>(e[1]), static_cast<double>(e[0])) * RAD_TO_DEG;
    if (yaw < 0.0) yaw += 360.0;
    camera.yaw = static_cast<float>(yaw);
  }
  camera.base_height = RESET_ORBIT_HEIGHT;
  camera.height_offset = 0.0f;
  place_orbit_eye();
}

static void move_camera_by(const float d[4], float scale) {
  if (!finite3(d) || !std::isfinite(d[3])) return;
  for (int i = 0; i < 3; i++) {
    const float step = d[i] * scale * d[3];
    camera.eye[i] += step;
    camera.target[i] += step;
  }
}

void move_camera(const float d[4]) { move_camera_by(d, 0.1f); }
void move_camera_slow(const float d[4]) { move_camera_by(d, 0.025f); }

void start_shop_camera(float angle) {
  const Player *fighter = get_player(0);
  const dGeomID chest = fighter ? fighter->joint_geom[SHOP_CENTRE_JOINT] : nullptr;
  // Without a built world the centre stays where it was.
  if (chest) {
    const dReal *p = dGeomGetPosition(chest);
    for (int i = 0; i < 3; i++) camera.shop_centre[i] = static_cast<float>(p[i]);
  }
  // tan of a non-finite angle is not a number; such an angle from a script counts
  // as 0 (the centre in the middle of the picture).
  if (!std::isfinite(angle)) angle = 0.0f;
  camera.shop_offset_factor = static_cast<float>(std::tan(angle * DEG_TO_RAD));
  camera.height_offset = 0.0f;
  camera.yaw = 150.0f;
  camera.distance = 5.0f;
  place_shop_camera();
}

// Whole turns off, into -180..180 (fmod, not a loop: a huge angle would never
// lose a turn to float subtraction).
static float wrap_pose_angle(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}

void set_camera_pose(const float point[3], const float angles[3]) {
  if (point && finite3(point)) copy3(camera.spare_pose_point, point);
  if (angles && finite3(angles)) {
    for (int i = 0; i < 3; i++) camera.spare_pose_angles[i] = wrap_pose_angle(angles[i]);
  }
}

void get_camera_pose(float point[3], float angles[3]) {
  if (point) copy3(point, camera.spare_pose_point);
  if (angles) copy3(angles, camera.spare_pose_angles);
}

void wrap_camera_pose_angles() {
  for (float &a : camera.spare_pose_angles) a = wrap_pose_angle(a);
}

void init_camera() {
  camera.spare_pose_point[0] = 2.0f;
  camera.spare_pose_point[1] = 0.0f;
  camera.spare_pose_point[2] = 1.0f;
  camera.spare_pose_angles[0] = 180.0f;
  camera.spare_pose_angles[1] = 0.0f;
  camera.spare_pose_angles[2] = 0.0f;
}

// ---- per-frame updates ----

void update_orbit_camera(int keys) {
  // The frame time is 1..200 ms; 16 ms counts as one step.
  const float t = static_cast<float>(get_game_state()->frame_delta) / 16.0f;
  // Zooming or raising the camera by hand ends the automatic zoom; turning does not.
  if (held(keys, CAMERA_KEY_W | CAMERA_KEY_S | CAMERA_KEY_SHIFT_W | CAMERA_KEY_SHIFT_S)) {
    smartcam_off();
  }
  apply_key_pairs(ORBIT_KEYS, keys);

  camera.yaw += 1.5f * t * camera.speed_yaw;
  camera.distance += 0.2f * t * camera.speed_forward;
  camera.height_offset += 0.1f * t * camera.speed_tilt;

  camera.speed_yaw *= std::pow(0.8f, t);
  camera.speed_tilt *= std::pow(0.7f, t);
  camera.speed_forward *= std::pow(0.7f, t);

  camera.yaw = wrap_once(camera.yaw);
  camera.height_offset =
      clampf(camera.height_offset, ORBIT_MIN_HEIGHT_OFFSET, ORBIT_MAX_HEIGHT_OFFSET);
  if (camera.distance < ORBIT_MIN_DISTANCE) camera.distance = ORBIT_MIN_DISTANCE;
  place_orbit_eye();
}

void update_free_camera(int keys) {
  const float k = frame_factor();
  apply_key_pairs(FREE_KEYS, keys);

  camera.yaw = wrap_once(camera.yaw + 1.5f * k * camera.speed_yaw);
  camera.pitch = clampf(camera.pitch + 1.5f * k * camera.speed_tilt, -PITCH_LIMIT, PITCH_LIMIT);

  update_free_camera_view();

  for (int i = 0; i < 3; i++) {
    const float m = 0.1f * k *
                    (camera.speed_forward * camera.view_dir[i] +
                     camera.speed_side * camera.side_dir[i] +
                     camera.speed_vertical * camera.up_dir[i]);
    camera.target[i] += m;
    camera.eye[i] += m;
  }

  const float flight_decay = std::pow(0.8f, k);
  camera.speed_forward *= flight_decay;
  camera.speed_side *= flight_decay;
  camera.speed_vertical *= flight_decay;
  camera.speed_yaw *= std::pow(0.7f, k);
  camera.speed_tilt *= std::pow(0.6f, k);
}

void update_free_orbit_camera(int keys) {
  const float k = frame_factor();
  const float step = 0.025f * k;
  const float turn = 1.5f * k;

  apply_key_pairs(FREE_ORBIT_KEYS, keys);
  // The distance keys step the distance itself; no speed carries them on.
  const bool nearer = held(keys, CAMERA_KEY_SHIFT_Q);
  const bool farther = held(keys, CAMERA_KEY_SHIFT_E);
  if (nearer && !farther) camera.distance -= 0.1f;
  if (farther && !nearer) camera.distance += 0.1f;

  camera.distance = clampf(camera.distance, FREE_ORBIT_MIN_DISTANCE, FREE_ORBIT_MAX_DISTANCE);
  camera.yaw = wrap_once(camera.yaw + turn * camera.speed_yaw);
  camera.pitch = clampf(camera.pitch + turn * camera.speed_tilt, -PITCH_LIMIT, PITCH_LIMIT);

  const float yaw = radians(camera.yaw);
  const float heading[3] = {std::sin(yaw), std::cos(yaw), 0.0f};
  const float left[3] = {-std::cos(yaw), std::sin(yaw), 0.0f};
  const float up[3] = {0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 3; i++) {
    const float m = step * (camera.speed_forward * heading[i] + camera.speed_side * left[i] +
                            camera.speed_vertical * up[i]);
    camera.target[i] += m;
    camera.eye[i] += m;
  }

  // An eye flown into the floor stays just above it, and the view tilts so that
  // the next placement keeps it there.
  if (camera.eye[2] < FREE_MIN_EYE_Z) {
    camera.eye[2] = FREE_ORBIT_FLOOR_EYE_Z;
    // The eye here is last frame's placement moved, not yet placed at this frame's
    // distance: the ratio can leave -1..1 (a target far above a low eye), where
    // asin has no value. It is held to the sine range and the pitch to the range
    // every free-camera tilt keeps.
    const float sine = clampf((camera.target[2] - FREE_ORBIT_FLOOR_EYE_Z) / camera.distance, -1.0f,
                              1.0f);
    camera.pitch = clampf(static_cast<float>(std::asin(sine) * RAD_TO_DEG), -PITCH_LIMIT,
                          PITCH_LIMIT);
  }
  if (camera.target[2] < FREE_MIN_EYE_Z) camera.target[2] = FREE_MIN_EYE_Z;

  const float decay = std::pow(0.7f, k);
  camera.speed_forward *= decay;
  camera.speed_side *= decay;
  camera.speed_vertical *= decay;
  camera.speed_yaw *= decay;
  camera.speed_tilt *= std::pow(0.6f, k);
}

// The lowest and highest height offsets of the shop camera: the eye stays between
// 0.3 and base_height + (base_height - 0.5).
static float shop_low() { return FREE_MIN_EYE_Z - camera.base_height; }
static float shop_high() { return camera.base_height - 0.5f; }

static float clamp_shop_height(float h) {
  if (h < shop_low()) return shop_low();
  if (h > shop_high()) return shop_high();
  return h;
}

void update_shop_camera(int keys) {
  const float k = frame_factor();
  const float s = 0.1f * k;
  const float turn = 1.5f * k;
  const float low = shop_low();
  const float high = shop_high();

  // Zoom.
  const bool zoom_in = held(keys, CAMERA_KEY_W | CAMERA_KEY_SHIFT_Q);
  const bool zoom_out = held(keys, CAMERA_KEY_S | CAMERA_KEY_SHIFT_E);
  float zoom;
  if (zoom_in && zoom_out) {
    camera.speed_forward = 0.0f;
    zoom = 0.0f;
  } else if (zoom_in) {
    camera.speed_forward = -0.5f;
    zoom = -s;
  } else if (zoom_out) {
    camera.speed_forward = 0.5f;
    zoom = s;
  } else {
    zoom = 2.0f * s * camera.speed_forward;
  }
  // Turn.
  const bool turn_left = held(keys, CAMERA_KEY_A | CAMERA_KEY_SHIFT_A);
  const bool turn_right = held(keys, CAMERA_KEY_D | CAMERA_KEY_SHIFT_D);
  if (turn_left && turn_right) {
    camera.speed_yaw = 0.0f;
  } else if (turn_left) {
    camera.speed_yaw = 2.0f;
  } else if (turn_right) {
    camera.speed_yaw = -2.0f;
  }
  // Height.
  const bool rise = held(keys, CAMERA_KEY_Q | CAMERA_KEY_SHIFT_W);
  const bool sink = held(keys, CAMERA_KEY_E | CAMERA_KEY_SHIFT_S);
  float h;
  if (rise && sink) {
    h = 0.0f;
  } else if (rise) {
    h = 0.5f;
  } else if (sink) {
    h = -0.5f;
  } else {
    h = camera.speed_vertical;
  }
  // Within one unit of a limit the motion slows down towards it.
  float fz = 1.0f;
  if (camera.speed_forward < 0.0f && camera.distance - SHOP_MIN_DISTANCE < 1.0f) {
    fz = camera.distance - SHOP_MIN_DISTANCE;
  } else if (camera.speed_forward > 0.0f && SHOP_MAX_DISTANCE - camera.distance < 1.0f) {
    fz = SHOP_MAX_DISTANCE - camera.distance;
  }
  float fh = 1.0f;
  if (h < 0.0f && camera.height_offset - low < 1.0f) {
    fh = camera.height_offset - low;
  } else if (h > 0.0f && high - camera.height_offset < 1.0f) {
    fh = high - camera.height_offset;
  }
  // Move, keeping distance and height within their limits.
  camera.yaw = wrap_once(camera.yaw + turn * camera.speed_yaw);
  camera.distance = clampf(camera.distance + fz * zoom, SHOP_MIN_DISTANCE, SHOP_MAX_DISTANCE);
  camera.height_offset = clamp_shop_height(camera.height_offset + h * s * fh);
  // The speeds die away when the keys are let go.
  camera.speed_vertical = h;
  const float decay = std::pow(0.7f, k);
  camera.speed_yaw *= decay;
  camera.speed_forward *= decay;
  camera.speed_vertical *= decay;
}

// ---- mouse drags ----

void orbit_camera_mouse(int button, int dx, int dy) {
  camera.yaw = wrap_once(camera.yaw + 0.2f * static_cast<float>(dx));
  if (button == 1) {
    camera.distance += 0.01f * static_cast<float>(dy);
    if (camera.distance < ORBIT_MIN_DISTANCE) camera.distance = ORBIT_MIN_DISTANCE;
  } else if (button == 2) {
    camera.height_offset = clampf(camera.height_offset - 0.01f * static_cast<float>(dy),
                                  ORBIT_MIN_HEIGHT_OFFSET, ORBIT_MAX_HEIGHT_OFFSET);
  }
  smartcam_off();
  place_orbit_eye();
}

void free_camera_mouse(int dx, int dy) {
  camera.yaw = wrap_once(camera.yaw + 0.2f * static_cast<float>(dx));
  camera.pitch = clampf(camera.pitch - 0.2f * static_cast<float>(dy), -PITCH_LIMIT, PITCH_LIMIT);
}

void free_orbit_camera_mouse(int button, int dx, int dy) {
  camera.yaw = wrap_once(camera.yaw + 0.2f * static_cast<float>(dx));
  if (button == 1) {
    camera.distance = clampf(camera.distance + 0.01f * static_cast<float>(dy),
                             FREE_ORBIT_MIN_DISTANCE, FREE_ORBIT_MAX_DISTANCE);
  } else if (button == 2) {
    camera.pitch =
        clampf(camera.pitch - 0.2f * static_cast<float>(dy), -PITCH_LIMIT, PITCH_LIMIT);
  }
}

void shop_camera_mouse(int button, int dx, int dy) {
  camera.yaw = wrap_once(camera.yaw + 0.2f * static_cast<float>(dx));
  if (button == 1) {
    float f = 1.0f;
    if (dy < 0 && camera.distance - SHOP_MIN_DISTANCE < 1.0f) {
      f = camera.distance - SHOP_MIN_DISTANCE;
    } else if (dy > 0 && SHOP_MAX_DISTANCE - camera.distance < 1.0f) {
      f = SHOP_MAX_DISTANCE - camera.distance;
    }
    camera.distance = clampf(camera.distance + 0.01f * static_cast<float>(dy) * f,
                             SHOP_MIN_DISTANCE, SHOP_MAX_DISTANCE);
  } else if (button == 2) {
    float f = 1.0f;
    if (dy > 0 && camera.height_offset - shop_low() < 1.0f) {
      f = camera.height_offset - shop_low();
    } else if (dy < 0 && shop_high() - camera.height_offset < 1.0f) {
      f = shop_high() - camera.height_offset;
    }
    camera.height_offset =
        clamp_shop_height(camera.height_offset - 0.005f * static_cast<float>(dy) * f);
  }
}

// ---- placements ----

void update_free_camera_view() {
  if (camera.eye[2] < FREE_MIN_EYE_Z) camera.eye[2] = FREE_MIN_EYE_Z;
  if (camera.target_changed) {
    camera.target_changed = false;
  } else {
    float v[3];
    view_direction(v);
    for (int i = 0; i < 3; i++) camera.target[i] = camera.eye[i] + v[i];
  }
  store_view_dir();
  // A target placed from outside on the eye gives no view: the side and up vectors
  // are taken from the view the yaw and pitch describe instead.
  float dir[3];
  copy3(dir, camera.view_dir);
  if (dir[0] == 0.0f && dir[1] == 0.0f && dir[2] == 0.0f) view_direction(dir);
  compute_side_dir(dir);
  // dir and side_dir are perpendicular with side_dir a unit vector, so the cross
  // product only vanishes for an empty dir, which was replaced above.
  const float up[3] = {dir[1] * camera.side_dir[2] - dir[2] * camera.side_dir[1],
                       dir[2] * camera.side_dir[0] - dir[0] * camera.side_dir[2],
                       dir[0] * camera.side_dir[1] - dir[1] * camera.side_dir[0]};
  const float length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  if (length > 0.0f && std::isfinite(length)) {
    for (int i = 0; i < 3; i++) camera.up_dir[i] = up[i] / length;
  }
}

void place_free_orbit_eye() {
  float v[3];
  view_direction(v);
  for (int i = 0; i < 3; i++) camera.eye[i] = camera.target[i] - camera.distance * v[i];
}

void place_shop_camera() {
  const float yaw = radians(camera.yaw);
  const float c = camera.distance * std::cos(radians(camera.pitch));
  camera.eye[0] = camera.shop_centre[0] + c * std::sin(yaw);
  camera.eye[1] = camera.shop_centre[1] + c * std::cos(yaw);
  const float r = camera.distance * camera.shop_offset_factor;
  camera.target[0] = camera.shop_centre[0] + r * std::cos(yaw);
  camera.target[1] = camera.shop_centre[1] - r * std::sin(yaw);
  camera.eye[2] = camera.target[2] = camera.base_height + camera.height_offset;
}

// ---- mode changes ----

void select_default_camera() {
  if (camera.mode == CAMERA_MODE_ORBIT) return;
  reset_orbit_camera();
  camera.mode = CAMERA_MODE_ORBIT;
  end_playback();
  set_field_of_view(CAMERA_FOV_DEFAULT);
  update_camera_focus(get_game_state(), 0.97f);
  say("Default Camera enabled");
}

void select_free_camera() {
  if (camera.mode == CAMERA_MODE_FREE) return;
  set_camera_target(camera.target);
  camera.mode = CAMERA_MODE_FREE;
  end_playback();
  set_field_of_view(CAMERA_FOV_DEFAULT);
  say("Free Camera enabled, use W/S/A/D/Q/E + SHIFT to control");
}

void toggle_free_orbit_camera() {
  if (camera.mode == CAMERA_MODE_FREE_ORBIT) {
    camera.mode = CAMERA_MODE_FREE_ORBIT_MARKED;
    end_playback();
  } else if (camera.mode == CAMERA_MODE_FREE_ORBIT_MARKED) {
    camera.mode = CAMERA_MODE_FREE_ORBIT;
    end_playback();
  } else {
    set_camera_target(camera.target);
    camera.mode = CAMERA_MODE_FREE_ORBIT;
    set_field_of_view(CAMERA_FOV_DEFAULT);
    say("Free Orbital Camera enabled, use W/S/A/D/Q/E + SHIFT to control");
    end_playback();
  }
}

void select_kelm_camera() {
  if (camera.mode == CAMERA_MODE_KELM) return;
  camera.mode = CAMERA_MODE_KELM;
  end_playback();
  set_field_of_view(CAMERA_FOV_HEAD);
  say("Kelm Camera enabled");
}

void select_ziz_camera() {
  if (camera.mode == CAMERA_MODE_ZIZ) return;
  camera.mode = CAMERA_MODE_ZIZ;
  end_playback();
  set_field_of_view(CAMERA_FOV_HEAD);
  say("Ziz Camera enabled");
}

void toggle_camera_playback() {
  if (camera.free_cam_state == FREE_CAM_PLAYING) {
    camera.free_cam_state = 0;
  } else {
    camera.mode = CAMERA_MODE_ORBIT;
    camera.free_cam_state = FREE_CAM_PLAYING;
  }
  set_field_of_view(CAMERA_FOV_DEFAULT);
  say(free_cam_status_text());
}

void reset_free_camera_view() {
  if (camera.mode != CAMERA_MODE_FREE && camera.mode != CAMERA_MODE_FREE_ORBIT &&
      camera.mode != CAMERA_MODE_FREE_ORBIT_MARKED) {
    return;
  }
  set_camera_target(camera.target);
  set_camera_position(camera.eye);
}

void script_set_camera_mode(int m) {
  camera.mode = m >= CAMERA_MODE_ORBIT && m <= CAMERA_MODE_FREE ? m : CAMERA_MODE_ORBIT;
}

void script_reset_camera(float factor) {
  camera.mode = CAMERA_MODE_ORBIT;
  set_field_of_view(CAMERA_FOV_DEFAULT);
  // Not a number fails both tests and counts as 0: the view stays.
  if (!(factor >= 0.0f)) factor = 0.0f;
  if (factor > 1.0f) factor = 1.0f;
  if (camera.yaw != 45.0f) camera.yaw += (45.0f - camera.yaw) * factor;
  if (camera.distance != 4.5f) camera.distance += (4.5f - camera.distance) * factor;
  if (camera.height_offset != 1.0f) camera.height_offset += (1.0f - camera.height_offset) * factor;
}

void script_start_shop_camera(float angle) {
  camera.mode = CAMERA_MODE_SHOP;
  start_shop_camera(angle);
}

void enter_game_screen_camera() {
  reset_orbit_camera();
  camera.mode = CAMERA_MODE_ORBIT;
  set_field_of_view(CAMERA_FOV_DEFAULT);
}

void enter_tutorial_camera() {
  camera.mode = CAMERA_MODE_ORBIT;
  set_field_of_view(CAMERA_FOV_DEFAULT);
}

void editor_free_camera() {
  set_camera_target(camera.target);
  camera.mode = CAMERA_MODE_FREE;
  set_field_of_view(CAMERA_FOV_DEFAULT);
}

void editor_normal_camera() {
  reset_orbit_camera();
  camera.mode = CAMERA_MODE_ORBIT;
  set_field_of_view(CAMERA_FOV_DEFAULT);
  update_camera_focus(get_game_state(), 0.97f);
}

void select_playback_camera() { camera.mode = CAMERA_MODE_ORBIT; }

// ---- smart focus ----

namespace {

constexpr int BODY_HEAD = 0;
constexpr int BODY_CHEST = 2;
constexpr int BODY_STOMACH = 3;
// Chests further apart than this: offline, the camera keeps to the controlled
// fighter instead of the middle of the fight.
constexpr float FOCUS_SPLIT_DISTANCE = 7.0f;
constexpr float FOCUS_MIN_BASE_HEIGHT = 1.1f;
constexpr double FOCUS_TARGET_DROP = 0.5;
constexpr float ZOOM_MIN_DISTANCE = 0.1f;
constexpr float ZOOM_MIN_SPEED = -0.1f;
constexpr double SCREEN_BOUNDS_START_MIN = 10000000.0;
constexpr float RESET_VIEW_DISTANCE = 4.5f;

struct FocusState {
  double focus_memory[3];  // the focus point of the previous call, after smoothing
  float smart_zoom_distance;
  bool smart_zoom_distance_set;  // taken from the orbit distance the first time
  float smart_zoom_speed;
};

FocusState focus = {};

const char *const FREE_CAM_STATUS_TEXTS[] = {
    "free-cam disabled",
    "recording will start next rewind",
    "recording camera movements",
    "playing camera movements",
};

// A fighter's body position, or false when the fighter or its body is not built.
bool body_position(int fighter, int body, double out[3]) {
  const Player *p = get_player(fighter);
  if (!p || !p->body[body]) return false;
  const dReal *pos = dBodyGetPosition(p->body[body]);
  for (int i = 0; i < 3; i++) out[i] = pos[i];
  return true;
}

// The mean of one body over every fighter; false when no fighter has it.
bool mean_body_position(int count, int body, double out[3]) {
  double sum[3] = {0.0, 0.0, 0.0};
  int found = 0;
  for (int f = 0; f < count; f++) {
    double pos[3];
    if (!body_position(f, body, pos)) continue;
    for (int i = 0; i < 3; i++) sum[i] += pos[i];
    found++;
  }
  if (found == 0) return false;
  for (int i = 0; i < 3; i++) out[i] = sum[i] / found;
  return true;
}

// The fighter the camera keeps to: none for an online spectator, else the
// controlled fighter (none when there is no such fighter).
int focus_fighter(int count) {
  const LocalState *local = get_local_state();
  if (local->game_type == GAME_TYPE_ONLINE && local->own_fighter == -1) return -1;
  const int f = local->selected_player;
  return f >= 0 && f < count ? f : -1;
}

// Where the fighters are, before smoothing; false when no fighter is built (the
// focus then stays where it was).
bool fighters_focus_point(int count, double p[3]) {
  const int f = focus_fighter(count);
  if (f < 0) return mean_body_position(count, BODY_STOMACH, p);
  if (get_local_state()->game_type == GAME_TYPE_ONLINE) return body_position(f, BODY_CHEST, p);
  double c0[3];
  double c1[3];
  bool apart = false;
  if (count >= 2 && body_position(0, BODY_CHEST, c0) && body_position(1, BODY_CHEST, c1)) {
    const double dx = c0[0] - c1[0], dy = c0[1] - c1[1], dz = c0[2] - c1[2];
    apart = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz)) > FOCUS_SPLIT_DISTANCE;
  }
  if (apart) return body_position(f, BODY_CHEST, p);
  return mean_body_position(count, BODY_CHEST, p);
}

// Thresholds are whole pixels of the window, scaled from an 800 x 600 one.
float screen_threshold(int size, int pixels, int reference) {
  return static_cast<float>(static_cast<long long>(size) * pixels / reference);
}

// The larger distance of the box's two edges from the centre, each truncated.
long long edge_distance(double low, double high, int centre) {
  const long long a = std::llabs(static_cast<long long>(high - centre));
  const long long b = std::llabs(static_cast<long long>(low - centre));
  return a > b ? a : b;
}

// A frame with a body near an edge of the picture zooms out (a stopped or
// receding zoom turns round at once); one with everything near the middle zooms
// in ever faster; otherwise the zoom eases off.
float zoom_speed_for(float v, long long ex, long long ey, int w, int h) {
  const float fx = static_cast<float>(ex);
  const float fy = static_cast<float>(ey);
  auto push_out = [&v](float far_edge, float near_edge, float value) {
    if (v < 0.0f) v += 0.005f;
    if (value > far_edge) {
      v = v < 0.0f ? 0.005f : v + 0.005f;
    } else if (value > near_edge) {
      v = v < 0.0f ? 0.003f : v + 0.003f;
    }
  };
  if (fx > screen_threshold(w, 280, 800)) {
    push_out(screen_threshold(w, 450, 800), screen_threshold(w, 380, 800), fx);
  } else if (fy > screen_threshold(h, 170, 600)) {
    push_out(screen_threshold(h, 350, 600), screen_threshold(h, 250, 600), fy);
  } else if (fx < screen_threshold(w, 180, 800) && fy < screen_threshold(h, 110, 600)) {
    v -= 0.005f;
  } else {
    v *= 0.6f;
  }
  return v;
}

void smart_zoom() {
  double max_x, min_x, max_y, min_y;
  fighters_screen_bounds(nullptr, &max_x, &min_x, &max_y, &min_y);
  const int w = option_value(OPTION_WIDTH);
  const int h = option_value(OPTION_HEIGHT);
  const long long ex = edge_distance(min_x, max_x, w / 2);
  const long long ey = edge_distance(min_y, max_y, h / 2);

  float v = zoom_speed_for(focus.smart_zoom_speed, ex, ey, w, h);
  if (v < ZOOM_MIN_SPEED) v = ZOOM_MIN_SPEED;
  const float d = focus.smart_zoom_distance + v;
  if (d < ZOOM_MIN_DISTANCE) {
    focus.smart_zoom_distance = ZOOM_MIN_DISTANCE;
    v = 0.0f;
  } else {
    focus.smart_zoom_distance = d;
  }
  focus.smart_zoom_speed = v;

  if (camera.view_reset) {
    camera.view_reset = false;
    const long long e = std::llabs(static_cast<long long>(get_rules()->engagedistance));
    focus.smart_zoom_distance = e <= 100 ? 5.0f : 6.5f + static_cast<float>(e / 200);
    focus.smart_zoom_speed = 0.0f;
  }
  set_orbit_distance(focus.smart_zoom_distance);
}

// Modes other than 0 place the camera without the fighters' focus; true when
// the mode did (mode 0 goes on to the focus).
bool place_camera_for_mode(int count) {
  switch (camera.mode) {
    case CAMERA_MODE_KELM:
    case CAMERA_MODE_ZIZ: {
      const int eye_fighter = camera.mode == CAMERA_MODE_KELM ? 0 : 1;
      double target[3];
      double eye[3];
      if (count >= 2 && body_position(1 - eye_fighter, BODY_HEAD, target) &&
          body_position(eye_fighter, BODY_HEAD, eye)) {
        set_orbit_target_d(target);
        const float e[3] = {static_cast<float>(eye[0]), static_cast<float>(eye[1]),
                            static_cast<float>(eye[2])};
        set_camera_eye(e);
      }
      return true;
    }
    case CAMERA_MODE_FREE: update_free_camera_view(); return true;
    case CAMERA_MODE_FREE_ORBIT:
    case CAMERA_MODE_FREE_ORBIT_MARKED: place_free_orbit_eye(); return true;
    case CAMERA_MODE_SHOP: place_shop_camera(); return true;
    case CAMERA_MODE_ORBIT: return false;
    default: return true;
  }
}

}  // namespace

static void reset_focus_state() { focus = {}; }

const char *free_cam_status_text() {
  const int state = camera.free_cam_state;
  return state >= 1 && state <= 3 ? FREE_CAM_STATUS_TEXTS[state] : FREE_CAM_STATUS_TEXTS[0];
}

void fighters_screen_bounds(int *count, double *max_x, double *min_x, double *max_y,
                            double *min_y) {
  int fighters = get_game_state()->num_players;
  if (fighters < 0) fighters = 0;
  if (fighters > MAX_PLAYERS) fighters = MAX_PLAYERS;
  if (count) *count = fighters;
  double box[4] = {0.0, SCREEN_BOUNDS_START_MIN, 0.0, SCREEN_BOUNDS_START_MIN};
  for (int f = 0; f < fighters; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      double pos[3];
      if (!body_position(f, b, pos)) continue;
      double screen[3];
      render_project_to_screen(screen, static_cast<float>(pos[0]), static_cast<float>(pos[1]),
                               static_cast<float>(pos[2]));
      if (screen[0] > box[0]) box[0] = screen[0];
      if (screen[0] < box[1]) box[1] = screen[0];
      if (screen[1] > box[2]) box[2] = screen[1];
      if (screen[1] < box[3]) box[3] = screen[1];
    }
  }
  if (max_x) *max_x = box[0];
  if (min_x) *min_x = box[1];
  if (max_y) *max_y = box[2];
  if (min_y) *min_y = box[3];
}

void update_camera_focus(GameState *state, float factor) {
  if (!state) state = get_game_state();
  double s = option_value(OPTION_SMOOTHCAM) == 0 ? 0.0 : factor;
  // Fighters beyond the records that exist are never read.
  int count = state->num_players;
  if (count < 0) count = 0;
  if (count > MAX_PLAYERS) count = MAX_PLAYERS;

  if (lua_hook_camera(get_lua_host()) != 0) return;

  if (camera.free_cam_state == FREE_CAM_PLAYING) {
    float target[3];
    float eye[3];
    if (camera_track_frame(state->match_frame, target, eye) == 0) {
      set_orbit_target(target);
      set_camera_eye(eye);
    }
    return;
  }

  if (place_camera_for_mode(count)) return;

  double p[3];
  if (!fighters_focus_point(count, p)) {
    for (int i = 0; i < 3; i++) p[i] = focus.focus_memory[i];
    s = 0.0;
  }
  for (int i = 0; i < 3; i++) {
    if (s != 0.0) p[i] -= (p[i] - focus.focus_memory[i]) * s;
    focus.focus_memory[i] = p[i];
  }

  if (!focus.smart_zoom_distance_set) {
    focus.smart_zoom_distance = camera.distance;
    focus.smart_zoom_distance_set = true;
  }
  // The zoom projects bodies through the renderer; without one (headless) there is
  // no picture to keep them in.
  if (option_value(OPTION_SMARTCAM) != 0 && get_local_state()->replay_mode != 0 &&
      active_renderer) {
    smart_zoom();
  }

  camera.base_height = static_cast<float>(p[2]);
  if (camera.base_height < FOCUS_MIN_BASE_HEIGHT) camera.base_height = FOCUS_MIN_BASE_HEIGHT;
  const double target[3] = {p[0], p[1], p[2] - FOCUS_TARGET_DROP};
  set_orbit_target_d(target);
}

void reset_camera_view_to(float angle, float fallback_distance) {
  camera.view_reset = true;
  const int e = get_rules()->engagedistance;
  const float distance = e >= 401 && e <= 690 ? static_cast<float>(0.014 * e) : fallback_distance;
  // The orbit takes whole degrees; an angle that is not a number counts as 0.
  const int whole = std::isfinite(angle) && std::fabs(angle) < 1e6f ? static_cast<int>(angle) : 0;
  set_orbit(whole, 1.0f, distance);
  update_camera_focus(get_game_state(), 0.0f);
}

void reset_camera_view(float angle) { reset_camera_view_to(angle, RESET_VIEW_DISTANCE); }
