// The text arguments of the scripts' 2D text functions, shared by the script
// library's drawing group and the groups the libraries above add (lua_draw_api.cpp).
#pragma once

#include <cstdint>

struct lua_State;

namespace lua_text_args {

// The font argument at arg when the call has one, else FONTS.SMALL (1).
int optional_font(lua_State *L, int arg);
// The string argument at arg in 16 bits, in one buffer the next call overwrites;
// raises the library's type error for a non-string.
const uint16_t *check_text16(lua_State *L, int arg);

}  // namespace lua_text_args
