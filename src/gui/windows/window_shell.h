// What every window of the GUI offers the manager: open, close and isOpen. The
// windows that are not built yet are shells over this base: they are created and
// deleted with the GUI, remember whether they are open, and show nothing. Each
// shell is replaced in place by its window.
#pragma once

#include "gui/windows/display_window.h"

namespace gcn {
class Container;
}

// Null by default. A test installs it to see the calls the manager makes of the
// shells whose real work is not built yet ("Hud::refresh", "Credits::scroll", ...),
// in the order they are made.
extern void (*shell_call_observer)(const char *call);

inline void note_shell_call(const char *call) {
  if (shell_call_observer) shell_call_observer(call);
}

class WindowShell : public DisplayWindow {
 public:
  // top: the GUI's top container, which the real window adds itself to when
  // opened. The shell only keeps it; its destructor never touches it, since the
  // manager deletes the top container before most windows.
  explicit WindowShell(gcn::Container *top) : top_(top) {}

  // Nothing when already open; close: nothing when not open.
  void open() override { open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }

 protected:
  gcn::Container *top_;
  bool open_ = false;
};
