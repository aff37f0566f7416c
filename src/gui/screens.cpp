// The screen state machine: see screens.h.
#include "gui/screens.h"

#include <array>
#include <cstddef>
#include <utility>

#include "gui/gui_manager.h"
#include "gui/modmaker/modmaker.h"
#include "gui/settings.h"
#include "gui/windows/buddy_list.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/command_list.h"
#include "gui/windows/create_room.h"
#include "gui/windows/credits.h"
#include "gui/windows/flame_browser.h"
#include "gui/windows/flame_forge.h"
#include "gui/windows/game_rules.h"
#include "gui/windows/hair_maker.h"
#include "gui/windows/hud.h"
#include "gui/windows/login.h"
#include "gui/windows/main_menu.h"
#include "gui/windows/mods.h"
#include "gui/windows/multiplayer.h"
#include "gui/windows/register.h"
#include "gui/windows/replays.h"
#include "gui/windows/save_replay.h"
#include "gui/windows/scripts.h"
#include "gui/windows/setup.h"
#include "gui/windows/shaders.h"
#include "gui/windows/sounds.h"
#include "net/account.h"
#include "net/services.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "render/window_state.h"
#include "scene/camera.h"
#include "scene/overlays.h"
#include "script/console/console.h"
#include "script/script.h"
#include "match/game_starts.h"
#include "match/replay_select.h"
#include "sim/file_policy.h"
#include "sim/util.h"

namespace {

// ---- what the handlers are made of ----

void toggle(int id) {
  if (GuiManager *gui = gui_manager()) gui->toggleDisplay(id);
}

void hide(int id) {
  if (GuiManager *gui = gui_manager()) gui->hideDisplay(id);
}

void back_to_game() {
  hide(SCREEN_MAIN_MENU);
  hide(SCREEN_SETUP_MENU);
  hide(SCREEN_FREE_PLAY_MENU);
  toggle(SCREEN_HUD);
  enable_game_input();
  chat_redraw_pending = 1;
  set_current_screen(SCREEN_GAME);
}

// Runs a screen's enter handler after current_screen and next are set.
void run_enter(int id) {
  if (screen_table[id].enter) screen_table[id].enter();
}

// The login window in front of screen s, which follows it once logged in.
void login_diversion(int s) {
  restore_previous_screen();
  set_current_screen(SCREEN_LOGIN);
  screen_table[SCREEN_LOGIN].next = s;
  run_enter(SCREEN_LOGIN);
}

// The room browser and the buddy list need the account.
template <int Id>
void enter_online() {
  if (!login_is_stored()) {
    login_diversion(Id);
    return;
  }
  ensure_player_name();
  start_server_list_refresh();
  toggle(Id);
}

// ---- enter handlers ----

void enter_game() {
  enter_game_screen_camera();
  start_local_game();
  back_to_game();
}

template <int Id>
void enter_toggle() {
  toggle(Id);
}

void enter_first_tutorial() {
  start_script_game(GAME_SCRIPT_TUTORIAL1);
  hide(SCREEN_FIGHT_SCHOOL_MENU);
  restore_previous_screen();
}

// The shop scene is its script: without it the chat says what is missing and the
// game on show stays, rather than a plain game passing for the shop.
void enter_shop() {
  if (lua_check_script(get_lua_host(), SHOP_SCRIPT) == 0) {
    start_local_game();
    play_shop_replay(SHOP_SCRIPT);
  }
  hide(SCREEN_MAIN_MENU);
  restore_previous_screen();
}

void enter_about() { hide(SCREEN_SETUP_MENU); }
void enter_nothing() {}
void enter_quit() {
  request_quit_from_menu();
}

void enter_main_menu() {
  disable_game_input();
  hide(SCREEN_HUD);
  hide(SCREEN_SETUP_MENU);
  toggle(SCREEN_MAIN_MENU);
}

void enter_setup_menu() {
  disable_game_input();
  toggle(SCREEN_SETUP_MENU);
}

void enter_input_off() { disable_game_input(); }

// The free-play, fight-school and utilities menus, each closing the menu it is
// reached from.
void enter_submenu(int id, int from) {
  disable_game_input();
  hide(from);
  toggle(id);
}
void enter_free_play_menu() { enter_submenu(SCREEN_FREE_PLAY_MENU, SCREEN_MAIN_MENU); }
void enter_fight_school_menu() { enter_submenu(SCREEN_FIGHT_SCHOOL_MENU, SCREEN_MAIN_MENU); }
void enter_utilities_menu() { enter_submenu(SCREEN_UTILITIES_MENU, SCREEN_SETUP_MENU); }

// The fight school's lessons: the script's game from the default camera.
template <int Lesson>
void enter_lesson() {
  static_assert(Lesson >= 6 && Lesson <= 8);
  static const char *const script = Lesson == 6   ? GAME_SCRIPT_TUTORIAL6
                                    : Lesson == 7 ? GAME_SCRIPT_TUTORIAL7
                                                  : GAME_SCRIPT_TUTORIAL8;
  enter_tutorial_camera();
  start_script_game(script);
  hide(SCREEN_FIGHT_SCHOOL_MENU);
  restore_previous_screen();
}

void enter_challenge() {
  enter_tutorial_camera();
  console_run_command(format_message("ls /%s", GAME_SCRIPT_FIGHT_ZIZ));
  hide(SCREEN_FIGHT_SCHOOL_MENU);
  restore_previous_screen();
}

void enter_chat_input() {
  toggle(SCREEN_CHAT_INPUT);
  disable_game_input();
}

void enter_login() {
  toggle(SCREEN_LOGIN);
  set_current_screen(SCREEN_LOGIN);
}

void enter_register() {
  hide(SCREEN_LOGIN);
  toggle(SCREEN_REGISTER);
  set_current_screen(SCREEN_REGISTER);
}

// The editor's switch (Alt+M, the menu's button, a script's open_menu). Opening
// hides the HUD under it; closing gives the game back with the HUD and its
// counters shown at once, and leaves every other window and menu as it is: the
// toggle alone closed the editor and left the HUD hidden until something else went
// back to the game (a joint under the pointer, turns later).
void enter_mod_maker() {
  if (isModMakerOpen()) {
    hide(SCREEN_MOD_EDITOR);
    return_to_game();
    return;
  }
  disable_game_input();
  hide(SCREEN_FIGHT_SCHOOL_MENU);
  hide(SCREEN_HUD);
  hide(SCREEN_SETUP_MENU);
  toggle(SCREEN_MOD_EDITOR);
}

// ---- leave routines ----

template <int Id>
void leave_window() {
  hide(Id);
  back_to_game();
}

// The room browser takes the create-room window with it.
void leave_room_browser() {
  hide(SCREEN_CREATE_ROOM);
  hide(SCREEN_ROOM_BROWSER);
  back_to_game();
}

// The options window: a window size changed there becomes a new video mode.
void leave_options() {
  hide(SCREEN_OPTIONS);
  back_to_game();
  if (setup_reload_count == 0) return;
  setup_reload_count = 0;
  request_video_mode(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
}

void leave_main_menu() {
  hide(SCREEN_MAIN_MENU);
  restore_previous_screen();
}

void leave_register() {
  hide(SCREEN_REGISTER);
  toggle(SCREEN_LOGIN);
  set_current_screen(SCREEN_LOGIN);
}

// Overlays: the title logo of the menus, the about text, the logo of the credits.
constexpr void (*TITLE)() = draw_menu_backdrop;
constexpr void (*ABOUT)() = draw_about_overlay;
constexpr void (*LOGO)() = draw_credits_overlay;

// The five menus are one class over their item tables.
template <const MenuItem *Items>
DisplayWindow *make_menu(gcn::Container *top) {
  return new MainMenu(top, Items);
}

using enum Toggle;

// What most windows close before they open: the menus they are reached from.
constexpr CloseFirst MENUS = {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU};

// The rows, in id order: each screen's scene part (ScreenRow, which the scene
// reads) with its window beside it on the next line. One table rather than a window
// column of its own, so that a screen and its window are added, moved and read in
// one place; screen_table below takes the scene's part out of it. A row missing or
// out of place, a window without a toggling (or the reverse) and a close-first id
// without a window stop the build.
// clang-format off
constexpr std::array<GuiScreenRow, SCREEN_COUNT> screen_rows = {{
  //  id                      world  overlay  enter                               leave                               next
  //  window                          toggling               closed first, in this order
  {{SCREEN_GAME,              1,     nullptr, enter_game,                         nullptr,                            -1}, {}},
  {{SCREEN_ROOM_BROWSER,      0,     nullptr, enter_online<SCREEN_ROOM_BROWSER>,  leave_room_browser,                 -1},
   {make_window<Multiplayer>,         OPEN_CLOSE_INPUT,      {SCREEN_MAIN_MENU, SCREEN_CREATE_ROOM}}},
  {{SCREEN_REPLAYS,           0,     nullptr, enter_toggle<SCREEN_REPLAYS>,       leave_window<SCREEN_REPLAYS>,       -1},
   {make_window<Replays>,             OPEN_CLOSE_CHAT_PLACE, MENUS}},
  {{SCREEN_MODS,              1,     nullptr, enter_toggle<SCREEN_MODS>,          leave_window<SCREEN_MODS>,          -1},
   {make_window<Mods>,                OPEN_CLOSE_INPUT,      MENUS}},
  {{SCREEN_SHADERS,           1,     nullptr, enter_toggle<SCREEN_SHADERS>,       leave_window<SCREEN_SHADERS>,       -1},
   {make_window<Shaders>,             OPEN_CLOSE_INPUT,      MENUS}},
  {{SCREEN_FLAME_BROWSER,     1,     nullptr, enter_toggle<SCREEN_FLAME_BROWSER>, leave_window<SCREEN_FLAME_BROWSER>, -1},
   {make_window<FlameBrowser>,        OPEN_CLOSE_INPUT,      MENUS}},
  {{SCREEN_SAVE_REPLAY,       0,     nullptr, enter_toggle<SCREEN_SAVE_REPLAY>,   leave_window<SCREEN_SAVE_REPLAY>,   -1},
   {make_window<SaveReplay>,          OPEN_CLOSE_INPUT,      {}}},
  {{SCREEN_SCRIPTS,           0,     nullptr, enter_toggle<SCREEN_SCRIPTS>,       leave_window<SCREEN_SCRIPTS>,       -1},
   {make_window<Scripts>,             OPEN_CLOSE_INPUT,      MENUS}},
  {{SCREEN_SOUNDS,            1,     nullptr, enter_toggle<SCREEN_SOUNDS>,        leave_window<SCREEN_SOUNDS>,        -1},
   {make_window<Sounds>,              OPEN_CLOSE,            {SCREEN_UTILITIES_MENU}}},
  {{SCREEN_FIRST_TUTORIAL,    0,     nullptr, enter_first_tutorial,               nullptr,                            -1}, {}},
  {{SCREEN_SHOP,              0,     nullptr, enter_shop,                         nullptr,                            -1}, {}},
  {{SCREEN_ABOUT,             0,     ABOUT,   enter_about,                        nullptr,                            -1}, {}},
  {{SCREEN_OPTIONS,           0,     nullptr, enter_toggle<SCREEN_OPTIONS>,       leave_options,                      -1},
   {make_window<Setup>,               OPEN_CLOSE_INPUT,      {SCREEN_SETUP_MENU}}},
  {{SCREEN_EMPTY_13,          1,     nullptr, enter_nothing,                      nullptr,                            -1}, {}},
  {{SCREEN_RULES,             1,     nullptr, enter_toggle<SCREEN_RULES>,         leave_window<SCREEN_RULES>,         -1},
   {make_window<GameRules>,           OPEN_CLOSE_INPUT,      {SCREEN_SETUP_MENU}}},
  {{SCREEN_QUIT,              1,     nullptr, enter_quit,                         nullptr,                            -1}, {}},
  {{SCREEN_MAIN_MENU,         1,     TITLE,   enter_main_menu,                    leave_main_menu,                    -1},
   {make_menu<main_menu_items>,       OPEN_CLOSE_TABBING,    {SCREEN_FLAME_FORGE, SCREEN_FREE_PLAY_MENU, SCREEN_FIGHT_SCHOOL_MENU,
                                                             SCREEN_UTILITIES_MENU, SCREEN_SETUP_MENU, SCREEN_CHAT_INPUT}}},
  {{SCREEN_SETUP_MENU,        1,     TITLE,   enter_setup_menu,                   nullptr,                            -1},
   {make_menu<setup_menu_items>,      OPEN_CLOSE,            {SCREEN_MAIN_MENU, SCREEN_UTILITIES_MENU}}},
  {{SCREEN_EMPTY_18,          1,     nullptr, enter_nothing,                      nullptr,                            -1}, {}},
  {{SCREEN_INPUT_OFF,         1,     nullptr, enter_input_off,                    nullptr,                            -1}, {}},
  {{SCREEN_FREE_PLAY_MENU,    1,     TITLE,   enter_free_play_menu,               nullptr,                            -1},
   {make_menu<play_menu_items>,       OPEN_CLOSE,            {SCREEN_FIGHT_SCHOOL_MENU, SCREEN_MAIN_MENU}}},
  {{SCREEN_FIGHT_SCHOOL_MENU, 1,     TITLE,   enter_fight_school_menu,            nullptr,                            -1},
   {make_menu<school_menu_items>,     OPEN_CLOSE,            {SCREEN_FREE_PLAY_MENU}}},
  {{SCREEN_UTILITIES_MENU,    1,     TITLE,   enter_utilities_menu,               nullptr,                            -1},
   {make_menu<utils_menu_items>,      OPEN_CLOSE,            {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU}}},
  {{SCREEN_TUTORIAL_LESSON,   0,     nullptr, enter_lesson<6>,                    nullptr,                            -1}, {}},
  {{SCREEN_BASIC_TRAINING,    0,     nullptr, enter_lesson<7>,                    nullptr,                            -1}, {}},
  {{SCREEN_ADVANCED_MOVES,    0,     nullptr, enter_lesson<8>,                    nullptr,                            -1}, {}},
  {{SCREEN_CHALLENGE,         0,     nullptr, enter_challenge,                    nullptr,                            -1}, {}},
  {{SCREEN_UNUSED_27,         1,     nullptr, nullptr,                            nullptr,                            -1}, {}},
  {{SCREEN_CHAT_INPUT,        1,     nullptr, enter_chat_input,                   nullptr,                            -1},
   {make_window<ChatInput>,           FOCUS}},
  {{SCREEN_LOGIN,             0,     TITLE,   enter_login,                        leave_window<SCREEN_LOGIN>,         -1},
   {make_window<Login>,               OPEN_CLOSE_INPUT,      {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU}}},
  {{SCREEN_REGISTER,          0,     TITLE,   enter_register,                     leave_register,                     -1},
   {make_window<Register>,            OPEN_CLOSE,            {}}},
  {{SCREEN_CREATE_ROOM,       0,     nullptr, enter_toggle<SCREEN_CREATE_ROOM>,   nullptr,                            -1},
   {make_window<CreateRoom>,          OPEN_CLOSE,            {}}},
  {{SCREEN_FLAME_FORGE,       1,     nullptr, enter_toggle<SCREEN_FLAME_FORGE>,   nullptr,                            -1},
   {make_window<FlameForge>,          OPEN_CLOSE,            {SCREEN_UTILITIES_MENU}}},
  {{SCREEN_HAIR_MAKER,        1,     nullptr, enter_toggle<SCREEN_HAIR_MAKER>,    leave_window<SCREEN_HAIR_MAKER>,    -1},
   {make_window<HairMaker>,           OPEN_CLOSE,            {SCREEN_UTILITIES_MENU}}},
  {{SCREEN_HUD,               1,     nullptr, nullptr,                            nullptr,                            -1},
   {make_window<Hud>,                 SHOW}},
  {{SCREEN_MOD_EDITOR,        1,     nullptr, enter_mod_maker,                    nullptr,                            -1},
   {make_window<ModMaker>,            OPEN_CLOSE_INPUT,      MENUS}},
  {{SCREEN_BUDDIES,           1,     nullptr, enter_online<SCREEN_BUDDIES>,       nullptr,                            -1},
   {make_window<BuddyList>,           OPEN_CLOSE,            MENUS}},
  {{SCREEN_COMMAND_LIST,      1,     nullptr, enter_toggle<SCREEN_COMMAND_LIST>,  nullptr,                            -1},
   {make_window<CommandList>,         OPEN_CLOSE,            MENUS}},
  {{SCREEN_CREDITS,           1,     LOGO,    enter_toggle<SCREEN_CREDITS>,       nullptr,                            -1},
   {make_window<Credits>,             OPEN_CLOSE_TABBING,    {SCREEN_FREE_PLAY_MENU, SCREEN_FIGHT_SCHOOL_MENU, SCREEN_UTILITIES_MENU,
                                                             SCREEN_SETUP_MENU, SCREEN_CHAT_INPUT, SCREEN_MAIN_MENU}}},
}};
// clang-format on

constexpr bool every_row_in_place() {
  for (int id = 0; id < SCREEN_COUNT; id++) {
    if (screen_rows[id].screen.id != id) return false;
  }
  return true;
}
static_assert(every_row_in_place(), "screen_rows holds one row per screen of scene/screens.h, in id order");

// A window and its toggling go together: a toggling without a window would do
// nothing, a window nothing toggles would never open.
constexpr bool every_window_toggled() {
  for (const GuiScreenRow &row : screen_rows) {
    if ((row.window.make != nullptr) != (row.window.toggle != NOTHING)) return false;
  }
  return true;
}
static_assert(every_window_toggled(), "a screen has a window exactly when it has a toggling");

// Only a window that opens and closes closes others first, and only displays with
// a window, never itself.
constexpr bool close_first_names_windows() {
  for (const GuiScreenRow &row : screen_rows) {
    const ScreenWindow &w = row.window;
    const bool opens = w.toggle != NOTHING && w.toggle != SHOW && w.toggle != FOCUS;
    if (!opens && w.close_first.count != 0) return false;
    for (int id : w.close_first) {
      if (id < 0 || id >= SCREEN_COUNT || id == row.screen.id || !screen_rows[id].window.make) return false;
    }
  }
  return true;
}
static_assert(close_first_names_windows(), "a close-first id names another screen with a window");

// The manager reaches the chat strip's field through the focus toggling.
constexpr bool focus_is_the_chat_strip() {
  for (const GuiScreenRow &row : screen_rows) {
    if (row.window.toggle == FOCUS && row.screen.id != SCREEN_CHAT_INPUT) return false;
  }
  return screen_rows[SCREEN_CHAT_INPUT].window.toggle == FOCUS;
}
static_assert(focus_is_the_chat_strip(), "only the chat strip is toggled by focus");

// A screen whose enter handler or leave routine toggles or hides its own display
// has a window to toggle.
template <std::size_t... Id>
constexpr bool own_display_has_window(std::index_sequence<Id...>) {
  return ((screen_rows[Id].window.make || (screen_rows[Id].screen.enter != enter_toggle<static_cast<int>(Id)> &&
                                           screen_rows[Id].screen.leave != leave_window<static_cast<int>(Id)>)) &&
          ...);
}
static_assert(own_display_has_window(std::make_index_sequence<SCREEN_COUNT>()),
              "a screen entered or left through its own display has a window");

constexpr std::array<ScreenRow, SCREEN_COUNT> scene_parts() {
  std::array<ScreenRow, SCREEN_COUNT> rows{};
  for (int id = 0; id < SCREEN_COUNT; id++) rows[id] = screen_rows[id].screen;
  return rows;
}

}  // namespace

constinit std::array<ScreenRow, SCREEN_COUNT> screen_table = scene_parts();

const ScreenRow *gui_screen_row(int id) {
  return id >= 0 && id < SCREEN_COUNT ? &screen_table[id] : nullptr;
}

const ScreenWindow *screen_window(int id) {
  return id >= 0 && id < SCREEN_COUNT ? &screen_rows[id].window : nullptr;
}

// Every caller passes an id of the table, but Lua's open_menu and the start-up
// profile pass what they were given: an id outside the table, or one of the two
// screens that are never opened, must not run anything.
static bool openable(int id) {
  const ScreenRow *row = gui_screen_row(id);
  return row && row->enter;
}

bool open_screen(int id) { return enter_screen(id, -1); }

bool enter_screen(int id, int next, int) {
  if (!openable(id)) return false;
  set_current_screen(id);
  screen_table[id].next = next;
  run_enter(id);
  return true;
}

void close_screen(int id) {
  hide(id);
  back_to_game();
}

void screen_leave(int id) {
  const ScreenRow *row = gui_screen_row(id);
  if (row && row->leave) row->leave();
}

void screen_back() {
  int screen = current_screen();
  if (isModMakerOpen()) {
    screen = SCREEN_MOD_EDITOR;
    set_current_screen(screen);
  } else {
    switch (screen) {
      case SCREEN_GAME:
      case SCREEN_SETUP_MENU:
      case SCREEN_FREE_PLAY_MENU:
      case SCREEN_FIGHT_SCHOOL_MENU:
      case SCREEN_CHAT_INPUT:
        open_screen(SCREEN_MAIN_MENU);
        return;
      case SCREEN_OPTIONS:
      case SCREEN_UTILITIES_MENU:
        hide(screen);
        open_screen(SCREEN_SETUP_MENU);
        return;
      case SCREEN_REGISTER:
        leave_register();
        return;
      case SCREEN_CREATE_ROOM:
        hide(SCREEN_CREATE_ROOM);
        set_current_screen(SCREEN_ROOM_BROWSER);
        return;
      default: break;
    }
  }
  hide(screen);
  back_to_game();
}

void return_to_game() {
  toggle(SCREEN_HUD);
  enable_game_input();
  set_current_screen(SCREEN_GAME);
}

void submit_chat_input() {
  if (GuiManager *gui = gui_manager()) gui->submitDisplay(SCREEN_CHAT_INPUT);
  set_current_screen(SCREEN_GAME);
  enable_game_input();
}

void screen_enter_flame_forge() { run_enter(SCREEN_FLAME_FORGE); }
void screen_enter_sounds() { run_enter(SCREEN_SOUNDS); }

// ---- text focus ----

static int text_focus;

void set_text_focus(int on) { text_focus = on ? 1 : 0; }
int has_text_focus() { return text_focus; }

// ---- chat tabs ----

void set_chat_input_text(const char *text) {
  if (GuiManager *gui = gui_manager()) gui->setChatInputText(SCREEN_CHAT_INPUT, text);
}
