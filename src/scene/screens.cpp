// The screen rows as the scene reads them: see screens.h.
#include "scene/screens.h"

#include "scene/camera.h"

namespace {

const ScreenRow game_itself = {SCREEN_GAME, 1, nullptr, nullptr, nullptr, -1};

int open_screen_id = SCREEN_GAME;

const ScreenRow *registered_rows = nullptr;
int registered_count = 0;

}  // namespace

int current_screen() { return open_screen_id; }
// Stores the id unchecked and runs no enter or leave handler.
void set_current_screen(int id) { open_screen_id = id; }

void restore_previous_screen() {
  set_current_screen(SCREEN_GAME);
  enable_game_input();
}

void register_screen_rows(const ScreenRow *rows, int count) {
  // Pointer and count are reset together, so screen_row picks its table by the pointer alone.
  registered_rows = rows && count > 0 ? rows : nullptr;
  registered_count = registered_rows ? count : 0;
}

const ScreenRow *screen_row(int screen) {
  // With 39 rows, ids 0 to 38 get a row; -1 or 39 gets null, and draw_scene then draws neither
  // world nor overlay.
  if (registered_rows) return screen >= 0 && screen < registered_count ? &registered_rows[screen] : nullptr;
  return screen == SCREEN_GAME ? &game_itself : nullptr;
}
