// Placeholder of the scene: see scene.h for what replaces it.
#include "scene/scene.h"

#include <cstring>

#include "sim/records.h"
#include "sim/util.h"

int text_colour_row = TEXT_COLOUR_ROW_DEFAULT;
int current_camera_mode = 0;

static CenterMessage center_message;

// A fixed eye on the default orbit (distance 4, eye height 2.1) looking at the
// fighters' middle, so that anything projecting through the camera gets sane values.
static float camera_eye[3] = {0.0f, -4.0f, 2.1f};
static float camera_look_at[3] = {0.0f, 0.0f, 1.0f};

void set_center_message(int font, int colour_row, int seconds, const char *line1,
                        const char *line2, const char *line3, int freeze, int shadow_row) {
  const char *lines[CENTER_MESSAGE_LINES] = {line1, line2, line3};
  for (int i = 0; i < CENTER_MESSAGE_LINES; i++) {
    n_strncpyz(center_message.lines[i], lines[i] ? lines[i] : "", sizeof center_message.lines[i]);
  }
  center_message.font = font;
  center_message.colour_row = colour_row;
  center_message.shadow_row = shadow_row;
  center_message.deadline = get_local_state()->frame_tick + seconds * 1000;
  if (freeze && get_game_state()->game_paused == 0) freeze_game_state();
}

void clear_center_message() { memset(&center_message, 0, sizeof center_message); }

const CenterMessage *get_center_message() { return &center_message; }

int camera_mode() { return current_camera_mode; }
float *camera_position() { return camera_eye; }
float *camera_target() { return camera_look_at; }
void init_camera() {}
void reset_camera_view(float) {}
void reset_orbit_camera() {}
void update_camera_focus(GameState *, float) {}
void set_camera_target(const float *) {}
void set_camera_position(const float *) {}
void update_orbit_camera(int) {}
void update_free_camera(int) {}
void update_free_orbit_camera(int) {}
void update_shop_camera(int) {}
void orbit_camera_mouse(int, int, int) {}
void free_camera_mouse(int, int) {}
void free_orbit_camera_mouse(int, int, int) {}
void shop_camera_mouse(int, int, int) {}

void set_camera_keyframe(int, const float *, const float *) {}
void clear_camera_keyframes() {}
int has_camera_keyframes() { return 0; }
void build_camera_track() {}
const char *free_cam_status_text() { return ""; }
int free_cam_state = 0;

void draw_scene(RuleSet *, MatchResult *) {}
void draw_screen_overlay() {}
void refresh_chat_cache() {}
void update_mouse_cursor() {}
