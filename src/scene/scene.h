// Scene and HUD drawing, placeholder. The real subsystem (fighters, environment,
// ghosts, HUD texts and meters, the chat view) replaces this file. Until then
// nothing is drawn and only the records that other subsystems read or write (text
// colour row, centred message) hold real values; the camera, its smart focus and
// the keyframes are real (scene/camera.h, scene/keyframes.h).
#pragma once

#include "scene/camera.h"
#include "scene/keyframes.h"
#include "sim/game_state.h"
#include "sim/rules.h"

// ---- text colour ----

constexpr int TEXT_COLOUR_ROW_DEFAULT = 77;  // colour_table "text"
constexpr int TEXT_COLOUR_ROW_MENU = 81;     // colour_table "menu_text"
// The colour_table row of HUD text; the menu drawing switches it to the menu row
// and back.
extern int text_colour_row;

// ---- centred message ----

constexpr int CENTER_MESSAGE_LINES = 3;
constexpr int CENTER_MESSAGE_CHARS = 256;  // characters kept per line

struct CenterMessage {
  char lines[CENTER_MESSAGE_LINES][CENTER_MESSAGE_CHARS + 1];
  int font;
  int colour_row;
  int shadow_row;
  int deadline;  // frame clock (ms) until which the message shows; 0 = none
};

// Stores up to three lines (each cut at 256 characters; a null line is empty) and
// the deadline: the frame clock plus seconds x 1000. With freeze set while the game
// runs (turn lock 0), the game is frozen as well.
void set_center_message(int font, int colour_row, int seconds, const char *line1,
                        const char *line2, const char *line3, int freeze, int shadow_row);
// Empties the three lines and clears the deadline.
void clear_center_message();
const CenterMessage *get_center_message();

// ---- camera ----
// The camera record, its modes, its smart focus and its status texts:
// scene/camera.h. The keyframe store and the camera track: scene/keyframes.h.

// ---- drawing ----

// Places the camera for the frame (update_camera_focus, smoothing 0.97); draws nothing yet.
void draw_scene(RuleSet *rules, MatchResult *result);
void draw_screen_overlay();
void refresh_chat_cache();
void update_mouse_cursor();
