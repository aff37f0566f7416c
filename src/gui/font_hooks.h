// What the GUI's font (gui/truetypefont.h) needs of the application: measuring and
// drawing 8-bit texts with markup through the game's font slots. The font slots and
// their drawers belong to the application (app/fonts.h, app/text.h), which sits above
// the GUI, so it fills this table at start-up (install_gui_font_hooks,
// app/gui_font_hooks_install.h). A null entry measures 0 and draws nothing, so a
// widget can be laid out and drawn without fonts.
#pragma once

struct GuiFontHooks {
  // The height of the letter A in the slot (font_char_size).
  int (*char_size)(int slot);
  // The width of a text whose colour codes take no room (text_width).
  float (*text_width)(int slot, const char *text);
  // The width of the first length bytes read as UTF-8, colour codes taking no room
  // and glyph codes counting one glyph (text_width_markup).
  float (*text_width_markup)(int slot, const char *text, int length);
  // Draws a UTF-8 text with colour and glyph codes at window pixels (x, y); with
  // allow_font, "~N" switches the slot (font_draw_markup).
  void (*draw_markup)(int slot, const char *text, int allow_font, float x, float y);
  // As draw_markup, the text ending margin pixels before the window's right edge
  // (font_draw_markup_right).
  void (*draw_markup_right)(int slot, const char *text, int allow_font, float margin, float y);
};

extern GuiFontHooks gui_font_hooks;
