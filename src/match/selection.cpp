/*
 * Tracks which fighter is selected, which one is this client's own and who is ready, in the local
 * state and the fighter records. Requests by index pass one check before anything is written. The
 * own fighter comes from matching bout entries against own_client_id, so both must be filled in
 * before the lookup runs.
 */
#include "match/selection.h"

#include "audio/sound.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/records.h"

namespace {

// Only stored here: neither select function consults it, so selecting the locked fighter from code
// still succeeds.
int player_select_lock = -1;

}  // namespace

void set_player_select_lock(int fighter) { player_select_lock = fighter; }
int get_player_select_lock() { return player_select_lock; }

// Indices come from the console, scripts and server lines: only a built fighter of
// the running game may become the selection.
static bool is_game_fighter(int fighter) {
  return fighter >= 0 && fighter < get_game_state()->num_players && fighter < MAX_FIGHTERS &&
         fighter < built_fighter_count;
}

int select_player_silent(int fighter) {
  if (!is_game_fighter(fighter)) return 1;
  get_local_state()->selected_player = fighter;
  players[fighter].selected_body = 0;
  return 0;
}

int select_player_with_sound(int fighter) {
  if (!is_game_fighter(fighter)) return 1;
  get_local_state()->selected_player = fighter;
  play_select_player_sound();
  players[fighter].selected_body = 0;
  start_ghost_preview(fighter);
  return 0;
}

int set_player_ready_flag(int fighter, int flag) {
  if (!is_game_fighter(fighter)) return 1;
  players[fighter].turn_ready = flag;
  // Only the value 1 counts as ready. Clearing fighter 0 while fighter 1 is still at 1 plays the
  // sound too.
  bool any_ready = flag == 1;
  for (int i = 0; i < get_game_state()->num_players && i < MAX_FIGHTERS; i++) {
    if (players[i].turn_ready == 1) any_ready = true;
  }
  if (any_ready) play_select_player_sound();
  return 0;
}

void select_own_fighter() {
  LocalState *ls = get_local_state();
  const int n = get_game_state()->num_players;
  ls->own_fighter = -1;
  // No break after a match: a client holding places 0 and 1 ends with 1, and the sound plays for
  // each built one.
  for (int i = 0; i < n && i < BOUT_LIST_SIZE; i++) {
    if (get_bout(i)->client_id != ls->own_client_id) continue;
    ls->own_fighter = i;
    select_player_with_sound(i);
  }
}

void refresh_own_fighter() {
  const int n = get_game_state()->num_players;
  for (int i = 0; i < n; i++) {
    // One unfilled place is enough: ids 7 and 0 give -1 even to client 7, and the current
    // selection stays.
    if (get_bout(i)->client_id == 0) {
      get_local_state()->own_fighter = -1;
      return;
    }
  }
  select_own_fighter();
}

void show_fighter_names() {
  const int n = get_game_state()->num_players;
  // With more than two fighters only the first two are named.
  if (n >= 2) {
    set_center_message(NAMES_MESSAGE_FONT, text_colour_row, NAMES_MESSAGE_SECONDS, get_bout(0)->name,
                       "vs", get_bout(1)->name, 0);
  } else if (n == 1) {
    set_center_message(NAMES_MESSAGE_FONT, text_colour_row, NAMES_MESSAGE_SECONDS, get_bout(0)->name,
                       "", "", 0);
  }
  // A game without fighters has no names to show, but counts as shown all the same.
  get_local_state()->names_shown = 1;
}
