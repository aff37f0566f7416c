/*
 * Runs a small form that asks the lobby for a named room and holds the remaining settings until
 * they can be sent. The window opens in a compact form with the name only; "option" unfolds the
 * other rows, and action() routes each button. The belt limits live as two indices, where 0 means
 * unset, and the belt fields merely show them. create() joins the room, marks it as requested and
 * closes the window without emptying the rows. sendRoomSettings() later reads those rows, passes
 * them through room_setting_lines and empties them.
 */
#include "gui/windows/create_room.h"
#include "gui/windows/file_browser.h"

#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cosmetics/belts.h"
#include "gui/gui_colours.h"
#include "gui/screens.h"
#include "net/services.h"
#include "options/options.h"
#include "script/console/online_commands.h"
#include "sim/number_lists.h"

namespace {

constexpr int FIELD_X = 160;
constexpr int FIELD_WIDTH = 120;
// Row r has its label at y 10 + 30 * r and its field at 12 + 30 * r, so the last row's field, r =
// 5, starts at 162, above the buttons at 200.
constexpr int ROW_STEP = 30;
constexpr int COMPACT_BUTTONS_Y = 50;
constexpr int EXPANDED_BUTTONS_Y = 200;
constexpr int WINDOW_Y = 200;
const gcn::Color WHITE(255, 255, 255, 255);
const gcn::Color FIELD_BACK(24, 24, 24, 255);

// Indexed by CreateRoomRow, so the captions must stay in that enum's order.
const char *const kRowCaptions[CREATE_ROOM_ROWS] = {"Room Name:", "Password:", "Max Player:",
                                                    "Min Belt:",  "Max Belt:", "Desc:"};

// The text up to its first CR or LF: a line break would start a second server line.
std::string first_line(const std::string &text) { return text.substr(0, text.find_first_of("\r\n")); }

// "key value\n" in at most 255 bytes: the value is cut, the line feed kept.
std::string setting_line(const char *key, const std::string &value) {
  std::string line = std::string(key) + " " + value;
  // Two of the 256 bytes are reserved, one for the line feed and one for the terminator, so key,
  // space and value together keep at most 254.
  if (line.size() > ROOM_SETTING_LINE_SIZE - 2) line.resize(ROOM_SETTING_LINE_SIZE - 2);
  return line + "\n";
}

}  // namespace

int create_room_belt_row(int index) { return CREATE_ROOM_BELTS - index; }

std::vector<std::string> room_setting_lines(const std::string &password, const std::string &max_players,
                                            int min_belt, int max_belt, const std::string &description) {
  std::vector<std::string> lines;
  // The emptiness test comes after the cut, so a text that starts with a line break counts as not
  // given.
  const std::string pass = first_line(password);
  if (!pass.empty()) lines.push_back(setting_line("passwd", pass));
  if (!max_players.empty()) {
    // Any non-empty text sends a line: "12abc" gives "maxclients 12", and a text without a leading
    // number gives "maxclients 0".
    lines.push_back(setting_line("maxclients", std::to_string(leading_int(max_players.c_str()))));
  }
  // The range test drops the unset index 0 and keeps the table row within 0..20.
  if (min_belt >= 1 && min_belt <= CREATE_ROOM_BELTS) {
    const int threshold = belt_qi_threshold(create_room_belt_row(min_belt));
    // "White" admits everyone: there is no lower bound to send.
    if (threshold > 0) lines.push_back(setting_line("minbelt", std::to_string(threshold)));
  }
  // "White" as the highest belt bounds nothing either, and "Elite" has no higher
  // belt whose threshold could bound it: neither sends a "maxbelt" line.
  if (max_belt >= 1 && max_belt < CREATE_ROOM_BELTS) {
    const int threshold = belt_qi_threshold(create_room_belt_row(max_belt));
    // Rows run from the highest belt down, so the next higher belt is one row less. Index 20 is
    // row 1 and its neighbour row 0; index 21 would need row -1, hence the strict test above. If
    // the next belt began at 100, the line would carry 99.
    const int next = belt_qi_threshold(create_room_belt_row(max_belt) - 1);
    if (threshold > 0) lines.push_back(setting_line("maxbelt", std::to_string(next - 1)));
  }
  const std::string desc = first_line(description);
  if (!desc.empty()) lines.push_back(setting_line("desc", desc));
  return lines;
}

CreateRoom::CreateRoom(gcn::Container *top)
    : WindowShell(top), font_(1), big_font_(2), password_font_(1) {
  for (TrueTypeFont *f : {&font_, &big_font_, &password_font_}) f->setColor(WHITE);
  password_font_.setPassword(true);

  auto button = [this](gcn::Button &b, const char *caption, const char *id) {
    b.setCaption(caption);
    b.setActionEventId(id);
    b.setFont(&big_font_);
    // The size is taken from caption and font, so both must be set before this.
    b.adjustSize();
    b.setBaseColor(GUI_DARK_RED);
    b.addActionListener(this);
  };
  button(cancel_, "cancel", "cancel");
  button(create_, "create", "create");
  button(option_, "option", "option");
  const char *const belt_captions[4] = {"+", "-", "+", "-"};
  const char *const belt_ids[4] = {"min+", "min-", "max+", "max-"};
  for (int i = 0; i < 4; i++) button(belt_buttons_[i], belt_captions[i], belt_ids[i]);

  for (int row = 0; row < CREATE_ROOM_ROWS; row++) {
    gcn::Label &l = labels_[row];
    l.setCaption(kRowCaptions[row]);
    l.setFont(&big_font_);
    l.adjustSize();
    TextInputField &f = fields_[row];
    f.setFont(&font_);
    f.adjustSize();
    f.setWidth(FIELD_WIDTH);
    f.setBackgroundColor(FIELD_BACK);
    f.setForegroundColor(WHITE);
  }
  // Replaces the plain font the loop gave to every field.
  fields_[ROW_PASSWORD].setFont(&password_font_);
  fields_[ROW_MIN_BELT].setEnabled(false);
  fields_[ROW_MAX_BELT].setEnabled(false);
  // The belt buttons are squares as high as a field, so the height is read after the fields were
  // adjusted to their font.
  const int side = fields_[ROW_MIN_BELT].getHeight();
  for (gcn::Button &b : belt_buttons_) b.setSize(side, side);

  window_.setCaption("Create Room");
  window_.setFont(&big_font_);
  window_.setTitleBarHeight(30);
  window_.setBaseColor(gcn::Color(172, 0, 0, 250));
  window_.add(&labels_[ROW_NAME], 0, 10);
  window_.add(&cancel_);
  window_.add(&create_);
  window_.add(&option_);
  // The room-name field is part of the compact window too: sized with it, so the
  // field's right end is not cut off by the window's edge.
  window_.add(&fields_[ROW_NAME], FIELD_X, 12);
  // The buttons need their places before the window is fitted around them. The option rows are
  // added only afterwards, so they don't count in this fit.
  compact();
  fit_window(window_);

  for (int row = 1; row < CREATE_ROOM_ROWS; row++) {
    window_.add(&labels_[row], 0, 10 + ROW_STEP * row);
    window_.add(&fields_[row], FIELD_X, 12 + ROW_STEP * row);
  }
  const int right = FIELD_X + FIELD_WIDTH;
  const int left = FIELD_X - belt_buttons_[1].getWidth();
  window_.add(&belt_buttons_[0], right, fields_[ROW_MIN_BELT].getY());
  window_.add(&belt_buttons_[1], left, fields_[ROW_MIN_BELT].getY());
  window_.add(&belt_buttons_[2], right, fields_[ROW_MAX_BELT].getY());
  window_.add(&belt_buttons_[3], left, fields_[ROW_MAX_BELT].getY());
  // The rows and belt buttons just added are visible until this second call hides them.
  compact();
}

CreateRoom::~CreateRoom() {
  // Asks the parent, not open_, so the window is removed only while it really is a child of top_.
  if (window_.getParent() == top_) top_->remove(&window_);
}

// "cancel", "create" and "option" at y, the option button left of "cancel".
static void place_buttons(gcn::Button &cancel, gcn::Button &create, gcn::Button &option, int y) {
  // Right-aligned at x 190, leaving 30 pixels before "create" at 220. With "cancel" 60 wide and
  // "option" 50 wide they start at 130 and 50.
  cancel.setPosition(190 - cancel.getWidth(), y);
  create.setPosition(220, y);
  option.setPosition(cancel.getX() - option.getWidth() - 30, y);
}

void CreateRoom::compact() {
  place_buttons(cancel_, create_, option_, COMPACT_BUTTONS_Y);
  option_.setVisible(true);
  // Starts at 1 because the name row stays visible in both forms.
  for (int row = 1; row < CREATE_ROOM_ROWS; row++) {
    labels_[row].setVisible(false);
    fields_[row].setVisible(false);
  }
  for (gcn::Button &b : belt_buttons_) b.setVisible(false);
  window_.setHeight(CREATE_ROOM_COMPACT_HEIGHT);
}

void CreateRoom::expand() {
  for (int row = 1; row < CREATE_ROOM_ROWS; row++) {
    labels_[row].setVisible(true);
    fields_[row].setVisible(true);
  }
  for (gcn::Button &b : belt_buttons_) b.setVisible(true);
  place_buttons(cancel_, create_, option_, EXPANDED_BUTTONS_Y);
  option_.setVisible(false);
  // Comes last, once the rows are shown and the buttons moved down, so that the fit sees the final
  // layout.
  fit_window(window_);
}

void CreateRoom::clear_options() {
  for (int row = 1; row < CREATE_ROOM_ROWS; row++) fields_[row].setText("");
  // The indices are reset together with the texts, because the belt fields only display them.
  min_belt_ = 0;
  max_belt_ = 0;
}

void CreateRoom::open() {
  if (open_) return;
  open_ = true;
  const double w = option_value(OPTION_WIDTH);
  top_->add(&window_, static_cast<int>(std::trunc(w / 2 - window_.getWidth() / 2.0)), WINDOW_Y);
  clear_options();
}

void CreateRoom::close() {
  if (!open_) return;
  open_ = false;
  if (!requested_) clear_options();
  compact();
  top_->remove(&window_);
}

void CreateRoom::show_belt(int row, int index) {
  // Expects an index already limited to 0..21: 22 would turn into row -1.
  fields_[row].setText(index > 0 ? belt_name_for_qi(belt_qi_threshold(create_room_belt_row(index))) : "");
}

void CreateRoom::update_lowest() {
  if (min_belt_ < 1) {
    min_belt_ = 0;
  } else if (min_belt_ > CREATE_ROOM_BELTS) {
    min_belt_ = CREATE_ROOM_BELTS;
  } else if (max_belt_ != 0 && min_belt_ > max_belt_) {
    // The lowest belt stops at the highest: with both at 5, "min+" makes 6 and this brings it back
    // to 5. A highest of 0 is unset and limits nothing.
    min_belt_ = max_belt_;
  }
  show_belt(ROW_MIN_BELT, min_belt_);
}

void CreateRoom::update_highest() {
  if (max_belt_ < 1) {
    max_belt_ = 0;
  } else if (max_belt_ > CREATE_ROOM_BELTS) {
    max_belt_ = CREATE_ROOM_BELTS;
  } else if (min_belt_ != 0 && max_belt_ < min_belt_) {
    // With the lowest at 10 and the highest unset, the first "max+" makes 1, which is raised to 10
    // here.
    max_belt_ = min_belt_;
  }
  show_belt(ROW_MAX_BELT, max_belt_);
}

void CreateRoom::create() {
  const std::string &name = fields_[ROW_NAME].getText();
  // A refused name leaves the window open and asks for no room.
  if (name.empty() || name == " ") return;
  char room[ROOM_JOIN_NAME_SIZE];
  // A longer name is cut to fit the buffer, terminator included.
  snprintf(room, sizeof room, "%s", name.c_str());
  console_join(room);
  // Never cleared: the settings must outlive the closing below until they are sent.
  requested_ = true;
  // Must follow the flag above, since close() empties the option rows while no room is requested.
  close();
  screen_leave(SCREEN_ROOM_BROWSER);
  screen_leave(SCREEN_MAIN_MENU);
}

void CreateRoom::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "cancel") {
    close();
  } else if (id == "create") {
    create();
  } else if (id == "option") {
    expand();
  } else if (id == "min+" || id == "min-") {
    // The step may leave the range for a moment, at -1 or 22; the update that follows corrects it
    // before the belt is shown.
    min_belt_ += id == "min+" ? 1 : -1;
    update_lowest();
  } else if (id == "max+" || id == "max-") {
    max_belt_ += id == "max+" ? 1 : -1;
    update_highest();
  }
}

void CreateRoom::sendRoomSettings() {
  if (!requested_) return;
  const std::vector<std::string> lines =
      room_setting_lines(fields_[ROW_PASSWORD].getText(), fields_[ROW_MAX_PLAYERS].getText(), min_belt_,
                         max_belt_, fields_[ROW_DESCRIPTION].getText());
  // Nothing is retried: without a connection net_send_line refuses each line.
  for (const std::string &line : lines) net_send_line(line.c_str());
  // With the rows empty and both belts 0, another call builds no lines until new values are
  // entered, although requested_ stays set.
  clear_options();
}
