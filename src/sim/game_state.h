// Where the running game stands: the match (GameState), this client's view of it
// (LocalState) and the result the game server announced (MatchResult).
#pragma once

#include "sim/bout.h"
#include "sim/recorded_frame.h"

// The states the records below hold by number (the stored values are the game's:
// replays, scripts and the game server read them).

// GameState::game_paused, the turn lock. A pause holds the game whatever the turn
// does: only unpausing (or a preview that starts) lets it run again.
enum TurnLock : int { GAME_RUNNING = 0, GAME_FROZEN = 1, GAME_PAUSED = 2 };
// LocalState::game_type; a replay's NEWGAME line carries it.
enum GameType : int { GAME_TYPE_LOCAL = 0, GAME_TYPE_ONLINE = 1 };
// LocalState::record_mode, the online batch turn (rule batch_frames non-zero):
// normal recording; the batch turn not yet committed (the snapshot at batch_frame
// is taken instead of recording); committed.
enum RecordMode : int { RECORD_NORMAL = 0, RECORD_BATCH_OPEN = 1, RECORD_BATCH_COMMITTED = 2 };

struct GameState {
  int num_players;
  int num_teams;
  int game_paused;  // the turn lock (TurnLock): runs, frozen for planning, paused
  int ghost_mode;
  int rt_ghost;
  int ghost_restart;
  int game_over;
  int ghost_mode_index;
  int result_frame;
  int winners[2];
  int losers[2];
  int team_order[2];
  int result_type;
  int result_kind;
  double dq_position[2][3];
  int match_frame;
  int turn_frame;
  int received;
  int match_turn;
  int ghost_flags;
  float ghost_counter;
  float ghost_step;
  float ghost_speed;
  int ghost_length;
  int first_turnframes;
  int benchmark_start;
  int batch_frame;
  int gameover_timelimit;
  int idle_deadline;
  int record_index;
  int replay_index;
  int frame_delta;
  int last_clock;
  int rtghost_time;
  int flame_preview;
  int wins[2];
  int post_match_frame;
  // 1 after a physics failure ended the match (match/step_frame.h), which stands at
  // its last good frame, failure_frame: neither it nor its replay ever steps past
  // that frame (the next step would be the one that failed), and online its turns
  // are no longer run. Its replay's restarts keep both; a new game, and a replay
  // taken over to play on, clear the flag.
  int ended_by_failure;
  int failure_frame;
  // The match's result as it was decided, kept for the replay files: the draw flag
  // (1 when the match ended as a draw) and the winners (bit i: fighter i won). The
  // result words above describe the frame on show: the replay's restart clears
  // them and cached playback rewrites them frame by frame, so a replay saved while
  // the ended match plays back reads these. Set with every result; a new game and
  // a replay taken over to play on forget them (forget_kept_result).
  int draw;
  int winner_bits;
  // The fighters' scores as the match ended, beside its result and for the same
  // reason: the playback that follows the end starts them again from 0. Valid while
  // scores_kept is 1 (keep_match_scores); until then the files write the live ones.
  int scores_kept;
  float kept_scores[2];
};

struct LocalState {
  int selected_player;
  int selected_joint;
  int selected_body;
  int editor_object;
  int editor_joint;
  int selected_part;
  int replay_mode;  // 0 live, 1 replay playback, 2 demonstration replay
  int record_mode;  // RecordMode
  int num_bouts;
  int num_spectators;
  int num_room_users;
  // The bout list being received: entries so far, and whether this client is one
  // of them; self_listed says the same of the live list (sim/bout.h).
  int bout_staging_count;
  int self_in_staging;
  int self_listed;
  char replay_author[256];
  char fight_name[256];
  int names_shown;
  int own_fighter;
  int game_type;  // GameType: local or online
  int ping_deadline;
  int autosave_enabled;
  // 1 while the game on show is a scene of the game's own (the shop's), not the
  // player's: it is never decided (no result ends it) nor autosaved. Set by the
  // scene's start, cleared by every new game.
  int scene_game;
  // 1 once a script made frames of the game on show run (a turn started, the game
  // unfrozen, from a call of the script's or one of its hooks: step_game,
  // run_frames, step_to_end, unfreeze_game, ...): the match is the script's, not
  // one the player played, and its autosave is written in the scripts' share of
  // autosave/ (FILE_GUEST_AUTOSAVE). Starting a match is not running it: the
  // lessons start the matches the player then plays. Cleared by every new game and
  // where a replay's match is taken over to play on.
  int script_match;
  int own_client_id;
  int mod_version;
  int turn_timeout;
  int games_started;
  int frame_tick;
  // 1 while the game is one the game server started (its NEWGAME); 0 for every
  // other game, online ones included: the game a join or a greeting starts waits
  // for the server's.
  int server_game;
};

struct MatchResult {
  int injury[2];
  int score[2];
  int frame;
  int ready_sent;
  int win_pending;
  int win_value;
  int win_frame;
  int lost_frame[2];
  int lost_flag[2];
  float lost_position[2][3];
  int losers[2];
  int winners[2];
  int win_type;
  Bout bouts[2];
};

constexpr int MOD_VERSION_CURRENT = 12;

GameState *get_game_state();
LocalState *get_local_state();

// The fighters of the game: num_players held to 0..MAX_FIGHTERS, the two that the
// fighter records (their ghost copies after them), the results and a recorded
// frame hold. A rule line may leave num_players at -1 or past two until a world
// is built.
int fighter_count();
// The fighters of the game whose records this world has built (fighter_count held
// to built_fighter_count): the ones whose bodies and hinges may be touched.
int built_fighters();
MatchResult *get_match_result();

extern int turn_started;
extern RecordedFrame turn_snapshot;
extern int finished_games;
extern int queue_position;

// Start-up of the simulation data, once, before the first world: collision words,
// the default world definition, the recorded frames, the game records, the world.
void init_game_state();
// Releases what init_game_state allocated (the recorded frames); the world is
// destroyed separately.
void free_game_state();
// Zeroes the game state and sets the start values.
void reset_game_state();

void push_idle_deadline();
void clear_recorded_frames(int from);
void set_own_client_id(int id);
int get_own_client_id();
int find_own_bout_index();
int is_own_bout(int i);
int enough_bouts();
int is_spectating();
void clear_own_fighter();
void update_queue_position();
int get_autosave_enabled();

// ---- the running turn ----

// 1 while the turn's frames run live: no replay, no preview, not locked, not over.
int is_turn_running();
// 0 only while a live game runs unpaused with a ghost preview, else 1.
int is_not_previewing();

// ---- playback of a finished match ----
// A finished match shows its cached replay (the match-over flag) at the replay
// speed: 1.0 normal, 0 a held picture, negative backwards. The keys, the per-frame
// driver, the playback control and the replay cache read them.

int is_match_over();
int get_match_over();
void set_match_over(int on);
// The replay speed := the remembered speed.
void reset_replay_speed();
void store_replay_speed(double speed);
double current_replay_speed();
// The speed a pause goes back to.
void set_remembered_replay_speed(double speed);
double remembered_replay_speed();
// Fractional frame position of slow playback (the playback control writes it).
double replay_frame_fraction();
void set_replay_frame_fraction(double fraction);
// Back to the start: speeds 1.0, fraction 0, the match-over flag clear.
void reset_playback_state();
