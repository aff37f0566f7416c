#include "match/new_game.h"

#include <cstring>
#include <ctime>
#include <initializer_list>

#include "audio/sound.h"
#include "cosmetics/apply_customs.h"
#include "cosmetics/cosmetics.h"
#include "files/mod_reader.h"
#include "files/replay_cache.h"
#include "files/replay_tracks.h"
#include "net/services.h"
#include "options/options.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "scene/overlays.h"
#include "script/script.h"
#include "sim/blood.h"
#include "sim/bout.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "match/game_starts.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "script/chat/chat.h"
#include "sim/joints.h"
#include "sim/match_end.h"
#include "sim/message_types.h"
#include "sim/ode_setup.h"
#include "sim/placement.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/server_lines.h"
#include "match/selection.h"
#include "match/turn_cycle.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_writes.h"

char loaded_mod_name[LOADED_MOD_NAME_SIZE];
int mod_load_failed;

namespace {

// A bout entry whose qi is above this is no beginner any more.
constexpr int BEGINNER_MAX_QI = 18;
constexpr int SAVED_NAME_SIZE = 256;
constexpr float CAMERA_ANGLE_FIGHTER_0 = 45.0f;
constexpr float CAMERA_ANGLE_FIGHTER_1 = -45.0f;
// The loaded-mod name a replay's game start leaves: no rules' mod equals it.
constexpr const char *RELOAD_MOD_MARK = " ";

enum class Variant { NEW_GAME, EDITOR };

// What a start was asked for; passed down the steps instead of six arguments.
struct Start {
  int mode;
  int keep_recording;
  RuleSet *rules;
  int from_server;
  Variant variant;
  bool online() const { return mode == 1; }
  bool editor() const { return variant == Variant::EDITOR; }
  // Offline games started by the player also keep their rules as the local rules.
  bool local_copy() const { return !online() && !from_server; }
  // A local game on another world than the one the local rules were last played on
  // (a mod chosen, the start's own mod; sim/rules.h) resets them to that world's own.
  // Set by start_game once the rules' mod is known to end inside its field.
  bool reset_rules = false;
};

char saved_names[MAX_FIGHTERS][SAVED_NAME_SIZE];
// The RPG world is built from a copy: scaling the reader's definition in place would
// repoint (and, through shared tables, resize) the default world's definition for
// every later game.
WorldDef rpg_world_def;

bool replay_playing() { return get_local_state()->replay_mode != 0; }

void copy_rules(RuleSet *dst, const RuleSet *src) {
  if (dst != src) memcpy(static_cast<void *>(dst), src, sizeof *dst);
}

// 1 when each fighter slot of the game has a bout entry (a non-zero client id).
bool bout_list_complete() {
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    if (get_bout(i)->client_id == 0) return false;
  }
  return true;
}

// The name and its base name (clan tag removed, lower case), as build_fighter sets them.
void give_name(Player *p, const char *name) {
  char clan[NAME_SIZE];
  n_strncpyz(p->name, name, NAME_SIZE);
  split_player_name(p->name, NAME_SIZE, clan, p->custom_name);
}

void save_fighter_names() {
  for (int i = 0; i < MAX_FIGHTERS; i++) n_strncpyz(saved_names[i], players[i].name, SAVED_NAME_SIZE);
}

// A fighter that had no record before the rebuild saved an empty name; it keeps the
// built-in name it was just built with rather than going nameless.
void restore_fighter_names() {
  const int n = built_fighters();
  for (int i = 0; i < n; i++) {
    if (saved_names[i][0] != '\0') give_name(&players[i], saved_names[i]);
  }
}

// Mod and player names come from rule lines, replays and the network: a name that
// is not a safe relative path never reaches the file layer and fails like a
// missing file, reported as one.
int open_named_mod(const char *name) {
  if (!is_safe_path_with_dirs(name)) {
    report_unopened_mod(name);
    return 1;
  }
  return open_mod(name);
}

int open_fighter_rpg_mod(int fighter, const char *base_name) {
  if (!is_safe_path(base_name, 0)) return 1;
  return open_rpg_mod(fighter, base_name);
}

WorldDef *finished_world_def() {
  WorldDef *def = finish_world_definition();
  return def ? def : get_default_world_def();
}

// The world an RPG game is built on: the reader's definition after each fighter's
// own RPG mod, sized and strengthened by the fighters' RPG records.
void build_rpg_world() {
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    if (saved_names[i][0] != '\0') give_name(&players[i], saved_names[i]);
  }
  reset_world_definition();
  int opened = 0;
  for (int i = 0; i < n; i++) {
    if (open_fighter_rpg_mod(i, players[i].custom_name) == 0) opened++;
  }
  // The reader completes its definition before it can be copied; resetting the tail
  // of the copy afterwards gives the same world as resetting it first.
  {
    const GuestGameWork game_work;  // the game's own work, whoever started the game
    DefinitionWriter::copy(&rpg_world_def, *finished_world_def());
  }
  if (opened == 0) reset_world_def_tail(&rpg_world_def);
  apply_rpg_to_world_def(&rpg_world_def);
  init_world(&rpg_world_def);
  static_assert(sizeof(Player::rpg) == sizeof(RpgRecord), "a fighter's rpg holds its record");
  for (int i = 0; i < n && i < built_fighter_count; i++) {
    memcpy(players[i].rpg, get_rpg_record(i), sizeof players[i].rpg);
  }
}

// Whether the built-in world's game puts its preset over the rules it was given.
bool builtin_world_presets(const Start &s) {
  // A game that a NEWGAME line starts, a replay's or a server's, plays that line.
  // Its reader put the same preset under the line already, so whatever the line
  // does not carry is the preset's; a second preset here would only take back what
  // it carries, and only after another world than this one (another mod, a replay's,
  // or this world by another of its names). A replay would play another match
  // after a mod than over the built-in world, and a room's game would play other
  // rules than its server and the room's other clients, whose last world was
  // another (a client that has just joined stood on the built-in world).
  if (s.from_server) return false;
  // A local game takes the preset when the local rules come to the built-in world
  // from another (a mod chosen, the preset's maxcontacts of 8 too), not because the
  // world that stood before was a replay's or a room's: those games built it without
  // touching the local rules, and the values the player set since the last local
  // game (/set, the game rules window) would go with no word.
  if (s.local_copy()) return s.reset_rules;
  return strcmp(s.rules->mod, loaded_mod_name) != 0;
}

// The preset sets maxcontacts to 8 whatever the keep flags keep, and the remembered
// maxcontacts row raises another rule's flag (sim/rules.h). A remembered value still
// holds through the start's first local game on a world with no line of its own for
// it (the built-in world, a mod without the line, a mod that fails to open), as the
// other remembered rules hold against the preset; the quit would write the preset's
// 8 over it. A mod's own line plays, as the remembered row never kept the rule
// against it.
void keep_remembered_maxcontacts(const Start &s, RuleSet *rules, int remembered) {
  if (s.local_copy() && s.reset_rules && remembered_rule_stands(RULE_MAXCONTACTS)) rules->maxcontacts = remembered;
}

void build_builtin_world(const Start &s) {
  RuleSet *current = get_rules();
  const bool rpg = s.rules->rpg != 0;
  destroy_world();
  if (!replay_playing()) set_mod_version(MOD_VERSION_CURRENT);
  if (builtin_world_presets(s)) {
    const int maxcontacts = current->maxcontacts;
    apply_rule_preset(s.online() ? 1 : 0, current);
    keep_remembered_maxcontacts(s, current, maxcontacts);
  }
  if (rpg) {
    build_rpg_world();
  } else {
    init_default_world();
  }
  copy_rules(s.rules, current);
  if (s.local_copy()) copy_rules(get_local_rules(), current);
}

// The world a game of n fighters needs: a world built for exactly that many.
bool world_fits_game() { return world_exists() && built_fighter_count == 2 * fighter_count(); }

void build_mod_world(const Start &s, bool rules_differed) {
  RuleSet *current = get_rules();
  RuleSet *mod_rules = get_mod_rules();
  // Offline, the world of the same mod is kept: it holds nothing the rules change.
  // A world built for another number of fighters is not that world, though, and a
  // mod the local rules come to is read again, the one on show too: its own rules play.
  const bool keep_world =
      !s.online() && !s.reset_rules && strcmp(s.rules->mod, loaded_mod_name) == 0 && world_fits_game();
  const int maxcontacts = current->maxcontacts;
  bool read = false;
  if (!keep_world) {
    destroy_world();
    if (open_named_mod(s.rules->mod) == 0) {
      init_world(finished_world_def());
      mod_load_failed = 0;
      read = true;
    } else {
      init_default_world();
      if (rules_differed) {
        chat_print(format_message("Unable to load mod %s", s.rules->mod), MSGTYPE_INGAME);
      }
      mod_load_failed = 1;
      if (!s.online()) {
        // The built-in world is what runs now, and every copy of the rules says so:
        // the current and mod rules feed the rules handed back and the local rules.
        for (RuleSet *r : {s.rules, current, mod_rules}) n_strncpyz(r->mod, "classic", RULE_TEXT_SIZE);
      }
    }
  }
  if (s.local_copy()) {
    // Come from another world, the local rules are the ones the reader made of the
    // mod: the preset, the mod's own lines over it, what the keep flags kept.
    // Otherwise the local rules it was given play on the mod's world, read again or
    // kept: a world read again after a replay's or a room's game is the same mod's,
    // and the player's values set since its last game stay (the mod rules copy
    // holds them too, as when the world is kept).
    if (s.reset_rules) {
      if (!read || !mod_lines_name_rule(RULE_MAXCONTACTS)) keep_remembered_maxcontacts(s, mod_rules, maxcontacts);
      copy_rules(current, mod_rules);
    } else {
      copy_rules(mod_rules, current);
    }
    copy_rules(get_local_rules(), current);
  }
  // A NEWGAME line without gravity or dqflag marks them kept: the mod decides them.
  if (rule_keep_flags[RULE_GRAVITY]) memcpy(current->gravity, mod_rules->gravity, sizeof current->gravity);
  if (rule_keep_flags[RULE_DQFLAG]) current->dqflag = mod_rules->dqflag;
  copy_rules(s.rules, current);
}

void build_editor_world(const Start &s) {
  RuleSet *current = get_rules();
  const bool new_mod = strcmp(s.rules->mod, loaded_mod_name) != 0;
  destroy_world();
  if (new_mod) apply_rule_preset(0, current);
  init_default_world();
  copy_rules(s.rules, current);
  if (s.local_copy()) copy_rules(get_local_rules(), current);
}

// With teams every fighter and its ghost copy wear the default colour of the slot
// its team number names. Only four slots have one: any other team number leaves the
// fighter its own colour.
void apply_team_colours(const RuleSet *rules) {
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    const int team = rules->team[i];
    for (int record : {i, n + i}) {
      if (record >= built_fighter_count) continue;
      Player *p = &players[record];
      p->team = team;
      if (team >= 0 && team < MAX_PLAYERS) {
        p->colour_index = p->hud_colour_index = fighter_slots[team].colour_index;
      }
    }
  }
}

void rebuild_world(const Start &s, bool rules_differed) {
  save_fighter_names();
  copy_rules(get_rules(), s.rules);
  copy_rules(get_mod_rules(), s.rules);

  if (s.editor()) {
    build_editor_world(s);
  } else if (is_builtin_mod(s.rules->mod)) {
    build_builtin_world(s);
  } else {
    build_mod_world(s, rules_differed);
  }

  n_strncpyz(loaded_mod_name, s.keep_recording ? RELOAD_MOD_MARK : s.rules->mod, LOADED_MOD_NAME_SIZE);
  restore_fighter_names();
  if (!s.editor() && get_game_state()->num_teams >= 2) apply_team_colours(s.rules);
}

// For each team in turn, its fighters in index order. Team numbers come from rule
// lines, so fighters are sorted by team rather than walking every team number.
void fill_team_order() {
  GameState *gs = get_game_state();
  const int n = fighter_count();
  int order[MAX_FIGHTERS];
  int count = 0;
  for (int i = 0; i < n; i++) {
    const int team = players[i].team;
    if (team < 0 || team >= gs->num_teams) continue;
    int at = count++;
    while (at > 0 && players[order[at - 1]].team > team) {
      order[at] = order[at - 1];
      at--;
    }
    order[at] = i;
  }
  for (int k = 0; k < count; k++) gs->team_order[k] = order[k];
}

}  // namespace

bool bout_list_past_beginner(const Bout *list, int count, int own_client_id) {
  if (!list) return false;
  if (count > BOUT_LIST_SIZE) count = BOUT_LIST_SIZE;
  for (int i = 0; i < count; i++) {
    if (list[i].client_id == own_client_id && list[i].member.qi > BEGINNER_MAX_QI) return true;
  }
  return false;
}

namespace {

void take_names_from_bouts(bool complete) {
  const int n = built_fighters();
  if (complete) {
    if (!replay_playing()) {
      for (int i = 0; i < n; i++) give_name(&players[i], get_bout(i)->name);
    }
    const LocalState *ls = get_local_state();
    if (bout_list_past_beginner(get_bout_list(), ls->num_bouts, ls->own_client_id)) {
      set_option(OPTION_BEGINNER, 0);
    }
    if (!replay_playing()) show_fighter_names();
    return;
  }
  for (int i = 0; i < n; i++) {
    const Bout *b = get_bout(i);
    give_name(&players[i], b->client_id != 0 ? b->name : fighter_slots[i].name);
  }
}

// A game of the player's own leaves the room, and a join in progress with it: its
// end (a greeting's online game, a failure's fresh local game) would replace this
// game later.
void close_server_connection() {
  net_give_up_join();
  if (net_is_connected()) net_disconnect();
}

void clear_keep_flags_outside_replays() {
  if (!replay_playing()) memset(rule_keep_flags, 0, sizeof rule_keep_flags);
}

void relax_and_enable_fighters() {
  const int n = built_fighters();
  for (int i = 0; i < n; i++) {
    relax_joints(i);
    enable_fighter(i);
  }
}

// What a physics failure names as being played (sim/ode_setup.h): a replay's own
// game keeps the name its reader gave.
void name_play_route(const Start &s) {
  if (s.keep_recording) return;
  if (s.online()) {
    char address[SERVER_HOST_SIZE + 16] = "";
    if (const ServerConnection *connection = get_server_connection()) connection->address_text(address, sizeof address);
    set_play_route("an online game of the game server %s", address);
  } else {
    set_play_route("a local game of the mod %s", s.rules->mod[0] ? s.rules->mod : "classic");
  }
}

void start_game(Start s) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  RuleSet *rules = s.rules;
  // The mod name is read as a string below (compared, opened, stored); a record
  // filled by other code still ends inside its field.
  rules->mod[RULE_TEXT_SIZE - 1] = '\0';
  s.reset_rules = s.local_copy() && !s.editor() && !local_rules_played_on(rules->mod);

  // The last game's preview, post-match replay and caches end here, and with them
  // any scene that was on show: what starts now is a game.
  ls->game_type = s.mode;
  ls->scene_game = 0;
  ls->script_match = 0;
  // Moves go to the server only in a game its NEWGAME started: the game a join or
  // a greeting starts is a placeholder until then.
  ls->server_game = s.online() && s.from_server ? 1 : 0;
  name_play_route(s);
  gs->match_frame = 0;
  gs->rt_ghost = 0;
  ghost_track_complete = 0;
  set_match_over(0);
  clear_replay_cache();
  clear_speech_track();
  clear_sound_events();
  set_ghost_mode(0);

  // Fighters and teams. The fighter count is held to the records there are.
  gs->num_players = rules->numplayers > MAX_FIGHTERS ? MAX_FIGHTERS : rules->numplayers;
  for (int i = 0; i < MAX_FIGHTERS; i++) gs->winners[i] = gs->losers[i] = -1;
  forget_kept_result(gs);
  if (!s.editor()) {
    gs->num_teams = rules->teams;
    const int n = fighter_count();
    for (int i = 0; i < n; i++) {
      players[i].team = rules->team[i];
      players[i].opener.text[0] = '\0';
    }
    if (gs->num_teams >= 2) fill_team_order();
  }

  // Nothing of the last game's grips, contacts or blood carries over.
  destroy_all_grab_joints();
  if (world_exists()) {
    empty_contact_group();
    if (!s.editor()) reset_blood_drops();
  }

  // The match's result and counters start over.
  gs->game_over = 0;
  gs->ended_by_failure = 0;
  gs->result_frame = -1;
  gs->received = 0;
  gs->match_turn = 0;
  gs->batch_frame = 0;
  ls->record_mode = RECORD_NORMAL;
  if (!replay_playing()) ls->names_shown = 0;
  peak_trackers_clear_game();
  if (option_value(OPTION_BENCHMARK)) gs->benchmark_start = static_cast<int>(time(nullptr));

  // Rebuild only when the world could differ from the one standing. Besides what
  // the rules say, a world that is missing or built for another number of fighters
  // cannot be reset into this game, and a replay's world (marked by the blank
  // loaded-mod name) may carry an old mod version's slot offsets and placement.
  const bool rules_differed = memcmp(rules, get_rules(), sizeof *rules) != 0;
  bool rebuild = rules_differed || rules->rpg != 0 || s.online() || !world_fits_game() ||
                 strcmp(loaded_mod_name, RELOAD_MOD_MARK) == 0 || s.reset_rules;
  if (!s.editor() && mod_load_failed) rebuild = true;
  if (rebuild) rebuild_world(s, rules_differed);
  // The rules this game started with are those it plays, after its preset, its mod
  // and its replay's or server's line: what /set lists as played now, beside what
  // the next game plays (script/console/rule_commands.h).
  copy_rules(get_game_start_rules(), get_rules());
  // The local rules are this world's from now on (a failed mod's: the built-in one).
  if (s.local_copy()) set_local_rules_world(rules->mod);

  // The objects go back to where the mod puts them, whether or not the world was
  // rebuilt, and the world collides as a fresh one does.
  reset_env_objects();
  reset_collision_order();
  gs->turn_frame = 0;
  gs->result_kind = 0;
  set_space_block_until(0);

  // Online, the own fighter comes from the bout list once it is complete. Without
  // any fighters, select_own_fighter settles own_fighter at -1.
  if (s.online()) {
    if (bout_list_complete()) {
      select_own_fighter();
    } else {
      ls->own_fighter = -1;
    }
  }

  // What was shown over the last game goes, and nothing is selected.
  clear_center_message();
  clear_ground_impacts();
  clear_emotes();
  reset_trails();
  ls->selected_player = -1;
  if (!s.editor()) {
    ls->editor_object = -1;
    ls->editor_joint = -1;
  }
  gs->game_paused = GAME_FROZEN;

  // The fighters take their places.
  engage_placement();
  reset_fighters_if_any();

  clear_impact_records();
  relax_and_enable_fighters();
  apply_world_forces();

  if (s.editor()) {
    if (gs->ghost_mode != 0) end_ghost_preview();
    if (!s.online()) gs->ghost_mode = 1;
    start_reaction_timer();
    close_server_connection();
    clear_keep_flags_outside_replays();
    return;
  }

  // A new recording starts, and with it the view from the own fighter's side.
  if (!s.keep_recording) {
    reset_recording();
    ls->replay_author[0] = '\0';
    ls->fight_name[0] = '\0';
    clear_opener_records();
    if (camera_mode() == CAMERA_MODE_ORBIT) {
      if (ls->own_fighter == 1) {
        reset_camera_view(CAMERA_ANGLE_FIGHTER_1);
        turn_alert();
      } else {
        reset_camera_view(CAMERA_ANGLE_FIGHTER_0);
      }
    }
  }

  if (gs->ghost_mode != 0) end_ghost_preview();

  // Online, the names and the own fighter come from the bout list and the server
  // sets the pace; offline, fighter 0 is the user's and the ghosts show.
  const bool complete = bout_list_complete();
  if (s.online()) {
    start_reaction_timer();
    if (!s.keep_recording) take_names_from_bouts(complete);
    memset(static_cast<void *>(get_match_result()), 0, sizeof(MatchResult));
    if (ls->own_fighter != -1) select_player_with_sound(ls->own_fighter);
    if (rules->batch_frames != 0) ls->record_mode = ls->own_fighter != -1 ? 1 : 2;
    if (complete) toggle_ghost_all();
  } else {
    gs->ghost_mode = 1;
    start_reaction_timer();
    if (!s.keep_recording) {
      select_player_with_sound(0);
      close_server_connection();
    }
  }

  apply_all_customs(s.mode);
  cache_joint_states(0);

  // The kiai of a complete online bout; a replay plays its own recorded sounds.
  if (!replay_playing() && s.online() && complete) play_kiai_sounds();
  clear_keep_flags_outside_replays();

  // Scripts hear of the match once everything above is in place.
  lua_hook_match_begin(get_lua_host());
}

int space_block_until;

}  // namespace

void set_space_block_until(int frame_tick) { space_block_until = frame_tick; }
int get_space_block_until() { return space_block_until; }

void init_new_game(int mode, int keep_recording, RuleSet *rules, int from_server) {
  start_game(Start{mode, keep_recording, rules ? rules : get_rules(), from_server, Variant::NEW_GAME});
}

void restart_game_with_rules(int mode, int keep_recording, RuleSet *rules, int from_server) {
  start_game(Start{mode, keep_recording, rules ? rules : get_rules(), from_server, Variant::EDITOR});
}

void restart_match(int keep_placement) {
  GameState *gs = get_game_state();
  const int n = built_fighters();

  get_local_state()->record_mode = RECORD_NORMAL;
  for (int i = 0; i < n; i++) players[i].event_count = players[i].event_played = 0;

  // The fighters take their places before they are reset, as at a new game: the
  // reset attaches every hinge again, and ODE takes the pose the bodies stand in
  // then as the hinge's rest (its zero angle and anchors). Attached where the last
  // match left them, the hinges would pull the placed bodies apart at the first
  // step, and a replay played again would play another match than its first pass.
  if (!keep_placement) {
    engage_placement();
    reset_fighters_if_any();
  }

  destroy_all_grab_joints();
  clear_impact_records();
  reset_blood_drops();
  reset_env_objects();
  // The last match's steps left the collision space in the order of their moves: a
  // match played again collides in the order it first did, or plays another match.
  reset_collision_order();
  clear_center_message();
  clear_emotes();

  gs->match_frame = 0;
  gs->replay_index = 0;
  gs->game_over = 0;
  for (int i = 0; i < n; i++) relax_joints(i);
  for (int i = 0; i < MAX_FIGHTERS; i++) gs->winners[i] = gs->losers[i] = -1;
  apply_world_forces();

  if (option_value(OPTION_BENCHMARK)) gs->benchmark_start = static_cast<int>(time(nullptr));
  reset_trails();
  reset_all_hair();
}

void clear_opener_records() {
  for (Player &p : players) p.opener.text[0] = '\0';
}

void build_opener_records() {
  if (get_game_state()->match_frame == 0 && !replay_playing()) update_opener_texts();
}

int open_mod_file(const char *mod, LoadStatus *status) {
  // The name becomes a file path under data/mod; a refused one is reported as a
  // missing file is.
  if (!mod) return load_failed(status, nullptr, "Unable to open mod data/mod/");
  if (!is_safe_path_with_dirs(mod)) {
    report_unopened_mod(mod, status);
    return 1;
  }
  return open_mod(mod, status) != 0 ? 1 : 0;
}

int reload_world_with_mod(const char *mod, LoadStatus *status) {
  destroy_world();
  if (mod && is_builtin_mod(mod)) {
    // The game's own world has no file to open: the reader starts over as for any
    // mod and the compiled-in definition stands, with nothing to report.
    begin_mod_read(mod, 0);
    init_default_world();
    load_succeeded(status);
    return 0;
  }
  WorldDef *def = open_mod_file(mod, status) == 0 ? finish_world_definition() : nullptr;
  if (!def) {
    init_default_world();
    return 1;
  }
  init_world(def);
  return 0;
}

bool is_builtin_mod(const char *mod) {
  static const char *const names[] = {"", "0", "classic", "default", "classic.kmm", "default.kmm"};
  for (const char *name : names) {
    if (strcmp(mod, name) == 0) return true;
  }
  return false;
}

void clear_loaded_mod_name() {
  // A blank, as after a replay's game start: no mod is named so.
  n_strncpyz(loaded_mod_name, RELOAD_MOD_MARK, sizeof loaded_mod_name);
}
