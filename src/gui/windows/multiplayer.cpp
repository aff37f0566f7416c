/*
 * Shows the room browser: a list of rooms, the selected room's facts, filter boxes and buttons
 * that sort, create or join. The rooms come from the shared ServerBrowser object; the list model
 * copies its order, and room_record_for_row() turns a row of that order into a record in record_.
 * The constructor makes the widgets, open() lays them out again for the current screen size, and
 * refreshRoomInfo() renews the records and the facts while the window is open. Filters and sort
 * buttons change only the ServerBrowser, so their effect reaches the list through the next order
 * copy.
 */
#include "gui/windows/multiplayer.h"

#include <guichan/actionevent.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/gui_colours.h"
#include "gui/screens.h"
#include "net/user_list.h"
#include "options/options.h"
#include "script/console/online_commands.h"
#include "sim/global_objects.h"

namespace {

constexpr int TITLE_FONT_SLOT = 2;
constexpr int SIDE_WIDTH = 185;  // the player list and the info box
constexpr int COLUMN_BUTTONS_Y = 60;
constexpr int WIDE_BUTTON_WIDTH = 80;
// The x positions of the four filter boxes, in the order of the constructor's filters table.
const int kFilterX[4] = {0, 150, 350, 500};

// The window's layout scales; the browser is laid out at 1:1.
constexpr float SX = 1.0f;
constexpr float SY = 1.0f;

// The compiled-in "width" and "height": the table's last three rows are placed from
// them once, before default.cfg or the command line change the options. The option
// table is constant data, so it already holds them when this file is initialised.
const int kStartWidth = option_value(OPTION_WIDTH);
const int kStartHeight = option_value(OPTION_HEIGHT);

// Both branches agree at 720, where 720 - 281 = 439. At 1024 the width counts as 960, so the
// buttons start at 679, 779 and 879, and the last one, 80 wide, ends at 959. The button table
// below uses this while it is initialised, so the constants must stay above it.
int wide_button_x(int offset_at_720, int from_right) {
  return kStartWidth <= 720 ? offset_at_720 : std::min(kStartWidth, 960) - from_right;
}
const int kWideButtonY = kStartHeight >= 320 ? kStartHeight - 120 : 200;

ServerBrowser *browser() { return global_object<ServerBrowser>(SLOT_SERVER_BROWSER); }

// Appends text to out (size bytes, len of them in use), cut to the room left.
void append(char *out, int size, int *len, const char *text) {
  // len never passes size - 1, the place of the terminator, so a full buffer takes nothing more.
  if (*len >= size - 1) return;
  // snprintf returns the length it wanted, not what it wrote, hence the limit on the next line.
  // With size 10 and 6 bytes in use, a text of 6 leaves 3 written and len at 9, not 12.
  const int n = snprintf(out + *len, static_cast<size_t>(size - *len), "%s", text);
  *len = std::min(size - 1, *len + std::max(n, 0));
}

int room_area_height(int h) { return h < 320 ? 100 : h - 220; }

// The player list and the info box stand one above the other, and their heights always add up to
// room_area_height(): for h 768, 398 + 150 = 548; for h 400, 90 + 90 = 180; below 320, 50 + 50 =
// 100. A change to one of the three functions needs the others changed too.
int player_area_height(int h) {
  if (h < 320) return 50;
  if (h < 522) return h - ((h - 220) / 2 + 220);
  return h - 370;
}

int info_height(int h) {
  if (h > 521) return 150;
  if (h < 320) return 50;
  return (h - 220) / 2;
}

}  // namespace

// clang-format off
const RoomBrowserButton room_browser_buttons[ROOM_BROWSER_BUTTONS] = {
  {"#+",       1,   COLUMN_BUTTONS_Y, 0},
  {"Desc",     40,  COLUMN_BUTTONS_Y, 1},
  {"Room",     250, COLUMN_BUTTONS_Y, 4},
  {"Mod",      380, COLUMN_BUTTONS_Y, 2},
  {"Players",  520, COLUMN_BUTTONS_Y, 3},
  {"Min Belt", 590, COLUMN_BUTTONS_Y, 5},
  {"Max Belt", 665, COLUMN_BUTTONS_Y, 6},
  {"Close",    wide_button_x(439, 281), kWideButtonY, -1},
  {"Create",   wide_button_x(539, 181), kWideButtonY, -1},
  {"Connect",  wide_button_x(639, 81),  kWideButtonY, -1},
};
// clang-format on

void format_room_facts(const ServerListRecord &room, char *out, int size) {
  // Writes one fact per line, leaving out those that do not apply. The text is emptied first, so
  // the result is a terminated string even when it is cut short.
  if (!out || size < 1) return;
  out[0] = '\0';
  int len = 0;
  char piece[SERVER_TEXT_SIZE + 2];
  // The precision bounds how far the name is read, so a name that fills its array without a
  // terminator does not run on into the next field.
  snprintf(piece, sizeof piece, "%.*s\n", SERVER_TEXT_SIZE - 1, room.room_name);
  append(out, size, &len, piece);
  if (room.rules.mod[0]) {
    char mod[sizeof room.rules.mod + 2];
    snprintf(mod, sizeof mod, "%.*s\n", static_cast<int>(sizeof room.rules.mod) - 1, room.rules.mod);
    append(out, size, &len, mod);
  }
  if (room.tournament > 0) append(out, size, &len, "Tournament in Progress\n");
  if (room.password > 0) append(out, size, &len, "Password Needed\n");
  const struct {
    const char *format;
    int value;
  } numbers[] = {
      {"Entry Fee: %i\n", room.entry_fee},
      {"Total Kc Betted: %i\n", room.total_bets},
      {"Minimum Bet: %i\n", room.min_bet},
      {"Buddies Inside: %i\n", room.buddies},
  };
  for (const auto &n : numbers) {
    // Zero and negative values mean there is nothing to report, so the line is left out.
    if (n.value <= 0) continue;
    char line[64];
    snprintf(line, sizeof line, n.format, n.value);
    append(out, size, &len, line);
  }
}

// ---- models ----

MultiplayerListModel::MultiplayerListModel() {
  // Until the first snapshot the model holds no rows, and -1 in each slot points to no room.
  std::fill(std::begin(copy_.slots), std::end(copy_.slots), -1);
  copy_.count = 0;
}

// Counting also renews copy_, so a row number belongs to the latest count. Without a browser
// object the answer is 0 and the copy stays as it was.
int MultiplayerListModel::getNumberOfElements() {
  ServerBrowser *b = browser();
  if (!b) return 0;
  // The browser's reader copy changes only when its try-lock succeeds; a busy
  // worker leaves the previous order and its count together.
  copy_ = b->order_snapshot();
  // The count is used to walk a fixed array of slots, so it is kept between 0 and SERVER_LIST_MAX.
  copy_.count = std::clamp(copy_.count, 0, SERVER_LIST_MAX);
  return copy_.count;
}

namespace {
UserList *first_tab_users() {
  UserList *lists = global_object<UserList>(SLOT_TAB_USERS);
  return lists ? &lists[0] : nullptr;
}
}  // namespace

int PlayerListModel::getNumberOfElements() {
  const UserList *list = first_tab_users();
  return list ? list->name_count() : 0;
}

std::string PlayerListModel::getElementAt(int i) {
  const UserList *list = first_tab_users();
  // The index is checked against the array's capacity, not the current count; a missing list or a
  // bad index gives an empty string.
  if (!list || i < 0 || i >= USER_LIST_NAMES) return std::string();
  // strnlen stops at USER_NAME_SIZE, so a name that fills its array needs no terminator.
  return std::string(list->names[i], strnlen(list->names[i], USER_NAME_SIZE));
}

// The library's list box divides the mouse's y by the row height, so a height of 0 must not reach
// it.
unsigned int PlayerNamesBox::getRowHeight() const { return std::max(gcn::ListBox::getRowHeight(), 1u); }

// ---- the window ----

Multiplayer::Multiplayer(gcn::Container *top)
    : WindowShell(top),
      title_font_(TITLE_FONT_SLOT),
      player_model_(&room_list_, &order_model_),
      player_list_(&player_model_),
      room_area_(&room_list_),
      player_area_(&player_list_),
      record_(std::make_unique<ServerListRecord>()) {
  const int w = option_value(OPTION_WIDTH);
  const int h = option_value(OPTION_HEIGHT);

  room_list_.setActionEventId("multiplayer");
  room_list_.addActionListener(this);
  room_list_.addKeyListener(this);
  room_list_.setBaseColor(GUI_SHADE);
  room_list_.setListModel(&order_model_);

  player_list_.setActionEventId("playerlist");
  player_list_.setSize(SIDE_WIDTH, h < 320 ? 300 : h - 20);
  player_list_.setBaseColor(gcn::Color(0, 150, 200, 50));
  player_list_.addActionListener(this);
  player_list_.addKeyListener(this);

  for (KMScrollArea *area : {&room_area_, &player_area_}) {
    area->setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_ALWAYS);
    area->setFrameSize(1);
    area->setOpaque(true);
  }

  for (int i = 0; i < ROOM_BROWSER_BUTTONS; i++) {
    const RoomBrowserButton &row = room_browser_buttons[i];
    gcn::Button &b = buttons_[i];
    b.setCaption(row.label);
    // The label is both caption and event id: button() searches by the first and action() by the
    // second, so renaming a button in the table means changing both.
    b.setActionEventId(row.label);
    b.addActionListener(this);
    b.adjustSize();
    // A negative column marks Close, Create and Connect, which get one common width; the sort
    // buttons keep the width of their caption.
    if (row.column < 0) b.setWidth(WIDE_BUTTON_WIDTH);
    b.setBaseColor(GUI_HIGHLIGHT);
  }

  title_.setCaption("Multiplayer");
  title_.setFont(&title_font_);
  title_.adjustSize();

  info_box_.setSize(SIDE_WIDTH, info_height(h));
  info_box_.setBaseColor(GUI_SHADE);
  info_box_.setFrameSize(1);
  info_box_.setEditable(false);
  info_box_.setEnabled(false);

  const struct {
    gcn::CheckBox *box;
    const char *caption;
    const char *id;
    bool ticked;
  } filters[] = {
      {&belt_box_, "Belt Restriction", "showAllBelt", true},
      {&password_box_, "Hide Password Servers", "showAllPassword", false},
      {&official_box_, "Official Servers", "showAllOfficial", false},
      {&tourney_box_, "Live Tournaments", "showAllTourney", false},
  };
  for (const auto &f : filters) {
    f.box->setCaption(f.caption);
    f.box->setActionEventId(f.id);
    f.box->setSelected(f.ticked);
    f.box->adjustSize();
    f.box->addActionListener(this);
    f.box->addKeyListener(this);
  }

  container_.setActionEventId("windows");
  container_.setBaseColor(gcn::Color(255, 255, 255, 191));
  container_.setFont(&title_font_);
  container_.setOpaque(false);

  // The right-hand column begins 9 pixels after the room list: 730 on a screen 800 wide, 750 at
  // 940 and 770 from 961 on. open() picks the list's width by the same limits, so the two must
  // change together.
  const int x1 = w < 921 ? 730 : w < 961 ? w - 190 : 770;
  container_.add(&title_, 0, static_cast<int>(20 * SY));
  // A pixel in: the list's frame stays within the browser.
  container_.add(&room_area_, 1, static_cast<int>(90 * SY));
  container_.add(&player_area_, x1, static_cast<int>(90 * SY));
  // The info box starts on top of the player list; open() moves it below once that list has its
  // height.
  container_.add(&info_box_, x1, static_cast<int>(90 * SY));
  for (int i = 0; i < 4; i++) container_.add(filters[i].box, kFilterX[i], h < 320 ? 200 : h - 120);
  for (int i = 0; i < ROOM_BROWSER_BUTTONS; i++) {
    container_.add(&buttons_[i], static_cast<int>(static_cast<float>(room_browser_buttons[i].x) * SX),
                   static_cast<int>(static_cast<float>(room_browser_buttons[i].y) * SY));
  }
}

Multiplayer::~Multiplayer() {
  // The container is a member, so it must leave the top container before it is destroyed.
  if (container_.getParent() == top_) top_->remove(&container_);
}

gcn::Button *Multiplayer::button(const std::string &label) {
  for (gcn::Button &b : buttons_) {
    if (b.getCaption() == label) return &b;
  }
  // open() uses the results for "Close", "Create" and "Connect" without checking them, so these
  // three labels must stay in the table.
  return nullptr;
}

void Multiplayer::open() {
  if (open_) return;
  const int w = option_value(OPTION_WIDTH);
  const int h = option_value(OPTION_HEIGHT);
  // The browser is never narrower than 720 nor wider than 960, whatever the screen.
  const int span = std::clamp(w, 720, 960);

  room_list_.setWidth(static_cast<int>(static_cast<float>(span) * SX) - 10);
  // The height is the screen's less 20: the container is added at y 10, which leaves 10 pixels
  // above and below.
  container_.setDimension(gcn::Rectangle(0, 0, static_cast<int>(static_cast<float>(span) * SX),
                                         static_cast<int>(static_cast<float>(h < 320 ? 300 : h - 20) * SY)));

  const int room_width = w < 921 ? 720 : w < 961 ? w - 200 : 760;
  room_area_.setSize(room_width, room_area_height(h));
  player_area_.setSize(SIDE_WIDTH, player_area_height(h));
  room_area_.setContent(&room_list_);
  player_area_.setContent(&player_list_);

  const int filter_y = h < 320 ? 200 : h - 120;
  for (gcn::CheckBox *box : {&belt_box_, &password_box_, &official_box_, &tourney_box_}) box->setY(filter_y);
  // For h 768 the player list ends at 90 + 398 = 488, and the info box below it at 638, level with
  // the end of the room list.
  info_box_.setY(player_area_.getY() + player_area_.getHeight());

  int x = 0;
  gcn::Button *wide[3] = {button("Close"), button("Create"), button("Connect")};
  if (w > 959) {
    for (gcn::Button *b : wide) b->setY(h < 320 ? 200 : h - 120);
    // Screens of 960 and wider centre the container: at 1280 wide, x is 640 - 480 = 160. The wide
    // buttons keep their x from the table and only their y is set.
    x = static_cast<int>(0.5 * w - 0.5 * container_.getWidth());
  } else {
    for (int i = 0; i < 3; i++) {
      // On narrower screens the three buttons stand at x 1, 101 and 201, 20 pixels below the
      // filter row.
      wide[i]->setPosition(1 + 100 * i, h < 320 ? 220 : h - 100);
    }
  }

  room_list_.setModel(&order_model_);
  player_list_.setListModel(&player_model_);
  top_->add(&container_, x, 10);
  open_ = true;
}

void Multiplayer::close() {
  if (!open_) return;
  top_->remove(&container_);
  open_ = false;
}

void Multiplayer::refreshRoomInfo() {
  note_shell_call("Multiplayer::refreshRoomInfo");  // the manager's per-frame calls, for tests
  if (!open_) return;
  // A list with nothing selected gets its first row, so that there is a room to describe.
  if (room_list_.getSelected() < 0) room_list_.setSelected(0);
  const int rooms = order_model_.getNumberOfElements();
  if (rooms < 1) return;
  // Every visible row's snapshot, so that each follows the worker's changes.
  for (int row = 0; row < rooms; row++) room_record_for_row(&order_model_, row, record_.get());

  const int h = option_value(OPTION_HEIGHT);
  char facts[ROOM_FACTS_SIZE] = "";
  // The loop above leaves the last row's record in record_, so the selected one is read again. If
  // the row maps to no room, facts stays empty and the box is cleared.
  if (room_record_for_row(&order_model_, room_list_.getSelected(), record_.get())) {
    format_room_facts(*record_, facts, sizeof facts);
  }
  info_box_.setText(facts);
  info_box_.setSize(SIDE_WIDTH, info_height(h));
}

// Reads the record afresh instead of relying on record_, which holds whichever row was read last.
void Multiplayer::joinSelected() {
  const int row = room_list_.getSelected();
  if (row < 0) return;
  char name[ROOM_JOIN_NAME_SIZE] = "";
  if (room_record_for_row(&order_model_, row, record_.get())) {
    snprintf(name, sizeof name, "%.*s", SERVER_TEXT_SIZE - 1, record_->room_name);
  }
  // A row that maps to no room has no name to join: the lobby would be asked for a
  // room called "".
  if (name[0]) console_join(name);
}

void Multiplayer::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  ServerBrowser *b = browser();
  if (id == "multiplayer") {
    // A single click only moves the selection; refreshRoomInfo() then shows that room's facts.
    if (!room_list_.isDoubleClicked()) return;
    joinSelected();
    screen_leave(SCREEN_ROOM_BROWSER);
  } else if (id == "Connect") {
    joinSelected();
    screen_leave(SCREEN_ROOM_BROWSER);
  } else if (id == "Close") {
    screen_leave(SCREEN_ROOM_BROWSER);
  } else if (id == "Create") {
    open_screen(SCREEN_CREATE_ROOM);
  } else if (id == "showAllBelt") {
    // Ticked shows every room: the filter the box names is off while it is ticked.
    if (b) b->set_show_all_belts(belt_box_.isSelected());
  } else if (id == "showAllPassword") {
    // The browser object may be absent; the box then changes on screen and nothing else happens.
    if (b) b->set_hide_password(password_box_.isSelected());
  } else if (id == "showAllOfficial") {
    if (b) b->set_official_only(official_box_.isSelected());
  } else if (id == "showAllTourney") {
    if (b) b->set_tourney_only(tourney_box_.isSelected());
  } else {
    for (const RoomBrowserButton &row : room_browser_buttons) {
      // The column test keeps the three wide buttons out of the sorting; an id that matches no row
      // is ignored.
      if (row.column >= 0 && id == row.label) {
        if (b) b->toggle_sort_column(row.column);
        return;
      }
    }
  }
}
