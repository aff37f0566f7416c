// The camera: the per-mode updates under the held keys and the mouse drags
// (headless), the placements, the eye and target the renderer looks along, the
// cases with no view direction, and the mode changes with their field of view and
// chat lines (these need a renderer, so they run under an X display).
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "support/chat_watch.h"
#include "sim/records.h"
#include "support/hook_tables.h"
#include "support/test_env.h"
#include "support/hook_probe.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Both fixtures' chat watchers write here. It sits at file scope because record_chat is handed
// over as a plain function with no way to carry a fixture pointer, so each SetUp has to empty it.
std::vector<std::pair<std::string, int>> chat_lines;

void record_chat(const char *text, int type) { chat_lines.emplace_back(text, type); }

double deg(double radians) { return radians * 180.0 / kPi; }
double rad(double degrees) { return degrees * kPi / 180.0; }

void set3(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Every float of the record, for the checks that nothing became NaN or infinite.
std::vector<float> all_floats(const CameraState &c) {
  // The fields are listed by hand: a float added to CameraState but not to this list or the array
  // list below would escape every finiteness check in the file.
  std::vector<float> v = {c.yaw,           c.pitch,          c.spare_angle, c.distance,
                          c.base_height,   c.height_offset,  c.speed_forward, c.speed_side,
                          c.speed_vertical, c.speed_tilt,    c.speed_yaw,   c.shop_offset_factor};
  // Each entry must point at exactly three floats, since the arrays decay to bare pointers here
  // and the insert copies three values without a length to check.
  for (const float *a : {c.eye, c.target, c.view_dir, c.side_dir, c.up_dir, c.shop_centre,
                         c.spare_pose_point, c.spare_pose_angles}) {
    v.insert(v.end(), a, a + 3);
  }
  return v;
}

// Reads the shared record through get_camera_state() rather than a fixture member, so it works
// from both fixtures. The label only tells the failing cases apart.
void expect_all_finite(const char *what) {
  for (float f : all_floats(*get_camera_state())) EXPECT_TRUE(std::isfinite(f)) << what;
}

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Headless: a fresh camera record, the options at their defaults, the chat recorded.
class CameraTest : public SimTest {
 protected:
  // The hook tables are kept before watch_chat installs the recorder, so that restore() brings
  // back the state from before the test. A frame_delta of 16 is one time unit for the orbit
  // camera: 80 gives t = 5 and 200 gives t = 12.5.
  void SetUp() override {
    SimTest::SetUp();
    reset_camera_state();
    reset_options();
    kept_.keep(chat_events, net_events, file_notice_hook);
    watch_chat(record_chat);
    chat_lines.clear();
    get_game_state()->frame_delta = 16;
    cam = get_camera_state();
  }
  void TearDown() override {
    kept_.restore();
    reset_options();
    reset_camera_state();
  }

  // Fetched once and then used across reset_camera_state() calls inside the tests, so it relies on
  // a reset refilling the same record instead of making a new one.
  CameraState *cam = nullptr;
  HookTables kept_;
};

// ---- default orbit camera ----

TEST_F(CameraTest, OrbitTurnWrapsOnceDecaysAndPlacesTheEye) {
  set_option(OPTION_SMARTCAM, 1);
  cam->yaw = 350.0f;
  set3(cam->target, 1.0f, 2.0f, 0.5f);
  get_game_state()->frame_delta = 80;  // t = 5

  update_orbit_camera(CAMERA_KEY_D);

  EXPECT_NEAR(cam->yaw, 5.0f, 1e-4);  // 350 + 1.5 x 5 x 2 = 365, wrapped
  EXPECT_NEAR(cam->speed_yaw, 0.65536f, 1e-6);  // 2 x 0.8^5
  EXPECT_EQ(option_value(OPTION_SMARTCAM), 1);
  // The orbit yaw is the bearing from the target to the eye, counted from +x towards +y, which is
  // why x takes the cosine and y the sine. The free cameras count their yaw differently: there 0
  // looks along +y.
  EXPECT_NEAR(cam->eye[0], 1.0f + 4.0f * std::cos(rad(5)), 1e-5);
  EXPECT_NEAR(cam->eye[1], 2.0f + 4.0f * std::sin(rad(5)), 1e-5);
  // The eye's height is the base height 2.1 plus the height offset, here 0. The target's own
  // height of 0.5 plays no part in it.
  EXPECT_FLOAT_EQ(cam->eye[2], 2.1f);
  EXPECT_FLOAT_EQ(cam->target[0], 1.0f);  // the focus moves the target, not the keys
}

// Zooming and raising, plain or shifted W and S, switch the option off, while turning leaves it
// on, and so does the pair Q and E.
TEST_F(CameraTest, OrbitZoomAndHeightKeysEndTheSmartCameraTurnKeysDoNot) {
  struct Case {
    int keys;
    int smartcam_after;
  };
  const Case cases[] = {
      {CAMERA_KEY_W, 0},       {CAMERA_KEY_S, 0},       {CAMERA_KEY_SHIFT_W, 0},
      {CAMERA_KEY_SHIFT_S, 0}, {CAMERA_KEY_A, 1},       {CAMERA_KEY_D, 1},
      {CAMERA_KEY_SHIFT_A, 1}, {CAMERA_KEY_SHIFT_D, 1}, {CAMERA_KEY_Q | CAMERA_KEY_E, 1},
  };
  for (const Case &c : cases) {
    // Set again for each case, because a case that ends the smart camera would otherwise leave 0
    // behind for the next one and hide a wrong result.
    set_option(OPTION_SMARTCAM, 1);
    update_orbit_camera(c.keys);
    EXPECT_EQ(option_value(OPTION_SMARTCAM), c.smartcam_after) << "keys 0x" << std::hex << c.keys;
  }
}

// The speeds start away from zero, so a mere decay would leave a remainder and fail the exact
// comparison with 0. The unchanged distance of 4 also shows that the speed is cleared before it is
// applied, not after.
TEST_F(CameraTest, OrbitBothKeysOfAPairStopAtOnce) {
  cam->speed_forward = 0.8f;
  cam->speed_tilt = -0.6f;
  cam->speed_yaw = 1.5f;
  update_orbit_camera(CAMERA_KEY_W | CAMERA_KEY_S);
  EXPECT_EQ(cam->speed_forward, 0.0f);
  EXPECT_FLOAT_EQ(cam->distance, 4.0f);
  update_orbit_camera(CAMERA_KEY_SHIFT_W | CAMERA_KEY_SHIFT_S);
  EXPECT_EQ(cam->speed_tilt, 0.0f);
  update_orbit_camera(CAMERA_KEY_A | CAMERA_KEY_D);
  EXPECT_EQ(cam->speed_yaw, 0.0f);
}

// The step is not capped for a slow frame: 100 - 1.5 x 12.5 x 2 = 62.5. The decay takes the same
// fractional t as its exponent, so it has to be a power and not a count of repeated
// multiplications.
TEST_F(CameraTest, OrbitLongFrameTurnsFarAndDecaysByItsLength) {
  cam->yaw = 100.0f;
  get_game_state()->frame_delta = 200;  // t = 12.5
  update_orbit_camera(CAMERA_KEY_A);
  EXPECT_NEAR(cam->yaw, 62.5f, 1e-4);
  EXPECT_NEAR(cam->speed_yaw, -2.0 * std::pow(0.8, 12.5), 1e-6);
}

// Each start value lies 0.05 inside its limit and the long frame makes a step far larger than
// that, so an unclamped result would be well outside: 0.35 - 2 for the distance, 2.45 + 1 and
// -0.95 - 1 for the offset.
TEST_F(CameraTest, OrbitLimitsDistanceAndHeightOffset) {
  cam->distance = 0.35f;
  cam->height_offset = 2.45f;
  get_game_state()->frame_delta = 160;  // t = 10
  update_orbit_camera(CAMERA_KEY_W);    // distance - 2
  EXPECT_FLOAT_EQ(cam->distance, 0.3f);
  update_orbit_camera(CAMERA_KEY_SHIFT_W);  // offset + 1
  EXPECT_FLOAT_EQ(cam->height_offset, 2.5f);
  cam->height_offset = -0.95f;
  // Clears what the preceding Shift+W left in the tilt speed, so that the downward step depends on
  // the Shift+S key alone.
  cam->speed_tilt = 0.0f;
  update_orbit_camera(CAMERA_KEY_SHIFT_S);
  EXPECT_FLOAT_EQ(cam->height_offset, -1.0f);
  EXPECT_FLOAT_EQ(cam->eye[2], 2.1f - 1.0f);
}

// The first argument selects the drag: 1 turns and zooms, 2 raises. Turning takes 0.2 degrees per
// unit of motion, and zoom and height take 0.01 per unit, so 50 units move the distance from 4 to
// 4.5 and -100 units raise the offset by 1.
TEST_F(CameraTest, OrbitDragTurnsZoomsRaisesAndEndsTheSmartCamera) {
  set_option(OPTION_SMARTCAM, 1);
  cam->yaw = 100.0f;
  orbit_camera_mouse(1, -3000, 0);
  EXPECT_FLOAT_EQ(cam->yaw, -140.0f);  // 100 - 600 = -500, wrapped once only
  EXPECT_EQ(option_value(OPTION_SMARTCAM), 0);

  // With yaw 0 the eye lies straight along +x from the target, so the final check of eye x reads
  // the clamped distance directly.
  cam->yaw = 0.0f;
  orbit_camera_mouse(1, 0, 50);
  EXPECT_FLOAT_EQ(cam->distance, 4.5f);
  orbit_camera_mouse(1, 0, -1000);
  EXPECT_FLOAT_EQ(cam->distance, 0.3f);
  orbit_camera_mouse(2, 0, -100);
  EXPECT_FLOAT_EQ(cam->height_offset, 1.0f);
  orbit_camera_mouse(2, 0, -1000);
  EXPECT_FLOAT_EQ(cam->height_offset, 2.5f);
  EXPECT_FLOAT_EQ(cam->eye[0], 0.3f);
  EXPECT_FLOAT_EQ(cam->eye[2], 2.1f + 2.5f);
}

// ---- free camera ----

TEST_F(CameraTest, FreeCameraFliesAlongTheViewSideAndUpVectors) {
  // Yaw 0, pitch 0 looks along +y; at 30 frames a second a step is 0.2.
  struct Case {
    int keys;
    float dx, dy, dz;
  };
  const Case cases[] = {
      {CAMERA_KEY_W, 0, 0.2f, 0},        {CAMERA_KEY_S, 0, -0.2f, 0},
      {CAMERA_KEY_A, -0.2f, 0, 0},       {CAMERA_KEY_D, 0.2f, 0, 0},
      {CAMERA_KEY_Q, 0, 0, 0.2f},        {CAMERA_KEY_E, 0, 0, -0.2f},
      {CAMERA_KEY_SHIFT_Q, 0, 0, 0.2f},  {CAMERA_KEY_SHIFT_E, 0, 0, -0.2f},
      {CAMERA_KEY_W | CAMERA_KEY_S, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // A fresh record for every case, because the speed left by the previous key would otherwise
    // add its own motion to this one.
    reset_camera_state();
    cam->mode = CAMERA_MODE_FREE;
    // One unit up leaves room for the downward keys: a step of 0.2 ends at 0.8, well above the
    // floor height of 0.3 that would otherwise hold the eye.
    set3(cam->eye, 0.0f, 0.0f, 1.0f);
    update_free_camera(c.keys);
    EXPECT_NEAR(cam->eye[0], c.dx, 1e-6) << "keys 0x" << std::hex << c.keys;
    EXPECT_NEAR(cam->eye[1], c.dy, 1e-6) << "keys 0x" << std::hex << c.keys;
    EXPECT_NEAR(cam->eye[2], 1.0f + c.dz, 1e-6) << "keys 0x" << std::hex << c.keys;
    // The target travels with the eye, one unit ahead of where the view began.
    EXPECT_NEAR(cam->target[1] - cam->eye[1], 1.0f, 1e-6);
  }
}

// At 30 frames a second a step is twice as long and the decay factor applies twice: the turn is 2
// x 1.5 = 3, and the speeds fall to 0.7 x 0.7 = 0.49 and 0.8 x 0.8 = 0.64. At 60 frames one step
// of 1.5 and one decay remain.
TEST_F(CameraTest, FreeCameraTurnsTiltsAndDecaysDoubleAtThirtyFrames) {
  set_option(OPTION_FRAMERATE, 30);
  update_free_camera(CAMERA_KEY_SHIFT_D | CAMERA_KEY_W);
  EXPECT_FLOAT_EQ(cam->yaw, 3.0f);
  EXPECT_FLOAT_EQ(cam->speed_yaw, 0.49f);
  EXPECT_FLOAT_EQ(cam->speed_forward, 0.64f);

  reset_camera_state();
  set_option(OPTION_FRAMERATE, 60);
  update_free_camera(CAMERA_KEY_SHIFT_W);
  EXPECT_FLOAT_EQ(cam->pitch, 1.5f);
  EXPECT_FLOAT_EQ(cam->speed_tilt, 0.6f);

  // The leftover tilt speed of 0.6 would carry the pitch only to 79 + 0.9 = 79.9. It reaches the
  // limit of 80 because the held key brings the speed up again first.
  cam->pitch = 79.0f;
  update_free_camera(CAMERA_KEY_SHIFT_W);
  EXPECT_FLOAT_EQ(cam->pitch, 80.0f);
}

// A target set from outside raises target_changed, and the next view update then uses that target
// instead of deriving one from yaw and pitch. The same update clears the flag, so the one after it
// goes back to the angles and the placed target is lost.
TEST_F(CameraTest, FreeCameraViewKeepsATargetPlacedFromOutsideOnce) {
  cam->mode = CAMERA_MODE_FREE;
  set3(cam->eye, 0.0f, 0.0f, 1.0f);
  const float placed[3] = {5.0f, 5.0f, 1.0f};
  set_orbit_target(placed);
  set3(cam->eye, 0.0f, 0.0f, 1.0f);  // the orbit placement moved it; put it back

  update_free_camera_view();
  EXPECT_FLOAT_EQ(cam->target[0], 5.0f);
  EXPECT_FLOAT_EQ(cam->target[1], 5.0f);
  // The stored view vector is the plain difference (5, 5, 0), not a unit vector. The side vector
  // is (y, -x) of it divided by its horizontal length, giving 0.707 and -0.707.
  EXPECT_FLOAT_EQ(cam->view_dir[0], 5.0f);
  EXPECT_NEAR(cam->side_dir[0], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(cam->side_dir[1], -std::sqrt(0.5f), 1e-6);
  EXPECT_FALSE(cam->target_changed);

  update_free_camera_view();  // yaw and pitch were left alone: 0, 0
  EXPECT_FLOAT_EQ(cam->target[0], 0.0f);
  EXPECT_FLOAT_EQ(cam->target[1], 1.0f);
  EXPECT_FLOAT_EQ(cam->up_dir[2], -1.0f);  // down for a level view
}

TEST_F(CameraTest, FreeCameraEyeStaysAboveTheFloor) {
  set3(cam->eye, 0.0f, 0.0f, 0.1f);
  update_free_camera_view();
  EXPECT_FLOAT_EQ(cam->eye[2], 0.3f);
}

// 359 + 15 x 0.2 = 362, which wraps to 2. Dragging up, a negative second argument, raises the
// pitch, and it stops at 80 either way instead of wrapping, so a drag cannot turn the view over
// the vertical.
TEST_F(CameraTest, FreeDragTurnsWrapsOnceAndHoldsThePitch) {
  cam->yaw = 359.0f;
  free_camera_mouse(15, 0);
  EXPECT_NEAR(cam->yaw, 2.0f, 1e-4);
  free_camera_mouse(0, -1000);
  EXPECT_FLOAT_EQ(cam->pitch, 80.0f);
  free_camera_mouse(0, 1000);
  EXPECT_FLOAT_EQ(cam->pitch, -80.0f);
}

// ---- free orbital camera ----

TEST_F(CameraTest, FreeOrbitFliesTheCentreByDoubleStepsAtThirtyFrames) {
  set_option(OPTION_FRAMERATE, 30);
  cam->mode = CAMERA_MODE_FREE_ORBIT;
  set3(cam->target, 0.0f, 0.0f, 1.0f);
  set3(cam->eye, 0.0f, -4.0f, 1.0f);
  update_free_orbit_camera(CAMERA_KEY_W);
  EXPECT_NEAR(cam->target[1], 0.05f, 1e-6);
  // The eye is carried along by the same 0.05 as the centre. Putting it at the right distance and
  // angle is a separate step, place_free_orbit_eye, which this update does not perform.
  EXPECT_NEAR(cam->eye[1], -4.0f + 0.05f, 1e-6);
  EXPECT_FLOAT_EQ(cam->speed_forward, 0.49f);

  reset_camera_state();
  set_option(OPTION_FRAMERATE, 60);
  set3(cam->eye, 0.0f, 0.0f, 1.0f);
  update_free_orbit_camera(CAMERA_KEY_A);  // left of heading +y is -x
  // At 60 frames the step is 0.025 and the speed decays once to 0.7, half the step and one decay
  // fewer than the 0.05 and 0.49 above.
  EXPECT_NEAR(cam->target[0], -0.025f, 1e-6);
  EXPECT_FLOAT_EQ(cam->speed_side, 0.7f);
}

// One press moves the distance by 0.1 and the result is held between 0.5 and 15. The last case
// presses nothing: a distance put out of range from elsewhere is pulled back even without a key.
TEST_F(CameraTest, FreeOrbitDistanceStepsAreClamped) {
  struct Case {
    float distance;
    int keys;
    float expected;
  };
  const Case cases[] = {
      {14.95f, CAMERA_KEY_SHIFT_E, 15.0f},
      {4.0f, CAMERA_KEY_SHIFT_E, 4.1f},
      {4.0f, CAMERA_KEY_SHIFT_Q, 3.9f},
      {0.55f, CAMERA_KEY_SHIFT_Q, 0.5f},
      {4.0f, CAMERA_KEY_SHIFT_Q | CAMERA_KEY_SHIFT_E, 4.0f},
      {20.0f, 0, 15.0f},
  };
  for (const Case &c : cases) {
    cam->distance = c.distance;
    set3(cam->eye, 0.0f, 0.0f, 1.0f);
    update_free_orbit_camera(c.keys);
    EXPECT_NEAR(cam->distance, c.expected, 1e-5) << c.distance << " keys 0x" << std::hex << c.keys;
  }
}

// An eye under the floor is lifted to 0.31 and the pitch is set to match: asin((1 - 0.31) / 2) is
// about 20.2 degrees. Without the new pitch the placement that follows would work from the old
// angle and the lift would be lost. With it, the eye lands at 1 - 2 x 0.345 = 0.31 again.
TEST_F(CameraTest, FreeOrbitEyeBelowTheFloorTiltsTheViewToStayThere) {
  cam->mode = CAMERA_MODE_FREE_ORBIT;
  set3(cam->target, 0.0f, 0.0f, 1.0f);
  set3(cam->eye, 0.0f, -1.0f, 0.25f);
  cam->distance = 2.0f;
  update_free_orbit_camera(0);
  EXPECT_FLOAT_EQ(cam->eye[2], 0.31f);
  EXPECT_NEAR(cam->pitch, deg(std::asin((1.0 - 0.31) / 2.0)), 1e-4);
  place_free_orbit_eye();
  EXPECT_NEAR(cam->eye[2], 0.31f, 1e-5);
  EXPECT_NEAR(cam->eye[1], -2.0 * std::cos(std::asin(0.69 / 2.0)), 1e-5);

  // A centre below the floor is raised to it.
  set3(cam->target, 0.0f, 0.0f, 0.1f);
  set3(cam->eye, 0.0f, -2.0f, 1.0f);
  update_free_orbit_camera(0);
  EXPECT_FLOAT_EQ(cam->target[2], 0.3f);
}

// The eye is last frame's placement, not yet placed at this frame's distance: a
// low eye under a high centre asks for the sine of more than 90 degrees.
TEST_F(CameraTest, FreeOrbitFloorWithNoReachableTiltStaysANumber) {
  // The sine asked for is (5 - 0.31) / 0.5 = 9.38, for which asin has no real answer and returns
  // NaN. The pitch has to end at its limit of 80 instead.
  set3(cam->target, 0.0f, 0.0f, 5.0f);
  set3(cam->eye, 0.0f, -0.5f, 0.1f);
  cam->distance = 0.5f;
  update_free_orbit_camera(0);
  EXPECT_FLOAT_EQ(cam->pitch, 80.0f);
  set3(cam->target, 0.0f, 0.0f, -4.0f);  // the other side: centre far below
  set3(cam->eye, 0.0f, -0.5f, 0.1f);
  // The result of -80 depends on the order of steps: the tilt is taken while the centre is still
  // at -4, a ratio of (-4 - 0.31) / 0.5 = -8.62. Had the centre been raised to 0.3 first, the
  // ratio would be -0.02 and the pitch only about -1 degree.
  update_free_orbit_camera(0);
  EXPECT_FLOAT_EQ(cam->pitch, -80.0f);
  place_free_orbit_eye();
  expect_all_finite("free orbit floor");
}

// Button 1 turns and zooms: 50 x 0.2 = 10 degrees and 100 x 0.01 = 1 unit. With button 2 the
// vertical motion goes to the pitch at 0.2 degrees per unit, and the distance must stay as it was.
TEST_F(CameraTest, FreeOrbitDragTurnsZoomsAndTilts) {
  free_orbit_camera_mouse(1, 50, 100);
  EXPECT_FLOAT_EQ(cam->yaw, 10.0f);
  EXPECT_FLOAT_EQ(cam->distance, 5.0f);
  free_orbit_camera_mouse(1, 0, 100000);
  EXPECT_FLOAT_EQ(cam->distance, 15.0f);
  free_orbit_camera_mouse(2, 0, 100);
  EXPECT_FLOAT_EQ(cam->pitch, -20.0f);
  EXPECT_FLOAT_EQ(cam->distance, 15.0f);
}

// The eye is the centre minus the view direction times the distance. Looking down by 30 degrees
// therefore puts it above the centre, at z = 1 + 2 x 0.5 = 2, and at x = 1 - 2 x 0.866 = -0.732.
TEST_F(CameraTest, FreeOrbitEyeSitsBehindTheCentre) {
  set3(cam->target, 1.0f, 1.0f, 1.0f);
  cam->yaw = 90.0f;  // heading +x
  cam->pitch = -30.0f;
  cam->distance = 2.0f;
  place_free_orbit_eye();
  EXPECT_NEAR(cam->eye[0], 1.0 - 2.0 * std::cos(rad(30)), 1e-5);
  EXPECT_NEAR(cam->eye[1], 1.0f, 1e-5);
  EXPECT_NEAR(cam->eye[2], 1.0 + 2.0 * std::sin(rad(30)), 1e-5);
}

// ---- shop camera ----

TEST_F(CameraTest, ShopCameraStartsAboutFighterZerosChest) {
  const dReal *chest = dGeomGetPosition(get_player(0)->joint_geom[1]);
  cam->pitch = 0.0f;
  // Starts away from zero so that the later check shows the start clearing it.
  cam->height_offset = 0.7f;
  start_shop_camera(10.0f);
  EXPECT_FLOAT_EQ(cam->shop_centre[0], static_cast<float>(chest[0]));
  EXPECT_FLOAT_EQ(cam->shop_centre[1], static_cast<float>(chest[1]));
  EXPECT_FLOAT_EQ(cam->shop_centre[2], static_cast<float>(chest[2]));
  EXPECT_NEAR(cam->shop_offset_factor, std::tan(rad(10)), 1e-6);
  EXPECT_FLOAT_EQ(cam->yaw, 150.0f);
  EXPECT_FLOAT_EQ(cam->distance, 5.0f);
  EXPECT_FLOAT_EQ(cam->height_offset, 0.0f);
  // The target lies r = 5 x tan(10) = 0.88 to the side of the centre, at a right angle to the line
  // from centre to eye. Seen from the eye, the fighter is then 10 degrees off the middle of the
  // view, and an angle of 0 would centre him.
  const double r = 5.0 * std::tan(rad(10));
  EXPECT_NEAR(cam->eye[0], chest[0] + 5.0 * std::sin(rad(150)), 1e-4);
  EXPECT_NEAR(cam->eye[1], chest[1] + 5.0 * std::cos(rad(150)), 1e-4);
  EXPECT_NEAR(cam->target[0], chest[0] + r * std::cos(rad(150)), 1e-4);
  EXPECT_NEAR(cam->target[1], chest[1] - r * std::sin(rad(150)), 1e-4);
  EXPECT_FLOAT_EQ(cam->eye[2], 2.1f);
  EXPECT_FLOAT_EQ(cam->target[2], 2.1f);

  start_shop_camera(kNaN);  // a script's angle that is not a number counts as 0
  EXPECT_EQ(cam->shop_offset_factor, 0.0f);
  expect_all_finite("shop start");
}

// Within one unit of a limit the step is multiplied by the distance still left to that limit. At
// 2.5 the near limit of 2 is 0.5 away, so the step of 0.2 becomes 0.1. The motion slows down to
// the limit instead of stopping hard against it.
TEST_F(CameraTest, ShopZoomSlowsWithinOneUnitOfItsLimits) {
  set_option(OPTION_FRAMERATE, 30);  // s = 0.2
  struct Case {
    float distance;
    int keys;
    float expected;
  };
  const Case cases[] = {
      {5.0f, CAMERA_KEY_W, 4.8f},         // full step
      {2.5f, CAMERA_KEY_W, 2.4f},         // half: fz = 0.5
      {2.0f, CAMERA_KEY_SHIFT_Q, 2.0f},   // at the limit: no motion
      {14.5f, CAMERA_KEY_S, 14.6f},       // half towards the far limit
      {5.0f, CAMERA_KEY_W | CAMERA_KEY_S, 5.0f},
  };
  for (const Case &c : cases) {
    cam->distance = c.distance;
    // The shop zoom keeps its speed between calls, so it is cleared to make each case start from
    // rest.
    cam->speed_forward = 0.0f;
    update_shop_camera(c.keys);
    EXPECT_NEAR(cam->distance, c.expected, 1e-5) << c.distance << " keys 0x" << std::hex << c.keys;
  }
}

TEST_F(CameraTest, ShopTurnAndHeightFollowTheirKeyGroups) {
  set_option(OPTION_FRAMERATE, 60);  // s = 0.1, turn 1.5
  cam->yaw = 150.0f;
  update_shop_camera(CAMERA_KEY_SHIFT_A);
  // The key gives a speed of 2, so the turn is 2 x 1.5 = 3 degrees, and one decay leaves 2 x 0.7 =
  // 1.4.
  EXPECT_FLOAT_EQ(cam->yaw, 153.0f);
  EXPECT_FLOAT_EQ(cam->speed_yaw, 1.4f);
  // A plain key and its shifted form belong to the same group here, so A against Shift+D cancels
  // just as A against D would, and the leftover 1.4 is dropped at once.
  update_shop_camera(CAMERA_KEY_A | CAMERA_KEY_SHIFT_D);
  EXPECT_EQ(cam->speed_yaw, 0.0f);

  // base height 2.1: offsets between -1.8 and 1.6.
  cam->height_offset = 0.0f;
  update_shop_camera(CAMERA_KEY_Q);
  // The height key gives a speed of 0.5: 0.1 x 0.5 = 0.05 of motion, then one decay to 0.35. The
  // offset limits come from eye heights of 0.3 and 3.7 less the base height of 2.1.
  EXPECT_FLOAT_EQ(cam->height_offset, 0.05f);
  EXPECT_FLOAT_EQ(cam->speed_vertical, 0.35f);
  cam->height_offset = 1.5f;
  cam->speed_vertical = 0.0f;
  update_shop_camera(CAMERA_KEY_SHIFT_W);  // 0.1 from the top: a tenth of the step
  EXPECT_NEAR(cam->height_offset, 1.505f, 1e-6);
  cam->height_offset = 3.0f;  // placed out of range from outside
  update_shop_camera(0);
  EXPECT_FLOAT_EQ(cam->height_offset, 1.6f);
}

// The drag slows near a limit in the same way as the keys: -10 x 0.01 x 0.5 = -0.05. A very large
// drag is still clamped after scaling, since the factor is taken from the distance before the
// move.
TEST_F(CameraTest, ShopDragZoomsAndRaisesWithinItsLimits) {
  cam->distance = 2.5f;
  shop_camera_mouse(1, 0, -10);  // f = 0.5
  EXPECT_NEAR(cam->distance, 2.45f, 1e-6);
  shop_camera_mouse(1, 0, -10000);
  EXPECT_FLOAT_EQ(cam->distance, 2.0f);
  cam->height_offset = 0.0f;
  // Height moves by 0.005 per unit here, so -20 units give 0.1. Button 2 also turns in this
  // camera: the 100 units of sideways motion below give the yaw of 20.
  shop_camera_mouse(2, 0, -20);
  EXPECT_NEAR(cam->height_offset, 0.1f, 1e-6);
  shop_camera_mouse(2, 100, 100000);
  EXPECT_FLOAT_EQ(cam->height_offset, 0.3f - 2.1f);
  EXPECT_FLOAT_EQ(cam->yaw, 20.0f);
}

// ---- setters and derived angles ----

TEST_F(CameraTest, TargetAndPositionDeriveTheViewYawAndPitch) {
  struct Case {
    float dx, dy, dz;
    float yaw, pitch;
  };
  // The view yaw is 0 along +y and 90 along +x, and its jump lies at -x: a view to (-1, 1) gives
  // -45 but one to (-1, -1) gives 225, not -135. Callers must not assume a range of 0 to 360 or of
  // -180 to 180.
  const Case cases[] = {
      {0, -1, 0, 180, 0},  {0, 1, 0, 0, 0},    {1, 0, 0, 90, 0},      {-1, 0, 0, -90, 0},
      {1, -1, 0, 135, 0},  {-1, -1, 0, 225, 0}, {-1, 1, 0, -45, 0},   {0, 1, 1, 0, 45},
      {0, -1, -1, 180, -45},
  };
  for (const Case &c : cases) {
    reset_camera_state();
    set3(cam->eye, 1.0f, 2.0f, 3.0f);
    const float target[3] = {1.0f + c.dx, 2.0f + c.dy, 3.0f + c.dz};
    set_camera_target(target);
    EXPECT_NEAR(cam->yaw, c.yaw, 1e-4) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_NEAR(cam->pitch, c.pitch, 1e-4) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_TRUE(cam->target_changed);

    // The same view from the other end: the eye placed behind a fixed target.
    reset_camera_state();
    // Written straight into the record, because set_camera_target would raise target_changed. The
    // check at the end shows that set_camera_position derives the angles but leaves that flag
    // alone.
    set3(cam->target, 1.0f + c.dx, 2.0f + c.dy, 3.0f + c.dz);
    const float eye[3] = {1.0f, 2.0f, 3.0f};
    set_camera_position(eye);
    EXPECT_NEAR(cam->yaw, c.yaw, 1e-4);
    EXPECT_NEAR(cam->pitch, c.pitch, 1e-4);
    EXPECT_FALSE(cam->target_changed);
  }
}

// The orbit yaw is the bearing of the eye as seen from the target, within 0 to 360: an eye at (0,
// -2) gives 270. Only the bearing survives the reset. The eye moves out to the record's distance
// of 4 and its height becomes 1.69, whatever it was before.
TEST_F(CameraTest, ResetOrbitDerivesTheOrbitYawAndLowersTheEye) {
  struct Case {
    float ex, ey;
    float yaw;
  };
  const Case cases[] = {{0, -2, 270}, {2, 0, 0}, {0, 2, 90}, {-2, 0, 180}, {-1, -1, 225},
                        {1, -1, 315}, {-1, 1, 135}};
  for (const Case &c : cases) {
    reset_camera_state();
    cam->height_offset = 0.8f;
    set3(cam->target, 1.0f, 1.0f, 0.5f);
    set3(cam->eye, 1.0f + c.ex, 1.0f + c.ey, 1.5f);
    reset_orbit_camera();
    EXPECT_NEAR(cam->yaw, c.yaw, 1e-4) << c.ex << " " << c.ey;
    EXPECT_FLOAT_EQ(cam->base_height, 1.69f);
    EXPECT_EQ(cam->height_offset, 0.0f);
    EXPECT_FLOAT_EQ(cam->eye[2], 1.69f);
    EXPECT_NEAR(cam->eye[0], 1.0 + 4.0 * std::cos(rad(c.yaw)), 1e-5);
    EXPECT_NEAR(cam->eye[1], 1.0 + 4.0 * std::sin(rad(c.yaw)), 1e-5);
  }
}

TEST_F(CameraTest, SmallSettersTouchOnlyTheirFields) {
  const float p[3] = {1.0f, 2.0f, 3.0f};
  set_camera_eye(p);
  EXPECT_FLOAT_EQ(cam->base_height, 3.0f);
  EXPECT_FLOAT_EQ(cam->yaw, 0.0f);

  // Stores the three values without moving the eye. The angle and target setters further down do
  // place it, which is why eye y follows at once there: 4.5 beyond the target at yaw 90.
  set_orbit(45, 1.0f, 4.5f);
  EXPECT_FLOAT_EQ(cam->yaw, 45.0f);
  EXPECT_FLOAT_EQ(cam->height_offset, 1.0f);
  EXPECT_FLOAT_EQ(cam->distance, 4.5f);
  EXPECT_FLOAT_EQ(cam->eye[0], 1.0f);  // nothing placed

  set_orbit_angle_wrapped(370.0f);
  EXPECT_FLOAT_EQ(cam->yaw, 10.0f);
  set_orbit_angle_wrapped(-800.0f);  // one step only
  EXPECT_FLOAT_EQ(cam->yaw, -440.0f);
  set_orbit_angle(90.0f);
  EXPECT_NEAR(cam->eye[1], cam->target[1] + 4.5f, 1e-5);

  const double pd[3] = {0.5, -0.5, 1.25};
  set_orbit_target_d(pd);
  EXPECT_FLOAT_EQ(cam->target[2], 1.25f);
  EXPECT_TRUE(cam->target_changed);
  EXPECT_NEAR(cam->eye[1], -0.5f + 4.5f, 1e-5);

  // The fourth value scales the other three. With 2, move_camera shifts by 1 x 2 x 0.1 = 0.2 in x
  // and -2 x 2 x 0.1 = -0.4 in z, and the slow form by 0.05 in x, a quarter as much. Eye and
  // target shift together, so the view direction is kept.
  const float d[4] = {1.0f, 0.0f, -2.0f, 2.0f};
  const float eye_x = cam->eye[0];
  move_camera(d);
  EXPECT_FLOAT_EQ(cam->eye[0], eye_x + 0.2f);
  EXPECT_FLOAT_EQ(cam->target[2], 1.25f - 0.4f);
  move_camera_slow(d);
  EXPECT_FLOAT_EQ(cam->target[0], 0.5f + 0.2f + 0.05f);

  float out[3];
  point_along_view(out, 4.0f);
  float view[3];
  camera_view_vector(view);
  for (int i = 0; i < 3; i++) {
    // The distance is counted along the unit view vector, while camera_view_vector returns the
    // full difference between target and eye, so the length is divided out here.
    EXPECT_NEAR(out[i], cam->eye[i] + 4.0f * view[i] / length3(view), 1e-5);
  }
}

// For a view of (3, 4, -2) the side is (4, -3) divided by the horizontal length 5. The vertical
// part is left out of the length, so the side stays a unit vector however steep the view. The call
// also stores the unnormalised view vector in the record.
TEST_F(CameraTest, SideVectorIsHorizontalToTheRightOfTheView) {
  set3(cam->eye, 0.0f, 0.0f, 2.0f);
  set3(cam->target, 3.0f, 4.0f, 0.0f);
  float side[3];
  camera_side_vector(side);
  EXPECT_NEAR(side[0], 0.8f, 1e-6);
  EXPECT_NEAR(side[1], -0.6f, 1e-6);
  EXPECT_EQ(side[2], 0.0f);
  EXPECT_FLOAT_EQ(cam->view_dir[2], -2.0f);
}

TEST_F(CameraTest, SparePoseWrapsByWholeTurns) {
  init_camera();
  float point[3], angles[3];
  get_camera_pose(point, angles);
  EXPECT_FLOAT_EQ(point[0], 2.0f);
  EXPECT_FLOAT_EQ(point[2], 1.0f);
  EXPECT_FLOAT_EQ(angles[0], 180.0f);

  // The last angle is why wrapping has to use a remainder: at 1e30 a float is too coarse to change
  // when 360 is subtracted, so a loop taking off one turn at a time would never end. Its exact
  // result is not checked, only its range.
  const float turned[3] = {190.0f, -540.0f, 1e30f};
  set_camera_pose(nullptr, turned);
  get_camera_pose(point, angles);
  EXPECT_FLOAT_EQ(point[0], 2.0f);  // null skipped the point
  EXPECT_NEAR(angles[0], -170.0f, 1e-4);
  EXPECT_FLOAT_EQ(angles[1], -180.0f);
  EXPECT_GE(angles[2], -180.0f);
  EXPECT_LE(angles[2], 180.0f);

  cam->spare_pose_angles[0] = 725.0f;
  wrap_camera_pose_angles();
  EXPECT_NEAR(cam->spare_pose_angles[0], 5.0f, 1e-4);
}

TEST_F(CameraTest, ScriptModeOutsideZeroToThreeIsTheDefault) {
  // Modes 4, 5 and 6 exist and are reached by other calls, but a script asking for them by number
  // gets the default mode. Starting from mode 2 makes that fallback a visible change.
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {3, 3}, {4, 0}, {5, 0}, {6, 0}};
  for (const auto &[m, expected] : cases) {
    cam->mode = 2;
    script_set_camera_mode(m);
    EXPECT_EQ(camera_mode(), expected) << m;
  }
}

// ---- no view direction ----

// Eye and target coincide: no direction at all. The yaw and pitch keep their
// previous values, the side and up vectors come from the view they describe.
TEST_F(CameraTest, CoincidentEyeAndTargetKeepTheAngles) {
  cam->mode = CAMERA_MODE_FREE;
  cam->yaw = 30.0f;
  cam->pitch = -10.0f;
  set3(cam->eye, 1.0f, 1.0f, 1.0f);
  const float same[3] = {1.0f, 1.0f, 1.0f};
  set_camera_target(same);
  EXPECT_FLOAT_EQ(cam->yaw, 30.0f);
  EXPECT_FLOAT_EQ(cam->pitch, -10.0f);
  set_camera_position(same);
  EXPECT_FLOAT_EQ(cam->yaw, 30.0f);

  // With the target left on the eye the view vector is zero and cannot be normalised. For yaw 30
  // the side falls back to (cos 30, -sin 30), the same vector a level view at that yaw would give.
  update_free_camera_view();  // the target was placed from outside: kept on the eye
  EXPECT_NEAR(length3(cam->side_dir), 1.0f, 1e-6);
  EXPECT_NEAR(cam->side_dir[0], std::cos(rad(30)), 1e-6);
  EXPECT_NEAR(cam->side_dir[1], -std::sin(rad(30)), 1e-6);
  EXPECT_NEAR(length3(cam->up_dir), 1.0f, 1e-6);

  float out[3];
  point_along_view(out, 4.0f);
  // With no direction to go along, the result is the eye itself, whatever distance was asked for.
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  camera_side_vector(out);
  EXPECT_NEAR(length3(out), 1.0f, 1e-6);
  expect_all_finite("coincident");

  update_free_camera(CAMERA_KEY_W);  // the next frame looks along yaw and pitch again
  EXPECT_GT(length3(cam->view_dir), 0.99f);
  expect_all_finite("coincident, next frame");
}

// A vertical view has a pitch but no heading: the yaw stays, the pitch is +-90,
// and the free cameras bring the pitch back to +-80 on their next update.
TEST_F(CameraTest, VerticalViewKeepsTheYaw) {
  for (float dz : {-3.0f, 3.0f}) {
    reset_camera_state();
    cam->mode = CAMERA_MODE_FREE;
    cam->yaw = 120.0f;
    set3(cam->eye, 0.0f, 0.0f, 4.0f);
    const float below[3] = {0.0f, 0.0f, 4.0f + dz};
    set_camera_target(below);
    EXPECT_FLOAT_EQ(cam->yaw, 120.0f);
    EXPECT_FLOAT_EQ(cam->pitch, dz < 0 ? -90.0f : 90.0f);

    // The placed target is kept for this update, so the view is still vertical, while the pitch is
    // already brought back within its limit of 80 for the next one.
    update_free_camera(CAMERA_KEY_D);  // this frame still looks straight along z
    EXPECT_FLOAT_EQ(cam->pitch, dz < 0 ? -80.0f : 80.0f);
    EXPECT_NEAR(cam->side_dir[0], std::cos(rad(120)), 1e-6);
    EXPECT_NEAR(cam->side_dir[1], -std::sin(rad(120)), 1e-6);
    EXPECT_NEAR(length3(cam->up_dir), 1.0f, 1e-6);
    // D flew to the right of the heading: the side vector, not a NaN.
    EXPECT_NEAR(cam->eye[0], 0.2f * std::cos(rad(120)), 1e-5);
    expect_all_finite("vertical");
  }

  reset_camera_state();
  cam->yaw = 200.0f;
  set3(cam->target, 0.0f, 0.0f, 1.0f);
  set3(cam->eye, 0.0f, 0.0f, 5.0f);  // straight above the target: no bearing
  reset_orbit_camera();
  EXPECT_FLOAT_EQ(cam->yaw, 200.0f);
  // The eye was above the target with no horizontal distance at all. The kept yaw of 200 supplies
  // the missing bearing, so the reset can place it on the circle of radius 4.
  EXPECT_GT(std::hypot(cam->eye[0], cam->eye[1]), 3.99f);  // back on the orbit
  float side[3];
  cam->yaw = 0.0f;
  set3(cam->target, 0.0f, 0.0f, 0.0f);
  set3(cam->eye, 0.0f, 0.0f, 5.0f);
  camera_side_vector(side);
  EXPECT_FLOAT_EQ(side[0], 1.0f);
  EXPECT_FLOAT_EQ(side[1], 0.0f);
}

// Points from a script or the editor that are not numbers never enter the record.
TEST_F(CameraTest, NonFinitePointsAreIgnored) {
  set3(cam->eye, 1.0f, 2.0f, 3.0f);
  set3(cam->target, 0.0f, 0.0f, 1.0f);
  // Each row has just one bad component, in a different place each time, so checking only the
  // first coordinate would not be enough.
  const float bad[][3] = {{kNaN, 0, 0}, {0, kInf, 0}, {0, 0, -kInf}};
  for (const auto &p : bad) {
    set_camera_target(p);
    set_camera_position(p);
    set_orbit_target(p);
    set_camera_eye(p);
    set_camera_pose(p, p);
    const double pd[3] = {p[0], p[1], p[2]};
    set_orbit_target_d(pd);
    const double too_large[3] = {1e300, 0.0, 0.0};  // finite, but no float holds it
    set_orbit_target_d(too_large);
    const float d[4] = {p[0], p[1], p[2], 1.0f};
    move_camera(d);
  }
  set_orbit(10, kNaN, 4.0f);
  set_orbit_distance(kInf);
  set_orbit_angle(kNaN);
  set_orbit_angle_wrapped(kNaN);
  set_orbit_angle_and_height(kInf, 0.0f);
  // Even a mere re-placing of the eye would show here: yaw 0 and distance 4 about a target at x =
  // 0 would put it at x = 4. The setters must therefore give up before they place anything, and
  // before they raise target_changed.
  EXPECT_FLOAT_EQ(cam->eye[0], 1.0f);
  EXPECT_FLOAT_EQ(cam->target[2], 1.0f);
  EXPECT_FLOAT_EQ(cam->distance, 4.0f);
  EXPECT_FALSE(cam->target_changed);
  expect_all_finite("non-finite input");
}

// Every mode's update, drag and placement run from the awkward placements stay
// numbers.
TEST_F(CameraTest, EveryModeStaysFiniteFromDegeneratePlacements) {
  struct Placement {
    const char *name;
    float eye[3];
    float target[3];
    float distance;
  };
  const Placement placements[] = {
      {"coincident", {1, 1, 1}, {1, 1, 1}, 4.0f},
      {"straight down", {0, 0, 5}, {0, 0, 1}, 4.0f},
      {"straight up", {0, 0, 0.1f}, {0, 0, 6}, 0.0f},
      {"zero distance", {2, 2, 0}, {2, 2, 0}, 0.0f},
  };
  for (const Placement &p : placements) {
    for (int mode = 0; mode <= 6; mode++) {
      reset_camera_state();
      cam->mode = mode;
      cam->distance = p.distance;
      set3(cam->eye, p.eye[0], p.eye[1], p.eye[2]);
      // Both setters run, so that the angles are derived from the awkward placement twice, once
      // from each end.
      set_camera_target(p.target);
      set_camera_position(p.eye);
      for (int frame = 0; frame < 3; frame++) {
        // The middle frame sets twelve key bits at once, after a first frame that has already left
        // speeds behind. The third frame then continues from whatever that produced.
        const int keys = frame == 1 ? 0xFFF : CAMERA_KEY_W | CAMERA_KEY_SHIFT_D;
        switch (mode) {
          case 0: update_orbit_camera(keys); orbit_camera_mouse(1, 3, 4); break;
          case 3: update_free_camera(keys); free_camera_mouse(3, 4); break;
          case 4:
          case 5: update_free_orbit_camera(keys); free_orbit_camera_mouse(2, 3, 4); break;
          case 6: update_shop_camera(keys); shop_camera_mouse(2, 3, 4); break;
          // Modes 1 and 2 have no key or drag update in this test. They still go through the focus
          // update and the two vector calls below.
          default: break;
        }
        update_camera_focus(get_game_state(), 0.97f);
        float out[3];
        camera_side_vector(out);
        point_along_view(out, 4.0f);
        expect_all_finite(p.name);
      }
    }
  }
}

// ---- mode changes (a renderer takes the field of view) ----

std::vector<float> fov_calls;

// The renderer of these tests: built like every renderer, and it records the
// fields of view it is given.
class FovRender : public Render {
 public:
  ~FovRender() override { release(); }
  bool init() override { return true; }
  // The value is noted and then passed on, so the renderer still behaves as it would without the
  // recording.
  void set_fov(float degrees) override {
    fov_calls.push_back(degrees);
    Render::set_fov(degrees);
  }
};

Render *make_fov_render() { return new FovRender(); }

// Needs a real GL context and a live renderer, because the mode changes hand their field of view
// to the active renderer. Each test starts with both recordings empty and a fresh camera record.
class CameraModeTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the setup would go on to create a renderer with no working context.
    if (HasFatalFailure()) return;
    reset_camera_state();
    // A probe of its own: the tests set what the script's camera hook answers.
    hook_probe_start();
    kept_.keep(chat_events, net_events, file_notice_hook);
    watch_chat(record_chat);
    // All three slots get the same maker, so the field of view is recorded whichever kind
    // create_renderer picks.
    renderer_factory.make_raytrace = make_fov_render;
    renderer_factory.make_shader = make_fov_render;
    renderer_factory.make_basic = make_fov_render;
    renderer_factory.publish = [](Render *) {};
    ASSERT_TRUE(create_renderer());
    // Cleared only after the renderer exists, so that nothing sent while creating it counts
    // towards the tests' exact lists.
    chat_lines.clear();
    fov_calls.clear();
    cam = get_camera_state();
  }
  void TearDown() override {
    kept_.restore();
    reset_camera_state();
    hook_probe_stop();
    GlTest::TearDown();
  }

  using Chat = std::vector<std::pair<std::string, int>>;

  CameraState *cam = nullptr;
  HookTables kept_;
};

TEST_F(CameraModeTest, KeyTwoTwiceSaysItOnce) {
  set3(cam->eye, 0.0f, 4.0f, 2.0f);
  set3(cam->target, 0.0f, 0.0f, 2.0f);
  cam->free_cam_state = FREE_CAM_PLAYING;
  select_free_camera();
  select_free_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_FREE);
  // The outer parentheses keep the commas inside the braces from being taken as separators between
  // macro arguments.
  EXPECT_EQ(chat_lines, (Chat{{"Free Camera enabled, use W/S/A/D/Q/E + SHIFT to control", 4}}));
  EXPECT_EQ(fov_calls, std::vector<float>{50.0f});
  EXPECT_EQ(cam->free_cam_state, 0);
  EXPECT_NEAR(cam->yaw, 180.0f, 1e-4);  // the view from the eye to the kept target
  EXPECT_TRUE(cam->target_changed);
}

// Entering from another mode announces itself and sets the field of view. After that each call
// only swaps the plain and the marked form, with no further line or field of view, but playback
// still ends.
TEST_F(CameraModeTest, ShiftTwoTogglesTheMarkedFormSilently) {
  toggle_free_orbit_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_FREE_ORBIT);
  EXPECT_EQ(chat_lines,
            (Chat{{"Free Orbital Camera enabled, use W/S/A/D/Q/E + SHIFT to control", 4}}));
  EXPECT_EQ(fov_calls, std::vector<float>{50.0f});

  cam->free_cam_state = FREE_CAM_PLAYING;
  toggle_free_orbit_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_FREE_ORBIT_MARKED);
  EXPECT_EQ(cam->free_cam_state, 0);
  toggle_free_orbit_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_FREE_ORBIT);
  EXPECT_EQ(chat_lines.size(), 1u);
  EXPECT_EQ(fov_calls.size(), 1u);
}

TEST_F(CameraModeTest, HeadCamerasWidenTheViewAndEndPlayback) {
  cam->free_cam_state = FREE_CAM_PLAYING;
  select_kelm_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_KELM);
  EXPECT_EQ(cam->free_cam_state, 0);
  // Choosing the mode that is already active adds nothing, so three calls leave two chat lines and
  // two fields of view.
  select_kelm_camera();
  select_ziz_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ZIZ);
  EXPECT_EQ(chat_lines, (Chat{{"Kelm Camera enabled", 4}, {"Ziz Camera enabled", 4}}));
  EXPECT_EQ(fov_calls, (std::vector<float>{90.0f, 90.0f}));
}

TEST_F(CameraModeTest, KeyOneReturnsToTheOrbitOnlyFromAnotherMode) {
  // The script's camera hook holds the fighters' focus off: only the mode change shows.
  hook_set_result("camera", 1);
  select_default_camera();  // already mode 0
  EXPECT_TRUE(chat_lines.empty());
  EXPECT_TRUE(fov_calls.empty());

  cam->mode = CAMERA_MODE_KELM;
  cam->free_cam_state = FREE_CAM_PLAYING;
  set3(cam->target, 1.0f, 1.0f, 0.5f);
  set3(cam->eye, 1.0f, -1.0f, 3.0f);  // south of the target: orbit yaw 270
  select_default_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT);
  EXPECT_EQ(cam->free_cam_state, 0);
  EXPECT_NEAR(cam->yaw, 270.0f, 1e-4);
  EXPECT_NEAR(cam->eye[1], 1.0f - 4.0f, 1e-5);
  EXPECT_FLOAT_EQ(cam->eye[2], 1.69f);
  EXPECT_EQ(chat_lines, (Chat{{"Default Camera enabled", 4}}));
  EXPECT_EQ(fov_calls, std::vector<float>{50.0f});
}

TEST_F(CameraModeTest, KeyFiveTogglesPlaybackWithTheStatusText) {
  cam->mode = CAMERA_MODE_FREE;
  toggle_camera_playback();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT);
  EXPECT_EQ(cam->free_cam_state, FREE_CAM_PLAYING);
  ASSERT_EQ(chat_lines.size(), 1u);
  EXPECT_EQ(chat_lines[0].second, 4);

  // The mode is moved by hand while playback runs, to tell the two directions apart: starting
  // playback switches to the orbit camera, and ending it leaves the mode alone. Both set the field
  // of view to 50.
  cam->mode = CAMERA_MODE_FREE;  // playback ends, the mode stays
  toggle_camera_playback();
  EXPECT_EQ(cam->free_cam_state, 0);
  EXPECT_EQ(camera_mode(), CAMERA_MODE_FREE);
  ASSERT_EQ(chat_lines.size(), 2u);
  EXPECT_EQ(chat_lines[1].first, free_cam_status_text());
  EXPECT_EQ(fov_calls, (std::vector<float>{50.0f, 50.0f}));
}

// No update runs between the mode changes, so nothing decays and the speeds can be compared
// exactly.
TEST_F(CameraModeTest, SpeedsSurviveModeChanges) {
  cam->speed_forward = 0.5f;
  cam->speed_yaw = -1.0f;
  select_free_camera();
  toggle_free_orbit_camera();
  select_default_camera();
  EXPECT_EQ(cam->speed_forward, 0.5f);
  EXPECT_EQ(cam->speed_yaw, -1.0f);
}

TEST_F(CameraModeTest, ShiftKLooksAgainOnlyInTheFreeModes) {
  set3(cam->eye, 0.0f, 0.0f, 1.0f);
  set3(cam->target, 1.0f, 0.0f, 1.0f);
  for (int mode = 0; mode <= 6; mode++) {
    cam->mode = mode;
    cam->yaw = 10.0f;
    // Lowered for each mode, since a free mode raises it and the next one would otherwise start
    // with it already set.
    cam->target_changed = false;
    reset_free_camera_view();
    const bool free = mode >= 3 && mode <= 5;
    EXPECT_FLOAT_EQ(cam->yaw, free ? 90.0f : 10.0f) << mode;
    EXPECT_EQ(cam->target_changed, free) << mode;
  }
  EXPECT_TRUE(fov_calls.empty());
}

TEST_F(CameraModeTest, ScriptResetEasesTowardsTheDefaultView) {
  struct Case {
    float factor;
    float yaw, distance, offset;
  };
  // Each value moves from its start towards 45, 4.5 and 1 by the factor: at 0.5 the yaw is 145 -
  // 50 = 95 and the distance 2.5 + 1 = 3.5. Factors above 1 count as 1, and negative or NaN
  // factors as 0. The mode and the field of view change even then.
  const Case cases[] = {
      {1.0f, 45.0f, 4.5f, 1.0f},   {2.0f, 45.0f, 4.5f, 1.0f}, {0.0f, 145.0f, 2.5f, 0.0f},
      {0.5f, 95.0f, 3.5f, 0.5f},   {kNaN, 145.0f, 2.5f, 0.0f}, {-kInf, 145.0f, 2.5f, 0.0f},
  };
  for (const Case &c : cases) {
    cam->mode = CAMERA_MODE_FREE;
    cam->yaw = 145.0f;
    cam->distance = 2.5f;
    cam->height_offset = 0.0f;
    fov_calls.clear();
    script_reset_camera(c.factor);
    EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT) << c.factor;
    EXPECT_EQ(fov_calls, std::vector<float>{50.0f});
    EXPECT_FLOAT_EQ(cam->yaw, c.yaw) << c.factor;
    EXPECT_FLOAT_EQ(cam->distance, c.distance) << c.factor;
    EXPECT_FLOAT_EQ(cam->height_offset, c.offset) << c.factor;
  }
  EXPECT_TRUE(chat_lines.empty());
}

TEST_F(CameraModeTest, ScreensEditorAndScriptsChooseTheirModes) {
  // The script's camera hook holds the fighters' focus off: only the mode change shows.
  hook_set_result("camera", 1);
  cam->mode = CAMERA_MODE_KELM;
  set3(cam->eye, 3.0f, 0.0f, 2.0f);
  enter_game_screen_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT);
  EXPECT_FLOAT_EQ(cam->eye[2], 1.69f);

  cam->mode = CAMERA_MODE_SHOP;
  enter_tutorial_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT);

  set3(cam->target, 4.0f, 1.0f, 1.69f);  // due +y of the eye: view yaw 0 after the editor's "Free"
  editor_free_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_FREE);
  EXPECT_NEAR(cam->yaw, 0.0f, 1e-4);

  editor_normal_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT);
  EXPECT_FLOAT_EQ(cam->eye[2], 1.69f);

  script_start_shop_camera(0.0f);
  EXPECT_EQ(camera_mode(), CAMERA_MODE_SHOP);
  EXPECT_FLOAT_EQ(cam->yaw, 150.0f);

  cam->mode = CAMERA_MODE_FREE;
  select_playback_camera();
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT);

  // The six mode changes above give only four fields of view, and none of them writes a chat line,
  // unlike the ones chosen by key.
  EXPECT_EQ(fov_calls, (std::vector<float>{50.0f, 50.0f, 50.0f, 50.0f}));
  EXPECT_TRUE(chat_lines.empty());
}

// The renderer looks from the eye to the target every frame: an eye on the
// target or straight above it still gives it numbers.
TEST_F(CameraModeTest, FrameLookAtStaysFiniteWithoutAViewDirection) {
  const float eyes[][3] = {{1, 1, 1}, {0, 0, 5}, {0, 0, -5}};
  for (const auto &eye : eyes) {
    set3(cam->target, 1.0f, 1.0f, 1.0f);
    set3(cam->eye, 1.0f, 1.0f, 1.0f);
    set_camera_target(cam->target);
    // Only the third number of each row is used: 1 marks the case with the eye on the target, and
    // 5 and -5 put it straight above and below. The eye is written directly, after the target is
    // set, so the angles in the record do not follow it.
    if (eye[2] != 1.0f) set3(cam->eye, 1.0f, 1.0f, 1.0f + eye[2]);
    active_renderer->begin_frame();
    GLfloat m[16];
    // Reads back the matrix that begin_frame really loaded, so a NaN from normalising a zero or
    // vertical view would show up here even though GL itself reports no error for it.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v)) << eye[2];
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
