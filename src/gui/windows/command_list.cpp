/*
 * Shows the room and console commands in a list that narrows as a name is typed, and runs the
 * chosen one. The model collects the names once, and setFilter rebuilds its sorted array through
 * filter_command_names whenever a key is released in the command field. Choosing a row copies its
 * name into that field; Execute joins it with the parameter and passes the line to the console.
 * The field's text, not the selected row, decides what runs.
 */
#include "gui/windows/command_list.h"
#include "gui/windows/file_browser.h"

#include <guichan/actionevent.hpp>
#include <guichan/graphics.hpp>
#include <guichan/widgets/container.hpp>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/screens.h"
#include "script/console/console.h"

// clang-format off
const RoomCommand room_command_table[ROOM_COMMAND_COUNT + 1] = {
  {"setowner"}, {"owner"}, {"bets"}, {"earnings"}, {"bet"}, {"maxrake"}, {"minbet"},
  {"betframes"}, {"autobet"}, {"cancelbets"}, {"status"}, {"hotseat"}, {"fuke"}, {"ban"},
  {"specall"}, {"permspec"}, {"muteall"}, {"unmuteall"}, {"mute"}, {"duel"}, {"hush"},
  {"scramble"}, {"nudgeup"}, {"nudgedown"}, {"nudge"}, {"fspec"}, {"fenter"}, {"fknock"},
  {"lockdown"}, {"knockout"}, {"pause"}, {"unpause"}, {"enterfee"}, {"afkpenalty"},
  {"knockoutinterval"}, {"knockoutprize"}, {"tourneystats"}, {"tourneystatus"},
  {"decapprize"}, {"dismemberprize"}, {"house"}, {"op"}, {"deop"}, {"passwd"}, {"whowas"},
  {"rules"}, {"broadcast"}, {"stats"}, {"minbelt"}, {"maxbelt"}, {"queuejump"},
  {"maxclients"}, {"motd"}, {"desc"}, {"ranking"}, {"vip"}, {"nameopener"},
  {nullptr},
};
// clang-format on

namespace {

constexpr int FONT_SLOT = 1;
constexpr int LIST_WIDTH = 300;
constexpr int LIST_HEIGHT = 600;
constexpr int AREA_HEIGHT = 400;
constexpr int FIELD_WIDTH = 150;
constexpr int WINDOW_X = 100;
constexpr int WINDOW_Y = 50;
constexpr int LINE_SIZE = 1024;
// The common text colour of the colour table ("text").
constexpr int TEXT_COLOUR_ROW = 77;
constexpr float UNSELECTED_ALPHA = 0.7f;

// Doubles as the mark for "no parameter": Execute, the focus handler and the row change use this
// exact text, so it has to stay one shared constant.
constexpr const char *PARAM_HINT = "Parameters Here";
const gcn::Color FIELD_COLOUR(255, 255, 255, 160);

// The console rows that the list never shows: the chat command and the web verbs.
bool hidden_console_name(const char *name) {
  return strcasecmp(name, "chat") == 0 || strcasecmp(name, "GET") == 0 || strcasecmp(name, "POST") == 0;
}

// Compares two fixed-size slots of the item array, ignoring case, as qsort requires.
int compare_names(const void *a, const void *b) {
  return strncasecmp(static_cast<const char *>(a), static_cast<const char *>(b), COMMAND_NAME_SIZE);
}

}  // namespace

CommandNameCounts filter_command_names(const std::vector<const char *> &first,
                                       const std::vector<const char *> &second, const char *prefix,
                                       char (*items)[COMMAND_NAME_SIZE], int capacity) {
  // The prefix length is bounded by the slot size; a length of 0 makes the comparison accept every
  // name.
  const size_t n = strnlen(prefix, COMMAND_NAME_SIZE);
  int count = 0;
  auto keep = [&](const std::vector<const char *> &names) {
    int kept = 0;
    for (const char *name : names) {
      // The capacity is shared, and the first list is taken before the second, so on overflow the
      // second list's names are the ones left out.
      if (count >= capacity) break;
      if (strncasecmp(name, prefix, n) != 0) continue;
      snprintf(items[count++], COMMAND_NAME_SIZE, "%s", name);
      kept++;
    }
    return kept;
  };
  CommandNameCounts counts{};
  counts.first = keep(first);
  counts.second = keep(second);
  // Sorting mixes both lists, so the two counts give totals and do not mark where one group ends
  // in items.
  qsort(items, static_cast<size_t>(count), COMMAND_NAME_SIZE, compare_names);
  return counts;
}

// ---- the model ----

CommandListModel::CommandListModel() {
  // Pointers into the command tables are stored, not copies, so the tables must outlive the model.
  // The null name ends each table.
  for (const RoomCommand *row = room_command_table; row->name; row++) room_names_.push_back(row->name);
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if (!hidden_console_name(row->name)) console_names_.push_back(row->name);
  }
  setFilter("");
}

int CommandListModel::getNumberOfElements() { return room_count_ + console_count_; }

std::string CommandListModel::getElementAt(int i) {
  // Out-of-range rows, including -1 for no selection, give an empty text rather than a read
  // outside items_.
  if (i < 0 || i >= getNumberOfElements()) return "";
  return items_[i];
}

void CommandListModel::setFilter(const std::string &prefix) {
  snprintf(filter_, sizeof filter_, "%s", prefix.c_str());
  const CommandNameCounts counts =
      filter_command_names(room_names_, console_names_, filter_, items_, COMMAND_LIST_SLOTS);
  // The sum of the two counts is the number of valid slots in items_, so both must be updated
  // together with the array.
  room_count_ = counts.first;
  console_count_ = counts.second;
}

// ---- the list box ----

CommandClickListBox::CommandClickListBox(gcn::ListModel *model, TrueTypeFont *font)
    : KMClickListBox(model), font_(font) {
  setFont(font);
}

unsigned int CommandClickListBox::getRowHeight() const {
  // At least 1, because the row height is used as a divisor when a click is turned into a row.
  return static_cast<unsigned int>(std::max(font_->getHeight(), 1));
}

void CommandClickListBox::draw(gcn::Graphics *graphics) {
  if (!mListModel) return;
  const int row_height = static_cast<int>(getRowHeight());
  const int elements = mListModel->getNumberOfElements();
  // Draws just the rows in view, worked out from the list's position inside the scroll area and
  // the clip height.
  const VisibleRows rows =
      visible_rows(getY(), graphics->getCurrentClipArea().height, row_height, elements, 2);
  for (int k = 0; k < rows.count; k++) {
    const int i = rows.first + k;
    if (i >= elements) break;
    // The font is shared by the rows, so the colour is set again before each one: full alpha for
    // the selected row, 0.7 for the others.
    font_->setColor(TrueTypeFont::colour_from_table(TEXT_COLOUR_ROW, i == mSelected ? 1.0f : UNSELECTED_ALPHA));
    font_->drawString(graphics, mListModel->getElementAt(i), 0, i * row_height);
  }
}

// ---- the window ----

CommandList::CommandList(gcn::Container *top)
    : WindowShell(top), font_(FONT_SLOT), list_box_(&model_, &font_), scroll_(&list_box_) {
  list_box_.setWidth(LIST_WIDTH);
  list_box_.setHeight(LIST_HEIGHT);
  list_box_.setSelectionColor(gcn::Color(255, 100, 0, 20));
  list_box_.setActionEventId("commandList");
  list_box_.setId("commandList");
  list_box_.addActionListener(this);
  list_box_.addKeyListener(this);
  list_box_.addMouseListener(this);
  list_box_.setFocusable(true);

  scroll_.setSize(LIST_WIDTH, AREA_HEIGHT);
  scroll_.setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_NEVER);
  scroll_.setFrameSize(0);
  scroll_.setBackgroundColor(gcn::Color(255, 255, 255, 0));
  scroll_.setForegroundColor(gcn::Color(0, 0, 0, 255));
  scroll_.setMarkerColor(gcn::Color(0, 0, 0, 255));
  scroll_.setBaseColor(gcn::Color(0, 0, 100, 191));
  scroll_.setOpaque(true);

  execute_.setCaption("Execute");
  reset_.setCaption("Reset");
  close_.setCaption("Close");
  for (gcn::Button *b : {&execute_, &reset_, &close_}) {
    // The caption becomes the event id that action compares, so changing a caption means changing
    // the matching branch too.
    b->setActionEventId(b->getCaption());
    b->addActionListener(this);
    b->adjustSize();
  }
  reset_.setWidth(execute_.getWidth());
  close_.setWidth(execute_.getWidth());

  // The text is a placeholder while adjustSize runs; it is emptied again further down, and the
  // width is set explicitly.
  command_.setText("Command");
  command_.adjustSize();
  command_.setWidth(FIELD_WIDTH);
  command_.setBaseColor(FIELD_COLOUR);
  command_.addKeyListener(this);
  command_.setId("command");
  command_.setText("");
  param_.setText(PARAM_HINT);
  param_.adjustSize();
  param_.setWidth(FIELD_WIDTH);
  param_.setBaseColor(FIELD_COLOUR);
  param_.setId("param");
  param_.addFocusListener(this);

  window_.setCaption("Command List (Ctrl+Q)");
  window_.setBaseColor(gcn::Color(255, 255, 255, 160));
  window_.add(&scroll_, 0, 0);
  // Leaves one button height below the list for the fields, whose lower edge then meets the
  // buttons. With buttons 20 high and fields 18 high, the buttons start at 420 and the fields at
  // 402.
  const int buttons_y = scroll_.getY() + scroll_.getHeight() + execute_.getHeight();
  window_.add(&execute_, 0, buttons_y);
  window_.add(&reset_, (LIST_WIDTH - reset_.getWidth()) / 2, buttons_y);
  window_.add(&close_, LIST_WIDTH - close_.getWidth(), buttons_y);
  const int fields_y = buttons_y - command_.getHeight();
  window_.add(&command_, 0, fields_y);
  window_.add(&param_, FIELD_WIDTH, fields_y);
  // Runs last, when the window's children are in place.
  fit_window(window_);
}

CommandList::~CommandList() {
  if (window_.getParent() == top_) top_->remove(&window_);
}

void CommandList::open() {
  if (open_) return;
  open_ = true;
  list_box_.setSelected(0);
  list_box_.setListModel(&model_);
  top_->add(&window_, WINDOW_X, WINDOW_Y);
  // Read back after setListModel, which may change the selection, so remembered_ matches what the
  // list holds.
  remembered_ = list_box_.getSelected();
}

void CommandList::close() {
  if (!open_) return;
  top_->remove(&window_);
  open_ = false;
}

void CommandList::take_selected_name() {
  command_.setText(model_.getElementAt(list_box_.getSelected()));
}

void CommandList::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "Execute") {
    const std::string &command = command_.getText();
    if (command.empty()) return;
    const std::string &param = param_.getText();
    char line[LINE_SIZE];
    // An untouched hint counts as no parameter. The command "mute" then gives "mute\n", and with
    // the parameter "Bob" it gives "mute Bob\n"; snprintf cuts a longer line at 1023 bytes.
    if (param.empty() || param == PARAM_HINT) {
      snprintf(line, sizeof line, "%s\n", command.c_str());
    } else {
      snprintf(line, sizeof line, "%s %s\n", command.c_str(), param.c_str());
    }
    console_run_command(line);
    close_screen(SCREEN_COMMAND_LIST);
  } else if (id == "Reset") {
    command_.setText("");
    param_.setText(PARAM_HINT);
  } else if (id == "Close") {
    close_screen(SCREEN_COMMAND_LIST);
  } else if (id == "commandList") {
    take_selected_name();
    // A parameter typed for one command is dropped when another row is chosen; choosing the same
    // row again keeps it.
    if (list_box_.getSelected() != remembered_) {
      param_.setText(PARAM_HINT);
      remembered_ = list_box_.getSelected();
    }
  }
}

void CommandList::keyReleased(gcn::KeyEvent &event) {
  // The release is used because the field has taken in the typed character by then.
  if (event.getSource() == &command_) model_.setFilter(command_.getText());
}

void CommandList::mouseWheelMovedUp(gcn::MouseEvent &) {
  // Without a selection the name would be empty and would wipe what was typed, so the field is
  // left alone. The parameter stays as it is.
  if (list_box_.getSelected() >= 0) take_selected_name();
}

void CommandList::mouseWheelMovedDown(gcn::MouseEvent &) {
  if (list_box_.getSelected() >= 0) take_selected_name();
}

void CommandList::focusGained(const gcn::Event &event) {
  // Clears the hint on entry to the field, while a parameter already typed is kept.
  if (event.getSource() == &param_ && param_.getText() == PARAM_HINT) param_.setText("");
}
