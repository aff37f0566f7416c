// The GUI's logic step with text: keys, mouse input and text in the order they
// came; typed text reaches a focused field once, through the global listeners, the
// focused widget and its parents.
#include <gtest/gtest.h>
#include <guichan/actionlistener.hpp>
#include <guichan/exception.hpp>
#include <guichan/focushandler.hpp>
#include <guichan/key.hpp>
#include <guichan/mouselistener.hpp>
#include <guichan/widgets/container.hpp>

#include <functional>
#include <memory>

#include "gui/textinput/text_fields.h"
#include "gui/textinput/text_listeners.h"
#include "gui/utf8textfield.h"
#include "gui_events.h"

namespace {

using Lines = std::vector<std::string>;

// A widget that logs its logic step and the mouse presses on it.
class LoggingWidget : public gcn::Widget, public gcn::MouseListener {
 public:
  explicit LoggingWidget(EventLog &log) : log_(log) { addMouseListener(this); }
  void draw(gcn::Graphics *) override {}
  void logic() override { log_.lines.push_back("logic"); }
  void mousePressed(gcn::MouseEvent &) override { log_.lines.push_back("mouse pressed"); }
  void mouseEntered(gcn::MouseEvent &) override { log_.lines.push_back("mouse entered"); }
  void mouseExited(gcn::MouseEvent &) override { log_.lines.push_back("mouse exited"); }

 private:
  EventLog &log_;
};

// A text field that stops being focusable while keeping the focus, as a widget can
// when a window changes it behind the focus handler's back.
class FadingField : public TextInputField {
 public:
  void dropFocusable() { mFocusable = false; }
};

class TextGuiTest : public ::testing::Test {
 protected:
  void SetUp() override { SDL_SetModState(KMOD_NONE); }
  void TearDown() override { SDL_SetModState(KMOD_NONE); }

  // Adds the field to the container (the top one by default) and focuses it.
  template <class Field>
  Field &add_focused(std::unique_ptr<Field> &field, gcn::Container *to = nullptr) {
    field = std::make_unique<Field>();
    field->setWidth(200);
    (to ? to : &t.top)->add(field.get(), 10, 10);
    field->requestFocus();
    return *field;
  }

  EventLog log;
  TestGui t;
};

TEST_F(TextGuiTest, LogicTakesKeysMouseAndTextInTheOrderTheyCameThenRunsTheTopsLogic) {
  LoggingWidget widget(log);
  widget.setDimension(gcn::Rectangle(0, 0, 100, 100));
  widget.setFocusable(true);
  t.top.add(&widget);
  widget.requestFocus();
  LoggingKeyListener keys(log);
  LoggingTextListener texts(log, "global");
  t.gui.addGlobalKeyListener(&keys);
  t.gui.addGlobalTextListener(&texts);
  // One frame's worth, the kinds interleaved.
  t.run({text_event("z"), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 20, 20),
         key_event(SDL_KEYDOWN, SDLK_z), text_event("y"), text_event("x"), key_event(SDL_KEYDOWN, SDLK_RETURN),
         button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 30), key_event(SDL_KEYDOWN, SDLK_w)});
  EXPECT_EQ(log.lines, (Lines{"global heard z", "mouse pressed", "key 122", "global heard y", "global heard x",
                              "key 10", "mouse pressed", "key 119", "logic"}));
  EXPECT_TRUE(t.input.isEmpty());
  t.gui.removeGlobalKeyListener(&keys);
  t.gui.removeGlobalTextListener(&texts);
}

// A line typed and sent within one frame, each keystroke as SDL reports it (the
// press, its text, the release) and Return straight after the last: the field's
// action finds the whole line in it, in the plain and the UTF-8 field.
TEST_F(TextGuiTest, AReturnInTheFrameOfTheLastLettersSendsTheWholeLine) {
  struct Sent : gcn::ActionListener {
    std::vector<std::string> lines;
    gcn::TextField *field = nullptr;
    void action(const gcn::ActionEvent &) override { lines.push_back(field->getText()); }
  };
  const std::function<std::unique_ptr<TextInputField>()> makers[] = {
      [] { return std::make_unique<TextInputField>(); },
      [] { return std::make_unique<gcn::UTF8TextField>(); },
  };
  for (const auto &make : makers) {
    std::unique_ptr<TextInputField> field = make();
    field->setWidth(200);
    t.top.add(field.get(), 10, 10);
    field->requestFocus();
    Sent sent;
    sent.field = field.get();
    field->addActionListener(&sent);
    const std::string line = "/echo KEYOK > keyok.txt";
    for (char c : line) {
      const char text[2] = {c, 0};
      push_keystroke(t.input, c == ' ' ? SDLK_SPACE : SDLK_a, KMOD_NONE, text);
    }
    push_keystroke(t.input, SDLK_RETURN, KMOD_NONE, "");
    t.gui.logic();
    EXPECT_EQ(sent.lines, std::vector<std::string>{line});
    field->removeActionListener(&sent);
    t.top.remove(field.get());
  }
}

// A click that gives another field the keys, between the letters of one frame:
// the letters before it stay in the first field, those after it go to the second.
TEST_F(TextGuiTest, AClickBetweenLettersOfOneFrameMovesOnlyTheLettersAfterIt) {
  TextInputField first;
  TextInputField second;
  first.setSize(200, 16);
  second.setSize(200, 16);
  t.top.add(&first, 10, 10);
  t.top.add(&second, 10, 60);
  first.requestFocus();
  const int x = 20;
  const int y = 68;
  t.run({text_event("k"), text_event("e"), motion_event(x, y), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y),
         button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y), text_event("z"), text_event("i")});
  EXPECT_EQ(first.getText(), "ke");
  EXPECT_EQ(second.getText(), "zi");
  EXPECT_TRUE(second.isFocused());
  t.top.remove(&first);
  t.top.remove(&second);
}

TEST_F(TextGuiTest, LogicWithoutATopWidgetWritesTheMessageAndThrows) {
  TextGui bare;
  testing::internal::CaptureStderr();
  try {
    bare.logic();
    ADD_FAILURE() << "no exception";
  } catch (const gcn::Exception &e) {
    EXPECT_EQ(e.getMessage(), "No top widget set");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No top widget set\n");
}

TEST_F(TextGuiTest, ThePointerLeavingTheWindowExitsTheWidgetUnderIt) {
  LoggingWidget widget(log);
  widget.setDimension(gcn::Rectangle(0, 0, 100, 100));
  t.top.add(&widget);
  t.run({motion_event(20, 20)});
  t.run({window_event(SDL_WINDOWEVENT_LEAVE)});
  EXPECT_EQ(log.lines, (Lines{"mouse entered", "logic", "mouse exited", "logic"}));
}

// Shift+K, then a 2-byte and a 3-byte character, then Left: the text arrives once
// and the caret moves by the bytes typed; Left steps one byte in the plain field
// and one character in the UTF-8 field.
TEST_F(TextGuiTest, TypedTextArrivesOnceAndMovesTheCaretByItsBytes) {
  struct Row {
    const char *name;
    std::function<std::unique_ptr<TextInputField>()> make;
    unsigned caret_after_left;
  };
  const Row rows[] = {
      {"TextInputField", [] { return std::make_unique<TextInputField>(); }, 5},
      {"UTF8TextField", [] { return std::make_unique<gcn::UTF8TextField>(); }, 3},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TextInputField> field = row.make();
    t.top.add(field.get(), 10, 10);
    field->requestFocus();

    push_keystroke(t.input, SDLK_LSHIFT, KMOD_LSHIFT, "");
    push_keystroke(t.input, SDLK_k, KMOD_LSHIFT, "K");
    t.gui.logic();
    EXPECT_EQ(field->getText(), "K");
    EXPECT_EQ(field->getCaretPosition(), 1u);

    t.run({text_event("\xC3\xA9")});
    EXPECT_EQ(field->getCaretPosition(), 3u);
    t.run({text_event("\xE2\x82\xAC")});
    EXPECT_EQ(field->getText(), "K\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(field->getCaretPosition(), 6u);

    push_keystroke(t.input, SDLK_LEFT, KMOD_NONE, "");
    t.gui.logic();
    EXPECT_EQ(field->getCaretPosition(), row.caret_after_left);
    EXPECT_EQ(field->getText(), "K\xC3\xA9\xE2\x82\xAC");
    t.top.remove(field.get());
  }
}

TEST_F(TextGuiTest, TheKeypadKeyArrivesBeforeItsText) {
  std::unique_ptr<TextInputField> field;
  add_focused(field);
  LoggingKeyListener keys(log);
  t.gui.addGlobalKeyListener(&keys);
  LoggingTextListener after_field(log, "field");
  add_text_listener(field.get(), &after_field);

  SDL_SetModState(KMOD_NUM);
  push_keystroke(t.input, SDLK_KP_4, KMOD_NUM, "4");
  t.gui.logic();
  EXPECT_EQ(log.lines, (Lines{"key 1039", "field heard 4"}));
  EXPECT_EQ(field->getText(), "4");

  log.lines.clear();
  SDL_SetModState(KMOD_NONE);
  push_keystroke(t.input, SDLK_KP_4, KMOD_NONE, "4");
  t.gui.logic();
  EXPECT_EQ(log.lines, (Lines{"key " + std::to_string(0x40000000 + 92), "field heard 4"}));
  EXPECT_EQ(field->getText(), "44");
  t.gui.removeGlobalKeyListener(&keys);
}

TEST_F(TextGuiTest, AConsumingGlobalListenerKeepsTheTextFromEveryoneAfterIt) {
  std::unique_ptr<TextInputField> field;
  add_focused(field);
  LoggingTextListener first(log, "first"), consumer(log, "consumer", true), last(log, "last");
  t.gui.addGlobalTextListener(&first);
  t.gui.addGlobalTextListener(&consumer);
  t.gui.addGlobalTextListener(&last);
  t.run({text_event("x")});
  EXPECT_EQ(field->getText(), "");
  EXPECT_EQ(log.lines, (Lines{"first heard x", "consumer heard x"}));

  t.gui.removeGlobalTextListener(&consumer);
  t.run({text_event("y")});
  EXPECT_EQ(field->getText(), "y");
  t.gui.removeGlobalTextListener(&first);
  t.gui.removeGlobalTextListener(&last);
  t.gui.removeGlobalTextListener(&last);  // not there: nothing
}

TEST_F(TextGuiTest, TextClimbsToEveryParentEvenWhenConsumedButSkipsDisabledOnes) {
  gcn::Container panel;
  panel.setDimension(gcn::Rectangle(0, 0, 300, 100));
  t.top.add(&panel);
  std::unique_ptr<TextInputField> field;
  add_focused(field, &panel);
  LoggingTextListener field_consumer(log, "field", true), panel_ear(log, "panel"),
      top_ear(log, "top");
  add_text_listener(field.get(), &field_consumer);
  add_text_listener(&panel, &panel_ear);
  add_text_listener(&t.top, &top_ear);

  t.run({text_event("a")});
  EXPECT_EQ(field->getText(), "a");
  EXPECT_EQ(log.lines, (Lines{"field heard a", "panel heard a", "top heard a"}));

  log.lines.clear();
  panel.setEnabled(false);
  t.run({text_event("b")});
  EXPECT_EQ(log.lines, (Lines{"field heard b", "top heard b"}));
  remove_text_listener(&t.top, &top_ear);
}

TEST_F(TextGuiTest, ModalFocusElsewhereDropsTheTextAndTheClimbStopsAtTheModalWidget) {
  gcn::Container dialog;
  dialog.setDimension(gcn::Rectangle(0, 150, 300, 100));
  t.top.add(&dialog);
  std::unique_ptr<TextInputField> outer, inner;
  add_focused(inner, &dialog);
  add_focused(outer);
  LoggingTextListener dialog_ear(log, "dialog"), top_ear(log, "top");
  add_text_listener(&dialog, &dialog_ear);
  add_text_listener(&t.top, &top_ear);

  // Modal mouse-input focus on the dialog: the focused outer field keeps the focus
  // but gets no text.
  dialog.requestModalMouseInputFocus();
  t.run({text_event("m")});
  EXPECT_EQ(outer->getText(), "");
  EXPECT_EQ(log.lines, Lines{});
  dialog.releaseModalMouseInputFocus();

  // Modal focus on the dialog: nothing outside it hears the text.
  dialog.requestModalFocus();
  outer->requestFocus();
  t.run({text_event("o")});
  EXPECT_EQ(outer->getText(), "");
  EXPECT_EQ(log.lines, Lines{});

  // A field inside the dialog gets it; the climb ends at the dialog.
  inner->requestFocus();
  t.run({text_event("i")});
  EXPECT_EQ(inner->getText(), "i");
  EXPECT_EQ(log.lines, Lines{"dialog heard i"});
  dialog.releaseModalFocus();
  remove_text_listener(&t.top, &top_ear);
}

// A widget with a focus handler of its own (as a tabbed area has) passes the text
// to the widget focused inside it.
TEST_F(TextGuiTest, TextGoesToTheWidgetFocusedInsideTheFocusedWidget) {
  gcn::FocusHandler inner_focus;
  gcn::Container host;
  host.setDimension(gcn::Rectangle(0, 0, 300, 100));
  host.setFocusable(true);
  host.setInternalFocusHandler(&inner_focus);
  t.top.add(&host);
  TextInputField field;
  host.add(&field);
  field.requestFocus();
  host.requestFocus();
  ASSERT_EQ(inner_focus.getFocused(), &field);
  LoggingTextListener host_ear(log, "host");
  add_text_listener(&host, &host_ear);
  t.run({text_event("h")});
  EXPECT_EQ(field.getText(), "h");
  EXPECT_EQ(log.lines, Lines{"host heard h"});
  host.remove(&field);
}

TEST_F(TextGuiTest, AFocusedWidgetThatIsNoLongerFocusableLosesTheFocus) {
  std::unique_ptr<FadingField> field;
  add_focused(field);
  LoggingTextListener top_ear(log, "top");
  add_text_listener(&t.top, &top_ear);
  field->dropFocusable();
  ASSERT_TRUE(field->isFocused());
  t.run({text_event("u")});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(field->getText(), "");
  EXPECT_EQ(log.lines, Lines{});
  remove_text_listener(&t.top, &top_ear);
}

TEST_F(TextGuiTest, TextWithNothingFocusedReachesOnlyTheGlobalListeners) {
  LoggingTextListener global(log, "global"), top_ear(log, "top");
  t.gui.addGlobalTextListener(&global);
  add_text_listener(&t.top, &top_ear);
  t.run({text_event("n"), text_event("o")});
  EXPECT_EQ(log.lines, (Lines{"global heard n", "global heard o"}));
  EXPECT_TRUE(t.input.isTextQueueEmpty());
  t.gui.removeGlobalTextListener(&global);
  remove_text_listener(&t.top, &top_ear);
}

// The modifier flags of a text event are the GUI's, as the last key left them.
TEST_F(TextGuiTest, TextEventsCarryTheModifiersOfTheLastKey) {
  struct Flags : TextListener {
    bool shift = false, alt = false;
    void textInput(TextEvent &event) override {
      shift = event.isShiftPressed();
      alt = event.isAltPressed();
      EXPECT_EQ(event.getSource(), nullptr);
    }
  } flags;
  t.gui.addGlobalTextListener(&flags);
  t.run({key_event(SDL_KEYDOWN, SDLK_q, KMOD_RSHIFT | KMOD_RALT), text_event("Q")});
  EXPECT_TRUE(flags.shift);
  EXPECT_TRUE(flags.alt);
  t.gui.removeGlobalTextListener(&flags);
}

}  // namespace
