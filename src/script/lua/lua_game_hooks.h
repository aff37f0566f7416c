// What the scripts' game-control, camera, chat, sound and file functions need of
// the libraries above the scripting one: the match flow (starting, stepping and
// replaying games), the screens, the scene's camera, and the application's chat
// store, chat input line, sound, keyboard, screenshots and room list. The
// application fills the table at start-up (install_lua_game_hooks); tests install
// their own. A null entry does nothing and reads as 0 (false, an empty list, no
// user list, "refused" for screenshots).
#pragma once

class UserList;

struct LuaGameHooks {
  // ---- the match flow ----
  // A fresh local game (leave_game, then new_game).
  void (*start_local_game)();
  // The step key's commit of the local turn (online: sends the turn).
  void (*commit_turn)(int step);
  // The freeze key (0) or the single-frame key (non-zero).
  void (*toggle_freeze)(int step);
  // A turn of frames frames starts.
  void (*start_turn)(int frames);
  // The replay being watched continues as free play from its current frame.
  void (*edit_game_from_replay)();
  // Ends replay playback (leave_game offline), restarting it unless the restart
  // word is -1.
  void (*end_replay_playback)(int keep_placement);

  // ---- screens ----
  // Opens a screen and runs its enter handler; 0 when the id was refused.
  int (*open_screen)(int id);

  // ---- the camera ----
  // The eye, the target, the horizontal unit vector to the right of the view, the
  // orbit distance and the orbit angle.
  void (*camera_info)(float eye[3], float target[3], float side[3], float *distance,
                      float *angle);
  // eye = p and the base height = p.z.
  void (*set_camera_eye)(const float p[3]);
  // target = p, marked as placed by a script; the eye on the orbit about it.
  void (*set_orbit_target)(const float p[3]);
  void (*set_orbit_distance)(float d);
  // The orbit angle alone; the eye follows at the next placement.
  void (*set_orbit_angle)(float degrees);
  void (*set_camera_mode)(int mode);
  void (*reset_camera)(float factor);
  void (*start_shop_camera)(float angle);
  // The keyboard's camera keys off (1) or on (0).
  void (*set_camera_movement_blocked)(int blocked);

  // ---- chat store (the current tab); the input line is script/chat's own ----
  int (*chat_line_count)();
  int (*chat_visible_lines)();
  int (*chat_compact_lines)();
  int (*chat_full_mode_lines)();
  // The message type of line index of the current tab (0 <= index < count).
  int (*chat_line_type)(int index);

  // ---- the application ----
  // The room's people: the user list of the first chat tab (null: none).
  UserList *(*room_user_list)();
  // The keyboard's modifier state (SDL's KMOD_ bits).
  int (*modifier_state)();
  // Writes the window's picture to path: format 0 BMP, 1 PPM; 0 when written.
  int (*save_screen_image)(const char *path, int format);
};

extern LuaGameHooks lua_game_hooks;

// Calls the entry name with the arguments when it is set; a null entry does nothing.
#define LUA_GAME_HOOK(name, ...)                                  \
  do {                                                            \
    if (lua_game_hooks.name) lua_game_hooks.name(__VA_ARGS__);    \
  } while (0)
