// The sounds window; a shell until it is built: open, close and isOpen, nothing shown.
#pragma once

#include "gui/windows/window_shell.h"

class Sounds : public WindowShell {
 public:
  using WindowShell::WindowShell;
};
