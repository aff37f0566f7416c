// The screen rows as the scene reads them: see screens.h.
#include "scene/screens.h"

#include "scene/scene.h"

namespace {

const ScreenRow game_itself = {SCREEN_GAME, 1, nullptr, nullptr, nullptr, -1};

}  // namespace

const ScreenRow *screen_row(int screen) {
  if (scene_hooks.screen_row) return scene_hooks.screen_row(screen);
  return screen == SCREEN_GAME ? &game_itself : nullptr;
}
