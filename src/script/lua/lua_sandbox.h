// The scripts' standard libraries, opened with their unsafe parts removed or
// fenced (see lua_sandbox.cpp), and the file loader every script goes through.
#pragma once

struct lua_State;

// Opens base, math, string, table, io, package and os into L, sandboxed.
void lua_open_sandboxed_libs(lua_State *L);

// Loads the Lua source file at path as a chunk named after it (pushed), or pushes
// the message: 0, or the library's error code. Precompiled chunks are refused.
int lua_load_source_file(lua_State *L, const char *path);
