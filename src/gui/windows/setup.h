// The options window, "Options": rows 0..23 of the settings' Setup table, each a
// labelled control (the chat key's field, a check box, a text field or a slider),
// a basic view with the first seven rows and five quality presets, and the
// advanced view with every row. "OK" applies the changed rows (and the preset)
// through the settings and leaves the screen, which asks for one new video mode
// when a graphics row was applied; "Cancel" leaves without applying, putting the
// volumes heard while dragging back. The rows stand in a scroll area inside the
// window, the buttons below it: on a window too short for every row (960 x 540)
// the rows scroll, by the bar or the mouse wheel, and the buttons stay in view.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/radiobutton.hpp>
#include <guichan/widgets/slider.hpp>
#include <guichan/widgets/window.hpp>

#include <memory>
#include <string>

#include "gui/kmscrollarea.h"
#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

constexpr int SETUP_SHOWN_ROWS = 24;  // rows 0..23 of the Setup table
constexpr int QUALITY_LEVELS = 5;
constexpr int QUALITY_PAIRS = 13;  // rows 8..20

struct QualityPair {
  int row;
  int value;
};
struct QualityPreset {
  const char *name;  // the radio button's caption
  const char *id;    // its action id
  QualityPair pairs[QUALITY_PAIRS];
};
// "Minimum" to "Maximum": the values the graphics rows 8..20 take (row 8 the frame
// rate, the others 1 on, 0 off).
extern const QualityPreset quality_preset_table[QUALITY_LEVELS];

// The chat key's name for a key value of the widget library: the table's name,
// "F1".."F15", the character itself below 256, else "Key %i" with the value.
std::string setup_key_name(int key);
// The SDL keycode the chat key takes for a key value: the table's keycode, else
// the value itself (a printable character is its own keycode).
int setup_key_to_keycode(int key);
// The name a bound SDL keycode shows when the window fills: the table read
// backwards (SDL's F5 shows "F5"), else as setup_key_name.
std::string setup_keycode_name(int keycode);

// The chat key's field: it shows the name of the key pressed in it and takes no
// typed text, so a printable key shows its character once.
class KeyBindingField : public TextInputField {
 public:
  void textInput(TextEvent &) override {}
};

// The container of the rows, which takes the size of what it holds.
class SetupRows : public gcn::Container {
 public:
  void resizeToContent();
};

class Setup : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Setup(gcn::Container *top);
  ~Setup() override;

  void open() override;
  // Unless OK applied: every slider row back to the value it had at opening.
  void close() override;

  void action(const gcn::ActionEvent &event) override;
  // Keys pressed in the chat key's field bind at once (Escape excepted).
  void keyPressed(gcn::KeyEvent &event) override;

  // The views: rows 7..23 shown in the advanced one, the presets in the basic one.
  void setAdvancedView(bool advanced);
  bool isAdvancedView() const;
  int currentPreset() const { return preset_; }

  gcn::Window &window() { return window_; }
  gcn::Label *label(int row) { return labels_[row].get(); }
  gcn::CheckBox *checkBox(int row) { return boxes_[row].get(); }
  TextInputField *textField(int row) { return fields_[row].get(); }
  gcn::Slider *slider(int row) { return sliders_[row].get(); }
  gcn::RadioButton &presetButton(int level) { return presets_[level]; }
  gcn::Button &okButton() { return ok_; }
  gcn::Button &cancelButton() { return cancel_; }
  gcn::Button &advancedButton() { return advanced_; }
  // The scroll area the rows stand in.
  KMScrollArea &rowsView() { return view_; }

 private:
  void fill_from_settings();
  void apply_settings();
  void apply_row(int row, const char *now);
  // What a row's widget holds, as text: a box "1" or "0", a field its text, a
  // slider its value.
  std::string widget_state(int row) const;
  void choose_preset(int level);
  void fit_rows();

  std::unique_ptr<gcn::Label> labels_[SETUP_SHOWN_ROWS];
  std::unique_ptr<TextInputField> fields_[SETUP_SHOWN_ROWS];
  std::unique_ptr<gcn::CheckBox> boxes_[SETUP_SHOWN_ROWS];
  std::unique_ptr<gcn::Slider> sliders_[SETUP_SHOWN_ROWS];
  int kinds_[SETUP_SHOWN_ROWS] = {};
  gcn::Label graphics_;
  gcn::Button ok_;
  gcn::Button cancel_;
  gcn::Button advanced_;
  gcn::RadioButton presets_[QUALITY_LEVELS];
  TrueTypeFont font_;
  KMWindow window_;
  SetupRows rows_;
  KMScrollArea view_;
  bool preset_changed_ = false;
  int preset_ = -1;
  int kept_[SETUP_SHOWN_ROWS] = {};
  // Each row's widget_state as the window opened: a row that differs at OK is one
  // the player changed.
  std::string shown_[SETUP_SHOWN_ROWS];
  bool applied_ = false;
};
