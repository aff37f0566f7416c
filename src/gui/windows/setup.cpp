#include "gui/windows/setup.h"

#include <SDL_keycode.h>
#include <guichan/actionevent.hpp>
#include <guichan/key.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/screens.h"
#include "gui/settings.h"
#include "gui/windows/file_browser.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "match/playback.h"

// clang-format off
const QualityPreset quality_preset_table[QUALITY_LEVELS] = {
  //                            8 fps    9 sh    10 fl   11 re   12 ss   13 ao   14 bm   15 rt   16 pa   17 tr   18 ha   19 hq   20 bt
  {"Minimum", "minimum", {{8, 30}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0}}},
  {"Low",     "low",     {{8, 60}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 1}, {17, 0}, {18, 0}, {19, 0}, {20, 1}}},
  {"Medium",  "medium",  {{8, 60}, {9, 1}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 1}, {17, 1}, {18, 0}, {19, 0}, {20, 1}}},
  {"High",    "high",    {{8, 60}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 0}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}}},
  {"Maximum", "maximum", {{8, 60}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}}},
};
// clang-format on

namespace {

constexpr int FONT_SLOT = 2;
constexpr int CONTROL_WIDTH = 80;
constexpr int SLIDER_HEIGHT = 15;
constexpr int SLIDER_START = 40;
constexpr int VOLUME_MAX = 128;
constexpr int FRAMERATE_ROW = 8;
constexpr int FIRST_ADVANCED_ROW = 7;
constexpr int BASIC_ROWS_END_Y = 145;  // row 7's y: the presets stand below it
constexpr int TITLE_BAR = 30;
constexpr int VALUE_SIZE = 256;
// The window: 10 below the top of the game's window and at least 10 above its
// bottom, its widgets MARGIN within its border, the buttons BUTTON_GAP below the
// rows' view.
constexpr int WINDOW_Y = 10;
constexpr int BOTTOM_GAP = 10;
constexpr int MARGIN = 5;
constexpr int BUTTON_GAP = 10;
constexpr int ROWS_END_GAP = 5;  // below the last row in the view
// The rows' scroll bar on the window's white face: a light grey track and a dark
// marker, light buttons with dark arrows. The marker is what stands out from the
// face: a marker as white as the face would leave the track's free part looking
// like the marker, at the bottom while the rows show their top.
constexpr int BAR_WIDTH = 14;
const gcn::Color BAR_TRACK(208, 208, 208, 255);
const gcn::Color BAR_MARKER(64, 64, 64, 255);
const gcn::Color BAR_BUTTON(176, 176, 176, 255);
const gcn::Color BAR_ARROW(32, 32, 32, 255);

static_assert(SETUP_SHOWN_ROWS <= SETUP_ROWS, "the window shows rows of the Setup table");

const gcn::Color CONTROL_BACK(24, 24, 24, 250);
const gcn::Color CONTROL_FRONT(255, 255, 255, 250);
const gcn::Color BASE(255, 255, 255, 250);

int row_y(int row) { return 5 + 20 * row; }

// A key the widget library names, with the SDL keycode the chat key takes for it.
struct NamedKey {
  int key;
  const char *name;
  int keycode;
};

// clang-format off
constexpr NamedKey NAMED_KEYS[] = {
  {gcn::Key::TAB,           "Tab",         9},
  {gcn::Key::ENTER,         "Enter",       SDLK_RETURN},
  {gcn::Key::SPACE,         "Space",       SDLK_SPACE},
  {gcn::Key::LEFT_ALT,      "Left Alt",    SDLK_LALT},
  {gcn::Key::RIGHT_ALT,     "Right ALT",   SDLK_RALT},
  {gcn::Key::LEFT_SHIFT,    "Left Shift",  SDLK_LSHIFT},
  {gcn::Key::RIGHT_SHIFT,   "Right Shift", SDLK_RSHIFT},
  {gcn::Key::LEFT_CONTROL,  "Left Ctrl",   SDLK_LCTRL},
  {gcn::Key::RIGHT_CONTROL, "Right Ctrl",  SDLK_RCTRL},
  {gcn::Key::LEFT_META,     "Left Meta",   SDLK_LGUI},
  {gcn::Key::RIGHT_META,    "Right Meta",  SDLK_RGUI},
  {gcn::Key::LEFT_SUPER,    "Left Super",  SDLK_LGUI},
  {gcn::Key::RIGHT_SUPER,   "Right Super", SDLK_RGUI},
  {gcn::Key::INSERT,        "Insert",      SDLK_INSERT},
  {gcn::Key::HOME,          "Home",        SDLK_HOME},
  {gcn::Key::PAGE_UP,       "Page Up",     SDLK_PAGEUP},
  {gcn::Key::DELETE,        "Delete",      127},
  {gcn::Key::END,           "End",         SDLK_END},
  {gcn::Key::PAGE_DOWN,     "Page Down",   SDLK_PAGEDOWN},
  {gcn::Key::ESCAPE,        "Escape",      27},
  {gcn::Key::CAPS_LOCK,     "Caps Lock",   SDLK_CAPSLOCK},
  {gcn::Key::BACKSPACE,     "Backspace",   8},
  {gcn::Key::PRINT_SCREEN,  "Print",       SDLK_PRINTSCREEN},
  {gcn::Key::SCROLL_LOCK,   "Scroll Lock", SDLK_SCROLLLOCK},
  {gcn::Key::PAUSE,         "Pause",       SDLK_PAUSE},
  {gcn::Key::NUM_LOCK,      "Num Lock",    SDLK_NUMLOCKCLEAR},
  {gcn::Key::ALT_GR,        "Alt Graph",   SDLK_MODE},
  {gcn::Key::LEFT,          "Left",        SDLK_LEFT},
  {gcn::Key::RIGHT,         "Right",       SDLK_RIGHT},
  {gcn::Key::UP,            "Up",          SDLK_UP},
  {gcn::Key::DOWN,          "Down",        SDLK_DOWN},
};
// clang-format on

constexpr int FUNCTION_KEYS = 15;  // F1..F15 follow one another as key values

// F1..F15's SDL keycodes: F1..F12 and F13..F15 are two runs.
int function_keycode(int n) { return n <= 12 ? SDLK_F1 + (n - 1) : SDLK_F13 + (n - 13); }

const NamedKey *named_key(int key) {
  for (const NamedKey &k : NAMED_KEYS) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

int function_number(int key) {
  const int n = key - (gcn::Key::F1 - 1);
  return n >= 1 && n <= FUNCTION_KEYS ? n : 0;
}

// One number in a format. Formatted rather than added to a string: GCC 12 at -O3
// warns falsely about the copy that "F" + text makes.
std::string printed(const char *format, int value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}

std::string value_text(int value) { return printed("%i", value); }

std::string format_row(int row, bool *ok) {
  char text[VALUE_SIZE] = "";
  *ok = format_setup_value(row, text, sizeof text) == 0;
  return text;
}

// The preset level an action id names; -1 for other ids.
int preset_level(const std::string &id) {
  for (int level = 0; level < QUALITY_LEVELS; level++) {
    if (id == quality_preset_table[level].id) return level;
  }
  return -1;
}

void apply_row_text(int row, const std::string &text, OptionWrite write = OptionWrite::ROUTINE) {
  apply_setup_value(row, text.c_str(), write);
}

}  // namespace

// ---- the chat key's names ----

std::string setup_key_name(int key) {
  if (const NamedKey *k = named_key(key)) return k->name;
  if (const int n = function_number(key)) return printed("F%i", n);
  // Beyond one byte "%c" would keep a cut byte, which is no character at all.
  if (key > 0 && key < 256) return std::string(1, static_cast<char>(key));
  return printed("Key %i", key);
}

int setup_key_to_keycode(int key) {
  if (const NamedKey *k = named_key(key)) return k->keycode;
  if (const int n = function_number(key)) return function_keycode(n);
  return key;
}

std::string setup_keycode_name(int keycode) {
  // The last row that binds the keycode: the GUI keys are named twice, and the
  // input back end reports them as the Super keys.
  const NamedKey *found = nullptr;
  for (const NamedKey &k : NAMED_KEYS) {
    if (k.keycode == keycode) found = &k;
  }
  if (found) return found->name;
  for (int n = 1; n <= FUNCTION_KEYS; n++) {
    if (function_keycode(n) == keycode) return printed("F%i", n);
  }
  return setup_key_name(keycode);
}

// ---- the window ----

void SetupRows::resizeToContent() {
  int w = 0;
  int h = 0;
  for (const gcn::Widget *c : mWidgets) {
    const int f = static_cast<int>(c->getFrameSize());
    w = std::max(w, c->getX() + c->getWidth() + f);
    h = std::max(h, c->getY() + c->getHeight() + f);
  }
  setSize(w, h);
}

Setup::Setup(gcn::Container *top) : WindowShell(top), font_(FONT_SLOT) {
  font_.setColor(gcn::Color(0, 0, 0, 255));
  for (int row = 0; row < SETUP_SHOWN_ROWS; row++) {
    kinds_[row] = setup_table[row].kind;
    labels_[row] = std::make_unique<gcn::Label>(setup_table[row].label);
    rows_.add(labels_[row].get(), 10, row_y(row));
    switch (kinds_[row]) {
      case SETUP_KEY_BINDING:
      case SETUP_TEXT_FIELD: {
        fields_[row] = kinds_[row] == SETUP_KEY_BINDING ? std::make_unique<KeyBindingField>()
                                                        : std::make_unique<TextInputField>();
        TextInputField &field = *fields_[row];
        field.adjustSize();
        field.setWidth(CONTROL_WIDTH);
        if (kinds_[row] == SETUP_KEY_BINDING) {
          field.setActionEventId(value_text(row));
          field.addKeyListener(this);
        }
        rows_.add(&field, 220, row_y(row));
        break;
      }
      case SETUP_CHECK_BOX: {
        boxes_[row] = std::make_unique<gcn::CheckBox>("");
        gcn::CheckBox &box = *boxes_[row];
        box.setBackgroundColor(CONTROL_BACK);
        box.setForegroundColor(CONTROL_FRONT);
        rows_.add(&box, 250, row_y(row) + 2);
        break;
      }
      case SETUP_SLIDER: {
        sliders_[row] = std::make_unique<gcn::Slider>(0, VOLUME_MAX);
        gcn::Slider &slider = *sliders_[row];
        slider.setSize(CONTROL_WIDTH, SLIDER_HEIGHT);
        slider.setStepLength(1);
        slider.setValue(SLIDER_START);
        slider.setBaseColor(BASE);
        slider.setActionEventId(value_text(row));
        slider.addActionListener(this);
        rows_.add(&slider, 220, row_y(row));
        break;
      }
      default: break;
    }
  }

  set_up_button(ok_, "OK", "ok", &font_, BASE, this);
  set_up_button(cancel_, "Cancel", "cancel", &font_, BASE, this);
  set_up_button(advanced_, "Advanced", "advanced", &font_, BASE, this);
  ok_.setWidth(cancel_.getWidth());

  graphics_.setCaption("Graphics");
  graphics_.setFont(&font_);
  graphics_.adjustSize();
  int radio_y = BASIC_ROWS_END_Y + graphics_.getHeight() + 50;
  for (int level = 0; level < QUALITY_LEVELS; level++) {
    gcn::RadioButton &radio = presets_[level];
    radio.setCaption(quality_preset_table[level].name);
    radio.setGroup("basic");
    radio.setActionEventId(quality_preset_table[level].id);
    radio.setBaseColor(BASE);
    radio.setBackgroundColor(CONTROL_BACK);
    radio.setForegroundColor(CONTROL_FRONT);
    radio.adjustSize();
    radio.setSelected(false);
    radio.addActionListener(this);
    rows_.add(&radio, 5, radio_y);
    radio_y += radio.getHeight();
  }

  window_.setCaption("Options");
  window_.setFont(&font_);
  window_.setBaseColor(BASE);
  window_.setTitleBarHeight(TITLE_BAR);
  window_.setMovable(false);

  // The rows' own size: every row, the presets and "Graphics" centred over them.
  rows_.setOpaque(false);
  rows_.resizeToContent();
  rows_.add(&graphics_, (rows_.getWidth() - graphics_.getWidth()) / 2, BASIC_ROWS_END_Y + 30);
  rows_.resizeToContent();
  rows_.setWidth(rows_.getWidth() + MARGIN);
  view_.setContent(&rows_);
  view_.setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_AUTO);
  view_.setScrollbarWidth(BAR_WIDTH);
  view_.setOpaque(false);
  view_.setTrackColor(BAR_TRACK);
  view_.setMarkerColor(BAR_MARKER);
  view_.setBaseColor(BAR_BUTTON);
  view_.setForegroundColor(BAR_ARROW);
  window_.add(&view_, MARGIN, 0);
  window_.add(&cancel_, 0, 0);
  window_.add(&ok_, 0, 0);
  window_.add(&advanced_, 0, 0);
  fit_rows();
}

// The rows' view as high as the game's window leaves room for (at most every row),
// with room for its bar beside the rows; the buttons below it, right-aligned as
// "Cancel" beside "OK"; the window around them.
void Setup::fit_rows() {
  const int every_row = row_y(SETUP_SHOWN_ROWS - 1) + labels_[SETUP_SHOWN_ROWS - 1]->getHeight() + ROWS_END_GAP;
  const int buttons = ok_.getHeight() + 2 * static_cast<int>(ok_.getFrameSize());
  const int padding = static_cast<int>(window_.getPadding());
  const int frame = static_cast<int>(window_.getFrameSize());
  const int room = option_value(OPTION_HEIGHT) - WINDOW_Y - BOTTOM_GAP - 2 * frame - TITLE_BAR - padding -
                   BUTTON_GAP - buttons - MARGIN;
  view_.setSize(rows_.getWidth() + BAR_WIDTH, std::max(std::min(every_row, room), 2 * BAR_WIDTH));
  const int y = view_.getHeight() + BUTTON_GAP + static_cast<int>(ok_.getFrameSize());
  const int right = MARGIN + view_.getWidth();
  const int f = static_cast<int>(ok_.getFrameSize());
  ok_.setPosition(right - f - ok_.getWidth(), y);
  cancel_.setPosition(ok_.getX() - 2 * f - MARGIN - cancel_.getWidth(), y);
  advanced_.setPosition(cancel_.getX() - 2 * f - MARGIN - advanced_.getWidth(), y);
  window_.setSize(right + MARGIN + 2 * padding, TITLE_BAR + y + ok_.getHeight() + f + MARGIN + padding);
}

// The window leaves the top container through its death listening when it goes;
// the manager deletes the container first.
Setup::~Setup() = default;

bool Setup::isAdvancedView() const { return !graphics_.isVisible(); }

void Setup::open() {
  if (open_) return;
  fill_from_settings();
  fit_rows();
  top_->add(&window_, centred_x(window_.getWidth()), WINDOW_Y);
  open_ = true;
  preset_changed_ = false;
  preset_ = -1;
  for (gcn::RadioButton &radio : presets_) radio.setSelected(false);
  setAdvancedView(false);
  applied_ = false;
}

void Setup::close() {
  if (!open_) return;
  if (!applied_) {
    for (int row = 0; row < SETUP_SHOWN_ROWS; row++) {
      if (!sliders_[row]) continue;
      sliders_[row]->setValue(kept_[row]);
      apply_row_text(row, value_text(kept_[row]));
    }
  }
  applied_ = false;
  open_ = false;
  preset_changed_ = false;
  top_->remove(&window_);
}

void Setup::fill_from_settings() {
  for (int row = 0; row < SETUP_SHOWN_ROWS; row++) {
    bool ok = false;
    const std::string t = format_row(row, &ok);
    const int value = leading_int(t.c_str());
    switch (kinds_[row]) {
      case SETUP_CHECK_BOX:
        boxes_[row]->setSelected(row == FRAMERATE_ROW ? t == "30" : t != "0");
        break;
      case SETUP_TEXT_FIELD: fields_[row]->setText(t); break;
      case SETUP_KEY_BINDING: fields_[row]->setText(setup_keycode_name(value)); break;
      case SETUP_SLIDER:
        sliders_[row]->setValue(value);
        kept_[row] = static_cast<int>(sliders_[row]->getValue());
        break;
      default: break;
    }
    shown_[row] = widget_state(row);
  }
}

std::string Setup::widget_state(int row) const {
  switch (kinds_[row]) {
    case SETUP_CHECK_BOX: return boxes_[row]->isSelected() ? "1" : "0";
    case SETUP_TEXT_FIELD:
    case SETUP_KEY_BINDING: return fields_[row]->getText();
    case SETUP_SLIDER: return value_text(static_cast<int>(sliders_[row]->getValue()));
    default: return "";
  }
}

void Setup::setAdvancedView(bool advanced) {
  for (int row = FIRST_ADVANCED_ROW; row < SETUP_SHOWN_ROWS; row++) {
    labels_[row]->setVisible(advanced);
    if (fields_[row]) fields_[row]->setVisible(advanced);
    if (boxes_[row]) boxes_[row]->setVisible(advanced);
    if (sliders_[row]) sliders_[row]->setVisible(advanced);
  }
  for (gcn::RadioButton &radio : presets_) radio.setVisible(!advanced);
  graphics_.setVisible(!advanced);
  advanced_.setCaption(advanced ? "Basic" : "Advanced");
  // The rows' view scrolls over the rows shown, from the top.
  int bottom = 0;
  if (advanced) {
    bottom = row_y(SETUP_SHOWN_ROWS - 1) + labels_[SETUP_SHOWN_ROWS - 1]->getHeight();
  } else {
    const gcn::RadioButton &last = presets_[QUALITY_LEVELS - 1];
    bottom = last.getY() + last.getHeight();
  }
  rows_.setHeight(bottom + ROWS_END_GAP);
  view_.setVerticalScrollAmount(0);
}

void Setup::choose_preset(int level) {
  preset_changed_ = level != preset_;
  preset_ = level;
  for (int i = 0; i < QUALITY_LEVELS; i++) presets_[i].setSelected(i == level);
}

void Setup::apply_row(int row, const char *now) {
  const int value = leading_int(now);
  // A row the player changed since the window opened is the player's choice, also
  // where it comes to the value standing now (a script's, set while the window was
  // open): the option is the player's, and no stop puts the script's "before" back.
  // A row left as it showed is written only where it differs, as the game's.
  const bool changed = widget_state(row) != shown_[row];
  const OptionWrite write = changed ? OptionWrite::CHOICE : OptionWrite::ROUTINE;
  switch (kinds_[row]) {
    case SETUP_CHECK_BOX: {
      const bool ticked = boxes_[row]->isSelected();
      if (row == FRAMERATE_ROW) {
        apply_row_text(row, ticked ? "30" : "60", write);
      } else if (changed || static_cast<int>(ticked) != value) {
        apply_row_text(row, ticked ? "1" : "0", write);
      }
      break;
    }
    case SETUP_TEXT_FIELD:
      if (changed || fields_[row]->getText() != now) apply_row_text(row, fields_[row]->getText(), write);
      break;
    case SETUP_SLIDER: {
      const int slid = static_cast<int>(sliders_[row]->getValue());
      if (slid != value) apply_row_text(row, value_text(slid));
      break;
    }
    case SETUP_KEY_BINDING:
      if (fields_[row]->getText() != now) apply_row_text(row, value_text(get_chat_toggle()));
      break;
    default: break;
  }
}

void Setup::apply_settings() {
  applied_ = true;
  const bool basic = !isAdvancedView();
  for (int row = 0; row < SETUP_SHOWN_ROWS; row++) {
    bool ok = false;
    const std::string now = format_row(row, &ok);
    if (!ok) continue;
    apply_row(row, now.c_str());
    if (!basic || preset_ < 0 || preset_ >= QUALITY_LEVELS) continue;
    for (const QualityPair &pair : quality_preset_table[preset_].pairs) {
      // A preset the player picked is the player's choice of each of its values.
      if (pair.row == row) apply_row_text(row, value_text(pair.value), OptionWrite::CHOICE);
    }
  }
  LocalState *local = get_local_state();
  if (preset_changed_ && local->replay_mode != 0) {
    if (get_match_over() && get_game_state()->game_paused) reset_replay_speed();
    set_match_over(0);
    end_replay_playback_and_clear();
  }
  screen_leave(SCREEN_OPTIONS);
}

void Setup::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "ok") {
    apply_settings();
  } else if (id == "cancel") {
    screen_leave(SCREEN_OPTIONS);
  } else if (id == "advanced") {
    setAdvancedView(!isAdvancedView());
  } else if (const int level = preset_level(id); level >= 0) {
    choose_preset(level);
  } else if (id == "2" || id == "3") {
    const int row = id == "2" ? 2 : 3;
    if (sliders_[row]) apply_row_text(row, value_text(static_cast<int>(sliders_[row]->getValue())));
  }
}

void Setup::keyPressed(gcn::KeyEvent &event) {
  auto *field = dynamic_cast<KeyBindingField *>(event.getSource());
  if (!field || field->getActionEventId() != "4") return;
  const int key = event.getKey().getValue();
  if (key == gcn::Key::ESCAPE) return;
  field->setText(setup_key_name(key));
  set_chat_toggle(setup_key_to_keycode(key));
}
