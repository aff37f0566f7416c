// Placeholder of the scene: see scene.h for what replaces it.
#include "scene/scene.h"

#include <cstring>

#include "sim/records.h"
#include "sim/util.h"

int text_colour_row = TEXT_COLOUR_ROW_DEFAULT;

static CenterMessage center_message;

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

void draw_scene(RuleSet *, MatchResult *) { update_camera_focus(get_game_state(), 0.97f); }
void draw_screen_overlay() {}
void refresh_chat_cache() {}
void update_mouse_cursor() {}
