// Rows of text drawn once into textures and then shown as one quad a row. The game
// draws each glyph as its own textured quad, so a list that redraws dozens of rows
// of several columns every frame costs thousands of draw calls; a row whose texts
// did not change is one quad here. The texts are drawn into the texture through the
// same graphics and fonts, at the same widget coordinates, as they would be on the
// screen, so what a row shows does not depend on the cache. Main thread only, inside
// the widget library's OpenGL draw pass.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace gcn {
class Graphics;
}

class RowTextureCache {
 public:
  RowTextureCache() = default;
  ~RowTextureCache();
  RowTextureCache(const RowTextureCache &) = delete;
  RowTextureCache &operator=(const RowTextureCache &) = delete;

  // Shows row `row` of the widget being drawn, the band (0, y, width, height) of its
  // coordinates. When the row has no texture or one drawn with another key, the key
  // names everything the texts depend on, draw_texts draws them through graphics into
  // the row's texture first. Without framebuffer objects, or when a texture cannot be
  // made, draw_texts draws straight to the screen, every frame.
  void draw(gcn::Graphics *graphics, int row, const std::string &key, int y, int width, int height,
            const std::function<void()> &draw_texts);
  // Frees the textures of rows outside first <= row < last (the rows far from view).
  void keep_only(int first, int last);
  // Frees every texture (the list's model changed wholly).
  void clear();

  // Straight to the screen from now on (on), as on a driver without framebuffer
  // objects; the textures are freed. Tests compare the two ways with it.
  void set_direct(bool on) {
    clear();
    direct_ = on;
  }

  // Rows drawn into a texture since construction, and rows drawn straight to the
  // screen: what the tests and the benchmark look at.
  int textures_drawn() const { return textures_drawn_; }
  int direct_draws() const { return direct_draws_; }
  int cached_rows() const { return static_cast<int>(rows_.size()); }

 private:
  struct Entry {
    std::string key;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
  };
  // Draws the texts into entry's texture (made or resized to width x height); false
  // when the framebuffer cannot take it.
  bool render(gcn::Graphics *graphics, Entry *entry, int y, int width, int height,
              const std::function<void()> &draw_texts);
  void free_entry(Entry *entry);

  std::map<int, Entry> rows_;
  unsigned framebuffer_ = 0;
  bool unavailable_ = false;  // no framebuffer objects here: every row drawn directly
  bool direct_ = false;
  int textures_drawn_ = 0;
  int direct_draws_ = 0;
};

// The key of a row of texts: each text with its length before it, so no two
// different rows give one key whatever bytes the texts hold.
void append_row_key(std::string *key, const std::string &text);
