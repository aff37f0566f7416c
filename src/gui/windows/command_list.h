// The command list window, "Command List (Ctrl+Q)": the game server's room commands
// and the console's commands in one sorted list filtered by the typed prefix, a
// field for the command, one for its parameters, and Execute, Reset and Close.
// Execute runs the line through the console (console_run_command), so a room
// command, which no console row answers, does nothing from here. Also the table of
// the room commands' names, which the chat strip's completion offers as well.
//
// No key opens the window: its caption names Ctrl+Q, but the game binds Ctrl+Q to
// nothing, so it opens as screen 37 only (Lua's open_menu, the start-up profile).
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/focuslistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/listmodel.hpp>
#include <guichan/mouselistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/window.hpp>

#include <string>
#include <vector>

#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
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

// How many names of each list a filter kept.
struct CommandNameCounts {
  int first;
  int second;
};
// The names of the first list, then those of the second, that begin with prefix
// (ignoring case; the empty prefix keeps all), at most capacity of them, each cut
// to 63 characters, into items; the kept names are then sorted ignoring case.
CommandNameCounts filter_command_names(const std::vector<const char *> &first,
                                       const std::vector<const char *> &second, const char *prefix,
                                       char (*items)[COMMAND_NAME_SIZE], int capacity);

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
  std::vector<const char *> room_names_;
  std::vector<const char *> console_names_;
  char items_[COMMAND_LIST_SLOTS][COMMAND_NAME_SIZE];
  int room_count_ = 0;
  int console_count_ = 0;
  char filter_[COMMAND_NAME_SIZE] = {};
};

// The list box of the window: the names in the window's font, in the text colour,
// the selected one opaque and the others at 0.7.
class CommandClickListBox : public KMClickListBox {
 public:
  CommandClickListBox(gcn::ListModel *model, TrueTypeFont *font);
  void draw(gcn::Graphics *graphics) override;
  // The font's height, at least 1: a font slot not loaded yet measures 0, and the
  // library divides by the row height on every click.
  unsigned int getRowHeight() const override;

 private:
  TrueTypeFont *font_;
};

class CommandList : public WindowShell,
                    public gcn::ActionListener,
                    public gcn::KeyListener,
                    public gcn::MouseListener,
                    public gcn::FocusListener {
 public:
  explicit CommandList(gcn::Container *top);
  ~CommandList() override;

  // Row 0 selected, the window added at (100, 50); nothing when open.
  void open() override;
  // Removes the window; nothing when closed.
  void close() override;

  // "Execute", "Reset", "Close" and "commandList" (a row chosen).
  void action(const gcn::ActionEvent &event) override;
  // A key released in the field "command" filters the list by its text.
  void keyReleased(gcn::KeyEvent &event) override;
  // The wheel over the list: the field "command" takes the selected name.
  void mouseWheelMovedUp(gcn::MouseEvent &event) override;
  void mouseWheelMovedDown(gcn::MouseEvent &event) override;
  // The field "param" is emptied when it gains the focus showing its hint.
  void focusGained(const gcn::Event &event) override;

  gcn::Window &window() { return window_; }
  CommandClickListBox &listBox() { return list_box_; }
  CommandListModel &model() { return model_; }
  TextInputField &commandField() { return command_; }
  TextInputField &paramField() { return param_; }
  gcn::Button &executeButton() { return execute_; }

 private:
  void take_selected_name();

  TrueTypeFont font_;
  CommandListModel model_;
  CommandClickListBox list_box_;
  KMScrollArea scroll_;
  gcn::Button execute_;
  gcn::Button reset_;
  gcn::Button close_;
  TextInputField command_;
  TextInputField param_;
  KMWindow window_;
  int remembered_ = -1;
};
