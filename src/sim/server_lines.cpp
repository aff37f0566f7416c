#include "sim/server_lines.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/events.h"

#include "sim/number_lists.h"
#include "sim/util.h"
#include "sim/world.h"

static BatchSlot batch_store[BATCH_SLOTS];

BatchSlot *get_batch_store() { return batch_store; }

// ---- names ----

// clang-format off
static const char *const joint_names[NUM_JOINTS + 1] = {
  "NECK", "SPLEX", "LUMBAR", "ABS", "R_AXILLA", "R_SHOULDER", "R_ELBOW", "L_AXILLA",
  "L_SHOULDER", "L_ELBOW", "R_WRIST", "L_WRIST", "R_GLUTE", "L_GLUTE", "R_HIP", "L_HIP",
  "R_KNEE", "L_KNEE", "R_ANCHOR", "L_ANCHOR", "JOINTS",
};
static const char *const body_names[NUM_BODIES + 1] = {
  "HEAD", "BREAST", "CHEST", "STOMACH", "THORAX", "R_PECS", "R_BICEPS", "R_TRICEPS",
  "L_PECS", "L_BICEPS", "L_TRICEPS", "R_HAND", "L_HAND", "R_BUTT", "L_BUTT", "R_THIGH",
  "L_THIGH", "L_LEG", "R_LEG", "R_FOOT", "L_FOOT", "BODYPARTS",
};
static const char *const motor_state_names[MOTOR_RELAX + 1] = {
  "MOTOR_NONE", "MOTOR_FWD", "MOTOR_BACK", "MOTOR_HOLD", "MOTOR_RELAX",
};
// clang-format on

const char *joint_enum_name(int joint) {
  return joint >= 0 && joint <= NUM_JOINTS ? joint_names[joint] : "NONE";
}

const char *body_enum_name(int body) {
  return body >= 0 && body <= NUM_BODIES ? body_names[body] : "NONE";
}

const char *motor_state_name(int state) {
  return state >= MOTOR_NONE && state <= MOTOR_RELAX ? motor_state_names[state]
                                                     : "NO_SUCH_MOTOR_STATE";
}

const char *part_enum_name(int index) {
  if (index == -1) return "GROUND";
  if (index >= 0 && index <= NUM_BODIES) return body_names[index];
  if (index > NUM_BODIES && index <= NUM_BODIES + NUM_JOINTS) return joint_names[index - NUM_BODIES];
  return "NONE";
}

// ---- shared checks ----

// A fighter index from a line names a fighter only when that fighter plays.
static bool is_game_fighter(int fighter) { return fighter >= 0 && fighter < fighter_count(); }

// The token reader skips blanks only; a tab between numbers is just as blank.
static const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

static bool is_grip_value(int v) { return v >= GRIP_NONE && v <= GRIP_RELEASE; }

static void mark_received(int fighter, int bits) {
  players[fighter].staged_flags |= bits;
  get_game_state()->received |= bits;
}

static void mark_every_fighter(int bits) {
  const int n = fighter_count();
  for (int i = 0; i < n; i++) players[i].staged_flags |= bits;
  get_game_state()->received |= bits;
}

// ---- scores and results ----

void set_game_scores(int frame, const int *injuries, const int *scores) {
  MatchResult *mr = get_match_result();
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    mr->injury[i] = injuries ? injuries[i] : 0;
    mr->score[i] = scores ? scores[i] : truncate_to_int(players[i].score);
  }
  mr->frame = frame;
}

int set_player_lost(int frame, int fighter, int flag, const float *position) {
  if (!is_game_fighter(fighter)) return 1;
  MatchResult *mr = get_match_result();
  mr->lost_frame[fighter] = frame;
  mr->lost_flag[fighter] = flag;
  if (position) {
    for (int k = 0; k < 3; k++) mr->lost_position[fighter][k] = position[k];
  }
  mark_received(fighter, STAGED_RESULT);
  return 0;
}

// A list entry names a fighter of the game or no one; anything else from the wire
// would index the result lists and the bout list.
static int fighter_or_none(int entry, int n) { return entry >= 0 && entry < n ? entry : -1; }

void store_server_result(int frame, int type, const int *winners, const int *losers,
                         const int *injuries, const int *scores, const float (*positions)[3],
                         int value) {
  MatchResult *mr = get_match_result();
  GameState *gs = get_game_state();
  const int n = fighter_count();

  mr->win_type = type;
  mr->win_frame = frame;
  for (int i = 0; i < n; i++) {
    mr->winners[i] = winners ? fighter_or_none(winners[i], n) : -1;
    mr->losers[i] = losers ? fighter_or_none(losers[i], n) : -1;
    if (positions) {
      for (int k = 0; k < 3; k++) mr->lost_position[i][k] = positions[i][k];
    }
    mr->injury[i] = injuries ? injuries[i] : 0;
    mr->score[i] = scores ? scores[i] : truncate_to_int(players[i].score);
  }
  mr->win_pending = 1;
  gs->result_frame = frame;
  mr->win_value = value;

  for (int i = 0; i < n; i++) {
    Bout *copy = &mr->bouts[i];
    if (mr->winners[i] == -1) {
      memset(copy, 0, sizeof *copy);
      copy->client_id = -1;
    } else {
      *copy = *get_bout(mr->winners[i]);
    }
  }

  if (type != 2 || gs->num_players != 2) return;
  if (players[0].disqualified == 1 || players[1].disqualified == 1) return;
  // A disqualification that names no loser (neither list entry holds its own
  // fighter) marks no one: inventing a loser would disqualify a fighter the server
  // did not name. The result itself still stands.
  int loser = -1;
  if (mr->losers[1] == 1) {
    loser = 1;
  } else if (mr->losers[0] == 0) {
    loser = 0;
  }
  if (loser >= 0) set_player_lost(frame, loser, 1, nullptr);
}

// ---- teams ----

int apply_teams(const int *values, RuleSet *rules) {
  if (!values || !rules) return -1;
  const int count = values[0];
  // The rules hold two team entries.
  if (count > MAX_FIGHTERS) return -1;
  rules->numplayers = count;
  for (int i = 0; i < count; i++) rules->team[i] = values[2 + i];
  rules->teams = values[1];
  return values[1];
}

void format_teams_line(char *out, int size, const RuleSet *rules) {
  if (!out || size < 1) return;
  out[0] = '\0';
  if (!rules) return;
  int used = snprintf(out, static_cast<size_t>(size), "TEAMS %i;%i", rules->numplayers, rules->team[0]);
  const int n = rules->numplayers < MAX_FIGHTERS ? rules->numplayers : MAX_FIGHTERS;
  for (int i = 1; i < n && used >= 0 && used < size; i++) {
    used += snprintf(out + used, static_cast<size_t>(size - used), " %i", rules->team[i]);
  }
  if (used >= 0 && used < size) snprintf(out + used, static_cast<size_t>(size - used), "\n");
}

void assign_teams(RuleSet *rules) {
  if (!rules || rules->teams <= 1) return;
  const int n = rules->numplayers < MAX_FIGHTERS ? rules->numplayers : MAX_FIGHTERS;
  for (int i = 0; i < n; i++) rules->team[i] = i % rules->teams;
}

// ---- emotes ----

static int clamp_to_int(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int show_player_emote(int fighter, const char *text, int seconds) {
  if (!is_game_fighter(fighter)) return 1;
  Player *p = &players[fighter];
  n_strncpyz(p->emote.text, text ? text : "", sizeof p->emote.text);
  // Seconds come from the console too: keep the times within the int clock.
  const int64_t ms = seconds > 0 ? static_cast<int64_t>(seconds) * 1000 : 0;
  p->emote.display_ms = clamp_to_int(ms);
  p->emote.deadline = clamp_to_int(static_cast<int64_t>(get_local_state()->frame_tick) + ms);
  p->emote.colour = p->colour_index;
  p->emote.frame = get_game_state()->match_frame;
  p->emote.pending = 1;
  SIM_EVENT(play_shout_sound);
  return 0;
}

static bool is_blank_or_line_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int record_emote(int frame_index, int fighter, const char *text) {
  if (frame_index < 0 || frame_index >= RECORDED_FRAME_COUNT) return 1;
  if (fighter < 0 || fighter >= MAX_FIGHTERS || !recorded_frames) return 1;
  if (!text) text = "";
  while (is_blank_or_line_end(*text)) text++;
  size_t len = strlen(text);
  while (len > 0 && is_blank_or_line_end(text[len - 1])) len--;
  // The recorded slot is wider, but an emote holds what the fighter's emote does.
  constexpr size_t emote_chars = sizeof(Emote::text) - 1;
  if (len > emote_chars) len = emote_chars;

  RecordedFrame *rec = get_recorded_frame(frame_index);
  memset(rec->emote[fighter], 0, sizeof rec->emote[fighter]);
  memcpy(rec->emote[fighter], text, len);
  rec->count[fighter]++;
  rec->flags[fighter] |= REC_EMOTE;
  return 0;
}

void clear_emote(int fighter) {
  if (fighter < 0 || fighter >= MAX_PLAYERS) return;
  players[fighter].emote.text[0] = '\0';
  players[fighter].emote.pending = 0;
}

void clear_emotes() {
  for (int i = 0; i < MAX_PLAYERS; i++) clear_emote(i);
}

// ---- names ----

void set_fight_name(const char *text) {
  if (text) n_strncpyz(get_local_state()->fight_name, text, sizeof get_local_state()->fight_name);
}

void set_replay_author(const char *text) {
  if (text) n_strncpyz(get_local_state()->replay_author, text, sizeof get_local_state()->replay_author);
}

int set_player_name(int fighter, const char *text) {
  // Names belong to the four records whether or not a world has built them: BOUT
  // lines name fighters before the game starts.
  if (fighter < 0 || fighter >= MAX_PLAYERS || !text) return 1;
  Player *p = &players[fighter];
  if (strcmp(p->name, text) == 0) return 1;
  char clan[NAME_SIZE];
  n_strncpyz(p->name, text, NAME_SIZE);
  split_player_name(p->name, NAME_SIZE, clan, p->custom_name);
  return 0;
}

int assign_player_name(int fighter, const char *text) { return set_player_name(fighter, text); }

void reset_default_fighter_names() {
  const int n = get_game_state()->num_players < MAX_PLAYERS ? get_game_state()->num_players : MAX_PLAYERS;
  for (int i = 1; i < n; i++) {
    if (strcmp(players[i].name, fighter_slots[i].name) != 0) set_player_name(i, fighter_slots[i].name);
  }
}

// ---- planned grips and joint states ----

// Both grip values of a GRIP line, each 0..2; false when either is missing or out
// of range, so a bad line never reaches the grips.
static bool read_grip_pair(const char *text, int *l_hand, int *r_hand) {
  int error = 0;
  const char *p = read_int_token(skip_blanks(text ? text : ""), l_hand, &error);
  if (error) return false;
  read_int_token(skip_blanks(p), r_hand, &error);
  if (error) return false;
  return is_grip_value(*l_hand) && is_grip_value(*r_hand);
}

int parse_grip_line(int fighter, const char *text) {
  if (!is_game_fighter(fighter)) return 1;
  int l_hand = 0, r_hand = 0;
  if (!read_grip_pair(text, &l_hand, &r_hand)) return 1;
  players[fighter].grip_pending[0] = l_hand;
  players[fighter].grip_pending[1] = r_hand;
  return 0;
}

static bool is_batch_place(int fighter, int slot) {
  return fighter >= 0 && fighter < MAX_FIGHTERS && slot >= 0 && slot < BATCH_SLOTS;
}

int parse_batch_grip_line(int fighter, int slot, const char *text) {
  // The store has a column for fighters 0 and 1 and BATCH_SLOTS rows; a line
  // addressing anything else has nowhere to go and is dropped.
  if (!is_batch_place(fighter, slot)) return 1;
  int l_hand = 0, r_hand = 0;
  if (!read_grip_pair(text, &l_hand, &r_hand)) return 1;
  batch_store[slot].l_hand[fighter] = l_hand;
  batch_store[slot].r_hand[fighter] = r_hand;
  return 0;
}

// Up to JOINT_LINE_PAIRS "joint state" pairs into states[joint]. Stops at the end of
// the numbers; 3 at a joint outside 0..19 and 4 at a state outside 0..4, the pairs
// before it stored. A lone joint at the end stores nothing.
static int read_joint_pairs(const char *text, int *states) {
  const char *p = text ? text : "";
  for (int n = 0; n < JOINT_LINE_PAIRS; n++) {
    int joint = 0, state = 0, error = 0;
    p = read_int_token(skip_blanks(p), &joint, &error);
    if (error) return 0;
    if (joint < 0 || joint >= NUM_JOINTS) return 3;
    p = read_int_token(skip_blanks(p), &state, &error);
    if (error) return 0;
    if (state < MOTOR_NONE || state > MOTOR_RELAX) return 4;
    states[joint] = state;
  }
  return 0;
}

int parse_joint_line_strict(int fighter, const char *text) {
  if (!is_game_fighter(fighter)) return 1;
  return read_joint_pairs(text, players[fighter].joint_move);
}

void parse_joint_line(int fighter, const char *text) { parse_joint_line_strict(fighter, text); }

int parse_batch_joint_line(int fighter, int slot, const char *text) {
  if (!is_batch_place(fighter, slot)) return 1;
  return read_joint_pairs(text, batch_store[slot].joints[fighter]);
}

// ---- grabs and frame values ----

int read_grab_line(const char *text, GrabRecord records[2]) {
  if (!records) return 1;
  int v[4];
  const char *p = text ? text : "";
  for (int &value : v) {
    p = scan_int(p, &value);
    if (!p) return 1;
  }
  const int record = v[2];
  if (record != 0 && record != 1) return 1;
  GrabRecord &g = records[record];
  double anchor[3];
  parse_doubles(p, 3, anchor);
  g.carried[0] = v[0];
  g.carried[1] = v[1];
  g.carried[2] = v[3];
  for (int i = 0; i < 3; i++) g.anchor[i] = anchor[i];
  g.valid = 1;
  return 0;
}

// Reads up to n numbers into out; returns where reading stopped.
static const char *read_frame_numbers(const char *p, int n, float *out) {
  for (int k = 0; k < n; k++) {
    const char *next = scan_float(p, &out[k]);
    if (!next) break;
    p = next;
  }
  return p;
}

void read_frame_lists(const char *text, int n, float *first, float *second) {
  if (!text || !first || !second) return;
  const char *p = read_frame_numbers(text, n, first);
  if (*p != '\0' && *p != '\r' && *p != '\n') read_frame_numbers(p, n, second);
}

// ---- line handlers ----

// Reads n integers into out; false at the first that is missing (out keeps what
// it had from there on).
static const char *read_ints(const char *p, int n, int *out, bool *complete) {
  *complete = true;
  for (int i = 0; i < n; i++) {
    int error = 0;
    p = read_int_token(skip_blanks(p), &out[i], &error);
    if (error) {
      *complete = false;
      return p;
    }
  }
  return p;
}

static const char *read_floats(const char *p, int n, float *out, bool *complete) {
  *complete = true;
  for (int i = 0; i < n; i++) {
    int error = 0;
    p = read_float_token(skip_blanks(p), &out[i], &error);
    if (error) {
      *complete = false;
      return p;
    }
  }
  return p;
}

static bool only_line_space_left(const char *p) {
  while (is_blank_or_line_end(*p)) p++;
  return *p == '\0';
}

void handle_game_line(int frame, const char *text) {
  const int n = fighter_count();
  int injuries[MAX_FIGHTERS] = {0, 0};
  int scores[MAX_FIGHTERS] = {0, 0};
  bool complete = false;
  const char *p = read_ints(text ? text : "", n, injuries, &complete);
  // Scores follow only behind a full list of injuries.
  bool with_scores = complete && !only_line_space_left(p);
  if (with_scores) read_ints(p, n, scores, &complete);
  mark_every_fighter(STAGED_GAME);
  set_game_scores(frame, injuries, with_scores ? scores : nullptr);
}

void handle_win_line(int frame, const char *text) {
  // type, winner, loser, two injuries; position; value
  int head[5] = {0, 0, 0, 0, 0};
  float position[3] = {0, 0, 0};
  int value = 0;
  bool complete = false;
  const char *p = read_ints(text ? text : "", 5, head, &complete);
  if (complete) p = read_floats(p, 3, position, &complete);
  if (complete) read_ints(p, 1, &value, &complete);
  // A cut line would announce a result nobody sent (fighter 0 winning by type 0).
  if (!complete) return;

  const int winner = head[1], loser = head[2];
  const int winners[MAX_FIGHTERS] = {winner == 0 ? 0 : -1, winner == 1 ? 1 : -1};
  const int losers[MAX_FIGHTERS] = {loser == 0 ? 0 : -1, loser == 1 ? 1 : -1};
  const int injuries[MAX_FIGHTERS] = {head[3], head[4]};
  float positions[MAX_FIGHTERS][3];
  for (auto &pos : positions) memcpy(pos, position, sizeof position);
  mark_every_fighter(STAGED_GAME);
  store_server_result(frame, head[0], winners, losers, injuries, nullptr, positions, value);
}

void handle_win2_line(int frame, const char *text) {
  const int n = fighter_count();
  int type = 0, value = 0;
  int lists[4][MAX_FIGHTERS] = {};  // winners, losers, injuries, scores
  float positions[MAX_FIGHTERS][3] = {};
  bool complete = false;
  const char *p = read_ints(text ? text : "", 1, &type, &complete);
  for (int l = 0; l < 4 && complete; l++) p = read_ints(p, n, lists[l], &complete);
  for (int i = 0; i < n && complete; i++) p = read_floats(p, 3, positions[i], &complete);
  if (complete) read_ints(p, 1, &value, &complete);
  if (!complete) return;
  mark_every_fighter(STAGED_GAME);
  store_server_result(frame, type, lists[0], lists[1], lists[2], lists[3], positions, value);
}

void handle_lost_line(int frame, const char *text) {
  int head[2] = {0, 0};  // fighter, flag
  float position[3] = {0, 0, 0};
  bool complete = false;
  const char *p = read_ints(text ? text : "", 2, head, &complete);
  if (!complete) return;
  read_floats(p, 3, position, &complete);
  set_player_lost(frame, head[0], head[1], complete ? position : nullptr);
}

int handle_teams_line(int count, const char *text, RuleSet *rules) {
  if (count > MAX_FIGHTERS) return -1;
  int values[2 + MAX_FIGHTERS] = {count, 1, 0, 0};
  int highest = 0;
  const char *p = text ? text : "";
  for (int i = 0; i < count; i++) {
    int error = 0;
    p = read_int_token(skip_blanks(p), &values[2 + i], &error);
    if (error) break;
    if (values[2 + i] > highest) highest = values[2 + i];
  }
  // The team count of the highest number; INT_MAX has no successor and keeps it.
  values[1] = highest < INT_MAX ? highest + 1 : INT_MAX;
  return apply_teams(values, rules);
}

void handle_emote_line(int fighter, const char *text) {
  // As every server text the screen shows: trimmed, its control bytes written out,
  // and cut before a character or escape that would not fit the emote.
  char line[EMOTE_LINE_SIZE];
  n_strncpyz(line, text ? text : "", EMOTE_LINE_SIZE);
  char shown[sizeof(Emote::text)];
  escape_control_text(trim_whitespace(line), shown, sizeof shown);
  show_player_emote(fighter, shown, EMOTE_SERVER_SECONDS);
}

void handle_grip_line(int fighter, const char *text) { parse_grip_line(fighter, text); }

int handle_joint_line(int fighter, const char *text) {
  if (!is_game_fighter(fighter)) return 1;
  parse_joint_line(fighter, text);
  return 0;
}

void handle_batch_grip_line(int fighter, const char *text) {
  if (fighter < 0 || fighter >= MAX_FIGHTERS) return;
  parse_batch_grip_line(fighter, players[fighter].batch_slot, text);
}

void handle_batch_joint_line(int fighter, const char *text) {
  if (fighter < 0 || fighter >= MAX_FIGHTERS) return;
  parse_batch_joint_line(fighter, players[fighter].batch_slot, text);
}

