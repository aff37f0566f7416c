// ODE is started once at program start and closed once at exit; worlds come and go
// in between without touching either.
#pragma once

#include <cstddef>

// Installs the counted allocator and the message handlers, then dInitODE2.
// Safe to call twice (the second call does nothing).
void ode_startup();
// dCloseODE, once; does nothing when ODE was not started.
void ode_shutdown();
// Points ODE's allocation handlers at the counted allocator.
void install_ode_allocator();

// ---- a physics failure ----
// ODE ends the process after it reports an error or an internal error (its
// assertions stay on in this build). The world bound (sim/world_bound.h) keeps
// every state ODE refuses out of the world; should ODE still fail, its handlers
// here save what the player would lose, say what was being played and end the game
// with ODE_FAILURE_EXIT_STATUS rather than an abort.

// The writers of what the player keeps, filled at start-up by the libraries that
// own them (a null entry saves nothing). The quit watchdog (quit_signal.h) writes
// with them too, when the main thread does not come back after SIGTERM.
struct OdeFailureHooks {
  void (*save_settings)();  // the settings file (gui)
  void (*save_history)();   // the console history (script)
};
extern OdeFailureHooks ode_failure_hooks;

// The exit status after a physics failure: an internal software error (sysexits'
// EX_SOFTWARE), not the abort's signal.
constexpr int ODE_FAILURE_EXIT_STATUS = 70;

// What is being played, named in the failure's message: "the replay <name>", "the
// game server <host:port>", "a local game". Kept cut to PLAY_ROUTE_SIZE - 1
// characters; empty before the first game.
constexpr int PLAY_ROUTE_SIZE = 320;
void set_play_route(const char *format, ...) __attribute__((format(printf, 1, 2)));

// What set values in the world from outside since the match last stepped, beside
// what is played: the scripts' setters note "the script <name>". A failure in the
// step that follows names it too (a value each setter took may still leave a state
// the solver refuses); the match's step forgets it once it ran. Kept cut like the
// route.
void note_world_setter(const char *format, ...) __attribute__((format(printf, 1, 2)));
void forget_world_setter();

// What the handlers do after printing ODE's message: the hooks above, the line
// "kelmorad: the physics engine failed while playing <route>; the settings and the
// history were saved" on stderr (with ", after <setter> set values in the world"
// after the route when one was noted), then the exit. Runs once; a failure while it runs
// exits at once.
[[noreturn]] void end_after_ode_failure();
