// Tests that push SDL events share one X server with every other test process of
// the run, and with it one pointer: another process's window grabbing or warping
// the pointer makes the X server report motion to every window under it. On a busy
// machine such motion arrives between a test's pushed events and moves the hover,
// and with it the picked fighter and joint, elsewhere. Pushed events carry window id
// 0; the X server's own name the window.
#pragma once

#include <SDL.h>

// An SDL event filter that lets only pushed pointer motion through. Installing a
// filter discards the events already queued.
inline int drop_real_pointer_motion(void *, SDL_Event *e) {
  if (e->type == SDL_MOUSEMOTION) return e->motion.windowID == 0;
  return 1;
}
