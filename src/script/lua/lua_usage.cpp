// The usage error every API function raises on a wrong argument count or range.
#include "script/chat/chat.h"
#include "script/lua/lua_api.h"
#include "sim/message_types.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

int lua_usage_error(lua_State *L, const char *text) {
  chat_print_ex(text, MSGTYPE_INGAME, 1);
  // The text is data, never the format: a "%" in it reads no argument.
  return luaL_error(L, "%s", text);
}
