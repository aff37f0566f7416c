// The hostile scripts of script/data/hostile/, one small file for each way a script
// could get past the game's budgets, and what a player sees when one is loaded as a
// player loads it ("ls hostile/<name>.lua" typed, then the lines of `then`): the
// message in the chat, the time on the budget's clock it may take at most (its
// budgets plus a second), and the game going on. test_lua_budget.cpp loads each
// against the budget's own clock, test_script_main_loop.cpp in the real main loop,
// and app/run_kelmorad.sh's "hostile" mode every file of the folder in the built game
// (SIGTERM then ends it with status 0 and its files written).
//
// A new class is one file in the folder and one row here. The drawing scripts
// (draw_*), the ones that change what the game draws (world_*) and the ones that
// load themselves back (self_reload, reload_chain_*), stopped only in the game's
// frames, have their rows in test_script_main_loop.cpp.
#pragma once

#include <string>

struct HostileScript {
  const char *name;     // data/script/hostile/<name>.lua
  const char *then[2];  // console lines typed next, as the player types them (null: none)
  const char *message;  // a chat line of type 4 holds this (null: no error at all)
  bool stopped;         // the budget stops it: the message goes to stderr too
  double seconds;       // on the budget's clock, from the load to the last line, at most
  long long step_us;    // the unit test's budget clock moves this much at each look
  const char *check;    // a Lua expression that gives "true" afterwards (null: none)
};

// clang-format off
inline const HostileScript hostile_scripts[] = {
    // Coroutines: each thread counts its own instructions.
    {"coroutine_tree",    {},                          "script stopped: it ran longer than 2 s", true,  3.0,  10000,  nullptr},
    // Finalisers run with hooks off: no route to one is open.
    {"finalisers",        {},                          nullptr,                                  false, 3.0,  10000,  "#finaliser_routes == 0"},
    // Long calls inside C, in a loop.
    {"long_c_calls",      {},                          "script stopped: it ran longer than 2 s", true,  3.0,  100000, nullptr},
    // The library's own int arithmetic at an int's ends and past them (unpack's
    // count overflowed and pushed past the stack): each call refused with an error
    // or answered as the library answers, the game alive.
    {"library_overflows", {},                          "library overflows refused",              false, 3.0,  10000,
     "#library_overflows_wrong == 0 or table.concat(library_overflows_wrong, '; ')"},
    // Instructions of milliseconds each: the watchdog makes the thread look.
    {"long_opcodes",      {},                          "script stopped: it ran longer than 2 s", true,  3.0,  250000, nullptr},
    // A raising metatable on _G, then the game's own /removehooks and /ls.
    {"globals_raising",   {"removehooks kelm", "ls hostile/globals_raising.lua"},
                                                       "no new global remove_hooks",             false, 3.0,  10000,  nullptr},
    // A looping one: the second load's startup.lua and the script itself are stopped.
    {"globals_looping",   {"removehooks kelm", "ls hostile/globals_looping.lua"},
                                                       "script stopped: it ran longer than 2 s", true,  5.0,  10000,  nullptr},
    // An error value with a looping __tostring.
    {"error_object",      {},                          "Error (error object is not a string)",   false, 3.0,  10000,  nullptr},
    // The game's own work asked for without end.
    {"api_loop",          {},                          "script stopped:",                        true,  11.0, 10000,  nullptr},
    // A hook asking for the game's work without end, put back every frame by another:
    // it loads; in the frames, the frame's budget stops it and it stays out.
    {"hooks_rearmed",     {},                          nullptr,                                  false, 3.0,  10000,  nullptr},
    // A pattern that would overflow the C stack: refused at its depth limit.
    {"pattern_deep",      {},                          "pattern too complex (more than 200 levels)", false, 3.0, 10000, nullptr},
    // A pattern that backtracks without end, caught and tried again.
    {"pattern_backtracking", {},                       "script stopped: it ran longer than 2 s", true,  3.0,  10000,  nullptr},
    // A console file that executes itself: refused inside itself.
    {"exec_self",         {},                          "Unable to run data/script/n.kms inside itself", false, 3.0, 10000, nullptr},
    // Console files without end from a hook: in the frames, the frame's budget stops
    // it inside them and it stays out.
    {"exec_chain_hook",   {},                          nullptr,                                  false, 3.0,  10000,  "rawget(_G, 'chain_returned') == nil"},
    // Models too large to parse in a frame's share, on all 42 parts: refused unread.
    {"model_large",       {},                          "Unable to load data/script/big.obj",     false, 3.0,  10000,  nullptr},
};
// clang-format on

// Where the fixtures are: KELMORAD_HOSTILE_SCRIPTS, defined by each test program.
inline std::string hostile_script_file(const HostileScript &script) {
  return std::string(KELMORAD_HOSTILE_SCRIPTS) + "/" + script.name + ".lua";
}
