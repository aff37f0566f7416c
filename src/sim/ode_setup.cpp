#include "sim/ode_setup.h"

#include <ode/ode.h>

#include <cstdio>

#include "sim/mem.h"

static bool ode_started = false;

void install_ode_allocator() {
  dSetAllocHandler(ode_alloc);
  dSetReallocHandler(ode_realloc);
  dSetFreeHandler(ode_free);
}

// Debian's ODE keeps its assertions: after an error it exits, after a debug
// message it aborts. Say why first, so a crash in the physics is never silent.
static void ode_error_handler(int num, const char *msg, va_list ap) {
  fprintf(stderr, "ODE error %d: ", num);
  vfprintf(stderr, msg, ap);
  fputc('\n', stderr);
  fflush(stderr);
}

static void ode_debug_handler(int num, const char *msg, va_list ap) {
  fprintf(stderr, "ODE internal error %d: ", num);
  vfprintf(stderr, msg, ap);
  fputc('\n', stderr);
  fflush(stderr);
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
