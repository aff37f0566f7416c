// The screen rows as the scene reads them: see screens.h.
#include "scene/screens.h"

#include "scene/camera.h"
#include "scene/scene.h"

namespace {

const ScreenRow game_itself = {SCREEN_GAME, 1, nullptr, nullptr, nullptr, -1};

int open_screen_id = SCREEN_GAME;

}  // namespace

int current_screen() { return open_screen_id; }
void set_current_screen(int id) { open_screen_id = id; }

void restore_previous_screen() {
  set_current_screen(SCREEN_GAME);
  enable_game_input();
}

const ScreenRow *screen_row(int screen) {
  if (scene_hooks.screen_row) return scene_hooks.screen_row(screen);
  return screen == SCREEN_GAME ? &game_itself : nullptr;
}
