// Fixture of the scene drawing tests: the GL window of GlTest with the recording
// renderer active, the options at their defaults, an offline game of two fighters
// frozen for planning with every joint holding, no ghost preview, camera mode 0.
#pragma once

#include <ode/ode.h>

#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "scene/camera.h"
#include "scene/recording_render.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"

class SceneDrawTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    renderer_factory.make_raytrace = make_recording_render;
    renderer_factory.make_shader = make_recording_render;
    renderer_factory.make_basic = make_recording_render;
    renderer_factory.publish = [](Render *) {};
    ASSERT_TRUE(create_renderer());
    reset_camera_state();
    gs = get_game_state();
    ls = get_local_state();
    gs->num_players = 2;
    gs->game_paused = 1;
    gs->ghost_mode = 0;
    ls->game_type = 0;
    ls->replay_mode = 0;
    ls->num_bouts = 0;
    ls->selected_player = -1;
    ls->selected_joint = -1;
    for (int f = 0; f < 2; f++) set_all_joint_states(f, MOTOR_HOLD);
    // Both fighters are built on one spot; stand fighter 1 two units aside so that
    // every drawn shape has a place of its own.
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *p = dBodyGetPosition(players[1].body[b]);
      dBodySetPosition(players[1].body[b], p[0], p[1] - 2.0, p[2]);
    }
    recorded_calls.clear();
  }
  void TearDown() override {
    recorded_calls.clear();
    reset_camera_state();
    GlTest::TearDown();
  }

  // The calls of one renderer scene pass (begin_scene with its callbacks).
  std::vector<Call> scene_pass() {
    recorded_calls.clear();
    active_renderer->begin_scene();
    std::vector<Call> calls(recorded_calls.begin() + 1, recorded_calls.end());
    recorded_calls.clear();
    return calls;
  }

  static bool near_point(const float a[3], const double b[3], double tol = 1e-4) {
    for (int i = 0; i < 3; i++)
      if (std::abs(a[i] - b[i]) > tol) return false;
    return true;
  }
  static void body_pos(int f, int b, double out[3]) {
    const dReal *p = dBodyGetPosition(players[f].body[b]);
    for (int i = 0; i < 3; i++) out[i] = p[i];
  }
  static void anchor_pos(int f, int j, double out[3]) {
    dVector3 a;
    dJointGetHingeAnchor(players[f].joint[j], a);
    for (int i = 0; i < 3; i++) out[i] = a[i];
  }

  GameState *gs = nullptr;
  LocalState *ls = nullptr;
};
