// The game rules window, "Game Rules (Ctrl + G)": the 26 named rules, one labelled
// control each (a check box for the on/off rules, a text field otherwise), filled
// from the rules in force (online the running game's, offline the local ones).
// "OK" hands every changed rule to the console's rule setter as "name value" and,
// with "New game" ticked, restarts the game; "Cancel" leaves without a change.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/window.hpp>

#include <memory>

#include "gui/kmscrollarea.h"
#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"
#include "sim/rules.h"

constexpr int RULE_SETTING_SIZE = 256;  // "name value": 255 characters and the terminator

class GameRules : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit GameRules(gcn::Container *top);
  ~GameRules() override;

  // Filled from the rules in force, then added at (5, 5); nothing when open.
  void open() override;
  void close() override;

  // "ok" passes the changed rules on and leaves; "cancel" leaves.
  void action(const gcn::ActionEvent &event) override;

  gcn::Window &window() { return window_; }
  gcn::Label *label(int row) { return labels_[row].get(); }
  TextInputField *textField(int row) { return fields_[row].get(); }
  gcn::CheckBox *checkBox(int row) { return boxes_[row].get(); }
  gcn::CheckBox &newGameBox() { return new_game_; }
  gcn::Button &okButton() { return ok_; }
  gcn::Button &cancelButton() { return cancel_; }

 private:
  void fill_from_rules();
  void apply_rules();

  std::unique_ptr<gcn::Label> labels_[RULE_TABLE_ROWS];
  std::unique_ptr<TextInputField> fields_[RULE_TABLE_ROWS];
  std::unique_ptr<gcn::CheckBox> boxes_[RULE_TABLE_ROWS];
  gcn::CheckBox new_game_;
  gcn::Button ok_;
  gcn::Button cancel_;
  // The rows, in an area that scrolls them when the game's window is too low for
  // all 26 (960 x 540); at 720 it shows them all, where the rows would stand anyway.
  gcn::Container rows_;
  KMScrollArea rows_area_;
  TrueTypeFont font_;
  KMWindow window_;
};

// The rules the window shows and changes: online (game_type 1) the running game's,
// else the local rules.
const RuleSet *rules_in_force();
// "name value" for a rule setting, cut to 255 characters (its own size: the rule
// lines of the wire are sim/rule_lines.h's).
void format_rule_setting(char (&line)[RULE_SETTING_SIZE], const char *name, const char *value);
