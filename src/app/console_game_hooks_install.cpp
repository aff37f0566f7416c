#include "app/console_game_hooks_install.h"

#include "app/sdl_app.h"
#include "app/window.h"
#include "script/console/game_command_hooks.h"
#include "match/game_starts.h"
#include "match/joint_actions.h"
#include "match/online_commit.h"
#include "match/selection.h"

void install_console_game_hooks() {
  ConsoleGameHooks &h = console_game_hooks;
  // -- handlers the library doing the work binds --
  h.start_local_game = start_local_game;
  h.net_ready_or_reset = net_ready_or_reset;
  h.select_player_silent = select_player_silent;
  h.apply_opener = applyOpener;

  // -- the screens, the input and the window --
  h.request_video_mode = request_video_mode;
  h.desktop_size_limit = desktop_size_limit;
  h.save_screenshot = save_screenshot;
  h.request_quit = request_quit;
}
