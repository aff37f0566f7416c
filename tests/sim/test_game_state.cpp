// Start-up values and the small operations on the game records.
#include <cstring>

#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/recording.h"
#include "sim/server_lines.h"
#include "support/test_env.h"

class GameStateTest : public SimTest {
 protected:
  // Bouts outlive a single test unless emptied, and OwnBoutLooksOnlyAtTheFighters leaves client id
  // 42 in two of them.
  void TearDown() override { clear_bouts(); }
};

TEST_F(GameStateTest, StartValues) {
  const GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  EXPECT_EQ(ls->replay_mode, 2);
  EXPECT_EQ(gs->game_paused, 1);
  EXPECT_EQ(gs->num_players, 2);
  EXPECT_EQ(gs->ghost_length, 100);
  EXPECT_EQ(ls->own_fighter, -1);
  EXPECT_EQ(ls->own_client_id, -1);
  EXPECT_EQ(ls->autosave_enabled, 0);
  EXPECT_EQ(ls->mod_version, 12);
  EXPECT_EQ(category_bits[13], 4096u);
  // The difference counts live allocations, so it stays 1 however often the store was freed and
  // allocated again before this test.
  EXPECT_EQ(mem_stats(ALLOC_RECORDED_FRAMES)->allocations - mem_stats(ALLOC_RECORDED_FRAMES)->frees, 1);
}

TEST_F(GameStateTest, ClearRecordedFramesFromAnIndex) {
  get_recorded_frame(0)->frame = 7;
  get_recorded_frame(4095)->frame = 9;
  // 4096 is one past frame 4095, so nothing is zeroed and the 9 survives, yet both indexes still
  // move to 4096.
  clear_recorded_frames(4096);
  EXPECT_EQ(get_recorded_frame(4095)->frame, 9);
  EXPECT_EQ(get_game_state()->record_index, 4096);
  EXPECT_EQ(get_game_state()->replay_index, 4096);
  clear_recorded_frames(0);
  EXPECT_EQ(get_recorded_frame(0)->frame, 0);
  EXPECT_EQ(get_recorded_frame(4095)->frame, 0);
  EXPECT_EQ(get_game_state()->record_index, 0);
}

// A clear zeroes only the frames written since the last one; every writer (the
// recorder, the emote line, a replay read, a caller of get_recorded_frame) must
// leave its frame to be cleared, wherever in the store it is.
TEST_F(GameStateTest, ClearZeroesEveryWrittenFrameFromItsIndexOnly) {
  const int written[] = {0, 1, 100, 2000, 4094, 4095};
  // The starts cover the edges: 0 keeps nothing, 101 falls between the written frames 100 and
  // 2000, 4095 clears just the last frame, and 4096 keeps them all.
  for (int from : {0, 101, 4095, 4096}) {
    GameState *gs = get_game_state();
    gs->record_index = 0;
    gs->match_frame = 3;
    ASSERT_EQ(record_next_frame(1), 0);  // frame 0: the recorder
    ASSERT_EQ(record_emote(2000, 1, "ho"), 0);
    // Adding 1 makes the mark nonzero for frame 0 too, so a kept frame cannot pass for a cleared
    // one.
    for (int i : written) get_recorded_frame(i)->count[0] = i + 1;
    clear_recorded_frames(from);
    static const RecordedFrame zero{};
    for (int i : written) {
      const bool kept = i < from;
      EXPECT_EQ(memcmp(get_recorded_frame(i), &zero, sizeof zero) != 0, kept) << from << " " << i;
      if (kept) {
        EXPECT_EQ(get_recorded_frame(i)->count[0], i + 1) << from << " " << i;
      }
    }
    // Frames kept in this round would otherwise carry their marks into the next one.
    clear_recorded_frames(0);
  }
}

TEST_F(GameStateTest, OwnBoutLooksOnlyAtTheFighters) {
  set_own_client_id(42);
  EXPECT_EQ(get_own_client_id(), 42);
  // With two players the fighters are bouts 0 and 1, so bout 2 is the client's own but heads the
  // queue: the fighter search gives -1 and the queue position is 1.
  get_bout(2)->client_id = 42;
  EXPECT_EQ(find_own_bout_index(), -1);
  EXPECT_EQ(is_own_bout(2), 1);
  update_queue_position();
  EXPECT_EQ(queue_position, 1);
  get_bout(1)->client_id = 42;
  EXPECT_EQ(find_own_bout_index(), 1);
  EXPECT_EQ(is_own_bout(99), 0);
}

TEST_F(GameStateTest, EnoughBoutsAndSpectating) {
  get_local_state()->num_bouts = 2;
  EXPECT_EQ(enough_bouts(), 1);
  get_local_state()->num_bouts = 1;
  EXPECT_EQ(enough_bouts(), 0);
  EXPECT_EQ(is_spectating(), 1);
  get_local_state()->own_fighter = 0;
  EXPECT_EQ(is_spectating(), 0);
  clear_own_fighter();
  EXPECT_EQ(is_spectating(), 1);
}

TEST_F(GameStateTest, IdleDeadline) {
  get_local_state()->frame_tick = 1000;
  // The deadline is 5000 past the frame tick: 1000 + 5000 = 6000.
  push_idle_deadline();
  EXPECT_EQ(get_game_state()->idle_deadline, 6000);
}

TEST_F(GameStateTest, ResetGameState) {
  get_game_state()->match_frame = 77;
  reset_game_state();
  EXPECT_EQ(get_game_state()->match_frame, 0);
  EXPECT_EQ(get_game_state()->num_players, 2);
  EXPECT_FLOAT_EQ(get_game_state()->ghost_speed, 1.0f);
  EXPECT_EQ(get_local_state()->replay_mode, 2);
}
