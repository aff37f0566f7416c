// The 2D pieces drawn from the game's text state: the overlays of the about,
// credits and menu-backdrop screens, the centred message lines other subsystems
// post for a few seconds, the current chat tab's lines with the refresh of the
// chat cache ("chatcache" 0..3), the status prompt at the bottom of the window, the
// selected joint's caption, and the switch between game and menu text colours.
// Window pixels of push_ortho_2d (origin top left, y down); W and H the options
// "width" and "height". Main thread only; drawing needs an active renderer.
//
// Choices worth knowing:
// - The about screen's wording is the game's own (name, year, maker, version).
// - "Not Connected" and the replay's "%s by %s" line exist once, as the HUD's own
//   elements (scene/hud.cpp); they are not offered a second time here.
// - The status prompt's three branches on values nothing sets (matchmaking, room
//   seat, a word of the match result) are not wired: they could never show.
#pragma once

#include <cstdint>

struct GameState;
struct MatchResult;
struct ChatLine;

// ---- text colour set ----

// The colour_table row of HUD and menu text (rows of the background, selected and
// disabled texts: scene/menu_text.h).
extern int text_colour_row;
// Rows 77..80 ("text" .. "text_disabled") and the clear colour of row 78.
void use_text_colours();
// Rows 81..84 ("menu_text" .. "menu_text_disabled") and the clear colour of row 82.
void use_menu_text_colours();
// The colours of the frame's screen (render_view.screen): the in-game screen, the
// main menu and screen 18 show the game's text colours, every other screen the
// menu's. The renderer's pass when it applies the world shader.
void use_screen_text_colours();

// ---- centred message ----

constexpr int CENTER_MESSAGE_LINES = 3;
constexpr int CENTER_MESSAGE_CHARS = 256;  // buffer of a line: 255 characters and the terminator
constexpr int CENTER_MESSAGE_FADE_MS = 1000;  // the last second fades out

struct CenterMessage {
  char lines[CENTER_MESSAGE_LINES][CENTER_MESSAGE_CHARS];  // line 1 empty: no message
  int font;
  int colour_row;
  int shadow_row;  // 0: no shadow
  int duration;    // ms
  int deadline;    // frame_tick at which the message ends
};

// Stores up to three lines (each cut at 255 characters; a null line is empty) and
// the deadline: frame_tick plus seconds x 1000.
void set_center_message(int font, int colour_row, int seconds, const char *line1,
                        const char *line2, const char *line3, int shadow_row);
// Empties the three lines and clears the deadline.
void clear_center_message();
const CenterMessage *get_center_message();
// Draws the message centred at 0.55 H (with option "message" on), fading over its
// last second; once frame_tick has passed the deadline it is emptied instead.
void draw_center_message();

// ---- chat ----

// Redraws the chat into the cache "chatcache" selects (1 screen copies, 2 text
// overlay, 3 framebuffer) while chat_redraw_pending is set, then clears the flag;
// any other value, or no renderer yet, leaves the flag set (the HUD then draws the
// lines itself).
void refresh_chat_cache();
// The visible lines of the current tab at x, each in its own colour; flag goes to
// draw_chat_string. With "chatcache" 2 they are printed into the text overlay.
void draw_chat_lines(int x, int flag);
// Ring slot index (0..127) of the current tab at (x, y) in the current colour;
// nothing for another index.
void draw_chat_line(int index, int x, int y);
// draw_chat_lines (x, flag) when option "chat" is on.
void draw_chat_if_enabled(int x, int ignored, int flag);

// ---- screen overlays ----

// The about screen's animation phase; only grows.
extern float backdrop_phase;
void draw_about_overlay();
// The credits' vertical scroll, which the credits window sets as it opens and rises
// (and back to 0 when it goes); draw_credits_overlay puts the logo 100 above it.
void set_credits_scroll(double scroll);
double credits_scroll();
void draw_credits_overlay();
// The menu screens' animated title logo, behind the menu's buttons.
void draw_menu_backdrop();

// Where draw_menu_backdrop puts its pictures, at scale 1: the backdrop's origin is
// 172 pixels left of the window's centre and 225 above it, and each layer, drawn in
// this order, is a ui_texture_table row at an offset from that origin (the logo and
// the banner sway about theirs by up to a pixel or two). The game's own art
// (tools/make_textures) is drawn for these places; tests measure it through them.
constexpr float MENU_BACKDROP_LEFT = 172.0f;
constexpr float MENU_BACKDROP_UP = 225.0f;
struct MenuBackdropLayer {
  int row;  // of ui_texture_table
  float x, y;
};
// clang-format off
constexpr MenuBackdropLayer MENU_BACKDROP_LAYERS[] = {
  {0, 130.0f, 270.0f},  // "splatt1", under the panel
  {2,   0.0f,   0.0f},  // "background", the panel
  {1,  10.0f,  10.0f},  // "logo"
  {3, 105.0f,  45.0f},  // "header", the banner beside the logo
};
// clang-format on

// ---- prompts ----

// The one-line hint at the bottom of the window (option "hint").
void draw_status_prompt(GameState *gs, const MatchResult *result);
// "<state> <joint>" of the selected joint at H - 60 (option "feedback").
void draw_joint_state_line(GameState *gs);

// ---- texts offered to scripts ----

// "%.1f %.1f" of x and y at that point, font 2, in the text colour.
void draw_position_text(double x, double y);
// text at that point in font 2; nothing for a null text.
void draw_text_at(const char *text, double x, double y);
// draw_ui_texture_at of that row.
void draw_ui_texture_at_wrap(int row, float x, float y);
// An 8-bit (locale) text converted to 16 bits and drawn by draw_text_in_box; texts
// beyond 1024 characters are cut there. Nothing for a null text.
void draw_text_in_box_8(const char *text, int x, int y, int width, int height, int font,
                        int line_height);
