#include "app/console_game_hooks_install.h"

#include "app/sdl_app.h"
#include "app/window.h"
#include "script/console/game_command_hooks.h"

void install_console_game_hooks() {
  ConsoleGameHooks &h = console_game_hooks;
  // -- the screens, the input and the window --
  h.request_video_mode = request_video_mode;
  h.desktop_size_limit = desktop_size_limit;
}
