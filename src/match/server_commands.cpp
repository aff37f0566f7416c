#include "match/server_commands.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "cosmetics/belts.h"
#include "files/replay_commands.h"
#include "net/account.h"
#include "net/bout_lines.h"
#include "net/dispatch.h"
#include "net/services.h"
#include "keyframes/keyframes.h"
#include "script/chat/chat.h"
#include "script/script.h"
#include "sim/break_states.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "match/bout_list.h"
#include "match/game_starts.h"
#include "match/match_events.h"
#include "match/new_game.h"
#include "match/playback.h"
#include "match/record_lines.h"
#include "match/room_lines.h"
#include "match/selection.h"
#include "match/turn_cycle.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world_bound.h"

namespace {

// Received bits of a fighter's staged_flags; STAGED_GAME (the turn's result) is
// the server lines'.
enum StagedBit : int {
  STAGED_QAT = 0x1,
  STAGED_LINVEL = 0x2,
  STAGED_ANGVEL = 0x4,
  STAGED_POS = 0x8,
  STAGED_CRUSH = 0x10,
  STAGED_HINGE_VEL = 0x40,
  STAGED_HINGE_FMAX = 0x80,
  STAGED_FRACT = 0x100,
};
// WORLD: every world-wide state but the turn's result, which GAME, WIN or WIN2 add.
constexpr int WORLD_STATES = 0x11f;
static_assert((WORLD_STATES | STAGED_GAME) == TURN_STATES_COMPLETE, "WORLD and GAME make a complete turn");

// The test line of the echo test is ECHO_LETTERS letters A and a line feed.
constexpr int ECHO_LETTERS = 1500;
constexpr int ROOM_NAME_CHARS = 16;
// Environment objects whose state a P_ENV block carries: the movable ones among
// the first 16.
constexpr int NET_ENV_OBJECTS = 16;

// ---- shared checks ----

Player *game_fighter(int fighter) { return fighter >= 0 && fighter < fighter_count() ? &players[fighter] : nullptr; }

// A fighter of the game whose body and hinges exist in the world.
Player *built_fighter(int fighter) { return fighter < built_fighter_count ? game_fighter(fighter) : nullptr; }

bool is_joint(int joint) { return joint >= 0 && joint < NUM_JOINTS; }

// The argument text trimmed (trim_whitespace) in a copy; a line is at most
// NET_LINE_MAX characters.
struct TrimmedText {
  char buffer[NET_LINE_MAX + 1];
  const char *text;
  explicit TrimmedText(const char *args) {
    n_strncpyz(buffer, args ? args : "", static_cast<int>(sizeof buffer));
    text = trim_whitespace(buffer);
  }
};

// The argument text without its trailing blanks and line end, in a copy.
struct RightTrimmedText {
  char buffer[NET_LINE_MAX + 1];
  explicit RightTrimmedText(const char *args) {
    n_strncpyz(buffer, args ? args : "", static_cast<int>(sizeof buffer));
    size_t n = strlen(buffer);
    while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t' || buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) {
      buffer[--n] = '\0';
    }
  }
};

// The game server's messages go to the chat tab that shows them.
void print_in_main_tab(const char *text, int type) {
  chat_print_tab(chat_main_tab(), text, type);
}

// ---- room and game flow ----

void on_server(int, const char *args) {
  char name[ROOM_NAME_CHARS + 1];
  // "%*s %16s": the first word is the server's, the second names the room.
  if (sscanf(args, "%*s %16s", name) != 1) return;
  set_room_name(name);
}

// The client id is the line's integer ("ID 7"); a server that puts it after the
// semicolon ("ID 0;7") is read there.
void on_id(int id, const char *args) {
  int given = 0;
  set_own_client_id(scan_int(args, &given) ? given : id);
}

void on_connect(int, const char *) { print_in_main_tab("Player connected", MSGTYPE_SERVER); }

void on_disconnect(int id, const char *args) {
  const TrimmedText message(args);
  print_in_main_tab(message.text, MSGTYPE_SERVER);
  // Also where this client talks with the one who left; never twice in one tab.
  const int tab = chat_find_tab_by_player(id);
  const int main_tab = chat_main_tab();
  if (tab >= 0 && tab != main_tab) chat_print_tab(tab, message.text, MSGTYPE_SERVER);
}

void on_kick(int id, const char *args) {
  const TrimmedText message(args);
  print_in_main_tab(message.text, MSGTYPE_SERVER);
  if (id == 1) cancel_autosave();
  net_disconnect();
}

void on_echo(int, const char *args) {
  if (echo_reply_passes(args)) {
    chat_print("echo test succeded", MSGTYPE_SERVER);
  } else {
    chat_print("echo test failed\n", MSGTYPE_INGAME);
  }
}

// The platform account number: read and not used.
void on_steam(int, const char *args) { (void)strtoull(args, nullptr, 10); }

void on_newgame(int, const char *args) {
  RuleSet *rules = pending_game_rules();
  parse_newgame_line(args, rules);
  clear_floor_stains();
  clear_camera_keyframes();
  get_local_state()->games_started++;
  // The server's first game ends a join it never greeted: the match is the room's.
  net_server_game_started();
  init_new_game(GAME_TYPE_ONLINE, 0, rules, 1);
  release_pending_game_rules();
  MATCH_EVENT(send_created_room_settings);
}

void on_newrules(int, const char *args) {
  parse_newrules_line(args, get_rules());
  start_reaction_timer();
}

// The rules hold two team entries: a larger (or negative) fighter count has no
// place in them and is not even given a pending record.
void on_teams(int id, const char *args) {
  if (id < 0 || id > MAX_FIGHTERS) return;
  handle_teams_line(id, args, pending_game_rules());
}

void on_engage(int id, const char *args) {
  if (id == 0 || id == 1) parse_engage_line(args, id, pending_game_rules());
}

void on_run(int, const char *args) {
  const RightTrimmedText line(args);
  console_run_server_command(line.buffer);
}

void on_pause(int, const char *) { pause_game(); }
void on_unpause(int, const char *) { unpause_game(); }

void on_announce(int id, const char *args) {
  const char *error = nullptr;
  if (lua_call_announce(get_lua_host(), id, args, &error) != 0) {
    // The error may quote the server's text: its control bytes stay off the terminal.
    char shown[4 * NET_LINE_MAX + 1];
    fprintf(stderr, "error running function `announce_callback': %s",
            escape_control_text(error ? error : "", shown, sizeof shown));
  }
}

void on_bout(int id, const char *args) {
  if (id < 0 || id >= BOUT_LIST_SIZE) return;
  BoutMember member;
  parse_bout_line(args, &member);
  user_flag_prefix(member.user_flags, member.flag_prefix);
  update_bout_list(id, &member);
  // A closing line that leaves a fighter's place empty: that fighter has left, and
  // the match cannot go on as it was.
  const GameState *gs = get_game_state();
  if (member.client_id == -1 && get_local_state()->num_bouts < gs->num_players) restart_match(0);
}

// ---- fighter states ----

void on_qat(int id, const char *args) {
  if (Player *p = game_fighter(id)) {
    parse_double_quads(args, NUM_BODIES, p->staged_qat);
    p->staged_flags |= STAGED_QAT;
  }
}

void stage_triples(int id, const char *args, double (Player::*field)[NUM_BODIES][3], int bit) {
  if (Player *p = game_fighter(id)) {
    parse_double_triples(args, NUM_BODIES, p->*field);
    p->staged_flags |= bit;
  }
}
void on_pos(int id, const char *args) { stage_triples(id, args, &Player::staged_pos, STAGED_POS); }
void on_linvel(int id, const char *args) { stage_triples(id, args, &Player::staged_linvel, STAGED_LINVEL); }
void on_angvel(int id, const char *args) { stage_triples(id, args, &Player::staged_angvel, STAGED_ANGVEL); }

void on_p_qat(int id, const char *args) {
  Player *p = game_fighter(id);
  NetBlock block;
  if (!p || !copy_net_block(args, NUM_BODIES * 4, &block)) return;
  unpack_fixed_quads(block.words, NUM_BODIES, p->staged_qat);
  p->staged_flags |= STAGED_QAT;
}

void stage_packed_triples(int id, const char *args, double (Player::*field)[NUM_BODIES][3], int bit) {
  Player *p = game_fighter(id);
  NetBlock block;
  if (!p || !copy_net_block(args, NUM_BODIES * 3, &block)) return;
  unpack_fixed_triples(block.words, NUM_BODIES, p->*field);
  p->staged_flags |= bit;
}
void on_p_pos(int id, const char *args) { stage_packed_triples(id, args, &Player::staged_pos, STAGED_POS); }
void on_p_linvel(int id, const char *args) {
  stage_packed_triples(id, args, &Player::staged_linvel, STAGED_LINVEL);
}
void on_p_angvel(int id, const char *args) {
  stage_packed_triples(id, args, &Player::staged_angvel, STAGED_ANGVEL);
}

// The movable objects among the first NET_ENV_OBJECTS take the block's objects in
// index order; those the block does not reach keep what they had.
void on_p_env(int, const char *args) {
  NetBlock block;
  if (!copy_net_block(args, NET_ENV_OBJECTS * PACKED_OBJECT_WORDS, &block)) return;
  WorldDef *def = get_world_def();
  int cursor = 1;
  for (int i = 0; i < NET_ENV_OBJECTS; i++) {
    EnvObjectDef &od = def->objects[i];
    if (!od.defined || (od.flag & FLAG_STATIC)) continue;
    if (cursor + PACKED_OBJECT_WORDS > block.values + 1) break;
    unpack_object_state(block.words + cursor, od.recv_pos, od.recv_quat, od.recv_angvel, od.recv_linvel);
    cursor += PACKED_OBJECT_WORDS;
  }
  def->env_states_pending = 1;
}

void on_world(int, const char *) { get_game_state()->received |= WORLD_STATES; }

// The 20 hinge motors take the staged values at once, not at the turn's end; a
// value past the world bound is cut to it (sim/world_bound.h).
void set_hinge_motors(int id, const char *args, double (Player::*field)[NUM_JOINTS], int param,
                      double (*cut)(double), int bit) {
  Player *p = built_fighter(id);
  if (!p) return;
  parse_double_list(args, NUM_JOINTS, p->*field);
  for (int j = 0; j < NUM_JOINTS; j++) {
    const double value = (p->*field)[j];
    if (p->joint[j] && std::isfinite(value)) dJointSetHingeParam(p->joint[j], param, cut(value));
  }
  p->staged_flags |= bit;
}
void on_hingefmax(int id, const char *args) {
  set_hinge_motors(id, args, &Player::staged_hinge_fmax, dParamFMax, cut_hinge_force, STAGED_HINGE_FMAX);
}
void on_hingevel(int id, const char *args) {
  set_hinge_motors(id, args, &Player::staged_hinge_vel, dParamVel, cut_hinge_speed, STAGED_HINGE_VEL);
}

// CRUSH and FRACT list the joints broken by the end of the turn: each is due at
// once. The list is read up to its last number, so that a blank before the line's
// end does not read as joint 0.
void stage_break_list(int id, const char *args, int state, int bit) {
  Player *p = game_fighter(id);
  if (!p) return;
  const RightTrimmedText list(args);
  int joints[NUM_JOINTS];
  const int n = parse_int_list(list.buffer, NUM_JOINTS, joints);
  for (int i = 0; i < n; i++) {
    if (!is_joint(joints[i])) continue;
    JointState &staged = p->staged_joint_state[joints[i]];
    staged.break_state = state;
    staged.break_value = 0;
  }
  p->staged_flags |= bit;
}
void on_crush(int id, const char *args) { stage_break_list(id, args, BREAK_DISMEMBERED, STAGED_CRUSH); }
void on_fract(int id, const char *args) { stage_break_list(id, args, BREAK_FRACTURED, STAGED_FRACT); }

// BREAK and DISCL: "frame joint", one break due at that frame of the turn.
void stage_timed_break(int id, const char *args, int state) {
  Player *p = game_fighter(id);
  int frame = 0, joint = 0;
  const char *rest = p ? scan_int(args, &frame) : nullptr;
  if (!rest || !scan_int(rest, &joint) || !is_joint(joint)) return;
  JointState &staged = p->staged_joint_state[joint];
  staged.break_state = state;
  staged.break_value = frame;
}
void on_break(int id, const char *args) { stage_timed_break(id, args, BREAK_DISMEMBERED); }
void on_discl(int id, const char *args) { stage_timed_break(id, args, BREAK_FRACTURED); }

// "body alternative body alternative": up to two grip sizes; reading stops at the
// first number missing.
void on_size(int id, const char *args) {
  if (!built_fighter(id)) return;
  const char *p = args;
  for (int pair = 0; pair < 2; pair++) {
    int body = 0, alternative = 0;
    p = scan_int(p, &body);
    if (p) p = scan_int(p, &alternative);
    if (!p) return;
    if (body >= 0 && body < NUM_BODIES) set_body_shape_size(id, body, alternative);
  }
}

void on_grab(int id, const char *args) {
  if (Player *p = game_fighter(id)) read_grab_line(args, p->net_grab);
}

// ---- moves ----

void on_grip(int id, const char *args) { handle_grip_line(id, args); }
void on_batch_grip(int id, const char *args) { handle_batch_grip_line(id, args); }
void on_batch_joint(int id, const char *args) { handle_batch_joint_line(id, args); }

void on_joint(int id, const char *args) {
  if (handle_joint_line(id, args) == 0) set_player_ready_flag(id, 1);
}

// -1: the fighter's batch move is complete; any other number is the batch frame
// its next B_GRIP and B_JOINT lines fill.
void on_batch(int id, const char *args) {
  Player *p = game_fighter(id);
  int value = 0;
  if (!p || !scan_int(args, &value)) return;
  if (value == -1) {
    set_player_ready_flag(id, 1);
  } else if (value >= 0 && value < BATCH_SLOTS) {
    p->batch_slot = value;
  }
}

void on_ready(int id, const char *) {
  if (Player *p = game_fighter(id)) {
    p->ready = 1;
    play_ready_sound();
  }
}

// ---- scores and results ----

// The first list is each fighter's injury, the second its score (as in replays).
void on_frame(int id, const char *args) {
  const int n = fighter_count();
  float injury[MAX_FIGHTERS] = {};
  float score[MAX_FIGHTERS] = {};
  for (int i = 0; i < n; i++) {
    injury[i] = players[i].injury;
    score[i] = players[i].score;
  }
  read_frame_lists(args, n, injury, score);
  for (int i = 0; i < n; i++) {
    players[i].injury = injury[i];
    players[i].score = score[i];
  }
  set_last_frame_number(id);
}

void on_game(int id, const char *args) { handle_game_line(id, args); }
void on_lost(int id, const char *args) { handle_lost_line(id, args); }
void on_win(int id, const char *args) { handle_win_line(id, args); }
void on_win2(int id, const char *args) { handle_win2_line(id, args); }

// clang-format off
const NetHandlerRow server_handlers[] = {
  {"SERVER",     on_server},
  {"ID",         on_id},
  {"CONNECT",    on_connect},
  {"DISCONNECT", on_disconnect},
  {"KICK",       on_kick},
  {"ECHO",       on_echo},
  {"STEAM",      on_steam},
  {"NEWGAME",    on_newgame},
  {"NEWRULES",   on_newrules},
  {"TEAMS",      on_teams},
  {"ENGAGE",     on_engage},
  {"RUN",        on_run},
  {"PAUSE",      on_pause},
  {"UNPAUSE",    on_unpause},
  {"ANNOUNCE",   on_announce},
  {"BOUT",       on_bout},
  {"QAT",        on_qat},
  {"POS",        on_pos},
  {"LINVEL",     on_linvel},
  {"ANGVEL",     on_angvel},
  {"P_QAT",      on_p_qat},
  {"P_POS",      on_p_pos},
  {"P_LINVEL",   on_p_linvel},
  {"P_ANGVEL",   on_p_angvel},
  {"P_ENV",      on_p_env},
  {"WORLD",      on_world},
  {"HINGEFMAX",  on_hingefmax},
  {"HINGEVEL",   on_hingevel},
  {"CRUSH",      on_crush},
  {"FRACT",      on_fract},
  {"BREAK",      on_break},
  {"DISCL",      on_discl},
  {"SIZE",       on_size},
  {"GRAB",       on_grab},
  {"GRIP",       on_grip},
  {"B_GRIP",     on_batch_grip},
  {"JOINT",      on_joint},
  {"B_JOINT",    on_batch_joint},
  {"BATCH",      on_batch},
  {"READY",      on_ready},
  {"FRAME",      on_frame},
  {"GAME",       on_game},
  {"LOST",       on_lost},
  {"WIN",        on_win},
  {"WIN2",       on_win2},
};
// clang-format on

}  // namespace

int echo_reply_passes(const char *args) {
  if (!args || strnlen(args, ECHO_LETTERS + 1) < ECHO_LETTERS + 1) return 0;
  return args[ECHO_LETTERS - 1] == 'A' && args[ECHO_LETTERS] == '\n' ? 1 : 0;
}

void install_game_server_commands() {
  net_install_column(NET_READER_GAME_SERVER, server_handlers, static_cast<int>(std::size(server_handlers)));
  install_room_commands();
  install_record_commands();
}
