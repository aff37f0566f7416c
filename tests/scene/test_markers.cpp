// Scene markers through a recording renderer: keyframe path, orbit marker, joint
// indicator, figure previews and custom meshes.
#include <cstring>

#include "scene/camera.h"
#include "scene/hud_test_env.h"
#include "keyframes/keyframes.h"
#include "scene/markers.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "match/joint_actions.h"
#include "sim/records.h"
#include "sim/world_writes.h"
#include "support/model_slots.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_markers {

namespace {

using namespace hud_test;

// Sets up marker state, calls one drawing function and checks what the recording renderer logged:
// the call's name, its numeric arguments and its colour. Markers that share a call name are told
// apart by colour row, which is why most tests filter draws() through colour_is. The keyframe
// store and the indicator angle are globals that outlive a test, so the fixture resets both before
// and after each one.
class MarkersTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the code below would run on a half-built environment.
    if (HasFatalFailure()) return;
    clear_camera_keyframes();
    joint_indicator_spin = 0.0f;
  }
  void TearDown() override {
    clear_camera_keyframes();
    joint_indicator_spin = 0.0f;
    HudTest::TearDown();
  }
  // Compares floats exactly, which holds only while the drawing code passes the table row through
  // unchanged. Alpha, in colour[3], is ignored.
  static bool colour_is(const DrawCall &c, int row) {
    const float *rgb = get_colour(row);
    return c.colour[0] == rgb[0] && c.colour[1] == rgb[1] && c.colour[2] == rgb[2];
  }
};

TEST_F(MarkersTest, KeyframePathMarksKeyframesAndEvenTrackFrames) {
  set_option(OPTION_KEYFRAMES, 1);
  for (int f : {0, 10, 20}) {
    const float target[3] = {0, 0, 1};
    // The eye's x equals the frame number, so a sphere's x tells which part of the path it marks.
    const float eye[3] = {static_cast<float>(f), 1, 2};
    set_camera_keyframe(f, target, eye);
  }
  // The track is derived from the stored keyframes, so it is built after the last of them is set.
  build_camera_track();
  // An even frame, so it falls on one of the track's marks: that mark turns black and grows to 0.2
  // instead of gaining a second sphere. Hence black counts as track too: 10 ordinary marks + 1
  // black = 11.
  get_game_state()->match_frame = 12;
  draw_keyframe_path(get_game_state());
  const auto spheres = draws("sphere_at");
  int keyframes = 0, track = 0, black = 0;
  for (const DrawCall &c : spheres) {
    if (colour_is(c, 5)) {
      keyframes++;
      EXPECT_FLOAT_EQ(c.args[3], 0.1f);
    } else if (colour_is(c, 7)) {
      black++;
      track++;
      EXPECT_FLOAT_EQ(c.args[3], 0.2f);
    } else {
      EXPECT_TRUE(colour_is(c, 3));
      EXPECT_FLOAT_EQ(c.args[3], 0.05f);
      track++;
    }
  }
  EXPECT_EQ(keyframes, 3);
  EXPECT_EQ(track, 11);  // frames 0, 2, ..., 20
  EXPECT_EQ(black, 1);
  float target[3], eye[3];
  ASSERT_EQ(camera_track_frame(12, target, eye), 0);
  for (const DrawCall &c : spheres) {
    if (colour_is(c, 7)) {
      EXPECT_FLOAT_EQ(c.args[0], eye[0]);
    }
  }
}

TEST_F(MarkersTest, EmptyStoreDrawsSlotZeroOnlyAndTheOptionGatesAll) {
  set_option(OPTION_KEYFRAMES, 1);
  draw_keyframe_path(get_game_state());
  const auto spheres = draws("sphere_at");
  // Even with no keyframes stored, one sphere of keyframe size is drawn at the origin.
  ASSERT_EQ(spheres.size(), 1u);
  EXPECT_EQ(spheres[0].args, (std::vector<float>{0, 0, 0, 0.1f}));
  draw_calls.clear();
  set_option(OPTION_KEYFRAMES, 0);
  draw_keyframe_path(get_game_state());
  EXPECT_TRUE(draw_calls.empty());
}

TEST_F(MarkersTest, AFullStoreMarksEverySlotAndNoMore) {
  set_option(OPTION_KEYFRAMES, 1);
  const float zero[3] = {0, 0, 0};
  for (int f = 1; f <= CAMERA_KEYFRAME_SLOTS; f++) set_camera_keyframe(f, zero, zero);
  draw_keyframe_path(get_game_state());
  int keyframes = 0;
  // Counting row 5 alone keeps any track spheres out of the total.
  for (const DrawCall &c : draws("sphere_at")) keyframes += colour_is(c, 5) ? 1 : 0;
  EXPECT_EQ(keyframes, CAMERA_KEYFRAME_SLOTS);
}

TEST_F(MarkersTest, OrbitMarkerIsASmallBlueSphereAtTheTarget) {
  const float target[3] = {1.5f, -2.0f, 0.75f};
  memcpy(get_camera_state()->target, target, sizeof target);
  draw_orbit_marker();
  const auto spheres = draws("sphere");
  ASSERT_EQ(spheres.size(), 1u);
  // A "sphere" call logs five values with the size last, where "sphere_at" logs four.
  EXPECT_EQ(spheres[0].args, (std::vector<float>{1.5f, -2.0f, 0.75f, 0, 0.05f}));
  EXPECT_TRUE(colour_is(spheres[0], 4));
}

TEST_F(MarkersTest, JointIndicatorTurnsFourDegreesAndIsBackAfterNinetyCalls) {
  LocalState *ls = get_local_state();
  ls->selected_player = 0;
  ls->selected_joint = 4;
  ls->replay_mode = 0;
  ls->game_type = 0;
  get_game_state()->game_paused = 1;
  // Guards the setup: if the joint could not be changed, missing rings would say nothing about the
  // drawing.
  ASSERT_TRUE(can_change_selected_joint(false, false));
  hover_kind = 1;
  for (int i = 0; i < 90; i++) draw_selected_joint_indicator();
  const auto rings = draws("indicator");
  ASSERT_EQ(rings.size(), 90u);
  // The angle is drawn first and advanced afterwards, so call i shows 4 * i: 0, 4, ... 89 * 4 =
  // 356. The last advance reaches 360 and wraps to exactly 0.
  EXPECT_EQ(rings[0].args[6], 0.0f);
  EXPECT_EQ(rings[1].args[6], 4.0f);
  EXPECT_EQ(rings[89].args[6], 356.0f);
  EXPECT_EQ(joint_indicator_spin, 0.0f);
  const JointDef &def = get_world_def()->joints[0][4];
  EXPECT_EQ(rings[0].args[3], def.axis[0]);
  EXPECT_EQ(rings[0].args[5], def.axis[2]);
  EXPECT_NEAR(rings[0].args[7], 1.25f * def.radius, 1e-5);
  // Not over the joint: nothing drawn, nothing turned.
  hover_kind = 2;
  draw_selected_joint_indicator();
  EXPECT_EQ(draws("indicator").size(), 90u);
  EXPECT_EQ(joint_indicator_spin, 0.0f);
}

TEST_F(MarkersTest, FigureDrawsJointsAndTheThreeShapesOnly) {
  BodyDef bodies[BODY_TABLE_ROWS];
  JointDef joints[JOINT_TABLE_ROWS];
  // Works on copies, so the shape changed further down never reaches the shared tables.
  DefinitionWriter::copy_rows(bodies, body_definition_table, BODY_TABLE_ROWS);
  DefinitionWriter::copy_rows(joints, joint_definition_table, JOINT_TABLE_ROWS);
  int by_shape[3] = {0, 0, 0};
  for (int b = 0; b < NUM_BODIES; b++) {
    if (bodies[b].shape >= 0 && bodies[b].shape <= 2) by_shape[bodies[b].shape]++;
  }
  draw_body_definitions(bodies, joints);
  // Joints are logged as spheres too, so they add to the bodies of shape 0.
  EXPECT_EQ(draws("sphere").size(), static_cast<size_t>(NUM_JOINTS + by_shape[0]));
  EXPECT_EQ(draws("box").size(), static_cast<size_t>(by_shape[1]));
  EXPECT_EQ(draws("capsule").size(), static_cast<size_t>(by_shape[2]));
  for (const DrawCall &c : draw_calls) {
    EXPECT_TRUE(colour_is(c, 8));
  }

  // A shape outside 0..2 is not drawn.
  const int before = static_cast<int>(draw_calls.size());
  bodies[0].shape = 7;
  draw_calls.clear();
  draw_body_definitions(bodies, joints);
  // One call fewer holds only because body 0 had a drawable shape before.
  EXPECT_EQ(static_cast<int>(draw_calls.size()), before - 1);

  draw_calls.clear();
  // The local copy still holds shape 7, so the full count shows the scaled figure draws from other
  // definitions.
  draw_scaled_figure(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(static_cast<int>(draw_calls.size()), before);
}

TEST_F(MarkersTest, CustomMeshesOnlyForTheTwoTexturedFighters) {
  Player *p = get_player(0);
  ModelSlotWriter::set_object(&p->customs, 1, 1);
  change_model_look(&p->customs, 1, [](ModelLook &l) {
    l.alpha = 0.5f;
    l.dynamic = true;
  });
  draw_fighter_custom_meshes(0, 0.5f);
  const auto meshes = draws("mesh");
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].args[0], 0.0f);
  EXPECT_EQ(meshes[0].args[1], 1.0f);
  // The look's alpha times the caller's: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(meshes[0].colour[3], 0.25f);
  EXPECT_NE(meshes[0].args[5], 1.0f);  // sized to the part's shape
  change_model_look(&p->customs, 1, [](ModelLook &l) { l.dynamic = false; });
  draw_calls.clear();
  draw_fighter_custom_meshes(0, 1.0f);
  EXPECT_EQ(draws("mesh")[0].args[5], 1.0f);
  for (int fighter : {2, 3, -1, 4}) {
    draw_calls.clear();
    // An index within the player table gets a model of its own, so an empty result comes from the
    // fighter limit and not from a bare slot. Other indices have no record to write, so fighter 0
    // is dressed instead.
    ModelSlotWriter::set_object(&get_player(fighter >= 0 && fighter < MAX_PLAYERS ? fighter : 0)->customs, 1, 1);
    draw_fighter_custom_meshes(fighter, 1.0f);
    EXPECT_TRUE(draws("mesh").empty()) << fighter;
  }
}

}  // namespace

}  // namespace test_markers
