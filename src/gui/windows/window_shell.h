// The base of every window of the GUI: the top container it adds itself to when
// opened, and whether it is open. Each window brings its own open and close.
#pragma once

#include "gui/windows/display_window.h"

namespace gcn {
class Container;
}

// Null by default. A test installs it to see the per-frame calls the manager makes
// of the windows ("Hud::refresh", "Credits::scroll", ...), in the order they are
// made.
extern void (*shell_call_observer)(const char *call);

inline void note_shell_call(const char *call) {
  if (shell_call_observer) shell_call_observer(call);
}

class WindowShell : public DisplayWindow {
 public:
  // top: the GUI's top container, which the window adds itself to when opened.
  // The base only keeps it and never touches it when it goes, since the manager
  // deletes the top container before most windows.
  explicit WindowShell(gcn::Container *top) : top_(top) {}

  bool isOpen() const override { return open_; }

 protected:
  gcn::Container *top_;
  bool open_ = false;
};
