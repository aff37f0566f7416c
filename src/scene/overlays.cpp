// Screen overlays, centred messages and chat lines: see overlays.h.
#include "scene/overlays.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "options/audio_settings.h"
#include "options/options.h"
#include "sim/bout.h"
#include "net/online_status.h"
#include "net/services.h"
#include "render/draw_colour.h"
#include "render/facade.h"
#include "render/frame_clock.h"
#include "render/glyph.h"
#include "render/text.h"
#include "render/text_overlay.h"
#include "script/chat/chat.h"
#include "script/chat/scroll_list.h"
#include "script/chat/chat_line.h"
#include "scene/hud.h"
#include "scene/menu_text.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/joint_choice.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/text16.h"
#include "sim/util.h"
#include "sim/version.h"

// Draws the 2D text layer from state held elsewhere: the options, LocalState, GameState and the
// current chat tab. The little state of its own is the centred message, the credits scroll and the
// about phase, each of them set or advanced by one call and read by a later draw. Chat goes
// through refresh_chat_cache, which sends draw_chat_lines to the target that option "chatcache"
// selects and clears chat_redraw_pending only once the lines are drawn. The prompts are chosen
// anew at each call from replay, pause, connection and selection.
float backdrop_phase = 0.0f;

namespace {

double credits_scroll_position = 0.0;

// Static storage starts zeroed, so the first line is empty and nothing shows until
// set_center_message is called.
CenterMessage center_message;

bool on(int option) { return option_value(option) != 0; }
int window_width() { return option_value(OPTION_WIDTH); }
int window_height() { return option_value(OPTION_HEIGHT); }
bool online() { return get_local_state()->game_type == GAME_TYPE_ONLINE; }

// The fighter the local player plays online, or null.
const Player *own_online_fighter() {
  // own_fighter may lie outside the fighter range, so it is checked before get_player; callers
  // must handle the null.
  const int own = get_local_state()->own_fighter;
  if (own < 0 || own >= MAX_FIGHTERS) return nullptr;
  return get_player(own);
}

void centred(const char *text, int font, float y) { draw_string_centered(text, font, y); }

void centred_at(const char *text, int y, int font, int dx) {
  draw_string_centered_at(text, y, font, dx);
}

// One line of the message: its shadow one pixel up and right, then the text.
void message_line(const char *text, int y, float alpha) {
  // The shadow goes first so that the text covers it. Row 0 stands for "no shadow", so colour row
  // 0 cannot be used as a shadow colour.
  const CenterMessage &m = center_message;
  if (m.shadow_row != 0) {
    set_draw_colour_alpha(m.shadow_row, alpha);
    centred_at(text, y - 1, m.font, 1);
  }
  set_draw_colour_alpha(m.colour_row, alpha);
  centred(text, m.font, static_cast<float>(y));
}

// The four colours must be consecutive rows of colour_table, in the order text, background,
// selected, disabled: 77 gives 77, 78, 79 and 80. The clear colour follows the background row, so
// the window's ground changes together with the texts.
void set_text_colour_set(int first_row) {
  text_colour_row = first_row;
  text_bg_colour = first_row + 1;
  text_sel_colour = first_row + 2;
  text_disabled_colour = first_row + 3;
  const float *rgb = colour_table[first_row + 1].rgba;
  render_set_clear_color(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

// ---- text colour set ----

void use_text_colours() { set_text_colour_set(77); }
void use_menu_text_colours() { set_text_colour_set(81); }

void use_screen_text_colours() {
  const int screen = render_view.screen;
  if (screen == SCREEN_GAME || screen == SCREEN_MAIN_MENU || screen == SCREEN_EMPTY_18) {
    use_text_colours();
  } else {
    use_menu_text_colours();
  }
}

// ---- centred message ----

void set_center_message(int font, int colour_row, int seconds, const char *line1,
                        const char *line2, const char *line3, int shadow_row) {
  // A new message replaces the old one whole: a null line is stored as empty, so no line of the
  // previous message survives.
  const char *lines[CENTER_MESSAGE_LINES] = {line1, line2, line3};
  for (int i = 0; i < CENTER_MESSAGE_LINES; i++) {
    n_strncpyz(center_message.lines[i], lines[i] ? lines[i] : "", CENTER_MESSAGE_CHARS);
  }
  center_message.font = font;
  center_message.colour_row = colour_row;
  center_message.shadow_row = shadow_row;
  center_message.duration = seconds * 1000;
  // The deadline is in frame_tick's milliseconds: 3 seconds posted at tick 5000 end at 8000.
  center_message.deadline = get_local_state()->frame_tick + center_message.duration;
}

void clear_center_message() { memset(&center_message, 0, sizeof center_message); }

// Points at the one static message, so what the caller sees changes with the next set, clear or
// expiry; it is not the caller's to free.
const CenterMessage *get_center_message() { return &center_message; }

void draw_center_message() {
  CenterMessage &m = center_message;
  // With the option off this returns before the expiry test, so the message stays stored and shows
  // again if the option comes back before the deadline.
  if (!on(OPTION_MESSAGE) || m.lines[0][0] == '\0') return;
  const int now = get_local_state()->frame_tick;
  if (now > m.deadline) {
    // Emptying the lines is enough to end the message, since the test on the first line stops
    // later calls; font, colours and deadline keep their old values.
    for (char *line : m.lines) line[0] = '\0';
    return;
  }
  float alpha = 1.0f;
  // For a deadline of 8000 the fade starts at tick 7001 with alpha 0.999, passes 0.5 at 7500 and
  // reaches 0 at 8000; from 8001 the message is emptied above.
  if (now >= m.deadline - (CENTER_MESSAGE_FADE_MS - 1)) {
    alpha = static_cast<float>(m.deadline - now) / CENTER_MESSAGE_FADE_MS;
  }
  const int y = static_cast<int>(0.55 * window_height());
  message_line(m.lines[0], y, alpha);
  // An empty second line ends the message, so a third line without a second is not drawn. In a
  // window 720 high the lines stand at y 396, 431 and 466.
  if (m.lines[1][0] == '\0') return;
  message_line(m.lines[1], y + 35, alpha);
  if (m.lines[2][0] != '\0') message_line(m.lines[2], y + 70, alpha);
}

// ---- chat ----

void refresh_chat_cache() {
  // Headless (no renderer, no GL context) there is nothing to draw into; the flag
  // stays set for the first drawn frame.
  if (!chat_redraw_pending || !active_renderer) return;
  // Option "chat" off skips only the lines, not the refresh: the cache is still renewed, now
  // empty, so that old lines do not linger in it.
  const bool chat = on(OPTION_CHAT);
  switch (option_value(OPTION_CHATCACHE)) {
    case 1:
      push_ortho_2d();
      if (chat) draw_chat_lines(chat_left(), 0);
      chat_redraw_pending = 0;
      copy_screen_textures();
      // The copy holds the chat; the window must not show it twice under the scene.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      pop_ortho_2d();
      break;
    case 2:
      text_overlay_clear();
      if (chat) draw_chat_lines(chat_left(), 1);
      text_overlay_upload();
      chat_redraw_pending = 0;
      break;
    case 3:
      // A failed framebuffer switched "chatcache" to 0: the flag stays set and the
      // HUD draws the lines directly from now on.
      if (!chat_cache_begin()) return;
      // The projection is pushed only after chat_cache_begin has succeeded, so the early return
      // above leaves no push without its pop.
      push_ortho_2d();
      if (chat) draw_chat_lines(chat_left(), 0);
      chat_redraw_pending = 0;
      pop_ortho_2d();
      chat_cache_end();
      break;
    default:
      break;
  }
}

namespace {

// The current tab's lines on the scroll list's page, top down: each with its row.
template <class Visit>
void for_each_page_line(Visit visit) {
  const ChatLine *lines = chat_current_tab_lines();
  const ScrollList *list = chat_current_scroll_list();
  int count = list->page;
  if (count <= 0) return;
  // A page longer than the ring would visit some slots twice.
  if (count > CHAT_RING_LINES) count = CHAT_RING_LINES;
  const int first = chat_current_tab_first() + list->first;
  for (int n = 0; n < count; n++) {
    // The scroll list's first line may be negative: wrap into the ring from below.
    int slot = (first + n) % CHAT_RING_LINES;
    // The remainder keeps the sign of a negative dividend. With 128 slots, a tab first of 3 and a
    // list first of -5 start at -2, which becomes slot 126, followed by 127 and 0.
    if (slot < 0) slot += CHAT_RING_LINES;
    visit(lines[slot], n);
  }
}

}  // namespace

void draw_chat_lines(int x, int flag) {
  const ScrollList *list = chat_current_scroll_list();
  // The option decides the target here, not the caller: with "chatcache" 2 a call through
  // draw_chat_if_enabled prints into the overlay too, and flag is not used.
  const bool overlay = option_value(OPTION_CHATCACHE) == 2;
  for_each_page_line([&](const ChatLine &line, int n) {
    // In floats: a script may place the list at the edge of the int range.
    const float y = static_cast<float>(n) * static_cast<float>(list->line_height) + static_cast<float>(list->top);
    set_draw_colour(line.colour);
    if (overlay) {
      text_overlay_print_coded(FONT_SMALL, line.text, static_cast<float>(x), y);
    } else {
      draw_chat_string(line.text, flag, static_cast<float>(x), y);
    }
  });
}

void draw_chat_line(int index, int x, int y) {
  // index is a slot of the ring, not a row of the visible page, so the scroll position plays no
  // part.
  if (index < 0 || index >= CHAT_RING_LINES) return;
  draw_chat_string(chat_current_tab_lines()[index].text, 1, static_cast<float>(x), static_cast<float>(y));
}

// The second parameter is ignored because the lines take their height from the scroll list's top.
void draw_chat_if_enabled(int x, int, int flag) {
  if (on(OPTION_CHAT)) draw_chat_lines(x, flag);
}

// ---- screen overlays ----

void draw_about_overlay() {
  // clang-format off
  static const char *const lines[] = {
      "KELMORAD, a fight decided one move at a time",
      "First fought in 2026",
      "Made by the Kelmorad project",
      nullptr,
  };
  // clang-format on
  draw_title("ABOUT");
  // The phase advances per drawing, not per unit of time, so the speed follows the frame rate.
  // After 1000 drawings it is about 0.01 and the picture's scale about 1.1.
  backdrop_phase += 0.00001f;
  draw_ui_texture_scaled(0, 500.0f, 200.0f, 1.0f + 10.0f * std::sin(backdrop_phase));
  draw_menu_lines(lines);
  char footer[64];
  snprintf(footer, sizeof footer, "Kelmorad project 2026 - version %s", KELMORAD_VERSION_TEXT);
  draw_footer_text(footer);
}

void set_credits_scroll(double scroll) { credits_scroll_position = scroll; }
double credits_scroll() { return credits_scroll_position; }

void draw_credits_overlay() {
  const float scroll = static_cast<float>(credits_scroll_position);
  draw_ui_texture_scaled(1, window_width() * 0.5f - 40.0f, scroll - 100.0f, 0.5f);
}

void draw_menu_backdrop() {
  const float t = static_cast<float>(frame_clock_now());
  const float a = 0.003f * t;
  // In a 1280 by 720 window the origin is (468, 135), which puts the logo's resting place at (478,
  // 145).
  const float cx = window_width() * 0.5f - MENU_BACKDROP_LEFT;
  const float cy = window_height() * 0.5f - MENU_BACKDROP_UP;
  const Player *demo = get_player(1);
  const float b = demo ? demo->bruise[0] : 0.0f;
  // The bruise b scales only the faster wave. At a = 0 an unhurt fighter gives u = 1, while b = 2
  // gives u = 3: the logo then moves 3 down, but only sin(3), about 0.14, sideways. Without a
  // fighter 1, b is 0 and the gentle sway remains.
  const float u = std::cos(a) * b + std::cos(a / 2.0f);
  const float v = std::sin(a / 2.0f);
  for (const MenuBackdropLayer &layer : MENU_BACKDROP_LAYERS) {
    // A blow to the demo fighter's head shakes the logo; the banner sways.
    float dx = 0.0f;
    float dy = 0.0f;
    if (layer.row == 1) {
      dx = std::sin(u);
      dy = u;
    } else if (layer.row == 3) {
      dx = v;
    }
    draw_ui_texture_scaled(layer.row, cx + layer.x + dx, cy + layer.y + dy, 1.0f);
  }
}

// ---- prompts ----

void draw_status_prompt(GameState *gs, const MatchResult *) {
  if (!on(OPTION_HINT) || !gs) return;
  const LocalState *ls = get_local_state();
  // Both the game type and a live connection are needed; an online game without a connection falls
  // through to the prompts of the later branches.
  const bool connected = online() && net_is_connected();
  static const char NEW_GAME[] = "SPACEBAR - New Game   ;   F - Save Replay";
  const char *text = nullptr;
  // The order of the branches matters: a replay is handled before game over, pause and selection,
  // so none of those can change its prompt.
  if (ls->replay_mode != 0) {
    if (connected && is_self_in_bout_list(get_bout_list(), gs, ls)) {
      const Player *own = own_online_fighter();
      text = own && own->ready == 1 ? "Waiting For Other Player" : NEW_GAME;
    } else if (connected) {
      text = "SPECTATOR";
    } else {
      text = ls->replay_mode == 2 ? "Press the SPACEBAR to Play!" : NEW_GAME;
    }
  } else if (gs->game_over && !online()) {
    // This tests online() and not connected, so an online game that has lost its connection is not
    // offered the replay.
    text = "Press the SPACEBAR for REPLAY";
  } else if (gs->game_paused == GAME_RUNNING && gs->ghost_mode == 0) {
    // While the game runs without ghost mode there is no move to prompt for, so nothing is drawn.
    return;
  } else if (connected) {
    text = "SPECTATOR";
  } else if (ls->selected_player >= 0 && ls->selected_player < gs->num_players &&
             ls->selected_player < MAX_FIGHTERS) {
    text = "Hit SPACE when ready with move";
  } else {
    text = "Click to Select Player";
  }
  set_draw_colour(text_colour_row);
  draw_footer_text(text);
}

void draw_joint_state_line(GameState *gs) {
  if (!on(OPTION_FEEDBACK) || !gs) return;
  const LocalState *ls = get_local_state();
  if (online()) {
    // Online the caption is for a player who can still edit: it needs enough bouts, an own fighter
    // who is not yet ready and a game that is not over.
    const Player *own = own_online_fighter();
    if (!enough_bouts() || !own || own->ready == 1 || gs->game_over) return;
  }
  const int fighter = ls->selected_player;
  const int joint = ls->selected_joint;
  // Both indices are checked before they reach the joint lookups below; a negative one is how
  // "nothing selected" ends here.
  if (joint < 0 || joint >= NUM_JOINTS || fighter < 0 || fighter >= MAX_FIGHTERS) return;
  if (ls->replay_mode != 0 || (gs->game_paused == GAME_RUNNING && gs->ghost_mode == 0)) return;
  const char *state = joint_state_caption(get_joint_state(fighter, joint), joint);
  const char *name = joint_display_name(joint);
  char text[256];
  // A null state or name is printed as empty text, as %s must not be given a null pointer.
  snprintf(text, sizeof text, "%s %s", state ? state : "", name ? name : "");
  set_draw_colour_alpha(text_colour_row, 0.9f);
  centred(text, 2, static_cast<float>(window_height() - 60));
}

// ---- texts offered to scripts ----

void draw_position_text(double x, double y) {
  char text[96];
  // Very large coordinates can need more than 96 characters; snprintf cuts them and still
  // terminates the text.
  snprintf(text, sizeof text, "%.1f %.1f", x, y);
  set_draw_colour(text_colour_row);
  draw_string(2, text, static_cast<float>(x), static_cast<float>(y));
}

// Sets no colour, unlike draw_position_text: the text appears in whatever draw colour is current.
void draw_text_at(const char *text, double x, double y) {
  if (!text) return;
  draw_string(2, text, static_cast<float>(x), static_cast<float>(y));
}

void draw_ui_texture_at_wrap(int row, float x, float y) { draw_ui_texture_at(row, x, y); }

void draw_text_in_box_8(const char *text, int x, int y, int width, int height, int font,
                        int line_height) {
  if (!text) return;
  // The conversion writes up to 1024 units and a terminator: one unit more than a
  // buffer of 2048 bytes would hold.
  uint16_t wide[TEXT16_MAX_UNITS + 1];
  const size_t length = strlen(text);
  // The comparison is made in size_t, before the cast, so a huge length cannot turn into a
  // negative int. A text of 1500 bytes is converted as 1024, of which draw_text_in_box then uses
  // at most the first 255 characters.
  const int units = length > TEXT16_MAX_UNITS ? TEXT16_MAX_UNITS : static_cast<int>(length);
  utf16_from_local(wide, text, units);
  draw_text_in_box(wide, font, x, y, width, height, line_height);
}
