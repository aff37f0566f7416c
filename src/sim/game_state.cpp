/*
 * Holds the one game state, local state and match result, which other code reaches through
 * pointers from the getters, along with the recorded frames and the playback speeds.
 * init_game_state has to run before a recorded frame is used, since it allocates their store;
 * free_game_state gives it back. Handing out a frame raises a high-water mark, and clearing relies
 * on that mark to know how far to zero. The later functions answer questions about turns, bouts
 * and playback from these shared states.
 */
#include "sim/game_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/mem.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/world.h"
#include "sim/world_writes.h"

static GameState game_state;
static LocalState local_state;
static MatchResult match_result;

int turn_started;
RecordedFrame turn_snapshot;
int finished_games;
int queue_position;
RecordedFrame *recorded_frames;
// Every recorded frame from here up is zero: the store starts as fresh zeroed
// memory, and a clear zeroes only up to here, so a short game costs only its frames.
static int recorded_frames_end;

GameState *get_game_state() { return &game_state; }
LocalState *get_local_state() { return &local_state; }

int fighter_count() {
  const int n = game_state.num_players;
  if (n < 0) return 0;
  return n > MAX_FIGHTERS ? MAX_FIGHTERS : n;
}

// Never more than have been built, even when num_players already asks for more: 4 players with 2
// built gives 2.
int built_fighters() {
  const int n = fighter_count();
  return n < built_fighter_count ? n : built_fighter_count;
}
MatchResult *get_match_result() { return &match_result; }

RecordedFrame *get_recorded_frame(int i) {
  // The pointer lets the caller write, so handing a frame out counts as using it. A write that
  // goes round this function leaves the mark low, and a later clear would miss that frame.
  if (i >= recorded_frames_end && i < RECORDED_FRAME_COUNT) recorded_frames_end = i + 1;
  return &recorded_frames[i];
}

// Frames from `from` (0..RECORDED_FRAME_COUNT) up to zero.
static void zero_recorded_frames(int from) {
  // At or past the mark the frames are zero already, and the mark must not rise here. With the
  // mark at 500, clearing from 120 zeroes 380 frames and lowers it to 120.
  if (!recorded_frames || from >= recorded_frames_end) return;
  memset(static_cast<void *>(&recorded_frames[from]), 0,
         sizeof(RecordedFrame) * static_cast<size_t>(recorded_frames_end - from));
  recorded_frames_end = from;
}

static BodyDef default_body_table[BODY_TABLE_ROWS];
static JointDef default_joint_table[JOINT_TABLE_ROWS];

static void fill_collision_words() {
  static const uint64_t categories[14] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
  memcpy(category_bits, categories, sizeof category_bits);
  fighter_masks[0] = MASK_FIGHTER_0;
  fighter_masks[1] = MASK_FIGHTER_1;
  ghost_masks[0] = MASK_GHOST_0;
  ghost_masks[1] = MASK_GHOST_1;
}

static void fill_default_world_def() {
  WorldDef *def = get_default_world_def();
  DefinitionWriter::clear(def);
  DefinitionWriter::copy_rows(default_joint_table, joint_definition_table, JOINT_TABLE_ROWS);
  DefinitionWriter::copy_rows(default_body_table, body_definition_table, BODY_TABLE_ROWS);
  for (int i = 0; i < MAX_PLAYERS; i++) {
    // Every player points at the same two tables, so a changed row changes for all of them. The
    // pointers are set after the clear, which would wipe them.
    def->bodies[i] = default_body_table;
    def->joints[i] = default_joint_table;
  }
  reset_world_def_tail(def);
  def->version = MOD_VERSION_CURRENT;
}

void default_tables_guest_marks(GuestVisit visit) {
  for (BodyDef &row : default_body_table) visit(&row.guest_mark, &row, restore_body_definition);
  for (JointDef &row : default_joint_table) visit(&row.guest_mark, &row, restore_joint_definition);
}

// Of the local state only these three fields change; the selections, mod version and autosave
// setting survive, unlike in init_game_state.
void reset_game_state() {
  memset(&game_state, 0, sizeof game_state);
  game_state.num_players = 2;
  game_state.game_paused = GAME_FROZEN;
  game_state.ghost_speed = 1.0f;
  game_state.ghost_length = 100;
  local_state.replay_mode = 2;
  local_state.own_fighter = -1;
  local_state.own_client_id = -1;
}

void init_game_state() {
  fill_collision_words();
  fill_default_world_def();

  if (!recorded_frames) {
    recorded_frames = static_cast<RecordedFrame *>(
        mem_alloc_zeroed(sizeof(RecordedFrame) * RECORDED_FRAME_COUNT, ALLOC_RECORDED_FRAMES));
    // Fresh memory is zero throughout, so the clear below has work only when a repeated init finds
    // the store already there.
    recorded_frames_end = 0;
  }
  zero_recorded_frames(0);

  memset(&game_state, 0, sizeof game_state);
  memset(&local_state, 0, sizeof local_state);
  memset(static_cast<void *>(&match_result), 0, sizeof match_result);
  // Zero is a valid index, so after the memset the fields that mean "none" need -1 explicitly.
  local_state.own_fighter = -1;
  local_state.replay_mode = 2;  // the program starts with a demonstration replay
  game_state.game_paused = GAME_FROZEN;
  local_state.own_client_id = -1;
  local_state.autosave_enabled = 0;
  local_state.selected_player = -1;
  local_state.selected_joint = -1;
  local_state.selected_body = -1;
  local_state.editor_object = -1;
  local_state.editor_joint = -1;
  local_state.selected_part = -1;
  local_state.mod_version = MOD_VERSION_CURRENT;
  game_state.num_players = 2;
  game_state.ghost_length = 100;
  game_state.ghost_speed = 1.0f;
  for (int i = 0; i < 2; i++) {
    players[i].dq_state[0] = 0;
    players[i].dq_state[2] = 0;
  }

  init_default_world();
}

void free_game_state() {
  mem_free(recorded_frames, ALLOC_RECORDED_FRAMES);
  // The null pointer makes a later init_game_state allocate anew.
  recorded_frames = nullptr;
  recorded_frames_end = 0;
}

void push_idle_deadline() { game_state.idle_deadline = local_state.frame_tick + 5000; }

void clear_recorded_frames(int from) {
  if (from < 0) from = 0;
  if (from > RECORDED_FRAME_COUNT) from = RECORDED_FRAME_COUNT;
  zero_recorded_frames(from);
  // Recording and replay both continue at the first cleared frame. After clamping, this may equal
  // RECORDED_FRAME_COUNT, one past the last frame.
  game_state.record_index = from;
  game_state.replay_index = from;
}

void set_own_client_id(int id) { local_state.own_client_id = id; }
int get_own_client_id() { return local_state.own_client_id; }

int find_own_bout_index() {
  // Looks only at the first num_players bouts, while update_queue_position searches the whole
  // list.
  for (int i = 0; i < game_state.num_players && i < BOUT_LIST_SIZE; i++) {
    if (get_bout(i)->client_id == local_state.own_client_id) return i;
  }
  return -1;
}

int is_own_bout(int i) {
  if (i < 0 || i >= BOUT_LIST_SIZE) return 0;
  return get_bout(i)->client_id == local_state.own_client_id;
}

int enough_bouts() { return local_state.num_bouts >= game_state.num_players; }
int is_spectating() { return local_state.own_fighter == -1; }
void clear_own_fighter() { local_state.own_fighter = -1; }


void update_queue_position() {
  for (int i = 0; i < BOUT_LIST_SIZE; i++) {
    if (get_bout(i)->client_id == local_state.own_client_id) {
      // Bout 3 gives position 2, and bout 0 gives -1. When no bout matches, the previous position
      // stays.
      queue_position = i - 1;
      return;
    }
  }
}

int get_autosave_enabled() { return local_state.autosave_enabled; }

int is_turn_running() {
  const GameState *gs = get_game_state();
  return get_local_state()->replay_mode == 0 && gs->ghost_mode == 0 && gs->game_paused == GAME_RUNNING &&
                 gs->game_over == 0
             ? 1
             : 0;
}

// Not the opposite of is_turn_running: a replay, a frozen game and a running turn without ghosts
// all give 1.
int is_not_previewing() {
  const GameState *gs = get_game_state();
  const bool previewing =
      gs->game_paused == GAME_RUNNING && get_local_state()->replay_mode == 0 && gs->ghost_mode != 0;
  return previewing ? 0 : 1;
}

namespace {

double replay_speed = 1.0;
double remembered_speed = 1.0;
double frame_fraction;
int match_over;

}  // namespace

int is_match_over() { return match_over; }
int get_match_over() { return match_over; }
void set_match_over(int on) { match_over = on; }
// Goes back to the remembered speed, not to 1.0: with 0.5 remembered and 2.0 stored since, this
// gives 0.5.
void reset_replay_speed() { replay_speed = remembered_speed; }
void store_replay_speed(double speed) { replay_speed = speed; }
double current_replay_speed() { return replay_speed; }
void set_remembered_replay_speed(double speed) { remembered_speed = speed; }
double remembered_replay_speed() { return remembered_speed; }
double replay_frame_fraction() { return frame_fraction; }
void set_replay_frame_fraction(double fraction) { frame_fraction = fraction; }

// init_game_state leaves these four values alone, so they return to their start only here.
void reset_playback_state() {
  replay_speed = 1.0;
  remembered_speed = 1.0;
  frame_fraction = 0.0;
  match_over = 0;
}
