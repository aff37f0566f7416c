// The smart focus (fighters, smoothing, online and spectator cases, the script's
// word, keyframe playback), the smart zoom against a renderer whose projections
// the test scripts, and the keyframe store's sorting and camera track.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <string>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "scene/camera.h"
#include "keyframes/keyframes.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "support/hook_tables.h"
#include "support/test_env.h"
#include "support/hook_probe.h"

namespace {

void place_body(int fighter, int body, double x, double y, double z) {
  Player *p = get_player(fighter);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->body[body], nullptr);
  dBodySetPosition(p->body[body], x, y, z);
}

void store(int frame, float x) {
  const float target[3] = {x, 2.0f * x, 1.0f};
  const float eye[3] = {-x, 0.0f, 3.0f};
  set_camera_keyframe(frame, target, eye);
}

float track_x(int frame) {
  float target[3] = {-99.0f, -99.0f, -99.0f};
  float eye[3];
  EXPECT_EQ(camera_track_frame(frame, target, eye), 0) << frame;
  return target[0];
}

// ---- keyframes and track ----

class KeyframeTrackTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    clear_camera_keyframes();
  }
  void TearDown() override { clear_camera_keyframes(); }
};

TEST_F(KeyframeTrackTest, SortsAndFollowsTheCubicThroughTheKeyframes) {
  store(40, 3.0f);
  store(10, 0.0f);
  store(20, 1.0f);
  build_camera_track();
  EXPECT_EQ(camera_keyframes[0].frame, 10);
  EXPECT_EQ(camera_keyframes[1].frame, 20);
  EXPECT_EQ(camera_keyframes[2].frame, 40);
  EXPECT_EQ(camera_keyframes[2].target[0], 3.0f);

  EXPECT_NEAR(track_x(15), 0.1875f, 1e-5);
  EXPECT_NEAR(track_x(30), 2.375f, 1e-5);
  EXPECT_EQ(track_x(10), 0.0f);
  EXPECT_EQ(track_x(20), 1.0f);
  EXPECT_EQ(track_x(40), 3.0f);
  // The other coordinates travel the same way.
  float target[3];
  float eye[3];
  ASSERT_EQ(camera_track_frame(40, target, eye), 0);
  EXPECT_EQ(target[1], 6.0f);
  EXPECT_EQ(eye[0], -3.0f);
  EXPECT_EQ(eye[2], 3.0f);

  for (int frame : {9, 41, -1, 4198}) {
    target[0] = 7.0f;
    EXPECT_EQ(camera_track_frame(frame, target, eye), 1) << frame;
    EXPECT_EQ(target[0], 7.0f) << frame;  // outputs untouched
  }
}

TEST_F(KeyframeTrackTest, FrameRangeReplacementAndEndOfTrack) {
  store(-1, 1.0f);
  store(4199, 1.0f);
  EXPECT_EQ(has_camera_keyframes(), 0);
  store(4198, 5.0f);
  store(4197, 4.0f);
  store(4198, 6.0f);  // same frame: replaced, not added
  EXPECT_EQ(camera_keyframes[2].used, 0);
  EXPECT_EQ(camera_keyframes[0].target[0], 6.0f);
  build_camera_track();
  EXPECT_EQ(camera_keyframes[0].frame, 4197);
  EXPECT_EQ(track_x(4197), 4.0f);  // 4198 is kept but has no track entry
  float target[3];
  EXPECT_EQ(camera_track_frame(4198, target, nullptr), 1);

  clear_camera_keyframes();
  store(100, 2.0f);  // one keyframe alone: its own frame only
  build_camera_track();
  EXPECT_EQ(track_x(100), 2.0f);
  EXPECT_EQ(camera_track_frame(101, target, nullptr), 1);
  EXPECT_EQ(camera_track_frame(99, target, nullptr), 1);
}

TEST_F(KeyframeTrackTest, FullStoreDropsNewFramesButStillReplaces) {
  for (int f = 0; f < CAMERA_KEYFRAME_SLOTS - 1; f++) store(f + 1, 0.0f);
  EXPECT_EQ(camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1].used, 0);  // one below
  store(0, 1.0f);                                                   // exactly full
  EXPECT_EQ(camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1].frame, 0);
  EXPECT_EQ(camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1].used, 1);
  store(0, 2.0f);  // replacing still works
  EXPECT_EQ(camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1].target[0], 2.0f);
  const CameraKeyframe last = camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1];
  store(4198, 9.0f);  // one above: a new frame is dropped
  for (const CameraKeyframe &k : camera_keyframes) EXPECT_NE(k.target[0], 9.0f);
  EXPECT_EQ(camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1].frame, last.frame);

  build_camera_track();
  EXPECT_EQ(camera_keyframes[0].frame, 0);
  EXPECT_EQ(camera_keyframes[CAMERA_KEYFRAME_SLOTS - 1].frame, 4197);
  EXPECT_EQ(track_x(0), 2.0f);
  EXPECT_EQ(track_x(4197), 0.0f);
}

TEST(KeyframeInterpolationTest, CubicPassesThroughItsSamples) {
  for (float s : {0.0f, 1.0f, 2.0f, 3.0f}) {
    const float samples[4] = {1.0f, -2.0f, 5.0f, 0.5f};
    EXPECT_NEAR(interpolate_cubic(1.0f, -2.0f, 5.0f, 0.5f, s), samples[static_cast<int>(s)], 1e-4);
  }
  EXPECT_FLOAT_EQ(interpolate_linear(2.0f, 4.0f, 0.25f), 2.5f);
  EXPECT_FLOAT_EQ(interpolate_cosine(2.0f, 4.0f, 0.5f), 3.0f);
  EXPECT_FLOAT_EQ(interpolate_tcb(0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(interpolate_tcb(0.0f, 1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(interpolate_tcb(0.0f, 1.0f, 2.0f, 3.0f, 0.5f, 0.0f, 0.0f), 1.5f);
}

// ---- focus ----

class CameraFocusTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_camera_state();
    reset_options();
    clear_camera_keyframes();
    // A probe of its own: the tests set what the script's camera hook answers.
    hook_probe_start();
    kept_.keep(sim_events);
    cam = get_camera_state();
    ASSERT_GE(get_game_state()->num_players, 2);
    local = get_local_state();
    local->game_type = 0;
    local->own_fighter = -1;
    local->selected_player = 0;
    local->replay_mode = 0;
    for (int f = 0; f < 2; f++) {
      for (int b = 0; b < NUM_BODIES; b++) place_body(f, b, f, 0.0, 1.0);
    }
  }
  void TearDown() override {
    kept_.restore();
    clear_camera_keyframes();
    reset_options();
    reset_camera_state();
    hook_probe_stop();
  }
  void expect_target(double x, double y, double z) {
    EXPECT_NEAR(cam->target[0], x, 1e-5);
    EXPECT_NEAR(cam->target[1], y, 1e-5);
    EXPECT_NEAR(cam->target[2], z, 1e-5);
  }

  CameraState *cam = nullptr;
  LocalState *local = nullptr;
  HookTables kept_;
};

TEST_F(CameraFocusTest, OfflineChestsWithinSevenGiveTheirMeanBeyondTheControlledOne) {
  set_option(OPTION_SMOOTHCAM, 0);  // 0.97 then counts as 0
  struct Case {
    int game_type;
    int own_fighter;
    int selected;
    double apart;
    double x;
  };
  // clang-format off
  const Case cases[] = {
    {0, -1,  1, 7.0,  3.5},   // offline, close: mean of the chests
    {0, -1,  1, 7.01, 7.01},  // offline, apart: the controlled fighter's chest
    {1,  1,  0, 1.0,  0.0},   // online: the focus fighter's chest at any distance
    {1, -1,  0, 1.0,  5.0},   // online spectator: the mean of the stomachs
    {0, -1, -1, 7.01, 5.0},   // nobody controlled: the stomachs as well
  };
  // clang-format on
  for (const Case &c : cases) {
    local->game_type = c.game_type;
    local->own_fighter = c.own_fighter;
    local->selected_player = c.selected;
    place_body(0, 2, 0.0, 0.0, 1.5);
    place_body(1, 2, c.apart, 0.0, 1.5);
    place_body(0, 3, 2.0, 4.0, 1.7);
    place_body(1, 3, 8.0, 4.0, 1.7);
    update_camera_focus(get_game_state(), 0.97f);
    const bool stomachs = c.x == 5.0;
    expect_target(c.x, stomachs ? 4.0 : 0.0, (stomachs ? 1.7 : 1.5) - 0.5);
    EXPECT_NEAR(cam->base_height, stomachs ? 1.7f : 1.5f, 1e-6);
    // The eye sits on the orbit about the target.
    EXPECT_NEAR(cam->eye[2], cam->base_height + cam->height_offset, 1e-6);
    EXPECT_NEAR(std::hypot(cam->eye[0] - cam->target[0], cam->eye[1] - cam->target[1]),
                cam->distance, 1e-4);
  }
}

TEST_F(CameraFocusTest, SmoothingLowBaseAndTheScriptsWord) {
  place_body(0, 2, 1.0, 2.0, 0.8);
  place_body(1, 2, 1.0, 2.0, 0.8);
  update_camera_focus(get_game_state(), 0.0f);
  expect_target(1.0, 2.0, 0.3);
  EXPECT_FLOAT_EQ(cam->base_height, 1.1f);

  // Smoothing on: 3 per cent of the remaining way per call.
  place_body(0, 2, 2.0, 2.0, 1.8);
  place_body(1, 2, 2.0, 2.0, 1.8);
  update_camera_focus(get_game_state(), 0.97f);
  expect_target(1.03, 2.0, 0.8 + 0.03 - 0.5);

  // The script placed the camera: nothing else moves it.
  hook_set_result("camera", 1);
  const CameraState before = *cam;
  update_camera_focus(get_game_state(), 0.0f);
  EXPECT_EQ(cam->target[0], before.target[0]);
  EXPECT_EQ(cam->eye[0], before.eye[0]);
}

TEST_F(CameraFocusTest, PlaybackPlacesFromTheTrackAndFighterCamerasUseHeads) {
  const float target[3] = {1.0f, 2.0f, 3.0f};
  const float eye[3] = {4.0f, 5.0f, 6.0f};
  set_camera_keyframe(10, target, eye);
  build_camera_track();
  cam->free_cam_state = FREE_CAM_PLAYING;
  get_game_state()->match_frame = 10;
  update_camera_focus(get_game_state(), 0.0f);
  expect_target(1.0, 2.0, 3.0);
  EXPECT_EQ(cam->eye[0], 4.0f);
  EXPECT_EQ(cam->base_height, 6.0f);
  // A frame without an entry leaves the camera where it was.
  get_game_state()->match_frame = 11;
  place_body(0, 2, 9.0, 9.0, 9.0);
  update_camera_focus(get_game_state(), 0.0f);
  expect_target(1.0, 2.0, 3.0);

  cam->free_cam_state = 0;
  cam->mode = CAMERA_MODE_ZIZ;
  place_body(0, 0, 1.0, 0.0, 1.8);
  place_body(1, 0, 3.0, 0.0, 1.6);
  update_camera_focus(get_game_state(), 0.0f);
  expect_target(1.0, 0.0, 1.8);
  EXPECT_FLOAT_EQ(cam->eye[0], 3.0f);
  EXPECT_FLOAT_EQ(cam->base_height, 1.6f);
}

TEST_F(CameraFocusTest, StatusTexts) {
  const std::vector<std::string> texts = {"free-cam disabled", "recording will start next rewind",
                                          "recording camera movements",
                                          "playing camera movements"};
  for (int s = -1; s <= 4; s++) {
    cam->free_cam_state = s;
    EXPECT_EQ(free_cam_status_text(), s >= 1 && s <= 3 ? texts[s] : texts[0]) << s;
  }
}

TEST_F(CameraFocusTest, ResetViewDistanceFromTheEngageDistance) {
  struct Case {
    int engage;
    float distance;
  };
  for (const Case &c : {Case{500, 7.0f}, Case{350, 4.5f}, Case{401, 5.614f}, Case{691, 4.5f}}) {
    get_rules()->engagedistance = c.engage;
    cam->view_reset = false;
    reset_camera_view(45.0f);
    EXPECT_TRUE(cam->view_reset);
    EXPECT_NEAR(cam->distance, c.distance, 1e-5) << c.engage;
    EXPECT_EQ(cam->yaw, 45.0f);
    EXPECT_EQ(cam->height_offset, 1.0f);
  }
}

// ---- smart zoom ----

// Where every body lands on the screen; the test moves it.
double screen_x = 0.0;
double screen_y = 0.0;

class ScriptedProjectionRender : public Render {
 public:
  ~ScriptedProjectionRender() override { release(); }
  bool init() override { return true; }
  int project_to_screen(double out[3], float, float, float) override {
    out[0] = screen_x;
    out[1] = screen_y;
    out[2] = 0.5;
    return 1;
  }
};

Render *make_scripted_render() { return new ScriptedProjectionRender(); }

class SmartZoomTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    reset_camera_state();
    reset_options();
    renderer_factory.make_raytrace = make_scripted_render;
    renderer_factory.make_shader = make_scripted_render;
    renderer_factory.make_basic = make_scripted_render;
    renderer_factory.publish = [](Render *) {};
    ASSERT_TRUE(create_renderer());
    set_option(OPTION_WIDTH, 1000);
    set_option(OPTION_HEIGHT, 500);
    set_option(OPTION_SMARTCAM, 1);
    set_option(OPTION_SMOOTHCAM, 0);
    get_local_state()->replay_mode = 1;
    get_local_state()->selected_player = -1;
    cam = get_camera_state();
    cam->view_reset = false;
    centre();
  }
  void TearDown() override {
    reset_options();
    reset_camera_state();
    get_local_state()->replay_mode = 0;
    GlTest::TearDown();
  }
  void centre() {
    screen_x = 500.0;
    screen_y = 250.0;
  }
  // One drawn frame; returns the zoom speed it applied.
  float step() {
    const float before = cam->distance;
    update_camera_focus(get_game_state(), 0.97f);
    return cam->distance - before;
  }

  CameraState *cam = nullptr;
};

TEST_F(SmartZoomTest, EdgesPushOutAndTheMiddlePullsIn) {
  for (int i = 1; i <= 4; i++) EXPECT_NEAR(step(), -0.005f * i, 1e-6);  // v = -0.02
  screen_x = 851.0;  // ex 351: just past 350
  EXPECT_NEAR(step(), -0.015f, 1e-6);
  centre();
  EXPECT_NEAR(step(), -0.02f, 1e-6);
  screen_x = 24.0;  // ex 476: past 475 on the left
  EXPECT_NEAR(step(), 0.003f, 1e-6);
  screen_x = 1063.0;  // ex 563: past 562
  EXPECT_NEAR(step(), 0.008f, 1e-6);
  // At the thresholds themselves nothing is past them: ex 350 eases off.
  screen_x = 850.0;
  EXPECT_NEAR(step(), 0.0048f, 1e-6);

  centre();
  screen_y = 250.0 + 209.0;  // ey 209: past 208
  EXPECT_NEAR(step(), 0.0078f, 1e-6);
  screen_y = 250.0 - 292.0;  // ey 292: past 291
  EXPECT_NEAR(step(), 0.0128f, 1e-6);
}

// The middle box (225 x 91 at 1000 x 500) and the lowest height threshold (141):
// a box edge on a threshold is not past it.
TEST_F(SmartZoomTest, MiddleBoxAndLowestHeightThresholdAtTheirPixels) {
  for (int i = 0; i < 4; i++) step();  // v = -0.02
  struct Case {
    double x, y;
    float v;
  };
  // clang-format off
  const Case cases[] = {
    {725.0, 250.0, -0.012f},    // ex 225: not inside the middle, eases off
    {724.0, 250.0, -0.017f},    // ex 224: inside, pulls in
    {500.0, 341.0, -0.0102f},   // ey 91: eases off
    {500.0, 340.0, -0.0152f},   // ey 90: pulls in
    {500.0, 391.0, -0.00912f},  // ey 141: not past 141, eases off
    {500.0, 392.0, -0.00412f},  // ey 142: a receding zoom turns by 0.005
  };
  // clang-format on
  for (const Case &c : cases) {
    screen_x = c.x;
    screen_y = c.y;
    EXPECT_NEAR(step(), c.v, 1e-6) << c.x << " " << c.y;
  }
}

TEST_F(SmartZoomTest, CentredBodiesSpeedUpToTheFloorAndStopAtTheNearest) {
  float v = 0.0f;
  for (int i = 0; i < 30; i++) v = step();
  EXPECT_NEAR(v, -0.1f, 1e-6);
  for (int i = 0; i < 100; i++) step();
  EXPECT_NEAR(cam->distance, 0.1f, 1e-6);
  EXPECT_NEAR(step(), 0.0f, 1e-6);  // the speed restarts from 0 every frame at the floor
}

TEST_F(SmartZoomTest, ViewResetRestartsFromTheEngageDistance) {
  struct Case {
    int engage;
    float distance;
  };
  for (const Case &c : {Case{350, 7.5f}, Case{100, 5.0f}, Case{101, 6.5f}, Case{-500, 8.5f},
                        Case{1000, 11.5f}}) {
    get_rules()->engagedistance = c.engage;
    cam->view_reset = true;
    step();
    EXPECT_FALSE(cam->view_reset);
    EXPECT_NEAR(cam->distance, c.distance, 1e-6) << c.engage;
    EXPECT_NEAR(step(), -0.005f, 1e-6);  // the speed restarted from 0
  }
  // No zoom outside replays or with "smartcam" off.
  get_local_state()->replay_mode = 0;
  EXPECT_EQ(step(), 0.0f);
  get_local_state()->replay_mode = 1;
  set_option(OPTION_SMARTCAM, 0);
  EXPECT_EQ(step(), 0.0f);
}

}  // namespace
