// The room browser, display 1: the rooms the server-list worker fetched in seven
// sortable columns, four filters, the players of the selected room, a box of facts
// about it, and Close, Create and Connect. The rows follow the server browser's own
// published order (sorted and filtered there, never here), copied without ever
// waiting for the worker: while the worker holds the order, the previous copy and
// its count stay in use, so a row never maps to another room than the one drawn.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/listbox.hpp>

#include <memory>
#include <string>

#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/list_models.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"
#include "net/server_list.h"

constexpr int ROOM_FACTS_SIZE = 512;
constexpr int ROOM_JOIN_NAME_SIZE = 256;  // a room name the browser or the create window joins, and its terminator
constexpr int ROOM_BROWSER_BUTTONS = 10;
constexpr int ROOM_BROWSER_COLUMNS = ROOM_LIST_COLUMNS;  // the room list's columns

// A row of the room browser's button table: label (also the action id), place and
// the sort column of the seven column buttons (-1 for Close, Create, Connect).
struct RoomBrowserButton {
  const char *label;
  int x;
  int y;
  int column;
};
// The table as the program starts: the last three rows placed from the compiled-in
// "width" and "height", before any option is applied.
extern const RoomBrowserButton room_browser_buttons[ROOM_BROWSER_BUTTONS];

// The facts of a room for the info box, into out (size bytes, terminated): its name,
// its mod when it has one, then the tournament, password, entry fee, total bet,
// minimum bet and buddies-inside lines of the numbers above 0, in that order, each
// piece cut to what is left of out.
void format_room_facts(const ServerListRecord &room, char *out, int size);

// The order model of the room list: rows to room slots, copied from the server
// browser's published order. Element texts are empty (the list draws its columns).
class MultiplayerListModel : public RoomOrderModel {
 public:
  MultiplayerListModel();
  // Takes the browser's newest order when it is free (never waiting), else keeps the
  // previous copy; the count is the copy's own, so rows and slots always agree.
  int getNumberOfElements() override;
  std::string getElementAt(int) override { return std::string(); }
  const int *orderCopy() const override { return copy_.slots; }
  int count() const { return copy_.count; }

 private:
  ServerListOrder copy_;
};

// The names of the first room user list (the per-tab lists of the game server):
// those before the first empty one, at most 32. Built by the browser, attached to
// no list.
class PlayerListModel : public gcn::ListModel {
 public:
  int getNumberOfElements() override;
  std::string getElementAt(int i) override;
};

// The player list: the library's list box with a row height of at least 1, which
// the library divides by when it draws and on every click.
class PlayerNamesBox : public gcn::ListBox {
 public:
  explicit PlayerNamesBox(gcn::ListModel *model) : gcn::ListBox(model) {}
  unsigned int getRowHeight() const override;
};

class Multiplayer : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Multiplayer(gcn::Container *top);
  ~Multiplayer() override;

  // Lays the window out for the live "width" and "height" and adds it to the top
  // container; nothing when open.
  void open() override;
  void close() override;
  // Once a frame on screen 1: a row selected when none is, every visible row's room
  // copied afresh, and the selected room's facts in the info box.
  void refreshRoomInfo();
  void action(const gcn::ActionEvent &event) override;

  // The selected row's room name into the console's join; nothing without a
  // selection or when the row maps to no room.
  void joinSelected();

  gcn::Container &container() { return container_; }
  KMMultiListBox &roomList() { return room_list_; }
  MultiplayerListModel &orderModel() { return order_model_; }
  gcn::ListBox &playerList() { return player_list_; }
  TextInputBox &infoBox() { return info_box_; }
  gcn::Button &button(int i) { return buttons_[i]; }
  // The button with this label; null when none has it.
  gcn::Button *button(const std::string &label);
  gcn::CheckBox &beltFilter() { return belt_box_; }

 private:
  TrueTypeFont title_font_;
  MultiplayerListModel order_model_;
  PlayerListModel player_names_;
  KMMultiListBox room_list_;
  ServerListModel player_model_;
  PlayerNamesBox player_list_;
  KMScrollArea room_area_;
  KMScrollArea player_area_;
  gcn::Button buttons_[ROOM_BROWSER_BUTTONS];
  gcn::Label title_;
  TextInputBox info_box_;
  gcn::CheckBox belt_box_;
  gcn::CheckBox password_box_;
  gcn::CheckBox official_box_;
  gcn::CheckBox tourney_box_;
  gcn::Container container_;
  std::unique_ptr<ServerListRecord> record_;
};
