// Playing a local game from the player's side: joint actions and openers, the
// selection, the game starts, pause and freeze, taking over a replay, the cached
// playback tick and the announced results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/bout.h"
#include "sim/game_starts.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/hooks.h"
#include "sim/joint_actions.h"
#include "sim/joints.h"
#include "sim/new_game.h"
#include "sim/last_moves.h"
#include "sim/playback.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/selection.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/test_env.h"

namespace {

// One post to the centre of the screen. The lines are copied into strings, so a test may read them
// after the caller's buffers are gone.
struct Message {
  int colour;
  int ms;
  std::string lines[3];
};

// What the fake hooks record and what they answer with. The hook lambdas capture nothing, so this
// state has to sit in a global, and one assignment in SetUp resets all of it.
struct Fakes {
  std::vector<int> sounds;  // rows of the interface set
  std::vector<std::string> chat;
  std::vector<Message> messages;
  std::vector<std::string> calls;
  // The + 1 keeps frame 0 apart in the two directions: forward it is logged as 0, backward as -1.
  std::vector<double> restores;  // +frame forward, -(frame + 1) backward
  double speed = 1.0;
  double remembered = 1.0;
  double fraction = 0.0;
  int match_over = 0;
  int last_frame = 0;
  int keyframe_state = 0;
  int has_keyframes = 0;
  int replaycache = 1;
  int replayspeed = 1;
};
Fakes fakes;

void note(const char *what) { fakes.calls.emplace_back(what); }
// Only whole names match, and each comparison adds 0 or 1 to the sum.
int count_of(const char *what) {
  int n = 0;
  for (const std::string &c : fakes.calls) n += c == what;
  return n;
}

// Sounds from other sets are dropped, so tests can compare the entire list without caring about
// them.
void fake_sound(int set, int sound, float) {
  if (set == 2) fakes.sounds.push_back(sound);
}
// Posts without a colour are logged as colour 0, so an expected 0 covers both forms of the hook.
// The lines go straight into std::string and must not be null; a blank line is passed as "".
void fake_center(int, int ms, const char *a, const char *b, const char *c) {
  fakes.messages.push_back({0, ms, {a, b, c}});
}
void fake_center_colour(int, int colour, int ms, const char *a, const char *b, const char *c) {
  fakes.messages.push_back({colour, ms, {a, b, c}});
}
void fake_chat(const char *text, int) { fakes.chat.emplace_back(text); }
WorldDef *fake_finish() { return get_default_world_def(); }

}  // namespace

// Fixture that swaps the simulation's outside calls for recording fakes and clears the rules, so a
// test can drive a local game and read back which sounds, messages and hook calls came out of it.
class PlayControlTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The copy must be taken before the hooks are blanked, as TearDown restores from it.
    saved_ = sim_hooks;
    // Everything is blanked first, so a hook not assigned below stays unset unless a test sets it
    // itself.
    sim_hooks = SimHooks{};
    fakes = Fakes{};
    SimHooks &h = sim_hooks;
    h.play_sound = fake_sound;
    h.set_center_message = fake_center;
    h.set_center_message_colour = fake_center_colour;
    h.chat_print = fake_chat;
    h.finish_world_definition = fake_finish;
    h.play_select_player_sound = [] { note("select_sound"); };
    h.play_freeze_exit_sound = [] { note("freeze_exit"); };
    h.lua_hook_leave_game = [] { note("leave_game"); };
    h.lua_hook_new_game = [] { note("new_game"); };
    h.lua_hook_enter_freeze = [] { note("enter_freeze"); };
    h.clear_camera_keyframes = [] { note("clear_keyframes"); };
    h.reset_all_hair = [] { note("reset_hair"); };
    h.is_match_over = [] { return fakes.match_over; };
    h.set_match_over = [](int on) { fakes.match_over = on; };
    h.get_replay_speed = [] { return fakes.speed; };
    h.set_replay_speed = [](double s) { fakes.speed = s; };
    h.get_remembered_replay_speed = [] { return fakes.remembered; };
    h.set_remembered_replay_speed = [](double s) { fakes.remembered = s; };
    h.get_replay_fraction = [] { return fakes.fraction; };
    h.set_replay_fraction = [](double f) { fakes.fraction = f; };
    h.replaycache_option = [] { return fakes.replaycache; };
    h.replayspeed_option = [] { return fakes.replayspeed; };
    h.get_keyframe_state = [] { return fakes.keyframe_state; };
    h.set_keyframe_state = [](int s) { fakes.keyframe_state = s; };
    h.has_camera_keyframes = [] { return fakes.has_keyframes; };
    h.build_camera_track = [] { note("build_track"); };
    h.last_cached_frame = [] { return fakes.last_frame; };
    // The cache is taken to hold each frame from 0 up to last_frame without gaps, so setting that
    // one number describes it fully.
    h.cache_has_frame = [](int f) { return f >= 0 && f <= fakes.last_frame ? 1 : 0; };
    // The blend fraction is ignored; only the frame and the direction are logged.
    h.restore_cached_frame_ahead = [](int f, double) { fakes.restores.push_back(f); };
    h.restore_cached_frame_behind = [](int f, double) { fakes.restores.push_back(-(f + 1.0)); };

    // All four rule sets are global and would carry over between tests. The preset for the local
    // rules is applied further down, after this wipe, or it would be erased.
    for (RuleSet *r : {get_rules(), get_mod_rules(), get_local_rules(), get_game_start_rules()}) {
      memset(static_cast<void *>(r), 0, sizeof *r);
    }
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    loaded_mod_name[0] = '\0';
    mod_load_failed = 0;
    clear_bouts();
    apply_rule_preset(0, get_local_rules());
    get_local_state()->replay_mode = 0;
    get_local_state()->game_type = 0;
  }
  void TearDown() override {
    // The hooks are process-wide, so the saved set has to come back for the tests that run after
    // this fixture.
    sim_hooks = saved_;
    loaded_mod_name[0] = '\0';
    clear_bouts();
  }

  // A local game in planning, fighter 0 selected with `joint` selected.
  void plan(int joint) {
    start_local_game();
    select_player_with_sound(0);
    // The joint is written after the fighter is selected, so nothing the selection does can
    // replace it.
    get_local_state()->selected_joint = joint;
    // Starting the game and selecting a fighter make sounds and hook calls of their own; dropping
    // them leaves the test with just what its own actions cause.
    fakes.sounds.clear();
    fakes.calls.clear();
  }

  SimHooks saved_{};
};

// ---- joint actions ----

TEST_F(PlayControlTest, CycleWrapsBothWays) {
  plan(6);
  ASSERT_EQ(can_change_selected_joint(false, false), 1);
  // Relax is the end of the cycle: next wraps to forward, and previous wraps back to relax.
  set_joint_state(0, 6, MOTOR_RELAX);
  joint_cycle_next();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_FWD);
  joint_cycle_prev();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_RELAX);
  // The toggles also have to settle a state outside their pair: forward/back turns relax into
  // forward, and hold/relax turns back into hold.
  joint_toggle_fwd_back();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_FWD);
  joint_toggle_fwd_back();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_BACK);
  joint_toggle_hold_relax();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_HOLD);
  joint_toggle_hold_relax();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_RELAX);
  // Six actions, six times sound 35: one for each change.
  EXPECT_EQ(fakes.sounds, std::vector<int>(6, 35));
}

TEST_F(PlayControlTest, ForwardOnAForwardJointChangesNothingElse) {
  plan(6);
  set_joint_state(0, 6, MOTOR_FWD);
  get_game_state()->ghost_restart = 0;
  // The flag is set by hand as a marker. A rebuilt preview clears it, so finding it still 1 after
  // the first action shows that no rebuild ran, and finding 0 after the real change shows that one
  // did.
  ghost_track_complete = 1;
  joint_set_forward();
  EXPECT_TRUE(fakes.sounds.empty());
  EXPECT_EQ(ghost_track_complete, 1);  // the preview was not rebuilt
  joint_set_backward();
  EXPECT_EQ(get_joint_state(0, 6), MOTOR_BACK);
  EXPECT_EQ(fakes.sounds, std::vector<int>{35});
  EXPECT_EQ(ghost_track_complete, 0);
}

TEST_F(PlayControlTest, RefusedActionsDoNothing) {
  struct Case {
    const char *why;
    // Each row breaks one condition of an otherwise valid plan, so a failure points to the check
    // that is missing.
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
    // Planning afresh for each row puts the game back into a playable state before the next
    // condition is broken.
    plan(6);
    set_joint_state(0, 6, MOTOR_HOLD);
    c.spoil();
    joint_cycle_next();
    joint_set_forward();
    // Hold is a state that both calls would change, so a joint still holding means that neither
    // got through.
    EXPECT_EQ(get_joint_move(0, 6), MOTOR_HOLD) << c.why;
    EXPECT_TRUE(fakes.sounds.empty()) << c.why;
  }
}

TEST_F(PlayControlTest, FracturedJointNeedsIgnoreBreak) {
  plan(6);
  // The fracture blocks the change by default, and passing true as the second argument lifts just
  // that block.
  players[0].joint_state[6].break_state = 2;
  EXPECT_EQ(can_change_selected_joint(false, false), 0);
  EXPECT_EQ(can_change_selected_joint(false, true), 1);
}

TEST_F(PlayControlTest, BothGripsFollowThePendingThenTheCurrentGrip) {
  plan(6);
  // The hands start out different on purpose. The new value comes from hand 0, 1 to 2, and goes to
  // both; toggling each hand on its own would have given 2 and 1.
  players[0].grip_pending[0] = 1;
  players[0].grip_pending[1] = 2;
  toggle_both_grips();
  EXPECT_EQ(players[0].grip_pending[0], 2);
  EXPECT_EQ(players[0].grip_pending[1], 2);
  toggle_both_grips();
  EXPECT_EQ(players[0].grip_pending[0], 1);
  EXPECT_EQ(players[0].grip_pending[1], 1);

  // Under the no-grip rule the toggle leaves the pending value at 1.
  get_rules()->flags |= RULE_FLAG_NO_GRIP;
  toggle_both_grips();
  EXPECT_EQ(players[0].grip_pending[0], 1);
}

TEST_F(PlayControlTest, SelectedGripByWristOrBody) {
  plan(-1);
  // Body 12 stands for grip 0 and needs no joint selected. Once the body is cleared, the wrist
  // joint decides, and joint 10 leads to grip 1.
  get_local_state()->selected_body = 12;
  players[0].grip_pending[0] = 0;
  players[0].grip[0] = 0;
  EXPECT_EQ(toggle_selected_grip(), 1);
  EXPECT_EQ(players[0].grip_pending[0], 1);
  get_local_state()->selected_body = -1;
  get_local_state()->selected_joint = 10;  // right wrist
  // A current grip of 1 is turned into a pending 2.
  players[0].grip[1] = 1;
  EXPECT_EQ(toggle_selected_grip(), 1);
  EXPECT_EQ(players[0].grip_pending[1], 2);
  // A joint that is not a wrist yields 0, telling the caller that nothing was toggled. Under the
  // no-grip rule a wrist yields 0 as well.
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
  // The broken joint gets a move of its own, forward, so it can be told apart from the back that
  // the repeat gives to the others.
  players[0].joint_state[3].break_state = 1;
  set_joint_state(0, 3, MOTOR_FWD);
  joints_repeat_last_move();
  EXPECT_EQ(get_joint_move(0, 0), MOTOR_BACK);
  EXPECT_EQ(get_joint_move(0, 3), MOTOR_FWD);
  joints_toggle_all_hold_relax();  // nothing holds: all hold
  EXPECT_EQ(get_joint_move(0, 0), MOTOR_HOLD);
  joints_toggle_all_hold_relax();
  EXPECT_EQ(get_joint_move(0, 0), MOTOR_RELAX);
  // Each call sounds once however many joints it changes: 35 for the repeat and 33 for each toggle
  // of all joints.
  EXPECT_EQ(fakes.sounds, (std::vector<int>{35, 33, 33}));
}

TEST_F(PlayControlTest, OpenersOfAnyLength) {
  struct Case {
    std::string text;
    // Letters map to joints in order, f to forward and b to back, and the two after the twentieth
    // are the left and right grip: + gives 1 and - gives 2.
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
    // Joints start on hold and grips on 2, values the short texts do not write, so what was set
    // and what was left alone can be told apart. "fb" changes joints 0 and 1, leaves the other 18
    // on hold, and still sets both grips to 0.
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(0, j, MOTOR_HOLD);
    players[0].grip_pending[0] = players[0].grip_pending[1] = 2;
    // Copied to the heap at its exact length so that ASan sees any read past it.
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back('\0');
    EXPECT_EQ(applyOpener(0, text.data()), 0);
    for (int j = 0; j < NUM_JOINTS; j++) {
      int expected = j < c.joints_set ? MOTOR_FWD : MOTOR_HOLD;
      // "fb" is the only text with a second letter other than f, so its joint 1 is the one
      // exception to the table.
      if (c.text == "fb" && j == 1) expected = MOTOR_BACK;
      EXPECT_EQ(get_joint_move(0, j), expected) << c.text << " joint " << j;
    }
    EXPECT_EQ(players[0].grip_pending[0], c.left) << c.text;
    EXPECT_EQ(players[0].grip_pending[1], c.right) << c.text;
  }
  // Fighter 2 is outside a two-player game. It is refused like a negative index or a null text,
  // with 1 as the result.
  EXPECT_EQ(applyOpener(2, "ffff"), 1);
  EXPECT_EQ(applyOpener(-1, "ffff"), 1);
  EXPECT_EQ(applyOpener(0, nullptr), 1);
}

TEST_F(PlayControlTest, OpenerKeepsGripsUnderNoGripRules) {
  plan(-1);
  get_rules()->flags |= RULE_FLAG_NO_GRIP;
  players[0].grip_pending[0] = players[0].grip_pending[1] = 0;
  // The joint letters are applied under the no-grip rule and the two grip letters are dropped, so
  // the pending grips stay 0.
  applyOpener(0, (std::string(20, 'f') + "+-").c_str());
  EXPECT_EQ(get_joint_move(0, 19), MOTOR_FWD);
  EXPECT_EQ(players[0].grip_pending[0], 0);
  EXPECT_EQ(players[0].grip_pending[1], 0);
  // The buffer needs one more place than the opener has letters, for the terminating zero.
  char out[OPENER_LENGTH + 1];
  ASSERT_EQ(format_opener(0, out), 0);
  EXPECT_EQ(std::string(out).substr(0, 20), std::string(20, 'f'));
  // For a bad fighter the buffer is emptied as well, so the caller is not left with the text of
  // the previous call.
  EXPECT_EQ(format_opener(5, out), 1);
  EXPECT_STREQ(out, "");
}

TEST_F(PlayControlTest, NamesAndCaptions) {
  EXPECT_STREQ(joint_display_name(0), "NECK");
  EXPECT_STREQ(joint_display_name(19), "LEFT ANKLE");
  // Both sides of the joint range give the same placeholder, so a caller can show the name without
  // checking the index.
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
  fakes.calls.clear();
  // The match has two fighters, so 2 is the first index to refuse. A refusal must leave the
  // earlier selection standing.
  for (int bad : {-1, 2, 3, 1000}) EXPECT_EQ(select_player_silent(bad), 1) << bad;
  EXPECT_EQ(get_local_state()->selected_player, 0);
  EXPECT_EQ(select_player_silent(1), 0);
  EXPECT_EQ(get_local_state()->selected_player, 1);
  EXPECT_EQ(count_of("select_sound"), 0);
}

TEST_F(PlayControlTest, SelectionWithSoundRefusesNonFighters) {
  start_local_game();
  get_local_state()->selected_player = 1;
  // The body selection of 4 is a marker: the successful call has to reset it to 0.
  players[0].selected_body = 4;
  fakes.calls.clear();
  for (int bad : {-1, 2, 3, 1000}) EXPECT_EQ(select_player_with_sound(bad), 1) << bad;
  EXPECT_EQ(get_local_state()->selected_player, 1);
  EXPECT_EQ(count_of("select_sound"), 0);
  EXPECT_EQ(select_player_with_sound(0), 0);
  EXPECT_EQ(get_local_state()->selected_player, 0);
  EXPECT_EQ(players[0].selected_body, 0);
  EXPECT_EQ(count_of("select_sound"), 1);
  EXPECT_NE(get_game_state()->ghost_mode, 0);  // the preview of the new selection
}

TEST_F(PlayControlTest, ReadyFlagSoundsWhileAnyoneIsReady) {
  start_local_game();
  fakes.calls.clear();
  EXPECT_EQ(set_player_ready_flag(1, 1), 0);
  // The sound follows the state of all flags and not the one just written. Clearing fighter 0
  // still sounds because fighter 1 is ready; clearing fighter 1 leaves nobody ready and stays
  // silent, so the count remains 2.
  EXPECT_EQ(set_player_ready_flag(0, 0), 0);  // fighter 1 is still ready
  EXPECT_EQ(count_of("select_sound"), 2);
  set_player_ready_flag(1, 0);
  EXPECT_EQ(count_of("select_sound"), 2);
  // A refused index reports 1, and the flag in that record must stay unwritten.
  EXPECT_EQ(set_player_ready_flag(2, 1), 1);
  EXPECT_EQ(players[2].turn_ready, 0);
}

// ---- starts, pause, freeze ----

TEST_F(PlayControlTest, LocalStartNamesAndHoldsTheOthers) {
  sim_hooks.account_name = [] { return "zed"; };
  // A stale move from an earlier game is planted to show that a local start wipes the record.
  last_moves[0][0] = 3;
  start_local_game();
  EXPECT_STREQ(players[0].name, "zed");
  EXPECT_EQ(get_joint_move(1, 5), MOTOR_HOLD);
  EXPECT_EQ(last_moves[0][0], 0);
  EXPECT_EQ(count_of("new_game"), 1);
  EXPECT_EQ(count_of("clear_keyframes"), 1);
  // Without the hook there is no account name to ask for, and the start falls back to a fixed one.
  sim_hooks.account_name = nullptr;
  start_local_game();
  EXPECT_STREQ(players[0].name, "kelm");
}

TEST_F(PlayControlTest, OnlineStartNamesKelmAndZizAndZeroesTheWins) {
  // The online rule set was zeroed in SetUp, so it needs a preset before a game can start from it.
  apply_rule_preset(0, get_online_rules());
  GameState *gs = get_game_state();
  // Wins, last moves and the shown names are all given values other than 0, so each zero checked
  // below must come from the start itself.
  gs->wins[0] = 3;
  gs->wins[1] = 4;
  last_moves[1][7] = 2;
  get_local_state()->names_shown = 1;
  start_online_game();
  EXPECT_STREQ(players[0].name, "kelm");
  EXPECT_STREQ(players[0].custom_name, "kelm");
  EXPECT_STREQ(players[1].name, "ziz");
  EXPECT_STREQ(players[1].custom_name, "ziz");
  EXPECT_EQ(gs->wins[0], 0);
  EXPECT_EQ(gs->wins[1], 0);
  EXPECT_EQ(last_moves[1][7], 0);
  EXPECT_EQ(get_local_state()->names_shown, 0);
  EXPECT_EQ(count_of("leave_game"), 1);
  EXPECT_EQ(count_of("clear_keyframes"), 1);
  get_local_state()->game_type = 0;
}

TEST_F(PlayControlTest, EditorStartKeepsLastMoves) {
  // The editor start differs from the local one here: the last moves survive, although the camera
  // keyframes are cleared as usual.
  last_moves[1][4] = 2;
  start_editor_game();
  EXPECT_EQ(last_moves[1][4], 2);
  EXPECT_EQ(count_of("clear_keyframes"), 1);
}

TEST_F(PlayControlTest, ScriptStartSetsMatchframesAndKeepsKeyframes) {
  start_script_game("tutorial.lua");
  // The frame count is set by the start itself, as SetUp left this rule set at zero.
  EXPECT_EQ(get_rules()->matchframes, 100);
  EXPECT_EQ(count_of("clear_keyframes"), 0);
}

TEST_F(PlayControlTest, OnlineFreezeChangesNothing) {
  start_local_game();
  get_local_state()->game_type = 1;
  const int paused = get_game_state()->game_paused;
  const int frame = get_game_state()->match_frame;
  // Both forms of the call are tried, the plain toggle and the single step, and neither may touch
  // the pause flag or the frame.
  toggle_freeze(0);
  toggle_freeze(1);
  EXPECT_EQ(get_game_state()->game_paused, paused);
  EXPECT_EQ(get_game_state()->match_frame, frame);
}

TEST_F(PlayControlTest, StepRunsOneFrameAndPlansAgain) {
  plan(6);
  GameState *gs = get_game_state();
  ASSERT_NE(gs->ghost_mode, 0);  // planning with the own preview
  // A step leaves planning, runs one live frame and enters planning again, so the frame grows by
  // exactly 1 while the preview is on both before and after. The freeze hook and sound 56 come
  // once, for the re-entry.
  const int frame = gs->match_frame;
  toggle_freeze(1);
  EXPECT_EQ(gs->match_frame, frame + 1);
  EXPECT_NE(gs->ghost_mode, 0);
  EXPECT_EQ(count_of("enter_freeze"), 1);
  EXPECT_EQ(fakes.sounds, std::vector<int>{56});
}

TEST_F(PlayControlTest, PauseShowsThePreviewAndAdvancesNothing) {
  start_local_game();
  GameState *gs = get_game_state();
  // The local start already leaves a preview on and the game paused, so both are undone first;
  // otherwise the pause would have nothing to change.
  end_ghost_preview();
  gs->game_paused = 0;
  const int frame = gs->match_frame;
  pause_game();
  EXPECT_NE(gs->ghost_mode, 0);
  EXPECT_EQ(gs->match_frame, frame);
  EXPECT_EQ(count_of("enter_freeze"), 1);
}

TEST_F(PlayControlTest, EditNearTheCacheEndDoesNothing) {
  start_local_game();
  end_ghost_preview();
  fakes.match_over = 1;
  fakes.last_frame = 150;
  // 150 - 51 leaves 99 cached frames, one too few to take over. The next test starts at 50 with
  // 100 left and is let through.
  get_game_state()->match_frame = 51;
  get_local_state()->replay_mode = 1;
  edit_game_from_replay();
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(fakes.match_over, 1);
}

TEST_F(PlayControlTest, EditJustBeforeTheMarginCatchesUpSilently) {
  start_local_game();
  end_ghost_preview();
  GameState *gs = get_game_state();
  // The lambda captures nothing and can reach only static storage. The vector therefore outlives
  // the test and is emptied before use.
  static std::vector<int> volumes;
  volumes.clear();
  sim_hooks.get_effects_volume = [] { return 77; };
  sim_hooks.set_effects_volume = [](int v) { volumes.push_back(v); };
  sim_hooks.fade_bruises = [](GameState *) { note("fade"); };
  sim_hooks.update_hair = [] { note("hair"); };
  fakes.match_over = 1;
  fakes.last_frame = 150;
  gs->gameover_timelimit = 0;
  gs->match_frame = 50;  // one frame before the refused end
  get_local_state()->replay_mode = 1;
  // The local start logged calls too, so the counts below would be off without this.
  fakes.calls.clear();
  edit_game_from_replay();
  EXPECT_EQ(fakes.match_over, 0);
  EXPECT_EQ(count_of("leave_game"), 1);
  // The game is simulated again from the start up to frame 50, with one bruise fade and one hair
  // update for each frame.
  EXPECT_EQ(count_of("fade"), 50);
  EXPECT_EQ(count_of("hair"), 50);
  // The effects volume drops to 0 for the catch-up and then returns to the 77 read beforehand, so
  // the replayed hits are not heard.
  EXPECT_EQ(volumes, (std::vector<int>{0, 77}));
  EXPECT_EQ(get_local_state()->replay_mode, 0);
  EXPECT_EQ(fakes.speed, 1.0);
  EXPECT_EQ(fakes.remembered, 1.0);
}

TEST_F(PlayControlTest, EditAtFrameZeroClearsNothingAndPlaysLive) {
  start_local_game();
  end_ghost_preview();
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 1;
  // At index 0 there is no earlier entry to compare with, so the recording stays as it is; the
  // entry for frame 5 is the proof.
  gs->replay_index = 0;
  recorded_frames[0].frame = 0;
  recorded_frames[1].frame = 5;
  edit_game_from_replay();
  EXPECT_EQ(get_local_state()->replay_mode, 0);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(recorded_frames[1].frame, 5);
  EXPECT_EQ(fakes.speed, 1.0);
}

TEST_F(PlayControlTest, EditClearsTheRecordingFromTheCurrentFrame) {
  struct Case {
    const char *why;
    // The match is at frame 0. If the entry before the index has that same frame, it is dropped
    // too, and the index steps back from 3 to 2. An entry with another frame stays. Index 4095 can
    // still be written, while 4096 is past the end and the replay simply goes on.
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
    // The first row depends on the current frame being 0, the value it writes into the previous
    // entry.
    ASSERT_EQ(gs->match_frame, 0);
    get_local_state()->replay_mode = 1;
    // For index 4096 this writes entry 4095, which is still inside the recording.
    recorded_frames[c.entry_index - 1].frame = c.previous_frame;
    gs->replay_index = c.entry_index;
    edit_game_from_replay();
    EXPECT_EQ(get_local_state()->replay_mode, c.replay_mode_after) << c.why;
    if (c.replay_mode_after == 0) {
      EXPECT_EQ(gs->replay_index, c.index_after) << c.why;
    }
    // The refused row stays in replay mode, so the flag is cleared by hand before another game
    // starts.
    get_local_state()->replay_mode = 0;
  }
}

// ---- playback tick ----

class PlaybackTest : public PlayControlTest {
 protected:
  void SetUp() override {
    // The base SetUp replaces the fakes with fresh ones, so the cache size and the match-over flag
    // have to be set after it.
    PlayControlTest::SetUp();
    start_local_game();
    end_ghost_preview();
    fakes.last_frame = 40;
    fakes.match_over = 1;
    // Starting the game logs hook calls, and the playback tests count theirs from zero.
    fakes.calls.clear();
  }
};

TEST_F(PlaybackTest, HalfSpeedMovesEverySecondTick) {
  GameState *gs = get_game_state();
  gs->match_frame = 10;
  fakes.speed = 0.5;
  std::vector<int> frames;
  // The fraction grows by 0.5 a tick and a frame is taken only once it is above 1. Tick 3 reaches
  // 1.5, moves to frame 11 and keeps 0.5; tick 4 reaches 1.0 and waits; tick 5 moves to 12.
  for (int i = 0; i < 6; i++) {
    advance_replay_playback();
    frames.push_back(gs->match_frame);
  }
  // f: 0.5, 1.0 (not above 1), 1.5 → step, ...
  EXPECT_EQ(frames, (std::vector<int>{10, 10, 11, 11, 12, 12}));
  // The picture is restored on each of the six ticks, including those that stay on the same frame.
  EXPECT_EQ(fakes.restores.size(), 6u);
}

TEST_F(PlaybackTest, BackwardsFromZeroWrapsToTheLastFrame) {
  GameState *gs = get_game_state();
  gs->match_frame = 0;
  fakes.speed = -1;
  advance_replay_playback();
  EXPECT_EQ(gs->match_frame, 40);
  EXPECT_EQ(count_of("reset_hair"), 1);
  // The restore takes the backward form for frame 40, logged as -(40 + 1) = -41. The hair is reset
  // because the jump from 0 to 40 is not a continuous motion.
  EXPECT_EQ(fakes.restores.back(), -41.0);
}

TEST_F(PlaybackTest, NearZeroSpeedHoldsThePicture) {
  GameState *gs = get_game_state();
  gs->match_frame = 7;
  // Speeds this close to zero count as standing still in either direction. The frame is still
  // restored on each tick, and in the forward form even for the slightly negative speed.
  for (double s : {0.0, 0.0009, -0.0009}) {
    fakes.speed = s;
    advance_replay_playback();
    EXPECT_EQ(gs->match_frame, 7) << s;
  }
  EXPECT_EQ(fakes.restores, (std::vector<double>{7, 7, 7}));
}

TEST_F(PlaybackTest, TheEndRestartsUnlessTheTimeLimitIsOff) {
  GameState *gs = get_game_state();
  gs->match_frame = 40;
  fakes.speed = 1;
  // With a limit of -1 the end of the cache leaves the match and replay mode stays off. With 0 the
  // same end starts the replay over from frame 0.
  gs->gameover_timelimit = -1;
  advance_replay_playback();
  EXPECT_EQ(count_of("leave_game"), 1);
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
  // The names are written after the start, since the start sets names of its own.
  n_strncpyz(players[0].name, "kelm", NAME_SIZE);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  struct Case {
    // A winner or loser entry of -1 means that the slot has none. Kind 2 replaces the winner's
    // text altogether. With several winners the first is selected, but after a disqualification it
    // is the loser: in the fifth row fighter 0 wins and fighter 1 is selected.
    int type, kind;
    int w0, w1, l0, l1;
    int colour;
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
    fakes.messages.clear();
    gs->result_type = c.type;
    gs->result_kind = c.kind;
    gs->winners[0] = c.w0;
    gs->winners[1] = c.w1;
    gs->losers[0] = c.l0;
    gs->losers[1] = c.l1;
    // -5 is no fighter, so it shows whether the result changed the selection; only the draw leaves
    // it alone.
    get_local_state()->selected_player = -5;
    show_match_result();
    // This has to stop the test, as the next line reads the first message.
    ASSERT_EQ(fakes.messages.size(), 1u) << c.lines[0];
    const Message &m = fakes.messages[0];
    EXPECT_EQ(m.colour, c.colour) << c.lines[0];
    EXPECT_EQ(m.ms, 3000);
    for (int i = 0; i < 3; i++) EXPECT_EQ(m.lines[i], c.lines[i]) << c.lines[0];
    EXPECT_EQ(get_local_state()->selected_player, c.selected) << c.lines[0];
  }
}

// Two belts for the result tests: "White" below 20, "Yellow" from 20.
const char *fake_belt_name(int qi) { return qi >= 20 ? "Yellow" : "White"; }
// With 19 the answer is 1, so one more game reaches yellow. 0 stands for no further belt.
int fake_qi_to_next(int qi) { return qi >= 20 ? 0 : 20 - qi; }

TEST_F(PlayControlTest, BeltUpgradesShowForAHundredSeconds) {
  start_local_game();
  sim_hooks.belt_name_for_qi = fake_belt_name;
  sim_hooks.qi_to_next_belt = fake_qi_to_next;
  GameState *gs = get_game_state();
  MatchResult *mr = get_match_result();
  n_strncpyz(players[0].name, "kelm", NAME_SIZE);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  gs->result_type = 0;
  // Kind 1 is what makes the result look at the belts at all.
  gs->result_kind = 1;
  gs->winners[0] = -1;  // slot 1 won
  gs->winners[1] = 1;
  gs->losers[0] = 1;
  gs->losers[1] = -1;
  // Both one short of yellow: both upgrade, the second after a comma.
  mr->bouts[0].member.qi = 19;
  mr->bouts[1].member.qi = 19;
  show_match_result();
  ASSERT_EQ(fakes.messages.size(), 1u);
  EXPECT_EQ(fakes.messages[0].lines[0], "UPGRADED!");
  EXPECT_EQ(fakes.messages[0].lines[1], "kelm - Yellow BELT,ziz - Yellow BELT");
  // An upgrade stays for 100000 ms, against 3000 ms for the ordinary result.
  EXPECT_EQ(fakes.messages[0].ms, 100000);
  EXPECT_EQ(get_local_state()->selected_player, 1);
  // Nobody moves up: the ordinary result follows.
  fakes.messages.clear();
  mr->bouts[0].member.qi = 5;
  // This is the largest 32-bit int, so the count has no room for one more game. No upgrade may be
  // shown for it, and 5 is too far below 20, so the plain win text appears.
  mr->bouts[1].member.qi = 2147483647;
  show_match_result();
  ASSERT_EQ(fakes.messages.size(), 1u);
  EXPECT_EQ(fakes.messages[0].lines[0], "ziz  WINS !");
  EXPECT_EQ(fakes.messages[0].ms, 3000);
}

TEST_F(PlayControlTest, OnlineWinAddsTheRewardLine) {
  start_local_game();
  sim_hooks.belt_name_for_qi = fake_belt_name;
  sim_hooks.qi_to_next_belt = fake_qi_to_next;
  get_local_state()->game_type = 1;
  GameState *gs = get_game_state();
  MatchResult *mr = get_match_result();
  n_strncpyz(players[0].name, "kelm", NAME_SIZE);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  players[0].customs.match_reward = 12;
  // 20 - 15 = 5, the number of games named in the reward line.
  mr->bouts[0].member.qi = 15;
  struct Case {
    // The reward takes the next free line: the second after a plain win, the third when the
    // disqualification heading pushes the winner down.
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
    fakes.messages.clear();
    gs->result_type = c.type;
    gs->result_kind = c.kind;
    gs->winners[0] = c.w0;
    gs->winners[1] = c.w1;
    gs->losers[0] = c.l0;
    gs->losers[1] = -1;
    show_match_result();
    ASSERT_EQ(fakes.messages.size(), 1u) << c.lines[0];
    for (int i = 0; i < 3; i++) EXPECT_EQ(fakes.messages[0].lines[i], c.lines[i]) << c.lines[0];
  }
  get_local_state()->game_type = 0;
}

TEST_F(PlayControlTest, WinWithoutWinnerPostsNothing) {
  start_local_game();
  GameState *gs = get_game_state();
  // Both kinds of win are tried with all slots empty: no text is posted and the selection stays on
  // fighter 1.
  for (int type : {0, 3}) {
    gs->result_type = type;
    gs->winners[0] = gs->winners[1] = -1;
    gs->losers[0] = gs->losers[1] = -1;
    get_local_state()->selected_player = 1;
    show_match_result();
    EXPECT_TRUE(fakes.messages.empty());
    EXPECT_EQ(get_local_state()->selected_player, 1);
  }
  gs->result_type = 2;  // no winner, no loser: the selection stays
  show_match_result();
  EXPECT_EQ(get_local_state()->selected_player, 1);
  gs->result_type = 7;
  // The disqualification above may have posted a text of its own, so the list is emptied before
  // the unknown type 7 is announced.
  fakes.messages.clear();
  announce_match_result();
  EXPECT_TRUE(fakes.messages.empty());
}

TEST_F(PlayControlTest, AnnouncePlaysTheResultSound) {
  start_local_game();
  GameState *gs = get_game_state();
  gs->result_type = 1;
  // Sounds of the start are dropped, which leaves sound 39 for the draw as the only entry.
  fakes.sounds.clear();
  announce_match_result();
  EXPECT_EQ(fakes.sounds, std::vector<int>{39});
}

TEST_F(PlayControlTest, RestartMovesTheKeyframeState) {
  start_local_game();
  struct Case {
    // A restart moves 1 to 2 and 2 to 3, and state 0 goes straight to 3 when keyframes exist.
    // State 3 stays, or falls back to 0 once the keyframes are gone, and neither of those two says
    // anything in the chat.
    int state, has;
    int next;
    const char *chat;
  };
  const Case cases[] = {
      {1, 1, 2, "recording has started"},
      {2, 1, 3, "recording is complete"},
      {0, 1, 3, "viewing with keyframes"},
      {3, 0, 0, nullptr},
      {3, 1, 3, nullptr},
  };
  for (const Case &c : cases) {
    fakes.chat.clear();
    fakes.keyframe_state = c.state;
    fakes.has_keyframes = c.has;
    restart_replay(0);
    EXPECT_EQ(fakes.keyframe_state, c.next) << c.state;
    if (c.chat) {
      EXPECT_EQ(fakes.chat, std::vector<std::string>{c.chat});
    } else {
      EXPECT_TRUE(fakes.chat.empty());
    }
    EXPECT_EQ(get_local_state()->replay_mode, 1);
    // Whatever the keyframe state, the restart enters replay mode with no fighter selected.
    EXPECT_EQ(get_local_state()->selected_player, -1);
  }
}

TEST_F(PlayControlTest, TurnAlertNeedsTheOptionAndAQueue) {
  struct Case {
    // Three bouts are the least that sound, as two stay silent. With the option off, even five
    // make no sound.
    int option, bouts, sounds;
  };
  for (const Case c : {Case{1, 3, 1}, Case{1, 2, 0}, Case{0, 5, 0}}) {
    fakes.sounds.clear();
    // A static can be read by a lambda without being captured; it is assigned anew for each row
    // because its initial value is set only once.
    static int option;
    option = c.option;
    sim_hooks.turnalert_option = [] { return option; };
    get_local_state()->num_bouts = c.bouts;
    turn_alert();
    EXPECT_EQ(fakes.sounds.size(), static_cast<size_t>(c.sounds)) << c.option << " " << c.bouts;
  }
}
