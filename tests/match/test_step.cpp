// The frame step, the pending controls, the batch step and the turn cycle, offline
// and with the online turn synchronisation against a game server on a socket pair.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "files/replay_cache.h"
#include "files/replay_tracks.h"
#include "net/services.h"
#include "options/options.h"
#include "scene/overlays.h"
#include "script/console/rule_commands.h"
#include "script/script.h"
#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/bout.h"
#include "sim/breaks.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/last_moves.h"
#include "match/new_game.h"
#include "match/playback.h"
#include "match/replay_select.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "sim/match_end.h"
#include "sim/placement.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/step.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/chat_watch.h"
#include "support/game_server_link.h"
#include "support/match_env.h"
#include "support/mixer_log.h"
#include "support/match_runs.h"
#include "support/slot_lists.h"
#include "support/hook_probe.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_step {

namespace {

// ---- recorders of the match flow's upward calls ----

struct Calls {
  int impact_sounds, event_sounds;
  int contact_damage;
};
Calls calls;
std::vector<std::string> chat;
int pause_on_shout;  // the value a replayed shout writes into game_paused


// The application's replay list, of names that are not in the replay folder: a
// replay the frame step moves on to is asked for and fails to load, which leaves
// the game as it was and says so in the chat.
constexpr int STAND_IN_REPLAYS = 3;
const char *const stand_in_replays[STAND_IN_REPLAYS] = {"absent-0.rpl", "absent-1.rpl", "absent-2.rpl"};

int failed_replay_loads() {
  int n = 0;
  for (const std::string &line : chat) n += line == "Unable to load replay";
  return n;
}

// The replay index next_replay moves to from `index`.
int next_replay_index(int index) { return index + 1 >= STAND_IN_REPLAYS ? 0 : index + 1; }

void install_recorders() {
  // The frame's cues and the break sounds as the match flow asks for them.
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call == AudioCall::ImpactSounds) calls.impact_sounds++;
    if (call.call == AudioCall::PendingEventSounds) calls.event_sounds++;
  };
  SlotLists::fill(FILE_LIST_REPLAYS, {stand_in_replays, stand_in_replays + STAND_IN_REPLAYS});
  watch_chat([](const char *text, int) { chat.emplace_back(text); });
  sim_events.play_shout_sound = [] {
    if (pause_on_shout >= 0) get_game_state()->game_paused = pause_on_shout;
  };
}

// The replay cache with "replaycache" on, and the speech track, for one test.
void allocate_replay_tracks() {
  set_option(OPTION_REPLAYCACHE, 1);
  alloc_replay_cache();
  ASSERT_NE(replay_cache_frame(0), nullptr);
  alloc_speech_track();
}

// The end-of-match autosave switched on for two named fighters; the files land in
// autosave/ of the test's game directory.
void enable_autosave() {
  get_local_state()->autosave_enabled = 1;
  n_strncpyz(players[0].name, "kelm", NAME_SIZE);
  n_strncpyz(players[1].name, "ziz", NAME_SIZE);
  std::filesystem::create_directories("autosave");
}

int autosaved_files() {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("autosave", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    n++;
  }
  return n;
}

// Presses fighter 1 against fighter 0, so that they touch in every frame; no deeper
// than real play goes, so that the exact solver takes their steps (0.2 deeper, and
// the bounded world step hands them to the iterative one).
void overlap_fighters() {
  const dReal *a = dBodyGetPosition(players[0].body[BODY_BREAST]);
  const dReal *b = dBodyGetPosition(players[1].body[BODY_BREAST]);
  const double d[3] = {a[0] - b[0], a[1] - b[1] + 0.5, a[2] - b[2]};
  for (int i = 0; i < NUM_BODIES; i++) {
    const dReal *p = dBodyGetPosition(players[1].body[i]);
    dBodySetPosition(players[1].body[i], p[0] + d[0], p[1] + d[1], p[2] + d[2]);
  }
}

class StepTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    calls = Calls{};
    chat.clear();
    pause_on_shout = -1;
    install_recorders();
    turn_started = 0;
    mixer_.open(false);
    start_local_match();
  }

  void TearDown() override {
    mixer_.close();
    MatchTest::TearDown();
  }

  // The freeze-exit sound is read from what reached the mixer.
  MixerLog mixer_;

  // Runs the turn loop as the per-frame driver does until `turns` turns were
  // committed and played; returns each turn's length in frames.
  static std::vector<int> play_turns(int turns) {
    GameState *gs = get_game_state();
    std::vector<int> lengths;
    int started_at = -1;
    for (int pass = 0; pass < 10000 && !gs->game_over; pass++) {
      // Planning: frozen before the first turn, the ghost preview after each one.
      if (gs->turn_frame == 0 && (gs->game_paused == 1 || gs->ghost_mode != 0)) {
        if (started_at >= 0) lengths.push_back(gs->match_frame - started_at);
        if (static_cast<int>(lengths.size()) == turns) break;
        started_at = gs->match_frame;
        commit_turn(0);
      }
      sync_online_turn();
      EXPECT_TRUE(step_live_or_preview());
    }
    return lengths;
  }

  // Runs frames of a long turn until the match is over; returns the frame it ended in.
  static int run_to_match_end(int matchframes) {
    get_rules()->matchframes = matchframes;
    start_turn(1000);
    GameState *gs = get_game_state();
    for (int i = 0; i < 1000 && !gs->game_over; i++) EXPECT_TRUE(step_frame());
    return gs->match_frame;
  }

  SlotLists slot_lists_;  // the replay list the step's replay cycling reads
};

// ---- step_frame ----

TEST_F(StepTest, LiveFrameRunsEveryStageOnce) {
  allocate_replay_tracks();
  set_joint_state(0, JOINT_NECK, MOTOR_FWD);
  start_turn(0);
  n_strncpyz(players[0].emote.text, "kiai", sizeof players[0].emote.text);
  players[0].emote.frame = 0;
  const std::vector<double> before = body_positions();
  EXPECT_TRUE(step_frame());
  const GameState *gs = get_game_state();

  EXPECT_EQ(gs->match_frame, 1);
  EXPECT_NE(body_positions(), before);
  EXPECT_EQ(hook_calls("enter_frame"), 1);
  EXPECT_EQ(calls.impact_sounds, 1);
  // The world of frame 0 went into the cache before the step, the speech begun at
  // frame 0 into its track, and the joint states after the step as frame 1.
  const ReplayCacheFrame *f0 = replay_cache_frame(0);
  const ReplayCacheFrame *f1 = replay_cache_frame(1);
  EXPECT_EQ(f0->used, 1);
  for (int a = 0; a < 3; a++) {
    EXPECT_EQ(f0->body_poses[0][BODY_BREAST].position[a], static_cast<float>(before[BODY_BREAST * 3 + a])) << a;
    EXPECT_EQ(f1->body_poses[0][BODY_BREAST].position[a], 0.0f) << a;  // no world stored for frame 1
  }
  EXPECT_STREQ(speech_track_entry(0)->text[0], "kiai");
  EXPECT_EQ(f1->used, 1);
  const dReal *neck_velocity = dBodyGetLinearVel(dGeomGetBody(players[0].joint_geom[JOINT_NECK]));
  for (int a = 0; a < 3; a++) EXPECT_EQ(f1->joint_states[0][JOINT_NECK].linear_velocity[a], neck_velocity[a]) << a;
  EXPECT_EQ(replay_cache_frame(2)->used, 0);
  // The choice of frame 0 was recorded, then applied.
  EXPECT_EQ(gs->record_index, 1);
  EXPECT_EQ(recorded_frames[0].frame, 0);
  EXPECT_EQ(recorded_frames[0].joint_state[0][JOINT_NECK], MOTOR_FWD);
  EXPECT_EQ(players[0].joint_move[JOINT_NECK], 0);
}

// The turn lock is read again after the frame work: the script's frame hook may
// pause the game there, and then the frame's physics does not run.
TEST_F(StepTest, PauseFromTheFrameHookStopsThePhysicsOfThatFrame) {
  allocate_replay_tracks();
  start_turn(0);
  hook_set_action("enter_frame", [] { get_game_state()->game_paused = 2; });
  const std::vector<double> before = body_positions();
  EXPECT_TRUE(step_frame());

  EXPECT_EQ(hook_calls("enter_frame"), 1);
  EXPECT_EQ(get_game_state()->match_frame, 1);  // the frame's own work ran to the end
  EXPECT_EQ(body_positions(), before);
  EXPECT_EQ(calls.impact_sounds, 0);
  EXPECT_EQ(replay_cache_frame(1)->used, 0);  // no joint states of a live frame
}

// A replayed shout stops nothing of its frame: the lock is read again only after
// the whole frame work, whatever its sound does to it.
TEST_F(StepTest, PauseFromAReplayedShoutIsReadAfterTheFrameWork) {
  allocate_replay_tracks();
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 1;
  gs->game_paused = 0;
  gs->turn_frame = 0;
  gs->replay_index = 0;
  RecordedFrame *rec = get_recorded_frame(0);
  memset(static_cast<void *>(rec), 0, sizeof *rec);
  rec->frame = 0;
  rec->flags[0] = REC_EMOTE;
  n_strncpyz(rec->emote[0], "kiai", sizeof rec->emote[0]);
  pause_on_shout = 2;
  const std::vector<double> before = body_positions();
  EXPECT_TRUE(step_frame());

  EXPECT_EQ(gs->game_paused, 2);
  EXPECT_EQ(hook_calls("enter_frame"), 1);
  EXPECT_EQ(gs->match_frame, 1);  // the frame's own work ran to the end
  EXPECT_EQ(body_positions(), before);
  EXPECT_EQ(calls.impact_sounds, 0);
}

TEST_F(StepTest, PausedGameStepsNoPhysicsButBleedsAndDetectsTheEnd) {
  start_turn(0);
  for (int i = 0; i < 5; i++) EXPECT_TRUE(step_frame());
  ASSERT_EQ(break_joint(0, JOINT_NECK, 1), 0);
  const float bleed = players[0].joint_state[JOINT_NECK].bleed;
  GameState *gs = get_game_state();
  gs->game_paused = 2;
  get_rules()->matchframes = 5;
  const std::vector<double> before = body_positions();
  const int frame_hooks_before = hook_calls("enter_frame");
  const Calls calls_before = calls;

  for (int i = 0; i < 3; i++) EXPECT_TRUE(step_frame());

  EXPECT_EQ(gs->match_frame, 5);
  EXPECT_EQ(body_positions(), before);
  EXPECT_EQ(hook_calls("enter_frame"), frame_hooks_before);
  EXPECT_EQ(calls.impact_sounds, calls_before.impact_sounds);
  EXPECT_FLOAT_EQ(players[0].joint_state[JOINT_NECK].bleed, bleed - 3);
  // Time was up at frame 5: the end is detected while paused, and only once.
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_frame, 5);
  EXPECT_EQ(hook_calls("end_game"), 1);
}

struct BleedCase {
  int game_paused, ghost_mode, replay_mode;
  bool bleeds;
};

TEST_F(StepTest, BleedingStopsOnlyWhileALivePreviewRuns) {
  // clang-format off
  const BleedCase cases[] = {
    {2, 0, 0, true},   // paused
    {1, 0, 0, true},   // frozen for planning
    {0, 0, 0, true},   // running
    {0, 1, 0, false},  // live with a ghost preview
    {0, 1, 1, true},   // a preview during playback still bleeds
  };
  // clang-format on
  ASSERT_EQ(break_joint(0, JOINT_R_ELBOW, 1), 0);
  for (const BleedCase &c : cases) {
    GameState *gs = get_game_state();
    gs->game_paused = c.game_paused;
    gs->ghost_mode = c.ghost_mode;
    get_local_state()->replay_mode = c.replay_mode;
    const float before = players[0].joint_state[JOINT_R_ELBOW].bleed;
    EXPECT_TRUE(step_frame());
    const float expected = c.bleeds ? before - 1 : before;
    EXPECT_FLOAT_EQ(players[0].joint_state[JOINT_R_ELBOW].bleed, expected)
        << "paused " << c.game_paused << " ghost " << c.ghost_mode << " replay " << c.replay_mode;
  }
}

TEST_F(StepTest, GhostFrameKeepsTheFrameNumberAndRecordsNothing) {
  allocate_replay_tracks();
  GameState *gs = get_game_state();
  gs->game_paused = 0;
  gs->ghost_mode = 1;
  const std::vector<double> before = body_positions();
  EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(gs->record_index, 0);
  EXPECT_EQ(hook_calls("enter_frame"), 0);
  EXPECT_EQ(replay_cache_frame(0)->used, 0);
  EXPECT_EQ(body_positions(), before);  // no world step
}

TEST_F(StepTest, PostMatchPhaseStartsStrictlyAfterHundredFrames) {
  allocate_replay_tracks();  // frame 0 is cached as the match runs: the cache is ready
  enable_autosave();
  const int end = run_to_match_end(3);
  GameState *gs = get_game_state();
  ASSERT_EQ(gs->game_over, 1);
  ASSERT_EQ(end, 3);
  ASSERT_EQ(replay_cache_ready(), 1);
  EXPECT_EQ(gs->post_match_frame, 3);
  EXPECT_EQ(hook_calls("end_game"), 1);
  EXPECT_EQ(autosaved_files(), 1);

  while (gs->match_frame < end + POST_MATCH_FRAMES) EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->post_match_frame, 3);
  EXPECT_EQ(is_match_over(), 0);

  EXPECT_TRUE(step_frame());  // frame end + 101: the end of playback restarts the replay at frame 0
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(gs->post_match_frame, 0);
  EXPECT_EQ(is_match_over(), 1);
  EXPECT_EQ(hook_calls("end_game"), 1);
  EXPECT_EQ(autosaved_files(), 1);
}

TEST_F(StepTest, GameoverTimelimitMinusOneEndsTheMatchWithoutAftermath) {
  allocate_replay_tracks();
  enable_autosave();
  get_game_state()->gameover_timelimit = -1;
  run_to_match_end(3);
  GameState *gs = get_game_state();
  ASSERT_EQ(gs->game_over, 1);
  ASSERT_EQ(replay_cache_ready(), 1);
  for (int i = 0; i < 150; i++) EXPECT_TRUE(step_frame());

  EXPECT_EQ(hook_calls("end_game"), 1);
  EXPECT_EQ(autosaved_files(), 0);
  EXPECT_EQ(gs->post_match_frame, 0);
  EXPECT_EQ(is_match_over(), 0);
  EXPECT_EQ(gs->game_over, 1);
}

// The script's end_game hook may take the result back (clear game_over); then
// neither the announcement, the autosave nor the post-match phase follows.
TEST_F(StepTest, EndHookThatTakesTheResultBackLeavesNoAftermath) {
  enable_autosave();
  hook_set_action("end_game", [] { get_game_state()->game_over = 0; });
  get_rules()->matchframes = 3;
  start_turn(5);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(step_frame());
  const GameState *gs = get_game_state();
  EXPECT_EQ(hook_calls("end_game"), 1);
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(autosaved_files(), 0);
  EXPECT_EQ(gs->post_match_frame, 0);
  EXPECT_TRUE(get_center_message()->lines[0][0] == '\0') << "no announcement";
  EXPECT_EQ(gs->draw, 0) << "no result kept for a saved replay";
}

// ---- the end of a match: its sound and its saved result ----

namespace {

// The effects of `sound` that reached the mixer: set, channel asked, channel taken.
std::vector<std::array<int, 3>> mixer_plays_of(int sound) {
  std::vector<std::array<int, 3>> out;
  for (int i = 0; i < sound_play_log_count(); i++) {
    const SoundPlayRecord *r = sound_play_log_entry(i);
    if (r->sound == sound) out.push_back({r->set, r->channel, r->played_on});
  }
  return out;
}

// The line of a replay file that starts with `word`.
std::string header_line(const std::filesystem::path &file, const std::string &word) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(word, 0) == 0) return line;
  }
  return "(no " + word + " line)";
}

// The one file the autosave wrote.
std::filesystem::path autosaved_file() {
  std::filesystem::path found;
  for (const auto &e : std::filesystem::directory_iterator("autosave")) found = e.path();
  return found;
}

// Runs the frames after the end until the post-match phase hands over to the
// cached playback of the match from frame 0.
void run_into_cached_playback() {
  GameState *gs = get_game_state();
  for (int i = 0; i <= POST_MATCH_FRAMES + 1 && gs->post_match_frame != 0; i++) EXPECT_TRUE(step_frame());
  ASSERT_EQ(gs->post_match_frame, 0);
  ASSERT_EQ(is_match_over(), 1);
  ASSERT_EQ(gs->match_frame, 0);
}

// Cached playback at normal speed until it has left frame `frame`.
void play_back_past(int frame) {
  GameState *gs = get_game_state();
  store_replay_speed(1.0);
  for (int i = 0; i < 2 * (frame + 2) && gs->match_frame <= frame; i++) advance_replay_playback();
  ASSERT_GT(gs->match_frame, frame);
}

}  // namespace

// A new player's first match, with no account of its own: the fighters' sets are
// what the new game loads for "kelm" and "ziz", the game's own samples. The draw at
// time up sounds both fighters' draw samples, on channels 0 and 1, as it ends
// (never the interface set's); they become sound events of the end frame, and the
// cached playback of the match plays them again when it leaves that frame.
TEST_F(StepTest, DrawSoundsFromBothFightersSetsAndAgainInThePlayback) {
  MixerLog::write_silent_sample_files();
  allocate_replay_tracks();
  alloc_sound_events();
  apply_rule_preset(0, get_local_rules());
  ASSERT_EQ(sound_sample_length(0, SOUND_DRAW), 0u);  // nothing loaded yet
  init_new_game(0, 0, get_local_rules(), 0);
  ASSERT_GT(sound_sample_length(0, SOUND_DRAW), 0u);
  ASSERT_GT(sound_sample_length(1, SOUND_DRAW), 0u);
  sound_play_log_clear();

  const int end = run_to_match_end(3);
  ASSERT_EQ(get_game_state()->result_type, RESULT_DRAW);
  const std::vector<std::array<int, 3>> both = {{1, 0, 0}, {0, 1, 1}};
  EXPECT_EQ(mixer_plays_of(SOUND_DRAW), both);

  std::vector<std::array<int, 3>> recorded;  // set, channel, interrupt
  const SoundEvent *row = sound_track_row(end);
  ASSERT_NE(row, nullptr);
  for (int i = 0; i < SOUND_EVENTS_PER_FRAME; i++) {
    if (row[i].used && row[i].sound == SOUND_DRAW) recorded.push_back({row[i].set, row[i].channel, row[i].interrupt});
  }
  EXPECT_EQ(recorded, (std::vector<std::array<int, 3>>{{1, 0, 1}, {0, 1, 1}}));

  run_into_cached_playback();
  sound_play_log_clear();
  play_back_past(end);
  EXPECT_EQ(mixer_plays_of(SOUND_DRAW), both);
}

// The result and the scores a saved replay states are the ones the match ended
// with: the autosave written at the end and a save made with F (the Save Replay
// window's "save") while the match plays back afterwards from the cache, whose
// frames before the end hold no result and whose restart put the live scores back
// to 0, say the same; and the autosave's name says the points its score line does.
TEST_F(StepTest, SavedReplaysStateTheMatchResultAndScoresAtTheEndAndInThePlayback) {
  struct Case {
    int drawwinner;  // the rules' tie-break: 0 a draw, 2 fighter 1 wins the tie
    float kelm, ziz;  // the points each fighter holds when time is up
    const char *win;
    const char *score;
    const char *autosave;  // its name, by the same whole points
  };
  const Case cases[] = {
      {0, 512.7f, 512.2f, "#WIN 1", "#SCORE 512 512", "kelm_vs_ziz-512_512.rpl"},
      {2, 3276.9f, 3942.4f, "#WIN 0 ziz", "#SCORE 3276 3942", "kelm_vs_ziz-3276_3942.rpl"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.win);
    std::filesystem::remove_all("autosave");
    std::filesystem::remove_all("replay");
    std::filesystem::create_directories("replay");
    start_local_match();
    allocate_replay_tracks();
    enable_autosave();
    get_rules()->drawwinner = c.drawwinner;
    // Each fighter's points are its score and the other's injury.
    players[0].score = players[1].injury = c.kelm;
    players[1].score = players[0].injury = c.ziz;
    const int end = run_to_match_end(3);
    ASSERT_EQ(get_game_state()->game_over, 1);
    ASSERT_EQ(autosaved_files(), 1);
    EXPECT_EQ(autosaved_file().filename(), c.autosave);
    EXPECT_EQ(header_line(autosaved_file(), "#WIN"), c.win);
    EXPECT_EQ(header_line(autosaved_file(), "#SCORE"), c.score);

    run_into_cached_playback();
    play_back_past(1);
    ASSERT_LT(get_game_state()->match_frame, end);
    ASSERT_EQ(players[0].score, 0.0f) << "the playback starts the scores again";
    ASSERT_EQ(players[1].score, 0.0f);
    console_savereplay("kept");
    EXPECT_EQ(header_line("replay/kept.rpl", "#WIN"), c.win);
    EXPECT_EQ(header_line("replay/kept.rpl", "#SCORE"), c.score);
  }
}

TEST_F(StepTest, DemonstrationReplayMovesOnAfterThePostMatchPhase) {
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 2;
  gs->game_paused = 0;
  get_rules()->matchframes = 2;
  const int index = current_replay_index();
  for (int i = 0; i < 2; i++) EXPECT_TRUE(step_frame());
  ASSERT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->post_match_frame, 2);
  EXPECT_EQ(hook_calls("end_game"), 0);  // playback runs no end_game hook
  testing::internal::CaptureStderr();
  while (gs->post_match_frame != 0 && gs->match_frame < 200) EXPECT_TRUE(step_frame());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gs->match_frame, 2 + POST_MATCH_FRAMES + 1);
  // The next replay of the list was asked for, once.
  EXPECT_EQ(current_replay_index(), next_replay_index(index));
  EXPECT_EQ(failed_replay_loads(), 1);
}

TEST_F(StepTest, RecordingFillsTheLastSlotThenStops) {
  GameState *gs = get_game_state();
  start_turn(10);
  gs->record_index = RECORDED_FRAME_COUNT - 2;
  turn_started = 1;  // every frame a keyframe, so each one is stored
  EXPECT_TRUE(step_frame());
  EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->record_index, RECORDED_FRAME_COUNT);
  EXPECT_EQ(recorded_frames[RECORDED_FRAME_COUNT - 2].frame, 0);
  EXPECT_EQ(recorded_frames[RECORDED_FRAME_COUNT - 1].frame, 1);
  const RecordedFrame last = recorded_frames[RECORDED_FRAME_COUNT - 1];

  EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->record_index, RECORDED_FRAME_COUNT);
  EXPECT_EQ(memcmp(&last, &recorded_frames[RECORDED_FRAME_COUNT - 1], sizeof last), 0);
  EXPECT_EQ(gs->match_frame, 3);  // the game goes on
  turn_started = 0;
}

TEST_F(StepTest, ReplayTurnCountdownFreezesPlaybackWhenItRunsOut) {
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 1;
  gs->game_paused = 0;
  gs->turn_frame = 3;
  EXPECT_TRUE(step_frame());
  EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->turn_frame, 1);
  EXPECT_EQ(gs->game_paused, 0);
  EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->game_paused, 1);
}

TEST_F(StepTest, IdleLocalGameSwitchesToADemonstrationReplay) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  const int index = current_replay_index();
  ls->frame_tick = 10000;
  gs->idle_deadline = 10000;  // not yet passed
  EXPECT_TRUE(step_frame());
  EXPECT_EQ(ls->replay_mode, 0);
  ls->frame_tick = 10001;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(step_frame());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ls->replay_mode, 2);
  EXPECT_EQ(current_replay_index(), next_replay_index(index));
  EXPECT_EQ(failed_replay_loads(), 1);
}

TEST_F(StepTest, GroundMarkersFadeByLiveFrame) {
  GameState *gs = get_game_state();
  start_turn(100);
  GroundImpact *m0 = get_ground_impact(0);
  GroundImpact *m1 = get_ground_impact(1);
  m0->fade = 99.0f;
  m1->fade = 100.0f;
  m1->frame = 2;  // held full until its own frame
  EXPECT_TRUE(step_frame());   // frame 0
  EXPECT_TRUE(step_frame());   // frame 1
  EXPECT_FLOAT_EQ(m0->fade, 97.0f);
  EXPECT_FLOAT_EQ(m1->fade, 100.0f);
  EXPECT_TRUE(step_frame());  // frame 2
  EXPECT_FLOAT_EQ(m1->fade, 99.0f);

  // A fighter faulting in this very frame under a timed disqualification keeps it.
  get_rules()->dqtimeout = 10;
  players[0].dq_state[2] = 1;
  players[0].dq_state[1] = gs->match_frame;
  EXPECT_TRUE(step_frame());
  EXPECT_FLOAT_EQ(m0->fade, 96.0f);
}

// Every fourth finished online match asks for READY (or a fresh game): the count of
// finished games goes 1, 2, 3 and back to 0 in the match that asks.
TEST_F(StepTest, OnlineEndCountsFinishedGamesAndAsksForReadyEveryFourth) {
  get_local_state()->game_type = 1;
  GameServerLink server;
  finished_games = 0;
  GameState *gs = get_game_state();
  MatchResult *mr = get_match_result();
  for (int match = 1; match <= 4; match++) {
    gs->game_over = 0;
    gs->game_paused = 0;
    gs->post_match_frame = 0;
    mr->win_pending = 1;
    mr->win_frame = gs->match_frame + 1;
    mr->win_type = RESULT_SCORE;
    mr->winners[0] = 0;
    mr->winners[1] = -1;
    mr->losers[0] = -1;
    mr->losers[1] = 1;
    EXPECT_TRUE(step_frame());
    ASSERT_EQ(gs->game_over, 1) << "match " << match;
    EXPECT_EQ(finished_games, match == 4 ? 0 : match) << "match " << match;
    EXPECT_EQ(server.received(), match == 4 ? "READY\n" : "") << "match " << match;
  }
}

// ---- maxcontacts and zeroed rules ----

TEST_F(StepTest, ContactLimitOutsideItsRangeStepsSafely) {
  overlap_fighters();
  start_turn(100);
  for (int maxcontacts : {-5, 0, 7, 8, 128, 129, 100000}) {
    get_rules()->maxcontacts = maxcontacts;
    EXPECT_TRUE(step_frame());
  }
  EXPECT_EQ(get_game_state()->match_frame, 7);
}

TEST_F(StepTest, ZeroedRulesGiveOneFrameTurnsAndStepSafely) {
  memset(static_cast<void *>(get_rules()), 0, sizeof(RuleSet));
  get_rules()->matchframes = 1000;  // else time is up at once
  const std::vector<int> lengths = play_turns(4);
  EXPECT_EQ(lengths, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(get_game_state()->match_turn, 4);
}

// ---- apply_pending_controls ----

void hand_lengths(int fighter, int body, dVector3 out) {
  dGeomBoxGetLengths(players[fighter].geom[body], out);
}

TEST_F(StepTest, PendingJointStatesSetTheMotorsAndClear) {
  Player *p = &players[0];
  p->joint_move[JOINT_R_ELBOW] = MOTOR_FWD;
  p->joint_move[JOINT_L_KNEE] = MOTOR_RELAX;
  apply_pending_controls();
  EXPECT_EQ(p->joint_move[JOINT_R_ELBOW], 0);
  EXPECT_EQ(p->joint_move[JOINT_L_KNEE], 0);
  EXPECT_EQ(get_joint_state(0, JOINT_R_ELBOW), MOTOR_FWD);
  EXPECT_EQ(get_joint_state(0, JOINT_L_KNEE), MOTOR_RELAX);
}

TEST_F(StepTest, LeftGripIsTheLeftHandBody12) {
  const BodyDef &l_hand = get_world_def()->bodies[0][BODY_L_HAND];
  const BodyDef &r_hand = get_world_def()->bodies[0][BODY_R_HAND];
  Player *p = &players[0];
  p->grip_pending[0] = GRIP_GRAB;
  apply_pending_controls();

  dVector3 l, r;
  hand_lengths(0, BODY_L_HAND, l);
  hand_lengths(0, BODY_R_HAND, r);
  EXPECT_EQ(p->grip[0], GRIP_GRAB);
  EXPECT_EQ(p->grip[1], 0);
  EXPECT_EQ(p->grip_pending[0], 0);
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(static_cast<float>(l[k]), l_hand.alt_sides[k]);
    EXPECT_FLOAT_EQ(static_cast<float>(r[k]), r_hand.sides[k]);
  }

  p->grip_pending[1] = GRIP_GRAB;
  apply_pending_controls();
  hand_lengths(0, BODY_R_HAND, r);
  EXPECT_EQ(p->grip[1], GRIP_GRAB);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(static_cast<float>(r[k]), r_hand.alt_sides[k]);
}

TEST_F(StepTest, ReleaseOpensTheHandAndLetsGo) {
  Player *p = &players[0];
  p->grip_pending[0] = GRIP_GRAB;
  apply_pending_controls();
  const double at[3] = {0, 0, 1};
  p->grab_joint[BODY_L_HAND] = dJointCreateBall(get_world(), nullptr);
  dJointAttach(p->grab_joint[BODY_L_HAND], p->body[BODY_L_HAND], players[1].body[BODY_HEAD]);
  dJointSetBallAnchor(p->grab_joint[BODY_L_HAND], at[0], at[1], at[2]);

  p->grip_pending[0] = GRIP_RELEASE;
  apply_pending_controls();
  EXPECT_EQ(p->grip[0], GRIP_RELEASE);
  EXPECT_EQ(p->grab_joint[BODY_L_HAND], nullptr);
  dVector3 l;
  hand_lengths(0, BODY_L_HAND, l);
  const BodyDef &l_hand = get_world_def()->bodies[0][BODY_L_HAND];
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(static_cast<float>(l[k]), l_hand.sides[k]);

  // Releasing a hand that holds nothing only restores its size.
  p->grip_pending[1] = GRIP_RELEASE;
  apply_pending_controls();
  EXPECT_EQ(p->grip[1], GRIP_RELEASE);
}

TEST_F(StepTest, DisabledRecordsKeepTheirPendingControls) {
  const int ghost = 2;  // fighter 0's ghost copy, disabled outside the preview
  ASSERT_EQ(built_fighter_count, 4);
  ASSERT_EQ(players[ghost].is_ghost, 1);
  players[ghost].joint_move[JOINT_NECK] = MOTOR_BACK;
  players[ghost].grip_pending[0] = GRIP_GRAB;
  disable_fighter(1);
  players[1].joint_move[JOINT_NECK] = MOTOR_FWD;
  apply_pending_controls();
  EXPECT_EQ(players[ghost].joint_move[JOINT_NECK], MOTOR_BACK);
  EXPECT_EQ(players[ghost].grip_pending[0], GRIP_GRAB);
  EXPECT_EQ(players[1].joint_move[JOINT_NECK], MOTOR_FWD);

  // Once enabled (as the preview does) the ghost's choices apply like a fighter's.
  enable_fighter(ghost);
  apply_pending_controls();
  EXPECT_EQ(players[ghost].joint_move[JOINT_NECK], 0);
  EXPECT_EQ(players[ghost].grip[0], GRIP_GRAB);
  EXPECT_EQ(get_joint_state(ghost, JOINT_NECK), MOTOR_BACK);
}

// ---- step_frames ----

// A choice that appears in the middle of a batch: the contact-damage report of
// the first frame's impacts makes one.
void choose_mid_batch(int, int, int, float, float) {
  calls.contact_damage++;
  if (calls.contact_damage == 1) players[0].joint_move[JOINT_NECK] = MOTOR_BACK;
}

TEST_F(StepTest, StepFramesRunsNoHooksAndRecordsTheFirstFrameAsKeyframe) {
  allocate_replay_tracks();
  n_strncpyz(players[0].emote.text, "kiai", sizeof players[0].emote.text);
  players[0].emote.frame = 0;
  const std::vector<double> before = body_positions();
  EXPECT_TRUE(step_frames(5));
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->match_frame, 5);
  EXPECT_NE(body_positions(), before);
  EXPECT_EQ(hook_calls("enter_frame"), 0);
  // Nothing went into the replay cache or the speech track.
  for (int f = 0; f <= 5; f++) EXPECT_EQ(replay_cache_frame(f)->used, 0) << f;
  EXPECT_STREQ(speech_track_entry(0)->text[0], "");
  EXPECT_EQ(calls.impact_sounds, 0);
  // Nobody chose anything: only the keyframe is stored.
  EXPECT_EQ(gs->record_index, 1);
  EXPECT_EQ(recorded_frames[0].frame, 0);
}

TEST_F(StepTest, StepFramesAppliesLaterChoicesOnlyInBatchPlay) {
  for (int batch_frames : {0, 5}) {
    reset_simulation();
    start_local_match();
    calls = Calls{};
    sim_events.part_struck = choose_mid_batch;
    get_rules()->batch_frames = batch_frames;
    overlap_fighters();
    players[0].joint_move[JOINT_R_ELBOW] = MOTOR_FWD;
    EXPECT_TRUE(step_frames(3));
    ASSERT_GT(calls.contact_damage, 0);
    // The choice made before the batch always applies in its first frame.
    EXPECT_EQ(players[0].joint_move[JOINT_R_ELBOW], 0);
    EXPECT_EQ(get_joint_state(0, JOINT_R_ELBOW), MOTOR_FWD);
    // The one made during it applies only in batch play.
    EXPECT_EQ(players[0].joint_move[JOINT_NECK], batch_frames == 0 ? MOTOR_BACK : 0)
        << "batch_frames " << batch_frames;
  }
}

TEST_F(StepTest, StepFramesStopsInTheFrameTheMatchEnds) {
  get_rules()->matchframes = 4;
  EXPECT_TRUE(step_frames(10));
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->match_frame, 4);
  EXPECT_EQ(gs->result_frame, 4);
  // The final frame is stored as a keyframe behind the first one.
  EXPECT_EQ(gs->record_index, 2);
  EXPECT_EQ(recorded_frames[1].frame, 4);
  EXPECT_EQ(hook_calls("end_game"), 0);
}

// ---- turns ----

TEST_F(StepTest, TurnLengthsFollowTheList) {
  // clang-format off
  struct Case { const char *turnframes; std::vector<int> lengths; };
  const Case cases[] = {
    {"3,5,7", {3, 5, 7, 3}},
    {"10,20", {10, 20, 10, 20}},
    {"1",     {1, 1, 1}},
  };
  // clang-format on
  for (const Case &c : cases) {
    reset_simulation();
    start_local_match();
    set_rule("turnframes", c.turnframes, get_rules());
    const std::vector<int> lengths = play_turns(static_cast<int>(c.lengths.size()));
    EXPECT_EQ(lengths, c.lengths) << c.turnframes;
    EXPECT_EQ(get_game_state()->match_turn, static_cast<int>(c.lengths.size())) << c.turnframes;
  }
}

TEST_F(StepTest, ListLengthIsHeldToItsBounds) {
  // clang-format off
  struct Case { int count; int match_turn; int expected; };
  const Case cases[] = {
    {0,    5,  101},   // no list: the first entry
    {-3,   5,  101},
    {1,    5,  101},
    {3,    5,  103},
    {32,   31, 132},   // the last entry
    {33,   32, 101},   // one above: read as 32 entries, wraps to the first
    {1000, 35, 104},
  };
  // clang-format on
  RuleSet *rules = get_rules();
  for (int i = 0; i < RULE_TURNFRAMES_MAX; i++) rules->turnframes[i] = 101 + i;
  for (const Case &c : cases) {
    rules->turnframes_count = c.count;
    get_game_state()->match_turn = c.match_turn;
    EXPECT_EQ(next_turn_frames(), c.expected + 1) << "count " << c.count;
    EXPECT_EQ(get_game_state()->match_turn, c.match_turn + 1);
  }
}

TEST_F(StepTest, StartTurnLengths) {
  GameState *gs = get_game_state();
  RuleSet *rules = get_rules();
  // clang-format off
  struct Case { int game_type; int opening_frames; int opening_turnframes; int list_entry; int frames;
                int expected_turn_frame; int match_turn_step; };
  const Case cases[] = {
    {0, 0,   0,  10, 5,       6,       0},  // explicit length
    {0, 0,   0,  10, 0,       11,      1},  // from the list
    {0, 0,   0,  10, -4,      11,      1},
    {0, 0,   0,  0,  0,       2,       1},  // an empty entry: one frame
    {0, 0,   0,  -7, 0,       2,       1},
    {0, 0,   0,  10, INT_MAX, INT_MAX, 0},  // the longest turn, without overflow
    {1, 100, 5,  10, 0,       6,       0},  // online opening
    {1, 100, 0,  10, 0,       2,       0},  // opening length from a bad server line
    {1, 100, -9, 10, 0,       2,       0},
    {1, 0,   5,  10, 0,       11,      1},  // after the opening
  };
  // clang-format on
  for (const Case &c : cases) {
    get_local_state()->game_type = c.game_type;
    rules->opening_frames = c.opening_frames;
    rules->opening_turnframes = c.opening_turnframes;
    rules->turnframes_count = 1;
    rules->turnframes[0] = c.list_entry;
    gs->game_paused = 1;
    gs->match_turn = 0;
    start_turn(c.frames);
    EXPECT_EQ(gs->turn_frame, c.expected_turn_frame) << "frames " << c.frames << " entry " << c.list_entry;
    EXPECT_EQ(gs->match_turn, c.match_turn_step);
    EXPECT_EQ(gs->game_paused, 0);
  }
}

TEST_F(StepTest, PausedGameIgnoresTurnStarts) {
  GameState *gs = get_game_state();
  gs->game_paused = 2;
  gs->turn_frame = 0;
  start_turn(0);
  start_turn(7);
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->match_turn, 0);
  EXPECT_EQ(gs->game_paused, 2);
}

TEST_F(StepTest, OfflineCommitStoresTheMovesAndStartsTheTurn) {
  set_joint_state(0, JOINT_NECK, MOTOR_BACK);
  set_joint_state(1, JOINT_L_HIP, MOTOR_FWD);
  commit_turn(1);  // one planning step: a turn of one frame
  const GameState *gs = get_game_state();
  EXPECT_EQ(last_moves[0][JOINT_NECK], MOTOR_BACK);
  EXPECT_EQ(last_moves[1][JOINT_L_HIP], MOTOR_FWD);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(last_moves[f][j], get_joint_state(f, j));
  }
  EXPECT_EQ(MixerLog::count(2, SOUND_FREEZE_EXIT), 1);
  EXPECT_EQ(hook_calls("exit_freeze"), 1);
  EXPECT_EQ(gs->turn_frame, 2);
  EXPECT_EQ(gs->game_paused, 0);

  sync_online_turn();
  EXPECT_TRUE(step_frame());
  sync_online_turn();  // the one frame is used up: planning again, with the preview
  EXPECT_EQ(gs->match_frame, 1);
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(is_turn_running(), 0);
  EXPECT_EQ(hook_calls("enter_freeze"), 1);
  EXPECT_EQ(calls.event_sounds, 1);
}

TEST_F(StepTest, TurnEndClearsTheMoveCounters) {
  set_joint_state(0, JOINT_NECK, MOTOR_BACK);
  players[0].states_sent = 1;
  ASSERT_GT(players[0].move_count, 0);
  start_turn(1);
  sync_online_turn();
  EXPECT_TRUE(step_frame());
  sync_online_turn();
  EXPECT_EQ(players[0].move_count, 0);
  EXPECT_EQ(players[0].states_sent, 0);
  EXPECT_EQ(ghost_track_complete, 0);
}

TEST_F(StepTest, TurnRunningAndPreviewQueries) {
  // clang-format off
  struct Case { int replay_mode, ghost_mode, game_paused, game_over; int running, not_previewing; };
  const Case cases[] = {
    {0, 0, 0, 0, 1, 1},
    {1, 0, 0, 0, 0, 1},
    {0, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 1},
    {0, 0, 0, 1, 0, 1},
    {0, 2, 1, 0, 0, 1},
    {2, 1, 0, 0, 0, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    GameState *gs = get_game_state();
    get_local_state()->replay_mode = c.replay_mode;
    gs->ghost_mode = c.ghost_mode;
    gs->game_paused = c.game_paused;
    gs->game_over = c.game_over;
    EXPECT_EQ(is_turn_running(), c.running);
    EXPECT_EQ(is_not_previewing(), c.not_previewing);
  }
}

// ---- online turns ----

class OnlineTurnTest : public StepTest {
 protected:
  // A game the server started, this client (id 7) fighter 0 of its bout list.
  void SetUp() override {
    StepTest::SetUp();
    apply_rule_preset(1, get_rules());
    LocalState *ls = get_local_state();
    ls->game_type = 1;
    ls->server_game = 1;
    ls->num_bouts = 2;
    set_own_client_id(7);
    get_bout(0)->client_id = 7;
    get_bout(1)->client_id = 9;
    ls->own_fighter = 0;
    ls->selected_player = 0;
    ls->frame_tick = 50000;
    server_.emplace();
  }

  // The game server, connected unless a test takes it away.
  std::optional<GameServerLink> server_;

  static void mark_everything_received() {
    for (int i = 0; i < MAX_FIGHTERS; i++) {
      players[i].turn_ready = 1;
      players[i].staged_flags = TURN_STATES_COMPLETE;
    }
  }

  // The server's state for fighter i: every body moved by `shift` along x.
  static void stage_shifted_state(int i, double shift) {
    Player *p = &players[i];
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *pos = dBodyGetPosition(p->body[b]);
      p->staged_pos[b][0] = pos[0] + shift;
      p->staged_pos[b][1] = pos[1];
      p->staged_pos[b][2] = pos[2];
      memcpy(p->staged_qat[b], dBodyGetQuaternion(p->body[b]), sizeof p->staged_qat[b]);
      memset(p->staged_linvel[b], 0, sizeof p->staged_linvel[b]);
      memset(p->staged_angvel[b], 0, sizeof p->staged_angvel[b]);
    }
  }
};

TEST_F(OnlineTurnTest, TurnStartsOnlyWhenEverythingArrived) {
  // clang-format off
  struct Case { int connected; int ready0, ready1; int received; int flags0, flags1; bool starts; };
  const Case cases[] = {
    {1, 1, 1, 0,     0x13f, 0x13f, true},
    {0, 1, 1, 0,     0x13f, 0x13f, false},  // not connected
    {1, 1, 0, 0,     0x13f, 0x13f, false},  // fighter 1 not ready
    {1, 0, 1, 0x13f, 0,     0,     false},
    {1, 1, 1, 0x13f, 0,     0,     true},   // WORLD and GAME alone
    {1, 1, 1, 0x11f, 0,     0,     false},  // WORLD without GAME
    {1, 1, 1, 0,     0x13f, 0x03f, false},  // fighter 1 without FRACT
    {1, 1, 1, 0,     0x1ff, 0x93f, true},   // hinge and result bits are not needed
    {1, 1, 1, 0x11f, 0x020, 0x13f, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    GameState *gs = get_game_state();
    gs->game_paused = 1;
    gs->turn_frame = 0;
    if (c.connected) {
      if (!server_) server_.emplace();
    } else {
      server_.reset();
    }
    players[0].turn_ready = c.ready0;
    players[1].turn_ready = c.ready1;
    players[0].ready = players[1].ready = 1;
    gs->received = c.received;
    players[0].staged_flags = c.flags0;
    players[1].staged_flags = c.flags1;
    turn_started = 0;

    sync_online_turn();
    const std::string what = "case received " + std::to_string(c.received) + " flags " +
                             std::to_string(c.flags0) + "/" + std::to_string(c.flags1) + " connected " +
                             std::to_string(c.connected);
    if (c.starts) {
      EXPECT_EQ(turn_started, 1) << what;
      // Started and counted down once in the same pass.
      EXPECT_EQ(gs->turn_frame, get_rules()->turnframes[0]) << what;
      EXPECT_EQ(gs->game_paused, 0) << what;
      EXPECT_EQ(players[0].turn_ready, 0) << what;
      EXPECT_EQ(players[1].ready, 0) << what;
    } else {
      EXPECT_EQ(turn_started, 0) << what;
      EXPECT_EQ(gs->turn_frame, 0) << what;
      EXPECT_EQ(gs->game_paused, 1) << what;
      EXPECT_EQ(players[0].ready, 1) << what;
    }
  }
}

TEST_F(OnlineTurnTest, PausedGameTakesTheStartWithoutRunningATurn) {
  GameState *gs = get_game_state();
  mark_everything_received();
  gs->game_paused = 2;
  gs->turn_frame = 0;
  sync_online_turn();
  EXPECT_EQ(turn_started, 1);
  EXPECT_EQ(players[0].turn_ready, 0);
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->match_turn, 0);
  EXPECT_EQ(gs->game_paused, 2);
}

TEST_F(OnlineTurnTest, IncompleteStateKeepsTheLocalWorldAndClearsTheFlags) {
  GameState *gs = get_game_state();
  stage_shifted_state(0, 5.0);
  stage_shifted_state(1, 5.0);
  players[0].staged_flags = TURN_STATES_COMPLETE;
  players[1].staged_flags = TURN_STATES_COMPLETE & ~0x100;
  gs->received = 0x11f;
  get_match_result()->frame = 77;
  players[0].injury = 12.0f;
  const std::vector<double> before = body_positions();

  gs->turn_frame = 1;
  gs->game_paused = 0;
  gs->match_frame = 30;
  sync_online_turn();  // the turn runs out: end_turn

  EXPECT_EQ(body_positions(), before);
  EXPECT_EQ(gs->match_frame, 30);
  EXPECT_FLOAT_EQ(players[0].injury, 12.0f);
  EXPECT_EQ(players[0].staged_flags, 0);
  EXPECT_EQ(players[1].staged_flags, 0);
  EXPECT_EQ(gs->received, 0);
  EXPECT_EQ(gs->ghost_mode, 1);  // planning with the preview of the own fighter
  EXPECT_EQ(is_turn_running(), 0);
  EXPECT_EQ(get_local_state()->turn_timeout, 50000 + get_rules()->reactiontime * 1000);
  EXPECT_EQ(hook_calls("enter_freeze"), 1);
}

TEST_F(OnlineTurnTest, CompleteStateReplacesTheLocalWorld) {
  GameState *gs = get_game_state();
  MatchResult *mr = get_match_result();
  stage_shifted_state(0, 5.0);
  stage_shifted_state(1, -2.0);
  mark_everything_received();
  mr->frame = 77;
  mr->injury[0] = 120;
  mr->injury[1] = 3;
  mr->score[0] = 4;
  mr->score[1] = 99;
  const std::vector<double> before = body_positions();
  // A quaternion of length 0 and a position that is not a number are not taken.
  players[1].staged_qat[BODY_HEAD][0] = players[1].staged_qat[BODY_HEAD][1] = 0;
  players[1].staged_qat[BODY_HEAD][2] = players[1].staged_qat[BODY_HEAD][3] = 0;
  players[1].staged_pos[BODY_GROIN][0] = NAN;

  gs->turn_frame = 1;
  gs->game_paused = 0;
  end_turn();

  const std::vector<double> after = body_positions();
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_DOUBLE_EQ(after[b * 3], before[b * 3] + 5.0);
    if (b != BODY_GROIN) {
      EXPECT_DOUBLE_EQ(after[(NUM_BODIES + b) * 3], before[(NUM_BODIES + b) * 3] - 2.0);
    }
  }
  EXPECT_DOUBLE_EQ(after[(NUM_BODIES + BODY_GROIN) * 3], before[(NUM_BODIES + BODY_GROIN) * 3]);
  const dReal *q = dBodyGetQuaternion(players[1].body[BODY_HEAD]);
  EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-9);
  EXPECT_EQ(gs->match_frame, 77);
  EXPECT_FLOAT_EQ(players[0].injury, 120.0f);
  EXPECT_FLOAT_EQ(players[1].score, 99.0f);
  EXPECT_EQ(players[0].staged_flags, 0);
}

TEST_F(OnlineTurnTest, WinAnnouncementStopsTheCountdown) {
  GameState *gs = get_game_state();
  gs->turn_frame = 5;
  gs->game_paused = 0;
  get_match_result()->win_pending = 1;
  sync_online_turn();
  EXPECT_EQ(gs->turn_frame, 5);
  get_match_result()->win_pending = 0;
  sync_online_turn();
  EXPECT_EQ(gs->turn_frame, 4);
}

// The deadline is kept while due and cleared once passed; the plan goes to the
// server once and no local turn starts.
TEST_F(OnlineTurnTest, PassedDeadlineCommitsOnceAndClearsIt) {
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  players[0].grip_pending[0] = players[0].grip_pending[1] = 0;
  for (int &move : players[0].joint_move) move = 0;
  players[0].joint_move[7] = MOTOR_HOLD;
  gs->turn_frame = 0;
  ls->turn_timeout = ls->frame_tick;  // due, not yet passed
  sync_online_turn();
  EXPECT_EQ(ls->turn_timeout, ls->frame_tick);

  ls->frame_tick++;
  sync_online_turn();
  EXPECT_EQ(ls->turn_timeout, 0);

  ls->frame_tick += 100000;
  sync_online_turn();
  check_ready_timeout();
  EXPECT_EQ(ls->turn_timeout, 0);
  // Online the commit is the network layer's: no local turn starts.
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->game_paused, 1);
  EXPECT_EQ(hook_calls("exit_freeze"), 0);
  EXPECT_EQ(MixerLog::count(2, SOUND_FREEZE_EXIT), 0);
  EXPECT_EQ(server_->received(), "GRIP 0;0 0\nJOINT 0; 7 3\n");
}

TEST_F(OnlineTurnTest, DeadlineWaitsForACompleteBoutList) {
  LocalState *ls = get_local_state();
  ls->num_bouts = 1;
  ls->turn_timeout = 1;
  check_ready_timeout();
  EXPECT_EQ(ls->turn_timeout, 1);
  EXPECT_EQ(hook_calls("exit_freeze"), 0);
}

TEST_F(OnlineTurnTest, ClientWithoutSelectedFighterCommitsEveryPass) {
  LocalState *ls = get_local_state();
  ls->selected_player = -1;
  ls->turn_timeout = ls->frame_tick + 1000;
  check_ready_timeout();
  check_ready_timeout();
  EXPECT_NE(ls->turn_timeout, 0);
  // Each commit is an online one: no local turn starts.
  EXPECT_EQ(hook_calls("exit_freeze"), 0);
  EXPECT_EQ(get_game_state()->turn_frame, 0);
}

TEST_F(OnlineTurnTest, CommittedBatchTurnEndsIntoTheNextBatchPlan) {
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  ls->record_mode = 2;
  gs->match_frame = 40;
  end_turn();
  EXPECT_EQ(ls->record_mode, 1);
  EXPECT_EQ(gs->batch_frame, 40);
  EXPECT_EQ(ls->turn_timeout, ls->frame_tick + get_rules()->reactiontime * 1000);

  // While a batch turn is being planned the deadline stays.
  ls->turn_timeout = 123;
  end_turn();
  EXPECT_EQ(ls->record_mode, 1);
  EXPECT_EQ(ls->turn_timeout, 123);
}

TEST_F(OnlineTurnTest, ReactionDeadlineDoesNotOverflow) {
  LocalState *ls = get_local_state();
  ls->frame_tick = INT_MAX - 10;
  get_rules()->reactiontime = INT_MAX;
  EXPECT_EQ(start_reaction_timer(), INT_MAX);
  get_rules()->reactiontime = 2;
  ls->frame_tick = 1000;
  EXPECT_EQ(start_reaction_timer(), 3000);
}

}  // namespace

}  // namespace test_step
