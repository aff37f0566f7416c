// The ghost preview: starting and leaving it, the track it simulates and stores,
// the loop that shows it, the ghost modes, the preview keys and the real-time ghost
// of RTGHOST lines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_cache.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/box_object.h"
#include "support/match_env.h"
#include "support/step_bound.h"

namespace {

// ---- the ghost cache: which frames a track stored since they were last marked,
// and the ghosts' body positions in each ----

// No body ever stands here: a frame whose first snapshot still holds it was not
// stored since the mark.
constexpr float UNSTORED = -12345.0f;

void mark_ghost_frames_unstored() {
  for (int k = 0; k < GHOST_STORE_FRAMES; k++) ghost_frame(k)->bodies[0][0].position[0] = UNSTORED;
}

// The frames stored since the last mark, in frame order.
std::vector<int> stored_ghost_frames() {
  std::vector<int> out;
  for (int k = 0; k < GHOST_STORE_FRAMES; k++) {
    if (ghost_frame(k)->bodies[0][0].position[0] != UNSTORED) out.push_back(k);
  }
  return out;
}

// Where ghost frame k holds body b of fighter f (the ghost copy's pose).
const float *stored_pos(int k, int f, int b) { return ghost_frame(k)->bodies[f][b].position; }

// Everything of a real fighter the preview must leave alone, as bytes.
struct FighterBytes {
  dReal motion[NUM_BODIES][19];  // position, quaternion, velocities, force, torque
  dReal hinge[NUM_JOINTS][2];    // target velocity and maximum force
  int joint_move[NUM_JOINTS];
  int grip_pending[2], grip[2];
  int is_ghost;

  bool operator==(const FighterBytes &o) const { return memcmp(this, &o, sizeof *this) == 0; }
};

FighterBytes capture_fighter(int f) {
  FighterBytes s;
  memset(&s, 0, sizeof s);
  const Player &p = players[f];
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodyID body = p.body[b];
    const dReal *parts[] = {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                            dBodyGetAngularVel(body), dBodyGetForce(body), dBodyGetTorque(body)};
    const int sizes[] = {3, 4, 3, 3, 3, 3};
    int at = 0;
    for (int k = 0; k < 6; k++) {
      for (int i = 0; i < sizes[k]; i++) s.motion[b][at++] = parts[k][i];
    }
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    s.hinge[j][0] = dJointGetHingeParam(p.joint[j], dParamVel);
    s.hinge[j][1] = dJointGetHingeParam(p.joint[j], dParamFMax);
  }
  memcpy(s.joint_move, p.joint_move, sizeof s.joint_move);
  memcpy(s.grip_pending, p.grip_pending, sizeof s.grip_pending);
  memcpy(s.grip, p.grip, sizeof s.grip);
  return s;
}

int planned_state(int fighter, int joint) { return 1 + (joint * 3 + fighter * 5) % 4; }

void plan_moves() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, planned_state(f, j));
    set_grip(f, BODY_L_HAND, GRIP_GRAB);
  }
}

// The driver's choice while a preview runs.
void drive_preview() {
  if (ghost_track_complete) {
    advance_ghost_counter();
  } else {
    EXPECT_TRUE(step_ghost());
  }
}

// Runs step_ghost until the track is complete; returns the steps taken.
int simulate_track(int limit = 2000) {
  int steps = 0;
  while (!ghost_track_complete && steps < limit) {
    EXPECT_TRUE(step_ghost());
    steps++;
  }
  return steps;
}

}  // namespace

// A local match in its first planning phase: offline rules, the fighters placed
// and moving (a few live frames run), fighter 0 selected, one movable box falling
// beside the fighters.
class GhostPreviewTest : public MatchTest {
 protected:
  static constexpr int OBJ_BOX = 0;

  void SetUp() override {
    MatchTest::SetUp();
    mark_ghost_frames_unstored();
    ghost_track_complete = 0;
    ghost_option = 0;
    ghost_reload_pending = 0;

    WorldDef def = *get_default_world_def();
    DefinitionWriter::copy(&def.objects[OBJ_BOX], box_object(3, 0, 2, 0.4, 0.4, 0.4));
    destroy_world();
    init_world(&def);
    ASSERT_EQ(built_fighter_count, 4);

    // Five frames run before the preview tests start from a frozen game.
    start_local_match();
    GameState *gs = get_game_state();
    gs->game_paused = 0;
    for (int f = 0; f < MAX_FIGHTERS; f++) set_all_joint_states(f, MOTOR_HOLD);
    for (int i = 0; i < 5; i++) EXPECT_TRUE(step_frame());
    gs->game_paused = 1;
  }

  static dBodyID main_box() { return get_env_object(OBJ_BOX)->body; }
  static dBodyID ghost_box() { return get_ghost_env_object(OBJ_BOX)->body; }
};

TEST_F(GhostPreviewTest, ModeTableRowsAreTheGameOwn) {
  // clang-format off
  struct Row { const char *name; float step; int length; int flags; };
  const Row expected[GHOST_MODE_COUNT] = {
    {"",          1.0f, 100, 0xb},
    {"long",      1.0f, 400, 0x3},
    {"turnframe", 0.5f,  -1, 0x6},
    {"stats",     1.0f, 100, 0x1b},
    {"console",   1.0f, 100, 0xb},
    {"slow",      0.5f, 100, 0x3},
  };
  // clang-format on
  for (int i = 0; i < GHOST_MODE_COUNT; i++) {
    EXPECT_STREQ(ghost_mode_table[i].name, expected[i].name) << i;
    EXPECT_EQ(ghost_mode_table[i].step, expected[i].step) << i;
    EXPECT_EQ(ghost_mode_table[i].length, expected[i].length) << i;
    EXPECT_EQ(ghost_mode_table[i].flags, expected[i].flags) << i;
  }
}

// The real bodies and the planned moves stay as they are, bit for bit, across a
// whole 100-frame track and many passes of its loop, while the ghosts and the ghost
// box move; leaving switches everything back.
TEST_F(GhostPreviewTest, RealFightersStayUntouchedThroughTrackAndLoop) {
  plan_moves();
  const FighterBytes before[2] = {capture_fighter(0), capture_fighter(1)};
  const dReal box_z = dBodyGetPosition(main_box())[2];
  ASSERT_NE(before[0].joint_move[0], 0);
  ASSERT_EQ(before[0].grip_pending[0], GRIP_GRAB);

  start_ghost_preview_all();
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->ghost_mode, 2);
  EXPECT_EQ(gs->game_paused, 0);
  EXPECT_EQ(players[0].is_ghost, 1);
  EXPECT_EQ(players[2].is_ghost, 0);

  EXPECT_EQ(simulate_track(), 100);
  EXPECT_EQ(ghost_track_complete, 1);
  EXPECT_EQ(gs->ghost_counter, 0.0f);
  std::vector<int> expected_frames;
  for (int k = 0; k < 100; k++) expected_frames.push_back(k);
  EXPECT_EQ(stored_ghost_frames(), expected_frames);
  EXPECT_EQ(ghost_cache_frame(), 99);
  const GhostFrame last_stored = *ghost_frame(99);

  // The loop shows frames 1..97 and stores nothing.
  mark_ghost_frames_unstored();
  int lowest = 1000, highest = -1;
  for (int pass = 0; pass < 300; pass++) {
    drive_preview();
    const int shown = static_cast<int>(gs->ghost_counter);
    lowest = std::min(lowest, shown);
    highest = std::max(highest, shown);
  }
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 97);
  EXPECT_TRUE(stored_ghost_frames().empty());

  for (int f = 0; f < 2; f++) EXPECT_TRUE(capture_fighter(f) == before[f]) << "fighter " << f;
  EXPECT_EQ(dBodyGetPosition(main_box())[2], box_z);
  // The ghosts took the plan: hand closed, motors set, bodies moved; the box fell.
  EXPECT_EQ(players[2].grip[0], GRIP_GRAB);
  EXPECT_EQ(players[2].joint_move[0], 0);
  const dReal *real_head = dBodyGetPosition(players[0].body[0]);
  const float *ghost_head = last_stored.bodies[0][0].position;
  EXPECT_FALSE(ghost_head[0] == static_cast<float>(real_head[0]) && ghost_head[1] == static_cast<float>(real_head[1]) &&
               ghost_head[2] == static_cast<float>(real_head[2]));
  EXPECT_LT(dBodyGetPosition(ghost_box())[2], box_z - 0.5);

  end_ghost_preview();
  EXPECT_EQ(gs->ghost_mode, 0);
  EXPECT_EQ(gs->game_paused, 1);
  EXPECT_EQ(players[0].is_ghost, 0);
  EXPECT_EQ(players[1].is_ghost, 0);
  EXPECT_EQ(players[2].is_ghost, 1);
  EXPECT_EQ(players[3].is_ghost, 1);
  EXPECT_TRUE(dBodyIsEnabled(main_box()));
  EXPECT_FALSE(dBodyIsEnabled(ghost_box()));
  // Without a preview a ghost step does nothing at all.
  EXPECT_TRUE(step_ghost());
  EXPECT_TRUE(stored_ghost_frames().empty());
  for (int f = 0; f < 2; f++) EXPECT_EQ(memcmp(before[f].joint_move, players[f].joint_move, sizeof before[f].joint_move), 0);
}

// The fighters stand wholly in each other (a replay's or a server's positions can
// put them so), and so do their ghosts: every step of the whole track keeps within
// the bounded world step, the first ones with the iterative solver, and the real
// fighters stay as they were.
TEST_F(GhostPreviewTest, GhostsOnOnePointStepWithinTheBound) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) dBodySetPosition(body, 1.0, 0.0, 1.0);
  }
  const FighterBytes before[2] = {capture_fighter(0), capture_fighter(1)};
  start_ghost_preview_all();
  int iterative = 0;
  for (int step = 0; step < 200 && !ghost_track_complete; step++) {
    EXPECT_TRUE(step_ghost());
    iterative += expect_step_within_bound(last_step_cost, "ghost step " + std::to_string(step));
  }
  EXPECT_EQ(ghost_track_complete, 1);
  EXPECT_GT(iterative, 0);
  for (int r = MAX_FIGHTERS; r < 2 * MAX_FIGHTERS; r++) {
    for (dBodyID body : players[r].body) {
      const dReal *p = dBodyGetPosition(body);
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << r;
    }
  }
  end_ghost_preview();
  for (int f = 0; f < 2; f++) EXPECT_TRUE(capture_fighter(f) == before[f]) << "fighter " << f;
}

// What the preview shows is what the turn then does: the real fighters, run through
// the frame step with the same plan, pass through the stored ghost frames.
// A preview step that the physics library fails (a ghost part given the inertia
// its solver fails on, which no route of the game lets through) ends the match at
// the frame it was planned from: the preview is gone with the world, the fresh
// world stands still, and nothing steps any more until the next game.
TEST_F(GhostPreviewTest, AFailedPreviewStepEndsTheMatchWhereItWasPlanned) {
  GameState *gs = get_game_state();
  const int frame = gs->match_frame;
  start_ghost_preview_all();
  dMass m;
  dMassSetZero(&m);
  m.mass = 1e-6;
  m.I[0] = m.I[5] = m.I[10] = 1e-30;
  dBodySetMass(players[fighter_count()].body[BODY_L_HAND], &m);
  dBodySetAngularVel(players[fighter_count()].body[BODY_L_HAND], 1000, 600, 200);
  testing::internal::CaptureStderr();
  bool failed = false;
  for (int i = 0; i < 100 && !failed; i++) failed = !step_live_or_preview();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_NE(said.find(": the match ended at frame " + std::to_string(frame) + "\n"), std::string::npos) << said;
  EXPECT_EQ(gs->ghost_mode, 0);
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(gs->match_frame, frame);
  const dVector3 head = {dBodyGetPosition(players[0].body[BODY_HEAD])[0],
                         dBodyGetPosition(players[0].body[BODY_HEAD])[1],
                         dBodyGetPosition(players[0].body[BODY_HEAD])[2]};
  for (int i = 0; i < 10; i++) EXPECT_TRUE(step_live_or_preview());
  EXPECT_EQ(gs->match_frame, frame);
  for (int k = 0; k < 3; k++) EXPECT_EQ(dBodyGetPosition(players[0].body[BODY_HEAD])[k], head[k]);
}

TEST_F(GhostPreviewTest, TrackForeshowsTheTurn) {
  plan_moves();
  start_ghost_preview_all();
  simulate_track();
  end_ghost_preview();
  get_game_state()->game_paused = 0;
  for (int k = 1; k <= 20; k++) {
    EXPECT_TRUE(step_frame());
    for (int f = 0; f < 2; f++) {
      for (int b = 0; b < NUM_BODIES; b++) {
        const dReal *p = dBodyGetPosition(players[f].body[b]);
        // The cache keeps single precision: the same double gives the same float.
        for (int a = 0; a < 3; a++) ASSERT_EQ(static_cast<float>(p[a]), stored_pos(k, f, b)[a]) << k << " " << f << " " << b;
      }
    }
  }
}

TEST_F(GhostPreviewTest, OneFighterPreviewKeepsTheOtherFrozenAndTheCompleteFlag) {
  ghost_track_complete = 1;
  ASSERT_EQ(start_ghost_preview(1), 0);
  EXPECT_EQ(ghost_track_complete, 1);
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(gs->game_paused, 0);
  EXPECT_EQ(players[2].is_ghost, 1);
  EXPECT_EQ(players[3].is_ghost, 0);

  // -1 previews the environment objects only.
  ASSERT_EQ(start_ghost_preview(-1), 0);
  for (int r = 0; r < 4; r++) EXPECT_EQ(players[r].is_ghost, 1) << r;
  EXPECT_TRUE(dBodyIsEnabled(ghost_box()));
  EXPECT_FALSE(dBodyIsEnabled(main_box()));

  // A rebuild for a selection that is no fighter keeps the running preview.
  ASSERT_EQ(start_ghost_preview(1), 0);
  for (int i = 0; i < 5; i++) EXPECT_TRUE(step_ghost());
  get_local_state()->selected_player = 7;
  restart_ghost_preview(0);
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(gs->ghost_counter, 5.0f);
  EXPECT_EQ(players[3].is_ghost, 0);
  get_local_state()->selected_player = 1;
  restart_ghost_preview(0);
  EXPECT_EQ(gs->ghost_counter, 0.0f);
  EXPECT_EQ(players[3].is_ghost, 0);

  // Neither -1 nor a fighter of the game: nothing changes.
  end_ghost_preview();
  for (int bad : {-2, 2, 3, 100}) {
    EXPECT_EQ(start_ghost_preview(bad), 1) << bad;
    EXPECT_EQ(gs->ghost_mode, 0);
    EXPECT_EQ(gs->game_paused, 1);
    EXPECT_EQ(players[0].is_ghost, 0);
  }
  get_game_state()->num_players = 1;
  EXPECT_EQ(start_ghost_preview(1), 1);
}

// "turnframe" takes the first turnframes value as its length; the loop then shows
// frames 1..length-3.
TEST_F(GhostPreviewTest, TurnframeModeTrackFollowsTheFirstTurnLength) {
  parse_turnframes("30,20", get_rules());
  ASSERT_EQ(get_game_state()->first_turnframes, 30);
  ASSERT_EQ(set_ghost_mode(2), 0);
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(gs->ghost_length, 30);
  EXPECT_EQ(gs->ghost_mode_index, 2);
  EXPECT_EQ(gs->ghost_step, 0.5f);
  EXPECT_EQ(gs->ghost_flags, 0x6);

  EXPECT_EQ(simulate_track(), 30);
  ASSERT_EQ(stored_ghost_frames().size(), 30u);
  EXPECT_EQ(stored_ghost_frames().back(), 29);
  EXPECT_EQ(ghost_cache_frame(), 29);
  std::vector<int> shown;
  for (int pass = 0; pass < 54; pass++) {
    advance_ghost_counter();
    shown.push_back(static_cast<int>(gs->ghost_counter));
  }
  for (int k = 0; k < 27; k++) {
    EXPECT_EQ(shown[k], k + 1);
    EXPECT_EQ(shown[k + 27], k + 1);
  }
}

// Flag 8 turns the preview off when its mode is chosen again; without it the
// preview is rebuilt.
TEST_F(GhostPreviewTest, ChoosingTheActiveModeAgainTogglesOrRebuilds) {
  struct Case {
    int index;
    bool turns_off;
  };
  const Case cases[] = {{0, true}, {4, true}, {3, true}, {1, false}, {5, false}};
  GameState *gs = get_game_state();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    gs->ghost_mode_index = -1;
    ASSERT_EQ(set_ghost_mode(c.index), 0);
    ASSERT_EQ(gs->ghost_mode, 1);
    for (int i = 0; i < 10; i++) EXPECT_TRUE(step_ghost());
    ASSERT_EQ(gs->ghost_counter, 10.0f);

    ASSERT_EQ(set_ghost_mode(c.index), 0);
    if (c.turns_off) {
      EXPECT_EQ(gs->ghost_mode, 0);
      EXPECT_EQ(gs->game_paused, 1);
      EXPECT_EQ(players[2].is_ghost, 1);
    } else {
      EXPECT_EQ(gs->ghost_mode, 1);
      EXPECT_EQ(gs->ghost_counter, 0.0f);
      EXPECT_EQ(gs->game_paused, 0);
      EXPECT_EQ(players[2].is_ghost, 0);
      end_ghost_preview();
    }
    EXPECT_EQ(gs->ghost_mode_index, c.index);
  }
}

TEST_F(GhostPreviewTest, ModeWithoutSelectionPreviewsFighterZeroAndSelectsItOffline) {
  LocalState *ls = get_local_state();
  ls->selected_player = -1;
  ASSERT_EQ(set_ghost_mode(0), 0);
  EXPECT_EQ(ls->selected_player, 0);
  EXPECT_EQ(players[2].is_ghost, 0);
  end_ghost_preview();

  ls->game_type = 1;
  ls->selected_player = -1;
  ASSERT_EQ(set_ghost_mode(0), 0);
  EXPECT_EQ(ls->selected_player, -1);
  EXPECT_EQ(players[2].is_ghost, 0);
}

// Refused calls change nothing at all: the game state, the selection, the flags.
TEST_F(GhostPreviewTest, SetGhostModeRefusalsChangeNothing) {
  struct Case {
    const char *what;
    int index;
    int replay_mode, game_paused, game_over, selected, num_players;
  };
  // clang-format off
  const Case cases[] = {
    {"index -1",            -1, 0, 1, 0,  0, 2},
    {"index 6",              6, 0, 1, 0,  0, 2},
    {"index INT_MIN",  INT_MIN, 0, 1, 0,  0, 2},
    {"turn running",         0, 0, 0, 0,  0, 2},
    {"match over",           0, 0, 1, 1,  0, 2},
    {"replay playback",      0, 1, 1, 0,  0, 2},
    {"selected 2 of 2",      0, 0, 1, 0,  2, 2},
    {"selected -2",          0, 0, 1, 0, -2, 2},
    {"selected 1 of 1",      0, 0, 1, 0,  1, 1},
    {"no fighters",          0, 0, 1, 0, -1, -1},
  };
  // clang-format on
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ls->replay_mode = c.replay_mode;
    gs->game_paused = c.game_paused;
    gs->game_over = c.game_over;
    ls->selected_player = c.selected;
    gs->num_players = c.num_players;
    ghost_track_complete = 1;
    const GameState gs_before = *gs;
    const LocalState ls_before = *ls;
    const FighterBytes ghost_before = capture_fighter(2);
    EXPECT_EQ(set_ghost_mode(c.index), 1);
    EXPECT_EQ(memcmp(&gs_before, gs, sizeof gs_before), 0);
    EXPECT_EQ(memcmp(&ls_before, ls, sizeof ls_before), 0);
    EXPECT_EQ(ghost_track_complete, 1);
    EXPECT_TRUE(capture_fighter(2) == ghost_before);
  }

  // A demonstration replay (replay_mode 2) does not refuse.
  ls->replay_mode = 2;
  gs->game_paused = 1;
  gs->game_over = 0;
  ls->selected_player = 0;
  gs->num_players = 2;
  EXPECT_EQ(set_ghost_mode(0), 0);
  EXPECT_EQ(gs->ghost_mode, 1);
}

// The store holds 100 frames: longer tracks run and loop in full but store only
// frames 0..99; short, empty and absurd lengths neither write outside nor overflow.
TEST_F(GhostPreviewTest, TrackStoreIsNeverWrittenOutsideItsFrames) {
  struct Case {
    int length;
    int steps;          // step_ghost calls until complete
    size_t stored;      // frames stored
    int loop_high;      // highest frame the loop shows
  };
  // clang-format off
  const Case cases[] = {
    {400,     400, 100, 397},
    {101,     101, 100,  98},
    {100,     100, 100,  97},
    {99,       99,  99,  96},
    {3,         3,   3,   1},
    {1,         1,   1,   1},
    {0,         1,   1,   1},
    {-5,        1,   1,   1},
    {INT_MIN,   1,   1,   1},
  };
  // clang-format on
  GameState *gs = get_game_state();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    mark_ghost_frames_unstored();
    start_ghost_preview_all();
    gs->ghost_length = c.length;
    EXPECT_EQ(simulate_track(), c.steps);
    EXPECT_EQ(stored_ghost_frames().size(), c.stored);
    EXPECT_EQ(ghost_cache_frame(), static_cast<int>(c.stored) - 1);
    int highest = -1;
    for (int pass = 0; pass < 500; pass++) {
      advance_ghost_counter();
      highest = std::max(highest, static_cast<int>(gs->ghost_counter));
    }
    EXPECT_EQ(highest, c.loop_high);
    end_ghost_preview();
  }

  // The "long" mode itself; starting a preview leaves the complete flag to its caller.
  mark_ghost_frames_unstored();
  ghost_track_complete = 0;
  ASSERT_EQ(set_ghost_mode(1), 0);
  EXPECT_EQ(gs->ghost_length, 400);
  EXPECT_EQ(simulate_track(), 400);
  EXPECT_EQ(stored_ghost_frames().size(), 100u);
  EXPECT_EQ(stored_ghost_frames().back(), 99);
  EXPECT_EQ(ghost_cache_frame(), 99);
}

// A rebuild requested while the track runs happens when it ends; then the track
// completes.
TEST_F(GhostPreviewTest, RestartFlagRebuildsAtTheEndOfTheTrack) {
  GameState *gs = get_game_state();
  start_ghost_preview_all();
  for (int i = 0; i < 50; i++) EXPECT_TRUE(step_ghost());
  mark_rt_ghost_dirty();
  EXPECT_EQ(gs->ghost_restart, 1);
  EXPECT_EQ(gs->rt_ghost, 1);
  for (int i = 0; i < 50; i++) EXPECT_TRUE(step_ghost());
  EXPECT_EQ(stored_ghost_frames().size(), 100u);  // the first track, whole
  EXPECT_EQ(ghost_track_complete, 0);
  EXPECT_EQ(gs->ghost_restart, 0);
  EXPECT_EQ(gs->ghost_counter, 0.0f);
  EXPECT_EQ(gs->ghost_mode, 2);
  // The rebuilt track stores every frame again.
  mark_ghost_frames_unstored();
  EXPECT_EQ(simulate_track(), 100);
  EXPECT_EQ(stored_ghost_frames().size(), 100u);
}

TEST_F(GhostPreviewTest, PreviewKeysAndFighterClicks) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();

  ls->selected_player = -1;
  toggle_ghost_self();  // selects fighter 0 and previews it
  EXPECT_EQ(ls->selected_player, 0);
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(ghost_option, 1);
  ghost_track_complete = 1;
  toggle_ghost_self();
  EXPECT_EQ(gs->ghost_mode, 0);
  EXPECT_EQ(ghost_option, 0);
  EXPECT_EQ(ghost_track_complete, 0);

  toggle_ghost_all();
  EXPECT_EQ(gs->ghost_mode, 2);
  EXPECT_EQ(ghost_option, 2);
  toggle_ghost_all();
  EXPECT_EQ(gs->ghost_mode, 0);
  EXPECT_EQ(ghost_option, 0);

  // A click on fighter 1, then on fighter 0 (another: all), then on 0 again in mode 2.
  cycle_ghost_for(1);
  EXPECT_EQ(ls->selected_player, 1);
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(players[3].is_ghost, 0);
  cycle_ghost_for(0);
  EXPECT_EQ(gs->ghost_mode, 2);
  EXPECT_EQ(ls->selected_player, -1);
  EXPECT_EQ(ghost_option, 2);
  cycle_ghost_for(0);
  EXPECT_EQ(gs->ghost_mode, 1);
  EXPECT_EQ(ls->selected_player, 1);
  EXPECT_EQ(players[2].is_ghost, 1);
  EXPECT_EQ(players[3].is_ghost, 0);

  // Not a fighter of the game, or after the match: nothing.
  const GameState before = *gs;
  cycle_ghost_for(2);
  cycle_ghost_for(-1);
  gs->game_over = 1;
  cycle_ghost_for(0);
  toggle_ghost_self();
  gs->game_over = 0;
  EXPECT_EQ(memcmp(&before, gs, sizeof before), 0);
  EXPECT_EQ(ls->selected_player, 1);

  // While a turn runs the all-fighters key does nothing.
  end_ghost_preview();
  gs->game_paused = 0;
  toggle_ghost_all();
  EXPECT_EQ(gs->ghost_mode, 0);
}

// Live blood drops rest during the preview; the drag limit_velocities gives them
// must not pile up and push them when the turn starts.
TEST_F(GhostPreviewTest, RestingBloodDropsGatherNoForce) {
  const double pos[3] = {0, 0, 1.5};
  const double dir[3] = {1, 0, 0};
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  const BloodDrop *drop = get_blood_drop((blood_ring_index + NUM_BLOOD_DROPS - 1) % NUM_BLOOD_DROPS);
  ASSERT_GT(drop->life, 0);
  dBodySetForce(drop->body, 0, 0, 0);
  dReal at_start[3];
  memcpy(at_start, dBodyGetPosition(drop->body), sizeof at_start);

  start_ghost_preview_all();
  simulate_track();
  end_ghost_preview();
  EXPECT_TRUE(dBodyIsEnabled(drop->body));
  EXPECT_EQ(memcmp(at_start, dBodyGetPosition(drop->body), sizeof at_start), 0);
  const dReal *f = dBodyGetForce(drop->body);
  EXPECT_EQ(f[0], 0.0);
  EXPECT_EQ(f[1], 0.0);
  EXPECT_EQ(f[2], 0.0);
}

TEST_F(GhostPreviewTest, VariableStepAdvance) {
  GameState *gs = get_game_state();
  ASSERT_EQ(set_ghost_mode(5), 0);  // "slow": step 0.5
  gs->ghost_length = 2;
  gs->ghost_counter = 0;
  EXPECT_EQ(advance_ghost_by_step(), 1);  // 0.5: same frame
  EXPECT_EQ(advance_ghost_by_step(), 0);  // 1.0: next frame
  EXPECT_EQ(advance_ghost_by_step(), 1);  // 1.5
  EXPECT_EQ(ghost_reload_pending, 0);
  EXPECT_EQ(advance_ghost_by_step(), 0);  // 2.0: the end, flag 2 asks for a reload
  EXPECT_EQ(ghost_reload_pending, 1);

  gs->ghost_flags = 0;
  gs->ghost_counter = 1.5f;
  EXPECT_EQ(advance_ghost_by_step(), 1);

  for (int i = 0; i < 7; i++) EXPECT_TRUE(step_ghost());
  set_ghost_step_and_length(0.25f, 60);
  EXPECT_EQ(gs->ghost_step, 0.25f);
  EXPECT_EQ(gs->ghost_length, 60);
  EXPECT_EQ(gs->ghost_counter, 0.0f);  // the running preview was rebuilt
}

// ---- RTGHOST ----

namespace {

std::string numbers(int count, int first = 1) {
  std::string s;
  for (int i = 0; i < count; i++) s += std::to_string((first + i) % 5) + (i + 1 < count ? " " : "");
  return s;
}

}  // namespace

TEST_F(GhostPreviewTest, RtghostPayloadFillsTheRealTimeControls) {
  // 20 states, grips "1 0", frame 37.
  const std::string payload = numbers(20) + " 1 0 37\n";
  ASSERT_EQ(apply_rtghost_line(1, payload.c_str()), 0);
  const Player &p = players[1];
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(p.rtghost_move[j], (1 + j) % 5) << j;
  EXPECT_EQ(p.rtghost_grip[0], GRIP_GRAB);     // l_hand: 1 → grab
  EXPECT_EQ(p.rtghost_grip[1], GRIP_RELEASE);  // r_hand: 0 → release
  EXPECT_EQ(p.rtghost_frame, 37);

  // Any non-zero grip grabs.
  ASSERT_EQ(apply_rtghost_line(1, (numbers(20) + " -3 7 38\n").c_str()), 0);
  EXPECT_EQ(p.rtghost_grip[0], GRIP_GRAB);
  EXPECT_EQ(p.rtghost_grip[1], GRIP_GRAB);
}

// Only the first 23 numbers count (one below, exactly, one above and far above),
// within the first 1024 characters; what is refused leaves the controls alone.
TEST_F(GhostPreviewTest, RtghostPayloadCapacityAndRefusals) {
  const std::string good = numbers(20, 0) + " 0 1 5\n";
  struct Case {
    const char *what;
    int fighter;
    std::string text;
    int result;
    int frame;  // the real-time frame afterwards
  };
  const Case cases[] = {
      {"22 numbers", 0, numbers(20) + " 1 0\n", 1, 5},
      {"23 numbers", 0, numbers(20) + " 1 0 40\n", 0, 40},
      {"24 numbers", 0, numbers(20) + " 1 0 41 99\n", 0, 41},
      {"25 numbers", 0, numbers(20) + " 1 0 42 99 98\n", 0, 42},
      {"10 numbers", 0, numbers(10) + "\n", 1, 5},
      // A trailing blank reads the missing numbers as zeros, as in every list.
      {"10 numbers and a blank", 0, numbers(10) + " ", 0, 0},
      {"empty", 0, "", 1, 5},
      {"line end", 0, "\n", 1, 5},
      {"state 5", 0, "5 " + numbers(19) + " 1 0 43\n", 1, 5},
      {"state -1", 0, numbers(19) + " -1 1 0 43\n", 1, 5},
      {"fighter 2 of 2", 2, numbers(20) + " 1 0 44\n", 1, 5},
      {"fighter -1", -1, numbers(20) + " 1 0 44\n", 1, 5},
      // The 1024th character ends the seventh number: the rest is never read.
      {"past 1024 characters", 0, std::string(1011, ' ') + numbers(20) + " 1 0 45\n", 1, 5},
      {"hexadecimal is not read", 0, numbers(20) + " 1 0 0x10\n", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(apply_rtghost_line(0, good.c_str()), 0);
    const Player before = players[0];
    EXPECT_EQ(apply_rtghost_line(c.fighter, c.text.c_str()), c.result);
    EXPECT_EQ(players[0].rtghost_frame, c.frame);
    if (c.result != 0) {
      EXPECT_EQ(memcmp(before.rtghost_move, players[0].rtghost_move, sizeof before.rtghost_move), 0);
      EXPECT_EQ(memcmp(before.rtghost_grip, players[0].rtghost_grip, sizeof before.rtghost_grip), 0);
    }
  }
  EXPECT_EQ(apply_rtghost_line(0, nullptr), 1);
  get_game_state()->num_players = 1;
  EXPECT_EQ(apply_rtghost_line(1, good.c_str()), 1);
}

TEST_F(GhostPreviewTest, RtghostLineFormatAndRoundTrip) {
  int states[NUM_JOINTS];
  for (int j = 0; j < NUM_JOINTS; j++) states[j] = j % 5;
  char line[RTGHOST_LINE_SIZE];
  const int length = format_rtghost_line(line, sizeof line, 1, states, 1, 0, 37);
  const char *expected = "RTGHOST 1;0 1 2 3 4 0 1 2 3 4 0 1 2 3 4 0 1 2 3 4 1 0 37\n";
  EXPECT_STREQ(line, expected);
  EXPECT_EQ(length, static_cast<int>(strlen(expected)));

  // Exactly the room it needs, and one byte less.
  char tight[64];
  EXPECT_EQ(format_rtghost_line(tight, length + 1, 1, states, 1, 0, 37), length);
  EXPECT_STREQ(tight, expected);
  EXPECT_EQ(format_rtghost_line(tight, length, 1, states, 1, 0, 37), -1);
  EXPECT_STREQ(tight, "");

  // The longest line fits the documented size.
  int extreme[NUM_JOINTS];
  for (int &s : extreme) s = INT_MIN;
  EXPECT_EQ(format_rtghost_line(line, sizeof line, INT_MIN, extreme, INT_MIN, INT_MIN, INT_MIN), 296);

  // The payload after "RTGHOST %i;" reads back into the same values.
  format_rtghost_line(line, sizeof line, 0, states, 1, 0, 37);
  ASSERT_EQ(apply_rtghost_line(0, strchr(line, ';') + 1), 0);
  EXPECT_EQ(memcmp(players[0].rtghost_move, states, sizeof states), 0);
  EXPECT_EQ(players[0].rtghost_frame, 37);

  // The test line: states 0..3, grips 1 and 2, the current frame.
  get_game_state()->match_frame = 812;
  ASSERT_GT(format_test_rtghost_line(1, line), 0);
  EXPECT_EQ(strncmp(line, "RTGHOST 1;", 10), 0);
  const std::string text = line;
  EXPECT_EQ(text.substr(text.size() - 9), " 1 2 812\n");
  ASSERT_EQ(apply_rtghost_line(1, strchr(line, ';') + 1), 0);
  for (int j = 0; j < NUM_JOINTS; j++) {
    EXPECT_GE(players[1].rtghost_move[j], 0);
    EXPECT_LE(players[1].rtghost_move[j], 3);
  }
}

// A spectator's preview runs on the moves of the player's last RTGHOST line for
// the current frame, and is rebuilt with newer ones only once the shown track ends.
TEST_F(GhostPreviewTest, SpectatorPreviewFollowsRealTimeMoves) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  ls->own_fighter = -1;
  ls->selected_player = -1;
  std::string payload;
  for (int j = 0; j < NUM_JOINTS; j++) payload += "2 ";
  payload += "1 1 " + std::to_string(gs->match_frame) + "\n";
  ASSERT_EQ(apply_rtghost_line(0, payload.c_str()), 0);

  start_ghost_preview_all();
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(players[2].joint_move[j], MOTOR_BACK) << j;
  simulate_track();
  ASSERT_EQ(ghost_track_complete, 1);

  payload.clear();
  for (int j = 0; j < NUM_JOINTS; j++) payload += "4 ";
  payload += "0 0 " + std::to_string(gs->match_frame) + "\n";
  ASSERT_EQ(apply_rtghost_line(0, payload.c_str()), 0);
  mark_rt_ghost_dirty();
  for (int pass = 0; pass < 97; pass++) advance_ghost_counter();
  EXPECT_EQ(ghost_track_complete, 1);
  EXPECT_EQ(gs->ghost_counter, 97.0f);
  advance_ghost_counter();  // the end of the shown track
  EXPECT_EQ(ghost_track_complete, 0);
  EXPECT_EQ(gs->ghost_counter, 0.0f);
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(players[2].joint_move[j], MOTOR_RELAX) << j;
  EXPECT_EQ(players[2].grip_pending[0], GRIP_RELEASE);
}
