#include "app/lua_game_hooks_install.h"

#include <SDL.h>

#include "app/chat.h"
#include "app/client_main.h"
#include "app/keyboard.h"
#include "app/sound.h"
#include "app/text_line_buffer.h"
#include "app/window.h"
#include "script/lua/lua_game_hooks.h"

namespace {

void chat_input_activate() { text_line_buffer_activate(get_chat_line_buffer()); }
void chat_input_deactivate() { text_line_buffer_deactivate(get_chat_line_buffer()); }
int chat_input_is_active() {
  const TextLineBuffer *line = get_chat_line_buffer();
  return line && line->is_active();
}
void chat_input_clear() { text_line_buffer_clear(get_chat_line_buffer()); }

int modifier_state() { return static_cast<int>(SDL_GetModState()); }

}  // namespace

void install_lua_game_hooks() {
  LuaGameHooks &h = lua_game_hooks;
  // -- the chat store and the account --
  h.chat_line_count = chat_current_tab_count;
  h.chat_visible_lines = chat_visible_lines;
  h.chat_compact_lines = chat_compact_lines;
  h.chat_full_mode_lines = chat_full_mode_lines;
  h.chat_line_type = chat_line_type;
  h.chat_input_activate = chat_input_activate;
  h.chat_input_deactivate = chat_input_deactivate;
  h.chat_input_is_active = chat_input_is_active;
  h.chat_input_clear = chat_input_clear;

  // -- sound, the file lists and the settings --
  h.sound_on = sound_on;
  h.sound_off = sound_off;
  h.set_effects_volume = set_effects_volume;

  // -- the screens, the input and the window --
  h.set_camera_movement_blocked = set_camera_movement_blocked;
  h.modifier_state = modifier_state;
  h.save_screen_image = save_screen_image;
}
