#include "sim/ode_setup.h"

#include <ode/ode.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "sim/game_end.h"
#include "sim/mem.h"
#include "sim/util.h"

static bool ode_started = false;
static char route[PLAY_ROUTE_SIZE];
static char setter[PLAY_ROUTE_SIZE];
static PhysicsFailure last_failure;
static bool building_fresh_world = false;

void install_ode_allocator() {
  dSetAllocHandler(ode_alloc);
  dSetReallocHandler(ode_realloc);
  dSetFreeHandler(ode_free);
}

void set_play_route(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(route, sizeof route, format, args);
  va_end(args);
}

void note_world_setter(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(setter, sizeof setter, format, args);
  va_end(args);
}

void forget_world_setter() { setter[0] = 0; }

const PhysicsFailure &last_physics_failure() { return last_failure; }

void set_building_fresh_world(bool building) { building_fresh_world = building; }

void end_after_ode_failure() {
  // A writer that fails in the physics again must not come back here.
  static bool ending = false;
  if (!ending) {
    ending = true;
    // The failure ends the game unless another path already does (the quit under
    // way, or the watchdog after a signal); either way the files are written once,
    // here or by that path, which is waited for while it writes.
    claim_game_end(GameEnd::PHYSICS_FAILURE);
    const bool saved = write_end_files(END_RECORDS_WAIT_SECONDS);
    // The route may hold a file or host name from outside: its control bytes stay
    // off the terminal.
    char shown[4 * PLAY_ROUTE_SIZE];
    escape_control_text(route[0] ? route : "nothing", shown, sizeof shown);
    char by[4 * PLAY_ROUTE_SIZE + 40] = "";
    if (setter[0]) {
      char setter_shown[4 * PLAY_ROUTE_SIZE];
      escape_control_text(setter, setter_shown, sizeof setter_shown);
      snprintf(by, sizeof by, ", after %s set values in the world", setter_shown);
    }
    fprintf(stderr, "kelmorad: the physics engine failed while %s%s%s; the settings and the history %s\n",
            building_fresh_world ? "building a fresh world after a failure while playing " : "playing ", shown, by,
            saved ? "were saved" : "could not all be saved");
  }
  fflush(nullptr);
  // Not exit(): its handlers and the destructors of the game's records would run
  // into a world ODE has just given up on.
  std::_Exit(ODE_FAILURE_EXIT_STATUS);
}

namespace {

// What a handler throws inside a guard: ODE's message is in last_failure already,
// so nothing is copied while the stack unwinds.
struct OdeFailureUnwind {};

// Guards open now (run_physics_guarded); a failure outside all of them ends the game.
int open_guards = 0;

// One open guard, for as long as it lives: however the guarded call is left (it
// returned, a physics failure unwound it, or an exception of another kind passes
// through on its way to a catcher above), the count comes back, so that a failure
// outside every guard ends the game instead of throwing with nothing to catch it.
class OpenGuard {
 public:
  OpenGuard() { open_guards++; }
  ~OpenGuard() { open_guards--; }
  OpenGuard(const OpenGuard &) = delete;
  OpenGuard &operator=(const OpenGuard &) = delete;
};

// Says ODE's message, so a failure in the physics is never silent, then leaves
// ODE's frames: to the innermost guard, or out of the game.
[[noreturn]] void leave_after_ode_message(const char *kind, int num, const char *msg, va_list ap) {
  PhysicsFailure &f = last_failure;
  int at = snprintf(f.report, sizeof f.report, "%s %d: ", kind, num);
  if (at < 0 || at >= static_cast<int>(sizeof f.report)) at = 0;
  vsnprintf(f.report + at, sizeof f.report - at, msg, ap);
  fprintf(stderr, "%s\n", f.report);
  if (open_guards > 0 && !building_fresh_world) throw OdeFailureUnwind{};
  end_after_ode_failure();
}

// Debian's ODE keeps its assertions: after an error it exits, after a debug
// message it aborts. Neither handler returns.
void ode_error_handler(int num, const char *msg, va_list ap) { leave_after_ode_message("ODE error", num, msg, ap); }

void ode_debug_handler(int num, const char *msg, va_list ap) {
  leave_after_ode_message("ODE internal error", num, msg, ap);
}

}  // namespace

bool run_physics_guarded(void (*work)(void *), void *data) {
  const OpenGuard open;
  try {
    work(data);
  } catch (const OdeFailureUnwind &) {
    n_strncpyz(last_failure.route, route, sizeof last_failure.route);
    n_strncpyz(last_failure.setter, setter, sizeof last_failure.setter);
    forget_world_setter();
    return false;
  }
  return true;
}

// Plain messages (warnings about degenerate contacts and the like) stay quiet.
static void ignore_ode_message(int, const char *, va_list) {}

void ode_startup() {
  if (ode_started) return;
  install_ode_allocator();
  dSetErrorHandler(ode_error_handler);
  dSetDebugHandler(ode_debug_handler);
  dSetMessageHandler(ignore_ode_message);
  dInitODE2(0);
  ode_started = true;
}

void ode_shutdown() {
  if (!ode_started) return;
  dCloseODE();
  ode_started = false;
}
