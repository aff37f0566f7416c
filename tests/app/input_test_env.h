// The fixture of the keyboard and mouse tests: a real window with the renderer
// under the X display, a fresh simulation with a local game, and the game's input
// entries in the callbacks, so that pushed SDL events take a player's path through
// process_events.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "app/driver.h"
#include "app/keyboard.h"
#include "app/mouse.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "app/sim_events_install.h"
#include "app/window.h"
#include "gui/gui.h"
#include "render/facade.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "keyframes/keyframes.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "script/script.h"
#include "match/game_starts.h"
#include "match/new_game.h"
#include "match/selection.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/rules.h"
#include "support/hook_tables.h"
#include "window_test_env.h"
#include "support/hook_probe.h"
#include "support/pushed_events.h"

class InputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    reset_simulation();
    kept_.keep_and_clear(sim_events);
    install_sim_events();
    // The screens the keys open are the GUI's, without a GUI manager: the screen
    // ids change, no window shows.
    register_screen_rows(screen_table.data(), SCREEN_COUNT);
    reset_driver();
    reset_keyboard();
    reset_mouse();
    set_current_screen(SCREEN_GAME);
    gui_set_text_focus(false);
    hook_probe_start();
    reset_rule_sets();
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    apply_rule_preset(0, get_local_rules());
    get_local_state()->replay_mode = 0;
    get_local_state()->game_type = 0;
    set_option(OPTION_FIXEDFRAMERATE, 0);
    open_gl_window(640, 480);
    // Only the pointer motion the tests push picks (support/pushed_events.h).
    SDL_SetEventFilter(drop_real_pointer_motion, nullptr);
    reset_camera_state();
    clear_camera_keyframes();
    callbacks_ = AppCallbacks{};
    callbacks_.display = display_callback;
    callbacks_.key = on_key;
    callbacks_.mouse_button = mouse_button_entry;
    callbacks_.mouse_wheel = on_mouse_wheel;
    callbacks_.mouse_motion = on_pointer;
    camera_keys = 0;
    camera_drag = 0;
    chat_clear_all();
    start_local_game();
  }
  void TearDown() override {
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    camera_keys = 0;
    camera_drag = 0;
    close_gl_window();
    kept_.restore();
    set_current_screen(SCREEN_GAME);
    gui_set_text_focus(false);
    hook_probe_stop();
    reset_driver();
    reset_keyboard();
    reset_mouse();
    WindowTest::TearDown();
  }
  // What the X server reports about the real window (shown, restored, focus) can
  // arrive late on a busy machine, and a restore rebuilds the renderer and the
  // screens between two pushed keys: the tests take only the events they push.
  static void drop_real_window_events() {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
  }
  void push_key(Uint32 type, SDL_Keycode sym, int mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    drop_real_window_events();
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode =
        scancode == SDL_SCANCODE_UNKNOWN ? SDL_GetScancodeFromKey(sym) : scancode;
    e.key.keysym.mod = static_cast<Uint16>(mod);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  // One key press and release, handled by one pass of the event loop.
  void tap(SDL_Keycode sym, int mod = 0) {
    push_key(SDL_KEYDOWN, sym, mod);
    push_key(SDL_KEYUP, sym, mod);
    process_events(&callbacks_);
  }
  void key(Uint32 type, SDL_Keycode sym, int mod = 0) {
    push_key(type, sym, mod);
    process_events(&callbacks_);
  }

  HookTables kept_;
  AppCallbacks callbacks_{};
};
