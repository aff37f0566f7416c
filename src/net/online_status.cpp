/*
 * Answers two status questions from state kept elsewhere, by searching the bout list for the
 * player's client id and by adding up download counts.
 */
#include "net/online_status.h"

#include "net/downloader.h"
#include "net/downloads.h"

#include "sim/bout.h"
#include "sim/game_state.h"

bool is_self_in_bout_list(const Bout *bouts, const GameState *gs, const LocalState *ls) {
  if (!bouts || !gs || !ls) return false;
  // The bound keeps a larger num_players from reading past the list.
  const int count = gs->num_players < BOUT_LIST_SIZE ? gs->num_players : BOUT_LIST_SIZE;
  for (int i = 0; i < count; i++) {
    if (bouts[i].client_id == ls->own_client_id) return true;
  }
  return false;
}

int downloads_busy_count() {
  return downloads_running() + download_jobs_waiting();
}
