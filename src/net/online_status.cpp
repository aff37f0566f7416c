// Placeholder of the online state the HUD reads: no room, no downloads.
#include "net/online_status.h"

bool is_self_in_bout_list(const Bout *, const GameState *, const LocalState *) { return false; }

int downloads_busy_count() { return 0; }
