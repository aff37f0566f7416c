// A script's drawing function switches the renderer's count on around the call that
// draws (render/draw_count.h): each primitive the renderer draws for it counts what
// it asks of the GL driver just before it draws, and the frame's drawing
// (lua_budget.h) takes the sum. Main thread, with the renderer's GL context current.
#pragma once

struct lua_State;

// Around the renderer call of a script's drawing function (nothing of Lua may run
// or raise between the two): begin raises the stop of a script already stopped,
// and switches the renderer's count on with what is left of the frame's figures;
// end switches it off and counts what the primitives asked (lua_budget_draw). A
// primitive that would have passed a figure drew nothing, nor did any after it,
// and its ask passes the figure: the script's stop is raised then, after the call,
// with the frame's "script stopped: its drawing ..." line. Outside an entry, or for
// a state without a budget, the count stays off and nothing is counted.
void lua_draw_count_begin(lua_State *L);
void lua_draw_count_end(lua_State *L);
