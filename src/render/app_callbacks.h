// How the application reaches the game: the callbacks the main loop and the frame
// driver (render_frame, render/facade.h) call. Declared with the renderer, which
// calls the display callback once or twice a frame; the application fills the one
// table (app_callbacks, app/client_main.h).
#pragma once

// Every entry may be null and is then skipped.
struct AppCallbacks {
  void (*init)();
  void (*display)(int no_draw);
  // Non-zero when the key was consumed.
  int (*key)(int sym, int scancode, int mod, int down);
  void (*mouse_button)(int event, int button, int x, int y);
  void (*mouse_wheel)(int dx, int dy);
  void (*mouse_motion)(int shift_bits, int pressed, double ray_from[3], double ray_to[3], int x,
                       int y);
  void (*exit)();
};
