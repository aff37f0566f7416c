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
// ODE cannot go on after it reports an error or an internal error: its assertions
// stay on in this build, and Debian's build exits or aborts once a handler returns.
// The world bound (sim/world_bound.h) keeps every state ODE refuses out of the
// world, but values each within it can still build, over many frames, a state the
// solver fails on. The handlers here print ODE's message and then leave ODE's frames
// instead of returning into them:
//  - within a guarded call (run_physics_guarded: the world step, collide_and_step,
//    which every caller of the frame step reaches) by a C++ exception thrown through
//    ODE's frames (ODE is C++ built with unwind tables) and caught at the guard,
//    which hands the failure back as a value; the step then throws the world away
//    and builds it afresh (sim/world.h), and the match flow ends what was played;
//  - anywhere else, where no step can be left (a world being built, the fresh one
//    after a failure among them, and the setters, whose values the world bound keeps
//    within every check ODE makes), by ending the game: the end's owner writes what
//    the player would lose (sim/game_end.h), a line says what was being played, and
//    the process exits with ODE_FAILURE_EXIT_STATUS rather than an abort. Exceptions
//    never cross a script interpreter's frames: no guard is open around a call into
//    a script.

// The exit status after a physics failure outside a guarded call: an internal
// software error (sysexits' EX_SOFTWARE), not the abort's signal.
constexpr int ODE_FAILURE_EXIT_STATUS = 70;

// What is being played, named in the failure's message: "the replay <name>", "the
// game server <host:port>", "a local game". Kept cut to PLAY_ROUTE_SIZE - 1
// characters; empty before the first game.
constexpr int PLAY_ROUTE_SIZE = 320;
void set_play_route(const char *format, ...) __attribute__((format(printf, 1, 2)));

// What set values in the world from outside since the match last stepped, beside
// what is played: the scripts' setters note "the script <name>". A failure in the
// step that follows names it too (a value each setter took may still leave a state
// the solver refuses); the match's step forgets it once it ran, and so does a
// failure once it named it. Kept cut like the route.
void note_world_setter(const char *format, ...) __attribute__((format(printf, 1, 2)));
void forget_world_setter();

// A physics failure as a guarded call hands it back.
constexpr int ODE_REPORT_SIZE = 512;
struct PhysicsFailure {
  char report[ODE_REPORT_SIZE];  // ODE's own message: "ODE internal error 1: assertion ..."
  char route[PLAY_ROUTE_SIZE];   // what was being played (set_play_route); "" before any
  char setter[PLAY_ROUTE_SIZE];  // what set values since the last step; "" for nothing
};

// Runs work(data) so that a physics failure within it unwinds back here, leaving
// ODE and work mid-call: true when work returned, false after a failure, which
// last_physics_failure() then holds (the setter noted is forgotten with it). The
// world is left as the failure left it: the caller throws it away. Guards nest; the
// innermost catches. Any other exception passes through, and the guard is closed
// behind it all the same. work must not call into a script.
[[nodiscard]] bool run_physics_guarded(void (*work)(void *), void *data);
// The last failure a guard caught; all empty before any.
const PhysicsFailure &last_physics_failure();

// While a fresh world is built after a failure (sim/world.h): a failure then ends
// the game, and its line says so.
void set_building_fresh_world(bool building);

// What the handlers do outside a guard after printing ODE's message: the game's end
// claimed and its files written (sim/game_end.h; another path already writing them
// is waited for), the line "kelmorad: the physics engine failed while playing
// <route>; the settings and the history were saved" on stderr (with ", after
// <setter> set values in the world" after the route when one was noted, "while
// building a fresh world after a failure" for "while" during that build, and "could
// not all be saved" when a file was not written), then the exit. Runs once; a
// failure while it runs exits at once.
[[noreturn]] void end_after_ode_failure();
