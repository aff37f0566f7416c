#include "files/replay_commands.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "customs/incoming_lines.h"
#include "files/replay_events.h"
#include "keyframes/keyframes.h"
#include "net/dispatch.h"
#include "sim/break_states.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/number_lists.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "sim/world_bound.h"

namespace {

constexpr int LAST_CURSOR = RECORDED_FRAME_COUNT - 1;
constexpr int FIGHT_TITLE_SIZE = 256;

int read_cursor;
int last_frame_number;
bool bound_noticed;  // a value past the world bound was said for this read

bool is_recorded_fighter(int k) { return k == 0 || k == 1; }

// The slot per-frame lines fill; null before the game records exist.
RecordedFrame *current_slot() { return recorded_frames ? get_recorded_frame(read_cursor) : nullptr; }

// A read does not clear the store before it starts: each slot is emptied when the
// cursor reaches it, right before its lines fill it (the reader empties the slots
// past the last one afterwards).
void empty_current_slot() {
  if (RecordedFrame *slot = current_slot()) memset(static_cast<void *>(slot), 0, sizeof *slot);
}

// The argument text as a trimmed, terminated copy (a line is at most 2048 bytes).
char *trimmed_copy(const char *args, char (&buffer)[NET_LINE_MAX + 1]) {
  n_strncpyz(buffer, args ? args : "", sizeof buffer);
  return trim_whitespace(buffer);
}

// The next white-space separated word of *p into out (size bytes, cut to fit);
// false when none is left.
bool next_word(const char **p, char *out, size_t size) {
  const char *s = *p;
  while (isspace(static_cast<unsigned char>(*s))) s++;
  const char *start = s;
  while (*s && !isspace(static_cast<unsigned char>(*s))) s++;
  if (s == start) return false;
  size_t n = static_cast<size_t>(s - start);
  if (n > size - 1) n = size - 1;
  memcpy(out, start, n);
  out[n] = '\0';
  *p = s;
  return true;
}

// ---- set-up lines ----

void on_version(int id, const char *) { set_mod_version(id); }

void on_fightname(int, const char *args) {
  char buffer[NET_LINE_MAX + 1];
  set_fight_name(trimmed_copy(args, buffer));
}

void on_author(int, const char *args) {
  char buffer[NET_LINE_MAX + 1];
  set_replay_author(trimmed_copy(args, buffer));
}

void on_fight(int, const char *args) {
  const char *p = args;
  char title[FIGHT_TITLE_SIZE];
  char name[NAME_SIZE];
  if (!next_word(&p, title, sizeof title)) return;
  set_fight_name(title);
  for (int k = 0; k < MAX_FIGHTERS; k++) {
    if (!next_word(&p, name, sizeof name)) return;
    set_player_name(k, name);
  }
}

void on_bout(int id, const char *args) {
  char buffer[NET_LINE_MAX + 1];
  const char *text = trimmed_copy(args, buffer);
  if (!is_recorded_fighter(id)) {
    char shown[4 * NET_LINE_MAX + 1];
    fprintf(stderr, "BOUT parameter out of range (%d ; \"%s\")\n", id, escape_control_text(text, shown, sizeof shown));
    return;
  }
  char name[NAME_SIZE];
  if (next_word(&text, name, sizeof name)) set_player_name(id, name);
}

// A value past its range reads as 0 (not set), as stored replays have always read
// it, and is said on stderr, where this reader says every value it refuses or cuts
// (BOUT, CAM, the world bound): set_rpg refuses the same values with its message.
// Sizes below the floor are kept as the line holds them (a replay saved again
// writes them back) and said once for the line: the world builds them at the floor.
void on_rpg(int id, const char *args) {
  if (!is_recorded_fighter(id)) return;
  RpgRefusal refusal;
  read_rpg_line(args, get_rpg_record(id), &refusal);
  say_rpg_refusal("replay", id, refusal);
  say_rpg_raise("replay", id, *get_rpg_record(id));
}
void on_rpg_strength(int id, const char *args) { read_rpg_joint_line(id, RPG_JOINT_STRENGTH, args); }
void on_rpg_speed(int id, const char *args) { read_rpg_joint_line(id, RPG_JOINT_VELOCITY, args); }
void on_rpg_dm_thresh(int id, const char *args) { read_rpg_joint_line(id, RPG_JOINT_DM_THRESHOLD, args); }

// A negative fighter count would reach the game as a negative number of players.
void on_teams(int id, const char *args) {
  if (id >= 0) handle_teams_line(id, args, pending_game_rules());
}

void on_engage(int id, const char *args) {
  if (is_recorded_fighter(id)) parse_engage_line(args, id, pending_game_rules());
}

// The replay's game starts here, with the recording kept: the frames that follow
// fill the slots it plays.
void on_newgame(int, const char *args) {
  RuleSet *rules = pending_game_rules();
  parse_newgame_line(args, rules);
  if (replay_events.start_replay_game) replay_events.start_replay_game(rules);
  release_pending_game_rules();
}

void on_customs(const char *word, int id, const char *args) {
  if (is_recorded_fighter(id)) read_incoming_customs_line(id, word, args);
}
void on_bodcol(int id, const char *args) { on_customs("BODCOL", id, args); }
void on_gradcol1(int id, const char *args) { on_customs("GRADCOL1", id, args); }
void on_gradcol2(int id, const char *args) { on_customs("GRADCOL2", id, args); }
void on_trailcol(int id, const char *args) { on_customs("TRAILCOL", id, args); }
void on_item(int id, const char *args) { on_customs("ITEM", id, args); }
void on_decal(int id, const char *args) { on_customs("DECAL", id, args); }
void on_text(int id, const char *args) { on_customs("TEXT", id, args); }

void on_cam(int id, const char *args) {
  float v[6] = {0, 0, 0, 0, 0, 0};
  const char *p = args;
  for (float &value : v) {
    p = scan_float(p, &value);
    if (!p) break;
  }
  set_camera_keyframe(id, v, v + 3);
}

// ---- per-frame lines ----

void on_frame(int id, const char *args) {
  if (!recorded_frames) return;
  const int n = fighter_count();
  if (id != last_frame_number) {
    last_frame_number = id;
    const RecordedFrame *slot = current_slot();
    bool has_data = false;
    for (int k = 0; k < n; k++) has_data = has_data || slot->count[k] != 0;
    // The last slot takes every later frame: a longer file keeps its first frames
    // and ends on its last one.
    if (has_data && read_cursor < LAST_CURSOR) {
      read_cursor++;
      empty_current_slot();
    }
  }
  RecordedFrame *slot = current_slot();
  slot->frame = id;
  read_frame_lists(args, n, slot->injury, slot->score);
}

// One fighter's body values: the slot, counted as an item, with its flag.
RecordedFrame *fighter_slot(int k, int flag) {
  RecordedFrame *slot = is_recorded_fighter(k) ? current_slot() : nullptr;
  if (!slot) return nullptr;
  slot->count[k]++;
  slot->flags[k] |= flag;
  return slot;
}

// A body line's values: read over a copy of what the frame holds (a short line
// changes only its first bodies), and kept only when every value is finite. A NaN
// or an infinity would stop playback on that body and go back out in a saved
// replay, so such a line is dropped whole: the frame keeps no value of it.
template <int W>
bool all_finite(const double (&values)[NUM_BODIES][W]) {
  for (const auto &body : values) {
    for (double v : body) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// The world bound's cut of one body's values (sim/world_bound.h): true when it cut.
using BoundCut = bool (*)(double *);
bool cut_to_coordinates(double *v) { return cut_position(v); }
bool cut_to_speed(double *v) { return cut_vector_length(v, MAX_LINEAR_SPEED); }
bool cut_to_spin(double *v) { return cut_vector_length(v, MAX_ANGULAR_SPEED); }
bool cut_to_rotation(double *q) { return cut_quaternion(q); }

// Cuts `count` bodies' values of a line to the world bound; the first line of a read
// that held a value past it is said on stderr.
template <int W>
void cut_line_to_bound(const char *word, double (*values)[W], int count, BoundCut cut) {
  bool cut_any = false;
  for (int b = 0; b < count; b++) cut_any = cut(values[b]) || cut_any;
  if (!cut_any || bound_noticed) return;
  bound_noticed = true;
  fprintf(stderr, "replay: a %s line holds values past the world bound; they are cut to it\n", word);
}

template <int W>
void read_body_line(int id, const char *args, int flag, double (RecordedFrame::*field)[2][NUM_BODIES][W],
                    const char *(*parse)(const char *, int, double (*)[W]), const char *word, BoundCut cut) {
  RecordedFrame *slot = is_recorded_fighter(id) ? current_slot() : nullptr;
  if (!slot) return;
  double values[NUM_BODIES][W];
  memcpy(values, (slot->*field)[id], sizeof values);
  parse(args, NUM_BODIES, values);
  if (!all_finite(values)) return;
  cut_line_to_bound(word, values, NUM_BODIES, cut);
  fighter_slot(id, flag);
  memcpy((slot->*field)[id], values, sizeof values);
}

void on_pos(int id, const char *args) {
  read_body_line<3>(id, args, REC_POS, &RecordedFrame::pos, parse_double_triples, "POS", cut_to_coordinates);
}
void on_qat(int id, const char *args) {
  read_body_line<4>(id, args, REC_QAT, &RecordedFrame::quat, parse_double_quads, "QAT", cut_to_rotation);
}
void on_linvel(int id, const char *args) {
  read_body_line<3>(id, args, REC_LINVEL, &RecordedFrame::linvel, parse_double_triples, "LINVEL", cut_to_speed);
}
void on_angvel(int id, const char *args) {
  read_body_line<3>(id, args, REC_ANGVEL, &RecordedFrame::angvel, parse_double_triples, "ANGVEL", cut_to_spin);
}

// A packed value is at most 2147.48 in size (a 32-bit word of millionths): within
// the world bound by its form, nothing to cut.
void on_packed_triples(int id, const char *args, int flag, double (RecordedFrame::*field)[2][NUM_BODIES][3]) {
  NetBlock block;
  if (!is_recorded_fighter(id) || !copy_net_block(args, NUM_BODIES * 3, &block)) return;
  if (RecordedFrame *s = fighter_slot(id, flag)) unpack_fixed_triples(block.words, NUM_BODIES, (s->*field)[id]);
}
void on_p_pos(int id, const char *args) { on_packed_triples(id, args, REC_POS, &RecordedFrame::pos); }
void on_p_linvel(int id, const char *args) { on_packed_triples(id, args, REC_LINVEL, &RecordedFrame::linvel); }
void on_p_angvel(int id, const char *args) { on_packed_triples(id, args, REC_ANGVEL, &RecordedFrame::angvel); }
void on_p_qat(int id, const char *args) {
  NetBlock block;
  if (!is_recorded_fighter(id) || !copy_net_block(args, NUM_BODIES * 4, &block)) return;
  if (RecordedFrame *s = fighter_slot(id, REC_QAT)) unpack_fixed_quads(block.words, NUM_BODIES, s->quat[id]);
}

void on_joint(int id, const char *args) {
  RecordedFrame *slot = fighter_slot(id, 0);
  if (!slot) return;
  int pairs[NUM_JOINTS][2];
  const int n = parse_int_pairs(args, NUM_JOINTS, pairs);
  for (int i = 0; i < n; i++) {
    const int j = pairs[i][0];
    if (j >= 0 && j < NUM_JOINTS) slot->joint_state[id][j] = pairs[i][1];
  }
}

void on_grip(int id, const char *args) {
  RecordedFrame *slot = is_recorded_fighter(id) ? current_slot() : nullptr;
  if (!slot) return;
  int left = 0;
  const char *p = scan_int(args, &left);
  if (!p) return;
  slot->grip_l[id] = left;
  int right = 0;
  if (scan_int(p, &right)) slot->grip_r[id] = right;
}

void on_breaks(int id, const char *args, int flag, int event) {
  RecordedFrame *slot = fighter_slot(id, flag);
  if (!slot) return;
  int joints[NUM_JOINTS];
  const int n = parse_int_list(args, NUM_JOINTS, joints);
  for (int i = 0; i < n; i++) {
    if (joints[i] >= 0 && joints[i] < NUM_JOINTS) slot->break_event[id][joints[i]] = event;
  }
}
void on_crush(int id, const char *args) { on_breaks(id, args, REC_CRUSH, BREAK_DISMEMBERED); }
void on_fract(int id, const char *args) { on_breaks(id, args, REC_FRACT, BREAK_FRACTURED); }

void on_emote(int id, const char *args) {
  if (is_recorded_fighter(id)) record_emote(read_cursor, id, args);
}

// Read and ignored: playback never used them.
void on_ignored(int, const char *) {}

void on_grab(int id, const char *args) {
  if (is_recorded_fighter(id)) read_grab_line(args, players[id].replay_grab);
}

// ---- environment objects ----

// The environment slots of a frame follow the movable objects over all 128 object
// numbers, the first 16 of them, exactly as the recorder and playback count them:
// a file written from a world whose movable objects sit past number 15 reads back
// into the slots it was written from.
int movable_object_slots() {
  const WorldDef *def = get_world_def();
  int slots = 0;
  for (int i = 0; i < MAX_ENV_OBJECTS && slots < RECORDED_ENV_OBJECTS; i++) {
    if (def->objects[i].defined && (def->objects[i].flag & FLAG_STATIC) == 0) slots++;
  }
  return slots;
}

// An object line with a NaN or an infinity anywhere is dropped whole, and values
// past the world bound are cut, as a body line's are.
template <int W>
void read_env_values(const char *args, double (RecordedFrame::*field)[RECORDED_ENV_OBJECTS][W], const char *word,
                     BoundCut cut) {
  RecordedFrame *slot = current_slot();
  if (!slot) return;
  const int slots = movable_object_slots();
  double values[RECORDED_ENV_OBJECTS][W];
  memcpy(values, slot->*field, sizeof values);
  const char *p = args;
  for (int s = 0; s < slots; s++) {
    p = parse_doubles(p, W, values[s]);
    for (double v : values[s]) {
      if (!std::isfinite(v)) return;
    }
  }
  cut_line_to_bound(word, values, slots, cut);
  memcpy(slot->*field, values, sizeof values);
  slot->env_present = 1;
}
void on_epos(int, const char *args) { read_env_values(args, &RecordedFrame::env_pos, "EPOS", cut_to_coordinates); }
void on_eqat(int, const char *args) { read_env_values(args, &RecordedFrame::env_quat, "EQAT", cut_to_rotation); }
void on_eangvel(int, const char *args) {
  read_env_values(args, &RecordedFrame::env_angvel, "EANGVEL", cut_to_spin);
}
void on_elinvel(int, const char *args) {
  read_env_values(args, &RecordedFrame::env_linvel, "ELINVEL", cut_to_speed);
}

void on_p_env(int, const char *args) {
  RecordedFrame *slot = current_slot();
  NetBlock block;
  if (!slot || !copy_net_block(args, RECORDED_ENV_OBJECTS * PACKED_OBJECT_WORDS, &block)) return;
  int objects = block.values / PACKED_OBJECT_WORDS;
  const int slots = movable_object_slots();
  if (objects > slots) objects = slots;
  for (int s = 0; s < objects; s++) {
    unpack_object_state(block.words + 1 + s * PACKED_OBJECT_WORDS, slot->env_pos[s], slot->env_quat[s],
                        slot->env_angvel[s], slot->env_linvel[s]);
  }
  slot->env_present = 1;
}

// clang-format off
const NetHandlerRow replay_handlers[] = {
  {"NEWGAME",       on_newgame},
  {"TEAMS",         on_teams},
  {"ENGAGE",        on_engage},
  {"BOUT",          on_bout},
  {"QAT",           on_qat},
  {"POS",           on_pos},
  {"HINGEFMAX",     on_ignored},
  {"HINGEVEL",      on_ignored},
  {"ANGVEL",        on_angvel},
  {"LINVEL",        on_linvel},
  {"P_QAT",         on_p_qat},
  {"P_POS",         on_p_pos},
  {"P_ANGVEL",      on_p_angvel},
  {"P_LINVEL",      on_p_linvel},
  {"CRUSH",         on_crush},
  {"FRACT",         on_fract},
  {"GRIP",          on_grip},
  {"GRAB",          on_grab},
  {"JOINT",         on_joint},
  {"BODCOL",        on_bodcol},
  {"GRADCOL1",      on_gradcol1},
  {"GRADCOL2",      on_gradcol2},
  {"TRAILCOL",      on_trailcol},
  {"ITEM",          on_item},
  {"DECAL",         on_decal},
  {"TEXT",          on_text},
  {"FIGHT",         on_fight},
  {"FIGHTNAME",     on_fightname},
  {"FRAME",         on_frame},
  {"AUTHOR",        on_author},
  {"VERSION",       on_version},
  {"EMOTE",         on_emote},
  {"CAM",           on_cam},
  {"P_ENV",         on_p_env},
  {"EPOS",          on_epos},
  {"EQAT",          on_eqat},
  {"EANGVEL",       on_eangvel},
  {"ELINVEL",       on_elinvel},
  {"RPG_STRENGTH",  on_rpg_strength},
  {"RPG_SPEED",     on_rpg_speed},
  {"RPG_DM_THRESH", on_rpg_dm_thresh},
  {"RPG",           on_rpg},
};
// clang-format on

}  // namespace

void install_replay_column() {
  net_install_column(NET_READER_REPLAY, replay_handlers, static_cast<int>(std::size(replay_handlers)));
}

void set_last_frame_number(int frame) { last_frame_number = frame; }

void reset_replay_read_state() {
  read_cursor = 0;
  last_frame_number = 0;
  bound_noticed = false;
  empty_current_slot();
}

int replay_read_cursor() { return read_cursor; }
int replay_last_frame_number() { return last_frame_number; }
