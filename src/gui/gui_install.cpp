#include "gui/gui_install.h"

#include "gui/gui_manager.h"
#include "gui/lua_gui_api.h"
#include "gui/screens.h"
#include "gui/settings.h"
#include "gui/windows/chat_input.h"
#include "match/match_events.h"
#include "scene/hud.h"
#include "scene/screens.h"
#include "sim/game_end.h"
#include "sim/global_objects.h"

namespace {

// A headless run has no displays to hide.
void hide_running_display(int display) {
  if (GuiManager *gui = gui_manager()) gui->hideDisplay(display);
}

// Only a GUI has rooms the player created; a headless run has none to set up.
void send_created_room_settings() {
  if (GuiManager *gui = gui_manager()) gui->sendCreatedRoomSettings();
}

}  // namespace

void install_gui() {
  install_gui_lua();
  // The settings file is the GUI's. Whichever path ends the game writes the store as
  // the main loop last kept it (keep_settings); before the store exists there is
  // nothing of the player's to write.
  game_end_hooks.save_settings = [] {
    const ConfigStore *store = global_object<ConfigStore>(SLOT_CONFIG);
    return !store || store->write() == 0;
  };
  install_chat_strip();
  register_screen_rows(screen_table.data(), SCREEN_COUNT);
  match_events.hide_display = hide_running_display;
  match_events.send_created_room_settings = send_created_room_settings;
  hud_events.close_screen = close_screen;
}
