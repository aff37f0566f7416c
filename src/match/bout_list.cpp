/*
 * Collects bout members in a staging list and publishes them in one copy when the closing line
 * arrives. update_bout_list sorts each line into reset, store or publish; store_member fills one
 * staging entry, and make_staging_live copies the list and then updates what depends on it. Lists,
 * counts and flags are shared through the local state, so a run has to begin at index 0 to drop
 * the previous one.
 */
#include "match/bout_list.h"

#include <cstdio>
#include <cstring>

#include "cosmetics/belts.h"
#include "options/options.h"
#include "sim/game_state.h"
#include "match/new_game.h"
#include "match/selection.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "sim/util.h"

namespace {

void clear_list(Bout *list) { memset(static_cast<void *>(list), 0, sizeof(Bout) * BOUT_LIST_SIZE); }

// Fighter positions the list covers: the game's fighters, held to the list.
int fighter_positions() {
  // Bounds the loops and the live[n - 1] access: a negative count gives 0, and 40 fighters would
  // give 32.
  const int n = get_game_state()->num_players;
  if (n < 0) return 0;
  return n < BOUT_LIST_SIZE ? n : BOUT_LIST_SIZE;
}

void store_member(int index, const BoutMember *member) {
  LocalState *ls = get_local_state();
  Bout *entry = &get_bouts_staging()[index];
  const int id = member->client_id;
  // The count follows the position, not the number of calls: storing index 4 makes it 5.
  ls->bout_staging_count = index + 1;
  entry->client_id = id;
  n_strncpyz(entry->name, member->name, static_cast<int>(sizeof member->name));
  entry->member = *member;
  const char *belt = belt_for_qi(member->qi, nullptr);
  if (member->rank < 1) {
    snprintf(entry->caption, sizeof entry->caption, "%s BELT, UNRANKED", belt);
  } else {
    snprintf(entry->caption, sizeof entry->caption, "%s BELT, RANK %i", belt, member->rank);
  }
  if (id == ls->own_client_id) ls->self_in_staging = 1;

  // The first two positions are the fighters: a fighter the server already gave
  // this client id is renamed at once.
  const bool fighter_exists = index < get_game_state()->num_players && index < MAX_FIGHTERS;
  if (index <= 1 && fighter_exists && players[index].client_id == id &&
      strcmp(players[index].name, member->name) != 0) {
    set_player_name(index, member->name);
  }
}

void settle_own_fighter() {
  LocalState *ls = get_local_state();
  const Bout *live = get_bout_list();
  const int n = fighter_positions();
  // A zero id in the last fighter position means the list does not cover the fighters yet, so the
  // own fighter stays as it is.
  if (n < 1 || live[n - 1].client_id == 0) return;
  int own = -1;
  for (int i = 0; i < n; i++) {
    if (live[i].client_id == ls->own_client_id) own = i;
  }
  if (own == -1) {
    ls->own_fighter = -1;
    ls->selected_player = -1;
    return;
  }
  // An unchanged position returns early, leaving the current selection alone.
  if (own == ls->own_fighter) return;
  if (is_turn_running()) {
    ls->own_fighter = own;
  } else {
    select_own_fighter();
  }
}

// The copy and counts come first because the steps below read the live list and its size. Staging
// keeps its content until the next line at index 0 clears it.
void make_staging_live() {
  LocalState *ls = get_local_state();
  Bout *live = get_bout_list();
  memcpy(static_cast<void *>(live), get_bouts_staging(), sizeof(Bout) * BOUT_LIST_SIZE);
  ls->num_bouts = ls->bout_staging_count;
  ls->self_listed = ls->self_in_staging;

  if (option_value(OPTION_BEGINNER) && bout_list_past_beginner(live, ls->num_bouts, ls->own_client_id)) {
    set_option(OPTION_BEGINNER, 0);
  }
  settle_own_fighter();
  update_queue_position();
  // Further limited to MAX_FIGHTERS, the bound of players. store_member later compares these ids
  // to decide whether a fighter takes a member's name.
  if (ls->names_shown == 0) {
    const int n = fighter_positions();
    for (int i = 0; i < n && i < MAX_FIGHTERS; i++) players[i].client_id = live[i].client_id;
  }
}

}  // namespace

void update_bout_list(int index, const BoutMember *member) {
  if (!member || index < 0 || index >= BOUT_LIST_SIZE) return;
  LocalState *ls = get_local_state();
  // A closing line carries no member to store; its index alone decides between emptying the live
  // list and publishing staging.
  const bool closing = member->client_id == -1;
  if (index == 0) {
    ls->bout_staging_count = 0;
    ls->self_in_staging = 0;
    clear_list(get_bouts_staging());
    // An empty room: nothing to stage, and nothing stays live.
    if (closing) {
      clear_list(get_bout_list());
      ls->num_bouts = 0;
      ls->self_listed = 0;
      return;
    }
  } else if (closing) {
    make_staging_live();
    return;
  }
  store_member(index, member);
}
