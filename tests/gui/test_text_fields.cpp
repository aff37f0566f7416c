// The text widgets: the field and the box insert text only from text events; the
// UTF-8 field steps and erases by code point and takes text that is not valid
// UTF-8 one byte at a time. The widgets' text-listener lists go with the widget.
#include <gtest/gtest.h>
#include <guichan/actionlistener.hpp>
#include <guichan/key.hpp>
#include <guichan/keyevent.hpp>
#include <guichan/widgets/container.hpp>

#include <memory>

#include "gui/textinput/text_fields.h"
#include "gui/textinput/text_listeners.h"
#include "gui/utf8textfield.h"
#include "gui_events.h"

namespace {

using gcn::Key;

gcn::KeyEvent press(int value, bool control = false) {
  return gcn::KeyEvent(nullptr, false, control, false, false, gcn::KeyEvent::PRESSED, false,
                       Key(value));
}

TextEvent typed(const char *text) {
  return TextEvent(nullptr, false, false, false, false, TextEvent::TEXT_ENTERED, text, 0);
}

struct ActionCount : gcn::ActionListener {
  int count = 0;
  void action(const gcn::ActionEvent &) override { ++count; }
};

// Every key the library's own widgets would insert as a character.
std::vector<int> printable_keys() {
  std::vector<int> keys;
  for (int value = 0; value < 1100; ++value)
    if (Key(value).isCharacter() && value != Key::TAB) keys.push_back(value);
  return keys;
}

TEST(TextInputFieldTest, PrintableKeysInsertNothingAndAreConsumed) {
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF8TextField" : "TextInputField");
    std::unique_ptr<TextInputField> field = utf8 ? std::make_unique<gcn::UTF8TextField>("ab")
                                                 : std::make_unique<TextInputField>("ab");
    field->setCaretPosition(1);
    for (int value : printable_keys()) {
      gcn::KeyEvent event = press(value);
      field->keyPressed(event);
      EXPECT_TRUE(event.isConsumed()) << value;
    }
    EXPECT_EQ(field->getText(), "ab");
    EXPECT_EQ(field->getCaretPosition(), 1u);
    gcn::KeyEvent tab = press(Key::TAB);
    field->keyPressed(tab);
    EXPECT_FALSE(tab.isConsumed());
  }
}

TEST(TextInputFieldTest, TextGoesInAtTheCaretUnconsumedAndTheLibrarysKeysStepBytes) {
  TextInputField field("ad");
  field.setCaretPosition(1);
  TextEvent bc = typed("bc");
  field.textInput(bc);
  EXPECT_EQ(field.getText(), "abcd");
  EXPECT_EQ(field.getCaretPosition(), 3u);
  EXPECT_FALSE(bc.isConsumed());
  TextEvent empty = typed("");
  field.textInput(empty);
  EXPECT_EQ(field.getText(), "abcd");

  field.setText("x\xC3\xA9");
  field.setCaretPosition(3);
  gcn::KeyEvent backspace = press(Key::BACKSPACE);
  field.keyPressed(backspace);
  EXPECT_EQ(field.getText(), "x\xC3");  // the plain field erases one byte
  ActionCount actions;
  field.addActionListener(&actions);
  gcn::KeyEvent enter = press(Key::ENTER);
  field.keyPressed(enter);
  EXPECT_EQ(actions.count, 1);
}

TEST(TextInputBoxTest, TextGoesInAtTheCaretAndIsConsumedWhileEditable) {
  TextInputBox box("first\nsecond");
  box.setCaretRowColumn(1, 3);
  TextEvent text = typed("\xE2\x82\xAC");
  box.textInput(text);
  EXPECT_EQ(box.getText(), "first\nsec\xE2\x82\xAC" "ond");
  EXPECT_EQ(box.getCaretColumn(), 6u);
  EXPECT_TRUE(text.isConsumed());

  for (int value : printable_keys()) {
    gcn::KeyEvent event = press(value);
    box.keyPressed(event);
  }
  EXPECT_EQ(box.getText(), "first\nsec\xE2\x82\xAC" "ond");
  gcn::KeyEvent tab = press(Key::TAB);
  box.keyPressed(tab);
  EXPECT_EQ(box.getTextRow(1), "sec\xE2\x82\xAC    ond");

  box.setEditable(false);
  TextEvent refused = typed("z");
  box.textInput(refused);
  EXPECT_EQ(box.getTextRow(1), "sec\xE2\x82\xAC    ond");
  EXPECT_FALSE(refused.isConsumed());
}

TEST(TextListenerRegistryTest, AWidgetsListenersGoWhenTheWidgetDies) {
  int before = text_listener_widget_count();
  EventLog log;
  LoggingTextListener ear(log, "ear");
  auto container = std::make_unique<gcn::Container>();
  add_text_listener(container.get(), &ear);
  add_text_listener(container.get(), &ear);  // once only
  EXPECT_EQ(text_listeners_of(container.get()).size(), 1u);
  EXPECT_EQ(text_listener_widget_count(), before + 1);
  container.reset();
  EXPECT_EQ(text_listener_widget_count(), before);

  // A field listens to itself from its construction to its destruction.
  auto field = std::make_unique<TextInputField>();
  EXPECT_EQ(text_listeners_of(field.get()), std::list<TextListener *>{field.get()});
  remove_text_listener(field.get(), &ear);  // not there: nothing
  field.reset();
  EXPECT_EQ(text_listener_widget_count(), before);

  gcn::Container kept;
  add_text_listener(&kept, &ear);
  remove_text_listener(&kept, &ear);
  EXPECT_TRUE(text_listeners_of(&kept).empty());
  EXPECT_EQ(text_listener_widget_count(), before);
  add_text_listener(nullptr, &ear);
  add_text_listener(&kept, nullptr);
  EXPECT_EQ(text_listener_widget_count(), before);
}

// One key after another on a UTF-8 field, with the text and caret after each.
struct Step {
  int key;
  bool control;
  std::string text;
  unsigned caret;
};

struct Utf8Case {
  const char *name;
  std::string start;
  unsigned caret;
  std::vector<Step> steps;
};

const std::string EURO = "\xE2\x82\xAC";          // 3 bytes
const std::string GRIN = "\xF0\x9F\x98\x80";      // 4 bytes

TEST(Utf8TextFieldTest, KeysMoveAndEraseByCodePoint) {
  const std::string a_e = "a\xC3\xA9";  // a and e with acute accent, 3 bytes
  const std::string text = "k" + EURO + GRIN;
  const Utf8Case cases[] = {
      {"left over a and an accented e", a_e, 3,
       {{Key::LEFT, false, a_e, 1}, {Key::LEFT, false, a_e, 0},
        {Key::LEFT, false, a_e, 0}}},
      {"right", text, 0,
       {{Key::RIGHT, false, text, 1}, {Key::RIGHT, false, text, 4},
        {Key::RIGHT, false, text, 8}, {Key::RIGHT, false, text, 8}}},
      {"home, end, ctrl+a, ctrl+e", text, 4,
       {{Key::HOME, false, text, 0}, {Key::END, false, text, 8},
        {'a', true, text, 0}, {'e', true, text, 8},
        {1, false, text, 0}, {5, false, text, 8},
        {'a', false, text, 8}}},
      {"backspace after a 4-byte character", text, 8,
       {{Key::BACKSPACE, false, "k" + EURO, 4}}},
      {"backspace at the start", text, 0, {{Key::BACKSPACE, false, text, 0}}},
      {"delete", text, 1,
       {{Key::DELETE, false, "k" + GRIN, 1}, {Key::END, false, "k" + GRIN, 5},
        {Key::DELETE, false, "k" + GRIN, 5}}},
  };
  for (const Utf8Case &c : cases) {
    SCOPED_TRACE(c.name);
    gcn::UTF8TextField field(c.start);
    field.setCaretPosition(c.caret);
    for (const Step &step : c.steps) {
      SCOPED_TRACE(step.key);
      gcn::KeyEvent event = press(step.key, step.control);
      field.keyPressed(event);
      EXPECT_TRUE(event.isConsumed());
      EXPECT_EQ(field.getText(), step.text);
      EXPECT_EQ(field.getCaretPosition(), step.caret);
    }
  }
}

TEST(Utf8TextFieldTest, EscapeAndCtrlUClearWithoutAnActionEventAndEnterActs) {
  const int clear_keys[][2] = {{Key::ESCAPE, 0}, {'u', 1}, {21, 0}};
  for (const auto &key : clear_keys) {
    SCOPED_TRACE(key[0]);
    gcn::UTF8TextField field("kelm" + EURO);
    ActionCount actions;
    field.addActionListener(&actions);
    field.setCaretPosition(4);
    gcn::KeyEvent event = press(key[0], key[1] != 0);
    field.keyPressed(event);
    EXPECT_EQ(field.getText(), "");
    EXPECT_EQ(field.getCaretPosition(), 0u);
    EXPECT_EQ(actions.count, 0);
    gcn::KeyEvent enter = press(Key::ENTER);
    field.keyPressed(enter);
    EXPECT_EQ(actions.count, 1);
  }
}

// Bytes that start no whole character are steps of their own: a cut 3-byte
// sequence, a stray continuation byte, a lone lead byte at the end.
TEST(Utf8TextFieldTest, InvalidUtf8IsSteppedAndErasedOneByteAtATime) {
  const std::string cut = "a\xE2\x82" "b";
  const std::string stray = "\xC3\xA9\xA9";
  const std::string overlong = "\xC0\xAF" "z";
  const Utf8Case cases[] = {
      {"left over a cut sequence", cut, 4,
       {{Key::LEFT, false, cut, 3}, {Key::LEFT, false, cut, 2},
        {Key::LEFT, false, cut, 1}, {Key::LEFT, false, cut, 0}}},
      {"right over a cut sequence", cut, 0,
       {{Key::RIGHT, false, cut, 1}, {Key::RIGHT, false, cut, 2},
        {Key::RIGHT, false, cut, 3}, {Key::RIGHT, false, cut, 4}}},
      {"backspace over a cut sequence", cut, 4,
       {{Key::BACKSPACE, false, "a\xE2\x82", 3}, {Key::BACKSPACE, false, "a\xE2", 2},
        {Key::BACKSPACE, false, "a", 1}, {Key::BACKSPACE, false, "", 0}}},
      {"delete in a cut sequence", cut, 1,
       {{Key::DELETE, false, "a\x82" "b", 1}, {Key::DELETE, false, "ab", 1}}},
      {"a stray continuation byte", stray, 3,
       {{Key::LEFT, false, stray, 2}, {Key::LEFT, false, stray, 0},
        {Key::RIGHT, false, stray, 2}, {Key::DELETE, false, "\xC3\xA9", 2}}},
      {"an overlong sequence", overlong, 0,
       {{Key::RIGHT, false, overlong, 1}, {Key::END, false, overlong, 3},
        {Key::BACKSPACE, false, "\xC0\xAF", 2}, {Key::BACKSPACE, false, "\xC0", 1}}},
      {"a lone lead byte at the end", "x\xF0", 2,
       {{Key::LEFT, false, "x\xF0", 1}, {Key::DELETE, false, "x", 1}}},
  };
  for (const Utf8Case &c : cases) {
    SCOPED_TRACE(c.name);
    gcn::UTF8TextField field(c.start);
    field.setCaretPosition(c.caret);
    for (const Step &step : c.steps) {
      SCOPED_TRACE(step.key);
      gcn::KeyEvent event = press(step.key, step.control);
      EXPECT_NO_THROW(field.keyPressed(event));
      EXPECT_EQ(field.getText(), step.text);
      EXPECT_EQ(field.getCaretPosition(), step.caret);
    }
  }
}

TEST(Utf8StepperTest, StepsStayInsideTheText) {
  Utf8Stepper stepper;
  std::string text = "a" + GRIN;
  EXPECT_EQ(stepper.previous(text, 99), 1u);  // from the end
  EXPECT_EQ(stepper.next(text, 99), text.size());
  EXPECT_EQ(stepper.erase(text, 99), 99u);
  EXPECT_EQ(text, "a" + GRIN);
  std::string empty;
  EXPECT_EQ(stepper.previous(empty, 0), 0u);
  EXPECT_EQ(stepper.next(empty, 0), 0u);
  // Five continuation bytes: the lead byte is looked for at most 3 bytes back.
  std::string run = "a\x80\x80\x80\x80\x80";
  EXPECT_EQ(stepper.previous(run, 6), 5u);
}

}  // namespace

namespace {

// A field of the GUI at (10, 10), 100 wide, holding text.
struct ClickedField {
  TestGui gui;
  std::unique_ptr<TextInputField> field;
  ClickedField(std::unique_ptr<TextInputField> f, const char *text) : field(std::move(f)) {
    field->setText(text);
    field->setSize(100, 16);
    gui.top.add(field.get(), 10, 10);
  }
  ~ClickedField() { gui.top.remove(field.get()); }
  // A left click into the field, left of its text's middle.
  void click() {
    gui.run({motion_event(14, 15), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 14, 15),
             button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 14, 15)});
  }
};

}  // namespace

// A click into a number field selects its text, as text fields do elsewhere: what
// is typed replaces it (not "1.000.25"), Backspace erases it, a caret key lets it
// go and typing then goes in at the caret; a click on an empty field selects
// nothing. The chat line is a message being written: a click puts the caret there.
TEST(TextInputFieldTest, AClickSelectsTheTextWhichTypingReplaces) {
  {
    ClickedField f(std::make_unique<TextInputField>(), "1.00");
    f.click();
    EXPECT_TRUE(f.field->isFocused());
    EXPECT_TRUE(f.field->isAllSelected());
    EXPECT_EQ(f.field->getCaretPosition(), 4u);
    f.gui.run({text_event("0.25")});
    EXPECT_EQ(f.field->getText(), "0.25");
    EXPECT_FALSE(f.field->isAllSelected());
    f.gui.run({text_event("5")});
    EXPECT_EQ(f.field->getText(), "0.255");

    f.click();
    EXPECT_TRUE(f.field->isAllSelected());
    f.gui.run({key_event(SDL_KEYDOWN, SDLK_BACKSPACE), key_event(SDL_KEYUP, SDLK_BACKSPACE)});
    EXPECT_EQ(f.field->getText(), "");

    f.field->setText("1.00");
    f.click();
    f.gui.run({key_event(SDL_KEYDOWN, SDLK_LEFT), key_event(SDL_KEYUP, SDLK_LEFT)});
    EXPECT_FALSE(f.field->isAllSelected());
    f.gui.run({text_event("7")});
    EXPECT_EQ(f.field->getText(), "1.070");

    // A shift held for a capital keeps the selection for the letter.
    f.click();
    f.gui.run({key_event(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), text_event("K")});
    EXPECT_EQ(f.field->getText(), "K");

    // Text set from elsewhere is no longer the text selected.
    f.click();
    f.field->setText("2.00");
    EXPECT_FALSE(f.field->isAllSelected());
    f.field->setCaretPosition(4);
    f.gui.run({text_event("1")});
    EXPECT_EQ(f.field->getText(), "2.001");
  }
  {
    ClickedField f(std::make_unique<TextInputField>(), "");
    f.click();
    EXPECT_FALSE(f.field->isAllSelected());
  }
  {
    ClickedField f(std::make_unique<gcn::UTF8TextField>(), "hello");
    f.click();
    EXPECT_FALSE(f.field->isAllSelected());
    EXPECT_LT(f.field->getCaretPosition(), 5u);
    f.gui.run({text_event("x")});
    EXPECT_NE(f.field->getText(), "x");
  }
}
