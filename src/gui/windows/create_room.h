// The create-room window; a shell until it is built: open, close and isOpen,
// nothing shown. It holds no settings yet, so sending them sends nothing.
#pragma once

#include "gui/windows/window_shell.h"

class CreateRoom : public WindowShell {
 public:
  using WindowShell::WindowShell;
  void sendRoomSettings() { note_shell_call("CreateRoom::sendRoomSettings"); }
};
