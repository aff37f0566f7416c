// Small builders every page of the editor shares: numbered ids, the editor's text
// fields, check boxes, radio buttons and buttons with their ids, listener and
// colours, the "%i"/"%.2f" texts the pages show, the trigger controls, the fighter
// figures and the wheel step of the fighter pages.
#pragma once

#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/radiobutton.hpp>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/modmaker/modmaker.h"

namespace modmaker {

// Every radio group of the editor carries this prefix: groups are global to the
// widget library, and another window's "Player" must not deselect the editor's.
inline std::string group_name(const std::string &group) { return "kelmorad.modmaker." + group; }

// The editor's frame: every page shows a position's x less FRAME_X and stores a
// typed x plus it; the object and joint-object pages also show y plus FRAME_Y and
// store a typed y less it. An object or joint object at the editor's default place
// (1.0, -0.1, z) thus reads 0.00 0.00 z, the place the editor's scene centres on.
constexpr double FRAME_X = 1.0;
constexpr float FRAME_Y = 0.1f;

inline std::string num_text(int i) { return std::to_string(i); }

// a + b held within int (a typed number may already be INT_MAX).
inline int saturating_add(int a, int b) {
  const long long s = static_cast<long long>(a) + b;
  if (s > INT_MAX) return INT_MAX;
  if (s < INT_MIN) return INT_MIN;
  return static_cast<int>(s);
}

// The colours of a check box or radio button: the theme's own; dark (background
// (24, 24, 24), white foreground: the object pages, the rule switches, the body
// flags); or the trigger controls' (white base, near-black background, white
// foreground, all almost opaque; also the rule radio buttons).
enum class BoxLook { THEME, DARK, TRIGGER };

inline void set_look(gcn::Widget *w, BoxLook look) {
  if (look == BoxLook::DARK) {
    w->setBackgroundColor(gcn::Color(24, 24, 24, 255));
    w->setForegroundColor(gcn::Color(255, 255, 255, 255));
  } else if (look == BoxLook::TRIGGER) {
    w->setBaseColor(gcn::Color(255, 255, 255, 250));
    w->setBackgroundColor(gcn::Color(24, 24, 24, 250));
    w->setForegroundColor(gcn::Color(255, 255, 255, 250));
  }
}

// A text field with widget id id, action event id action and text; the editor
// listens to its focus.
inline std::unique_ptr<TextInputField> make_field(gcn::FocusListener *editor, const std::string &id,
                                                  const std::string &action, const char *text, int width,
                                                  bool editor_colour = true) {
  auto field = std::make_unique<TextInputField>(text);
  field->setId(id);
  field->setActionEventId(action);
  field->addFocusListener(editor);
  if (editor_colour) field->setBaseColor(editor_field_colour());
  field->adjustSize();
  field->setWidth(width);
  return field;
}

// A radio button of the editor's group `group`, not selected.
inline std::unique_ptr<gcn::RadioButton> make_radio(gcn::ActionListener *editor, const std::string &caption,
                                                    const std::string &group, const std::string &action,
                                                    const std::string &id, BoxLook look = BoxLook::THEME) {
  auto radio = std::make_unique<gcn::RadioButton>(caption, group_name(group), false);
  radio->setActionEventId(action);
  radio->setId(id);
  set_look(radio.get(), look);
  radio->addActionListener(editor);
  radio->adjustSize();
  return radio;
}

// A clear check box.
inline std::unique_ptr<gcn::CheckBox> make_box(gcn::ActionListener *editor, const std::string &caption,
                                               const std::string &action, const std::string &id,
                                               BoxLook look = BoxLook::THEME) {
  auto box = std::make_unique<gcn::CheckBox>(caption, false);
  box->setActionEventId(action);
  box->setId(id);
  set_look(box.get(), look);
  box->addActionListener(editor);
  box->adjustSize();
  return box;
}

inline std::unique_ptr<gcn::Button> make_button(gcn::ActionListener *editor, const std::string &caption,
                                                const std::string &action, const std::string &id) {
  auto button = std::make_unique<gcn::Button>(caption);
  button->setActionEventId(action);
  button->setId(id);
  button->addActionListener(editor);
  button->adjustSize();
  return button;
}

// The field's text as printf makes it; nothing without a field.
inline void show_text(TextInputField *field, const char *format, ...) __attribute__((format(printf, 2, 3)));
inline void show_text(TextInputField *field, const char *format, ...) {
  if (!field) return;
  // Wide enough for "%.2f" of any double.
  char text[400];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  field->setText(text);
}

// The trigger colour as the pages show it: each component × 255, truncated.
inline int colour_byte(float component) { return static_cast<int>(component * 255.0f); }

// 1 when any of the four colour components is above 0.
inline uint8_t colour_set(const TriggerDef &t) {
  for (float c : t.trig_color) {
    if (c > 0.0f) return 1;
  }
  return 0;
}

// The trigger group values on the group buttons, in button order.
constexpr int TRIGGER_GROUPS[4] = {1, 2, 4, 8};

// A page's trigger controls: the switch, the four group radios ("1", "2", "4",
// "8"), the four mask boxes and the four action radios.
struct TriggerControls {
  gcn::CheckBox *box;
  std::unique_ptr<gcn::RadioButton> *groups;
  std::unique_ptr<gcn::CheckBox> *masks;
  std::unique_ptr<gcn::RadioButton> *actions;
  const char *group_action;  // "Id %i" / "Joint Id %i"
  const char *mask_action;   // "Mask" / "Body Mask" / "Joint Mask"
  const char *act_action;    // "Act %i" / "Joint Act %i"
};
// Fills the controls from t: the switch shows whether trig_id is one of the four
// groups; an action outside 0..3 selects no action radio.
void show_trigger(const TriggerControls &c, const TriggerDef &t);
// A click on a group radio, mask box or action radio: with the switch clear every
// control is cleared and nothing stored (0); otherwise t takes the clicked value
// (1). -1: the event is none of them.
int trigger_click(const TriggerControls &c, const std::string &id, TriggerDef *t);

// The body figure's 21 buttons (button 0 captioned "O") with this action event id
// and their part numbers as widget ids, placed on page.
void add_body_figure(gcn::Container &page, std::unique_ptr<gcn::Button> *buttons, gcn::ActionListener *editor,
                     const char *action, std::vector<gcn::Widget *> *placed);

// The joint figure's 20 radio buttons (no caption) in group, with this action
// event id and their joint numbers as widget ids, placed on page.
void add_joint_figure(gcn::Container &page, std::unique_ptr<gcn::RadioButton> *radios, gcn::ActionListener *editor,
                      const char *group, const char *action, std::vector<gcn::Widget *> *placed);

// One wheel notch on a focused field's text: the real moves by step × direction
// (the product in float, the sum in double, then float), the integer by direction.
FieldValue wheel_value(TextInputField *field, float step, int direction);

// The fighter pair and the name label, on every page that shows them.
constexpr int PLAYER_X[2] = {120, 190};
constexpr int SELECTOR_Y = 20;
constexpr int NAME_X = 120;
constexpr int NAME_Y = 5;
constexpr int NAME_WIDTH = 100;

}  // namespace modmaker
