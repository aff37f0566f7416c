// The credits window; a shell until it is built: open, close and isOpen, nothing
// shown, and its text never scrolls.
#pragma once

#include "gui/windows/window_shell.h"

class Credits : public WindowShell {
 public:
  using WindowShell::WindowShell;
  // Once a drawn frame while the credits screen is open.
  void scroll() { note_shell_call("Credits::scroll"); }
};

// The credits window's current vertical scroll offset; 0 here (and for null).
double getCreditsScroll(Credits *credits);
