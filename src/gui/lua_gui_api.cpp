// The scripts' functions that open screens: a tutorial of the fight school and a
// menu by its number. They join the game API's "game_control" group at start-up
// (install_gui_lua).
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include "gui/lua_gui_api.h"

#include <iterator>

#include "gui/screens.h"
#include "scene/camera.h"
#include "scene/screens.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_checks.h"

using namespace lua_checks;

bool (*lua_gui_open_screen)(int id) = open_screen;

namespace {

constexpr int NO_SCREEN = -1;

// Tutorials 1..4 are the fight school's lessons and challenge, whose enter
// handlers start them from the default camera.
// clang-format off
constexpr int tutorial_screens[] = {
  SCREEN_TUTORIAL_LESSON, SCREEN_BASIC_TRAINING, SCREEN_ADVANCED_MOVES, SCREEN_CHALLENGE,
};
// The screen of each menu number; NO_SCREEN: nothing (11, 13 and the rest).
constexpr int menu_screens[] = {
  NO_SCREEN,          // 0
  SCREEN_GAME,        // 1
  SCREEN_ROOM_BROWSER,
  SCREEN_OPTIONS,
  SCREEN_QUIT,
  SCREEN_RULES,       // 5
  SCREEN_REPLAYS,
  SCREEN_MODS,
  SCREEN_SCRIPTS,
  SCREEN_SHADERS,
  SCREEN_SAVE_REPLAY, // 10
  NO_SCREEN,
  SCREEN_SHOP,
  NO_SCREEN,
  SCREEN_ABOUT,       // 14
};
// clang-format on

int l_run_tutorial(lua_State *L) {
  need_args(L, 1, "Usage: run_tutorial(integer index)");
  const int index = loose_int(L, 1);
  if (index < 1 || index > static_cast<int>(std::size(tutorial_screens))) return 0;
  enter_tutorial_camera();
  lua_gui_open_screen(tutorial_screens[index - 1]);
  return 0;
}

int l_open_menu(lua_State *L) {
  need_args(L, 1, "Usage: open_menu(int menu)");
  const int menu = check_int(L, 1);
  if (!below(menu, static_cast<int>(std::size(menu_screens))) || menu_screens[menu] == NO_SCREEN) return 0;
  lua_gui_open_screen(menu_screens[menu]);
  return 0;
}

// clang-format off
const luaL_Reg gui_game_rows[] = {
  {"run_tutorial", l_run_tutorial},
  {"open_menu",    l_open_menu},
  {nullptr,        nullptr},
};
// clang-format on

}  // namespace

void install_gui_lua() { lua_api_add_group("game_control", gui_game_rows); }
