#include "app/lua_fighter_hooks_install.h"

#include "app/mouse.h"
#include "script/lua/lua_fighter_hooks.h"
#include "match/playback.h"
#include "match/selection.h"

void install_lua_fighter_hooks() {
  // -- the screens, the input and the window --
  lua_fighter_hooks.set_player_select_lock = set_player_select_lock;

  // -- handlers the library doing the work binds --
  lua_fighter_hooks.announce_match_result = announce_match_result;
}
