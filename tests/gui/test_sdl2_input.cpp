// The SDL2 input back end: SDL events in, the widget library's key, mouse and text
// inputs out.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/exception.hpp>
#include <guichan/key.hpp>

#include <cstring>
#include <string>

#include "gui_events.h"

namespace {

using gcn::Key;
using gcn::KeyInput;
using gcn::MouseInput;

// Pairs a keycode with the value expected from the back end. KEY_TABLE is checked with no
// modifier; the keypad rows hold their values for Num Lock only.
struct KeyRow {
  SDL_Keycode sym;
  // A plain int, because rows without a named library key expect the SDL keycode itself, such as
  // SDLK_F16.
  int value;  // the library's value
};

// Every row of the key table, against the library's own key values.
const KeyRow KEY_TABLE[] = {
    {SDLK_BACKSPACE, Key::BACKSPACE},
    {SDLK_TAB, Key::TAB},
    {SDLK_RETURN, Key::ENTER},
    {SDLK_KP_ENTER, Key::ENTER},
    {SDLK_ESCAPE, Key::ESCAPE},
    {SDLK_SPACE, Key::SPACE},
    {SDLK_DELETE, Key::DELETE},
    {SDLK_CAPSLOCK, Key::CAPS_LOCK},
    {SDLK_F1, Key::F1},
    {SDLK_F2, Key::F2},
    {SDLK_F3, Key::F3},
    {SDLK_F4, Key::F4},
    {SDLK_F5, Key::F5},
    {SDLK_F6, Key::F6},
    {SDLK_F7, Key::F7},
    {SDLK_F8, Key::F8},
    {SDLK_F9, Key::F9},
    {SDLK_F10, Key::F10},
    {SDLK_F11, Key::F11},
    {SDLK_F12, Key::F12},
    {SDLK_PRINTSCREEN, Key::PRINT_SCREEN},
    {SDLK_SCROLLLOCK, Key::SCROLL_LOCK},
    {SDLK_PAUSE, Key::PAUSE},
    {SDLK_INSERT, Key::INSERT},
    {SDLK_HOME, Key::HOME},
    {SDLK_PAGEUP, Key::PAGE_UP},
    {SDLK_END, Key::END},
    {SDLK_PAGEDOWN, Key::PAGE_DOWN},
    {SDLK_RIGHT, Key::RIGHT},
    {SDLK_LEFT, Key::LEFT},
    {SDLK_DOWN, Key::DOWN},
    {SDLK_UP, Key::UP},
    {SDLK_NUMLOCKCLEAR, Key::NUM_LOCK},
    {SDLK_F13, Key::F13},
    {SDLK_F14, Key::F14},
    {SDLK_F15, Key::F15},
    {SDLK_LCTRL, Key::LEFT_CONTROL},
    {SDLK_LSHIFT, Key::LEFT_SHIFT},
    {SDLK_LALT, Key::LEFT_ALT},
    {SDLK_LGUI, Key::LEFT_SUPER},
    {SDLK_RCTRL, Key::RIGHT_CONTROL},
    {SDLK_RSHIFT, Key::RIGHT_SHIFT},
    {SDLK_RALT, Key::RIGHT_ALT},
    {SDLK_RGUI, Key::RIGHT_SUPER},
    {SDLK_MODE, Key::ALT_GR},
    // Any other key: its keycode. Letters are unshifted characters.
    {SDLK_a, 'a'},
    {SDLK_k, 'k'},
    {SDLK_1, '1'},
    {SDLK_SLASH, '/'},
    {SDLK_F16, SDLK_F16},
    {SDLK_KP_PLUS, SDLK_KP_PLUS},
    {SDLK_KP_PERIOD, SDLK_KP_PERIOD},
    {SDLK_MENU, SDLK_MENU},
    {SDLK_AUDIOPLAY, SDLK_AUDIOPLAY},
};

// Keypad 1 to 9 and 0, with the values Num Lock gives them.
const KeyRow KEYPAD_NUM_LOCK[] = {
    {SDLK_KP_1, Key::END},   {SDLK_KP_2, Key::DOWN},  {SDLK_KP_3, Key::PAGE_DOWN},
    {SDLK_KP_4, Key::LEFT},  {SDLK_KP_5, 0},          {SDLK_KP_6, Key::RIGHT},
    {SDLK_KP_7, Key::HOME},  {SDLK_KP_8, Key::UP},    {SDLK_KP_9, Key::PAGE_UP},
    {SDLK_KP_0, Key::INSERT},
};

// googletest builds a new fixture for each test, so the input's queues and button flag start
// afresh, while SDL's modifier state belongs to the whole process and has to be reset by hand.
class Sdl2InputTest : public ::testing::Test {
 protected:
  // Reset before and after the test, because the keypad test turns Num Lock on in SDL's global
  // state and a failing test could otherwise leave it on for the next.
  void SetUp() override { SDL_SetModState(KMOD_NONE); }
  void TearDown() override { SDL_SetModState(KMOD_NONE); }

  // The key inputs of one press and release of the key.
  std::pair<KeyInput, KeyInput> keystroke(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    // Both events are pushed before either is taken, so the pair also shows that the queue gives
    // inputs back in the order they came.
    input.pushInput(key_event(SDL_KEYDOWN, sym, mod));
    input.pushInput(key_event(SDL_KEYUP, sym, mod));
    KeyInput down = input.dequeueKeyInput();
    KeyInput up = input.dequeueKeyInput();
    // One event must make exactly one input. A leftover would be returned as the press of the next
    // keystroke and shift the results after it.
    EXPECT_TRUE(input.isKeyQueueEmpty());
    return {down, up};
  }

  Sdl2Input input;
};

TEST_F(Sdl2InputTest, EveryRowOfTheKeyTableGivesTheLibrarysValueOnPressAndRelease) {
  for (const KeyRow &row : KEY_TABLE) {
    SCOPED_TRACE(SDL_GetKeyName(row.sym));
    auto [down, up] = keystroke(row.sym);
    EXPECT_EQ(down.getKey().getValue(), row.value);
    EXPECT_EQ(down.getType(), KeyInput::PRESSED);
    EXPECT_EQ(up.getKey().getValue(), row.value);
    EXPECT_EQ(up.getType(), KeyInput::RELEASED);
    // The table includes the Control, Shift, Alt and GUI keys themselves, yet no flag may be set:
    // the flags follow the event's modifier bits, which are empty here, and not the key pressed.
    EXPECT_FALSE(down.isShiftPressed() || down.isControlPressed() || down.isAltPressed() ||
                 down.isMetaPressed());
  }
}

TEST_F(Sdl2InputTest, KeypadDigitsAreNavigationKeysWithNumLockAndRawKeycodesWithout) {
  for (bool num_lock : {true, false}) {
    // Num Lock is set both in SDL's global state and in the event's own modifier bits, so the two
    // agree whichever one the back end reads.
    SDL_SetModState(num_lock ? KMOD_NUM : KMOD_NONE);
    for (const KeyRow &row : KEYPAD_NUM_LOCK) {
      SCOPED_TRACE(std::string(SDL_GetKeyName(row.sym)) + (num_lock ? " with" : " without") +
                   " Num Lock");
      auto [down, up] = keystroke(row.sym, num_lock ? KMOD_NUM : KMOD_NONE);
      // Keypad 7, for example, is expected as Key::HOME with Num Lock and as SDLK_KP_7 without.
      // Keypad 5 has no navigation key and gives 0 with Num Lock.
      int expected = num_lock ? row.value : static_cast<int>(row.sym);
      EXPECT_EQ(down.getKey().getValue(), expected);
      EXPECT_EQ(up.getKey().getValue(), expected);
    }
  }
  // Without Num Lock the raw keycode is 0x40000000 plus the scancode.
  SDL_SetModState(KMOD_NONE);
  // Keypad 8 has scancode 96, so the expected value is 0x40000060. Writing the number out checks
  // the keycode layout apart from the SDLK_ constants used in the loop.
  EXPECT_EQ(keystroke(SDLK_KP_8).first.getKey().getValue(), 0x40000000 + 96);
}

TEST_F(Sdl2InputTest, ModifierBitsSetTheirFlags) {
  struct Row {
    Uint16 mod;
    bool shift, control, alt, meta;
  };
  // The left and right variants set the same flag. Num Lock, Caps Lock and Mode set none, and the
  // last row shows that the four flags do not exclude one another.
  const Row rows[] = {
      {KMOD_LSHIFT, true, false, false, false}, {KMOD_RSHIFT, true, false, false, false},
      {KMOD_LCTRL, false, true, false, false},  {KMOD_RCTRL, false, true, false, false},
      {KMOD_LALT, false, false, true, false},   {KMOD_RALT, false, false, true, false},
      {KMOD_LGUI, false, false, false, true},   {KMOD_RGUI, false, false, false, true},
      {KMOD_NUM | KMOD_CAPS | KMOD_MODE, false, false, false, false},
      {KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT | KMOD_RGUI, true, true, true, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.mod);
    auto both = keystroke(SDLK_x, row.mod);
    // The release carries the same modifier bits as the press, so both inputs must show the same
    // flags.
    for (const KeyInput &key : {both.first, both.second}) {
      EXPECT_EQ(key.isShiftPressed(), row.shift);
      EXPECT_EQ(key.isControlPressed(), row.control);
      EXPECT_EQ(key.isAltPressed(), row.alt);
      EXPECT_EQ(key.isMetaPressed(), row.meta);
    }
  }
}

TEST_F(Sdl2InputTest, ThePadMarkCoversScancodes98To103Only) {
  // The loop starts well below the marked range and ends above it, so both edges are crossed: 97
  // to 98 and 103 to 104.
  for (int scancode = 84; scancode <= 110; ++scancode) {
    SCOPED_TRACE(scancode);
    // The macro adds the 0x40000000 bit to the scancode, so 98 becomes 0x40000062, which is
    // SDLK_KP_0.
    auto [down, up] = keystroke(SDL_SCANCODE_TO_KEYCODE(scancode));
    bool marked = scancode >= 98 && scancode <= 103;
    EXPECT_EQ(down.isNumericPad(), marked);
    EXPECT_EQ(up.isNumericPad(), marked);
  }
  EXPECT_TRUE(keystroke(SDLK_KP_0).first.isNumericPad());         // 98
  EXPECT_TRUE(keystroke(SDLK_KP_EQUALS).first.isNumericPad());    // 103
  EXPECT_FALSE(keystroke(SDLK_KP_9).first.isNumericPad());        // 97
}

TEST_F(Sdl2InputTest, ButtonsAreRenumberedAndKeepThePosition) {
  struct Row {
    Uint8 sdl_button;
    unsigned button;
  };
  // SDL numbers left, middle and right 1, 2, 3, while the library has left 1, right 2, middle 3,
  // so middle and right change places. Buttons 4 and 5 keep their numbers.
  const Row rows[] = {{SDL_BUTTON_LEFT, MouseInput::LEFT},
                      {SDL_BUTTON_MIDDLE, MouseInput::MIDDLE},
                      {SDL_BUTTON_RIGHT, MouseInput::RIGHT},
                      {4, 4},
                      {SDL_BUTTON_X2, SDL_BUTTON_X2}};
  // Pins the library's numbers; if they matched SDL's, the rows above would pass without any
  // renumbering.
  EXPECT_EQ(MouseInput::LEFT, 1u);
  EXPECT_EQ(MouseInput::MIDDLE, 3u);
  EXPECT_EQ(MouseInput::RIGHT, 2u);
  for (const Row &row : rows) {
    // The cast makes the trace print a number; a Uint8 would be printed as a character.
    SCOPED_TRACE(static_cast<int>(row.sdl_button));
    input.pushInput(button_event(SDL_MOUSEBUTTONDOWN, row.sdl_button, 12, 34));
    // The flag is read while the press is still queued: it changes when an event is pushed, not
    // when the input is taken out.
    EXPECT_TRUE(input.isMouseButtonDown());
    input.pushInput(button_event(SDL_MOUSEBUTTONUP, row.sdl_button, 56, 78));
    EXPECT_FALSE(input.isMouseButtonDown());
    // Press and release were given different positions, so each input has to carry that of its own
    // event.
    MouseInput down = input.dequeueMouseInput();
    MouseInput up = input.dequeueMouseInput();
    EXPECT_EQ(down.getButton(), row.button);
    EXPECT_EQ(down.getType(), MouseInput::PRESSED);
    EXPECT_EQ(down.getX(), 12);
    EXPECT_EQ(down.getY(), 34);
    EXPECT_EQ(up.getButton(), row.button);
    EXPECT_EQ(up.getType(), MouseInput::RELEASED);
    EXPECT_EQ(up.getX(), 56);
    EXPECT_EQ(up.getY(), 78);
  }
  input.pushInput(motion_event(7, 9));
  MouseInput moved = input.dequeueMouseInput();
  EXPECT_EQ(moved.getType(), MouseInput::MOVED);
  EXPECT_EQ(moved.getButton(), static_cast<unsigned>(MouseInput::EMPTY));
  EXPECT_EQ(moved.getX(), 7);
  EXPECT_EQ(moved.getY(), 9);
}

TEST_F(Sdl2InputTest, WheelMovesAtThePointerAndSetTheButtonDownFlag) {
  struct Row {
    int y;
    unsigned type, button;
  };
  // The sign of y picks the type and its size is ignored: +3 gives one upward input, not three.
  // Zero gives a plain move without a button.
  const Row rows[] = {{+1, MouseInput::WHEEL_MOVED_UP, 4},
                      {-1, MouseInput::WHEEL_MOVED_DOWN, MouseInput::MIDDLE},
                      {+3, MouseInput::WHEEL_MOVED_UP, 4},
                      {0, MouseInput::MOVED, MouseInput::EMPTY}};
  int x = 0, y = 0;
  // The expected position comes from SDL's mouse state, since the wheel event is built from the
  // scroll amount alone.
  SDL_GetMouseState(&x, &y);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.y);
    // A new input for each row, because the wheel leaves the button-down flag set and no button
    // release follows to clear it. With a shared one the next check would fail from the second row
    // on.
    Sdl2Input fresh;
    EXPECT_FALSE(fresh.isMouseButtonDown());
    fresh.pushInput(wheel_event(row.y));
    EXPECT_TRUE(fresh.isMouseButtonDown());
    MouseInput wheel = fresh.dequeueMouseInput();
    EXPECT_TRUE(fresh.isMouseQueueEmpty());
    EXPECT_EQ(wheel.getType(), row.type);
    EXPECT_EQ(wheel.getButton(), row.button);
    EXPECT_EQ(wheel.getX(), x);
    EXPECT_EQ(wheel.getY(), y);
  }
}

TEST_F(Sdl2InputTest, TextIsQueuedWithItsTimeStampAndCutAt31Bytes) {
  input.pushInput(text_event("\xC3\xA9", 1234));
  // 31 bytes is the longest text that fits SDL's 32-byte event buffer with its terminating zero,
  // so this one must come through whole.
  std::string long_text(31, 'z');
  SDL_Event full = text_event(long_text);
  input.pushInput(full);
  ASSERT_FALSE(input.isTextQueueEmpty());
  TextInput first = input.dequeueTextInput();
  EXPECT_EQ(first.getType(), TextInput::TEXT_ENTERED);
  EXPECT_STREQ(first.getText(), "\xC3\xA9");
  // The time stamp is the one given to the event, not the time at which it was queued or taken
  // out.
  EXPECT_EQ(first.getTimeStamp(), 1234);
  EXPECT_EQ(input.dequeueTextInput().getText(), long_text);
  EXPECT_TRUE(input.isTextQueueEmpty());

  // Records and events themselves hold at most 31 bytes of a longer text.
  std::string longer(40, 'q');
  // Built directly instead of through an SDL event, which has no room for 40 bytes; the record
  // keeps the first 31.
  EXPECT_EQ(std::strlen(TextInput(0, longer.c_str(), 0).getText()), 31u);
  TextEvent event(nullptr, false, false, false, false, 0, longer.c_str(), 5);
  EXPECT_EQ(std::string(event.getText()), std::string(31, 'q'));
  EXPECT_EQ(event.getTimeStamp(), 5);
  // A null text is accepted and reads back as an empty string.
  EXPECT_STREQ(TextInput(0, nullptr, 0).getText(), "");
}

TEST_F(Sdl2InputTest, ThePointerLeavingIsAMoveOffTheWindowUnlessAButtonIsHeld) {
  input.pushInput(window_event(SDL_WINDOWEVENT_LEAVE));
  EXPECT_FALSE(input.isMouseInWindow());
  MouseInput left = input.dequeueMouseInput();
  EXPECT_EQ(left.getType(), MouseInput::MOVED);
  EXPECT_EQ(left.getButton(), static_cast<unsigned>(MouseInput::EMPTY));
  EXPECT_EQ(left.getX(), -1);
  EXPECT_EQ(left.getY(), -1);
  // Entering only sets the in-window flag; unlike leaving, it queues no move.
  input.pushInput(window_event(SDL_WINDOWEVENT_ENTER));
  EXPECT_TRUE(input.isMouseInWindow());
  EXPECT_TRUE(input.isMouseQueueEmpty());

  // Dragging out of the window: the release still goes to the pressed widget.
  input.pushInput(button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5));
  input.pushInput(window_event(SDL_WINDOWEVENT_LEAVE));
  // Takes out the press. The queue is then empty, which shows that leaving with the button held
  // queued nothing.
  input.dequeueMouseInput();
  EXPECT_TRUE(input.isMouseQueueEmpty());
  input.pushInput(button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 500, 5));
  // Takes out the release, so that the wheel input is next in the queue.
  input.dequeueMouseInput();

  // The wheel sets the button-down flag but holds no button.
  input.pushInput(wheel_event(1));
  input.dequeueMouseInput();
  // An assertion that stops the test, since the next step means something only while the flag is
  // set: the leave must still queue its move to -1, so held buttons are tracked apart from this
  // flag.
  ASSERT_TRUE(input.isMouseButtonDown());
  input.pushInput(window_event(SDL_WINDOWEVENT_LEAVE));
  EXPECT_EQ(input.dequeueMouseInput().getX(), -1);

  // Other window events queue nothing.
  for (Uint8 id : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESIZED})
    input.pushInput(window_event(id));
  EXPECT_TRUE(input.isMouseQueueEmpty());
}

TEST_F(Sdl2InputTest, DequeuingAnEmptyQueueWritesTheMessageAndThrows) {
  const char *const names[] = {"key", "mouse", "text"};
  for (int queue = 0; queue < 3; ++queue) {
    SCOPED_TRACE(names[queue]);
    // The capture starts anew for each queue and ends when the text is fetched below, so each
    // message is checked on its own.
    testing::internal::CaptureStderr();
    try {
      if (queue == 0) input.dequeueKeyInput();
      if (queue == 1) input.dequeueMouseInput();
      if (queue == 2) input.dequeueTextInput();
      // Reached only if the call did not throw. It records the failure without leaving the test,
      // so the capture is still ended below.
      ADD_FAILURE() << "no exception";
    } catch (const gcn::Exception &e) {
      EXPECT_EQ(e.getMessage(), "The queue is empty.");
    }
    // The text on stderr ends with a newline, which the exception's message does not have.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "The queue is empty.\n");
  }
}

}  // namespace
