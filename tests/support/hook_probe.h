// A real scripting host whose startup.lua sets a recording function on every hook
// the game fires, for tests that check which events reach scripts, with which
// arguments, and what the game does with a script's answer. The script is written
// as data/script/startup.lua into the working directory (each test's own game
// directory), so every script load the game makes sets the hooks again; the counts
// live in Lua globals and survive those loads.
//
// While a probe runs, every script's budget (the probe's and any other host's) runs
// on the system's clocks read ten times slower: each figure stands ten times as
// long, so a script that runs away is still stopped, but no busy machine stops a
// harmless one. The Lua thread's CPU time is no shield on its own: on a virtual
// machine it also counts the time the host gave the processor to others, a tenth of
// a second at a stretch when the host is loaded, which took a hook of a millisecond
// past its quarter second. Tests of the budget set clocks of their own
// (lua_set_budget_clocks) after the probe starts.
#pragma once

class LuaHost;

// Starts a fresh probe host in the working directory and registers it as the game's
// host (set_lua_host), closing the previous probe's. reset_match_state calls it.
void hook_probe_start();
// Unregisters and closes the probe's host (no host afterwards); the budgets' clocks
// are the system's again.
void hook_probe_stop();
// The probe's host, or null.
LuaHost *hook_probe_host();

// Calls of the named hook ("enter_frame", "key_down", ...) since the probe started.
int hook_calls(const char *hook);
// Argument i (from 0) of the hook's last call; 0 when it had none there.
int hook_arg(const char *hook, int i);
// What the hook returns from now on (0 when never set).
void hook_set_result(const char *hook, int result);
// Run inside the hook after it is counted: what a script would do there (pause the
// game, take a match result back); null removes it.
void hook_set_action(const char *hook, void (*action)());
