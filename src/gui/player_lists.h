// The people of the game room on the HUD: the list of fighters (the bout list) and
// then spectators (the room's user list), each with its markers and colours, and
// the pop-up menu of fifteen room actions that a right press (or a press with
// Control held) on a selected name opens beside the pointer. The HUD owns and
// places them and forwards its mouse events. Main thread only.
#pragma once

#include <guichan/listmodel.hpp>
#include <guichan/widgets/listbox.hpp>

#include <string>

#include "gui/kmlistbox.h"

namespace gcn {
class Container;
class MouseEvent;
}  // namespace gcn

class KMScrollArea;
class TrueTypeFont;

constexpr int POPUP_ACTIONS = 15;
constexpr int POPUP_MENU_WIDTH = 150;
constexpr int POPUP_NAME_MAX = 255;  // characters of a name the actions pass on

struct PopupAction {
  const char *label;
  int id;
};

// The menu's rows in order, then the end row {"", -1}.
extern const PopupAction popup_action_table[POPUP_ACTIONS + 1];

// Fighters, then spectators; no separator. "---" beyond them.
class BoutListModel : public gcn::ListModel {
 public:
  int getNumberOfElements() override;
  std::string getElementAt(int i) override;
  // The room's fighter and spectator counts, each within its list.
  static int fighters();
  static int spectators();
};

// The fifteen labels; the end row's empty label at 15 and "-" elsewhere.
class PopUpMenuModel : public gcn::ListModel {
 public:
  int getNumberOfElements() override { return POPUP_ACTIONS; }
  std::string getElementAt(int i) override;
};

// The player list: no selection fill; every row right-aligned against the window's
// right edge in the row font, coloured by its kind, the selected row opaque and the
// others at 0.7; fighters with their country flags when the "flag" option is on.
class BoutClickListBox : public KMClickListBox {
 public:
  // The row font is not owned; the HUD keeps it.
  void setRowFont(TrueTypeFont *font) { row_font_ = font; }
  void draw(gcn::Graphics *graphics) override;

  // What row i shows and in which colour-table row and alpha (selected or not):
  // the text, the colour and the margin from the window's right edge.
  struct Row {
    std::string text;
    int colour_row;
    float alpha;
    int margin;
    bool flag;  // a flag is drawn left of the text
  };
  Row describeRow(int i);

 private:
  TrueTypeFont *row_font_ = nullptr;
};

// The pop-up menu: a list of the actions, added to the HUD's container inside its
// own scroll area while open.
class KMPopListBox : public gcn::ListBox {
 public:
  KMPopListBox() = default;

  // The player list area: x, y, height, the two scales (only the vertical one is
  // used) and its width.
  void setArea(int x, int y, int height, float scale_x, float scale_y, float width);
  // Set by the HUD when it shows: the player list, the container the menu goes
  // into and the menu's scroll area (none owned).
  void setSource(BoutClickListBox *source) { source_ = source; }
  void setContainer(gcn::Container *container) { container_ = container; }
  void setMenuArea(KMScrollArea *area) { menu_area_ = area; }

  // A press from the HUD: places the menu beside the pointer, inside the area, and
  // opens (or moves) it when the press came from the player list.
  void handlePress(gcn::MouseEvent &event);
  // Pointer tracking: the row under the pointer is selected while it lies in the
  // menu; outside, the selection goes.
  void handleMove(gcn::MouseEvent &event);
  void handleDrag(gcn::MouseEvent &event);
  // A release: runs the chosen row, opens the menu on the player list or closes it.
  // control_held: left Control is down; dragged: the pointer moved since the press.
  void handleRelease(gcn::MouseEvent &event, bool control_held, bool dragged);

  bool isMenuOpen() const { return open_; }
  // Takes the menu area out of the container and marks the menu closed, releasing
  // the mouse grab.
  void closeMenu();
  // The same without touching the grab: the HUD taking away a menu left open.
  void dropMenu();
  // The menu's height: the row height times its 15 rows.
  int menuHeight() const;

 private:
  bool inside_menu(int x, int y) const;
  void add_menu_area(int x, int y);
  void remove_menu_area();

  bool suppress_next_open_ = false;
  float outside_x_ = 0.0f;
  float outside_y_ = 0.0f;
  float origin_x_ = 0.0f;
  float origin_y_ = 0.0f;
  bool open_ = false;
  BoutClickListBox *source_ = nullptr;
  gcn::Container *container_ = nullptr;
  KMScrollArea *menu_area_ = nullptr;
  int anchor_x_ = 0;
  int anchor_y_ = 0;
  int area_height_ = 0;
  float scale_x_ = 1.0f;
  float scale_y_ = 1.0f;
  float area_width_ = 250.0f;
};

// Releases the mouse grab ("Failed to unset GrabInput\n" on stderr when SDL refuses)
// and ends the application's mouse drag.
void release_menu_grab();

// Runs the menu's selected row on the player list's selected name: the chat echo
// (type 8) and the worker that sends the line, or the buddy list for "Add Buddy".
// Nothing without a selected row.
void runPopupAction(KMPopListBox *menu, gcn::ListBox *source);
// The same by row and name (the name cut to 255 characters).
void run_popup_row(int row, const char *name);
