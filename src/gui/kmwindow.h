// The game's window: the library's window with every edge drawn in the shade of its
// base colour. The library draws the right and bottom edges (of the frame and of the
// border around the content) in a lighter tint, which on the game's white windows is
// white on white: the windows seemed to have no right or bottom edge.
#pragma once

#include <guichan/widgets/window.hpp>

#include <string>

class KMWindow : public gcn::Window {
 public:
  KMWindow() = default;
  explicit KMWindow(const std::string &caption) : gcn::Window(caption) {}

  // The library's window, then the content border's right and bottom in the shade.
  void draw(gcn::Graphics *graphics) override;
  // The frame, every side in the shade of the base colour.
  void drawFrame(gcn::Graphics *graphics) override;
};
