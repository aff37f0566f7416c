// The screens: their ids and the record of a screen, which says what entering it
// does, which routine its window leaves it by, whether the game keeps running and
// drawing behind it and which overlay the scene draws over it.
//
// There is one screen table, the GUI's (gui/screens.h): its enter and leave
// handlers toggle and hide the GUI's windows, which the scene below cannot name.
// The GUI registers it here at start-up (register_screen_rows); the scene, the
// renderer's view and the application read a screen's row through screen_row.
#pragma once

// Every screen, once: its name (SCREEN_<name>) and its id. An id doubles as the
// display id of the screen's window in the GUI manager. A new screen is a line
// here and its row in the GUI's screen table (gui/screens.cpp), which fails to
// build while the two differ.
// clang-format off
#define KELMORAD_SCREENS(X)                                                          \
  X(GAME,               0)   /* the running game itself */                            \
  X(ROOM_BROWSER,       1)   /* the multiplayer room browser */                       \
  X(REPLAYS,            2)                                                            \
  X(MODS,               3)                                                            \
  X(SHADERS,            4)                                                            \
  X(FLAME_BROWSER,      5)                                                            \
  X(SAVE_REPLAY,        6)                                                            \
  X(SCRIPTS,            7)                                                            \
  X(SOUNDS,             8)                                                            \
  X(FIRST_TUTORIAL,     9)   /* an action: starts the first tutorial, back to 0 */    \
  X(SHOP,               10)  /* an action: the shop's game, back to 0 */              \
  X(ABOUT,              11)                                                           \
  X(OPTIONS,            12)                                                           \
  X(EMPTY_13,           13)  /* entering it does nothing */                           \
  X(RULES,              14)                                                           \
  X(QUIT,               15)                                                           \
  X(MAIN_MENU,          16)                                                           \
  X(SETUP_MENU,         17)                                                           \
  X(EMPTY_18,           18)  /* entering it does nothing */                           \
  X(INPUT_OFF,          19)  /* entering it only takes the game's input away */       \
  X(FREE_PLAY_MENU,     20)                                                           \
  X(FIGHT_SCHOOL_MENU,  21)                                                           \
  X(UTILITIES_MENU,     22)                                                           \
  X(TUTORIAL_LESSON,    23)  /* the fight school's actions: a lesson, back to 0 */    \
  X(BASIC_TRAINING,     24)                                                           \
  X(ADVANCED_MOVES,     25)                                                           \
  X(CHALLENGE,          26)                                                           \
  X(UNUSED_27,          27)  /* never opened: no window, no enter handler */          \
  X(CHAT_INPUT,         28)                                                           \
  X(LOGIN,              29)                                                           \
  X(REGISTER,           30)                                                           \
  X(CREATE_ROOM,        31)                                                           \
  X(FLAME_FORGE,        32)                                                           \
  X(HAIR_MAKER,         33)                                                           \
  X(HUD,                34)  /* the HUD's display only: never opened as a screen */   \
  X(MOD_EDITOR,         35)                                                           \
  X(BUDDIES,            36)                                                           \
  X(COMMAND_LIST,       37)                                                           \
  X(CREDITS,            38)
// clang-format on

#define KELMORAD_SCREEN_ID(name, id) constexpr int SCREEN_##name = id;
KELMORAD_SCREENS(KELMORAD_SCREEN_ID)
#undef KELMORAD_SCREEN_ID

// The number of screens; ids run from 0 to SCREEN_COUNT - 1 in the order above.
#define KELMORAD_SCREEN_ONE(name, id) +1
constexpr int SCREEN_COUNT = 0 KELMORAD_SCREENS(KELMORAD_SCREEN_ONE);
#undef KELMORAD_SCREEN_ONE
namespace screen_ids {
#define KELMORAD_SCREEN_LISTED(name, id) id,
constexpr int listed[] = {KELMORAD_SCREENS(KELMORAD_SCREEN_LISTED)};
#undef KELMORAD_SCREEN_LISTED
constexpr bool in_order() {
  for (int i = 0; i < SCREEN_COUNT; i++) {
    if (listed[i] != i) return false;
  }
  return true;
}
static_assert(in_order(), "the screens are listed by id, from 0 without a gap");
}  // namespace screen_ids

// The game hides the scores on the room browser's screen.
constexpr int SCREEN_SCORES_HIDDEN = SCREEN_ROOM_BROWSER;

struct ScreenRow {
  int id;
  int runs_game;            // 1: the game keeps running and drawing behind the screen
  void (*draw_overlay)();   // null: nothing drawn over the game
  void (*enter)();          // run when the screen opens; null: the screen never opens
  void (*leave)();          // what the screen's window runs to close it; null: none
  int next;                 // the screen to go to after this one, -1 for none
};

// The open screen: 0 (the game) until a screen opens. The GUI's screen machine sets
// it; the scene, the input and the frame driver read it.
int current_screen();
void set_current_screen(int id);
// Back to the game (screen 0) with game input on: what a closing window and a
// followed chat link do.
void restore_previous_screen();

// Makes rows[0..count-1] the screen table screen_row reads, row i for id i. The
// table is read in place, so changes to it (a row's next) show. Null or a count
// of 0 forgets it.
void register_screen_rows(const ScreenRow *rows, int count);
// The row of a screen id in the registered table; null for an id outside it.
// With no table registered only the game itself (0) is known: world running, no
// overlay.
const ScreenRow *screen_row(int screen);
