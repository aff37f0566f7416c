// The buddy list window, display 36, "Buddy List (Ctrl+B)": the buddies in four
// columns (name, belt, last seen, where), Add and Remove by name, and Join, which
// joins the lobby room a buddy was last seen in. The records are the network
// library's buddy list; this window fills their display texts from the people of
// the current room and from the rooms of the server list, under the list's mutex,
// since the server-list worker reads the list from its own thread.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/listmodel.hpp>
#include <guichan/mouselistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/window.hpp>

#include <string>

#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/buddy_presence.h"
#include "gui/windows/window_shell.h"

constexpr int BUDDY_NAME_MIN_LENGTH = 3;  // shorter names are ignored
// Now as a local-time stamp in seconds: the seconds-since-the-epoch formula over the
// broken-down local time.
int local_time_stamp();

class BuddyListModel : public gcn::ListModel {
 public:
  int getNumberOfElements() override;
  std::string getElementAt(int i) override;
};

class BuddyClickListBox : public KMClickListBox {
 public:
  explicit BuddyClickListBox(gcn::ListModel *model);
  void setRowFont(TrueTypeFont *font) { row_font_ = font; }
  // The room list's update, then the rows: name at 0, belt at 120, last seen at 260
  // and where at 380, in the text colour, opaque for the selected row.
  void draw(gcn::Graphics *graphics) override;
  // The row font's height, at least 1 (the library divides by it on every click).
  unsigned int getRowHeight() const override;
  // The people of the current room (fighters, then the others) who are buddies:
  // last seen now, their belt and qi.
  void updateFromCurrentRoom();
  // When the server list's room count changed since the last run: every buddy's
  // texts again, and each buddy among a room's clients gets that room as where.
  void updateFromRoomList();
  // The clock the updates read (a test's); null: local_time_stamp.
  int (*clock)() = nullptr;

 private:
  int now() const { return clock ? clock() : local_time_stamp(); }
  TrueTypeFont *row_font_ = nullptr;
  int rooms_seen_ = 0;
};

class BuddyList : public WindowShell,
                  public gcn::ActionListener,
                  public gcn::KeyListener,
                  public gcn::MouseListener {
 public:
  explicit BuddyList(gcn::Container *top);
  ~BuddyList() override;

  // The first row selected, the current room's people looked at, the window added
  // at (100, 50). Nothing when open.
  void open() override;
  // Saves data/buddies.txt and removes the window. Nothing when closed.
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  void mouseWheelMovedUp(gcn::MouseEvent &event) override;
  void mouseWheelMovedDown(gcn::MouseEvent &event) override;
  void addBuddy();
  void removeBuddy();

  gcn::Window &window() { return window_; }
  BuddyClickListBox &listBox() { return list_; }
  TextInputField &nameField() { return name_; }
  gcn::Button &button(int i) { return buttons_[i]; }  // Add, Remove, Join, Close

 private:
  void take_selected_name();

  KMWindow window_;
  TrueTypeFont row_font_;
  BuddyListModel model_;
  BuddyClickListBox list_;
  KMScrollArea scroll_;
  gcn::Button buttons_[4];
  TextInputField name_;
};
