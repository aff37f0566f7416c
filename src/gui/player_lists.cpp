/*
 * Turns the room's fighters and spectators into one run of list rows, draws them with colours,
 * status marks and flags, and runs a menu of actions on the selected name. The models, the row
 * description and the drawing share one numbering: fighters from 0, spectators straight after
 * them. For the menu a press comes first, since it stores the origin that moves, drags and
 * releases are measured against. Moving picks a menu row, and a release hands it to
 * runPopupAction, which joins it with the list's selected name for run_popup_row.
 */
#include "gui/player_lists.h"

#include <SDL.h>
#include <guichan/graphics.hpp>
#include <guichan/mouseevent.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

#include "gui/kmscrollarea.h"
#include "gui/truetypefont.h"
#include "net/buddies.h"
#include "net/user_list.h"
#include "options/options.h"
#include "render/render.h"
#include "render/texture.h"
#include "script/console/online_commands.h"
#include "sim/bout.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "script/chat/chat.h"
#include "sim/message_types.h"
#include "sim/util.h"
#include "scene/camera.h"

namespace {

constexpr int kColourOrange = 16;  // flagged members
constexpr int kColourText = 77;    // the standard text colour
constexpr int kUserFlagHighlight = 128;
constexpr float kUnselectedAlpha = 0.7f;
constexpr float kSpectatorAlpha = 0.8f;
constexpr int kFlagWidth = 24;
constexpr int kFlagHeight = 16;
constexpr int kFlagLeftOfEdge = 29;
// The flag starts 29 pixels from the edge, so 39 leaves the text the same 10 pixel gap beside the
// flag that kMarginPlain leaves beside the edge.
constexpr int kMarginWithFlag = 39;
constexpr int kMarginPlain = 10;

UserList *room_spectators() {
  UserList *lists = global_object<UserList>(SLOT_TAB_USERS);
  return lists ? &lists[0] : nullptr;
}

void chat_echo(const char *text, int type) {
  chat_print(text, type);
}

}  // namespace

// clang-format off
const PopupAction popup_action_table[POPUP_ACTIONS + 1] = {
  {"Whisper", 1},     {"Kick", 2},         {"Mute", 3},
  {"Un Mute", 4},     {"Force Spec", 5},   {"Force Enter", 6},
  {"Nudge Up", 7},    {"Nudge Down", 8},   {"Scramble", 9},
  {"Operator", 10},   {"De Operator", 11}, {"Force Spec All", 12},
  {"Fknock", 13},     {"Add Buddy", 14},   {"Information", 15},
  {"", -1},
};
// clang-format on

// ---- models ----

int BoutListModel::fighters() {
  // The clamp keeps a row below fighters() a valid bout index even when the state's count is
  // negative or larger than the list.
  return std::clamp(get_local_state()->num_bouts, 0, BOUT_LIST_SIZE);
}

int BoutListModel::spectators() {
  // A missing user list counts as zero spectators, so a caller that has found k < spectators() may
  // use the list without testing it for null.
  if (!room_spectators()) return 0;
  return std::clamp(get_local_state()->num_spectators, 0, USER_LIST_NAMES);
}

int BoutListModel::getNumberOfElements() { return fighters() + spectators(); }

std::string BoutListModel::getElementAt(int i) {
  const int f = fighters();
  if (i >= 0 && i < f) {
    const Bout *bout = get_bout(i);
    // strnlen stops at the array's size, so a name that fills it without a terminator is still
    // read within bounds.
    return bout ? std::string(bout->name, strnlen(bout->name, sizeof bout->name)) : std::string();
  }
  // With 2 fighters and 3 spectators, row 3 gives k = 1, the second spectator. A negative i would
  // give a negative k, hence the separate test of i below.
  const int k = i - f;
  if (i >= 0 && k < spectators()) {
    const UserList *list = room_spectators();
    return std::string(list->names[k], strnlen(list->names[k], USER_NAME_SIZE));
  }
  return "---";
}

std::string PopUpMenuModel::getElementAt(int i) {
  if (i < 0 || i > POPUP_ACTIONS) return "-";
  return popup_action_table[i].label;
}

// ---- the player list ----

BoutClickListBox::Row BoutClickListBox::describeRow(int i) {
  Row row{};
  row.alpha = i == getSelected() ? 1.0f : kUnselectedAlpha;
  row.margin = kMarginPlain;
  const std::string element = mListModel ? mListModel->getElementAt(i) : std::string();
  const int f = BoutListModel::fighters();
  if (i >= 0 && i < f) {
    const Bout *bout = get_bout(i);
    const BoutMember &m = bout->member;
    // The first match wins: the highlight bit beats the player's own green, and green beats the
    // red and blue of the first two rows. The player's own unflagged row 0 is therefore green, not
    // dark red.
    if (m.user_flags & kUserFlagHighlight) {
      row.colour_row = kColourOrange;
    } else if (bout->client_id == get_own_client_id()) {
      row.colour_row = COLOUR_GREEN;
    } else if (i == 0) {
      row.colour_row = COLOUR_DARK_RED;
    } else if (i == 1) {
      row.colour_row = COLOUR_DARK_BLUE;
    } else {
      row.colour_row = kColourText;
    }
    if (option_value(OPTION_FLAG)) {
      row.flag = true;
      row.margin = kMarginWithFlag;
    }
    const std::string prefix(m.flag_prefix, strnlen(m.flag_prefix, sizeof m.flag_prefix));
    row.text = prefix + element + (m.mc ? "(MC)" : "");
    return row;
  }
  const int k = i - f;
  const UserList *list = room_spectators();
  // Rows outside both lists must leave here, before k indexes the state arrays. They show the
  // model's own placeholder in grey.
  if (i < 0 || !list || k >= BoutListModel::spectators()) {
    row.colour_row = COLOUR_GREY;
    row.text = element;
    return row;
  }
  row.colour_row = list->state4[k] ? kColourOrange : COLOUR_GREY;
  // Multiplies the selection alpha instead of replacing it: a selected spectator gets 0.8, an
  // unselected one 0.7 * 0.8 = 0.56.
  row.alpha *= kSpectatorAlpha;
  const bool mc = list->state1[k] != 0;
  const bool away = list->state2[k] != 0;
  row.text = element + (mc && away ? "(MC,afk)" : mc ? "(MC)" : away ? "(afk)" : "");
  return row;
}

namespace {

// The fighter's country flag at window x, at the row's window y: a cell of the
// flag atlases, or the whole "no flag" picture.
void draw_flag(const Bout &bout, const std::string &element, int window_y) {
  // Flags are placed in window pixels: in a window 1280 wide the flag covers 1251 to 1275, 5 short
  // of the edge.
  const float x = static_cast<float>(option_value(OPTION_WIDTH) - kFlagLeftOfEdge);
  const float y = static_cast<float>(window_y);
  const int index = bout.member.country_index;
  if (index >= 0 && !element.empty()) {
    // The first atlas holds countries 0..255 in 16 x 16 cells, the second the rest
    // in 8 x 8, from its first cell on.
    const bool first = index <= 255;
    const int cells = first ? 16 : 8;
    // Index 300 becomes cell 44 of the second atlas: column 44 % 8 = 4, row 44 / 8 = 5, so the
    // region starts at 0.5, 0.625 with size 0.125.
    const int cell = first ? index : index - 256;
    Texture *atlas = flag_textures[first ? 0 : 1];
    // A fighter with a country whose atlas is absent gets no picture at all; the "no flag" picture
    // is for a negative index or an empty name.
    if (!atlas) return;
    const float size = 1.0f / static_cast<float>(cells);
    atlas->draw_2d_region(x, y, kFlagWidth, kFlagHeight, static_cast<float>(cell % cells) * size,
                          static_cast<float>(cell / cells) * size, size);
  } else if (flag_textures[2]) {
    flag_textures[2]->draw_2d_modulated(x, y, kFlagWidth, kFlagHeight);
  }
}

}  // namespace

void BoutClickListBox::draw(gcn::Graphics *graphics) {
  if (!mListModel) return;
  graphics->setColor(getForegroundColor());
  graphics->setFont(getFont());
  const int row_height = static_cast<int>(getRowHeight());
  const int elements = mListModel->getNumberOfElements();
  // Only the rows that the scroll position and the clip height bring into view are described and
  // drawn, so the cost does not grow with the length of the list.
  const VisibleRows rows =
      visible_rows(getY(), graphics->getCurrentClipArea().height, row_height, elements, 2);
  const int y_offset = graphics->getCurrentClipArea().yOffset;
  for (int k = 0; k < rows.count; k++) {
    const int i = rows.first + k;
    if (i >= elements) break;
    const int y = i * row_height;
    const Row row = describeRow(i);
    // The flag goes straight to the window and needs the clip offset added, while the text below
    // takes the widget's y. describeRow sets row.flag for fighter rows only, so i is a bout index
    // here.
    if (row.flag) draw_flag(*get_bout(i), mListModel->getElementAt(i), y_offset + y);
    // Tested after the flag, so flags appear even while no row font is set.
    if (!row_font_) continue;
    row_font_->setColor(TrueTypeFont::colour_from_table(row.colour_row, row.alpha));
    row_font_->drawString(graphics, row.text, row.margin, y, 2);
  }
}

// ---- the menu ----

void release_menu_grab() {
  if (SDL_SetRelativeMouseMode(SDL_FALSE) != 0) fprintf(stderr, "Failed to unset GrabInput\n");
  camera_drag = 0;
}

// Only stores the values: they take effect at the next handlePress, and a menu already open stays
// where it is.
void KMPopListBox::setArea(int x, int y, int height, float scale_x, float scale_y, float width) {
  anchor_x_ = x;
  anchor_y_ = y;
  area_height_ = height;
  scale_x_ = scale_x;
  scale_y_ = scale_y;
  area_width_ = width;
}

// The row height is cut to whole pixels before multiplying, the same way as in the pointer
// handlers, so the height and the row choice agree.
int KMPopListBox::menuHeight() const { return static_cast<int>(getRowHeight()) * POPUP_ACTIONS; }

// Measures from the origin that handlePress stored; all four borders count as inside.
bool KMPopListBox::inside_menu(int x, int y) const {
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  return origin_x_ <= fx && fx <= origin_x_ + POPUP_MENU_WIDTH && origin_y_ <= fy &&
         fy <= origin_y_ + static_cast<float>(menuHeight());
}

void KMPopListBox::add_menu_area(int x, int y) {
  if (container_ && menu_area_) container_->add(static_cast<gcn::Widget *>(menu_area_), x, y);
}

void KMPopListBox::remove_menu_area() {
  if (!container_ || !menu_area_) return;
  gcn::Widget *area = static_cast<gcn::Widget *>(menu_area_);
  // Guichan's Container::remove throws for a widget it does not hold, so this test lets closeMenu
  // and dropMenu be called when no menu is showing.
  if (area->getParent() == container_) container_->remove(area);
}

void KMPopListBox::closeMenu() {
  remove_menu_area();
  release_menu_grab();
  open_ = false;
}

void KMPopListBox::dropMenu() {
  remove_menu_area();
  open_ = false;
}

// Works out two positions: menu_x and menu_y place the area in the container, while absolute_x and
// origin_y become the origin for later hit tests. They differ by the container's x across and by
// 10 pixels down.
void KMPopListBox::handlePress(gcn::MouseEvent &event) {
  // Without a selected name there is nobody to act on, so the list must have its selection before
  // the press arrives here.
  if (!source_ || source_->getSelected() < 0) return;
  const int container_x = container_ ? container_->getX() : 0;
  const int rows = menuHeight();

  // Inside the area horizontally: the menu never reaches past the area's right edge.
  const float x0 = static_cast<float>(event.getX() - container_x);
  // With the area at 1000 and 250 wide the limit is 1100: a press at 1180 opens the menu at 1100,
  // one at 1040 opens it at 1040.
  const float limit = static_cast<float>(anchor_x_) + area_width_ - POPUP_MENU_WIDTH;
  int menu_x;
  float absolute_x;
  if (x0 > limit) {
    menu_x = static_cast<int>(limit);
    absolute_x = static_cast<float>(menu_x + container_x);
  } else {
    menu_x = static_cast<int>(x0);
    absolute_x = static_cast<float>(event.getX());
  }
  // And vertically: a press near the bottom opens the menu higher.
  const float bottom = static_cast<float>(anchor_y_) * scale_y_ + static_cast<float>(area_height_) * scale_y_;
  int menu_y;
  float origin_y;
  // With bottom at 400 and a menu 240 high, the top may not pass 160: a press at y 350 gives
  // menu_y 160 and origin_y 170, one at 150 gives 140 and 150. Both branches keep origin_y at
  // menu_y + 10.
  if (static_cast<float>(event.getY() - 10) > bottom - static_cast<float>(rows)) {
    menu_y = static_cast<int>(bottom - static_cast<float>(rows));
    origin_y = static_cast<float>(menu_y + 10);
  } else {
    menu_y = event.getY() - 10;
    origin_y = static_cast<float>(event.getY());
  }

  if (event.getSource() == source_) {
    if (!open_) {
      add_menu_area(menu_x, menu_y);
      release_menu_grab();
      open_ = true;
    } else {
      // The area is already in the container here; adding it again without this removal would list
      // the same widget twice.
      remove_menu_area();
      release_menu_grab();
      add_menu_area(menu_x, menu_y);
    }
    origin_x_ = absolute_x;
    origin_y_ = origin_y;
  }
  // Keeps a second box for the last test in handleRelease. With width 250, a press at x 180 stores
  // min(180, 100) = 100. A press further right than the width leaves the earlier box in place.
  if (static_cast<float>(event.getX()) < area_width_) {
    outside_x_ = std::min(static_cast<float>(event.getX()), area_width_ - POPUP_MENU_WIDTH);
    outside_y_ = std::min(static_cast<float>(event.getY()),
                          static_cast<float>(area_height_) * scale_y_ - static_cast<float>(rows));
  }
  suppress_next_open_ = false;
}

void KMPopListBox::handleMove(gcn::MouseEvent &event) {
  if (!open_) return;
  const int row_height = static_cast<int>(getRowHeight());
  if (event.getSource() == this) {
    // With the origin at 170 and rows 16 high, y 205 gives 35 / 16, cut to row 2. A row height of
    // zero is kept out of the division.
    if (row_height > 0) setSelected(static_cast<int>((static_cast<float>(event.getY()) - origin_y_) / row_height));
  } else if (!inside_menu(event.getX(), event.getY())) {
    setSelected(-1);
  }
}

void KMPopListBox::handleDrag(gcn::MouseEvent &event) {
  if (!inside_menu(event.getX(), event.getY())) {
    if (open_) setSelected(-1);
    return;
  }
  const int row_height = static_cast<int>(getRowHeight());
  // During a drag Guichan keeps sending events from the widget where the press began, so the
  // player list counts as a source as well as the menu.
  if (open_ && (event.getSource() == this || event.getSource() == source_) && row_height > 0) {
    setSelected(static_cast<int>((static_cast<float>(event.getY()) - origin_y_) / row_height));
  }
}

void KMPopListBox::handleRelease(gcn::MouseEvent &event, bool control_held, bool dragged) {
  const int rows = menuHeight();
  const int x = event.getX();
  const int y = event.getY();
  // An open menu is closed by any release, after running the chosen row if the release fell on the
  // menu. open_ is therefore false below until the menu is opened again.
  if (open_) {
    if (event.getSource() == this && x > 0 && x <= POPUP_MENU_WIDTH && y > 0 && y < rows) {
      runPopupAction(this, source_);
      closeMenu();
      if (source_) source_->requestFocus();
    } else {
      closeMenu();
    }
  }
  if (!source_ || source_->getSelected() < 0) return;
  if (event.getButton() != gcn::MouseEvent::RIGHT && !control_held) return;

  if (!open_ && event.getSource() == source_) {
    if (suppress_next_open_) {
      suppress_next_open_ = false;
    } else {
      const int container_x = container_ ? container_->getX() : 0;
      // Undoes the offsets of handlePress, so a right press and release puts the menu back in the
      // same place: origin_y 170 gives 160 again.
      add_menu_area(static_cast<int>(origin_x_) - container_x, static_cast<int>(origin_y_) - 10);
      open_ = true;
    }
  }
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // The borders are excluded here, unlike in inside_menu. A right click without movement leaves
  // the menu open for a later choice; only a drag that ends inside runs the row at once.
  if (origin_x_ < fx && fx < origin_x_ + POPUP_MENU_WIDTH && origin_y_ < fy &&
      fy < origin_y_ + static_cast<float>(rows)) {
    if (open_ && dragged) {
      runPopupAction(this, source_);
      closeMenu();
    }
    return;
  }
  if (x <= 199 && open_) {
    const bool outside = fx < outside_x_ || fx > outside_x_ + POPUP_MENU_WIDTH || fy < outside_y_ ||
                         fy > outside_y_ + static_cast<float>(rows);
    if (outside) {
      closeMenu();
      // Makes the next opening release on the list do nothing but clear this flag, unless a press
      // that gets through handlePress clears it first.
      suppress_next_open_ = true;
    }
  }
}

// ---- actions ----

void run_popup_row(int row, const char *name_in) {
  // Rows count from 0 in the order of popup_action_table, whose ids count from 1, so the table and
  // the cases must change together. A null name is treated as empty.
  char name[POPUP_NAME_MAX + 1];
  n_strncpyz(name, name_in ? name_in : "", sizeof name);
  char echo[POPUP_NAME_MAX + 32];
  auto say = [&](const char *format) {
    // The name is an argument, not part of the format, so a percent sign in it is printed as it
    // stands. The longest echo needs 11 + 255 + 1 = 267 characters and fits the 287 of the buffer.
    snprintf(echo, sizeof echo, format, name);
    chat_echo(echo, MSGTYPE_USER);
  };
  switch (row) {
    case 0: {
      say("whisper %s hi");
      char text[POPUP_NAME_MAX + 8];
      snprintf(text, sizeof text, "%s hi", name);
      console_whisper(text);
      break;
    }
    case 1: say("kick %s"); console_kick(name); break;
    case 2: say("mute %s"); console_mute(name); break;
    case 3: say("unmute %s"); console_unmute(name); break;
    case 4: say("fspec %s"); console_fspec(name); break;
    case 5: say("fenter %s"); console_fenter(name); break;
    case 6: say("nudge up %s"); console_nudgeup(name); break;
    case 7: say("nudge down %s"); console_nudgedown(name); break;
    case 8: say("scramble"); console_scramble(""); break;
    case 9: say("op %s"); console_op(name); break;
    case 10: say("de op %s"); console_deop(name); break;
    case 11: say("spec all %s"); console_specall(name); break;
    case 12: say("fknock %s"); console_fknock(name); break;
    case 13:
      // This row echoes no command; the chat hears of it only when add_buddy returns 2.
      if (add_buddy(name, -1, -1, 0, 0) == 2) chat_echo("Buddy already exist", MSGTYPE_INGAME);
      break;
    case 14: console_stats(name); break;
    default: break;
  }
}

void runPopupAction(KMPopListBox *menu, gcn::ListBox *source) {
  if (!menu || !source) return;
  const int row = menu->getSelected();
  // Drops -1, which the move and drag handlers set once the pointer leaves the menu, as well as
  // the table's end row.
  if (row < 0 || row >= POPUP_ACTIONS) return;
  gcn::ListModel *model = source->getListModel();
  // Takes the bare name from the model, not the drawn text, so describeRow's prefix and "(MC)" or
  // "(afk)" marks never reach a command.
  const std::string name = model ? model->getElementAt(source->getSelected()) : std::string();
  run_popup_row(row, name.c_str());
}
