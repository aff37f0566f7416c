// Fighter drawing through a recording renderer: who is drawn in which pass and
// order, the joint shapes by motor state, the head cameras, and the colours of
// bodies and joints (team, textures, bruises, selection, triggers).
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/ghost_cache.h"
#include "app/client_main.h"
#include "sim/bout.h"
#include "render/render.h"
#include "render/texture.h"
#include "scene/fighter_draw.h"
#include "scene/hud.h"
#include "scene/scene.h"
#include "scene/scene_test_env.h"
#include "scene/shouts.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "match/game_starts.h"
#include "sim/rules.h"
#include "sim/world_writes.h"
#include "support/box_object.h"

namespace {

// Checks which shapes fighter drawing issues, in which pass, order and colour, first from recorded
// draw calls and then from pixels of a real GL window. The recording tests change fighter, rule or
// camera state, run a pass and match calls to body parts and joints by world position, with type 1
// marking shadow casters. The pixel tests start a local game, aim the camera, draw one frame into
// pixels_ and sample it at projected world points. There, draw must follow each change of camera
// or state, because sampling reads the stored frame.
constexpr int kPerFighter = NUM_BODIES + NUM_JOINTS;  // 41

void row_rgb(int row, float out[3]) { get_colour_rgb(row, out); }

void expect_rgb(const Call &c, float r, float g, float b, const char *what) {
  EXPECT_NEAR(c.colour[0], r, 1e-5) << what;
  EXPECT_NEAR(c.colour[1], g, 1e-5) << what;
  EXPECT_NEAR(c.colour[2], b, 1e-5) << what;
}

// Calls are matched to parts by position, so a test that moves a part must do so before the pass
// whose calls it searches. The helpers skip type 1, since a caster sits at the same position as
// the shape drawn later and would be found first.
class FighterDrawTest : public SceneDrawTest {
 protected:
  double geom_x(int f, int b) { return dGeomGetPosition(players[f].geom[b])[0]; }

  // The scene-pass calls (type other than 1) drawn at fighter f's joint j.
  std::vector<Call> joint_calls(const std::vector<Call> &calls, int f, int j) {
    double a[3];
    anchor_pos(f, j, a);
    std::vector<Call> out;
    for (const Call &c : calls)
      if (c.is_shape() && c.type != 1 && near_point(c.pos, a, 1e-4)) out.push_back(c);
    return out;
  }
  // The scene-pass call of body part b of fighter f (type other than 1).
  Call body_call(const std::vector<Call> &calls, int f, int b) {
    const dReal *p = dGeomGetPosition(players[f].geom[b]);
    const double d[3] = {p[0], p[1], p[2]};
    for (const Call &c : calls)
      if (c.is_shape() && c.type != 1 && near_point(c.pos, d, 1e-5)) return c;
    // Records the failure without ending the test; the EndScene call returned below only gives the
    // caller something to compare.
    ADD_FAILURE() << "no call for fighter " << f << " body " << b;
    return Call{Slot::EndScene};
  }
  // Measures a joint of fighter 0 at its full size, as the base that other states are scaled from.
  // It leaves the joint in MOTOR_HOLD, so a caller sets the state under test afterwards. A missing
  // call returns 0, which callers catch with ASSERT_GT.
  float hold_radius(int j) {
    set_joint_state(0, j, MOTOR_HOLD);
    std::vector<Call> c = joint_calls(scene_pass(), 0, j);
    EXPECT_EQ(c.size(), 1u);
    return c.empty() ? 0.0f : c[0].radius;
  }
};

// ---- passes and order ----

TEST_F(FighterDrawTest, OfflineFrozenFrameDrawsCastersThenBodiesAndJointsThenTheDojo) {
  // The last call is expected to be a square, which only dojo type 0 draws.
  ASSERT_EQ(get_rules()->dojotype, 0);
  const std::vector<Call> calls = scene_pass();
  // 4 * 41 + 1 = 165: two fighters as casters, the same two drawn, then the dojo. It is an ASSERT
  // because the loops below index by this layout.
  ASSERT_EQ(calls.size(), static_cast<size_t>(4 * kPerFighter + 1));
  for (int f = 0; f < 2; f++) {
    for (int i = 0; i < kPerFighter; i++) {
      // Casters fill indexes 0 to 81 and the drawn shapes 82 to 163, fighter 0 before fighter 1 in
      // both halves.
      const Call &cast = calls[f * kPerFighter + i];
      const Call &drawn = calls[2 * kPerFighter + f * kPerFighter + i];
      EXPECT_TRUE(cast.is_shape()) << f << " " << i;
      EXPECT_EQ(cast.type, 1) << "shadow caster " << f << " " << i;
      EXPECT_TRUE(drawn.is_shape()) << f << " " << i;
      EXPECT_NE(drawn.type, 1) << "scene " << f << " " << i;
      double want[3];
      // Within a fighter the bodies come first and the joints after them, so joint j is at
      // NUM_BODIES + j.
      if (i < NUM_BODIES) {
        const dReal *p = dGeomGetPosition(players[f].geom[i]);
        for (int k = 0; k < 3; k++) want[k] = p[k];
      } else {
        anchor_pos(f, i - NUM_BODIES, want);
        EXPECT_EQ(drawn.slot, Slot::Sphere) << "a holding joint is a sphere";
      }
      EXPECT_TRUE(near_point(cast.pos, want, 1e-4)) << "cast " << f << " " << i;
      EXPECT_TRUE(near_point(drawn.pos, want, 1e-4)) << "drawn " << f << " " << i;
    }
  }
  EXPECT_EQ(calls.back().slot, Slot::GroundSquare);
  EXPECT_FLOAT_EQ(calls.back().side, get_rules()->dojosize * 0.01f);
}

TEST_F(FighterDrawTest, JointShapeFollowsTheMotorState) {
  struct Case {
    int joint;
    int state;
    int caps[2];  // -1: one full sphere
    float scale[2];
  };
  // Reversing the motor direction swaps the two halves. Which cap comes first also depends on the
  // joint: the neck going forward starts with cap 2, the right elbow with cap 3. The first half
  // keeps the holding radius and the second has 0.8 of it.
  const Case cases[] = {
      {JOINT_NECK, MOTOR_FWD, {2, 3}, {1.0f, 0.8f}},
      {JOINT_NECK, MOTOR_BACK, {3, 2}, {1.0f, 0.8f}},
      {JOINT_LUMBAR, MOTOR_FWD, {1, 0}, {1.0f, 0.8f}},
      {JOINT_LUMBAR, MOTOR_BACK, {0, 1}, {1.0f, 0.8f}},
      {JOINT_R_ELBOW, MOTOR_FWD, {3, 2}, {1.0f, 0.8f}},
      {JOINT_L_KNEE, MOTOR_BACK, {3, 2}, {1.0f, 0.8f}},
      {JOINT_NECK, MOTOR_RELAX, {-1, -1}, {0.9f, 0.0f}},
  };
  float hold[3], relax[3];
  // Row 23 colours a holding joint and the first half of a moving one; row 21 colours a relaxing
  // joint and the second half.
  row_rgb(23, hold);
  row_rgb(21, relax);
  for (const Case &c : cases) {
    const float r = hold_radius(c.joint);
    ASSERT_GT(r, 0.0f);
    // Has to come after hold_radius, which has just put this joint into MOTOR_HOLD.
    set_joint_state(0, c.joint, c.state);
    const std::vector<Call> got = joint_calls(scene_pass(), 0, c.joint);
    if (c.caps[0] < 0) {
      ASSERT_EQ(got.size(), 1u) << c.joint;
      EXPECT_EQ(got[0].slot, Slot::Sphere);
      EXPECT_NEAR(got[0].radius, c.scale[0] * r, 1e-6);
      expect_rgb(got[0], relax[0], relax[1], relax[2], "relaxing joint in relax colour");
      // A relaxing joint is a single sphere, so there is no second half to check.
      continue;
    }
    ASSERT_EQ(got.size(), 2u) << c.joint << " state " << c.state;
    for (int k = 0; k < 2; k++) {
      EXPECT_EQ(got[k].slot, Slot::HalfSphere);
      EXPECT_EQ(got[k].cap, c.caps[k]) << c.joint << " state " << c.state << " half " << k;
      EXPECT_NEAR(got[k].radius, c.scale[k] * r, 1e-6);
    }
    expect_rgb(got[0], hold[0], hold[1], hold[2], "first half in force colour");
    expect_rgb(got[1], relax[0], relax[1], relax[2], "second half in relax colour");
  }
}

TEST_F(FighterDrawTest, HeadCameraHidesItsOwnHeadAndNeckInEveryPass) {
  for (int mode : {1, 2}) {
    // Mode 1 looks from fighter 0's head and mode 2 from fighter 1's.
    const int hidden = mode == 1 ? 0 : 1;
    get_camera_state()->mode = mode;
    const std::vector<Call> calls = scene_pass();
    // Head and neck are each missing as caster and as drawn shape, 4 calls fewer: 165 - 4 = 161.
    EXPECT_EQ(calls.size(), static_cast<size_t>(4 * kPerFighter + 1 - 4)) << mode;
    const dReal *h = dGeomGetPosition(players[hidden].geom[BODY_HEAD]);
    const double head[3] = {h[0], h[1], h[2]};
    double neck[3];
    anchor_pos(hidden, JOINT_NECK, neck);
    for (const Call &c : calls) {
      EXPECT_FALSE(near_point(c.pos, head, 1e-5)) << "head drawn in mode " << mode;
      EXPECT_FALSE(near_point(c.pos, neck, 1e-5)) << "neck drawn in mode " << mode;
    }
    // The other fighter's head is still there.
    const dReal *o = dGeomGetPosition(players[1 - hidden].geom[BODY_HEAD]);
    const double other[3] = {o[0], o[1], o[2]};
    int seen = 0;
    for (const Call &c : calls) seen += near_point(c.pos, other, 1e-5);
    EXPECT_EQ(seen, 2) << "cast and drawn";
  }
}

// ---- colours ----

TEST_F(FighterDrawTest, ChestPiecesTakeTheTeamColourOrWhiteWhenTextured) {
  // Only the loaded flag is set; that is enough to make the chest count as textured, since the
  // calls are recorded and no image is sampled.
  active_renderer->body_textures[0][BODY_CHEST]->loaded = true;
  players[0].customs.BODCOL[BODY_STOMACH] = 10;
  players[0].customs.BODCOL[BODY_R_BICEPS] = 500;  // outside the table: row 0
  players[0].customs.BODCOL[BODY_L_FOOT] = -7;
  const std::vector<Call> calls = scene_pass();
  float team0[3], team1[3], green[3];
  row_rgb(players[0].colour_index, team0);
  row_rgb(players[1].colour_index, team1);
  row_rgb(10, green);
  // Row 0 is white, as the BODCOL checks below show. A team colour on that row could not be told
  // from a part that ignored the team.
  ASSERT_NE(players[0].colour_index, 0);

  const Call chest = body_call(calls, 0, BODY_CHEST);
  expect_rgb(chest, 1.0f, 1.0f, 1.0f, "textured chest keeps its texture's colours");
  EXPECT_EQ(chest.type, 2);
  // The textured chest is left out here because it stays white; the other three trunk pieces of
  // the same fighter still take the team colour.
  for (int part : {BODY_BREAST, BODY_R_PECS, BODY_L_PECS})
    expect_rgb(body_call(calls, 0, part), team0[0], team0[1], team0[2], "team colour");
  for (int part : {BODY_BREAST, BODY_CHEST, BODY_R_PECS, BODY_L_PECS})
    expect_rgb(body_call(calls, 1, part), team1[0], team1[1], team1[2], "team colour");
  // The head has BODCOL 0 by default, while 500 and -7 lie outside the table on either side; all
  // three must come out white.
  for (int part : {BODY_HEAD, BODY_R_BICEPS, BODY_L_FOOT})
    expect_rgb(body_call(calls, 0, part), 1.0f, 1.0f, 1.0f, "BODCOL 0 is white");
  expect_rgb(body_call(calls, 0, BODY_STOMACH), green[0], green[1], green[2], "own BODCOL");
  EXPECT_EQ(body_call(calls, 1, BODY_CHEST).type, 0) << "untextured part is plain";
}

TEST_F(FighterDrawTest, BruisesTintBodiesTowardRedAndJointsTowardWhite) {
  players[0].bruise[BODY_STOMACH] = 0.5f;
  players[0].joint_damage[JOINT_R_ELBOW] = 0.5f;
  players[1].bruise[BODY_STOMACH] = 0.5f;
  // Replaces red as the colour that this fighter's bruises move toward.
  players[1].customs.bruise_colour = 10;  // green
  const std::vector<Call> calls = scene_pass();
  // The bruise value is the weight of the tint: white * 0.5 + red * 0.5 = (1, 0.5, 0.5).
  expect_rgb(body_call(calls, 0, BODY_STOMACH), 1.0f, 0.5f, 0.5f, "white halfway to red");
  float green[3];
  row_rgb(10, green);
  expect_rgb(body_call(calls, 1, BODY_STOMACH), 0.5f + 0.5f * green[0], 0.5f + 0.5f * green[1],
             0.5f + 0.5f * green[2], "halfway to the impact colour");
  float hold[3];
  row_rgb(23, hold);
  const std::vector<Call> j = joint_calls(calls, 0, JOINT_R_ELBOW);
  ASSERT_EQ(j.size(), 1u);
  expect_rgb(j[0], 0.5f * hold[0] + 0.5f, 0.5f * hold[1] + 0.5f, 0.5f * hold[2] + 0.5f,
             "joint halfway to white");

  // Option "bruise" off: no tint.
  set_option(OPTION_BRUISE, 0);
  expect_rgb(body_call(scene_pass(), 0, BODY_STOMACH), 1.0f, 1.0f, 1.0f, "bruise off");
}

TEST_F(FighterDrawTest, SelectedJointMovesTowardWhiteAndTriggersTintTheRest) {
  ls->selected_player = 0;
  ls->selected_joint = JOINT_R_ELBOW;
  JointDef *jd = &get_world_def()->joints[0][JOINT_L_ELBOW];
  jd->trigger.colour_shown = 1;
  // The alpha of 0.6 plays no part in a joint's mix; the share of the trigger colour is a fixed
  // 0.3.
  const float trig[4] = {0.0f, 0.0f, 1.0f, 0.6f};
  for (int i = 0; i < 4; i++) jd->trigger.trig_color[i] = trig[i];
  const std::vector<Call> calls = scene_pass();
  float hold[3];
  row_rgb(23, hold);
  const std::vector<Call> sel = joint_calls(calls, 0, JOINT_R_ELBOW);
  ASSERT_EQ(sel.size(), 1u);
  // The result is 0.3 of the hold colour plus 0.7 of white, so a hold channel of 0.5 would become
  // 0.85.
  expect_rgb(sel[0], 0.3f * hold[0] + 0.7f, 0.3f * hold[1] + 0.7f, 0.3f * hold[2] + 0.7f,
             "selected");
  const std::vector<Call> trg = joint_calls(calls, 0, JOINT_L_ELBOW);
  ASSERT_EQ(trg.size(), 1u);
  // Joints keep 0.7 of their own colour and take 0.3 of the trigger's. As the trigger is pure
  // blue, only the blue channel gains.
  expect_rgb(trg[0], 0.7f * hold[0], 0.7f * hold[1], 0.7f * hold[2] + 0.3f, "trigger tint");
  // The same joint of the other fighter is not selected.
  const std::vector<Call> other = joint_calls(calls, 1, JOINT_R_ELBOW);
  ASSERT_EQ(other.size(), 1u);
  expect_rgb(other[0], hold[0], hold[1], hold[2], "other fighter's joint");
  // The last unselected joint without a trigger left the highlight at white.
  EXPECT_EQ(highlight_colour[0], 1.0f);
}

// The selected joint is fighter 1's last one, so no later joint resets the
// highlight: (4, 4, 4) needs "shaders", type 2 and a loaded texture together;
// otherwise F moves 0.7 toward white (0.5 when the joint is textured).
TEST_F(FighterDrawTest, SelectedJointHighlightNeedsShadersAndATexture) {
  ls->selected_player = 1;
  ls->selected_joint = JOINT_L_ANKLE;
  float hold[3];
  row_rgb(23, hold);
  struct Case {
    int shaders;
    bool textured;
    float white;  // weight of white in the drawn colour
    float highlight;
  };
  // When shaders and texture are both on, the drawn colour stays the plain hold colour (weight 0
  // for white), and the highlight of 4 carries the selection instead. The other three rows whiten
  // the colour itself and leave the highlight at 1.
  const Case cases[] = {
      {0, false, 0.7f, 1.0f}, {0, true, 0.5f, 1.0f}, {1, false, 0.7f, 1.0f}, {1, true, 0.0f, 4.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("shaders " + std::to_string(c.shaders) + " textured " +
                 std::to_string(c.textured));
    set_option(OPTION_SHADERS, c.shaders);
    active_renderer->joint_textures[1][JOINT_L_ANKLE]->loaded = c.textured;
    const std::vector<Call> got = joint_calls(scene_pass(), 1, JOINT_L_ANKLE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, c.textured ? 2 : 0);
    const float w = c.white;
    expect_rgb(got[0], (1 - w) * hold[0] + w, (1 - w) * hold[1] + w, (1 - w) * hold[2] + w,
               "selected joint");
    // The highlight is a shared global that each drawn joint may overwrite, so after the pass it
    // holds what the last writer left.
    for (int i = 0; i < 3; i++) EXPECT_EQ(highlight_colour[i], c.highlight);
  }
  active_renderer->joint_textures[1][JOINT_L_ANKLE]->loaded = false;
}

// A held joint swells and rings for one second after its state changed, and only
// while the real-time ghost runs.
TEST_F(FighterDrawTest, JointPulsesForASecondAfterItsChangeWithTheRealTimeGhost) {
  const float r = hold_radius(JOINT_R_KNEE);
  ASSERT_GT(r, 0.0f);
  // Fixes the clock, so that the time since the change is exactly frame_tick - joint_move_time.
  ls->frame_tick = 10000;
  struct Case {
    int rt_ghost;
    int elapsed_ms;
    bool pulsed;
  };
  // The upper end is exclusive: 999 ms still pulses and 1000 ms does not. The last row repeats a
  // pulsing time with the real-time ghost off.
  const Case cases[] = {{1, 69, true}, {1, 999, true}, {1, 1000, false}, {0, 69, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE("rt_ghost " + std::to_string(c.rt_ghost) + " after " +
                 std::to_string(c.elapsed_ms) + " ms");
    gs->rt_ghost = c.rt_ghost;
    const int changed = ls->frame_tick - c.elapsed_ms;
    players[0].joint_move_time[JOINT_R_KNEE] = changed;
    const std::vector<Call> got = joint_calls(scene_pass(), 0, JOINT_R_KNEE);
    ASSERT_EQ(got.size(), 1u);
    // The curve is added to the base radius, with an amplitude argument of 0.2 of that radius.
    const float want = c.pulsed ? r + damped_wave_curve(changed, 10.0f, 0.2f * r) : r;
    EXPECT_NEAR(got[0].radius, want, 1e-7);
    // An exact comparison, because the tolerance above would also accept a pulse that had shrunk
    // to nothing.
    EXPECT_EQ(got[0].radius != r, c.pulsed);
  }
  // About 1.1 of the radius at the swell's peak.
  gs->rt_ghost = 1;
  players[0].joint_move_time[JOINT_R_KNEE] = ls->frame_tick - 69;
  // The gain at 69 ms is 0.0966 r, a little under half of the 0.2 r amplitude.
  EXPECT_NEAR(joint_calls(scene_pass(), 0, JOINT_R_KNEE)[0].radius, 1.0966f * r, 1e-3 * r);
  gs->rt_ghost = 0;
}

// The head a head camera sits in is left out of the frame's highest body too.
TEST_F(FighterDrawTest, HeadCameraHeadDoesNotEnterThePeakTrackers) {
  const dReal *h = dBodyGetPosition(players[0].body[BODY_HEAD]);
  // Lifted to z = 50, far above the other parts, so this head must hold the frame's height record
  // whenever it is drawn.
  dBodySetPosition(players[0].body[BODY_HEAD], h[0], h[1], 50.0);
  // The order matters: mode 0 records 50 first, and the pass in mode 1 must then replace that
  // value, so the record may not carry over from one frame to the next.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    get_camera_state()->mode = mode;
    scene_pass();
    const PeakRecord &top = peak_trackers.frame_height;
    const bool head = top.fighter == 0 && top.body == BODY_HEAD;
    EXPECT_EQ(head, mode == 0);
    EXPECT_EQ(top.value == 50.0, mode == 0);
  }
}

TEST_F(FighterDrawTest, BodyTriggerColourUsesTheTriggersOwnAlpha) {
  BodyDef *bd = &get_world_def()->bodies[0][BODY_STOMACH];
  bd->trigger.colour_shown = 1;
  const float trig[4] = {0.0f, 1.0f, 0.0f, 0.25f};
  for (int i = 0; i < 4; i++) bd->trigger.trig_color[i] = trig[i];
  players[0].bruise[BODY_STOMACH] = 0.9f;  // the trigger colour ignores the bruise
  const Call c = body_call(scene_pass(), 0, BODY_STOMACH);
  // For bodies the weights are the reverse of those for joints: 0.7 trigger + 0.3 white base gives
  // 0.3, 0.7 + 0.3 = 1.0 and 0.3. Alpha comes straight from the trigger.
  expect_rgb(c, 0.3f, 1.0f, 0.3f, "0.7 trigger + 0.3 base");
  EXPECT_FLOAT_EQ(c.colour[3], 0.25f);
}

TEST_F(FighterDrawTest, JointBruisesDecayOnlyWhileTheTurnRuns) {
  struct Case {
    int replay_mode;  // 0 state style, 1 plain style
    int paused;
    int ghost_mode;
    float after;
  };
  // One draw keeps 95 per cent: 0.5 * 0.95 = 0.475. Pausing stops the decay in both styles, but
  // ghost mode stops it only in state style, as the last row shows.
  const Case cases[] = {
      {0, 0, 0, 0.475f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.5f},
      {1, 0, 0, 0.475f}, {1, 1, 0, 0.5f}, {1, 0, 1, 0.475f},
  };
  for (const Case &c : cases) {
    ls->replay_mode = c.replay_mode;
    gs->game_paused = c.paused;
    gs->ghost_mode = c.ghost_mode;
    // Set again for every case, because the draw below changes the stored damage.
    players[0].joint_damage[JOINT_ABS] = 0.5f;
    players[0].bruise[BODY_STOMACH] = 0.5f;
    // Called exactly once per case, so exactly one decay step is measured.
    draw_fighters_and_objects(gs);
    EXPECT_FLOAT_EQ(players[0].joint_damage[JOINT_ABS], c.after)
        << c.replay_mode << c.paused << c.ghost_mode;
    EXPECT_FLOAT_EQ(players[0].bruise[BODY_STOMACH], 0.5f) << "bodies decay elsewhere";
  }
}

// ---- online: who is dim, who casts ----

TEST_F(FighterDrawTest, OnlineWithoutBoutsDrawsObjectsTwiceAndFaintFightersWithoutShadows) {
  EnvObjectDef *o = &get_world_def()->objects[0];
  const float rgba[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  DefinitionWriter::copy(o, box_object(5.0, 0, 1.0, 0.5, 0.5, 0.5));
  DefinitionWriter::set(o, o->color, rgba);
  create_env_objects();
  reset_env_objects();
  ASSERT_NE(get_env_object(0), nullptr);
  ls->game_type = 1;
  ls->num_bouts = 0;
  const std::vector<Call> calls = scene_pass();
  // 2 * 41 fighter shapes stand between the object's two calls and the dojo, 85 in all; fighters
  // cast no shadow here, which saves another 82.
  ASSERT_EQ(calls.size(), static_cast<size_t>(2 + 2 * kPerFighter + 1));
  EXPECT_EQ(calls[0].slot, Slot::EnvBox);
  EXPECT_EQ(calls[0].type, 1);
  EXPECT_EQ(calls[1].slot, Slot::EnvBox);
  EXPECT_EQ(calls[1].type, 0);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(calls[1].colour[i], rgba[i]);
  for (int i = 2; i < 2 + 2 * kPerFighter; i++) {
    EXPECT_TRUE(calls[i].is_shape()) << i;
    EXPECT_NE(calls[i].type, 1) << "fighters cast no shadow";
    EXPECT_FLOAT_EQ(calls[i].colour[3], 0.15f) << i;
  }
}

TEST_F(FighterDrawTest, OnlineOwnFighterFirstInStateStyleOthersPlain) {
  ls->game_type = 1;
  ls->num_bouts = 2;
  // The bout's index matches the fighter's: bout 1 holds the own client id 77, so fighter 1 is the
  // own fighter and fighter 0, with client 5, is another player.
  Bout *b = get_bout(1);
  b->client_id = 77;
  get_bout(0)->client_id = 5;
  ls->own_client_id = 77;
  players[0].customs.REPCOL[JOINT_NECK] = 10;
  // In state style a forward neck would be two half spheres, so their absence below shows that
  // fighter 0 is drawn plain.
  set_joint_state(0, JOINT_NECK, MOTOR_FWD);
  const std::vector<Call> calls = scene_pass();
  // Casters of both, then fighter 1 (own) bodies and joints, then fighter 0 plain.
  ASSERT_EQ(calls.size(), static_cast<size_t>(4 * kPerFighter + 1));
  const dReal *h1 = dGeomGetPosition(players[1].geom[BODY_HEAD]);
  const double head1[3] = {h1[0], h1[1], h1[2]};
  // Index 82 is the first shape after both fighters' casters, and within a fighter the head is
  // drawn first.
  EXPECT_TRUE(near_point(calls[2 * kPerFighter].pos, head1, 1e-5)) << "own fighter first";
  for (const Call &c : calls)
    EXPECT_NE(c.slot, Slot::HalfSphere) << "the other fighter's joints are plain spheres";
  float green[3];
  row_rgb(10, green);
  int green_joints = 0;
  // Indexes 123 to 163 are fighter 0's bodies and joints, the last block before the dojo.
  for (int i = 3 * kPerFighter; i < 4 * kPerFighter; i++)
    green_joints += calls[i].colour[1] == green[1] && calls[i].colour[0] == green[0];
  EXPECT_EQ(green_joints, 1) << "fighter 0's neck in its replay colour";
}

// ---- objects by alpha ----

TEST_F(FighterDrawTest, ObjectsAreDrawnByTheirAlphaAndVisibility) {
  struct Case {
    float alpha;
    int visible;
    int cast, scene, translucent;
  };
  // A visible object casts a shadow for any alpha above 0, belongs to the scene pass only at
  // exactly 1, and to the translucent pass strictly between 0 and 1. So 1.2 casts a shadow but is
  // itself drawn in neither pass, and 0 and -0.5 give nothing at all.
  const Case cases[] = {
      {1.0f, 1, 1, 1, 0}, {0.5f, 1, 1, 0, 1}, {0.0f, 1, 0, 0, 0},
      {1.2f, 1, 1, 0, 0}, {1.0f, 0, 0, 0, 0}, {-0.5f, 1, 0, 0, 0},
  };
  const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
  for (int i = 0; i < n; i++) {
    DefinitionWriter::copy(&get_world_def()->objects[i], EnvObjectDef{.defined = 1,
                                                                     .shape = SHAPE_BOX,
                                                                     .pos = {10.0 + 3 * i, 0, 1.0},
                                                                     .sides = {0.5, 0.5, 0.5},
                                                                     .mass = 1.0,
                                                                     .color = {1.0f, 0, 0, cases[i].alpha},
                                                                     .visible = cases[i].visible});
  }
  create_env_objects();
  reset_env_objects();
  const std::vector<Call> scene = scene_pass();
  draw_translucent_pass(gs);
  const std::vector<Call> translucent = recorded_calls;
  for (int i = 0; i < n; i++) {
    // The boxes are 0.5 wide and 3 apart, so a position identifies one object.
    const double at[3] = {10.0 + 3 * i, 0.0, 1.0};
    int cast = 0, drawn = 0, late = 0;
    for (const Call &c : scene) {
      if (!near_point(c.pos, at, 1e-4)) continue;
      // The caster here uses the Box slot, while the online test above expects EnvBox for both of
      // its object calls.
      if (c.slot == Slot::Box && c.type == 1) cast++;
      if (c.slot == Slot::EnvBox && c.type == 0) drawn++;
    }
    for (const Call &c : translucent)
      if (near_point(c.pos, at, 1e-4) && c.slot == Slot::EnvBox) late++;
    EXPECT_EQ(cast, cases[i].cast) << "alpha " << cases[i].alpha << " visible " << cases[i].visible;
    EXPECT_EQ(drawn, cases[i].scene) << "alpha " << cases[i].alpha;
    EXPECT_EQ(late, cases[i].translucent) << "alpha " << cases[i].alpha;
  }
}

// ---- ghosts ----

TEST_F(FighterDrawTest, GhostModeTwoDrawsBothGhostsHalfTransparentThenTranslucentObjects) {
  gs->ghost_mode = 2;
  gs->ghost_counter = -1.0f;
  // Stores the current pose as ghost frame 0, which the translucent pass then has to draw from.
  store_ghost_frame(0);
  struct Case {
    int kelm, ziz;
    int ghosts;
  };
  // Option kelm governs fighter 0's ghost and ziz fighter 1's: with ziz alone, the one ghost left
  // has fighter 1's colour.
  for (const Case &c : {Case{1, 1, 2}, Case{0, 1, 1}, Case{0, 0, 0}}) {
    set_option(OPTION_KELM, c.kelm);
    set_option(OPTION_ZIZ, c.ziz);
    recorded_calls.clear();
    draw_translucent_pass(gs);
    // Set even in the case where no ghost is drawn.
    EXPECT_FLOAT_EQ(ghost_alpha, 0.5f);
    ASSERT_EQ(recorded_calls.size(), static_cast<size_t>(c.ghosts * kPerFighter));
    for (const Call &call : recorded_calls) EXPECT_FLOAT_EQ(call.colour[3], 0.5f);
    if (c.ghosts == 1) {
      float col[3];
      row_rgb(fighter_ghost_colour(1), col);
      expect_rgb(recorded_calls[0], col[0], col[1], col[2], "fighter 1's ghost colour");
    }
  }
}

TEST_F(FighterDrawTest, GhostModeOneWithoutAControlledFighterDrawsNoFighterGhost) {
  gs->ghost_mode = 1;
  store_ghost_frame(0);
  // -1 and 2 lie just outside the two fighters and must draw nothing, while 0 and 1 draw that one
  // fighter's ghost of 41 shapes.
  for (int sp : {-1, 0, 1, 2}) {
    ls->selected_player = sp;
    recorded_calls.clear();
    draw_translucent_pass(gs);
    const size_t want = (sp == 0 || sp == 1) ? kPerFighter : 0;
    EXPECT_EQ(recorded_calls.size(), want) << sp;
  }
}

TEST_F(FighterDrawTest, GhostColourFallsBackToTheTeamColour) {
  // No ghost colour has been chosen yet, so the team's row is returned; once customs holds 12,
  // that row wins. Fighter numbers outside 0 to MAX_PLAYERS - 1 give row 0.
  EXPECT_EQ(fighter_ghost_colour(0), players[0].colour_index);
  players[0].customs.ghost_colour = 12;
  EXPECT_EQ(fighter_ghost_colour(0), 12);
  EXPECT_EQ(fighter_ghost_colour(-1), 0);
  EXPECT_EQ(fighter_ghost_colour(MAX_PLAYERS), 0);
}

}  // namespace

// ---- real pixels through the fixed-function renderer ----


namespace {

void display_frame(int) { draw_scene(get_rules(), get_match_result()); }

// Channels are ints so that sums such as g + 60 cannot wrap at 255 and the failure messages print
// numbers, not characters.
struct Rgb {
  int r, g, b;
};

// A started local game drawn by RenderBasic into the test window, read back from
// the back buffer; the expected pixels come from projecting world points.
class FighterPixelsTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so it has to be
    // tested for before going on without a usable window.
    if (HasFatalFailure()) return;
    reset_camera_state();
    ASSERT_TRUE(create_renderer());
    render_init_gl();
    set_option(OPTION_FRAMERATE, 60);
    set_option(OPTION_HUD, 0);
    apply_rule_preset(0, get_local_rules());
    start_local_game();
    ASSERT_EQ(built_fighter_count, 4) << "two fighters and their ghost copies";
    gs = get_game_state();
    ls = get_local_state();
    gs->game_paused = 1;
    gs->ghost_mode = 0;
    ls->game_type = 0;
    ls->replay_mode = 0;
    ls->selected_player = -1;
    ls->selected_joint = -1;
    get_camera_state()->mode = CAMERA_MODE_FREE;
  }
  void TearDown() override {
    reset_camera_state();
    GlTest::TearDown();
  }
  void look(const double eye[3], const double target[3]) {
    const float e[3] = {static_cast<float>(eye[0]), static_cast<float>(eye[1]),
                        static_cast<float>(eye[2])};
    const float t[3] = {static_cast<float>(target[0]), static_cast<float>(target[1]),
                        static_cast<float>(target[2])};
    set_camera_eye(e);
    set_camera_target(t);
    // Forces the free mode, because a head camera would place the eye from the fighters and ignore
    // the one set here.
    get_camera_state()->mode = CAMERA_MODE_FREE;
  }
  // Draws one frame and keeps its pixels.
  void draw() {
    AppCallbacks callbacks{};
    callbacks.display = display_frame;
    render_frame(0, 0, &callbacks, 0);
    // Four bytes per pixel, refilled with zeros so that no colour from the previous frame can
    // survive.
    pixels_.assign(kWidth * kHeight * 4, 0);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, which the index (y * kWidth + x) * 4 in at() relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }
  // The drawn colour at a world point (projected with the frame's own matrices).
  Rgb at(const double p[3]) {
    double w[3];
    render_project_to_screen(w, static_cast<float>(p[0]), static_cast<float>(p[1]),
                             static_cast<float>(p[2]));
    const int x = static_cast<int>(std::lround(w[0]));
    // The projection counts y from the top, while glReadPixels returns the bottom row first: a
    // projected y of 0 is row kHeight - 1.
    const int y = kHeight - 1 - static_cast<int>(std::lround(w[1]));
    EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << "," << y;
    // The EXPECT above does not stop the test, so this return keeps the index inside the buffer.
    if (!(x >= 0 && x < kWidth && y >= 0 && y < kHeight)) return {0, 0, 0};
    const unsigned char *px = &pixels_[(y * kWidth + x) * 4];
    return {px[0], px[1], px[2]};
  }
  static void geom_pos(int f, int b, double out[3]) {
    const dReal *p = dGeomGetPosition(players[f].geom[b]);
    for (int i = 0; i < 3; i++) out[i] = p[i];
  }
  static void anchor(int f, int j, double out[3]) {
    dVector3 a;
    dJointGetHingeAnchor(players[f].joint[j], a);
    for (int i = 0; i < 3; i++) out[i] = a[i];
  }
  // Camera on the +x side of point p, at its height, distance d.
  void look_from_side(const double p[3], double d) {
    const double eye[3] = {p[0] + d, p[1], p[2]};
    look(eye, p);
  }

  GameState *gs = nullptr;
  LocalState *ls = nullptr;
  std::vector<unsigned char> pixels_;
};

TEST_F(FighterPixelsTest, ChestsShowTheTeamColours) {
  double c0[3], c1[3];
  geom_pos(0, BODY_CHEST, c0);
  geom_pos(1, BODY_CHEST, c1);
  // Aiming at the midpoint from 6 units away puts both chests into one frame.
  const double mid[3] = {(c0[0] + c1[0]) / 2, (c0[1] + c1[1]) / 2, (c0[2] + c1[2]) / 2};
  look_from_side(mid, 6.0);
  draw();
  const Rgb a = at(c0), b = at(c1);
  // Compares channels with a margin of 60 instead of exact values, so that shading may change the
  // brightness. Fighter 0 must look red and fighter 1 blue.
  EXPECT_GT(a.r, a.g + 60) << a.r << " " << a.g << " " << a.b;
  EXPECT_GT(a.r, a.b + 60) << a.r << " " << a.g << " " << a.b;
  EXPECT_GT(b.b, b.r + 60) << b.r << " " << b.g << " " << b.b;
}

TEST_F(FighterPixelsTest, HoldAndRelaxJointsAndTheSelectedJoint) {
  set_joint_state(0, JOINT_R_ELBOW, MOTOR_HOLD);
  set_joint_state(0, JOINT_L_ELBOW, MOTOR_RELAX);
  double hold[3], relax[3];
  anchor(0, JOINT_R_ELBOW, hold);
  anchor(0, JOINT_L_ELBOW, relax);
  // Each elbow seen from straight above.
  auto outside = [&](const double j[3]) {
    // The offset of 0.01 keeps the view from being exactly vertical, where an up vector along z
    // would leave the camera's sideways direction undefined.
    const double eye[3] = {j[0] + 0.01, j[1], j[2] + 3.0};
    look(eye, j);
  };
  outside(hold);
  draw();
  const Rgb h = at(hold);
  EXPECT_GE(h.r, h.b + 50) << h.r << " " << h.g << " " << h.b;
  ls->selected_player = 0;
  ls->selected_joint = JOINT_R_ELBOW;
  // Drawn again from the same camera, so both samples show the same spot and only the selection
  // differs.
  draw();
  const Rgb hs = at(hold);
  EXPECT_GT(hs.b, h.b + 40) << "selection whitens: " << h.b << " -> " << hs.b;
  ls->selected_joint = -1;
  outside(relax);
  draw();
  const Rgb r = at(relax);
  // A relaxing joint is close to grey: with a red of 200, blue must be at least 120.
  EXPECT_GE(r.b, 0.6 * r.r) << r.r << " " << r.g << " " << r.b;
}

TEST_F(FighterPixelsTest, TranslucentBoxLiesBetweenItsOpaqueTwinAndTheBackground) {
  const float alphas[3] = {1.0f, 0.5f, 0.0f};
  for (int i = 0; i < 3; i++) {
    // The boxes stand at y = 6, 7.5 and 9 with alpha 1, 0.5 and 0, leaving gaps of 0.9 between
    // them.
    DefinitionWriter::copy(&get_world_def()->objects[i], EnvObjectDef{.defined = 1,
                                                                     .shape = SHAPE_BOX,
                                                                     .flag = FLAG_STATIC,
                                                                     .pos = {0.0, 6.0 + 1.5 * i, 0.6},
                                                                     .sides = {0.6, 0.6, 0.6},
                                                                     .mass = 1.0,
                                                                     .color = {1.0f, 0, 0, alphas[i]},
                                                                     .visible = 1});
  }
  create_env_objects();
  reset_env_objects();
  const double mid[3] = {0.0, 7.5, 0.6};
  look_from_side(mid, 6.0);
  draw();
  // x = 0.3 is half the box's side, so the points lie on the faces turned toward the camera at x =
  // 6.
  const double p1[3] = {0.3, 6.0, 0.6}, p05[3] = {0.3, 7.5, 0.6}, p0[3] = {0.3, 9.0, 0.6};
  const Rgb a1 = at(p1), a05 = at(p05), a0 = at(p0);
  // Green and blue are compared because red is high in both the box and the white background.
  // Blending raises them above the opaque box, yet they must stay below the full 255.
  EXPECT_GT(a05.g, a1.g) << a1.g << " " << a05.g;
  EXPECT_LT(a05.g, 255);
  EXPECT_GT(a05.b, a1.b) << a1.b << " " << a05.b;
  EXPECT_LT(a05.b, 255);
  EXPECT_EQ(a0.r, 255);
  EXPECT_EQ(a0.g, 255);
  EXPECT_EQ(a0.b, 255);
}

TEST_F(FighterPixelsTest, HeadShadowFallsAlongTheLightOntoTheFloor) {
  double head[3], other[3];
  geom_pos(0, BODY_HEAD, head);
  geom_pos(1, BODY_HEAD, other);
  // The light moves a shadow by 1 in x and 0.4 in y for each unit of height: a head at (1, 0, 2.5)
  // would cast onto (-1.5, -1, 0).
  const double shadow[3] = {head[0] - head[2], head[1] - 0.4 * head[2], 0.0};
  // The floor beside it, on the side away from the other fighter.
  const double side = head[1] > other[1] ? 1.5 : -1.5;
  const double floor[3] = {shadow[0], shadow[1] + side, 0.0};
  // Placed above the middle of the two samples so that both are in view, again 0.01 off the
  // vertical.
  const double eye[3] = {shadow[0] + 0.01, shadow[1] + side / 2, 5.0};
  const double target[3] = {shadow[0], shadow[1] + side / 2, 0.0};
  look(eye, target);
  draw();
  const Rgb s = at(shadow), f = at(floor);
  // 204 is 0.8 of 255, so a shadow takes a fifth of the white floor's brightness.
  EXPECT_EQ(s.r, 204);
  EXPECT_EQ(s.g, 204);
  EXPECT_EQ(s.b, 204);
  EXPECT_EQ(f.r, 255);
  EXPECT_EQ(f.g, 255);
  EXPECT_EQ(f.b, 255);
}

}  // namespace
