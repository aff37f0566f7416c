// The HUD window; a shell until it is built. It is shown and hidden rather than
// opened and closed, and refreshed once a drawn frame; nothing is shown and a
// refresh does nothing.
#pragma once

#include "gui/windows/window_shell.h"

class Hud : public WindowShell {
 public:
  using WindowShell::WindowShell;
  void show() {
    note_shell_call("Hud::show");
    open_ = true;
  }
  void hide() { open_ = false; }
  bool isShown() const { return open_; }
  void refresh() { note_shell_call("Hud::refresh"); }
};
