// Running Lua text in a test's state and reading values back as text, and the
// chat lines the scripts' tests record in place of the chat store.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Runs Lua text; "" or the error message.
inline std::string lua_run(lua_State *L, const std::string &text) {
  if (luaL_dostring(L, text.c_str()) == 0) return "";
  std::string error = lua_tostring(L, -1);
  lua_pop(L, 1);
  return error;
}

// The value of a Lua expression as text (tostring: "nil" for nil), or "error: "
// and the message.
inline std::string lua_eval(lua_State *L, const std::string &expression) {
  const std::string error = lua_run(L, "eval_result = tostring(" + expression + ")");
  if (!error.empty()) return "error: " + error;
  lua_getglobal(L, "eval_result");
  std::string value = lua_tostring(L, -1);
  lua_pop(L, 1);
  return value;
}

#include "app/chat_lines.h"

namespace lua_test {

struct ChatLine {
  std::string text;
  int type;
  int skip_hook;  // 1: kept from the scripts' console hook
};
inline std::vector<ChatLine> chat;

// For chat_events.message_added (what reaches the chat store).
inline void record_chat_ex(const uint16_t *text, int type, int skip_hook) {
  chat.push_back({utf8_of(text), type, skip_hook});
}

}  // namespace lua_test
