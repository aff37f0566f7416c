#include "net/online_status.h"

#include "sim/bout.h"
#include "sim/game_state.h"

bool is_self_in_bout_list(const Bout *bouts, const GameState *gs, const LocalState *ls) {
  if (!bouts || !gs || !ls) return false;
  const int count = gs->num_players < BOUT_LIST_SIZE ? gs->num_players : BOUT_LIST_SIZE;
  for (int i = 0; i < count; i++) {
    if (bouts[i].client_id == ls->own_client_id) return true;
  }
  return false;
}

// Placeholder until the download queue exists: nothing is ever queued.
int downloads_busy_count() { return 0; }
