// Whatever SDL hands the GUI, the logic step neither crashes, nor reads out of
// bounds (the sanitizers watch), nor lets an exception out.
#include <gtest/gtest.h>
#include <guichan/key.hpp>

#include <cstring>
#include <memory>

#include "gui/textinput/text_fields.h"
#include "gui/utf8textfield.h"
#include "gui_events.h"

namespace {

// Every event type SDL2 defines, and some it does not.
const Uint32 EVENT_TYPES[] = {
    SDL_FIRSTEVENT, SDL_QUIT, SDL_APP_TERMINATING, SDL_APP_LOWMEMORY, SDL_APP_WILLENTERBACKGROUND,
    SDL_APP_DIDENTERBACKGROUND, SDL_APP_WILLENTERFOREGROUND, SDL_APP_DIDENTERFOREGROUND,
    SDL_LOCALECHANGED, SDL_DISPLAYEVENT, SDL_WINDOWEVENT, SDL_SYSWMEVENT, SDL_KEYDOWN, SDL_KEYUP,
    SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_KEYMAPCHANGED, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
    SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION,
    SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED,
    SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
    SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED, SDL_CONTROLLERDEVICEREMAPPED,
    SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION, SDL_DOLLARGESTURE, SDL_DOLLARRECORD,
    SDL_MULTIGESTURE, SDL_CLIPBOARDUPDATE, SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN,
    SDL_DROPCOMPLETE, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED, SDL_SENSORUPDATE,
    SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET, SDL_USEREVENT, SDL_LASTEVENT, 0x9999,
    0xFFFFFFFF};

// Fields of each kind, focused in turn, and nothing focused.
class GuiBadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The modifier state is global to SDL, so it outlives each test. Starting from none keeps an
    // earlier test's num lock out of this one.
    SDL_SetModState(KMOD_NONE);
    plain = std::make_unique<TextInputField>();
    utf8 = std::make_unique<gcn::UTF8TextField>();
    box = std::make_unique<TextInputBox>();
    t.top.add(plain.get(), 0, 0);
    t.top.add(utf8.get(), 0, 40);
    t.top.add(box.get(), 0, 80);
  }
  // UnknownKeysPassRaw ends with KMOD_NUM still set, and a failed assertion can leave any test
  // early; resetting here covers both.
  void TearDown() override { SDL_SetModState(KMOD_NONE); }

  // Runs the events once with each widget focused and once with none.
  void run_everywhere(const std::vector<SDL_Event> &events) {
    // The null entry stands for the pass with no focus, where input has no widget to go to.
    gcn::Widget *const targets[] = {plain.get(), utf8.get(), box.get(), nullptr};
    for (gcn::Widget *target : targets) {
      if (target)
        target->requestFocus();
      else
        t.gui.focusNone();
      EXPECT_NO_THROW(t.run(events));
      // One run must drain all three queues. Anything left over would be handled in the next
      // target's pass and blamed on the wrong widget.
      EXPECT_TRUE(t.input.isKeyQueueEmpty());
      EXPECT_TRUE(t.input.isMouseQueueEmpty());
      EXPECT_TRUE(t.input.isTextQueueEmpty());
    }
  }

  // Declared before the widgets, so it is destroyed after them: each widget goes while the
  // container it was added to still exists.
  TestGui t;
  std::unique_ptr<TextInputField> plain, utf8;
  std::unique_ptr<TextInputBox> box;
};

TEST_F(GuiBadInputTest, AnyEventTypeWithAnyPayload) {
  for (Uint32 type : EVENT_TYPES) {
    SCOPED_TRACE(type);
    // The same byte fills every field, so a signed 32-bit one reads 0, then 0x7F7F7F7F (a huge
    // positive value), then -1. Pointers in the payload are just as meaningless.
    for (unsigned char fill : {0x00, 0x7F, 0xFF}) {
      SDL_Event event;
      // The type shares the union's first bytes, so it has to be written after the fill.
      std::memset(&event, fill, sizeof event);
      event.type = type;
      // SDL ends this text with a zero byte. Without one, the 0x7F and 0xFF fills would send a
      // reader of the string past the array.
      if (type == SDL_TEXTINPUT) event.text.text[sizeof event.text.text - 1] = 0;
      run_everywhere({event});
    }
  }
  // Equality is allowed: the caret may stand just after the last byte.
  EXPECT_LE(plain->getCaretPosition(), plain->getText().size());
  EXPECT_LE(utf8->getCaretPosition(), utf8->getText().size());
}

TEST_F(GuiBadInputTest, UnknownKeysPassRaw) {
  const SDL_Keycode keys[] = {SDLK_UNKNOWN, SDLK_F24, SDLK_AC_BOOKMARKS, SDLK_KP_HEXADECIMAL,
                              SDL_SCANCODE_TO_KEYCODE(511), 0x7FFFFFFF, -1, 0x10FFFF, 255};
  for (bool num_lock : {false, true}) {
    SDL_SetModState(num_lock ? KMOD_NUM : KMOD_NONE);
    for (SDL_Keycode key : keys) {
      SCOPED_TRACE(key);
      // Pushed and dequeued by hand, so the raw value can be seen before any widget handles it;
      // the queue is empty again for the runs below.
      t.input.pushInput(key_event(SDL_KEYDOWN, key, 0xFFFF));
      EXPECT_EQ(t.input.dequeueKeyInput().getKey().getValue(), static_cast<int>(key));
      run_everywhere({key_event(SDL_KEYDOWN, key, 0xFFFF), key_event(SDL_KEYUP, key, 0xFFFF)});
    }
  }
}

// Every length of 1 to 31 bytes of text that is valid, cut or no UTF-8 at all,
// then the editing keys walk and empty each field.
TEST_F(GuiBadInputTest, TextOf1To31BytesValidOrNot) {
  const std::string patterns[] = {"\xF0\x9F\x98\x80", "\xE2\x82", "\x80", "\xFF", "\xC0\xAF",
                                  "\xED\xA0\x80", "k\xC3"};
  for (const std::string &pattern : patterns) {
    // SDL's text array holds 32 bytes, so 31 is the longest text that leaves room for the
    // terminator.
    for (int length = 1; length <= 31; ++length) {
      std::string text;
      while (static_cast<int>(text.size()) < length) text += pattern;
      // Cuts the last repeat wherever the length falls: at length 6 the four-byte pattern has
      // grown to 8 bytes, and one whole copy plus two bytes of the next remain.
      text.resize(length);
      SCOPED_TRACE(::testing::PrintToString(text));
      // The test does not clear the fields between runs, so each text meets whatever the earlier
      // ones left.
      run_everywhere({text_event(text)});
    }
  }
  const SDL_Keycode editing[] = {SDLK_LEFT, SDLK_LEFT, SDLK_RIGHT, SDLK_HOME, SDLK_DELETE,
                                 SDLK_END, SDLK_BACKSPACE, SDLK_LEFT, SDLK_DELETE, SDLK_RETURN};
  std::vector<SDL_Event> keys;
  for (SDL_Keycode key : editing) {
    keys.push_back(key_event(SDL_KEYDOWN, key));
    keys.push_back(key_event(SDL_KEYUP, key));
  }
  for (int round = 0; round < 20; ++round) run_everywhere(keys);
  // Backspace from the end empties either field, whatever bytes it holds.
  for (TextInputField *field : {plain.get(), utf8.get()}) {
    field->requestFocus();
    std::vector<SDL_Event> erase = {key_event(SDL_KEYDOWN, SDLK_END)};
    // One press for each byte is enough even if a press removes just one. Where a press removes
    // more, the surplus lands on an empty field, which must be harmless too.
    erase.insert(erase.end(), field->getText().size(), key_event(SDL_KEYDOWN, SDLK_BACKSPACE));
    EXPECT_NO_THROW(t.run(erase));
    EXPECT_EQ(field->getText(), "");
    EXPECT_EQ(field->getCaretPosition(), 0u);
  }
}

TEST_F(GuiBadInputTest, WheelAndPointerExtremes) {
  // INT32_MIN has no positive counterpart in an int, so negating it would overflow. The button
  // released was never pressed, and the points lie far outside any widget.
  run_everywhere({wheel_event(0), wheel_event(1), wheel_event(-1), wheel_event(INT32_MAX),
                  wheel_event(INT32_MIN), motion_event(-5000, 1 << 30),
                  button_event(SDL_MOUSEBUTTONDOWN, 0, -1, -1),
                  button_event(SDL_MOUSEBUTTONUP, 255, 1 << 30, -(1 << 30)),
                  window_event(SDL_WINDOWEVENT_LEAVE), window_event(255)});
}

}  // namespace
