// What a script could use to outrun its budget, held to it: the catches a script has
// (pcall, and the coroutine functions, whose threads each get the count hook), the
// library functions that could work long inside C bounded before they start, and
// no finaliser of script code (no newproxy, the file handles' shared metatable out
// of reach). lua_bounds.cpp holds the decision for every function of the libraries
// scripts get.
#pragma once

struct lua_State;

// Called once the sandbox's libraries are open (lua_open_sandboxed_libs).
void lua_bound_libraries(lua_State *L);

// The body of a C closure standing in for a script's function (upvalue 1): calls it
// with the closure's arguments, for one result.
int lua_call_upvalue(lua_State *L);
