// Scene and HUD drawing, placeholder. The real subsystem (fighters, environment,
// ghosts, HUD texts and meters, the camera modes, free camera and keyframes, the
// chat view) replaces this file. Until then nothing is drawn, the camera stands
// still at a fixed eye, and only the records that other subsystems read or write
// (text colour row, centred message, camera mode) hold real values.
#pragma once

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

// The camera mode: 0 orbit, 1 and 2 on fighter 0 or 1, 3 free, 4 and 5 free
// orbital, 6 shop. The keyboard handling writes it directly.
extern int current_camera_mode;
int camera_mode();
// The eye and the point looked at (three floats each, world coordinates).
float *camera_position();
float *camera_target();
void init_camera();
void reset_camera_view(float angle);
void reset_orbit_camera();
void update_camera_focus(GameState *state, float factor);
void set_camera_target(const float target[3]);
void set_camera_position(const float eye[3]);
void update_orbit_camera(int keys);
void update_free_camera(int keys);
void update_free_orbit_camera(int keys);
void update_shop_camera(int keys);
void orbit_camera_mouse(int speed, int dx, int dy);
void free_camera_mouse(int dx, int dy);
void free_orbit_camera_mouse(int speed, int dx, int dy);
void shop_camera_mouse(int speed, int dx, int dy);

// ---- camera keyframes ----

// The free camera's state; 3 while camera keyframes play back.
extern int free_cam_state;
void set_camera_keyframe(int frame, const float target[3], const float position[3]);
void clear_camera_keyframes();
// Non-zero when a keyframe is stored; the placeholder stores none.
int has_camera_keyframes();
void build_camera_track();
// Caption of the free-camera state for the chat; empty here.
const char *free_cam_status_text();

// ---- drawing ----

void draw_scene(RuleSet *rules, MatchResult *result);
void draw_screen_overlay();
void refresh_chat_cache();
void update_mouse_cursor();
