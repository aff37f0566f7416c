/*
 * Shows the rules in force as one row per rule_table entry and turns edits back into console
 * commands. The constructor gives each row either a check box or a text field, and later code
 * tells the two kinds apart by which pointer is set. Opening copies the current values into the
 * widgets; OK sends the rows that differ, resets if asked, and leaves the screen, while Cancel
 * leaves without sending.
 */
#include "gui/windows/game_rules.h"

#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "options/options.h"
#include "match/console_match_commands.h"
#include "script/console/rule_commands.h"
#include "sim/game_state.h"
#include "sim/number_lists.h"

namespace {

constexpr int FONT_SLOT = 2;
constexpr int FIELD_WIDTH = 120;
constexpr int WINDOW_X = 5;
constexpr int WINDOW_Y = 5;
constexpr int TITLE_BAR = 30;
constexpr int ROWS_WIDTH = 290;   // the fields end there
constexpr int ROWS_HEIGHT = 520;  // 26 rows of 20
constexpr int BUTTONS_Y = 520;
constexpr int NEW_GAME_Y = 525;

const gcn::Color BASE(255, 255, 255, 250);

int row_y(int row) { return 20 * row; }

}  // namespace

// Filling and applying both read through here, so an edit is compared with the same source it was
// shown from.
const RuleSet *rules_in_force() {
  return get_local_state()->game_type == GAME_TYPE_ONLINE ? get_rules() : get_local_rules();
}

void format_rule_setting(char (&line)[RULE_SETTING_SIZE], const char *name, const char *value) {
  snprintf(line, sizeof line, "%s %s", name, value);
}

GameRules::GameRules(gcn::Container *top) : WindowShell(top), font_(FONT_SLOT) {
  font_.setColor(gcn::Color(0, 0, 0, 255));
  for (int row = 0; row < RULE_TABLE_ROWS; row++) {
    const RuleRow &rule = rule_table[row];
    labels_[row] = std::make_unique<gcn::Label>(rule.name);
    rows_.add(labels_[row].get(), 10, row_y(row));
    if (rule.kind == RULE_KIND_SWITCH) {
      boxes_[row] = std::make_unique<gcn::CheckBox>("", true);
      boxes_[row]->setBackgroundColor(gcn::Color(24, 24, 24, 250));
      boxes_[row]->setForegroundColor(gcn::Color(255, 255, 255, 250));
      rows_.add(boxes_[row].get(), 220, row_y(row) + 2);
    } else {
      fields_[row] = std::make_unique<TextInputField>();
      fields_[row]->adjustSize();
      fields_[row]->setWidth(FIELD_WIDTH);
      fields_[row]->setForegroundColor(gcn::Color(24, 24, 24, 255));
      rows_.add(fields_[row].get(), 170, row_y(row));
    }
  }

  set_up_button(ok_, "OK", "ok", &font_, BASE, this);
  set_up_button(cancel_, "Cancel", "cancel", &font_, BASE, this);
  const int w = cancel_.getWidth();
  ok_.setWidth(w);

  // The rows' area: as high as the rows where the window has room for them and the
  // button line below, else as high as there is room, with a scroll bar.
  rows_.setSize(ROWS_WIDTH, ROWS_HEIGHT);
  rows_.setOpaque(false);
  rows_area_.setContent(&rows_);
  rows_area_.setOpaque(false);
  rows_area_.setFrameSize(0);
  rows_area_.setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_AUTO);
  const int below = BUTTONS_Y + ok_.getHeight() - ROWS_HEIGHT;
  // With a height option of 480, a button 20 high and a padding of 2, room is 480 - 5 - 30 - 20 -
  // 4 - 5 = 416, so the rows scroll; at 768 it is 704 and all 520 show.
  const int room = option_value(OPTION_HEIGHT) - WINDOW_Y - TITLE_BAR - below -
                   2 * static_cast<int>(window_.getPadding()) - WINDOW_MARGIN;
  // The lower bound keeps a very small height option from giving a negative size.
  const int shown = std::max(std::min(ROWS_HEIGHT, room), 0);
  // The area widens by the scroll bar only when the rows are cut, so the bar does not cover the
  // fields' right end.
  rows_area_.setSize(ROWS_WIDTH + (shown < ROWS_HEIGHT ? static_cast<int>(rows_area_.getScrollbarWidth()) : 0),
                     shown);
  window_.add(&rows_area_, 0, 0);
  // Zero or negative: it lifts the check box and buttons by the height the rows lost.
  const int dy = shown - ROWS_HEIGHT;

  new_game_.setCaption("New game");
  // Ticked once here and left alone by fill_from_rules, so the user's choice lasts from one
  // opening to the next.
  new_game_.setSelected(true);
  set_up_check_box(new_game_);
  window_.add(&new_game_, 10, NEW_GAME_Y + dy);
  // With w = 60 Cancel spans 160 to 220 and OK 230 to 290, ending level with the rows.
  window_.add(&cancel_, 280 - 2 * w, BUTTONS_Y + dy);
  window_.add(&ok_, 290 - w, BUTTONS_Y + dy);

  window_.setCaption("Game Rules (Ctrl + G)");
  window_.setFont(&font_);
  window_.setBaseColor(BASE);
  window_.setTitleBarHeight(TITLE_BAR);
  // Reads the title bar height and the children's places, so it has to follow all of the set-up
  // above.
  fit_window(window_);
}

// Detaches the rows first, so the scroll area holds no pointer to rows_ while the members are
// destroyed one by one.
GameRules::~GameRules() { rows_area_.setContent(nullptr); }

void GameRules::open() {
  if (open_) return;
  // Refilled at each opening, which discards edits left by a Cancel; the check above keeps a
  // repeated open from overwriting what is being typed.
  fill_from_rules();
  top_->add(&window_, WINDOW_X, WINDOW_Y);
  open_ = true;
}

void GameRules::close() {
  if (!open_) return;
  open_ = false;
  top_->remove(&window_);
}

void GameRules::fill_from_rules() {
  const RuleSet *rules = rules_in_force();
  for (int row = 0; row < RULE_TABLE_ROWS; row++) {
    const char *text = get_rule_text(rule_table[row].name, rules);
    if (boxes_[row]) boxes_[row]->setSelected(strcmp(text, "0") != 0);
    if (fields_[row]) fields_[row]->setText(text);
  }
}

void GameRules::apply_rules() {
  for (int row = 0; row < RULE_TABLE_ROWS; row++) {
    const char *name = rule_table[row].name;
    // Asked again for each row: a line set offline changes the rules in force.
    const char *now = get_rule_text(name, rules_in_force());
    char line[RULE_SETTING_SIZE] = "";
    if (fields_[row]) {
      const std::string &typed = fields_[row]->getText();
      // Compared as text: "1.0" typed over "1" counts as a change and is sent.
      if (typed == now) continue;
      format_rule_setting(line, name, typed.c_str());
    } else {
      const int ticked = boxes_[row]->isSelected() ? 1 : 0;
      // A box still ticked over "1" is skipped; unticked, it sends the name and 0.
      if (ticked == leading_int(now)) continue;
      snprintf(line, sizeof line, "%s %i", name, ticked);
    }
    console_set(line);
  }
  // Comes after the loop, so every changed rule has been sent before the reset.
  if (new_game_.isSelected()) console_reset(nullptr);
  screen_leave(SCREEN_RULES);
}

// The New game box has no branch here, as apply_rules reads it only on OK.
void GameRules::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "ok") {
    apply_rules();
  } else if (id == "cancel") {
    screen_leave(SCREEN_RULES);
  }
}
