/*
 * Assigns the application's text measuring and drawing functions to gui_font_hooks, through which
 * GUI code can reach them without including app headers.
 */
#include "app/gui_font_hooks_install.h"

#include "app/fonts.h"
#include "app/text.h"
#include "gui/font_hooks.h"

void install_gui_font_hooks() {
  // -- the text drawers --
  gui_font_hooks.char_size = font_char_size;
  gui_font_hooks.text_width = text_width;
  gui_font_hooks.text_width_markup = text_width_markup;
  gui_font_hooks.draw_markup = font_draw_markup;
  gui_font_hooks.draw_markup_right = font_draw_markup_right;
}
