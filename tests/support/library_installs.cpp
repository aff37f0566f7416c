#include "support/library_installs.h"

#include "match/console_match_commands.h"
#include "match/lua_match_api.h"
#include "scene/console_scene_commands.h"
#include "scene/lua_scene_api.h"

// The game server's line handlers that install_scene and install_cosmetics set are
// left to the tests of those lines, which set their own.
void install_registrations_to_match() {
  install_scene_console();
  install_scene_lua();
  install_match_console();
  install_match_lua();
}
