// Work on SDL surfaces (pixels by pixel size, an alpha fade, a tint that keeps
// alpha, a red frame, a debug dump, a vertical flip), the upload of a surface into a
// GL texture, the loader of a texture named after a player, and the tiny widgets the
// title screen lays out around the window centre. Main thread only.
#pragma once

#include <cstdint>

struct SDL_Surface;
struct Texture;

// ---- pixels ----

// The packed pixel at (x, y), which must lie inside the surface: 1 and 2 bytes per
// pixel read the byte or 16-bit word, 3 packs the three bytes through the format, 4
// reads the 32-bit word; other sizes give 0.
uint32_t surface_get_pixel(const SDL_Surface *surface, int x, int y);
// As surface_get_pixel, 0 for a point outside the surface (x or y) or a null surface.
uint32_t surface_get_pixel_checked(const SDL_Surface *surface, int x, int y);
// Writes the packed pixel at (x, y), which must lie inside the surface; for 3 bytes
// per pixel the low, middle and high bytes of value in that order.
void surface_put_pixel(SDL_Surface *surface, int x, int y, uint32_t value);

// ---- whole surfaces (a null surface is left alone) ----

// Row y's alpha is multiplied by 1 - k * y / height (truncated): with k 0.5 the
// bottom row keeps about half of its alpha.
void surface_fade_alpha(SDL_Surface *surface, float k);
// 32-bit surfaces: every pixel becomes (r, g, b) with its own alpha, except a pixel
// of value exactly 0xffffff, which is left alone. Other pixel sizes are left alone.
void surface_tint(SDL_Surface *surface, int r, int g, int b);
// The outermost rows and columns become red.
void surface_draw_red_frame(SDL_Surface *surface);
// Every pixel as "RRR GGG BBB AAA|" on stdout, one line per column, then "=========".
void surface_dump(SDL_Surface *surface);
// Upside down in place.
void surface_flip_vertical(SDL_Surface *surface);

// ---- textures ----

// A new GL texture in *texture from the surface (RGBA bytes, nearest filtering,
// clamped at the edges). Returns false, creating nothing, for a null surface or
// one that cannot be converted to RGBA.
bool surface_to_texture(SDL_Surface *surface, unsigned *texture);
// Loads the TGA file named name, lower-cased and without a clan tag in brackets,
// into the GL texture *texture; image gets its width, height and bits per pixel.
// flatten composites alpha over white. 0 when loaded; 1 when the name is null, over
// 255 characters or not a safe relative path (nothing is read), or the file fails;
// the file is read through the file policy, so one that leads out of the game
// folder fails as a missing one.
int load_player_texture(unsigned *texture, const char *name, Texture *image, int flatten);

// ---- title-screen widgets ----

// A rectangle placed relative to the window centre. The base class is never hit.
class ui {
 public:
  ui() = default;
  ui(int offset_x, int offset_y, int width, int height)
      : dx(offset_x), dy(offset_y), w(width), h(height) {}
  virtual ~ui() = default;
  // Places the top-left corner for a window of width x height.
  virtual void layout(int width, int height);
  // True while the mouse is on the rectangle (edges included).
  virtual bool hit_test();

  int x = 0;
  int y = 0;
  int dx = 0;
  int dy = 0;
  int w = 0;
  int h = 0;
};

// textbox and button share one behaviour: corner at the window centre plus (dx, dy).
class textbox : public ui {
 public:
  using ui::ui;
  void layout(int width, int height) override;
  bool hit_test() override;
};

class button : public ui {
 public:
  using ui::ui;
  void layout(int width, int height) override;
  bool hit_test() override;
};

// The hit test itself: x <= mouse_x <= x + w and y <= mouse_y <= y + h.
bool widget_contains(const ui &widget, int mouse_x, int mouse_y);

// The title screen's widgets: four text boxes, three buttons and an empty one.
extern textbox title_textboxes[4];
extern button title_buttons[3];
extern ui title_blank;
