#include "app/keyboard.h"

#include <SDL.h>

#include "app/app_placeholders.h"
#include "script/chat/chat.h"
#include "app/client_main.h"
#include "app/driver.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "app/window.h"
#include "cosmetics/cosmetics.h"
#include "match/replay_select.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "sim/bout.h"
#include "net/services.h"
#include "render/shader/shader.h"
#include "scene/camera.h"
#include "keyframes/keyframes.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "script/script.h"
#include "match/game_starts.h"
#include "match/online_commit.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/events.h"
#include "match/playback.h"
#include "match/joint_actions.h"
#include "sim/records.h"
#include "match/new_game.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"

namespace {

// The previous event: an equal press is the key's auto-repeat.
int last_key_down = 0;
int last_key = 0;

constexpr int CAMERA_LOW_BITS = 0x3f;
constexpr int CAMERA_SHIFT = 6;

// The joint keys go by scan code so that they keep their place on any layout.
constexpr int SCAN_GHOST_ALL = 5;   // b
constexpr int SCAN_ALL_HOLD = 6;    // c
constexpr int SCAN_FWD_BACK = 29;   // z
constexpr int SCAN_HOLD_RELAX = 27; // x
constexpr int SCAN_BOTH_GRIPS = 25; // v
constexpr int SCAN_GRIP = 15;       // l

struct CameraKey {
  int scancode;
  int bit;
};
// clang-format off
constexpr CameraKey camera_key_table[] = {
  {SDL_SCANCODE_W, 0x1},  {SDL_SCANCODE_UP, 0x1},    {SDL_SCANCODE_KP_8, 0x1},
  {SDL_SCANCODE_S, 0x2},  {SDL_SCANCODE_DOWN, 0x2},  {SDL_SCANCODE_KP_2, 0x2},
  {SDL_SCANCODE_A, 0x4},  {SDL_SCANCODE_LEFT, 0x4},  {SDL_SCANCODE_KP_4, 0x4},
  {SDL_SCANCODE_D, 0x8},  {SDL_SCANCODE_RIGHT, 0x8}, {SDL_SCANCODE_KP_6, 0x8},
  {SDL_SCANCODE_Q, 0x10},
  {SDL_SCANCODE_E, 0x20},
};

struct KeyTranslation {
  int sym;
  int value;
};
constexpr KeyTranslation key_translation_table[] = {
  {SDLK_KP_0, 256},         {SDLK_KP_PERIOD, 266},   {SDLK_KP_DIVIDE, 267},
  {SDLK_KP_MULTIPLY, 268},  {SDLK_KP_MINUS, 269},    {SDLK_KP_PLUS, 270},
  {SDLK_KP_ENTER, 271},     {SDLK_KP_EQUALS, 272},   {SDLK_UP, 273},
  {SDLK_DOWN, 274},         {SDLK_RIGHT, 275},       {SDLK_LEFT, 276},
  {SDLK_INSERT, 277},       {SDLK_HOME, 278},        {SDLK_END, 279},
  {SDLK_PAGEUP, 280},       {SDLK_PAGEDOWN, 281},    {SDLK_NUMLOCKCLEAR, 300},
  {SDLK_CAPSLOCK, 301},     {SDLK_SCROLLLOCK, 302},  {SDLK_RSHIFT, 303},
  {SDLK_LSHIFT, 304},       {SDLK_RCTRL, 305},       {SDLK_LCTRL, 306},
  {SDLK_RALT, 307},         {SDLK_LALT, 308},        {SDLK_RGUI, 311},
  {SDLK_LGUI, 312},         {SDLK_MODE, 313},        {SDLK_HELP, 315},
  {SDLK_PRINTSCREEN, 316},  {SDLK_SYSREQ, 317},      {SDLK_PAUSE, 318},
  {SDLK_MENU, 319},         {SDLK_POWER, 320},       {SDLK_UNDO, 322},
};
// clang-format on

int camera_bit_of(int scancode) {
  for (const CameraKey &k : camera_key_table) {
    if (k.scancode == scancode) return k.bit;
  }
  return 0;
}

bool is_drag_key(int scancode) {
  return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT ||
         scancode == SDL_SCANCODE_LGUI || scancode == SDL_SCANCODE_RGUI;
}

Hair *hair_objects() { return global_object<Hair>(SLOT_HAIR); }

bool online_and_connected() {
  return get_local_state()->game_type == GAME_TYPE_ONLINE && net_is_connected();
}

// The chat's list scrolls with no screen or the chat input open.
void scroll_chat(int sym) {
  const int screen = current_screen();
  if (screen != SCREEN_GAME && screen != SCREEN_CHAT_INPUT) return;
  ScrollList *list = chat_current_scroll_list();
  if (!list) return;
  switch (sym) {
    case SDLK_PAGEDOWN: list->line_down(0); break;
    case SDLK_PAGEUP: list->line_up(0); break;
    case SDLK_HOME: list->scroll_to_top(); break;
    case SDLK_END: list->scroll_to_end(); break;
    default: break;
  }
}

// The continuous speed change of Shift + ',' / '.'.
void shift_speed_press(int sym, int mod, const GameState *state) {
  if (!(mod & KEY_MOD_SHIFT)) return;
  if (isChatInputFocused(gui_manager())) return;
  if (!get_match_over() || state->game_paused != GAME_RUNNING) return;
  if (sym == SDLK_COMMA) {
    store_replay_speed(speed_shift_down(current_replay_speed()));
  } else if (sym == SDLK_PERIOD) {
    store_replay_speed(speed_shift_up(current_replay_speed()));
  }
}

// Shift turns the held camera keys into their second set of movements.
void shift_camera_bits(int mod) {
  if (mod & KEY_MOD_SHIFT) {
    const int low = camera_keys & CAMERA_LOW_BITS;
    camera_keys = (camera_keys & ~CAMERA_LOW_BITS) | (low << CAMERA_SHIFT);
  } else {
    const int high = (camera_keys >> CAMERA_SHIFT) & CAMERA_LOW_BITS;
    camera_keys = (camera_keys & ~(CAMERA_LOW_BITS << CAMERA_SHIFT)) | high;
  }
}

}  // namespace


namespace {

// Alt+M, without Ctrl: the Mod Maker's own key.
bool is_alt_m(int sym, int mod) { return sym == SDLK_m && (mod & KMOD_ALT) && !(mod & KMOD_CTRL); }

// The keys that close the Mod Maker over its own screen: Escape and Alt+M. They
// close it with one of its fields holding the keys too (closing takes the field's
// edit, as leaving the field does), so no state of the editor keeps the player in.
bool closes_mod_maker(int sym, int mod) {
  return current_screen() == SCREEN_MOD_EDITOR && (sym == SDLK_ESCAPE || is_alt_m(sym, mod));
}

void space_key(GameState *state, int mod) {
  LocalState *local = get_local_state();
  if (local->replay_mode != 0) {
    const int block = get_space_block_until();
    if (block != 0 && local->frame_tick < block) return;
    net_ready_or_reset();
  } else if (state->game_over && state->gameover_timelimit != -1) {
    // A match a physics failure ended too: its replay stops at its last good frame
    // (match/step_frame.h), and a Space meant for the next turn as it failed does
    // not throw the ended match away.
    if (local->game_type == GAME_TYPE_LOCAL) {
      lua_hook_leave_game(get_lua_host());
      // The hook may have ended the time limit.
      if (state->gameover_timelimit != -1) restart_replay(0);
    }
    set_space_block_until(local->frame_tick + SPACE_BLOCK_MS);
  } else if (is_turn_running()) {
    if (local->game_type == GAME_TYPE_ONLINE) {
      const int own = local->own_fighter;
      const bool sent = own >= 0 && own < MAX_PLAYERS && players[own].states_sent;
      if (!sent) net_send_ready();
    }
  } else {
    commit_player_turn((mod & KEY_MOD_SHIFT) ? 1 : 0);
  }
}

void keyframe_key(const GameState *state, int mod) {
  if (mod & KEY_MOD_SHIFT) {
    clear_camera_keyframes();
    free_cam_state = 0;
    const int mode = camera_mode();
    if (mode >= 3 && mode <= 5) reset_free_camera_view();
    chat_print("keyframes cleared!", MSGTYPE_INGAME);
    return;
  }
  if (!has_camera_keyframes()) set_camera_keyframe(0, camera_target(), camera_position());
  set_camera_keyframe(state->match_frame, camera_target(), camera_position());
  chat_print("keyframe saved!", MSGTYPE_INGAME);
}

void replay_restart_key(GameState *state) {
  if (get_match_over() && state->game_paused != GAME_RUNNING) store_replay_speed(remembered_replay_speed());
  lua_hook_leave_game(get_lua_host());
  if (state->gameover_timelimit != -1) restart_replay(0);
  render_clear_stains();
}

enum Binding { NO_MATCH, DONE };

// The key bindings in table order. NO_MATCH falls through to the joint
// keys; DONE ends the handling (whether or not its condition held).
Binding key_binding(GameState *state, int sym, int scancode, int mod) {
  LocalState *local = get_local_state();
  const bool ctrl = mod & KEY_MOD_CTRL;
  const bool alt = mod & KEY_MOD_ALT;
  const bool shift = mod & KEY_MOD_SHIFT;
  const bool offline = local->game_type == GAME_TYPE_LOCAL;
  const bool speed_keys = get_match_over() && state->game_paused == GAME_RUNNING;
  switch (sym) {
    case SDLK_f: open_screen(SCREEN_SAVE_REPLAY); return DONE;
    case SDLK_t: open_screen(SCREEN_CHAT_INPUT); return DONE;
    case SDLK_SLASH:
      open_screen(SCREEN_CHAT_INPUT);
      set_chat_input_text("/");
      return DONE;
    case SDLK_SPACE: space_key(state, mod); return DONE;
    case SDLK_n:
      if (!ctrl) return NO_MATCH;
      if (!online_and_connected()) {
        local->game_type = GAME_TYPE_LOCAL;
        net_ready_or_reset();
      }
      return DONE;
    case SDLK_m:
      if (ctrl) {
        open_screen(SCREEN_MODS);
      } else if (alt) {
        open_screen(SCREEN_MOD_EDITOR);
      } else {
        return NO_MATCH;
      }
      return DONE;
    case SDLK_h:
      if (!ctrl) return NO_MATCH;
      open_screen(SCREEN_SHADERS);
      return DONE;
    case SDLK_g:
      if (ctrl) {
        open_screen(SCREEN_RULES);
      } else {
        set_ghost_mode(0);
      }
      return DONE;
    case SDLK_e: {
      const int mode = camera_mode();
      if (!online_and_connected() && (mode < 3 || mode > 5)) edit_game_from_replay();
      return DONE;
    }
    case SDLK_i:
      clear_camera_keyframes();
      free_cam_state = 1;
      chat_print(free_cam_status_text(), MSGTYPE_INGAME);
      chat_print("keyframes cleared!", MSGTYPE_INGAME);
      return DONE;
    case SDLK_k: keyframe_key(state, mod); return DONE;
    case SDLK_p:
      if (shift && local->replay_mode != 0) {
        toggle_freeze(1);
        Hair *hair = hair_objects();
        if (!get_match_over() && hair) {
          for (int i = 0; i < HAIR_OBJECTS; i++) hair[i].update(false);
        }
      } else if (shift) {
        commit_player_turn(1);
      } else {
        toggle_freeze(0);
      }
      return DONE;
    case SDLK_r:
      if (offline) replay_restart_key(state);
      return DONE;
    case SDLK_COMMA:
    case SDLK_PERIOD: {
      // The Shift forms acted on the press.
      if (shift) return NO_MATCH;
      if (!speed_keys) return DONE;
      const bool down = sym == SDLK_COMMA;
      if (ctrl) {
        store_replay_speed(down ? -1.0 : 1.0);
      } else if (alt) {
        store_replay_speed(0.0);
      } else {
        const double s = current_replay_speed();
        store_replay_speed(down ? speed_step_down(s) : speed_step_up(s));
      }
      return DONE;
    }
    default: break;
  }
  const bool right_bracket = sym == SDLK_RIGHTBRACKET || sym == '}' ||
                             scancode == SDL_SCANCODE_RIGHTBRACKET;
  const bool left_bracket = sym == SDLK_LEFTBRACKET || sym == '{' ||
                            scancode == SDL_SCANCODE_LEFTBRACKET;
  if (right_bracket || left_bracket) {
    if (!ctrl) return NO_MATCH;
    if (offline) {
      if (right_bracket) {
        next_replay();
      } else {
        previous_replay();
      }
    }
    return DONE;
  }
  switch (sym) {
    case SDLK_l:
      if (!ctrl) return NO_MATCH;
      screen_enter_flame_forge();
      return DONE;
    case SDLK_j:
      if (!ctrl) return NO_MATCH;
      open_screen(SCREEN_FLAME_BROWSER);
      return DONE;
    case SDLK_y:
      if (!ctrl) return NO_MATCH;
      screen_enter_sounds();
      return DONE;
    case SDLK_o:
      if (!ctrl) return NO_MATCH;
      open_screen(SCREEN_HAIR_MAKER);
      if (Hair *hair = hair_objects()) hair[0].init(0, HAIR_MODE_ACTIVE);
      return DONE;
    case SDLK_b:
      if (!ctrl) return NO_MATCH;
      open_screen(SCREEN_BUDDIES);
      return DONE;
    case SDLK_1: select_default_camera(); return DONE;
    case SDLK_2:
      if (shift) {
        toggle_free_orbit_camera();
      } else {
        select_free_camera();
      }
      return DONE;
    case SDLK_3: select_kelm_camera(); return DONE;
    case SDLK_4: select_ziz_camera(); return DONE;
    case SDLK_5: toggle_camera_playback(); return DONE;
    default: return NO_MATCH;
  }
}

// The joint keys, never during a replay and online only for the own
// fighter while it is not ready.
void joint_keys(int scancode, int mod) {
  const LocalState *local = get_local_state();
  if (local->replay_mode != 0) return;
  if (local->game_type == GAME_TYPE_ONLINE) {
    const int own = local->own_fighter;
    if (own != -1 && own != local->selected_player) return;
    if (own >= 0 && own < MAX_PLAYERS && players[own].turn_ready == 1) return;
  }
  switch (scancode) {
    case SCAN_GHOST_ALL: toggle_ghost_all(); break;
    case SCAN_ALL_HOLD: joints_toggle_all_hold_relax(); break;
    case SCAN_FWD_BACK:
      if (mod & KEY_MOD_CTRL) {
        joints_repeat_last_move();
      } else {
        joint_toggle_fwd_back();
      }
      break;
    case SCAN_HOLD_RELAX: joint_toggle_hold_relax(); break;
    case SCAN_BOTH_GRIPS: toggle_both_grips(); break;
    case SCAN_GRIP: toggle_selected_grip(); break;
    default: break;
  }
}

int key_release(GameState *state, int sym, int scancode, int mod) {
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  // The screenshot keys work everywhere, over any screen.
  if (sym == SDLK_F5 || sym == SDLK_F6 || sym == SDLK_F7 || sym == SDLK_F8) {
    save_screenshot();
    return 0;
  }
  // The chat key switches the chat between its short and its long list.
  if (sym == get_chat_toggle() && current_screen() == SCREEN_GAME) {
    chat_set_visible_lines(chat_visible_lines() > 5 ? 5 : 22);
  }
  bool skip_screen_test = false;
  const int screen = current_screen();
  if (enter) {
    // Return opens the chat input over the game and sends what it holds.
    if (screen == SCREEN_GAME) {
      open_screen(SCREEN_CHAT_INPUT);
    } else if (screen == SCREEN_CHAT_INPUT) {
      submit_chat_input();
    }
    return 0;
  } else if (sym == SDLK_ESCAPE) {
    // Escape steps back through the screens (gui/screens.h): in the game it opens
    // the main menu, from a menu or window it goes to the one before or to the
    // game. The world goes on behind the main menu (its row runs the game), so a
    // turn or a replay is not disturbed. Back in the game the release goes on.
    screen_back();
    if (current_screen() != SCREEN_GAME) return 0;
    skip_screen_test = true;
  }
  // Alt+M closes the mod editor over its own screen as it opened it.
  if (is_alt_m(sym, mod) && screen == SCREEN_MOD_EDITOR) {
    open_screen(SCREEN_MOD_EDITOR);
    return 0;
  }
  // Any other open screen keeps the key from the game.
  if (!skip_screen_test) {
    if (current_screen() != SCREEN_GAME) return 0;
    if (sym == SDLK_0) save_screenshot();
  }
  // A released camera or drag key stops its movement.
  const int bit = camera_bit_of(scancode);
  if (bit) camera_keys &= ~(bit | (bit << CAMERA_SHIFT));
  if (is_drag_key(scancode)) {
    release_mouse();
    camera_drag = 0;
  }
  // A script that takes the key keeps it from the bindings.
  if (lua_hook_key(get_lua_host(), translate_key_for_scripts(sym), 0)) return 0;
  // The bindings.
  if (key_binding(state, sym, scancode, mod) == DONE) return 0;
  // Everything else goes to the joints.
  joint_keys(scancode, mod);
  return 0;
}

}  // namespace

int translate_key_for_scripts(int sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return 282 + (sym - SDLK_F1);
  if (sym >= SDLK_F13 && sym <= SDLK_F15) return 294 + (sym - SDLK_F13);
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return 257 + (sym - SDLK_KP_1);
  for (const KeyTranslation &t : key_translation_table) {
    if (t.sym == sym) return t.value;
  }
  return sym;
}

double speed_step_down(double s) {
  if (s > -0.005 && s < 0.005) {
    s = -0.01;
  } else if (s > -0.099 && s <= 0.1) {
    s -= 0.01;
  } else if (s > -0.99 && s <= 1) {
    s -= 0.1;
  } else {
    s -= 1;
  }
  return (s > -0.005 && s < 0.005) ? 0.0 : s;
}

double speed_step_up(double s) {
  if (s > -0.005 && s < 0.005) {
    s = 0.01;
  } else if (s >= -0.1 && s < 0.099) {
    s += 0.01;
  } else if (s >= -1 && s < 0.99) {
    s += 0.1;
  } else {
    s += 1;
  }
  return (s > -0.005 && s < 0.005) ? 0.0 : s;
}

double speed_shift_down(double s) { return (s > -0.999 && s <= 1) ? s - 0.01 : s - 1; }

double speed_shift_up(double s) { return (s >= -1 && s < 0.999) ? s + 0.01 : s + 1; }

int handle_key(GameState *state, int sym, int scancode, int mod, int down) {
  // In exhibition mode any key keeps the idle demonstration away.
  if (option_value(OPTION_EXHIBITION)) push_idle_deadline();
  // A text field of the GUI takes every key but those that close the Mod Maker.
  if (has_text_focus() && !closes_mod_maker(sym, mod)) return 0;
  if (down) {
    scroll_chat(sym);
    // Scripts see a key once when it goes down, not its auto-repeats.
    const bool repeat = last_key_down == 1 && last_key == sym;
    if (!repeat && current_screen() == SCREEN_GAME &&
        lua_hook_key(get_lua_host(), translate_key_for_scripts(sym), 1)) {
      return 1;
    }
    // Camera keys and the drag key act only over the game itself.
    if (current_screen() == SCREEN_GAME && !camera_movement_blocked) {
      if (is_drag_key(scancode)) {
        grab_mouse();
        camera_drag = 1;
      } else {
        camera_keys |= camera_bit_of(scancode);
      }
    }
    shift_speed_press(sym, mod, state);
  }
  shift_camera_bits(mod);
  // Kept to tell an auto-repeat from a new press.
  last_key_down = down ? 1 : 0;
  last_key = sym;
  // Everything else acts on the release.
  if (down) return 0;
  return key_release(state, sym, scancode, mod);
}

int on_key(int sym, int scancode, int mod, int down) {
  return handle_key(get_game_state(), sym, scancode, mod, down);
}

void reset_keyboard() {
  last_key_down = 0;
  last_key = 0;
  set_chat_toggle(CHAT_TOGGLE_DEFAULT);
  camera_movement_blocked = 0;
}
