// The game server's state lines and their replay twins: turn scores, the match
// result, lost fighters, teams, emotes, names, planned grips and joint states, and
// the batch store of batch turns. Also the names of joints, bodies and joint states
// used in text, and rebuilding the world from a mod.
//
// Every value here comes from a peer or a replay file: fighter indices are checked
// against the running game, slots against the store, grips and joint states against
// their ranges, and texts are copied bounded. A line that fails a check changes
// nothing (or, for joint pairs, stops at the bad pair).
#pragma once

#include "sim/records.h"
#include "sim/rules.h"

constexpr int EMOTE_SERVER_SECONDS = 10;  // how long a server EMOTE stays up
// An EMOTE line's text as read whole: the game server's longest line and the
// terminator (the connection reads no longer one).
constexpr int EMOTE_LINE_SIZE = 2049;
constexpr int TEAMS_LINE_SIZE = 64;       // "TEAMS %i;%i %i\n" with the widest ints
constexpr int BATCH_SLOTS = 1024;
constexpr int JOINT_LINE_PAIRS = NUM_JOINTS;  // pairs a JOINT line may carry

// Bits of staged_flags and GameState::received set by the lines here.
constexpr int STAGED_GAME = 0x20;
constexpr int STAGED_RESULT = 0x800;

// One step of an online batch turn: both fighters' grips and joint states. The
// store is written by B_GRIP and B_JOINT lines; the game reads nothing back.
struct BatchSlot {
  int reserved;
  int l_hand[2];
  int r_hand[2];
  int joints[2][NUM_JOINTS];
};
static_assert(sizeof(BatchSlot) == 45 * sizeof(int), "a batch slot is 45 ints");

// The BATCH_SLOTS slots of the store.
BatchSlot *get_batch_store();

// ---- names of joints, bodies and joint states ----

// "NECK" .. "L_ANCHOR", 20 "JOINTS"; else "NONE".
const char *joint_enum_name(int joint);
// "HEAD" .. "L_FOOT", 21 "BODYPARTS"; else "NONE".
const char *body_enum_name(int body);
// "MOTOR_NONE" .. "MOTOR_RELAX"; else "NO_SUCH_MOTOR_STATE".
const char *motor_state_name(int state);
// -1 "GROUND", 0..21 the body names, 22..41 the joint names of index - 21; else "NONE".
const char *part_enum_name(int index);

// ---- scores and results ----

// GAME: the announced injuries and scores of each fighter of the game, and the
// frame they belong to. Without scores (null) each fighter's own score, truncated
// toward zero, is taken.
void set_game_scores(int frame, const int *injuries, const int *scores);

// WIN, WIN2: stores the announced result, applied when match_frame reaches frame.
// Lists hold one entry per fighter of the game (scores may be null: the fighters'
// own, truncated). A winner or loser entry other than -1 and 0..n-1 is stored as -1.
// A disqualification (type 2) of two fighters also marks its loser as a LOST line
// would, unless a fighter is already disqualified 1.
void store_server_result(int frame, int type, const int *winners, const int *losers,
                         const int *injuries, const int *scores, const float (*positions)[3],
                         int value);

// LOST: fighter lost at frame with flag (1: a disqualification to apply at frame);
// position may be null. 1 and nothing changed for a fighter outside the game.
int set_player_lost(int frame, int fighter, int flag, const float *position);

// ---- teams ----

// values: the fighter count, the number of teams, then one team per fighter. Stores
// them in rules and returns the number of teams; a count above 2 (the rules hold two
// team entries) is refused: -1, rules unchanged.
int apply_teams(const int *values, RuleSet *rules);
// "TEAMS %i;%i" with numplayers and team[0], " %i" per further fighter, "\n", into
// out of size bytes (TEAMS_LINE_SIZE holds every line).
void format_teams_line(char *out, int size, const RuleSet *rules);
// With more than one team: fighter i joins team i modulo teams.
void assign_teams(RuleSet *rules);

// ---- emotes ----

// Shows text (cut to 31 characters) over the fighter for seconds and plays the
// shout sound. 1 and nothing shown for a fighter outside the game.
int show_player_emote(int fighter, const char *text, int seconds);
// Replays: the text, trimmed of surrounding blanks and cut to 31 characters, into
// the emote slot of recorded frame frame_index, counting it as an item of the
// fighter. 1 and nothing stored for a frame outside 0..4095 or a fighter not 0 or 1.
int record_emote(int frame_index, int fighter, const char *text);
void clear_emotes();
void clear_emote(int fighter);

// ---- names ----

void set_fight_name(const char *text);
void set_replay_author(const char *text);
// Sets the fighter record's name (cut to 31 characters) and its custom_name (the
// name without clan tag, lower case). 1 without change when the name is already
// text or the record does not exist (0..3), else 0.
int set_player_name(int fighter, const char *text);
int assign_player_name(int fighter, const char *text);
// Fighters 1..num_players-1 get their slot's default name back.
void reset_default_fighter_names();

// ---- planned grips and joint states ----

// GRIP "l_hand r_hand" into the fighter's grip_pending. The line is dropped for a
// fighter outside the game, a missing value or a grip outside 0..2. 0 when stored.
int parse_grip_line(int fighter, const char *text);
// B_GRIP: the same into the batch store. Also dropped for a slot outside
// 0..BATCH_SLOTS-1 or a fighter not 0 or 1. 0 when stored.
int parse_batch_grip_line(int fighter, int slot, const char *text);
// JOINT: up to 20 "joint state" pairs into the fighter's joint_move. Stops at the
// first pair with a joint outside 0..19 or a state outside 0..4 (earlier pairs stay).
void parse_joint_line(int fighter, const char *text);
// The same, reporting: 1 for a fighter outside the game (or not 0 or 1), 3 at a
// joint outside 0..19, 4 at a state outside 0..4, else 0.
int parse_joint_line_strict(int fighter, const char *text);
// B_JOINT: the same pairs into the batch store slot. 1 for a slot outside the store
// or a fighter not 0 or 1, else as parse_joint_line_strict.
int parse_batch_joint_line(int fighter, int slot, const char *text);

// ---- grabs and frame values ----

// GRAB "a b record c x y z" into records[record], record 0 or 1: a, b and c kept
// as read, the anchor (x, y, z), marked valid. Nothing reads them back. 1 and
// nothing stored when one of the four integers is missing or the record is
// another number, else 0.
int read_grab_line(const char *text, GrabRecord records[2]);
// FRAME: up to n numbers into first, then, when more than line space follows, up
// to n more into second. Entries without a number keep theirs.
void read_frame_lists(const char *text, int n, float *first, float *second);

// ---- line handlers: the text after the line's semicolon ----
// The id is the line's integer: a frame (GAME, WIN, WIN2, LOST), a fighter count
// (TEAMS) or a fighter (EMOTE, GRIP, JOINT, B_GRIP, B_JOINT).

// One integer per fighter (injuries), then, when text remains, one more per
// fighter (scores); bit STAGED_GAME on every fighter and on received.
void handle_game_line(int frame, const char *text);
// "%i %i %i %i %i %f %f %f %i": type, winning fighter, losing fighter, the two
// injuries, one position for every fighter, value. A shorter line is dropped.
void handle_win_line(int frame, const char *text);
// Type, then per fighter lists of winners, losers, injuries and scores, one
// position per fighter, value. A shorter line is dropped.
void handle_win2_line(int frame, const char *text);
// "%i %i %f %f %f": fighter, flag, position (optional). Dropped without the flag.
void handle_lost_line(int frame, const char *text);
// One team number per fighter into rules; the number of teams is the highest plus
// one. Refused (-1) for a count above 2, else the number of teams.
int handle_teams_line(int count, const char *text, RuleSet *rules);
// An EMOTE line: the text (its first EMOTE_LINE_SIZE - 1 bytes) trimmed
// (trim_whitespace), its control bytes escaped (escape_control_text) and cut to what
// the emote holds, shown for EMOTE_SERVER_SECONDS. Nothing for a fighter outside the
// game.
void handle_emote_line(int fighter, const char *text);
void handle_grip_line(int fighter, const char *text);
// parse_joint_line for a fighter of the game. 0 when the line was the fighter's
// move (its caller marks the fighter moved, with the match flow's
// set_player_ready_flag, which also plays the select sound); 1, nothing read, for a
// fighter outside the game.
int handle_joint_line(int fighter, const char *text);
// Into the batch slot the fighter's last BATCH line chose.
void handle_batch_grip_line(int fighter, const char *text);
void handle_batch_joint_line(int fighter, const char *text);

