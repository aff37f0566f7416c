/*
 * Routes console commands, Lua calls and the game server's SHOUT lines to the scene's handlers.
 */
#include "scene/scene_install.h"

#include "net/dispatch.h"
#include "scene/console_scene_commands.h"
#include "scene/lua_scene_api.h"
#include "scene/shouts.h"

void install_scene() {
  install_scene_console();
  install_scene_lua();
  net_set_handler(NET_READER_GAME_SERVER, "SHOUT", net_cmd_shout);
}
