// The end of a match: recording its result.
#pragma once

// Result types of a match; a game server may announce others.
enum ResultType {
  RESULT_SCORE = 0,  // decided by score or by the draw rule
  RESULT_DRAW = 1,
  RESULT_DISQUALIFIED = 2,
  RESULT_TRIGGER = 3,  // decided by a contact trigger
};

// Records a result: winners and losers hold MAX_FIGHTERS entries, -1 marking an
// empty one (null: none); other out-of-range entries are ignored. Sets result_type,
// game_over and result_frame, counts local wins outside replays and hands the
// game state to the replay cache.
void set_match_result(int type, const int *winners, const int *losers);
