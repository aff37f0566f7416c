#include "app/lua_game_hooks_install.h"

#include <SDL.h>

#include "app/chat.h"
#include "app/client_main.h"
#include "app/keyboard.h"
#include "audio/sound.h"
#include "app/window.h"
#include "gui/screens.h"
#include "render/facade.h"
#include "scene/camera.h"
#include "script/lua/lua_game_hooks.h"
#include "match/game_starts.h"
#include "match/playback.h"
#include "match/turn_cycle.h"

namespace {

int open_screen_hook(int id) { return open_screen(id) ? 1 : 0; }

void camera_info(float eye[3], float target[3], float side[3], float *distance, float *angle) {
  const CameraState *c = get_camera_state();
  for (int k = 0; k < 3; k++) {
    eye[k] = c->eye[k];
    target[k] = c->target[k];
  }
  camera_side_vector(side);
  *distance = c->distance;
  *angle = c->yaw;
}

void set_orbit_angle_only(float degrees) { get_camera_state()->yaw = degrees; }

// The scene's reset sets the field of view through the renderer, which does not
// exist before the window (startup.lua runs then).
void reset_camera(float factor) {
  if (active_renderer) script_reset_camera(factor);
}

// The room's people are the first chat tab's user list.
UserList *room_user_list() { return get_tab_user_list(0); }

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

  // -- sound, the file lists and the settings --

  // -- the screens, the input and the window --
  h.set_camera_movement_blocked = set_camera_movement_blocked;
  h.modifier_state = modifier_state;
  h.save_screen_image = save_screen_image;

  // -- handlers the library doing the work binds --
  h.start_local_game = start_local_game;
  h.commit_turn = commit_turn;
  h.toggle_freeze = toggle_freeze;
  h.start_turn = start_turn;
  h.edit_game_from_replay = edit_game_from_replay;
  h.end_replay_playback = end_replay_playback;
  h.open_screen = open_screen_hook;
  h.camera_info = camera_info;
  h.set_camera_eye = set_camera_eye;
  h.set_orbit_target = set_orbit_target;
  h.set_orbit_distance = set_orbit_distance;
  h.set_orbit_angle = set_orbit_angle_only;
  h.set_camera_mode = script_set_camera_mode;
  h.reset_camera = reset_camera;
  h.start_shop_camera = script_start_shop_camera;

  // -- work of a library below --
  h.room_user_list = room_user_list;
}
