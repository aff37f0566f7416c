// The game's two pointers and the shape shown.
#include "render/cursors.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "render/window_state.h"

static SDL_Cursor *normal_cursor;
static SDL_Cursor *alternate_cursor;
// Last shape handed to SDL. -1 equals neither 0 nor 1, so the next focused request for either one
// counts as a change.
static int cursor_shape = -1;

void (*cursor_shape_observer)(int shape) = nullptr;

// clang-format off
CursorPicture normal_cursor_picture = {
  "    32    32        3            1",
  "X c #FF0000",
  ". c #ffffff",
  "  c None",
  "X",
  "XX",
  "XXX",
  "XXXX",
  "XX.XX",
  "XX..XX",
  "XX...XX",
  "XX....XX",
  "XX.....XX",
  "XX......XX",
  "XX.......XX",
  "XX........XX",
  "XX........XXX",
  "XX......XXX",
  "XX....XXX",
  "XX..XXX",
  "XXXXX",
  "XXX",
  "X",
  "", "", "", "", "", "", "", "", "", "", "", "", "",
  "0,0",
};

CursorPicture alternate_cursor_picture = {
  "    32    32        3            1",
  "X c #FF0000",
  ". c #ffffff",
  "  c None",
  ".",
  "..",
  ".X.",
  ".XX.",
  ".XXX.",
  ".XXXX.",
  ".XXXXX.",
  ".XXXXXX.",
  ".XXXXXXX.",
  ".XXXXXXXX.",
  ".XXXXXXXXX.",
  ".XXXXXXXXXX.",
  ".XXXXXXXXXXX.",
  ".XXXXXXXXX.",
  ".XXXXXXX.",
  ".XXXXX.",
  ".XXX.",
  ".X.",
  ".",
  "", "", "", "", "", "", "", "", "", "", "", "", "",
  "0,0",
};
// clang-format on

void cursor_bits(const CursorPicture &picture, unsigned char data[CURSOR_SIDE * 4],
                 unsigned char mask[CURSOR_SIDE * 4], int *hot_x, int *hot_y) {
  memset(data, 0, CURSOR_SIDE * 4);
  memset(mask, 0, CURSOR_SIDE * 4);
  for (int row = 0; row < CURSOR_SIDE; row++) {
    // Rows start after the four header lines, which are skipped unread: editing the size or
    // colours there changes nothing.
    const char *line = picture[4 + row];
    const size_t length = line ? strlen(line) : 0;
    for (int col = 0; col < CURSOR_SIDE; col++) {
      // The length test comes first, so a short or empty row is never read past its terminator.
      const char c = static_cast<size_t>(col) < length ? line[col] : ' ';
      const int byte = row * 4 + col / 8;
      // The leftmost pixel takes the top bit. Row 2, column 10 lands in byte 2 * 4 + 1 = 9 with
      // bit 0x80 >> 2 = 0x20.
      const unsigned char bit = static_cast<unsigned char>(0x80 >> (col % 8));
      // SDL shows data 1 with mask 1 as black, data 0 with mask 1 as white, and both 0 as
      // transparent, so 'X' sets both bits and '.' the mask alone.
      if (c == 'X') {
        data[byte] |= bit;
        mask[byte] |= bit;
      } else if (c == '.') {
        mask[byte] |= bit;
      }
    }
  }
  *hot_x = 0;
  *hot_y = 0;
  const char *spot = picture[4 + CURSOR_SIDE];
  // A line such as "5" stores hot_x before the match fails, hence both values are zeroed again.
  if (!spot || sscanf(spot, "%d,%d", hot_x, hot_y) != 2) {
    *hot_x = 0;
    *hot_y = 0;
  }
}

SDL_Cursor *create_custom_cursor(const CursorPicture &picture) {
  unsigned char data[CURSOR_SIDE * 4];
  unsigned char mask[CURSOR_SIDE * 4];
  int hot_x = 0;
  int hot_y = 0;
  cursor_bits(picture, data, mask, &hot_x, &hot_y);
  return SDL_CreateCursor(data, mask, CURSOR_SIDE, CURSOR_SIDE, hot_x, hot_y);
}

void create_cursors() {
  // The game's own pointer; the system one stays when it cannot be made.
  cursor_shape = -1;
  normal_cursor = create_custom_cursor(normal_cursor_picture);
  alternate_cursor = create_custom_cursor(alternate_cursor_picture);
  if (normal_cursor) {
    SDL_SetCursor(normal_cursor);
  } else {
    fprintf(stderr, "Failed to create custom cursor\n");
  }
}

void free_cursors() {
  if (normal_cursor) SDL_FreeCursor(normal_cursor);
  if (alternate_cursor) SDL_FreeCursor(alternate_cursor);
  // Cleared handles turn a second call into a no-op.
  normal_cursor = nullptr;
  alternate_cursor = nullptr;
  cursor_shape = -1;
}

// From *current = -1, a focused request for 0 stores 0 and returns 1; repeating it returns 0,
// which spares SDL a call every frame. An unfocused request for 0 then puts -1 back, and the next
// focused one returns 1 again.
int cursor_shape_step(int *current, int shape, int focused) {
  if (focused) {
    if (shape == *current) return 0;
    *current = shape;
    return 1;
  }
  // Without the focus, forget the shape so that the first call after the focus
  // returns shows it again.
  if (shape == *current) *current = -1;
  return 0;
}

void set_cursor_shape(int shape) {
  if (cursor_shape_observer) cursor_shape_observer(shape);
  if (cursor_shape_step(&cursor_shape, shape, window_has_keyboard_focus())) {
    // Any shape but 1 selects the normal cursor. If the chosen handle is null, SDL just redraws
    // the current cursor.
    SDL_SetCursor(shape == 1 ? alternate_cursor : normal_cursor);
  }
}
