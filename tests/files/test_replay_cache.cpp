// The replay frame cache, its restore and blend, and the sound and speech tracks of
// cached playback.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "files/replay_cache.h"
#include "files/replay_tracks.h"
#include "options/options.h"
#include "sim/rules.h"
#include "sim/blood.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/mem.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// Records of what the cache reports through its event hooks. Only the x of a landed stain is kept,
// which is enough to tell stains apart because a test gives each one its own x, such as 5, 8 and
// 12.
struct Stain {
  float x;
};
std::vector<Stain> stains;
int trigger_sounds;

void clear_stains() { stains.clear(); }
void add_stain(const float pos[3], const float *, const float *, const float *, float) {
  stains.push_back({pos[0]});
}
void trigger_sound(int) { trigger_sounds++; }

class ReplayCacheTest : public SimTest {
 protected:
  // The hook tables are handed to kept_ before any entry is replaced, so that TearDown can put the
  // earlier hooks back. The cache option is set before the block is allocated, and a failed
  // allocation stops the test here rather than at a null frame later.
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events);
    kept_.keep_and_clear(replay_cache_events);
    set_option(OPTION_REPLAYCACHE, 1);
    set_option(OPTION_BLOODSTAINREMOVE, 0);
    replay_cache_events.clear_floor_stains = clear_stains;
    sim_events.stain_landed = add_stain;
    sim_events.play_trigger_sound = trigger_sound;
    stains.clear();
    reset_playback_state();
    trigger_sounds = 0;
    alloc_replay_cache();
    ASSERT_NE(replay_cache_frame(0), nullptr);
    clear_replay_cache();
  }
  // Runs after every test of the fixture, including those that made no track or have already
  // released the cache, so each free must accept having nothing to free.
  void TearDown() override {
    free_replay_cache();
    free_sound_events();
    free_speech_track();
    kept_.restore();
    reset_playback_state();
    reset_options();
  }
  // Marks frames 0..last used, each with its own head position.
  static void fill_frames(int last) {
    // The range includes last, so fill_frames(20) marks 21 frames. The head's x equals the frame
    // number, which lets a blend be read off directly: halfway between frames 10 and 11 gives
    // 10.5.
    for (int n = 0; n <= last; n++) {
      ReplayCacheFrame *f = replay_cache_frame(n);
      f->used = 1;
      f->body_poses[0][BODY_HEAD].position[0] = static_cast<float>(n);
      // Entries 0, 5 and 10 are the diagonal of ODE's 3x4 matrix, whose every fourth entry is
      // padding. Together they make the identity; a matrix left all zero would not be a rotation.
      f->body_poses[0][BODY_HEAD].rotation[0] = 1;
      f->body_poses[0][BODY_HEAD].rotation[5] = 1;
      f->body_poses[0][BODY_HEAD].rotation[10] = 1;
    }
  }
  static double head_x() { return dGeomGetPosition(players[0].geom[BODY_HEAD])[0]; }

  HookTables kept_;
};

// A clear zeroes only the frames reached since the last one; whatever reached a
// frame (a store, a restore, a caller of replay_cache_frame) must leave it to be
// cleared, and a frame never reached reads as cleared.
TEST_F(ReplayCacheTest, AClearLeavesEveryReachedFrameCleared) {
  ReplayCacheFrame cleared;
  // The expected frame is built from zeroed bytes, not by assigning members, because is_cleared
  // compares with memcmp and would also see differing padding. The ground impacts are the
  // exception to all zero: their frame and fade are -1 when cleared.
  memset(static_cast<void *>(&cleared), 0, sizeof cleared);
  for (GroundImpact &g : cleared.ground_impacts) {
    g.frame = -1;
    g.fade = -1.0f;
  }
  const auto is_cleared = [&cleared](int n) {
    return memcmp(static_cast<const void *>(replay_cache_frame(n)), static_cast<const void *>(&cleared),
                  sizeof cleared) == 0;
  };
  for (int n : {0, 7, 2500, 4197}) EXPECT_TRUE(is_cleared(n)) << n;

  // Frames are reached here by different routes: 0 to 50 through the returned pointer, 60 and 4197
  // by stores and 3000 by a restore. A clear that tracked only the stores would leave some of them
  // dirty.
  fill_frames(50);
  cache_world_frame(60);
  cache_contact_damage(4197, 1, 3, 2.0f, 1.0f);
  restore_cached_frame(3000);  // marks the frame's stains as shown
  // Written straight through the pointer, so no store function learns of the change. Handing out
  // the pointer must itself count as reaching the frame.
  replay_cache_frame(2000)->blood_event_count = 4;
  ASSERT_FALSE(is_cleared(3000));
  clear_replay_cache();
  for (int n : {0, 25, 50, 51, 60, 2000, 2999, 3000, 4196, 4197}) EXPECT_TRUE(is_cleared(n)) << n;
  EXPECT_EQ(last_cached_frame(), 0);
}

TEST_F(ReplayCacheTest, RestoreAfterALiveMatchGivesTheStoredPoses) {
  // Taken after SetUp has allocated the block, so the later comparison shows that stepping and
  // storing 30 frames allocates nothing more.
  const int before = mem_stats(ALLOC_REPLAY_CACHE)->allocations;
  EXPECT_EQ(replay_cache_ready(), 0);
  // One turn long enough for the whole run, whatever rules earlier tests left.
  set_rule("matchframes", "500", get_rules());
  set_rule("turnframes", "100", get_rules());
  start_turn(0);
  std::vector<std::vector<float>> poses;
  // Each pose is read before step_frame() runs, so poses[n] is the state at the start of frame n,
  // and that is what restoring frame n must give back. Both readings are cast to float in the same
  // way, which allows an exact comparison.
  for (int n = 0; n < 30; n++) {
    std::vector<float> pose;
    for (int j = 0; j < NUM_BODIES; j++) {
      const dReal *p = dGeomGetPosition(players[1].geom[j]);
      for (int a = 0; a < 3; a++) pose.push_back(static_cast<float>(p[a]));
    }
    poses.push_back(pose);
    EXPECT_TRUE(step_frame());
  }
  EXPECT_EQ(mem_stats(ALLOC_REPLAY_CACHE)->allocations, before);
  EXPECT_EQ(replay_cache_ready(), 1);
  EXPECT_GE(last_cached_frame(), 29);
  for (int n : {0, 7, 29}) {
    restore_cached_frame(n);
    std::vector<float> pose;
    for (int j = 0; j < NUM_BODIES; j++) {
      const dReal *p = dGeomGetPosition(players[1].geom[j]);
      for (int a = 0; a < 3; a++) pose.push_back(static_cast<float>(p[a]));
    }
    EXPECT_EQ(pose, poses[n]) << n;
  }
}

TEST_F(ReplayCacheTest, BloodEventsStopAtHitCount255) {
  set_blood_amount(0);
  // These landings bring the hit count to 250. In the next loop the first landing makes it 251 and
  // the fifth 255, so five events are stored, in slots 0 to 4, and the other five are refused.
  for (int i = 0; i < 250; i++) blood_drop_landed(0, 0.0);
  ASSERT_EQ(get_blood_hit_count(), 250);
  for (int i = 0; i < 10; i++) {
    blood_drop_landed(i, 0.0);
    cache_blood_event(40, i);
  }
  const ReplayCacheFrame *f = replay_cache_frame(40);
  EXPECT_EQ(f->blood_event_count, 5);
  EXPECT_EQ(f->blood_event_drops[4], 4);
  EXPECT_TRUE(f->has_blood_events);
  EXPECT_EQ(f->used, 0);  // blood alone does not make a frame used
  // At most 256 events a frame, however often the amount is reset.
  for (int i = 0; i < 300; i++) {
    // Resetting the amount before each store keeps the hit count from being the limit, so the 256
    // events of one frame are what stops the loop. The mask keeps the drop number within 0 to 255,
    // as 256 would be refused for its own sake.
    set_blood_amount(0);
    cache_blood_event(41, i & 255);
  }
  EXPECT_EQ(replay_cache_frame(41)->blood_event_count, 256);
}

// The amount a landing is cached with is the whole amount so far, truncated; one
// past the int range (hard landings add up within a frame) is held at its end, and
// a restored frame gives the game that amount back.
TEST_F(ReplayCacheTest, ABloodAmountPastTheIntRangeIsCachedAtItsEnd) {
  // clang-format off
  struct Case { double amount; int cached; };
  // The order matters further down: the last case must be the one cached as 0, and the case at
  // index 1 must be one cached as INT_MAX.
  const Case cases[] = {
    {37.9,    37},
    {2.2e9,   INT_MAX},
    {1e300,   INT_MAX},
    {INFINITY, INT_MAX},
    {-2.2e9,  INT_MIN},
    {NAN,     0},
  };
  // clang-format on
  const int frame = 60;
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amount);
    set_blood_amount(c.amount);
    // The landing itself adds 0.0, so the amount stored with event k is exactly the one set above.
    blood_drop_landed(k, 0.0);
    cache_blood_event(frame, k);
    EXPECT_EQ(replay_cache_frame(frame)->blood_event_amounts[k], c.cached);
    k++;
  }
  ASSERT_EQ(replay_cache_frame(frame)->blood_event_count, k);
  fill_frames(frame + 1);
  restore_cached_frame(frame);
  EXPECT_EQ(get_blood_amount(), 0.0);  // the last landing's, NaN's
  set_blood_amount(0);
  // With the count cut to 2, the last event is index 1, the 2.2e9 case held at INT_MAX. The
  // frame's stains were marked as shown by the first restore, so the mark is taken off to have its
  // events applied again.
  replay_cache_frame(frame)->blood_event_count = 2;
  replay_cache_frame(frame)->stains_shown = false;
  restore_cached_frame(frame);
  EXPECT_EQ(get_blood_amount(), static_cast<double>(INT_MAX));
}

TEST_F(ReplayCacheTest, FrameBoundsAndReadiness) {
  cache_joint_states(0);
  EXPECT_EQ(replay_cache_ready(), 1);
  // The last frame is stored; one above marks the cache unusable until a clear.
  cache_contact_damage(4197, 0, 40, 2.0f, 9.0f);
  EXPECT_EQ(replay_cache_ready(), 1);
  EXPECT_EQ(last_cached_frame(), 4197);
  // One frame past the end turns readiness off for the whole cache, yet what was stored before
  // stays: frame 4197 is still reported.
  cache_contact_damage(4198, 0, 40, 2.0f, 9.0f);
  EXPECT_EQ(replay_cache_ready(), 0);
  EXPECT_EQ(replay_cache_has_frame(4197), 1);
  clear_replay_cache();
  cache_joint_states(0);
  // Merely asking about a frame past the end has the same effect as storing there: the cache was
  // ready after the line above and is not afterwards.
  EXPECT_EQ(replay_cache_has_frame(5000), 0);
  EXPECT_EQ(replay_cache_ready(), 0);
  clear_replay_cache();
  // Only frames 0 and 1 cached: none reported.
  cache_joint_states(0);
  cache_joint_states(1);
  EXPECT_EQ(last_cached_frame(), 0);

  // Out-of-range indices change nothing (and reach no memory outside the block).
  clear_replay_cache();
  cache_joint_states(0);
  // A negative frame is ignored without marking the cache unusable, unlike one past the end. That
  // is why readiness is still 1 after all these calls.
  cache_world_frame(-1);
  cache_contact_damage(-3, 0, 0, 1, 1);
  // Parts run from 0 to 40 and fighters from 0 to 1, so each pair holds the nearest value outside
  // on either side.
  for (int part : {-1, 41}) cache_contact_damage(5, 0, part, 1, 1);
  for (int fighter : {-1, 2}) cache_contact_damage(5, fighter, 0, 1, 1);
  for (int slot : {-1, 256}) cache_blood_event(5, slot);
  const float shape[16] = {};
  cache_blood_stain(5, shape, 256);
  cache_hair_points(5, 2, &shape[0], 3);
  EXPECT_EQ(replay_cache_has_frame(5), 0);
  EXPECT_EQ(replay_cache_frame(5)->blood_event_count, 0);
  EXPECT_EQ(replay_cache_ready(), 1);
  for (int n : {-1, 4198}) restore_cached_frame(n);
  restore_cached_frame_ahead(-5, 0.5);
  // Two contacts of one part in one frame: the damage adds up, 2 + 3 = 5, while the impact of 9
  // gives way to the second one, 4.
  cache_contact_damage(5, 1, 40, 2.0f, 9.0f);
  cache_contact_damage(5, 1, 40, 3.0f, 4.0f);
  EXPECT_EQ(replay_cache_frame(5)->frame_damage[1][40], 5.0f);
  EXPECT_EQ(replay_cache_frame(5)->frame_impact[1][40], 4.0f);
}

TEST_F(ReplayCacheTest, GameStateOfFourFightersKeepsFightersZeroAndOne) {
  GameState gs = *get_game_state();
  gs.num_players = 4;
  gs.match_frame = 60;
  gs.game_over = 1;
  gs.result_frame = 59;
  gs.result_type = 2;
  // Winners and losers hold a fighter number or -1 for none. The frame keeps the losers as
  // dq_marks, and its winner field takes the result type, here 2, not a fighter number.
  gs.winners[0] = 0;
  gs.winners[1] = -1;
  gs.losers[0] = -1;
  gs.losers[1] = 1;
  cache_game_state(&gs);
  const ReplayCacheFrame *f = replay_cache_frame(60);
  EXPECT_EQ(f->game_over, 1);
  EXPECT_EQ(f->end_frame, 59);
  EXPECT_EQ(f->winner, 2);
  EXPECT_EQ(f->winner_marks[0], 0);
  EXPECT_EQ(f->dq_marks[1], 1);
  EXPECT_EQ(f->used, 0);
  // The copy keeps match_frame at 60, which selects the cached frame, and has the fields to be
  // restored wiped so that the old values can only come from the cache.
  GameState back = gs;
  back.game_over = 0;
  back.result_frame = 0;
  back.winners[0] = -1;
  restore_cached_game_state(&back);
  EXPECT_EQ(back.game_over, 1);
  EXPECT_EQ(back.result_frame, 59);
  EXPECT_EQ(back.winners[0], 0);
  // Frame 4198 is past the end, so the restore must leave the state as it is; the 7 is a value
  // that no cached frame here holds.
  back.match_frame = 4198;
  back.game_over = 7;
  restore_cached_game_state(&back);
  EXPECT_EQ(back.game_over, 7);
}

TEST_F(ReplayCacheTest, GrippingIsSetInExactlyTheFramesTheGripJointExisted) {
  Player &p = players[0];
  ASSERT_EQ(dGeomGetClass(p.geom[BODY_R_HAND]), dBoxClass);
  for (int n = 30; n < 70; n++) {
    if (n == 40) {
      // The joint is made before frame 40 is stored and destroyed before frame 60 is, so the
      // frames with a grip are 40 to 59.
      p.grab_joint[BODY_R_HAND] = dJointCreateHinge(get_world(), nullptr);
      dJointAttach(p.grab_joint[BODY_R_HAND], p.body[BODY_R_HAND], nullptr);
      dJointSetHingeAnchor(p.grab_joint[BODY_R_HAND], 1, 2, 3);
    }
    if (n == 60) {
      dJointDestroy(p.grab_joint[BODY_R_HAND]);
      // The pointer has to be cleared along with the joint, or the store below would work on a
      // destroyed joint.
      p.grab_joint[BODY_R_HAND] = nullptr;
    }
    cache_world_frame(n);
  }
  for (int n = 30; n < 70; n++) {
    const ReplayCacheFrame *f = replay_cache_frame(n);
    EXPECT_EQ(f->grips[0][0].gripping, n >= 40 && n < 60) << n;
    EXPECT_FALSE(f->grips[0][1].gripping) << n;
    EXPECT_GT(f->hand_sides[0][0][0], 0.0) << n;
  }
  // ODE keeps a hinge anchor relative to the attached body and converts it back when asked, so the
  // z of 3 may return with a rounding error.
  EXPECT_NEAR(replay_cache_frame(45)->grips[0][0].anchor[2], 3.0, 1e-9);
}

TEST_F(ReplayCacheTest, ClearingEndsTheMatchOverStateAndTruncationKeepsTheLastFrame) {
  set_match_over(1);
  fill_frames(50);
  clear_replay_cache();
  EXPECT_EQ(is_match_over(), 0);
  EXPECT_EQ(replay_cache_frame(50)->used, 0);
  EXPECT_EQ(replay_cache_frame(50)->ground_impacts[1].frame, -1);
  EXPECT_EQ(replay_cache_frame(50)->ground_impacts[1].fade, -1.0f);
  fill_frames(50);
  set_match_over(1);
  // Frames 0 to 19 stay and frame 20 is emptied, but a later used frame, 50, is left alone. The
  // cache then counts as not ready.
  truncate_replay_cache(20);
  EXPECT_EQ(is_match_over(), 0);
  EXPECT_EQ(replay_cache_frame(19)->used, 1);
  EXPECT_EQ(replay_cache_frame(20)->used, 0);
  EXPECT_EQ(replay_cache_frame(50)->used, 1);
  EXPECT_EQ(replay_cache_ready(), 0);
}

TEST_F(ReplayCacheTest, HalfwayBlendIsTheElementWiseMeanOfTheMatrices) {
  fill_frames(20);
  ReplayCacheFrame *a = replay_cache_frame(10);
  ReplayCacheFrame *b = replay_cache_frame(11);
  for (int i = 0; i < 12; i++) {
    // Frame 10 holds i and frame 11 holds 2i + 1, so every entry has its own mean: entry 4 blends
    // 4 and 9 into 6.5.
    a->body_poses[0][BODY_HEAD].rotation[i] = i;
    b->body_poses[0][BODY_HEAD].rotation[i] = 2.0 * i + 1;
  }
  a->injury[0] = 10;
  b->injury[0] = 20;
  a->break_states[0][3] = 0;
  b->break_states[0][3] = 1;
  // A geom without a body keeps the matrix it is given, as a static object does.
  dGeomSetBody(players[0].geom[BODY_HEAD], nullptr);
  restore_cached_frame_ahead(10, 0.5);
  const dReal *r = dGeomGetRotation(players[0].geom[BODY_HEAD]);
  for (int i = 0; i < 12; i++) {
    // Entries 3, 7 and 11 are the padding column of ODE's matrix and carry no rotation.
    if (i % 4 == 3) continue;
    EXPECT_DOUBLE_EQ(r[i], (i + 2.0 * i + 1) / 2) << i;
  }
  EXPECT_DOUBLE_EQ(head_x(), 10.5);
  EXPECT_FLOAT_EQ(players[0].injury, 15.0f);
  EXPECT_EQ(players[0].joint_state[3].break_state, 0);  // 0.5 truncated
  // Behind: a quarter of the way from frame 10 to 9.
  restore_cached_frame_behind(10, -0.25);
  EXPECT_DOUBLE_EQ(head_x(), 9.75);
  // Half a frame back from frame 1 gives frame 0 itself, not the 0.5 a blend would give.
  restore_cached_frame_behind(1, -0.5);
  EXPECT_DOUBLE_EQ(head_x(), 0.0);
}

TEST_F(ReplayCacheTest, ABlendThatCannotBeARotationLeavesTheBodysRotation) {
  fill_frames(20);
  // Halfway between the identity and a half turn about z the first row is zero.
  for (int n : {10, 11}) {
    CachedPose &pose = replay_cache_frame(n)->body_poses[0][BODY_CHEST];
    memset(pose.rotation, 0, sizeof pose.rotation);
    // Frame 10 gets diag(1, 1, 1) and frame 11 diag(-1, -1, 1), so their mean is diag(0, 0, 1),
    // which cannot be normalised into a rotation.
    pose.rotation[0] = n == 10 ? 1 : -1;
    pose.rotation[5] = n == 10 ? 1 : -1;
    pose.rotation[10] = 1;
  }
  dMatrix3 before;
  memcpy(before, dGeomGetRotation(players[0].geom[BODY_CHEST]), sizeof before);
  restore_cached_frame_ahead(10, 0.5);
  const dReal *r = dGeomGetRotation(players[0].geom[BODY_CHEST]);
  for (int i = 0; i < 12; i++) EXPECT_EQ(r[i], before[i]) << i;
  // A quarter of the way the blend is 0.75 - 0.25 = 0.5 in the first two rows, which still
  // normalises to the identity.
  restore_cached_frame_ahead(10, 0.25);
  EXPECT_NEAR(dGeomGetRotation(players[0].geom[BODY_CHEST])[0], 1.0, 1e-9);
}

TEST_F(ReplayCacheTest, AheadFallsBackBeforeTheHighestUsedFrame) {
  fill_frames(120);
  EXPECT_EQ(last_cached_frame(), 120);
  // Frame 120 is the highest used one, but a step towards it is refused and frame 119 is shown
  // unblended. The last pair that blends is 118 and 119.
  restore_cached_frame_ahead(119, 0.5);
  EXPECT_DOUBLE_EQ(head_x(), 119.0);
  restore_cached_frame_ahead(118, 0.5);
  EXPECT_DOUBLE_EQ(head_x(), 118.5);
  restore_cached_frame_ahead(50, 1.0);
  EXPECT_DOUBLE_EQ(head_x(), 51.0);
  restore_cached_frame_ahead(50, 0.0);
  EXPECT_DOUBLE_EQ(head_x(), 50.0);
  // Absurd fractions fall back like any step past the end, or to frame 0.
  restore_cached_frame_ahead(50, 1e300);
  EXPECT_DOUBLE_EQ(head_x(), 119.0);
  restore_cached_frame_ahead(50, std::nan(""));
  EXPECT_DOUBLE_EQ(head_x(), 50.0);
  restore_cached_frame_behind(50, -1e300);
  EXPECT_DOUBLE_EQ(head_x(), 0.0);
}

TEST_F(ReplayCacheTest, TriggerSoundsPlayOnPlainRestoreOnly) {
  fill_frames(20);
  WorldDef *def = get_world_def();
  ASSERT_NE(def->bodies[0], nullptr);
  TriggerDef &t = def->bodies[0][BODY_HEAD].trigger;
  t.trig_sound = 3;
  // The first store takes this flag over into its frame, so frame 7 carries the sound event and
  // frame 8, stored right after it, does not.
  t.sound_played = 1;
  t.spare = 0;
  cache_world_frame(7);
  cache_world_frame(8);
  EXPECT_EQ(replay_cache_frame(7)->body_triggers[0][BODY_HEAD].sound_event, 1);
  EXPECT_EQ(replay_cache_frame(8)->body_triggers[0][BODY_HEAD].sound_event, 0);
  restore_cached_frame_ahead(7, 0.5);
  EXPECT_EQ(trigger_sounds, 0);
  // A fraction of 0 counts as a plain restore and plays the sound, while the half step above
  // blends and stays silent.
  restore_cached_frame_ahead(7, 0.0);
  EXPECT_EQ(trigger_sounds, 1);
}

TEST_F(ReplayCacheTest, RewindWithStainRemovalKeepsExactlyTheEarlierStains) {
  fill_frames(20);
  for (int n : {5, 8, 12}) {
    ReplayCacheFrame *f = replay_cache_frame(n);
    // The event's drop number picks the blood slot that holds the stain, so each frame uses the
    // slot of its own number. The amounts are 50, 80 and 120.
    f->blood_slots[n].position[0] = static_cast<float>(n);
    f->blood_event_drops[0] = n;
    f->blood_event_amounts[0] = n * 10;
    f->blood_event_count = 1;
    f->has_blood_events = true;
  }
  for (int n = 0; n <= 15; n++) restore_cached_frame(n);
  ASSERT_EQ(stains.size(), 3u);
  // A second forward pass adds nothing.
  for (int n = 0 + 1; n <= 15; n++) restore_cached_frame(n);
  EXPECT_EQ(stains.size(), 3u);
  set_option(OPTION_BLOODSTAINREMOVE, 1);
  store_replay_speed(-1.0);
  // Going backwards onto frame 12 takes away that frame's own stain and leaves those of frames 5
  // and 8. The blood amount falls back to 80, the one cached with frame 8.
  restore_cached_frame(12);
  ASSERT_EQ(stains.size(), 2u);
  EXPECT_EQ(stains[0].x, 5.0f);
  EXPECT_EQ(stains[1].x, 8.0f);
  EXPECT_EQ(get_blood_amount(), 80.0);
  restore_cached_frame(12);  // removed once only
  EXPECT_EQ(stains.size(), 2u);
  // Forward again over 12 adds its stain once.
  store_replay_speed(1.0);
  restore_cached_frame(12);
  restore_cached_frame(12);
  EXPECT_EQ(stains.size(), 3u);
  // Frame 0 resets the stains.
  restore_cached_frame(0);
  EXPECT_TRUE(stains.empty());
  EXPECT_EQ(get_blood_amount(), 0.0);
}

// The track keeps what playback plays again (audio/sound's play_sound_events, tested
// with the mixer): a frame's first 64 sounds in order.
TEST_F(ReplayCacheTest, SoundTrackKeepsTheFirst64InOrder) {
  const int allocations = mem_stats(ALLOC_SOUND_TRACK)->allocations;
  alloc_sound_events();
  EXPECT_EQ(mem_stats(ALLOC_SOUND_TRACK)->allocations, allocations + 1);
  // One below, at and one above the limit. Each sound's number is its order of recording, so the
  // row check also proves that the 65th is the one dropped.
  for (int n : {63, 64, 65}) {
    clear_sound_events();
    for (int i = 0; i < n; i++) record_sound_event(30, i & 1, 2, i, 1, i == 0 ? 0.0f : 0.5f);
    const SoundEvent *row = sound_track_row(30);
    ASSERT_NE(row, nullptr);
    int used = 0;
    for (int i = 0; i < SOUND_EVENTS_PER_FRAME; i++) {
      if (!row[i].used) continue;
      used++;
      EXPECT_EQ(row[i].sound, i);
      EXPECT_EQ(row[i].set, i & 1);
      EXPECT_EQ(row[i].channel, 2);
      EXPECT_EQ(row[i].interrupt, 1);
    }
    EXPECT_EQ(used, n < 64 ? n : 64) << n;
    EXPECT_EQ(row[0].volume, 0.0f);  // recorded though silent
  }
  for (const int n : {31, -1, 4198}) {
    record_sound_event(n, 0, 0, 0, 0, 1);
    const SoundEvent *row = sound_track_row(n);
    if (n == 31) {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row[0].used, 1);
    } else {
      EXPECT_EQ(row, nullptr) << n;
    }
  }
  clear_sound_events();
  for (int i = 0; i < SOUND_EVENTS_PER_FRAME; i++) EXPECT_EQ(sound_track_row(30)[i].used, 0);
}

TEST_F(ReplayCacheTest, EmoteBegunAtAFrameReturnsWhenLeavingThatFrame) {
  alloc_speech_track();
  Player &p0 = players[0];
  strcpy(p0.emote.text, "hello");
  p0.emote.frame = 37;
  // A text of the full 32 characters keeps no terminator in the track.
  memset(players[1].emote.text, 'x', sizeof players[1].emote.text - 1);
  players[1].emote.text[31] = 0;
  players[1].emote.frame = 37;
  // Recording covers the frames on both sides of 37, but the emotes belong to frame 37 alone;
  // replaying 38 must therefore bring back nothing.
  for (int n = 36; n <= 38; n++) record_speech(n);
  const SpeechEntry *e = speech_track_entry(37);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->text[0], "hello");
  p0.emote.text[0] = 0;
  players[1].emote.text[0] = 0;
  replay_speech(38);
  EXPECT_EQ(p0.emote.text[0], 0);
  replay_speech(37);
  EXPECT_STREQ(p0.emote.text, "hello");
  EXPECT_EQ(p0.emote.display_ms, 5000);
  EXPECT_EQ(std::string(players[1].emote.text), std::string(31, 'x'));
  replay_speech(-1);
  replay_speech(4198);
  EXPECT_EQ(speech_track_entry(4198), nullptr);
}

}  // namespace

namespace {

// The game runs on when the cache block could not be had: every store, restore and
// query is then a no-op, and so are the tracks before their blocks exist.
TEST_F(ReplayCacheTest, WithoutTheBlocksEveryCallIsANoOp) {
  free_replay_cache();
  free_replay_cache();  // a second release does nothing
  const float shape[16] = {};
  const float nodes[CACHE_HAIR_NODES * 3] = {};
  cache_world_frame(5);
  cache_joint_states(5);
  cache_contact_damage(5, 0, 0, 1.0f, 1.0f);
  cache_blood_stain(5, shape, 0);
  cache_blood_event(5, 0);
  cache_hair_points(5, 0, nodes, 3);
  cache_game_state(get_game_state());
  // Kept to compare exactly after the restores: without a block they must not move the body at
  // all, not even by rounding.
  const double head = head_x();
  restore_cached_frame(5);
  restore_cached_frame_ahead(5, 0.5);
  restore_cached_frame_behind(5, -0.5);
  // A full copy of the state, so that the memcmp below catches a change to any field by the
  // restore.
  GameState gs = *get_game_state();
  restore_cached_game_state(&gs);
  clear_replay_cache();
  truncate_replay_cache(0);
  EXPECT_EQ(replay_cache_frame(0), nullptr);
  EXPECT_EQ(replay_cache_ready(), 0);
  EXPECT_EQ(replay_cache_has_frame(5), 0);
  EXPECT_EQ(last_cached_frame(), 0);
  EXPECT_EQ(head_x(), head);
  EXPECT_EQ(memcmp(&gs, get_game_state(), sizeof gs), 0);
  EXPECT_TRUE(stains.empty());

  // This test allocated neither track, so these calls also cover releasing a block that was not
  // there.
  free_sound_events();
  free_speech_track();
  record_sound_event(5, 0, 0, 1, 0, 1.0f);
  record_speech(5);
  replay_speech(5);
  clear_sound_events();
  clear_speech_track();
  EXPECT_EQ(sound_track_row(5), nullptr);
  EXPECT_EQ(speech_track_entry(5), nullptr);
}

}  // namespace
