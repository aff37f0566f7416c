// Recorded frames: the recorder, playback of a record, rewinding choices, the
// store's limits and records that come from a replay file.
#include <cmath>
#include <cstring>
#include <string>

#include "sim/world_writes.h"
#include "sim/blood.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/world.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// The hook takes no arguments, so the count lives at file level. SetUp zeroes it; otherwise shouts
// counted by an earlier test in the same process would carry over.
int shout_sounds;
void count_shout_sound() { shout_sounds++; }

// One fighter's motion in two records: positions and velocities bit for bit. The
// physics engine normalises every quaternion it is given, and normalising is not
// exact on an already normalised quaternion, so orientations may differ in the
// last bit of a component.
bool same_motion(const RecordedFrame &a, const RecordedFrame &b, int i) {
  for (int k = 0; k < NUM_BODIES; k++) {
    for (int c = 0; c < 4; c++) {
      // Components of a unit quaternion lie between -1 and 1, where doubles are at most about
      // 1.1e-16 apart, so 1e-15 leaves room for several last-bit steps but not for a real turn.
      if (std::fabs(a.quat[i][k][c] - b.quat[i][k][c]) > 1e-15) return false;
    }
  }
  // sizeof a.pos[i] is one fighter's whole row, so one call covers all its bodies. Comparing bytes
  // is stricter than ==: 0.0 and -0.0 count as different.
  return memcmp(a.pos[i], b.pos[i], sizeof a.pos[i]) == 0 &&
         memcmp(a.angvel[i], b.angvel[i], sizeof a.angvel[i]) == 0 &&
         memcmp(a.linvel[i], b.linvel[i], sizeof a.linvel[i]) == 0;
}

// The flag is left unset, in contrast to the FLAG_STATIC box in build_world_with_objects; that is
// what makes the sphere one of the objects the recorder stores.
void set_movable_sphere(EnvObjectDef *o, double x, double y) {
  DefinitionWriter::copy(o, EnvObjectDef{.defined = 1,
                                         .shape = SHAPE_SPHERE,
                                         .pos = {x, y, 2},
                                         .sides = {0.1},
                                         .mass = 1,
                                         .visible = 1});
}

}  // namespace

// Each test starts at match frame 30 with two players, cleared recorded frames and replay mode
// off. rec_ is a record outside the store, passed to record_frame directly; tests that need
// playback write to slots through get_recorded_frame instead. The event hooks are global, so kept_
// holds the table while a test replaces an entry.
class RecordingTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The table is kept before the counting hook goes in. In the other order TearDown would put
    // the counting hook back for later tests.
    kept_.keep(sim_events);
    shout_sounds = 0;
    sim_events.play_shout_sound = count_shout_sound;
    GameState *gs = get_game_state();
    gs->num_players = 2;
    // An empty slot reads as frame 0, so a match frame other than 0 stops empty slots from looking
    // due.
    gs->match_frame = 30;
    gs->game_over = 0;
    clear_recorded_frames(0);
    get_local_state()->replay_mode = 0;
    // The cast to void pointer marks the raw overwrite as intended; compilers may warn about
    // memset on a class type without it.
    memset(static_cast<void *>(&rec_), 0, sizeof rec_);
  }
  void TearDown() override { kept_.restore(); }

  // Lets the fighters move: a spin and a push on every body, then a few steps.
  static void move_fighters(double push) {
    // A push of 3 gives each body the angular velocity (3, -3, 1.5) and the linear velocity (0.6,
    // 3, 0). Different pushes therefore lead to different motion, which the tests use to move
    // fighters away from a recorded state.
    for (int i = 0; i < MAX_FIGHTERS; i++) {
      for (dBodyID body : players[i].body) {
        dBodySetAngularVel(body, push, -push, 0.5 * push);
        dBodySetLinearVel(body, 0.2 * push, push, 0);
      }
    }
    // Setting velocities alone would leave positions and orientations as they were. Five steps of
    // 0.006, 0.03 of simulated time, let those change too.
    for (int k = 0; k < 5; k++) dWorldStep(get_world(), 0.006);
  }

  // A world with one static box first, then `movable` spheres.
  void build_world_with_objects(int movable) {
    // Starting from the default definition keeps everything but the objects as in the ordinary
    // world. def_ is a member, so it lives as long as the test that uses the world built from it.
    DefinitionWriter::copy(&def_, *get_default_world_def());
    DefinitionWriter::copy(&def_.objects[0], EnvObjectDef{.defined = 1,
                                                         .shape = SHAPE_BOX,
                                                         .flag = FLAG_STATIC,
                                                         .pos = {0, 0, 0.5},
                                                         .sides = {0.5, 0.5, 0.5},
                                                         .mass = 1});
    // Sphere k stands at x = k and y = 5 + 0.5 * k, so sphere 3 is at (3, 6.5). No two share a
    // place, which exposes a swapped slot, and no y is 0, which is what an unused slot holds.
    for (int k = 0; k < movable; k++) set_movable_sphere(&def_.objects[k + 1], k, 5 + 0.5 * k);
    destroy_world();
    init_world(&def_);
    reset_env_objects();  // objects take their defined places at a match start
  }

  // ODE returns a pointer to the body's own position, so the values follow later moves. Copy them
  // if the old place is needed after a step or a playback.
  static const dReal *object_pos(int i) { return dBodyGetPosition(get_env_object(i)->body); }

  RecordedFrame rec_;
  WorldDef def_;
  HookTables kept_;
};

TEST_F(RecordingTest, AFrameWithoutChoicesIsNotStored) {
  EXPECT_EQ(record_frame(0, &rec_), 0);
  EXPECT_EQ(rec_.count[0], 0);
  EXPECT_EQ(rec_.count[1], 0);
  EXPECT_EQ(rec_.env_present, 0);

  // record_next_frame returns 0 here although nothing was stored, the same value as for a stored
  // frame. Only record_index tells the two apart; a return of 1 means the store is full.
  EXPECT_EQ(record_next_frame(0), 0);
  EXPECT_EQ(get_game_state()->record_index, 0);
}

TEST_F(RecordingTest, AKeyframeStoresEveryBodyWithCountOne) {
  players[0].injury = 4.5f;
  players[1].score = 4.5f;
  // The argument 1 asks for a keyframe, which is stored even without choices. The result is 1 in
  // total, not the sum of the two per-fighter counts of 1.
  EXPECT_EQ(record_frame(1, &rec_), 1);
  EXPECT_EQ(rec_.frame, 30);
  EXPECT_EQ(rec_.env_present, 1);
  EXPECT_FLOAT_EQ(rec_.injury[0], 4.5f);
  EXPECT_FLOAT_EQ(rec_.score[1], 4.5f);
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    EXPECT_EQ(rec_.count[i], 1);
    EXPECT_EQ(rec_.flags[i], REC_QAT | REC_LINVEL | REC_ANGVEL | REC_POS);
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *pos = dBodyGetPosition(players[i].body[b]);
      const dReal *q = dBodyGetQuaternion(players[i].body[b]);
      EXPECT_EQ(rec_.pos[i][b][2], pos[2]);
      EXPECT_EQ(rec_.quat[i][b][0], q[0]);
    }
  }

  // With an empty store the keyframe goes to slot 0 and record_index moves on to 1, the slot for
  // the next record.
  EXPECT_EQ(record_next_frame(1), 0);
  EXPECT_EQ(get_game_state()->record_index, 1);
  EXPECT_EQ(get_recorded_frame(0)->count[1], 1);
}

TEST_F(RecordingTest, ChoicesShoutsAndBreaksAreTheItems) {
  Player *p0 = &players[0];
  Player *p1 = &players[1];
  p0->joint_move[JOINT_NECK] = MOTOR_FWD;
  p0->joint_move[JOINT_L_KNEE] = MOTOR_RELAX;
  strcpy(p0->emote.text, "hello there");
  p0->emote.pending = 1;
  p1->grip_pending[0] = 1;  // l_hand grabs
  p1->joint_state[JOINT_R_HIP].break_event = 1;
  p1->joint_state[JOINT_ABS].break_event = 2;

  // Six items: two joint choices and a shout for fighter 0, one grip and two breaks for fighter 1.
  // No keyframe was asked for, so nothing is added to that sum.
  EXPECT_EQ(record_frame(0, &rec_), 6);
  EXPECT_EQ(rec_.count[0], 3);
  EXPECT_EQ(rec_.count[1], 3);
  EXPECT_EQ(rec_.joint_state[0][JOINT_NECK], MOTOR_FWD);
  EXPECT_EQ(rec_.joint_state[0][JOINT_L_KNEE], MOTOR_RELAX);
  EXPECT_EQ(rec_.joint_state[0][JOINT_CHEST], 0);
  EXPECT_STREQ(rec_.emote[0], "hello there");
  EXPECT_EQ(rec_.grip_l[1], 1);
  EXPECT_EQ(rec_.grip_r[1], 0);
  EXPECT_EQ(rec_.break_event[1][JOINT_R_HIP], 1);
  EXPECT_EQ(rec_.break_event[1][JOINT_ABS], 2);
  // 0xf is the four motion bits together, the same set a keyframe carries. One item is enough to
  // make the recorder store motion, and the further bits tell what else the record holds: here a
  // shout for fighter 0 and both kinds of break for fighter 1.
  EXPECT_EQ(rec_.flags[0], 0xf | REC_EMOTE);
  EXPECT_EQ(rec_.flags[1], 0xf | REC_CRUSH | REC_FRACT);
  // The objects are stored with any frame that is kept, not just with keyframes.
  EXPECT_EQ(rec_.env_present, 1);
  // The shout and the break events are consumed; the choices stay for the frame step.
  EXPECT_EQ(p0->emote.pending, 0);
  EXPECT_EQ(p1->joint_state[JOINT_R_HIP].break_event, 0);
  EXPECT_EQ(p0->joint_move[JOINT_NECK], MOTOR_FWD);
}

TEST_F(RecordingTest, RecordsLeftOutOfRecordingAddNothing) {
  players[1].not_recorded = 1;  // as in a one-fighter game, where record 1 is a ghost
  players[1].joint_move[JOINT_NECK] = MOTOR_FWD;
  EXPECT_EQ(record_frame(0, &rec_), 0);
  // The result is still 1 because fighter 0 is recorded. Fighter 1 contributes neither its choice
  // nor its motion, hence the flags of 0 below.
  EXPECT_EQ(record_frame(1, &rec_), 1);
  EXPECT_EQ(rec_.flags[1], 0);
  EXPECT_EQ(rec_.joint_state[1][JOINT_NECK], 0);
}

TEST_F(RecordingTest, AReusedRecordKeepsNothingOfItsEarlierFrame) {
  players[0].emote.pending = 1;
  strcpy(players[0].emote.text, "old");
  players[1].grip_pending[1] = 2;
  players[1].joint_state[JOINT_NECK].break_event = 1;
  // Three items, the shout, the grip and the break, plus 1 for the keyframe make 4.
  ASSERT_EQ(record_frame(1, &turn_snapshot), 4);
  // Recording consumes the shout and the break but leaves a grip choice in place, so the test has
  // to clear it by hand. Otherwise the second call would count it again and return 2.
  players[1].grip_pending[1] = 0;
  EXPECT_EQ(record_frame(1, &turn_snapshot), 1);
  EXPECT_EQ(turn_snapshot.flags[0], 0xf);
  EXPECT_EQ(turn_snapshot.flags[1], 0xf);
  EXPECT_EQ(turn_snapshot.emote[0][0], '\0');
  EXPECT_EQ(turn_snapshot.grip_r[1], 0);
  EXPECT_EQ(turn_snapshot.break_event[1][JOINT_NECK], 0);
}

TEST_F(RecordingTest, RecordThenApplyPutsAFighterBack) {
  move_fighters(3.0);
  ASSERT_EQ(record_frame(1, &rec_), 1);
  move_fighters(-7.0);
  RecordedFrame moved;
  record_frame(1, &moved);
  // Guards the test itself: if the second push had not changed fighter 0, the comparison after the
  // restore would prove nothing.
  ASSERT_FALSE(same_motion(rec_, moved, 0));

  EXPECT_EQ(apply_record_to_fighter(0, &rec_), 0);
  RecordedFrame back;
  record_frame(1, &back);
  EXPECT_TRUE(same_motion(rec_, back, 0));
  // Compared with moved, not with rec_: fighter 1 must keep the state it had just before the
  // record was applied to fighter 0.
  EXPECT_TRUE(same_motion(moved, back, 1));  // the other fighter is left alone
}

TEST_F(RecordingTest, ApplyToFighterRefusesRecordsThatAreNotRecorded) {
  EXPECT_EQ(apply_record_to_fighter(-1, &rec_), 1);
  // Slots from 2 on are ghosts and have no part in a record, so an index that is valid for players
  // can still be refused here.
  EXPECT_EQ(apply_record_to_fighter(2, &rec_), 1);  // a ghost copy
  EXPECT_EQ(apply_record_to_fighter(0, nullptr), 1);
}

TEST_F(RecordingTest, PlaybackAppliesARecordOnlyAtItsFrame) {
  move_fighters(2.0);
  RecordedFrame *rec = get_recorded_frame(0);
  // Written straight into slot 0, past record_next_frame, so that the choices and the shout can be
  // added by hand below. The frame number stored is the match frame, 30.
  ASSERT_EQ(record_frame(1, rec), 1);
  rec->joint_state[1][JOINT_L_HIP] = MOTOR_HOLD;
  rec->grip_r[0] = 1;
  rec->flags[1] |= REC_EMOTE;
  strcpy(rec->emote[1], "again!");
  move_fighters(-4.0);

  GameState *gs = get_game_state();
  // A return of 1 means nothing was due. The index must stay where it is, or the record for frame
  // 30 would be skipped before its frame comes.
  EXPECT_EQ(replay_step(29), 1);
  EXPECT_EQ(gs->replay_index, 0);
  EXPECT_EQ(players[1].joint_move[JOINT_L_HIP], 0);

  // Fixes the clock for the shout: shown for 5000 ms from tick 1000, its deadline is 6000.
  get_local_state()->frame_tick = 1000;
  // The record's frame matches, so it is applied and replay_index moves to the next slot. Choices
  // land in joint_move and grip_pending, where the frame step expects them, and motion goes to the
  // bodies.
  EXPECT_EQ(replay_step(30), 0);
  EXPECT_EQ(gs->replay_index, 1);
  EXPECT_EQ(players[1].joint_move[JOINT_L_HIP], MOTOR_HOLD);
  EXPECT_EQ(players[0].grip_pending[1], 1);
  EXPECT_EQ(players[0].grip_pending[0], 0);
  EXPECT_STREQ(players[1].emote.text, "again!");
  EXPECT_EQ(players[1].emote.deadline, 6000);
  EXPECT_EQ(players[1].emote.display_ms, 5000);
  EXPECT_EQ(players[1].emote.colour, players[1].colour_index);
  EXPECT_EQ(players[1].emote.frame, 30);
  EXPECT_EQ(players[1].emote.pending, 1);
  EXPECT_EQ(shout_sounds, 1);
  RecordedFrame now;
  record_frame(1, &now);
  EXPECT_TRUE(same_motion(*rec, now, 0));
  EXPECT_TRUE(same_motion(*rec, now, 1));

  // The next slot is empty and belongs to frame 0: nothing is due at frame 31.
  EXPECT_EQ(replay_step(31), 1);
}

TEST_F(RecordingTest, PlaybackRepeatsBreaksOnIntactJointsOnly) {
  RecordedFrame *rec = get_recorded_frame(0);
  rec->frame = 30;
  rec->break_event[0][JOINT_R_ELBOW] = 1;
  rec->break_event[0][JOINT_L_KNEE] = 2;
  rec->break_event[1][JOINT_NECK] = 1;
  // Set directly, without an event, so that event_count stays 0 unless playback wrongly breaks the
  // joint again.
  players[1].joint_state[JOINT_NECK].break_state = 2;  // already fractured

  EXPECT_EQ(replay_apply_frame(30, 0), 0);
  EXPECT_EQ(players[0].joint_state[JOINT_R_ELBOW].break_state, 1);
  // A break value of 1 takes the joint off its bodies, and ODE then reports no body for it. The
  // value 2 in the knee sets the break state and also counts as an event, which gives the two
  // events below.
  EXPECT_EQ(dJointGetBody(players[0].joint[JOINT_R_ELBOW], 0), nullptr);
  EXPECT_EQ(players[0].joint_state[JOINT_L_KNEE].break_state, 2);
  EXPECT_EQ(players[0].event_count, 2);
  EXPECT_EQ(players[1].joint_state[JOINT_NECK].break_state, 2);
  EXPECT_EQ(players[1].event_count, 0);
  // The record asks for a detaching break on the neck, but the joint is already broken, so it
  // stays attached in its old state.
  EXPECT_NE(dJointGetBody(players[1].joint[JOINT_NECK], 0), nullptr);
}

TEST_F(RecordingTest, RewindingRestoresChoicesAndBreaksWithoutBloodPointsOrSound) {
  GameState *gs = get_game_state();
  // The rewind call takes only a frame number and finds its record through replay_index, so the
  // index has to name the slot prepared here.
  gs->replay_index = 3;
  RecordedFrame *rec = get_recorded_frame(3);
  rec->frame = 30;
  rec->joint_state[0][JOINT_NECK] = MOTOR_BACK;
  rec->grip_l[1] = 2;
  rec->break_event[0][JOINT_R_KNEE] = 1;
  rec->break_event[1][JOINT_L_ELBOW] = 2;
  // The positions in this cleared slot are zero. If rewinding applied them, the head would drop to
  // height 0 and the check against before_z would fail.
  rec->flags[0] = 0xf;  // motion in the record is left to the replay cache
  const dReal before_z = dBodyGetPosition(players[0].body[BODY_HEAD])[2];
  const int drops_before = blood_ring_index;
  const float injury = players[0].injury;
  const float score = players[0].score;
  // Gives the motors a limit other than 0, so that the zero expected after the rewind can come
  // only from the rewind.
  for (dJointID hinge : players[0].joint) dJointSetHingeParam(hinge, dParamFMax, 5);

  replay_apply_joint_states(29);
  EXPECT_EQ(players[0].joint_move[JOINT_NECK], 0);

  replay_apply_joint_states(30);
  EXPECT_EQ(players[0].joint_move[JOINT_NECK], MOTOR_BACK);
  EXPECT_EQ(players[1].grip_pending[0], 2);
  const JointState &knee = players[0].joint_state[JOINT_R_KNEE];
  EXPECT_EQ(knee.break_state, 1);
  // The event is raised again along with the state, while points, sound and event_count stay
  // untouched, as the checks below show.
  EXPECT_EQ(knee.break_event, 1);
  EXPECT_FLOAT_EQ(knee.bleed, 30);
  EXPECT_EQ(dJointGetBody(players[0].joint[JOINT_R_KNEE], 0), nullptr);
  const JointDef &def = joint_definition_table[JOINT_R_KNEE];
  EXPECT_EQ(dGeomGetCollideBits(players[0].geom[def.body_a]), MASK_DETACHED);
  EXPECT_EQ(dGeomGetCollideBits(players[0].geom[def.body_b]), MASK_DETACHED);
  EXPECT_EQ(dGeomGetCollideBits(players[0].joint_geom[JOINT_R_KNEE]), MASK_DETACHED);
  for (dJointID hinge : players[0].joint) EXPECT_EQ(dJointGetHingeParam(hinge, dParamFMax), 0);
  EXPECT_EQ(players[1].joint_state[JOINT_L_ELBOW].break_state, 2);
  EXPECT_EQ(blood_ring_index, drops_before);
  EXPECT_EQ(players[0].injury, injury);
  EXPECT_EQ(players[0].score, score);
  EXPECT_EQ(players[0].event_sound, 0);
  EXPECT_EQ(players[0].event_count, 0);
  EXPECT_EQ(dBodyGetPosition(players[0].body[BODY_HEAD])[2], before_z);
  // In contrast to replay_step, the rewind leaves the index on the slot it has read.
  EXPECT_EQ(gs->replay_index, 3);
}

TEST_F(RecordingTest, BadValuesFromAReplayMeanNone) {
  RecordedFrame *rec = get_recorded_frame(0);
  rec->frame = 30;
  // Motor choices run from 0 to 4, so -1 and 5 lie just outside the range and the others further
  // off.
  const int joint_values[] = {-1, 5, 7, 1 << 30};
  for (int k = 0; k < 4; k++) rec->joint_state[0][k] = joint_values[k];
  rec->joint_state[0][4] = MOTOR_RELAX;
  rec->grip_l[0] = 3;
  rec->grip_r[0] = -2;
  // Only 1 and 2 are breaks; 3 is the first value above them.
  const int break_values[] = {-1, 3, 9, -100000};
  for (int k = 0; k < 4; k++) rec->break_event[1][k] = break_values[k];
  // A shout that fills its whole slot without a terminator.
  memset(rec->emote[1], 'x', sizeof rec->emote[1]);
  rec->flags[1] = REC_EMOTE;
  // The choices and the grip start out set. A reader that merely skipped a bad value would leave
  // the old choice in force; the test demands none instead.
  for (int k = 0; k < NUM_JOINTS; k++) players[0].joint_move[k] = MOTOR_FWD;
  players[0].grip_pending[0] = 1;

  EXPECT_EQ(replay_apply_frame(30, 0), 0);
  for (int k = 0; k < 4; k++) EXPECT_EQ(players[0].joint_move[k], 0) << joint_values[k];
  EXPECT_EQ(players[0].joint_move[4], MOTOR_RELAX);
  EXPECT_EQ(players[0].grip_pending[0], 0);
  EXPECT_EQ(players[0].grip_pending[1], 0);
  for (int k = 0; k < 4; k++) EXPECT_EQ(players[1].joint_state[k].break_state, 0) << break_values[k];
  EXPECT_EQ(players[1].event_count, 0);
  // The text is cut to one less than its buffer so that the terminator fits.
  EXPECT_EQ(strlen(players[1].emote.text), sizeof players[1].emote.text - 1);

  // The rewind path reads the same record and trusts it no more.
  get_game_state()->replay_index = 0;
  // Playback has just cleared this grip, so it is set again; otherwise the check after the rewind
  // would pass without any work done.
  players[0].grip_pending[0] = 1;
  replay_apply_joint_states(30);
  EXPECT_EQ(players[0].grip_pending[0], 0);
  EXPECT_EQ(players[0].joint_move[1], 0);
  for (int k = 0; k < 4; k++) EXPECT_EQ(players[1].joint_state[k].break_state, 0);
}

TEST_F(RecordingTest, PlayIndexesOutsideTheStoreAreNeverDue) {
  GameState *gs = get_game_state();
  // The store has 4096 slots, and 4095 is the last one. It must still play, while 4096 and -1 must
  // not.
  get_recorded_frame(4095)->frame = 30;
  get_recorded_frame(4095)->joint_state[0][JOINT_NECK] = MOTOR_HOLD;
  EXPECT_EQ(replay_apply_frame(30, 4095), 0);
  EXPECT_EQ(players[0].joint_move[JOINT_NECK], MOTOR_HOLD);

  gs->replay_index = 4095;
  EXPECT_EQ(replay_step(30), 0);
  EXPECT_EQ(gs->replay_index, 4096);
  // Index 4096 is one past the end. It names no record, so nothing is due and the index does not
  // grow further.
  EXPECT_EQ(replay_step(30), 1);
  EXPECT_EQ(gs->replay_index, 4096);
  EXPECT_EQ(frame_is_empty(), 1);
  replay_apply_joint_states(0);
  // Frame 0 is what an empty slot holds, so the frame number would not rule out a match; only the
  // check of the index can refuse these calls.
  EXPECT_EQ(replay_apply_frame(0, 4096), 1);
  EXPECT_EQ(replay_apply_frame(0, -1), 1);
}

TEST_F(RecordingTest, AFullStoreStopsRecordingWithOneNoticePerGame) {
  GameState *gs = get_game_state();
  gs->record_index = 4095;
  EXPECT_EQ(record_next_frame(1), 0);
  EXPECT_EQ(gs->record_index, 4096);
  EXPECT_EQ(get_recorded_frame(4095)->frame, 30);

  testing::internal::CaptureStderr();
  // Two refused frames fall within one capture, and the exact comparison below allows a single
  // notice between them. Each call still returns 1, so callers learn of every lost frame.
  EXPECT_EQ(record_next_frame(1), 1);
  gs->match_frame = 31;
  EXPECT_EQ(record_next_frame(1), 1);
  std::string notices = testing::internal::GetCapturedStderr();
  EXPECT_EQ(notices, "recording: all 4096 recorded frames are used; later frames are not recorded\n");
  EXPECT_EQ(gs->record_index, 4096);

  // The next game (its first frame) may warn again.
  gs->match_frame = 0;
  testing::internal::CaptureStderr();
  record_next_frame(1);
  notices = testing::internal::GetCapturedStderr();
  EXPECT_NE(notices.find("recorded frames are used"), std::string::npos);
}

TEST_F(RecordingTest, MovableObjectsAreRecordedInOrderUpToSixteen) {
  // One below the limit of 16, the limit itself and one above it; only the last may print.
  struct Case {
    int movable;
    bool notice;
  } cases[] = {{15, false}, {16, false}, {17, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.movable);
    build_world_with_objects(c.movable);
    // The notice is given once per game, and frame 0 starts a new game. Without this a notice in
    // an earlier case could silence a later one.
    get_game_state()->match_frame = 0;  // a new game
    testing::internal::CaptureStderr();
    ASSERT_EQ(record_frame(1, &rec_), 1);
    get_game_state()->match_frame = 1;
    // This second record must not repeat the notice. It also leaves rec_ with frame 1, which the
    // playback further down asks for.
    record_frame(1, &rec_);
    const std::string notices = testing::internal::GetCapturedStderr();
    if (c.notice) {
      EXPECT_EQ(notices, "recording: 17 movable objects, only the first 16 are recorded\n");
    } else {
      EXPECT_EQ(notices, "");
    }
    EXPECT_EQ(rec_.env_present, 1);
    const int recorded = c.movable < RECORDED_ENV_OBJECTS ? c.movable : RECORDED_ENV_OBJECTS;
    for (int k = 0; k < recorded; k++) {
      // The static box 0 takes no slot: slot k is object k + 1.
      EXPECT_EQ(rec_.env_pos[k][0], object_pos(k + 1)[0]) << k;
      EXPECT_EQ(rec_.env_pos[k][1], object_pos(k + 1)[1]) << k;
      EXPECT_EQ(rec_.env_quat[k][0], 1.0) << k;
    }
    // The spheres all have y of at least 5, so a 0 here shows that the slot was not filled.
    for (int k = recorded; k < RECORDED_ENV_OBJECTS; k++) EXPECT_EQ(rec_.env_pos[k][1], 0) << k;

    // Playback moves the recorded objects back and leaves the others to the physics.
    for (int k = 1; k <= c.movable; k++) dBodySetPosition(get_env_object(k)->body, 9, 9, 9);
    *get_recorded_frame(0) = rec_;
    ASSERT_EQ(replay_apply_frame(1, 0), 0);
    for (int k = 0; k < recorded; k++) EXPECT_EQ(object_pos(k + 1)[1], 5 + 0.5 * k) << k;
    // Object 17 was defined at y = 13 and then moved to 9. It has no slot, so playback must leave
    // it at 9.
    if (c.movable > RECORDED_ENV_OBJECTS) {
      EXPECT_EQ(object_pos(17)[1], 9);
    }
    EXPECT_EQ(dBodyGetPosition(players[0].body[0])[1], rec_.pos[0][0][1]);
  }
}

TEST_F(RecordingTest, SetFrameRestoresOnlyTheMatchingSnapshot) {
  move_fighters(1.0);
  get_game_state()->match_frame = 40;
  ASSERT_EQ(record_frame(1, &turn_snapshot), 1);
  move_fighters(5.0);
  RecordedFrame moved;
  record_frame(1, &moved);

  // The snapshot belongs to frame 40. For frame 41 only the two counters move, and the bodies keep
  // their present motion.
  set_frame(41);
  GameState *gs = get_game_state();
  EXPECT_EQ(gs->match_frame, 41);
  EXPECT_EQ(gs->replay_index, 41);
  RecordedFrame now;
  record_frame(1, &now);
  EXPECT_TRUE(same_motion(moved, now, 0));

  set_frame(40);
  EXPECT_EQ(gs->match_frame, 40);
  EXPECT_EQ(gs->replay_index, 40);
  record_frame(1, &now);
  EXPECT_TRUE(same_motion(turn_snapshot, now, 0));
  EXPECT_TRUE(same_motion(turn_snapshot, now, 1));
}

TEST_F(RecordingTest, ResetRecordingEmptiesTheStoreAndTheCounters) {
  GameState *gs = get_game_state();
  // Marking the first and the last slot catches a reset that stops short at either end of the
  // store.
  get_recorded_frame(4095)->frame = 12;
  get_recorded_frame(0)->count[0] = 1;
  gs->record_index = 20;
  gs->replay_index = 7;
  get_local_state()->replay_mode = 1;
  reset_recording();
  EXPECT_EQ(get_recorded_frame(4095)->frame, 0);
  EXPECT_EQ(get_recorded_frame(0)->count[0], 0);
  EXPECT_EQ(gs->record_index, 0);
  EXPECT_EQ(gs->replay_index, 0);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(get_local_state()->replay_mode, 0);
}

TEST_F(RecordingTest, FrameIsEmptyLooksAtBothFighters) {
  GameState *gs = get_game_state();
  gs->replay_index = 5;
  EXPECT_EQ(frame_is_empty(), 1);
  // Only the second fighter has an item, so a check that looked at the first count alone would
  // still call the frame empty.
  get_recorded_frame(5)->count[1] = 2;
  EXPECT_EQ(frame_is_empty(), 0);
  gs->replay_index = -1;
  EXPECT_EQ(frame_is_empty(), 1);
}
