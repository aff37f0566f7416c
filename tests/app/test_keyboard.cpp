// The keyboard handler driven by real SDL key events through process_events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chat_lines.h"
#include "script/chat/scroll_list.h"
#include "cosmetics/hair.h"
#include "input_test_env.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "sim/global_objects.h"
#include "sim/ghost_preview.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "support/hook_probe.h"

namespace {

std::vector<std::string> chat_now() { return chat_tab_lines(chat_tabs.current_tab); }

int count_of(const std::vector<std::string> &lines, const std::string &text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// A finished match whose cached replay the speed keys steer.
void finish_match_for_speed_keys() {
  set_match_over(1);
  get_game_state()->game_paused = 0;
}

}  // namespace

TEST_F(InputTest, CameraBitsFollowPressShiftAndRelease) {
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(camera_keys, 0x1);
  // Shift held while W is down moves the bit up six places on the next event.
  push_key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT);
  process_events(&callbacks_);
  EXPECT_EQ(camera_keys, 0x40);
  push_key(SDL_KEYUP, SDLK_w, KMOD_LSHIFT);
  process_events(&callbacks_);
  EXPECT_EQ(camera_keys, 0);
  push_key(SDL_KEYUP, SDLK_LSHIFT, 0);
  process_events(&callbacks_);
  EXPECT_EQ(camera_keys, 0);
}

TEST_F(InputTest, AFocusedTextFieldTakesEveryKey) {
  gui_set_text_focus(true);
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(camera_keys, 0);
  EXPECT_EQ(hook_calls("key_down") + hook_calls("key_up"), 0);
  key(SDL_KEYUP, SDLK_w);
  tap(SDLK_b);  // would toggle the whole preview
  EXPECT_EQ(hook_calls("key_down") + hook_calls("key_up"), 0);
  gui_set_text_focus(false);
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(camera_keys, 0x1);
}

TEST_F(InputTest, TheKeyDownHookSeesOnlyANewPressAndItsResultEndsTheHandling) {
  push_key(SDL_KEYDOWN, SDLK_w, 0);
  push_key(SDL_KEYDOWN, SDLK_w, 0);  // the auto-repeat of the held key
  push_key(SDL_KEYDOWN, SDLK_w, 0);
  process_events(&callbacks_);
  EXPECT_EQ(hook_calls("key_down"), 1);
  EXPECT_EQ(hook_arg("key_down", 0), translate_key_for_scripts(SDLK_w));
  EXPECT_EQ(hook_calls("key_up"), 0);
  key(SDL_KEYUP, SDLK_w);
  EXPECT_EQ(hook_calls("key_up"), 1);
  EXPECT_EQ(hook_arg("key_up", 0), translate_key_for_scripts(SDLK_w));
  // A new press after the release is seen again.
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(hook_calls("key_down"), 2);
  key(SDL_KEYUP, SDLK_w);
  // With a screen open the hook never sees the press.
  set_current_screen(SCREEN_COUNT - 1);
  key(SDL_KEYDOWN, SDLK_e);
  EXPECT_EQ(hook_calls("key_down"), 2);  // unchanged
  key(SDL_KEYUP, SDLK_e);
  set_current_screen(SCREEN_GAME);
  // A consuming hook keeps the camera bit away.
  const int calls = hook_calls("key_down");
  hook_set_result("key_down", 1);
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(hook_calls("key_down"), calls + 1);
  EXPECT_EQ(camera_keys, 0);
}

TEST_F(InputTest, CameraKeysGoByScanCodeAndEachReleaseClearsBothSets) {
  const struct {
    SDL_Scancode scancode;
    int bit;
  } cases[] = {
      {SDL_SCANCODE_W, 0x1},     {SDL_SCANCODE_UP, 0x1},   {SDL_SCANCODE_KP_8, 0x1},
      {SDL_SCANCODE_S, 0x2},     {SDL_SCANCODE_DOWN, 0x2}, {SDL_SCANCODE_KP_2, 0x2},
      {SDL_SCANCODE_A, 0x4},     {SDL_SCANCODE_LEFT, 0x4}, {SDL_SCANCODE_KP_4, 0x4},
      {SDL_SCANCODE_D, 0x8},     {SDL_SCANCODE_RIGHT, 0x8}, {SDL_SCANCODE_KP_6, 0x8},
      {SDL_SCANCODE_Q, 0x10},    {SDL_SCANCODE_E, 0x20},
  };
  for (const auto &c : cases) {
    camera_keys = 0;
    // A key code that is no camera key: only the scan code counts.
    push_key(SDL_KEYDOWN, SDLK_F12, 0, c.scancode);
    process_events(&callbacks_);
    EXPECT_EQ(camera_keys, c.bit) << c.scancode;
    camera_keys |= c.bit << 6;
    push_key(SDL_KEYUP, SDLK_F12, 0, c.scancode);
    process_events(&callbacks_);
    EXPECT_EQ(camera_keys, 0) << c.scancode;
  }
}

TEST_F(InputTest, AnOpenScreenKeepsCameraBitsAndCommandsAway) {
  set_current_screen(SCREEN_SAVE_REPLAY);
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(camera_keys, 0);
  tap(SDLK_3);
  EXPECT_EQ(camera_mode(), 0);
  set_current_screen(SCREEN_GAME);
}

TEST_F(InputTest, BlockedCameraMovementSetsNoBit) {
  set_camera_movement_blocked(1);
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(camera_keys, 0);
  set_camera_movement_blocked(0);
  key(SDL_KEYDOWN, SDLK_w);
  EXPECT_EQ(camera_keys, 1);
}

TEST_F(InputTest, CameraKeyThreeTwiceAnnouncesTheKelmCameraOnce) {
  tap(SDLK_3);
  tap(SDLK_3);
  EXPECT_EQ(camera_mode(), 1);
  EXPECT_EQ(count_of(chat_now(), "Kelm Camera enabled"), 1);
  tap(SDLK_1);
  EXPECT_EQ(camera_mode(), 0);
  EXPECT_EQ(count_of(chat_now(), "Default Camera enabled"), 1);
}

TEST_F(InputTest, KeyIArmsRecordingWithTheStatusThenTheClearedLine) {
  set_camera_keyframe(5, camera_target(), camera_position());
  tap(SDLK_i);
  EXPECT_EQ(free_cam_state, 1);
  EXPECT_FALSE(has_camera_keyframes());
  const std::vector<std::string> lines = chat_now();
  ASSERT_GE(lines.size(), 2u);
  // The status after the change.
  EXPECT_EQ(lines[lines.size() - 2], "recording will start next rewind");
  EXPECT_EQ(lines.back(), "keyframes cleared!");
}

TEST_F(InputTest, KeyKWithoutKeyframesStoresFrameZeroAndTheMatchFrame) {
  get_game_state()->match_frame = 37;
  tap(SDLK_k);
  float target[3];
  float position[3];
  EXPECT_TRUE(has_camera_keyframes());
  EXPECT_EQ(camera_keyframe_at(0, target, position), 0);
  EXPECT_EQ(camera_keyframe_at(1, target, position), 37);
  EXPECT_FLOAT_EQ(target[0], camera_target()[0]);
  EXPECT_EQ(chat_now().back(), "keyframe saved!");
  // Shift+K clears them again and stops recording.
  free_cam_state = 1;
  tap(SDLK_k, KMOD_LSHIFT);
  EXPECT_FALSE(has_camera_keyframes());
  EXPECT_EQ(free_cam_state, 0);
  EXPECT_EQ(chat_now().back(), "keyframes cleared!");
}

TEST_F(InputTest, KeyBTogglesTheWholePreviewButCtrlBOpensTheBuddyList) {
  ASSERT_FALSE(is_turn_running());
  const int before = ghost_option;
  tap(SDLK_b, KMOD_LCTRL);
  EXPECT_EQ(ghost_option, before);
  // Without a stored login the buddy list opens the log-in window in front of it.
  EXPECT_EQ(current_screen(), SCREEN_LOGIN);
  EXPECT_EQ(screen_table[SCREEN_LOGIN].next, SCREEN_BUDDIES);
  tap(SDLK_ESCAPE);
  ASSERT_EQ(current_screen(), SCREEN_GAME);
  tap(SDLK_b);
  EXPECT_EQ(ghost_option, before == 2 ? 0 : 2);
}

TEST_F(InputTest, KeyROfflineRestoresThePausedSpeedOnlineDoesNothing) {
  set_match_over(1);
  get_game_state()->game_paused = 2;
  set_remembered_replay_speed(0.5);
  store_replay_speed(0.0);
  get_local_state()->game_type = 1;
  tap(SDLK_r);
  EXPECT_EQ(current_replay_speed(), 0.0);
  get_local_state()->game_type = 0;
  tap(SDLK_r);
  EXPECT_EQ(current_replay_speed(), 0.5);
}

TEST_F(InputTest, SpeedStepsOnBothSidesOfEveryBandEdge) {
  const struct {
    double from;
    double down;
    double up;
  } cases[] = {
      {0.0, -0.01, 0.01},      {0.0049, -0.01, 0.01},    {-0.0049, -0.01, 0.01},
      {0.006, 0.0, 0.016},     {-0.006, -0.016, 0.0},    {0.01, 0.0, 0.02},
      {0.05, 0.04, 0.06},      {0.0989, 0.0889, 0.1089}, {0.099, 0.089, 0.199},
      {0.1, 0.09, 0.2},        {0.1001, 0.0001 + 0.0, 0.2001}, {-0.0989, -0.1089, -0.0889},
      {-0.099, -0.199, -0.089}, {-0.1, -0.2, -0.09},     {-0.1001, -0.2001, -0.0001},
      {0.5, 0.4, 0.6},         {0.9899, 0.8899, 1.0899}, {0.99, 0.89, 1.99},
      {1.0, 0.9, 2.0},         {1.0001, 0.0001, 2.0001}, {-0.9899, -1.0899, -0.8899},
      {-0.99, -1.99, -0.89},   {-1.0, -2.0, -0.9},       {-1.0001, -2.0001, -0.0001},
      {3.0, 2.0, 4.0},
  };
  for (const auto &c : cases) {
    const double down = speed_step_down(c.from);
    const double up = speed_step_up(c.from);
    // A result within 0.005 of 0 is 0 exactly.
    if (std::fabs(c.down) < 0.005) {
      EXPECT_EQ(down, 0.0) << c.from;
    } else {
      EXPECT_NEAR(down, c.down, 1e-9) << c.from;
    }
    if (std::fabs(c.up) < 0.005) {
      EXPECT_EQ(up, 0.0) << c.from;
    } else {
      EXPECT_NEAR(up, c.up, 1e-9) << c.from;
    }
  }
}

TEST_F(InputTest, ShiftSpeedStepsAtTheirBandEdges) {
  const struct {
    double from;
    double down;
    double up;
  } cases[] = {
      {0.995, 0.985, 1.005}, {0.999, 0.989, 1.999}, {1.0, 0.99, 2.0},   {1.001, 0.001, 2.001},
      {-0.998, -1.008, -0.988}, {-0.999, -1.999, -0.989}, {-1.0, -2.0, -0.99},
      {-1.001, -2.001, -0.001},
  };
  for (const auto &c : cases) {
    EXPECT_NEAR(speed_shift_down(c.from), c.down, 1e-9) << c.from;
    EXPECT_NEAR(speed_shift_up(c.from), c.up, 1e-9) << c.from;
  }
}

TEST_F(InputTest, SpeedKeysActOnlyOnAFinishedUnpausedMatch) {
  store_replay_speed(0.5);
  tap(SDLK_COMMA);
  EXPECT_EQ(current_replay_speed(), 0.5);  // the match is not over
  finish_match_for_speed_keys();
  tap(SDLK_COMMA);
  EXPECT_NEAR(current_replay_speed(), 0.4, 1e-9);
  tap(SDLK_PERIOD, KMOD_LCTRL);
  EXPECT_EQ(current_replay_speed(), 1.0);
  tap(SDLK_COMMA, KMOD_LCTRL);
  EXPECT_EQ(current_replay_speed(), -1.0);
  tap(SDLK_PERIOD, KMOD_LALT);
  EXPECT_EQ(current_replay_speed(), 0.0);
  // Shift acts on the press: one press and release is one step, auto-repeat more.
  store_replay_speed(0.995);
  tap(SDLK_PERIOD, KMOD_LSHIFT);
  EXPECT_NEAR(current_replay_speed(), 1.005, 1e-9);
  push_key(SDL_KEYDOWN, SDLK_PERIOD, KMOD_LSHIFT);
  push_key(SDL_KEYDOWN, SDLK_PERIOD, KMOD_LSHIFT);
  process_events(&callbacks_);
  EXPECT_NEAR(current_replay_speed(), 3.005, 1e-9);
  get_game_state()->game_paused = 2;
  tap(SDLK_PERIOD, KMOD_LSHIFT);
  tap(SDLK_PERIOD);
  EXPECT_NEAR(current_replay_speed(), 3.005, 1e-9);
}

TEST_F(InputTest, TranslationForScripts) {
  const struct {
    int sym;
    int value;
  } cases[] = {
      {SDLK_F1, 282},      {SDLK_F12, 293},        {SDLK_F13, 294},  {SDLK_F15, 296},
      {SDLK_KP_1, 257},    {SDLK_KP_9, 265},       {SDLK_KP_0, 256}, {SDLK_KP_PERIOD, 266},
      {SDLK_KP_ENTER, 271}, {SDLK_UP, 273},        {SDLK_LEFT, 276}, {SDLK_PAGEDOWN, 281},
      {SDLK_NUMLOCKCLEAR, 300}, {SDLK_LSHIFT, 304}, {SDLK_RGUI, 311}, {SDLK_UNDO, 322},
      {'a', 'a'},          {' ', ' '},             {SDLK_F16, SDLK_F16},
  };
  for (const auto &c : cases) EXPECT_EQ(translate_key_for_scripts(c.sym), c.value) << c.sym;
}

TEST_F(InputTest, ChatToggleKeySwitchesTheChatHeight) {
  EXPECT_EQ(get_chat_toggle(), CHAT_TOGGLE_DEFAULT);
  chat_set_visible_lines(22);
  tap(SDLK_BACKQUOTE);
  EXPECT_EQ(chat_visible_lines(), 5);
  // 22 lines are asked for; the store keeps at most 18.
  tap(SDLK_BACKQUOTE);
  EXPECT_EQ(chat_visible_lines(), 18);
  set_chat_toggle(SDLK_F9);
  tap(SDLK_BACKQUOTE);
  EXPECT_EQ(chat_visible_lines(), 18);
}

TEST_F(InputTest, AnyKeyAndModifierMixIsHarmless) {
  // Every key code of the character range and a few beyond, with every modifier
  // mix, pressed and released straight into the handler.
  const int mods[] = {0, KMOD_LSHIFT, KMOD_RCTRL, KMOD_LALT, KMOD_LSHIFT | KMOD_LCTRL | KMOD_RALT,
                      0xffff};
  get_local_state()->replay_mode = 1;  // keeps space and the joint keys from starting games
  int joints_before[2][NUM_JOINTS];
  for (int f = 0; f < 2; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) joints_before[f][j] = get_joint_state(f, j);
  }
  const int frame_before = get_game_state()->match_frame;
  for (int m : mods) {
    for (int sym = 0; sym < 128; sym++) {
      // These leave the replay or start games. '{' and '}' act as the brackets, and
      // so do the codes handed in here as the brackets' scan codes ('/' and '0').
      if (sym == SDLK_SPACE || sym == 'e' || sym == 'r' || sym == '[' || sym == ']' || sym == '{' ||
          sym == '}' || sym == SDL_SCANCODE_LEFTBRACKET || sym == SDL_SCANCODE_RIGHTBRACKET || sym == 'n' ||
          sym == 'p') {
        continue;
      }
      handle_key(get_game_state(), sym, sym & 0x1ff, m, 1);
      handle_key(get_game_state(), sym, sym & 0x1ff, m, 0);
    }
    handle_key(get_game_state(), -1, -1, m, 1);
    handle_key(get_game_state(), 0x7fffffff, 512, m, 0);
  }
  // Every key was let go again: no camera movement or drag is left held. The replay
  // was not left for a game, and neither the match nor a joint moved.
  EXPECT_EQ(camera_keys, 0);
  EXPECT_EQ(camera_drag, 0);
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(get_game_state()->match_frame, frame_before);
  for (int f = 0; f < 2; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) {
      EXPECT_EQ(get_joint_state(f, j), joints_before[f][j]) << f << " " << j;
    }
  }
  get_local_state()->replay_mode = 0;
}

// ---- space ----

TEST_F(InputTest, SpaceCommitsThePlannedTurn) {
  ASSERT_FALSE(is_turn_running());
  tap(SDLK_SPACE);
  EXPECT_TRUE(is_turn_running());
  // While it runs offline, space does nothing.
  const int frames_left = get_game_state()->turn_frame;
  tap(SDLK_SPACE);
  EXPECT_TRUE(is_turn_running());
  EXPECT_EQ(get_game_state()->turn_frame, frames_left);
}

TEST_F(InputTest, SpaceAfterTheMatchBlocksForThreeSecondsThenStartsAGame) {
  GameState *gs = get_game_state();
  LocalState *local = get_local_state();
  gs->game_over = 1;
  gs->gameover_timelimit = 0;
  local->frame_tick = 10000;
  tap(SDLK_SPACE);
  EXPECT_EQ(get_space_block_until(), 13000);
  EXPECT_EQ(local->replay_mode, 1);  // the match plays again from its start
  EXPECT_EQ(gs->match_frame, 0);

  // A replay that plays: within the block nothing happens, after it a new game.
  local->replay_mode = 1;
  gs->match_frame = 55;
  store_replay_speed(0.0);
  local->frame_tick = 12999;
  tap(SDLK_SPACE);
  EXPECT_EQ(local->replay_mode, 1);
  EXPECT_EQ(gs->match_frame, 55);
  local->frame_tick = 13000;
  tap(SDLK_SPACE);
  EXPECT_EQ(local->replay_mode, 0);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(current_replay_speed(), 1.0);
  EXPECT_EQ(remembered_replay_speed(), 1.0);
}

// A match a physics failure ended is ended as any other: Space plays its replay and
// blocks for three seconds, and never throws the match away for a new game (a Space
// meant for the next turn may come as it fails). The replay plays the recording to
// the last good frame and stands still there, short of the step that failed; after
// the block Space starts the next game.
TEST_F(InputTest, SpaceAfterAMatchAPhysicsFailureEndedReplaysItToItsLastGoodFrame) {
  GameState *gs = get_game_state();
  LocalState *local = get_local_state();
  gs->game_over = 1;
  gs->ended_by_failure = 1;
  gs->failure_frame = 6;
  gs->gameover_timelimit = 0;
  gs->match_frame = 6;
  gs->game_paused = GAME_FROZEN;
  local->frame_tick = 10000;
  tap(SDLK_SPACE);
  EXPECT_EQ(get_space_block_until(), 13000);
  EXPECT_EQ(local->replay_mode, 1);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(gs->ended_by_failure, 1);
  for (int pass = 0; pass < 20; pass++) {
    EXPECT_TRUE(step_frame()) << "standing at the last good frame is no failure";
    EXPECT_LE(gs->match_frame, 6);
  }
  EXPECT_EQ(gs->match_frame, 6);
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->game_paused, GAME_FROZEN);

  local->frame_tick = 12999;
  tap(SDLK_SPACE);
  EXPECT_EQ(local->replay_mode, 1);
  local->frame_tick = 13000;
  tap(SDLK_SPACE);
  EXPECT_EQ(local->replay_mode, 0);
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(gs->ended_by_failure, 0);
  EXPECT_EQ(gs->match_frame, 0);
}

TEST_F(InputTest, SpaceAfterTheMatchWithoutTimeLimitCommits) {
  GameState *gs = get_game_state();
  gs->game_over = 1;
  gs->gameover_timelimit = -1;
  set_space_block_until(0);
  tap(SDLK_SPACE);
  EXPECT_EQ(get_space_block_until(), 0);
}

// ---- joint keys ----

TEST_F(InputTest, JointKeysNeverActDuringAReplay) {
  LocalState *local = get_local_state();
  local->selected_player = 0;
  local->selected_joint = 4;
  const int before = get_joint_state(0, 4);
  local->replay_mode = 1;
  tap(SDLK_c);
  tap(SDLK_x);
  EXPECT_EQ(get_joint_state(0, 4), before);
  local->replay_mode = 0;
  // An idle local game turns into a demonstration replay once its idle deadline
  // passes; a slow machine must not reach it between the taps.
  get_game_state()->idle_deadline = 0;
  tap(SDLK_x);
  EXPECT_NE(get_joint_state(0, 4), before)
      << "replay_mode " << local->replay_mode << " game_paused " << get_game_state()->game_paused;
}

TEST_F(InputTest, ExhibitionPushesTheIdleDeadlineOnEveryKeyEvent) {
  GameState *gs = get_game_state();
  get_local_state()->frame_tick = 1000;
  gs->idle_deadline = 0;
  key(SDL_KEYDOWN, SDLK_F11);
  EXPECT_EQ(gs->idle_deadline, 0);
  set_option(OPTION_EXHIBITION, 1);
  key(SDL_KEYDOWN, SDLK_F11);
  EXPECT_EQ(gs->idle_deadline, 6000);
  get_local_state()->frame_tick = 2000;
  // A release counts too, and so does a key with a screen open.
  set_current_screen(SCREEN_SAVE_REPLAY);
  key(SDL_KEYUP, SDLK_F11);
  EXPECT_EQ(gs->idle_deadline, 7000);
  set_current_screen(SCREEN_GAME);
}

TEST_F(InputTest, AltDragsTheCameraFromPressToRelease) {
  key(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
  EXPECT_EQ(camera_drag, 1);
  EXPECT_EQ(camera_keys, 0);
  key(SDL_KEYUP, SDLK_LALT);
  EXPECT_EQ(camera_drag, 0);
}

// ---- release order, fall-throughs and the chat's page keys ----

TEST_F(InputTest, ReturnAndEscapeFollowTheOpenScreen) {
  struct Case {
    const char *why;
    int screen;
    SDL_Keycode sym;
    int screen_after;
    int key_up_hook;  // 1 when the release went on to the scripts' key_up hook
  };
  // clang-format off
  const Case cases[] = {
    {"Return opens the chat input",            0,  SDLK_RETURN,   28, 0},
    {"keypad Enter too",                       0,  SDLK_KP_ENTER, 28, 0},
    {"Return with Setup open does nothing",    12, SDLK_RETURN,   12, 0},
    {"Return submits the chat input and the game takes the keys again",
                                               28, SDLK_RETURN,   0,  0},
    {"Escape back to the game goes on",        6,  SDLK_ESCAPE,   0,  1},
    {"Escape in the game opens the main menu", 0,  SDLK_ESCAPE,   16, 0},
    {"Escape in the main menu goes back",      16, SDLK_ESCAPE,   0,  1},
    {"Escape in the options opens the setup menu",
                                               12, SDLK_ESCAPE,   17, 0},
    {"Escape in the chat line opens the main menu",
                                               28, SDLK_ESCAPE,   16, 0},
    {"another key with a screen open stops",   6,  SDLK_q,        6,  0},
  };
  // clang-format on
  for (const Case &c : cases) {
    set_current_screen(c.screen);
    const int calls = hook_calls("key_up");
    key(SDL_KEYUP, c.sym);
    EXPECT_EQ(current_screen(), c.screen_after) << c.why;
    EXPECT_EQ(hook_calls("key_up") - calls, c.key_up_hook) << c.why;
  }
  set_current_screen(SCREEN_GAME);
}

// A window's field acts on Return's press and may leave its screen (the mod
// browser loads and closes): that Return's release, now over the game, opens no
// chat line. A Return pressed and released over one screen acts as ever.
TEST_F(InputTest, AReturnPressedOverAWindowThatClosedOpensNoChatLineOnRelease) {
  struct Case {
    const char *why;
    int pressed_over;
    int released_over;
    int screen_after;
  };
  // clang-format off
  const Case cases[] = {
    {"pressed in the mod browser, released over the game", SCREEN_MODS,       SCREEN_GAME,       SCREEN_GAME},
    {"pressed in the chat line, released over the game",   SCREEN_CHAT_INPUT, SCREEN_GAME,       SCREEN_GAME},
    {"pressed and released over the game",                 SCREEN_GAME,       SCREEN_GAME,       SCREEN_CHAT_INPUT},
    {"pressed and released in the chat line",              SCREEN_CHAT_INPUT, SCREEN_CHAT_INPUT, SCREEN_GAME},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    for (SDL_Keycode sym : {SDLK_RETURN, SDLK_KP_ENTER}) {
      set_current_screen(c.pressed_over);
      key(SDL_KEYDOWN, sym);
      set_current_screen(c.released_over);
      key(SDL_KEYUP, sym);
      EXPECT_EQ(current_screen(), c.screen_after) << sym;
    }
  }
  set_current_screen(SCREEN_GAME);
}

// The screens the keys open stay open while any other key, their own opener
// included, is swallowed; Escape steps back from them.
TEST_F(InputTest, AKeysScreenSwallowsEveryKeyUntilEscape) {
  struct Case {
    const char *why;
    SDL_Keycode opener;
    int opener_mod;
    int screen;  // what the opener opens
    int after_escape;
  };
  // clang-format off
  const Case cases[] = {
    {"F: the save-replay screen",  SDLK_f,      0,          6,  0},
    {"Ctrl+M: the mods screen",    SDLK_m,      KMOD_LCTRL, 3,  0},
    {"Ctrl+G: the rules screen",   SDLK_g,      KMOD_LCTRL, 14, 0},
    {"T: the chat input",          SDLK_t,      0,          28, 16},
    {"/: the chat input",          SDLK_SLASH,  0,          28, 16},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    set_current_screen(SCREEN_GAME);
    tap(c.opener, c.opener_mod);
    ASSERT_EQ(current_screen(), c.screen);
    tap(c.opener, c.opener_mod);
    for (SDL_Keycode sym : {SDLK_f, SDLK_t, SDLK_SPACE}) tap(sym);
    EXPECT_EQ(current_screen(), c.screen);
    tap(SDLK_ESCAPE);
    EXPECT_EQ(current_screen(), c.after_escape);
  }
  // The start screen was opened by no key: Escape leaves it for the game.
  set_current_screen(SCREEN_LOGIN);
  for (SDL_Keycode sym : {SDLK_f, SDLK_t, SDLK_RETURN, SDLK_SPACE}) tap(sym);
  EXPECT_EQ(current_screen(), SCREEN_LOGIN);
  tap(SDLK_ESCAPE);
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  set_current_screen(SCREEN_GAME);
}

// A focused text field keeps Escape from the screens too, but for the Mod Maker's:
// Escape closes the editor from inside one of its fields (Alt+M likewise, which the
// main-loop tests drive with the editor open).
TEST_F(InputTest, AFocusedTextFieldKeepsEscapeFromTheScreensButTheModMakers) {
  gui_set_text_focus(true);
  tap(SDLK_ESCAPE);
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  set_current_screen(SCREEN_SETUP_MENU);
  tap(SDLK_ESCAPE);
  EXPECT_EQ(current_screen(), SCREEN_SETUP_MENU);
  set_current_screen(SCREEN_MOD_EDITOR);
  tap(SDLK_ESCAPE);
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  gui_set_text_focus(false);
  tap(SDLK_ESCAPE);
  EXPECT_EQ(current_screen(), SCREEN_MAIN_MENU);
  tap(SDLK_ESCAPE);
  EXPECT_EQ(current_screen(), SCREEN_GAME);
}

// Ctrl+O opens the hair editor over fighter 0's hair laid out afresh.
TEST_F(InputTest, CtrlOOpensTheHairMakerAndLaysOutFighterZerosHair) {
  void *saved = global_objects[SLOT_HAIR];
  Hair *hair = new Hair[HAIR_OBJECTS];
  global_objects[SLOT_HAIR] = hair;
  set_current_screen(SCREEN_GAME);
  tap(SDLK_o, KMOD_LCTRL);
  EXPECT_EQ(current_screen(), SCREEN_HAIR_MAKER);
  EXPECT_EQ(hair[0].mode(), HAIR_MODE_ACTIVE);
  EXPECT_EQ(hair[0].fighter(), 0);
  EXPECT_EQ(hair[1].mode(), 0);
  global_objects[SLOT_HAIR] = saved;
  delete[] hair;
  set_current_screen(SCREEN_GAME);
}

TEST_F(InputTest, KeysOfTheTableReachTheJointKeysOnlyWhereTheyFallThrough) {
  // On another layout a command letter can sit where x is: the release is tried as
  // a command by its key code first and reaches the joint key by its scan code only
  // where the command falls through.
  struct Case {
    SDL_Keycode sym;
    int mod;
    bool acts;
  };
  // clang-format off
  const Case cases[] = {
    {SDLK_h, 0, true},            {SDLK_m, 0, true},            {SDLK_n, 0, true},
    {SDLK_l, 0, true},            {SDLK_j, 0, true},            {SDLK_y, 0, true},
    {SDLK_o, 0, true},            {SDLK_b, 0, true},            {SDLK_LEFTBRACKET, 0, true},
    {SDLK_RIGHTBRACKET, 0, true}, {SDLK_COMMA, KMOD_LSHIFT, true}, {SDLK_PERIOD, KMOD_LSHIFT, true},
    {SDLK_q, 0, true},            // no command at all
    {SDLK_h, KMOD_LCTRL, false},  {SDLK_k, 0, false},           {SDLK_i, 0, false},
    {SDLK_COMMA, 0, false},       // the match is not over: the binding still ends the handling
    {SDLK_1, 0, false},           // already the default camera: likewise
    {SDLK_RIGHTBRACKET, KMOD_LCTRL, false},
  };
  // clang-format on
  LocalState *local = get_local_state();
  for (const Case &c : cases) {
    set_current_screen(SCREEN_GAME);
    get_game_state()->idle_deadline = 0;
    local->selected_player = 0;
    local->selected_joint = 4;
    ASSERT_GE(set_joint_state(0, 4, MOTOR_FWD), 0);
    push_key(SDL_KEYDOWN, c.sym, c.mod, SDL_SCANCODE_X);
    push_key(SDL_KEYUP, c.sym, c.mod, SDL_SCANCODE_X);
    process_events(&callbacks_);
    EXPECT_EQ(get_joint_state(0, 4) == MOTOR_HOLD, c.acts) << "key " << c.sym << " mod " << c.mod;
  }
  set_current_screen(SCREEN_GAME);
}

TEST_F(InputTest, OnlineTheJointKeysServeOnlyTheOwnFighterWhileNotReady) {
  struct Case {
    const char *why;
    int own, selected, ready;
    bool acts;
  };
  // clang-format off
  const Case cases[] = {
    {"spectator",         -1, 0, 0, true},
    {"own fighter",        0, 0, 0, true},
    {"another fighter",    1, 0, 0, false},
    {"own fighter ready",  0, 0, 1, false},
  };
  // clang-format on
  LocalState *local = get_local_state();
  for (const Case &c : cases) {
    local->game_type = 1;
    local->own_fighter = c.own;
    local->selected_player = c.selected;
    players[0].turn_ready = c.ready;
    // An idle game turns into a demonstration replay once its deadline passes.
    get_game_state()->idle_deadline = 0;
    const int before = get_game_state()->ghost_mode;
    tap(SDLK_b);
    EXPECT_EQ(get_game_state()->ghost_mode != before, c.acts) << c.why;
  }
  players[0].turn_ready = 0;
  local->own_fighter = -1;
  local->game_type = 0;
}

TEST_F(InputTest, PageKeysScrollTheChatOnThePressWithNoScreenOrTheChatInput) {
  ScrollList *list = chat_current_scroll_list();
  ASSERT_NE(list, nullptr);
  const ScrollList saved = *list;
  struct Case {
    int screen;
    SDL_Keycode sym;
    Uint32 type;
    int first, cursor;  // after the event, from first 10 and cursor 0
  };
  // clang-format off
  const Case cases[] = {
    {0,  SDLK_PAGEUP,   SDL_KEYDOWN, 9,  0},
    {28, SDLK_PAGEUP,   SDL_KEYDOWN, 9,  0},
    {6,  SDLK_PAGEUP,   SDL_KEYDOWN, 10, 0},   // another screen: no scrolling
    {0,  SDLK_PAGEUP,   SDL_KEYUP,   10, 0},   // the release does not scroll
    {0,  SDLK_PAGEDOWN, SDL_KEYDOWN, 11, 4},
    {0,  SDLK_HOME,     SDL_KEYDOWN, 0,  0},
    {0,  SDLK_END,      SDL_KEYDOWN, 35, 4},
  };
  // clang-format on
  for (const Case &c : cases) {
    set_current_screen(c.screen);
    list->mode = 1;
    list->count = 40;
    list->page = 5;
    list->first = 10;
    list->cursor = 0;
    key(c.type, c.sym);
    EXPECT_EQ(list->first, c.first) << c.sym << " screen " << c.screen;
    EXPECT_EQ(list->cursor, c.cursor) << c.sym << " screen " << c.screen;
    if (c.type == SDL_KEYDOWN) key(SDL_KEYUP, c.sym);
  }
  *list = saved;
  set_current_screen(SCREEN_GAME);
}
