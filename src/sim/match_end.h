// The end of a match: deciding it offline by time, score and disqualifications,
// taking over the result a game server announced, and recording either result.
#pragma once

struct GameState;

// Result types of a match; a game server may announce others.
enum ResultType {
  RESULT_SCORE = 0,  // decided by score or by the draw rule
  RESULT_DRAW = 1,
  RESULT_DISQUALIFIED = 2,
  RESULT_TRIGGER = 3,  // decided by a contact trigger
};

// Records a result: winners and losers hold MAX_FIGHTERS entries, -1 marking an
// empty one (null: none); entries outside 0..num_players-1 are skipped. Sets
// result_type, game_over and result_frame, counts local wins outside replays and
// hands the game state to the replay cache.
void set_match_result(int type, const int *winners, const int *losers);
// Whether fighter i is among the winners of the result kept for the replay files
// (GameState::winner_bits); forget_kept_result clears that result, its draw flag
// and its scores.
int kept_result_winner(const GameState *gs, int i);
void forget_kept_result(GameState *gs);
// Keeps the fighters' live scores as the match's own (set_match_result does with
// every result; the frame step again after the end-of-game hook, which may set
// them). match_score gives fighter i's kept score once the match has ended, its
// live score until then: what a replay file's score line says.
void keep_match_scores(GameState *gs);
float match_score(const GameState *gs, int i);

// Offline end-of-match test after a frame: time up (score, then the draw rule)
// and disqualifications (a disqualification result replaces a time-up result of
// the same call). Returns game_over; a match already over is not decided again.
int check_match_end();

// Online: applies the disqualifications the server announced for this frame and,
// at the announced frame, the announced result. 1 when the result was applied.
int apply_server_result();

// check_match_end unless a contact trigger decided the match; returns game_over.
int check_match_end_after_triggers();
