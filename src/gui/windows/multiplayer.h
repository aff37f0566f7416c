// The room browser; a shell until it is built: open, close and isOpen, nothing
// shown, and the per-frame refresh of the room information does nothing.
#pragma once

#include "gui/windows/window_shell.h"

class Multiplayer : public WindowShell {
 public:
  using WindowShell::WindowShell;
  void refreshRoomInfo() { note_shell_call("Multiplayer::refreshRoomInfo"); }
};
