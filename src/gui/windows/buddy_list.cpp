/*
 * Shows the buddies in a window with buttons to add, remove and join, and refreshes their rows
 * from two sources. The players of the current room are read on opening and after an add or
 * remove; the server browser's rooms are checked at each draw but passed on only when they have
 * changed. Add and Remove work on the name field, which a selection in the list fills, while Join
 * uses the selected row's status as the room. Code that reads or writes entries through pointers
 * holds the buddies' lock while it does so.
 */
#include "gui/windows/buddy_list.h"
#include "gui/windows/file_browser.h"

#include <guichan/actionevent.hpp>
#include <guichan/graphics.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "cosmetics/belts.h"
#include "gui/screens.h"
#include "gui/windows/buddy_presence.h"
#include "net/buddies.h"
#include "net/server_list.h"
#include "script/console/online_commands.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "script/chat/chat.h"
#include "sim/message_types.h"
#include "sim/util.h"

namespace {

constexpr int LIST_WIDTH = 500;
constexpr int LIST_HEIGHT = 600;
constexpr int AREA_HEIGHT = 400;
constexpr int WINDOW_X = 100;
constexpr int WINDOW_Y = 50;
constexpr int TEXT_COLOUR_ROW = 77;  // the colour table's "text"
constexpr float UNSELECTED_ALPHA = 0.7f;
// Left edges of the name, belt, last-seen and status columns, in the order of the texts in draw.
constexpr int COLUMN_X[4] = {0, 120, 260, 380};
constexpr int PLAYER_NAME_SIZE = 512;
const gcn::Color PALE(255, 255, 255, 160);

// Text too long for the buffer is cut and still terminated; null gives an empty text.
void copy_text(char *out, size_t size, const char *text) { snprintf(out, size, "%s", text ? text : ""); }

void say(const char *text) {
  chat_print(text, MSGTYPE_INGAME);
}

}  // namespace

// Seconds since 1970 counted on the local clock, so the value differs from time() by the zone's
// offset.
int local_time_stamp() {
  const time_t t = time(nullptr);
  struct tm local {};
  localtime_r(&t, &local);
  const int64_t year = local.tm_year;
  // Whole years count 365 days and the last three terms add the leap days. For 1 January 2024
  // tm_year is 124: 54 * 365 = 19710 days, plus 55 / 4 = 13, minus 123 / 100 = 1, plus 423 / 400 =
  // 1, gives 19723 days.
  const int64_t stamp = local.tm_sec + 60LL * local.tm_min + 3600LL * local.tm_hour + 86400LL * local.tm_yday +
                        31536000LL * (year - 70) + 86400LL * ((year - 69) / 4) - 86400LL * ((year - 1) / 100) +
                        86400LL * ((year + 299) / 400);
  return static_cast<int>(stamp);
}

// ---- model and list ----

int BuddyListModel::getNumberOfElements() { return buddy_count(); }
std::string BuddyListModel::getElementAt(int i) { return buddy_name(i); }

BuddyClickListBox::BuddyClickListBox(gcn::ListModel *model) : KMClickListBox(model) {}

// Without a row font the base list's height is used; the floor of 1 keeps a row from having no
// height.
unsigned int BuddyClickListBox::getRowHeight() const {
  const int h = row_font_ ? row_font_->getHeight() : static_cast<int>(KMClickListBox::getRowHeight());
  return static_cast<unsigned int>(std::max(h, 1));
}

// Looks up each player of the room among the buddies by the base part of the name, and stops early
// once as many matches are found as there are buddies.
void BuddyClickListBox::updateFromCurrentRoom() {
  if (buddy_count() < 1) return;
  const int people = std::clamp(get_local_state()->num_bouts, 0, BOUT_LIST_SIZE);
  if (people < 1) return;
  const int time_now = now();
  std::unique_lock<std::recursive_mutex> lock = lock_buddies();
  // Counted again under the lock, since the list may have changed after the test at the top.
  const int buddies = buddy_count();
  int found = 0;
  for (int i = 0; i < people && found < buddies; i++) {
    const Bout *bout = get_bout(i);
    if (!bout) continue;
    char clan[PLAYER_NAME_SIZE];
    char base[PLAYER_NAME_SIZE];
    split_player_name(bout->name, sizeof base, clan, base);
    BuddyEntry *e = find_buddy_entry(base);
    if (!e) continue;
    // The text is made from the previous last_seen, so this must come before last_seen is set to
    // now; otherwise both times passed would be equal.
    format_last_seen(e->last_seen, time_now, e->last_seen_text, sizeof e->last_seen_text);
    copy_text(e->belt_text, sizeof e->belt_text, belt_name_for_qi(bout->member.qi));
    e->qi = bout->member.qi;
    e->last_seen = time_now;
    found++;
  }
}

void BuddyClickListBox::updateFromRoomList() {
  if (buddy_count() < 1) return;
  ServerBrowser *browser = global_object<ServerBrowser>(SLOT_SERVER_BROWSER);
  if (!browser) return;
  const int rooms = std::min(browser->entry_count(), SERVER_LIST_MAX);
  if (rooms < 1) return;
  // The room count changes as a fetch opens each room; the last room is whole only
  // once the fetch has ended, so its end counts as a change too.
  const int seen = rooms * 2 + (browser->is_refreshing() ? 1 : 0);
  // Doubling leaves the low bit for the fetch flag, so no two states share a value: 5 rooms give
  // 11 during a fetch and 10 after it.
  if (seen == rooms_seen_) return;
  rooms_seen_ = seen;
  buddy_presence_from_rooms(browser, rooms, now());
}

void BuddyClickListBox::draw(gcn::Graphics *graphics) {
  if (!mListModel) return;
  updateFromRoomList();
  graphics->setColor(getForegroundColor());
  graphics->setFont(getFont());
  if (!row_font_) return;
  const int row_height = static_cast<int>(getRowHeight());
  // Held until the last row is drawn, because the entries' own texts are handed to the font.
  std::unique_lock<std::recursive_mutex> lock = lock_buddies();
  const int elements = mListModel->getNumberOfElements();
  const VisibleRows rows = visible_rows(getY(), graphics->getCurrentClipArea().height, row_height, elements, 2);
  for (int k = 0; k < rows.count; k++) {
    const int i = rows.first + k;
    const BuddyEntry *e = buddy_entry(i);
    if (!e) break;
    // The selected row is opaque; the others get alpha 0.7 * 255, truncated to 178.
    row_font_->setColor(TrueTypeFont::colour_from_table(TEXT_COLOUR_ROW, i == mSelected ? 1.0f : UNSELECTED_ALPHA));
    // Counted from the top of the list, not from the first visible row: at a row height of 20, row
    // 3 is at 60 however far the list is scrolled.
    const int y = i * row_height;
    const char *texts[4] = {e->name, e->belt_text, e->last_seen_text, e->status};
    for (int c = 0; c < 4; c++) row_font_->drawString(graphics, texts[c], COLUMN_X[c], y);
  }
}

// ---- the window ----

BuddyList::BuddyList(gcn::Container *top) : WindowShell(top), row_font_(1), list_(&model_), scroll_(&list_) {
  // draw shows no rows until this font is set.
  list_.setRowFont(&row_font_);
  list_.setSize(LIST_WIDTH, LIST_HEIGHT);
  list_.setSelectionColor(gcn::Color(255, 100, 0, 20));
  list_.setActionEventId("buddyList");
  list_.setFocusable(true);
  list_.addActionListener(this);
  list_.addKeyListener(this);
  list_.addMouseListener(this);

  scroll_.setSize(LIST_WIDTH, AREA_HEIGHT);
  scroll_.setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_NEVER);
  scroll_.setFrameSize(0);
  scroll_.setBackgroundColor(gcn::Color(255, 255, 255, 0));
  scroll_.setForegroundColor(gcn::Color(0, 0, 0, 255));
  scroll_.setBaseColor(gcn::Color(0, 0, 100, 191));
  scroll_.setOpaque(true);

  const char *const captions[4] = {"Add", "Remove", "Join", "Close"};
  for (int i = 0; i < 4; i++) {
    buttons_[i].setCaption(captions[i]);
    buttons_[i].setActionEventId(captions[i]);
    buttons_[i].setBaseColor(PALE);
    buttons_[i].addActionListener(this);
    buttons_[i].adjustSize();
  }
  // The buttons all take the width of "Remove", which is known only after adjustSize.
  const int wide = buttons_[1].getWidth();
  for (int i : {0, 2, 3}) buttons_[i].setWidth(wide);

  name_.adjustSize();
  name_.setWidth(LIST_WIDTH);
  name_.setBaseColor(PALE);
  name_.setText("");

  window_.setCaption("Buddy List (Ctrl+B)");
  window_.setBaseColor(PALE);
  window_.add(&scroll_, 0, 0);
  // Leaves a strip one button high under the list; the name field is placed so that its bottom
  // edge meets the tops of the buttons.
  const int buttons_y = AREA_HEIGHT + buttons_[0].getHeight();
  window_.add(&buttons_[0], 0, buttons_y);
  window_.add(&buttons_[1], 150, buttons_y);
  window_.add(&buttons_[2], 300, buttons_y);
  window_.add(&buttons_[3], LIST_WIDTH - wide, buttons_y);
  window_.add(&name_, 0, buttons_y - name_.getHeight());
  fit_window(window_);
}

// Saves nothing, unlike close. The parent test covers a window that was never opened or is already
// closed.
BuddyList::~BuddyList() {
  if (window_.getParent() == top_) top_->remove(&window_);
}

void BuddyList::open() {
  if (open_) return;
  open_ = true;
  list_.setListModel(&model_);
  // Set after the model, because the library's setListModel drops the selection.
  list_.setSelected(0);
  list_.updateFromCurrentRoom();
  top_->add(&window_, WINDOW_X, WINDOW_Y);
}

void BuddyList::close() {
  // A second close neither saves again nor removes a window that is not there.
  if (!open_) return;
  save_buddies();
  top_->remove(&window_);
  open_ = false;
}

void BuddyList::take_selected_name() {
  const int row = list_.getSelected();
  // With no row selected, or one past the end after a removal, the name field keeps its text.
  if (row >= 0 && row < buddy_count()) name_.setText(buddy_name(row));
}

void BuddyList::addBuddy() {
  const std::string name = name_.getText();
  // A name that is too short is ignored and stays in the field for more typing.
  if (name.size() < BUDDY_NAME_MIN_LENGTH) return;
  if (add_buddy(name.c_str(), -1, -1, 0, 0) == 2) say("Buddy already exist");
  name_.setText("");
  // Fills the new row at once when that player is in the current room.
  list_.updateFromCurrentRoom();
}

void BuddyList::removeBuddy() {
  // The name in the field decides who is removed, even when another row is selected.
  const std::string name = name_.getText();
  if (name.size() < BUDDY_NAME_MIN_LENGTH) return;
  if (remove_buddy(name.c_str(), 0) == 1) say("Buddy does not exist");
  name_.setText("");
  list_.updateFromCurrentRoom();
}

void BuddyList::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "Add") {
    addBuddy();
  } else if (id == "Remove") {
    removeBuddy();
  } else if (id == "Join") {
    if (!open_ || list_.getSelected() < 0) return;
    char room[BUDDY_STATUS_SIZE] = "";
    {
      // The room is copied out under the lock, which ends with this block, so it is not held here
      // while joining.
      std::unique_lock<std::recursive_mutex> lock = lock_buddies();
      if (const BuddyEntry *e = buddy_entry(list_.getSelected())) copy_text(room, sizeof room, e->status);
    }
    // "offline" is where a buddy never seen in a room is: there is no room to join.
    if (!room[0] || strcmp(room, "offline") == 0) return;
    console_join(room);
    close_screen(SCREEN_BUDDIES);
  } else if (id == "Close") {
    close_screen(SCREEN_BUDDIES);
  } else if (id == "buddyList") {
    take_selected_name();
  }
}

// The wheel arrives as a mouse event, not as the "buddyList" action, so the name is taken from the
// selection here too.
void BuddyList::mouseWheelMovedUp(gcn::MouseEvent &) { take_selected_name(); }
void BuddyList::mouseWheelMovedDown(gcn::MouseEvent &) { take_selected_name(); }
