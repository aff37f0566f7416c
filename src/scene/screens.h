// The screens: their ids and the record of a screen, which says what entering it
// does, which routine its window leaves it by, whether the game keeps running and
// drawing behind it and which overlay the scene draws over it.
//
// There is one screen table, the GUI's (gui/screens.h): its enter and leave
// handlers toggle and hide the GUI's windows, which the scene below cannot name.
// The scene, the renderer's view and the application read a screen's row through
// screen_row, which asks scene_hooks.screen_row (filled by the application with
// the GUI's table).
#pragma once

constexpr int SCREEN_COUNT = 39;  // screen ids 0..38; 0 is the game itself

// The screen ids the code names.
constexpr int SCREEN_GAME = 0;
constexpr int SCREEN_SCORES_HIDDEN = 1;
constexpr int SCREEN_ROOM_BROWSER = 1;
constexpr int SCREEN_MODS = 3;
constexpr int SCREEN_SHADERS = 4;
constexpr int SCREEN_FLAME_BROWSER = 5;
constexpr int SCREEN_SAVE_REPLAY = 6;
constexpr int SCREEN_SOUNDS = 8;
constexpr int SCREEN_OPTIONS = 12;
constexpr int SCREEN_RULES = 14;
constexpr int SCREEN_MAIN_MENU = 16;
constexpr int SCREEN_SETUP_MENU = 17;
constexpr int SCREEN_CHAT_INPUT = 28;
constexpr int SCREEN_LOGIN = 29;
constexpr int SCREEN_REGISTER = 30;
constexpr int SCREEN_CREATE_ROOM = 31;
constexpr int SCREEN_FLAME_FORGE = 32;
constexpr int SCREEN_HAIR_MAKER = 33;
constexpr int SCREEN_HUD = 34;
constexpr int SCREEN_MOD_EDITOR = 35;
constexpr int SCREEN_BUDDIES = 36;

struct ScreenRow {
  int id;
  int runs_game;            // 1: the game keeps running and drawing behind the screen
  void (*draw_overlay)();   // null: nothing drawn over the game
  void (*enter)();          // run when the screen opens; null: the screen never opens
  void (*leave)();          // what the screen's window runs to close it; null: none
  int next;                 // the screen to go to after this one, -1 for none
};

// The row of a screen id through scene_hooks.screen_row; null for an id without
// one. Without the hook only the game itself (0) is known: world running, no
// overlay.
const ScreenRow *screen_row(int screen);
