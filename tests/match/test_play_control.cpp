// Playing a local game from the player's side: joint actions and openers, the
// selection, the game starts, pause and freeze, taking over a replay, the cached
// playback tick and the announced results.
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "files/replay_cache.h"
#include "net/account.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "scene/camera.h"
#include "keyframes/keyframes.h"
#include "scene/overlays.h"
#include "script/script.h"
#include "sim/bout.h"
#include "match/game_starts.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "support/chat_watch.h"
#include "match/joint_actions.h"
#include "sim/joints.h"
#include "match/new_game.h"
#include "sim/last_moves.h"
#include "sim/match_end.h"
#include "match/playback.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/selection.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/failing_states.h"
#include "support/match_env.h"
#include "support/mixer_log.h"
#include "support/hook_probe.h"

namespace {

struct Recorded {
  std::vector<std::string> chat;
  int select_sounds = 0;
};
Recorded recorded;


// The centred message as its three lines; empty lines when none is shown.
std::vector<std::string> message_lines() {
  const CenterMessage *m = get_center_message();
  return {m->lines[0], m->lines[1], m->lines[2]};
}
bool message_shown() { return get_center_message()->lines[0][0] != '\0'; }

// A keyframe in the camera keyframe store, which a replay restart looks at.
void store_a_keyframe() {
  const float target[3] = {0, 0, 1};
  const float eye[3] = {3, 0, 2};
  set_camera_keyframe(5, target, eye);
}

// The replay cache with frames 0..last, frame n holding the current world with
// fighter 0's injury n, so that which frame a restore or blend showed reads back
// from that injury.
void fill_replay_cache(int last) {
  alloc_replay_cache();  // every frame cleared
  ASSERT_NE(replay_cache_frame(0), nullptr);
  for (int n = 0; n <= last; n++) {
    cache_world_frame(n);
    replay_cache_frame(n)->injury[0] = static_cast<float>(n);
  }
}
float shown_frame() { return players[0].injury; }

}  // namespace

class PlayControlTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    recorded = Recorded{};
    mixer_.open();
    watch_chat([](const char *text, int) { recorded.chat.emplace_back(text); });
    audio_call_observer = [](const AudioCallRecord &call) {
      if (call.call == AudioCall::SelectPlayerSound) recorded.select_sounds++;
    };
    apply_rule_preset(0, get_local_rules());
    get_local_state()->replay_mode = 0;
    get_local_state()->game_type = 0;
  }

  // A local game in planning, fighter 0 selected with `joint` selected.
  void plan(int joint) {
    start_local_game();
    select_player_with_sound(0);
    get_local_state()->selected_joint = joint;
    sound_play_log_clear();
    recorded.select_sounds = 0;
    hook_probe_start();
  }

  void TearDown() override {
    mixer_.close();
    MatchTest::TearDown();
  }

  // The interface sounds are read from what reached the mixer.
  MixerLog mixer_;
};

// ---- joint actions ----

TEST_F(PlayControlTest, CycleWrapsBothWays) {
  plan(6);
  ASSERT_EQ(can_change_selected_joint(false, false), 1);
  set_joint_state(0, 6, MOTOR_RELAX);
  joint_cycle_next();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_FWD);
  joint_cycle_prev();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_RELAX);
  joint_toggle_fwd_back();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_FWD);
  joint_toggle_fwd_back();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_BACK);
  joint_toggle_hold_relax();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_HOLD);
  joint_toggle_hold_relax();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_RELAX);
  EXPECT_EQ(MixerLog::rows(2), std::vector<int>(6, 35));
}

TEST_F(PlayControlTest, ForwardOnAForwardJointChangesNothingElse) {
  plan(6);
  set_joint_state(0, 6, MOTOR_FWD);
  get_game_state()->ghost_restart = 0;
  ghost_track_complete = 1;
  joint_set_forward();
  EXPECT_TRUE(MixerLog::rows(2).empty());
  EXPECT_EQ(ghost_track_complete, 1);  // the preview was not rebuilt
  joint_set_backward();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_BACK);
  EXPECT_EQ(MixerLog::rows(2), std::vector<int>{35});
  EXPECT_EQ(ghost_track_complete, 0);
}

TEST_F(PlayControlTest, RefusedActionsDoNothing) {
  struct Case {
    const char *why;
    void (*spoil)();
  };
  // clang-format off
  const Case cases[] = {
    {"replay",        [] { get_local_state()->replay_mode = 1; }},
    {"no joint",      [] { get_local_state()->selected_joint = -1; }},
    {"no fighter",    [] { get_local_state()->selected_player = -1; }},
    {"bad fighter",   [] { get_local_state()->selected_player = 7; }},
    {"game over",     [] { get_game_state()->game_over = 1; }},
    {"sent",          [] { players[0].states_sent = 1; }},
    {"disqualified",  [] { players[0].disqualified = 1; }},
    {"online no own", [] { get_local_state()->game_type = 1; get_local_state()->own_fighter = -1; }},
  };
  // clang-format on
  for (const Case &c : cases) {
    plan(6);
    set_joint_state(0, 6, MOTOR_HOLD);
    c.spoil();
    joint_cycle_next();
    joint_set_forward();
    EXPECT_EQ(get_joint_move(0, 6), MOTOR_HOLD) << c.why;
    EXPECT_TRUE(MixerLog::rows(2).empty()) << c.why;
  }
}

TEST_F(PlayControlTest, FracturedJointNeedsIgnoreBreak) {
  plan(6);
  players[0].joint_state[6].break_state = 2;
  EXPECT_EQ(can_change_selected_joint(false, false), 0);
  EXPECT_EQ(can_change_selected_joint(false, true), 1);
}

TEST_F(PlayControlTest, BothGripsFollowThePendingThenTheCurrentGrip) {
  plan(6);
  players[0].grip_pending[0] = 1;
  players[0].grip_pending[1] = 2;
  toggle_both_grips();
  EXPECT_EQ(players[0].grip_pending[0], 2);
  EXPECT_EQ(players[0].grip_pending[1], 2);
  toggle_both_grips();
  EXPECT_EQ(players[0].grip_pending[0], 1);
  EXPECT_EQ(players[0].grip_pending[1], 1);

  get_rules()->flags |= RULE_FLAG_NO_GRIP;
  toggle_both_grips();
  EXPECT_EQ(players[0].grip_pending[0], 1);
}

TEST_F(PlayControlTest, SelectedGripByWristOrBody) {
  plan(-1);
  get_local_state()->selected_body = 12;
  players[0].grip_pending[0] = 0;
  players[0].grip[0] = 0;
  EXPECT_EQ(toggle_selected_grip(), 1);
  EXPECT_EQ(players[0].grip_pending[0], 1);
  get_local_state()->selected_body = -1;
  get_local_state()->selected_joint = 10;  // right wrist
  players[0].grip[1] = 1;
  EXPECT_EQ(toggle_selected_grip(), 1);
  EXPECT_EQ(players[0].grip_pending[1], 2);
  get_local_state()->selected_joint = 6;
  EXPECT_EQ(toggle_selected_grip(), 0);
  get_local_state()->selected_joint = 11;
  get_rules()->flags |= RULE_FLAG_NO_GRIP;
  EXPECT_EQ(toggle_selected_grip(), 0);
  EXPECT_EQ(players[0].grip_pending[0], 1);
}

TEST_F(PlayControlTest, RepeatAndToggleAllSkipBrokenJoints) {
  plan(-1);
  for (int j = 0; j < NUM_JOINTS; j++) last_moves[0][j] = MOTOR_BACK;
  players[0].joint_state[3].break_state = 1;
  set_joint_state(0, 3, MOTOR_FWD);
  joints_repeat_last_move();
  EXPECT_EQ(get_joint_move(0, 0), MOTOR_BACK);
  EXPECT_EQ(get_joint_move(0, 3), MOTOR_FWD);
  joints_toggle_all_hold_relax();  // nothing holds: all hold
  EXPECT_EQ(get_joint_move(0, 0), MOTOR_HOLD);
  joints_toggle_all_hold_relax();
  EXPECT_EQ(get_joint_move(0, 0), MOTOR_RELAX);
  EXPECT_EQ(MixerLog::rows(2), (std::vector<int>{35, 33, 33}));
}

TEST_F(PlayControlTest, OpenersOfAnyLength) {
  struct Case {
    std::string text;
    int joints_set;  // leading joints taking 'f'
    int left, right;
  };
  const std::string f20(20, 'f');
  const Case cases[] = {
      {f20 + "+-", 20, 1, 2},       // 22 letters
      {f20 + "+-+", 20, 1, 2},      // 23: the rest is ignored
      {f20 + "+", 20, 1, 0},        // 21: the missing grip is "no grip"
      {"fb", 2, 0, 0},              // joints 0 and 1 only
      {"", 0, 0, 0},
  };
  for (const Case &c : cases) {
    plan(-1);
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(0, j, MOTOR_HOLD);
    players[0].grip_pending[0] = players[0].grip_pending[1] = 2;
    // Copied to the heap at its exact length so that ASan sees any read past it.
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back('\0');
    EXPECT_EQ(applyOpener(0, text.data()), 0);
    for (int j = 0; j < NUM_JOINTS; j++) {
      int expected = j < c.joints_set ? MOTOR_FWD : MOTOR_HOLD;
      if (c.text == "fb" && j == 1) expected = MOTOR_BACK;
      EXPECT_EQ(get_joint_move(0, j), expected) << c.text << " joint " << j;
    }
    EXPECT_EQ(players[0].grip_pending[0], c.left) << c.text;
    EXPECT_EQ(players[0].grip_pending[1], c.right) << c.text;
  }
  EXPECT_EQ(applyOpener(2, "ffff"), 1);
  EXPECT_EQ(applyOpener(-1, "ffff"), 1);
  EXPECT_EQ(applyOpener(0, nullptr), 1);
}

TEST_F(PlayControlTest, OpenerKeepsGripsUnderNoGripRules) {
  plan(-1);
  get_rules()->flags |= RULE_FLAG_NO_GRIP;
  players[0].grip_pending[0] = players[0].grip_pending[1] = 0;
  applyOpener(0, (std::string(20, 'f') + "+-").c_str());
  EXPECT_EQ(get_joint_move(0, 19), MOTOR_FWD);
  EXPECT_EQ(players[0].grip_pending[0], 0);
  EXPECT_EQ(players[0].grip_pending[1], 0);
  char out[OPENER_LENGTH + 1];
  ASSERT_EQ(format_opener(0, out), 0);
  EXPECT_EQ(std::string(out).substr(0, 20), std::string(20, 'f'));
  EXPECT_EQ(format_opener(5, out), 1);
  EXPECT_STREQ(out, "");
}

TEST_F(PlayControlTest, NamesAndCaptions) {
  EXPECT_STREQ(joint_display_name(0), "NECK");
  EXPECT_STREQ(joint_display_name(19), "LEFT ANKLE");
  EXPECT_STREQ(joint_display_name(20), "XXX");
  EXPECT_STREQ(joint_display_name(-1), "XXX");
  struct Case {
    int state, joint;
    const char *caption;
  };
  // clang-format off
  const Case cases[] = {
    {1, 1, "RIGHT ROTATING"}, {2, 1, "LEFT ROTATING"},
    {1, 2, "RIGHT BENDING"},  {2, 2, "LEFT BENDING"},
    {1, 3, "CONTRACTING"},    {2, 19, "EXTENDING"},
    {1, 5, "LOWERING"},       {2, 8, "RAISING"},
    {1, 6, "EXTENDING"},      {2, 0, "CONTRACTING"},
    {3, 7, "HOLDING"},        {4, 7, "RELAXING"},
    {0, 7, "???"},            {5, 7, "???"},
    {1, 20, "EXTENDING"},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_STREQ(joint_state_caption(c.state, c.joint), c.caption);
}

// ---- selection ----

TEST_F(PlayControlTest, SilentSelectionRefusesNonFighters) {
  start_local_game();
  get_local_state()->selected_player = 0;
  recorded.select_sounds = 0;
  for (int bad : {-1, 2, 3, 1000}) EXPECT_EQ(select_player_silent(bad), 1) << bad;
  EXPECT_EQ(get_local_state()->selected_player, 0);
  EXPECT_EQ(select_player_silent(1), 0);
  EXPECT_EQ(get_local_state()->selected_player, 1);
  EXPECT_EQ(recorded.select_sounds, 0);
}

TEST_F(PlayControlTest, SelectionWithSoundRefusesNonFighters) {
  start_local_game();
  get_local_state()->selected_player = 1;
  players[0].selected_body = 4;
  recorded.select_sounds = 0;
  for (int bad : {-1, 2, 3, 1000}) EXPECT_EQ(select_player_with_sound(bad), 1) << bad;
  EXPECT_EQ(get_local_state()->selected_player, 1);
  EXPECT_EQ(recorded.select_sounds, 0);
  EXPECT_EQ(select_player_with_sound(0), 0);
  EXPECT_EQ(get_local_state()->selected_player, 0);
  EXPECT_EQ(players[0].selected_body, 0);
  EXPECT_EQ(recorded.select_sounds, 1);
  EXPECT_NE(get_game_state()->ghost_mode, 0);  // the preview of the new selection
}

TEST_F(PlayControlTest, ReadyFlagSoundsWhileAnyoneIsReady) {
  start_local_game();
  recorded.select_sounds = 0;
  EXPECT_EQ(set_player_ready_flag(1, 1), 0);
  EXPECT_EQ(set_player_ready_flag(0, 0), 0);  // fighter 1 is still ready
  EXPECT_EQ(recorded.select_sounds, 2);
  set_player_ready_flag(1, 0);
  EXPECT_EQ(recorded.select_sounds, 2);
  EXPECT_EQ(set_player_ready_flag(2, 1), 1);
  EXPECT_EQ(players[2].turn_ready, 0);
}

// ---- starts, pause, freeze ----

TEST_F(PlayControlTest, LocalStartNamesAndHoldsTheOthers) {
  set_login_user("zed");
  last_moves[0][0] = 3;
  store_a_keyframe();
  start_local_game();
  EXPECT_STREQ(players[0].name, "zed");
  EXPECT_EQ(get_joint_move(1, 5), MOTOR_HOLD);
  EXPECT_EQ(last_moves[0][0], 0);
  EXPECT_EQ(hook_calls("new_game"), 1);
  EXPECT_EQ(has_camera_keyframes(), 0);
  set_login_user("");
  start_local_game();
  EXPECT_STREQ(players[0].name, "kelm");
}

TEST_F(PlayControlTest, OnlineStartNamesKelmAndZizAndZeroesTheWins) {
  apply_rule_preset(0, get_online_rules());
  GameState *gs = get_game_state();
  gs->wins[0] = 3;
  gs->wins[1] = 4;
  last_moves[1][7] = 2;
  get_local_state()->names_shown = 1;
  store_a_keyframe();
  start_online_game();
  EXPECT_STREQ(players[0].name, "kelm");
  EXPECT_STREQ(players[0].custom_name, "kelm");
  EXPECT_STREQ(players[1].name, "ziz");
  EXPECT_STREQ(players[1].custom_name, "ziz");
  EXPECT_EQ(gs->wins[0], 0);
  EXPECT_EQ(gs->wins[1], 0);
  EXPECT_EQ(last_moves[1][7], 0);
  EXPECT_EQ(get_local_state()->names_shown, 0);
  EXPECT_EQ(hook_calls("leave_game"), 1);
  EXPECT_EQ(has_camera_keyframes(), 0);
  get_local_state()->game_type = 0;
}

TEST_F(PlayControlTest, EditorStartKeepsLastMoves) {
  last_moves[1][4] = 2;
  store_a_keyframe();
  start_editor_game();
  EXPECT_EQ(last_moves[1][4], 2);
  EXPECT_EQ(has_camera_keyframes(), 0);
}

TEST_F(PlayControlTest, ScriptStartSetsMatchframesAndKeepsKeyframes) {
  ASSERT_TRUE(dir_.write_file("data/script/tutorial/lesson.lua", "lesson_loaded = 1\n"));
  store_a_keyframe();
  EXPECT_EQ(start_script_game("/tutorial/lesson.lua"), 0);
  EXPECT_EQ(get_rules()->matchframes, 100);
  EXPECT_EQ(has_camera_keyframes(), 1);
}

// A lesson without its script starts nothing: no hook, no new game, the rules and
// the match as they were.
TEST_F(PlayControlTest, ScriptStartWithoutItsScriptLeavesTheGameAsItIs) {
  ASSERT_TRUE(dir_.write_file("data/script/tutorial/lesson.lua", "lesson_loaded = 1\n"));
  plan(6);
  toggle_freeze(1);
  const int frame = get_game_state()->match_frame;
  const int matchframes = get_rules()->matchframes;
  ASSERT_GT(frame, 0);
  const int leaves = hook_calls("leave_game");
  const int new_games = hook_calls("new_game");
  for (const char *missing : {"tutorial/missing.lua", "../tutorial/lesson.lua", "tutorial", ""}) {
    EXPECT_EQ(start_script_game(missing), 1) << missing;
  }
  EXPECT_EQ(hook_calls("leave_game"), leaves);
  EXPECT_EQ(hook_calls("new_game"), new_games);
  EXPECT_EQ(get_game_state()->match_frame, frame);
  EXPECT_EQ(get_rules()->matchframes, matchframes);
}

TEST_F(PlayControlTest, OnlineFreezeChangesNothing) {
  start_local_game();
  get_local_state()->game_type = 1;
  const int paused = get_game_state()->game_paused;
  const int frame = get_game_state()->match_frame;
  toggle_freeze(0);
  toggle_freeze(1);
  EXPECT_EQ(get_game_state()->game_paused, paused);
  EXPECT_EQ(get_game_state()->match_frame, frame);
}

TEST_F(PlayControlTest, StepRunsOneFrameAndPlansAgain) {
  plan(6);
  GameState *gs = get_game_state();
  ASSERT_NE(gs->ghost_mode, 0);  // planning with the own preview
  const int frame = gs->match_frame;
  toggle_freeze(1);
  EXPECT_EQ(gs->match_frame, frame + 1);
  EXPECT_NE(gs->ghost_mode, 0);
  EXPECT_EQ(hook_calls("enter_freeze"), 1);
  EXPECT_EQ(MixerLog::rows(2), std::vector<int>{56});
}

// The physics fails in the step of a frozen game's single step (the game's own
// collision callback, on the frame's first physics): the frame step ended the match
// and left it frozen where it stood; no frozen step follows it, no freeze hook, no
// freeze sound, and the next game plays.
TEST_F(PlayControlTest, AStepThePhysicsFailsInEndsTheMatchAndFreezesNothingMore) {
  plan(6);
  GameState *gs = get_game_state();
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call == AudioCall::ImpactSounds) put_on_a_body_of_another_world(players[0].geom[BODY_L_FOOT]);
  };
  testing::internal::CaptureStderr();
  toggle_freeze(1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("joint and bodies must be in same world"), std::string::npos);
  audio_call_observer = nullptr;
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(gs->game_paused, GAME_FROZEN);
  EXPECT_EQ(hook_calls("enter_freeze"), 0);
  EXPECT_EQ(MixerLog::rows(2), std::vector<int>{});
  start_local_game();
  end_ghost_preview();
  gs->game_paused = 0;
  for (int i = 0; i < 5; i++) EXPECT_TRUE(step_frame());
}

TEST_F(PlayControlTest, PauseShowsThePreviewAndAdvancesNothing) {
  start_local_game();
  GameState *gs = get_game_state();
  end_ghost_preview();
  gs->game_paused = 0;
  const int frame = gs->match_frame;
  hook_probe_start();
  pause_game();
  EXPECT_NE(gs->ghost_mode, 0);
  EXPECT_EQ(gs->match_frame, frame);
  EXPECT_EQ(hook_calls("enter_freeze"), 1);
}

TEST_F(PlayControlTest, EditNearTheCacheEndDoesNothing) {
  start_local_game();
  end_ghost_preview();
  fill_replay_cache(150);
  set_match_over(1);
  get_game_state()->match_frame = 51;
  get_local_state()->replay_mode = 1;
  edit_game_from_replay();
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(is_match_over(), 1);
}

// The catch-up replays the match to the current frame with the effects muted, the
// bruises fading frame by frame as live play would fade them.
TEST_F(PlayControlTest, EditJustBeforeTheMarginCatchesUpSilently) {
  start_local_game();
  end_ghost_preview();
  GameState *gs = get_game_state();
  static std::vector<int> volumes;
  static int live_frames;
  volumes.clear();
  live_frames = 0;
  const int saved_volume = effects_volume;
  const int saved_sound = sound_enabled;
  effects_volume = 77;
  sound_enabled = 1;
  // The restart before the catch-up clears the bruises: one is put on in the
  // physics of its first frame (as its impact cues are asked for), the only stage
  // before the fade that a test reaches.
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call == AudioCall::EffectsVolume) volumes.push_back(call.value);
    if (call.call == AudioCall::ImpactSounds && live_frames++ == 0) players[0].bruise[BODY_HEAD] = 1.0f;
  };
  fill_replay_cache(150);
  set_match_over(1);
  store_replay_speed(0.25);
  set_remembered_replay_speed(0.5);
  gs->gameover_timelimit = 0;
  gs->match_frame = 50;  // one frame before the refused end
  get_local_state()->replay_mode = 1;
  hook_probe_start();
  edit_game_from_replay();
  effects_volume = saved_volume;
  sound_enabled = saved_sound;
  EXPECT_EQ(is_match_over(), 0);
  EXPECT_EQ(hook_calls("leave_game"), 1);
  EXPECT_EQ(live_frames, 50);
  float faded = 1.0f;
  for (int i = 0; i < 50; i++) faded *= BRUISE_FADE_FACTOR;
  EXPECT_EQ(players[0].bruise[BODY_HEAD], faded);
  EXPECT_EQ(volumes, (std::vector<int>{0, 77}));
  EXPECT_EQ(get_local_state()->replay_mode, 0);
  EXPECT_EQ(current_replay_speed(), 1.0);
  EXPECT_EQ(remembered_replay_speed(), 1.0);
}

// The physics fails in the catch-up's tenth frame: the replay stops there (the frame
// step ended it), the catch-up stops with it, the volume comes back, and nothing
// of the failed replay is taken over as a game of the player's.
TEST_F(PlayControlTest, ACatchUpThePhysicsFailsInTakesNothingOver) {
  start_local_game();
  end_ghost_preview();
  GameState *gs = get_game_state();
  static int live_frames;
  live_frames = 0;
  const int saved_volume = effects_volume;
  effects_volume = 77;
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call == AudioCall::ImpactSounds && ++live_frames == 10) {
      put_on_a_body_of_another_world(players[0].geom[BODY_L_FOOT]);
    }
  };
  fill_replay_cache(150);
  set_match_over(1);
  gs->match_frame = 50;
  get_local_state()->replay_mode = 1;
  hook_probe_start();
  testing::internal::CaptureStderr();
  edit_game_from_replay();
  testing::internal::GetCapturedStderr();
  audio_call_observer = nullptr;
  EXPECT_EQ(live_frames, 10);
  EXPECT_EQ(effects_volume, 77);
  effects_volume = saved_volume;
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(hook_calls("enter_freeze"), 0);
}

TEST_F(PlayControlTest, EditAtFrameZeroClearsNothingAndPlaysLive) {
  start_local_game();
  end_ghost_preview();
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 1;
  gs->replay_index = 0;
  get_recorded_frame(0)->frame = 0;
  get_recorded_frame(1)->frame = 5;
  store_replay_speed(0.25);
  edit_game_from_replay();
  EXPECT_EQ(get_local_state()->replay_mode, 0);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(recorded_frames[1].frame, 5);
  EXPECT_EQ(current_replay_speed(), 1.0);
}

TEST_F(PlayControlTest, EditClearsTheRecordingFromTheCurrentFrame) {
  struct Case {
    const char *why;
    int entry_index;
    int previous_frame;  // frame of the recorded entry before entry_index
    int replay_mode_after;
    int index_after;
  };
  // clang-format off
  const Case cases[] = {
    {"previous entry is this frame", 3,    0, 0, 2},
    {"previous entry is older",      3,    7, 0, 3},
    {"last entry of the recording",  4095, 7, 0, 4095},
    {"recording full: no take-over", 4096, 0, 1, 4096},
  };
  // clang-format on
  for (const Case &c : cases) {
    start_local_game();
    end_ghost_preview();
    GameState *gs = get_game_state();
    ASSERT_EQ(gs->match_frame, 0);
    get_local_state()->replay_mode = 1;
    get_recorded_frame(c.entry_index - 1)->frame = c.previous_frame;
    gs->replay_index = c.entry_index;
    edit_game_from_replay();
    EXPECT_EQ(get_local_state()->replay_mode, c.replay_mode_after) << c.why;
    if (c.replay_mode_after == 0) {
      EXPECT_EQ(gs->replay_index, c.index_after) << c.why;
    }
    get_local_state()->replay_mode = 0;
  }
}

// ---- playback tick ----

// A finished match whose replay cache holds frames 0..40 (fighter 0's injury tells
// the frame a restore showed).
class PlaybackTest : public PlayControlTest {
 protected:
  void SetUp() override {
    PlayControlTest::SetUp();
    start_local_game();
    end_ghost_preview();
    fill_replay_cache(40);
    set_match_over(1);
    hook_probe_start();
  }
};

TEST_F(PlaybackTest, HalfSpeedMovesEverySecondTick) {
  GameState *gs = get_game_state();
  gs->match_frame = 10;
  store_replay_speed(0.5);
  std::vector<int> frames;
  std::vector<float> shown;
  for (int i = 0; i < 6; i++) {
    advance_replay_playback();
    frames.push_back(gs->match_frame);
    shown.push_back(shown_frame());
  }
  // f: 0.5, 1.0 (not above 1), 1.5 → step, ...
  EXPECT_EQ(frames, (std::vector<int>{10, 10, 11, 11, 12, 12}));
  // Every tick shows its frame blended toward the next by the fraction it starts with.
  EXPECT_EQ(shown, (std::vector<float>{10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f}));
}

TEST_F(PlaybackTest, BackwardsFromZeroWrapsToTheLastFrame) {
  GameState *gs = get_game_state();
  gs->match_frame = 0;
  store_replay_speed(-1);
  advance_replay_playback();
  EXPECT_EQ(gs->match_frame, 40);
  EXPECT_EQ(shown_frame(), 40.0f);  // the last frame shown after the wrap
}

TEST_F(PlaybackTest, NearZeroSpeedHoldsThePicture) {
  GameState *gs = get_game_state();
  gs->match_frame = 7;
  for (double s : {0.0, 0.0009, -0.0009}) {
    store_replay_speed(s);
    players[0].injury = -1.0f;
    advance_replay_playback();
    EXPECT_EQ(gs->match_frame, 7) << s;
    EXPECT_EQ(shown_frame(), 7.0f) << s;  // the held frame shown again
  }
}

TEST_F(PlaybackTest, TheEndRestartsUnlessTheTimeLimitIsOff) {
  GameState *gs = get_game_state();
  gs->match_frame = 40;
  store_replay_speed(1);
  gs->gameover_timelimit = -1;
  advance_replay_playback();
  EXPECT_EQ(hook_calls("leave_game"), 1);
  EXPECT_EQ(get_local_state()->replay_mode, 0);
  gs->gameover_timelimit = 0;
  gs->match_frame = 40;
  advance_replay_playback();
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(gs->match_frame, 0);
}

// ---- results and the keyframe states ----

TEST_F(PlayControlTest, ResultTexts) {
  start_local_game();
  GameState *gs = get_game_state();
  n_strncpyz(players[0].name, "kelm", NAME_SIZE);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  struct Case {
    int type, kind;
    int w0, w1, l0, l1;
    int colour;  // colour_table row; 0: the text colour
    const char *lines[3];
    int selected;  // -5: unchanged
  };
  // clang-format off
  const Case cases[] = {
    {1, 0, -1, -1, -1, -1, 16, {"DRAW!", "", ""}, -5},
    {2, 0, -1, -1, -1, 1,  0,  {"DISQUALIFIED!", "DRAW !", ""}, 1},
    {0, 0, 1, 1, -1, -1,   0,  {"kelm & ziz  WINS !", "", ""}, 0},
    {0, 2, -1, 1, 0, -1,   0,  {"Match won below minimum turns.", "", ""}, 1},
    {2, 0, 1, -1, -1, 1,   0,  {"DISQUALIFIED!", "kelm  WINS !", ""}, 1},
    {3, 0, -1, 1, 0, -1,   0,  {"ziz  WINS !", "", ""}, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    clear_center_message();
    gs->result_type = c.type;
    gs->result_kind = c.kind;
    gs->winners[0] = c.w0;
    gs->winners[1] = c.w1;
    gs->losers[0] = c.l0;
    gs->losers[1] = c.l1;
    get_local_state()->selected_player = -5;
    show_match_result();
    ASSERT_TRUE(message_shown()) << c.lines[0];
    const CenterMessage *m = get_center_message();
    EXPECT_EQ(m->colour_row, c.colour == 0 ? text_colour_row : c.colour) << c.lines[0];
    EXPECT_EQ(m->duration, 3000);
    EXPECT_EQ(message_lines(), (std::vector<std::string>{c.lines[0], c.lines[1], c.lines[2]})) << c.lines[0];
    EXPECT_EQ(get_local_state()->selected_player, c.selected) << c.lines[0];
  }
}

// The belts of the result tests: "White" below 20 qi, "Yellow" from 20.

TEST_F(PlayControlTest, BeltUpgradesShowForAHundredSeconds) {
  start_local_game();
  GameState *gs = get_game_state();
  MatchResult *mr = get_match_result();
  n_strncpyz(players[0].name, "kelm", NAME_SIZE);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  gs->result_type = 0;
  gs->result_kind = 1;
  gs->winners[0] = -1;  // slot 1 won
  gs->winners[1] = 1;
  gs->losers[0] = 1;
  gs->losers[1] = -1;
  // Both one short of yellow: both upgrade, the second after a comma.
  mr->bouts[0].member.qi = 19;
  mr->bouts[1].member.qi = 19;
  show_match_result();
  ASSERT_TRUE(message_shown());
  EXPECT_EQ(message_lines(), (std::vector<std::string>{"UPGRADED!", "kelm - Yellow BELT,ziz - Yellow BELT", ""}));
  EXPECT_EQ(get_center_message()->duration, 100000);
  EXPECT_EQ(get_local_state()->selected_player, 1);
  // Nobody moves up: the ordinary result follows.
  clear_center_message();
  mr->bouts[0].member.qi = 5;
  mr->bouts[1].member.qi = 2147483647;
  show_match_result();
  ASSERT_TRUE(message_shown());
  EXPECT_EQ(message_lines()[0], "ziz  WINS !");
  EXPECT_EQ(get_center_message()->duration, 3000);
}

TEST_F(PlayControlTest, OnlineWinAddsTheRewardLine) {
  start_local_game();
  get_local_state()->game_type = 1;
  GameState *gs = get_game_state();
  MatchResult *mr = get_match_result();
  n_strncpyz(players[0].name, "kelm", NAME_SIZE);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  players[0].customs.match_reward = 12;
  mr->bouts[0].member.qi = 15;
  struct Case {
    int type, kind, w0, w1, l0;
    const char *lines[3];
  };
  // clang-format off
  const Case cases[] = {
    {0, 0, 1, -1, -1, {"kelm  WINS !", "+12 KC, 5 games to Yellow Belt", ""}},
    {2, 0, 1, -1, 1,  {"DISQUALIFIED!", "kelm  WINS !", "+12 KC, 5 games to Yellow Belt"}},
    {0, 2, 1, -1, -1, {"Match won below minimum turns.", "", ""}},   // no reward below minimum turns
    {0, 0, 1, 1, -1,  {"kelm & ziz  WINS !", "", ""}},               // only a single winner earns it
  };
  // clang-format on
  for (const Case &c : cases) {
    clear_center_message();
    gs->result_type = c.type;
    gs->result_kind = c.kind;
    gs->winners[0] = c.w0;
    gs->winners[1] = c.w1;
    gs->losers[0] = c.l0;
    gs->losers[1] = -1;
    show_match_result();
    ASSERT_TRUE(message_shown()) << c.lines[0];
    EXPECT_EQ(message_lines(), (std::vector<std::string>{c.lines[0], c.lines[1], c.lines[2]})) << c.lines[0];
  }
  get_local_state()->game_type = 0;
}

TEST_F(PlayControlTest, WinWithoutWinnerPostsNothing) {
  start_local_game();
  GameState *gs = get_game_state();
  for (int type : {0, 3}) {
    clear_center_message();
    gs->result_type = type;
    gs->winners[0] = gs->winners[1] = -1;
    gs->losers[0] = gs->losers[1] = -1;
    get_local_state()->selected_player = 1;
    show_match_result();
    EXPECT_FALSE(message_shown());
    EXPECT_EQ(get_local_state()->selected_player, 1);
  }
  gs->result_type = 2;  // no winner, no loser: the selection stays
  show_match_result();
  EXPECT_EQ(get_local_state()->selected_player, 1);
  gs->result_type = 7;
  clear_center_message();
  announce_match_result();
  EXPECT_FALSE(message_shown());
}

// The result sound comes from the fighters' own sets, never the interface set (the
// watching player's samples).
TEST_F(PlayControlTest, AnnouncePlaysTheResultSoundOfTheFighters) {
  MixerLog::write_silent_sample_files();  // the fighters' sets the new game loads
  start_local_game();
  const int ziz[MAX_FIGHTERS] = {1, -1};
  const int kelm_out[MAX_FIGHTERS] = {0, -1};
  struct Case {
    int type;
    const int *winners;
    const int *losers;
    std::vector<int> kelm, ziz;  // the rows fighter 0's and fighter 1's sets played
  };
  const Case cases[] = {
      {RESULT_DRAW, nullptr, nullptr, {SOUND_DRAW}, {SOUND_DRAW}},
      {RESULT_SCORE, ziz, kelm_out, {}, {SOUND_WIN}},
      {RESULT_DISQUALIFIED, ziz, kelm_out, {SOUND_DQ}, {}},
      {RESULT_TRIGGER, ziz, nullptr, {SOUND_TRIGGER}, {SOUND_TRIGGER}},
  };
  for (const Case &c : cases) {
    set_match_result(c.type, c.winners, c.losers);
    sound_play_log_clear();
    announce_match_result();
    EXPECT_EQ(MixerLog::rows(0), c.kelm) << c.type;
    EXPECT_EQ(MixerLog::rows(1), c.ziz) << c.type;
    EXPECT_TRUE(MixerLog::rows(SOUND_SET_INTERFACE).empty()) << c.type;
  }
}

// Each interface sound of the match flow has its own channel and takes it over, so
// two quick clicks restart the click instead of sounding twice over each other:
// joint changes on channel 6, holds, the freeze and the alert on channel 7.
TEST_F(PlayControlTest, InterfaceSoundsRestartTheirOwnChannels) {
  struct Case {
    const char *what;
    void (*act)();
    int sound;
    int channel;
  };
  const Case cases[] = {
      {"joint change", joint_cycle_next, SOUND_JOINT_CHANGE, 6},
      {"joint hold", joints_toggle_all_hold_relax, SOUND_JOINT_HOLD, 7},
      {"freeze enter", [] { toggle_freeze(1); }, SOUND_FREEZE_ENTER, 7},
      {"fight alert",
       [] {
         set_option(OPTION_TURNALERT, 1);
         get_local_state()->num_bouts = 3;
         turn_alert();
       },
       SOUND_FIGHT_ALERT, 7},
  };
  for (const Case &c : cases) {
    plan(6);
    c.act();
    c.act();
    std::vector<std::array<int, 2>> plays;  // channel asked, channel taken
    for (int i = 0; i < sound_play_log_count(); i++) {
      const SoundPlayRecord *r = sound_play_log_entry(i);
      if (r->set == SOUND_SET_INTERFACE && r->sound == c.sound) plays.push_back({r->channel, r->played_on});
    }
    EXPECT_EQ(plays, (std::vector<std::array<int, 2>>(2, {c.channel, c.channel}))) << c.what;
  }
}

TEST_F(PlayControlTest, RestartMovesTheKeyframeState) {
  start_local_game();
  // Playback that starts takes the orbit camera (a head camera would hide the track);
  // a track rebuilt while it plays leaves the camera as the player set it.
  struct Case {
    int state, has;
    int next;
    const char *chat;
    int mode;
  };
  const Case cases[] = {
      {1, 1, 2, "recording has started", CAMERA_MODE_KELM},
      {2, 1, 3, "recording is complete", CAMERA_MODE_ORBIT},
      {0, 1, 3, "viewing with keyframes", CAMERA_MODE_ORBIT},
      {3, 0, 0, nullptr, CAMERA_MODE_KELM},
      {3, 1, 3, nullptr, CAMERA_MODE_KELM},
  };
  for (const Case &c : cases) {
    recorded.chat.clear();
    script_set_camera_mode(CAMERA_MODE_KELM);
    free_cam_state = c.state;
    clear_camera_keyframes();
    if (c.has) store_a_keyframe();
    restart_replay(0);
    EXPECT_EQ(free_cam_state, c.next) << c.state;
    EXPECT_EQ(camera_mode(), c.mode) << c.state;
    if (c.chat) {
      EXPECT_EQ(recorded.chat, std::vector<std::string>{c.chat});
    } else {
      EXPECT_TRUE(recorded.chat.empty());
    }
    EXPECT_EQ(get_local_state()->replay_mode, 1);
    EXPECT_EQ(get_local_state()->selected_player, -1);
  }
}

TEST_F(PlayControlTest, TurnAlertNeedsTheOptionAndAQueue) {
  struct Case {
    int option, bouts, sounds;
  };
  for (const Case c : {Case{1, 3, 1}, Case{1, 2, 0}, Case{0, 5, 0}}) {
    sound_play_log_clear();
    set_option(OPTION_TURNALERT, c.option);
    get_local_state()->num_bouts = c.bouts;
    turn_alert();
    EXPECT_EQ(MixerLog::rows(2).size(), static_cast<size_t>(c.sounds)) << c.option << " " << c.bouts;
  }
}
