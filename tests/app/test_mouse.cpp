// Picking under a real display: the pointer is put where the renderer projects a
// fighter's joint or hand, and SDL mouse events go through process_events.
#include <GL/glew.h>  // before gl.h, which a unity batch may meet first here
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>

// The fighters' geoms are transforms around an offset shape; ODE marks the
// transform calls deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "script/chat/scroll_list.h"
#include "input_test_env.h"
#include "scene/screens.h"
#include "sim/env_objects.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "shape_centre.h"
#include "support/hook_probe.h"

namespace {

// The same size goes into the width and height options and into the GL viewport, so a projected
// pixel and the pixel of a mouse event mean the same spot.
constexpr int VIEW_W = 640;
constexpr int VIEW_H = 480;

// A window position in whole pixels, taken from the projection and put unchanged into SDL mouse
// events.
struct Screen {
  int x;
  int y;
};

}  // namespace

// Each test aims the camera with one of the over_ or look_ helpers, feeds the returned pixel to
// move_pointer or click, and reads the result from the local state. The helpers hand the camera on
// only through the GL viewport and matrices, so aiming again changes what an earlier Screen points
// at.
class MouseTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    set_option(OPTION_WIDTH, VIEW_W);
    set_option(OPTION_HEIGHT, VIEW_H);
    // The tests index fighters 0 and 1 directly; a fatal failure here keeps the test body from
    // running.
    ASSERT_GE(built_fighter_count, 2);
    // Fighter 0 is selected with no joint or body, so whatever a test finds selected later came
    // from its own steps or events.
    get_local_state()->selected_player = 0;
    get_local_state()->selected_joint = -1;
    get_local_state()->selected_body = -1;
  }

  // The camera looks from eye at the point, so that the point is in the middle of
  // the view; returns where the renderer projects it.
  Screen look_at(const double eye[3], const double at[3]) {
    glViewport(0, 0, VIEW_W, VIEW_H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, static_cast<double>(VIEW_W) / VIEW_H, 0.1, 200.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Up is +z, so the line from eye to at must not be vertical: the view would have no defined
    // orientation.
    gluLookAt(eye[0], eye[1], eye[2], at[0], at[1], at[2], 0, 0, 1);
    double out[3];
    render_project_to_screen(out, static_cast<float>(at[0]), static_cast<float>(at[1]),
                             static_cast<float>(at[2]));
    // Rounding to the nearest pixel matters because a centre projected to 319.99 would be cut to
    // 319 by a plain cast.
    return Screen{static_cast<int>(std::lround(out[0])), static_cast<int>(std::lround(out[1]))};
  }
  // Looks at geom from distance along dir.
  Screen look_through(dGeomID geom, const double dir[3], double distance) {
    double at[3];
    shape_centre(geom, at);
    // The eye is set back from the shape's centre against dir, so dir must have length 1 for
    // distance to hold. With dir (0, -1, 0) and distance 4 the eye is at y + 4, looking towards
    // -y.
    const double eye[3] = {at[0] - dir[0] * distance, at[1] - dir[1] * distance,
                           at[2] - dir[2] * distance};
    return look_at(eye, at);
  }
  // Motion the X server reports for the real pointer would pick elsewhere: only
  // the pushed events count.
  static void drop_real_motion() {
    drop_real_window_events();
    // This removes every queued motion event, pushed ones too, so it has to run before a test
    // queues its own.
    SDL_FlushEvent(SDL_MOUSEMOTION);
  }
  void move_pointer(Screen s) {
    // The check at the end wants the ray back at length 0 after the pick; clearing it first keeps
    // a length left by earlier steps out of that check.
    dGeomRaySetLength(get_pick_ray(), 0);
    drop_real_motion();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = s.x;
    e.motion.y = s.y;
    SDL_PushEvent(&e);
    process_events(&callbacks_);
    EXPECT_EQ(dGeomRayGetLength(get_pick_ray()), 0.0);
  }
  // Press and release are queued together at one pixel and handled by a single process_events
  // call. SDL button events carry no modifier keys, so mod is set as SDL's global modifier state
  // for the click and cleared afterwards.
  void click(Screen s, int mod = 0) {
    SDL_SetModState(static_cast<SDL_Keymod>(mod));
    drop_real_motion();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = s.x;
    e.button.y = s.y;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    process_events(&callbacks_);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(dGeomRayGetLength(get_pick_ray()), 0.0);
  }
  // Positive dy is a notch up, negative a notch down. No pointer position is set, as the tests
  // using this choose the joint through the local state.
  void wheel(int dy) {
    drop_real_window_events();
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = dy;
    SDL_PushEvent(&e);
    process_events(&callbacks_);
  }
  // A corner of the view looking up into the empty sky.
  Screen over_sky() {
    // The view is almost straight up, direction (0, 1, 50); the 1 in y keeps it from being
    // parallel to the up vector.
    const double eye[3] = {0, 0, 50};
    const double at[3] = {0, 1, 100};
    look_at(eye, at);
    return Screen{10, 10};
  }
  // From the fighter's own side of the ring (fighter 0 stands on +y, fighter 1 on
  // -y), so that the other fighter is behind the joint.
  Screen over_joint(int fighter, int joint) {
    // Fighter 0 is seen along -y from 4 units further out on +y, fighter 1 the other way round.
    const double dir[3] = {0, fighter == 0 ? -1.0 : 1.0, 0};
    return look_through(players[fighter].joint_geom[joint], dir, 4.0);
  }
};

TEST_F(MouseTest, MotionOverAJointOfTheSelectedFighterHoversIt) {
  move_pointer(over_joint(0, JOINT_R_KNEE));
  const LocalState *local = get_local_state();
  EXPECT_EQ(local->selected_joint, JOINT_R_KNEE);
  EXPECT_EQ(local->selected_body, -1);
  // selected_part covers bodies and joints in one number: a joint is stored with 21 added, a hand
  // as its plain body index, and -1 means neither.
  EXPECT_EQ(local->selected_part, JOINT_R_KNEE + 21);
  EXPECT_EQ(hover_kind, HOVER_JOINT);

  // Away from the fighter nothing is under the pointer.
  move_pointer(over_sky());
  EXPECT_EQ(local->selected_joint, -1);
  EXPECT_EQ(local->selected_part, -1);
  EXPECT_EQ(hover_kind, HOVER_NOTHING);
}

TEST_F(MouseTest, AHandInFrontOfAJointIsPickedUnlessGrippingIsOff) {
  // From beyond the hand, looking through it at the wrist.
  double hand[3];
  double wrist[3];
  shape_centre(players[0].geom[BODY_R_HAND], hand);
  shape_centre(players[0].joint_geom[JOINT_R_WRIST], wrist);
  // The direction runs from hand to wrist, so an eye 4 units back from the wrist has the hand in
  // between and the ray meets it first. It is scaled to length 1 because look_through multiplies
  // it by the distance.
  double dir[3] = {wrist[0] - hand[0], wrist[1] - hand[1], wrist[2] - hand[2]};
  const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  ASSERT_GT(len, 0);
  for (double &c : dir) c /= len;
  const Screen s = look_through(players[0].joint_geom[JOINT_R_WRIST], dir, 4.0);
  move_pointer(s);
  const LocalState *local = get_local_state();
  EXPECT_EQ(local->selected_body, BODY_R_HAND);
  EXPECT_EQ(local->selected_joint, -1);
  EXPECT_EQ(local->selected_part, BODY_R_HAND);
  EXPECT_EQ(hover_kind, HOVER_HAND);

  // Same pixel and same camera: with gripping off the hand no longer counts, and the pick falls
  // through to the wrist behind it.
  get_rules()->flags |= RULE_FLAG_NO_GRIP;
  move_pointer(s);
  EXPECT_EQ(local->selected_joint, JOINT_R_WRIST);
  EXPECT_EQ(local->selected_body, -1);
  EXPECT_EQ(hover_kind, HOVER_JOINT);
}

TEST_F(MouseTest, AClickTakesTheOtherFighterUnlessZizIsOff) {
  // Fighter 1's left elbow, with fighter 0's right elbow behind it on the ray.
  const Screen s = over_joint(1, JOINT_L_ELBOW);
  LocalState *local = get_local_state();
  // The neck is neither of the elbows expected below, so finding an elbow selected proves that the
  // click changed the selection.
  local->selected_joint = JOINT_NECK;
  // With the option at 0 the nearer elbow of fighter 1 is passed over and the click takes the
  // selected fighter's own joint behind it.
  set_option(OPTION_ZIZ, 0);
  click(s);
  EXPECT_EQ(local->selected_player, 0);
  EXPECT_EQ(local->selected_joint, JOINT_R_ELBOW);

  // The same pixel now gives the nearest joint, and the selected player changes along with it.
  set_option(OPTION_ZIZ, 1);
  click(s);
  EXPECT_EQ(local->selected_player, 1);
  EXPECT_EQ(local->selected_joint, JOINT_L_ELBOW);
  EXPECT_EQ(local->selected_body, -1);
  EXPECT_EQ(get_selection_made(), 1);
}

TEST_F(MouseTest, ABackgroundClickDeselectsOfflineOnlyWithTheOption) {
  const Screen sky = over_sky();
  LocalState *local = get_local_state();
  // With the option at 0 a click that hits nothing leaves the player selected; at 1 it clears
  // player, joint and the selection flag.
  set_option(OPTION_BACKGROUNDCLICK, 0);
  click(sky);
  EXPECT_EQ(local->selected_player, 0);
  EXPECT_EQ(get_selection_made(), 1);
  set_option(OPTION_BACKGROUNDCLICK, 1);
  click(sky);
  EXPECT_EQ(local->selected_player, -1);
  EXPECT_EQ(local->selected_joint, -1);
  EXPECT_EQ(get_selection_made(), 0);
}

TEST_F(MouseTest, ReclickingTheSelectedJointActsByMouseButtonsOption) {
  // The camera and the fighter stay put during the test, so one projected pixel serves all the
  // clicks.
  const Screen s = over_joint(0, JOINT_L_KNEE);
  const int j = JOINT_L_KNEE;
  // The first click selects the joint, the next ones act on it.
  click(s);
  ASSERT_EQ(get_local_state()->selected_joint, j);

  set_option(OPTION_MOUSEBUTTONS, 3);
  // A known start state makes the sequence exact: with option 3 the clicks go from 2 to 1 and back
  // to 2.
  ASSERT_TRUE(set_joint_state(0, j, 2) >= 0);
  click(s);
  EXPECT_EQ(get_joint_state(0, j), 1);
  click(s);
  EXPECT_EQ(get_joint_state(0, j), 2);

  // The state carries on from the block before: 2 becomes 3, then 4.
  set_option(OPTION_MOUSEBUTTONS, 2);
  click(s);
  EXPECT_EQ(get_joint_state(0, j), 3);
  click(s);
  EXPECT_EQ(get_joint_state(0, j), 4);

  // A plain click takes 4 round to 1, and the Shift click undoes it, from 1 back to 4.
  set_option(OPTION_MOUSEBUTTONS, 1);
  click(s);
  EXPECT_EQ(get_joint_state(0, j), 1);
  click(s, KMOD_LSHIFT);
  EXPECT_EQ(get_joint_state(0, j), 4);
}

TEST_F(MouseTest, WheelTurnsTheSelectedJointForwardAndBack) {
  LocalState *local = get_local_state();
  local->selected_player = 0;
  local->selected_joint = JOINT_R_HIP;
  // No joint state is set beforehand, so the expected 2 rests on the state the fixture leaves the
  // hip in. The notch up then returns it to 1, and a wheel event of 0 changes nothing.
  wheel(-1);
  EXPECT_EQ(get_joint_state(0, JOINT_R_HIP), 2);
  wheel(1);
  EXPECT_EQ(get_joint_state(0, JOINT_R_HIP), 1);
  const int before = get_joint_state(0, JOINT_R_HIP);
  wheel(0);
  EXPECT_EQ(get_joint_state(0, JOINT_R_HIP), before);
}

TEST_F(MouseTest, AConsumingHookKeepsTheWheelAwayFromTheJoint) {
  LocalState *local = get_local_state();
  local->selected_player = 0;
  local->selected_joint = JOINT_R_HIP;
  const int before = get_joint_state(0, JOINT_R_HIP);
  // A result of 1 marks the notch as consumed. The hook sees the wheel as mouse buttons, 4 for up
  // and 5 for down, and is called once per notch.
  hook_set_result("mouse_button_down", 1);
  wheel(1);
  EXPECT_EQ(hook_arg("mouse_button_down", 0), 4);
  EXPECT_EQ(get_joint_state(0, JOINT_R_HIP), before);
  wheel(-1);
  EXPECT_EQ(hook_arg("mouse_button_down", 0), 5);
  EXPECT_EQ(get_joint_state(0, JOINT_R_HIP), before);
  EXPECT_EQ(hook_calls("mouse_button_down"), 2);
}

TEST_F(MouseTest, ADegenerateRayOrAScreenOpenPicksNothing) {
  const Screen s = over_joint(0, JOINT_R_KNEE);
  set_current_screen(SCREEN_SAVE_REPLAY);
  move_pointer(s);
  EXPECT_EQ(get_local_state()->selected_joint, -1);
  // The game screen has to be back before the direct call, or the open screen alone could explain
  // an unchanged selection.
  set_current_screen(SCREEN_GAME);
  const double p[3] = {1, 2, 3};
  // Both points are the same, so the ray has no direction; the selection must survive and the ray
  // stay at length 0.
  handle_pick(0, 1, p, p, 0, 0);
  EXPECT_EQ(get_local_state()->selected_player, 0);
  EXPECT_EQ(dGeomRayGetLength(get_pick_ray()), 0.0);
}

TEST_F(MouseTest, ClickingTheHoveredHandTogglesItsGrip) {
  double hand[3];
  double wrist[3];
  shape_centre(players[0].geom[BODY_R_HAND], hand);
  shape_centre(players[0].joint_geom[JOINT_R_WRIST], wrist);
  double dir[3] = {wrist[0] - hand[0], wrist[1] - hand[1], wrist[2] - hand[2]};
  const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  for (double &c : dir) c /= len;
  const Screen s = look_through(players[0].joint_geom[JOINT_R_WRIST], dir, 4.0);
  int before[2];
  for (int i = 0; i < 2; i++) before[i] = players[0].grip_pending[i];
  // The hover has to select the hand first, since the click acts on the hand that is already
  // selected.
  move_pointer(s);
  ASSERT_EQ(get_local_state()->selected_body, BODY_R_HAND);
  click(s);
  EXPECT_EQ(hover_kind, HOVER_HAND);
  EXPECT_EQ(get_local_state()->selected_body, BODY_R_HAND);
  int changed = 0;
  // Counting changed entries shows that exactly one grip toggled without relying on which index
  // belongs to which hand.
  for (int i = 0; i < 2; i++) changed += players[0].grip_pending[i] != before[i];
  EXPECT_EQ(changed, 1);
}

TEST_F(MouseTest, KeyLTogglesTheSelectedGripCtrlLDoesNot) {
  LocalState *local = get_local_state();
  local->selected_player = 0;
  local->selected_joint = -1;
  local->selected_body = BODY_L_HAND;
  int before[2];
  for (int i = 0; i < 2; i++) before[i] = players[0].grip_pending[i];
  // The Ctrl press comes first, while both grips still match the saved values, so any change it
  // made would show.
  tap(SDLK_l, KMOD_LCTRL);
  for (int i = 0; i < 2; i++) EXPECT_EQ(players[0].grip_pending[i], before[i]);
  tap(SDLK_l);
  int changed = 0;
  for (int i = 0; i < 2; i++) changed += players[0].grip_pending[i] != before[i];
  EXPECT_EQ(changed, 1);
}

TEST_F(MouseTest, OnlyReleasesReachTheButtonUpHook) {
  ScrollList *list = chat_current_scroll_list();
  ASSERT_NE(list, nullptr);
  // The scroll list belongs to the chat, so its hovered row is saved here and put back at the end.
  const int hover = list->hover_row;
  EXPECT_EQ(on_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6), 0);
  EXPECT_EQ(hook_calls("mouse_button_down") + hook_calls("mouse_button_up"), 0);
  // result is both what the hook is told to answer and what on_mouse_button must return, so the
  // cases with 0 and 1 show the answer is passed through.
  struct Case {
    int button, hover_row, result;
  };
  // A hovered row without a link opens nothing and the release goes on to the hook.
  for (const Case c : {Case{SDL_BUTTON_RIGHT, -1, 0}, Case{SDL_BUTTON_LEFT, -1, 1},
                       Case{SDL_BUTTON_LEFT, 2, 1}}) {
    list->hover_row = c.hover_row;
    chat_hover_link();
    hook_set_result("mouse_button_up", c.result);
    // The call counter keeps growing over the cases, so each one checks for one more than before.
    const int calls = hook_calls("mouse_button_up");
    EXPECT_EQ(on_mouse_button(SDL_MOUSEBUTTONUP, c.button, 5, 6), c.result);
    EXPECT_EQ(hook_calls("mouse_button_up"), calls + 1);
    EXPECT_EQ(hook_calls("mouse_button_down"), 0);
    EXPECT_EQ(hook_arg("mouse_button_up", 0), c.button);
    EXPECT_EQ(hook_arg("mouse_button_up", 1), 5);
    EXPECT_EQ(hook_arg("mouse_button_up", 2), 6);
  }
  list->hover_row = hover;
}
