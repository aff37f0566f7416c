// Menu texts, the text box, the overlay dispatch and the cursor choice.
#include "scene/menu_text.h"

#include "options/options.h"
#include "render/cursors.h"
#include "render/glyph.h"
#include "render/text.h"
#include "scene/hud.h"
#include "script/chat/chat.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/joint_choice.h"
#include "sim/rules.h"

int text_bg_colour = 78;
int text_sel_colour = 79;
int text_disabled_colour = 80;

namespace {

void text_at(int font, const char *text, float x, float y) { draw_string(font, text, x, y); }
void text_w_at(int font, const uint16_t *text, float x, float y) {
  draw_string_w(font, text, x, y);
}
float centre_x(int font, const char *text) { return text_centre_x(font, text); }
float centre_x_w(int font, const uint16_t *text) { return text_centre_x_w(font, text); }

void titled(int font, const char *text, float text_y) {
  const float x = centre_x(font, text);
  hud_set_colour(text_sel_colour, 0.6f);
  text_at(font, text, x + 2.0f, text_y + 2.0f);
  hud_set_colour(text_colour_row, 1.0f);
  text_at(font, text, x, text_y);
}

// The text box's working copy and the measure of any run of it.
struct BoxText {
  uint16_t chars[TEXT_BOX_CHARS + 1];
  int length;
  int font;

  // Copies chars[from, to) into run as a terminated string (from < to).
  void copy_run(int from, int to, uint16_t run[TEXT_BOX_CHARS + 1]) const {
    int n = 0;
    for (int i = from; i < to; i++) run[n++] = chars[i];
    run[n] = 0;
  }
  // Width of chars[from, to).
  int width(int from, int to) const {
    if (to <= from) return 0;
    uint16_t run[TEXT_BOX_CHARS + 1];
    copy_run(from, to, run);
    return text_width_w(font, run);
  }
  void draw(int from, int to, int x, long long top) const {
    if (to <= from) return;
    uint16_t run[TEXT_BOX_CHARS + 1];
    copy_run(from, to, run);
    text_w_at(font, run, static_cast<float>(x), static_cast<float>(top));
  }
};

// Where the line starting at s ends when no space of it fitted yet: after the
// last character that still fits, and after at least one so the box moves on.
int cut_at_overflow(const BoxText &t, int s, int box_width) {
  int end = s + 1;
  while (end < t.length && t.width(s, end + 1) <= box_width) end++;
  return end;
}

}  // namespace

void draw_title(const char *text) {
  if (text) titled(FONT_BIG, text, 30.0f);
}

void draw_title_w(const uint16_t *text) {
  if (!text) return;
  const float x = centre_x_w(FONT_BIG, text);
  hud_set_colour(text_sel_colour, 0.6f);
  text_w_at(FONT_BIG, text, x + 2.0f, 32.0f);
  hud_set_colour(text_colour_row, 1.0f);
  text_w_at(FONT_BIG, text, x, 30.0f);
}

void draw_small_title(const char *text) {
  if (text) titled(FONT_MEDIUM, text, 1.0f);
}

void draw_footer_text(const char *text) {
  if (!text) return;
  hud_set_colour(text_colour_row, 1.0f);
  const float y = static_cast<float>(option_value(OPTION_HEIGHT)) - 30.0f;
  draw_string_centered(text, FONT_MEDIUM, y);
}

void draw_footer_text_w(const uint16_t *text) {
  if (!text) return;
  hud_set_colour(text_colour_row, 1.0f);
  const float y = static_cast<float>(option_value(OPTION_HEIGHT)) - 30.0f;
  draw_string_w_centered(text, FONT_MEDIUM, y);
}

void draw_menu_lines(const char *const *lines) {
  if (!lines) return;
  hud_set_colour(text_bg_colour, 1.0f);
  for (int i = 0; lines[i]; i++) {
    draw_string_centered(lines[i], FONT_MEDIUM, 152.0f + 40.0f * static_cast<float>(i));
  }
  hud_set_colour(text_colour_row, 1.0f);
  for (int i = 0; lines[i]; i++) {
    draw_string_centered(lines[i], FONT_MEDIUM, 150.0f + 40.0f * static_cast<float>(i));
  }
}

// Wrapping in the corner cases: a line in which no space has
// fitted yet is cut at the character that overflows the box (at least one
// character a line, so the box always moves on); when the scan reaches the end of
// the text while the line is still too wide, the line breaks at its last fitting
// space, and a final word without one is drawn overhanging. Tops are computed in 64 bits, so huge
// line heights cannot wrap around into the box.
void draw_text_in_box(const uint16_t *text, int font, int x, int y, int box_width, int box_height,
                      int line_height) {
  if (!text) return;
  BoxText t;
  t.font = font;
  t.length = 0;
  while (t.length < TEXT_BOX_CHARS && text[t.length] != 0) {
    t.chars[t.length] = text[t.length];
    t.length++;
  }
  t.chars[t.length] = 0;
  const int n = t.length;
  const long long B = box_width;
  const long long V = box_height;
  const long long L = line_height;

  static const uint16_t letter_w[2] = {'W', 0};
  const int w_width = text_width_w(font, letter_w);
  if (t.width(0, n) <= B || w_width >= B || L > V) {
    if (n > 0 && L <= V) t.draw(0, n, x, y);
    return;
  }

  long long top = y;
  int s = 0;
  while (s < n) {
    int b = s;
    int p = s;
    int line_end = n;
    int next = n;
    for (int q = s;; q++) {
      if (q >= n) {
        // The text ends while the line is still too wide: it breaks at its last
        // fitting space like any other line; without one it runs to the end.
        if (b > s) {
          line_end = b - 1;
          next = b;
        }
        break;
      }
      if (t.chars[q] == ' ') {
        if (t.width(s, q) < B) {
          b = p = q + 1;
          continue;
        }
        if (b > s) {
          line_end = b - 1;
          next = b;
        } else {
          line_end = next = cut_at_overflow(t, s, box_width);
        }
        break;
      }
      if (t.width(s, q) > B && q - p > TEXT_BOX_WORD_CUT) {
        line_end = next = q;
        break;
      }
    }
    t.draw(s, line_end, x, top);
    s = next;
    if (s >= n) return;
    const long long next_top = top + L;
    if (t.width(s, n) <= B) {
      if ((next_top + L - y) <= V) t.draw(s, n, x, next_top);
      return;
    }
    if ((top + 2 * L - y) > V) return;
    top = next_top;
  }
}

void draw_screen_overlay() {
  const int screen = current_screen();
  const ScreenRow *row = screen_row(screen);
  if (!row || !row->draw_overlay) return;
  push_ortho_2d();
  row->draw_overlay();
  update_mouse_cursor();
  pop_ortho_2d();
}

void update_mouse_cursor() {
  int shape = 0;
  if (current_screen() == SCREEN_GAME && can_change_selected_joint(true, false)) {
    if (hover_kind == HOVER_JOINT) {
      shape = get_local_state()->selected_joint >= 0 ? 1 : 0;
    } else if (hover_kind == HOVER_HAND) {
      shape = (get_rules()->flags & RULE_FLAG_NO_GRIP) ? 0 : 1;
    }
  }
  if (option_value(OPTION_CHAT) && chat_hover_link()) {
    if (hud_events.close_screen) hud_events.close_screen(SCREEN_CHAT_INPUT);
    restore_previous_screen();
    shape = 1;
  }
  set_cursor_shape(shape);
}
