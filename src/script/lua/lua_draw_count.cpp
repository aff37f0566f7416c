// The renderer's count switched on around a script's drawing (lua_draw_count.h).
#include "script/lua/lua_draw_count.h"

#include "render/draw_count.h"
#include "script/lua/lua_budget.h"

void lua_draw_count_begin(lua_State *L) {
  LuaDrawn left;
  if (lua_budget_draw_left(L, &left)) render_count_begin(left);
}

void lua_draw_count_end(lua_State *L) {
  if (render_counting()) lua_budget_draw(L, render_count_end());
}
