// The credits, display 38: a title and the credit lines rise from below the window
// to above its top under the game's logo, 1.5 pixels a frame at the frame rate the
// game aims for (by the frame's length: as fast on a slow renderer), and once the
// last block is gone the game goes back to the main menu by itself. The blocks are
// added straight to the top container; the window tells the scene its scroll
// position (set_credits_scroll), where the scene draws the logo.
#pragma once

#include <guichan/widgets/textbox.hpp>

#include <string>

#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

constexpr int CREDITS_BLOCKS = 5;

// The credit lines: the code and music credits and the three addresses of the
// configured web hosts (data/online.cfg), one a line.
std::string credits_body_text();

class Credits : public WindowShell {
 public:
  explicit Credits(gcn::Container *top);
  ~Credits() override;

  // Starts the scroll at "height" + 190 and adds the blocks, 50 apart, at the
  // middle of the window; nothing when open. Every scroll position is the scene's
  // too (set_credits_scroll), and 0 once the window is deleted.
  void open() override;
  void close() override;
  // Once a drawn frame while the credits screen is open: up by 1.5 pixels for each
  // frame target's length (frame_target_ms) of the frame's frame_delta, the
  // blocks stacked 10 apart and centred, the shadow one pixel above the body; once
  // the last block is above y = -9 the screen goes back twice (to the game, then
  // the main menu).
  void scroll();
  // The scroll position: the first block's y.
  double scrollPosition() const { return scroll_; }
  gcn::TextBox &block(int i) { return blocks_[i]; }

 private:
  TrueTypeFont small_;   // slot 1
  TrueTypeFont body_;    // slot 2
  TrueTypeFont title_;   // slot 0
  TrueTypeFont white_;   // slot 2 in white
  gcn::TextBox blocks_[CREDITS_BLOCKS];
  double scroll_ = 0.0;
};
