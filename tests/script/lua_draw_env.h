// The fixture of the scripts' drawing tests: a Lua state of the test's own with the
// drawing functions registered, the chat lines that usage errors send, a texture
// store the functions reach (the scripts' store, set for the test), and a small TGA writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "scene/lua_scene_api.h"
#include "app/chat_lines.h"
#include "script/chat/chat.h"
#include "script/lua/lua_api.h"
#include "script/lua/texture_slots.h"
#include "support/hook_tables.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace lua_draw_test {

struct ChatLine {
  std::string text;
  int type;
  int skip_hook;
};
inline std::vector<ChatLine> chat_lines;
inline void record_chat(const uint16_t *text, int type, int skip_hook) {
  chat_lines.push_back({utf8_of(text), type, skip_hook});
}

inline TextureSlots *test_slots = nullptr;

// An uncompressed 32-bit TGA of width x height; rgba holds the rows top first.
inline void write_tga(const std::string &path, int width, int height,
                      const std::vector<uint32_t> &rgba) {
  std::string out(18, '\0');
  out[2] = 2;  // true colour
  out[12] = static_cast<char>(width & 0xff);
  out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xff);
  out[15] = static_cast<char>(height >> 8);
  out[16] = 32;
  out[17] = 0x08;  // 8 alpha bits; rows stored bottom first, as the format's default
  for (int row = height - 1; row >= 0; row--) {
    for (int col = 0; col < width; col++) {
      const uint32_t p = rgba[static_cast<size_t>(row * width + col)];
      out += static_cast<char>((p >> 8) & 0xff);   // blue
      out += static_cast<char>((p >> 16) & 0xff);  // green
      out += static_cast<char>((p >> 24) & 0xff);  // red
      out += static_cast<char>(p & 0xff);          // alpha
    }
  }
  std::ofstream(path, std::ios::binary) << out;
}

// Owns the state and the store; installs the chat recorder and the store.
class LuaDrawState {
 public:
  LuaDrawState() {
    kept_.keep(chat_events);
    kept_slots_ = script_texture_slots();
    chat_events.message_added = record_chat;
    chat_lines.clear();
    slots_ = new TextureSlots;
    test_slots = slots_;
    set_script_texture_slots(slots_);
    L_ = luaL_newstate();
    luaL_openlibs(L_);  // pcall, select, string.rep and math in the test chunks
    lua_register_rows(L_, lua_draw_rows);
    // The scene's drawing functions and its camera group, as the game adds them.
    install_scene_lua();
    for (int i = 0; i < lua_api_group_count(); i++) {
      const LuaApiGroup *group = lua_api_group(i);
      const std::string name = group->name;
      if (group->rows != lua_draw_rows && (name == "drawing" || name == "camera")) lua_register_rows(L_, group->rows);
    }
  }
  ~LuaDrawState() {
    lua_close(L_);
    texture_slots_free(slots_);
    delete slots_;
    test_slots = nullptr;
    set_script_texture_slots(kept_slots_);
    kept_.restore();
    chat_lines.clear();
  }
  LuaDrawState(const LuaDrawState &) = delete;
  LuaDrawState &operator=(const LuaDrawState &) = delete;

  lua_State *L() const { return L_; }
  TextureSlots *slots() const { return slots_; }

  // Runs a chunk; "" when it ran, else the error message.
  std::string run(const std::string &code) const {
    std::string message;
    if (luaL_dostring(L_, code.c_str()) != 0) {
      message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "(no message)";
    }
    lua_settop(L_, 0);  // the chunk's results, or its error
    return message;
  }
  // Runs "return <expression>" and gives the first result as a number.
  double number(const std::string &expression) const {
    if (luaL_dostring(L_, ("return " + expression).c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L_, -1);
      lua_settop(L_, 0);
      return 0;
    }
    const double value = lua_tonumber(L_, 1);
    lua_settop(L_, 0);
    return value;
  }

 private:
  lua_State *L_ = nullptr;
  TextureSlots *slots_ = nullptr;
  HookTables kept_;
  TextureSlots *kept_slots_ = nullptr;  // the store before the test's
};

}  // namespace lua_draw_test
