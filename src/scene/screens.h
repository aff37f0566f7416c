// The screens: their ids and the screen table, which says for each screen whether
// the game keeps running and drawing behind it and which overlay the scene draws
// over it. The GUI opens and closes screens (gui/gui.h); the scene and the renderer
// read the table.
#pragma once

constexpr int SCREEN_COUNT = 39;  // screen ids 0..38; 0 is the game itself

// The screen ids the code names.
constexpr int SCREEN_GAME = 0;
constexpr int SCREEN_SCORES_HIDDEN = 1;
constexpr int SCREEN_MODS = 3;
constexpr int SCREEN_SHADERS = 4;
constexpr int SCREEN_FLAME_BROWSER = 5;
constexpr int SCREEN_SAVE_REPLAY = 6;
constexpr int SCREEN_RULES = 14;
constexpr int SCREEN_MAIN_MENU = 16;
constexpr int SCREEN_CHAT_INPUT = 28;
constexpr int SCREEN_HAIR_MAKER = 33;
constexpr int SCREEN_MOD_EDITOR = 35;
constexpr int SCREEN_BUDDIES = 36;

struct ScreenRow {
  int id;
  int runs_game;            // 1: the game keeps running and drawing behind the screen
  void (*draw_overlay)();   // null: nothing drawn over the game
};

extern const ScreenRow screen_table[SCREEN_COUNT];
