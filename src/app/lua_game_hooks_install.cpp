#include "app/lua_game_hooks_install.h"

#include <SDL.h>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "app/keyboard.h"
#include "audio/sound.h"
#include "app/window.h"
#include "script/lua/lua_game_hooks.h"

namespace {


int modifier_state() { return static_cast<int>(SDL_GetModState()); }

}  // namespace

void install_lua_game_hooks() {
  LuaGameHooks &h = lua_game_hooks;

  // -- sound, the file lists and the settings --

  // -- the screens, the input and the window --
  h.modifier_state = modifier_state;
  h.save_screen_image = save_screen_image;
}
