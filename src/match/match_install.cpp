#include "match/match_install.h"

#include "match/console_match_commands.h"
#include "match/lua_match_api.h"

void install_match() {
  install_match_console();
  install_match_lua();
}
