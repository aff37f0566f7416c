// The game's two pointers: the normal arrow and the alternate one shown over a chat
// link, made from pictures in the code once the window exists, and the shape the
// scene asks for each frame. Main thread only; SDL's video must run.
#pragma once

struct SDL_Cursor;

constexpr int CURSOR_SIDE = 32;
constexpr int CURSOR_PICTURE_LINES = 4 + CURSOR_SIDE + 1;  // header, rows, hot spot

// A cursor picture: four header lines, 32 rows ('X' black, '.' white, anything else
// transparent; a short row is padded with blanks) and a hot-spot line "x,y".
using CursorPicture = const char *const[CURSOR_PICTURE_LINES];
extern CursorPicture normal_cursor_picture;
extern CursorPicture alternate_cursor_picture;

// The data and mask bits of a picture (most significant bit first, four bytes a
// row) and its hot spot (0, 0 when the line does not read).
void cursor_bits(const CursorPicture &picture, unsigned char data[CURSOR_SIDE * 4],
                 unsigned char mask[CURSOR_SIDE * 4], int *hot_x, int *hot_y);
// A 32 x 32 cursor from a picture, or null when SDL refuses it.
SDL_Cursor *create_custom_cursor(const CursorPicture &picture);
// Makes both cursors and shows the normal one ("Failed to create custom cursor"
// on stderr, and the system's pointer stays, when it cannot be made); no shape is
// set yet.
void create_cursors();
// Frees both cursors (before SDL is shut down).
void free_cursors();

// The decision of set_cursor_shape: returns 1 when shape must be shown now, and
// updates *current (-1: not set).
int cursor_shape_step(int *current, int shape, int focused);
// Shows the alternate (1) or normal (0) cursor while the window has the keyboard.
void set_cursor_shape(int shape);
// Told of every shape asked for through set_cursor_shape, before the decision;
// null in the game (the scene's tests watch the shapes the HUD asks for).
extern void (*cursor_shape_observer)(int shape);
