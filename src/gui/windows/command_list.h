// The command list window, "Command List (Ctrl+Q)": the game server's room commands
// and the console's commands in one sorted list filtered by the typed prefix, a
// field for the command, one for its parameters, and Execute, Reset and Close.
// Execute runs the line through the console (console_run_command). Also the table
// of the room commands' names, which the chat strip's completion offers as well.
//
// No key opens the window: its caption names Ctrl+Q, but the game binds Ctrl+Q to
// nothing, so it opens as screen 37 only (Lua's open_menu, the console).
#pragma once

#include <guichan/listmodel.hpp>

#include <string>

#include "gui/windows/window_shell.h"

// The commands the game server runs itself; the client sends them as typed slash
// lines. Ended by a row whose name is null.
struct RoomCommand {
  const char *name;
};
constexpr int ROOM_COMMAND_COUNT = 57;
extern const RoomCommand room_command_table[ROOM_COMMAND_COUNT + 1];

constexpr int COMMAND_LIST_SLOTS = 512;
constexpr int COMMAND_NAME_SIZE = 64;  // 63 characters and the terminator

// The room commands, then the console's commands without "chat", "GET" and "POST"
// (their names, never their aliases), sorted ignoring case; with a filter only the
// names that begin with it, ignoring case.
class CommandListModel : public gcn::ListModel {
 public:
  CommandListModel();

  int getNumberOfElements() override;
  // The name of row i; "" outside the list.
  std::string getElementAt(int i) override;
  // Rebuilds the list for the prefix (its first 63 bytes; empty: every name).
  void setFilter(const std::string &prefix);
  const char *filter() const { return filter_; }

 private:
  char items_[COMMAND_LIST_SLOTS][COMMAND_NAME_SIZE];
  int room_count_ = 0;
  int console_count_ = 0;
  char filter_[COMMAND_NAME_SIZE] = {};
};

class CommandList : public WindowShell {
 public:
  using WindowShell::WindowShell;
};
