#include "gui/textinput/sdl2_input.h"

#include <guichan/key.hpp>

#include "gui/textinput/gui_exception.h"

namespace {

constexpr int KEY_PASSES_RAW = -1;

// The keys without a character of their own, by scancode (their keycode is the
// scancode with SDLK_SCANCODE_MASK).
int scancode_key_value(int scancode) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return gcn::Key::F1 + (scancode - SDL_SCANCODE_F1);
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F15)
    return gcn::Key::F13 + (scancode - SDL_SCANCODE_F13);
  switch (scancode) {
    case SDL_SCANCODE_KP_ENTER: return gcn::Key::ENTER;
    case SDL_SCANCODE_CAPSLOCK: return gcn::Key::CAPS_LOCK;
    case SDL_SCANCODE_PRINTSCREEN: return gcn::Key::PRINT_SCREEN;
    case SDL_SCANCODE_SCROLLLOCK: return gcn::Key::SCROLL_LOCK;
    case SDL_SCANCODE_PAUSE: return gcn::Key::PAUSE;
    case SDL_SCANCODE_INSERT: return gcn::Key::INSERT;
    case SDL_SCANCODE_HOME: return gcn::Key::HOME;
    case SDL_SCANCODE_PAGEUP: return gcn::Key::PAGE_UP;
    case SDL_SCANCODE_END: return gcn::Key::END;
    case SDL_SCANCODE_PAGEDOWN: return gcn::Key::PAGE_DOWN;
    case SDL_SCANCODE_RIGHT: return gcn::Key::RIGHT;
    case SDL_SCANCODE_LEFT: return gcn::Key::LEFT;
    case SDL_SCANCODE_DOWN: return gcn::Key::DOWN;
    case SDL_SCANCODE_UP: return gcn::Key::UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return gcn::Key::NUM_LOCK;
    case SDL_SCANCODE_LCTRL: return gcn::Key::LEFT_CONTROL;
    case SDL_SCANCODE_LSHIFT: return gcn::Key::LEFT_SHIFT;
    case SDL_SCANCODE_LALT: return gcn::Key::LEFT_ALT;
    case SDL_SCANCODE_LGUI: return gcn::Key::LEFT_SUPER;
    case SDL_SCANCODE_RCTRL: return gcn::Key::RIGHT_CONTROL;
    case SDL_SCANCODE_RSHIFT: return gcn::Key::RIGHT_SHIFT;
    case SDL_SCANCODE_RALT: return gcn::Key::RIGHT_ALT;
    case SDL_SCANCODE_RGUI: return gcn::Key::RIGHT_SUPER;
    case SDL_SCANCODE_MODE: return gcn::Key::ALT_GR;
    default: return KEY_PASSES_RAW;
  }
}

// Keypad 1 to 9 and 0 (scancodes 89 to 98) while Num Lock is on.
constexpr int NUM_LOCK_KEYPAD[10] = {
    gcn::Key::END,   gcn::Key::DOWN, gcn::Key::PAGE_DOWN, gcn::Key::LEFT,    0,
    gcn::Key::RIGHT, gcn::Key::HOME, gcn::Key::UP,        gcn::Key::PAGE_UP, gcn::Key::INSERT,
};

int convert_key(SDL_Keycode keycode, bool num_lock) {
  if (keycode & SDLK_SCANCODE_MASK) {
    int scancode = keycode & ~SDLK_SCANCODE_MASK;
    if (num_lock && scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0)
      return NUM_LOCK_KEYPAD[scancode - SDL_SCANCODE_KP_1];
    return scancode_key_value(scancode);
  }
  switch (keycode) {
    case SDLK_BACKSPACE: return gcn::Key::BACKSPACE;
    case SDLK_TAB: return gcn::Key::TAB;
    case SDLK_RETURN: return gcn::Key::ENTER;
    case SDLK_ESCAPE: return gcn::Key::ESCAPE;
    case SDLK_SPACE: return gcn::Key::SPACE;
    case SDLK_DELETE: return gcn::Key::DELETE;
    default: return KEY_PASSES_RAW;
  }
}

// The library's modifier flags come from these bits of SDL's modifier mask.
constexpr unsigned SHIFT_MASK = KMOD_LSHIFT | KMOD_RSHIFT;  // 0x3
constexpr unsigned CONTROL_MASK = KMOD_LCTRL | KMOD_RCTRL;  // 0xC0
constexpr unsigned ALT_MASK = KMOD_LALT | KMOD_RALT;        // 0x300
constexpr unsigned META_MASK = KMOD_LGUI | KMOD_RGUI;       // 0xC00

}  // namespace

int sdl2_key_value(SDL_Keycode keycode, bool num_lock) {
  int value = convert_key(keycode, num_lock);
  return value == KEY_PASSES_RAW ? static_cast<int>(keycode) : value;
}

int sdl2_mouse_button(int sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return gcn::MouseInput::LEFT;
    case SDL_BUTTON_MIDDLE: return gcn::MouseInput::MIDDLE;
    case SDL_BUTTON_RIGHT: return gcn::MouseInput::RIGHT;
    default: return sdl_button;
  }
}

void Sdl2Input::pushMouse(unsigned button, unsigned type, int x, int y) {
  queue_.push_back(gcn::MouseInput(button, type, x, y, static_cast<int>(SDL_GetTicks())));
}

void Sdl2Input::pushInput(const SDL_Event &event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym &keysym = event.key.keysym;
      bool num_lock = (SDL_GetModState() & KMOD_NUM) != 0;
      gcn::KeyInput key_input;
      key_input.setKey(gcn::Key(sdl2_key_value(keysym.sym, num_lock)));
      key_input.setType(event.type == SDL_KEYDOWN ? gcn::KeyInput::PRESSED
                                                  : gcn::KeyInput::RELEASED);
      key_input.setShiftPressed((keysym.mod & SHIFT_MASK) != 0);
      key_input.setControlPressed((keysym.mod & CONTROL_MASK) != 0);
      key_input.setAltPressed((keysym.mod & ALT_MASK) != 0);
      key_input.setMetaPressed((keysym.mod & META_MASK) != 0);
      // Keypad 0 up to keypad equals (scancodes 98 to 103); the other keypad keys
      // carry no mark.
      key_input.setNumericPad(keysym.sym >= SDLK_KP_0 && keysym.sym <= SDLK_KP_EQUALS);
      queue_.push_back(key_input);
      break;
    }
    case SDL_TEXTINPUT:
      queue_.push_back(TextInput(TextInput::TEXT_ENTERED, event.text.text,
                                 static_cast<int>(event.text.timestamp)));
      break;
    case SDL_MOUSEMOTION:
      pushMouse(gcn::MouseInput::EMPTY, gcn::MouseInput::MOVED, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
      mouse_button_down_ = true;
      if (event.button.button >= 1 && event.button.button <= 32)
        held_buttons_ |= 1u << (event.button.button - 1);
      pushMouse(sdl2_mouse_button(event.button.button), gcn::MouseInput::PRESSED, event.button.x,
                event.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      mouse_button_down_ = false;
      if (event.button.button >= 1 && event.button.button <= 32)
        held_buttons_ &= ~(1u << (event.button.button - 1));
      pushMouse(sdl2_mouse_button(event.button.button), gcn::MouseInput::RELEASED,
                event.button.x, event.button.y);
      break;
    case SDL_MOUSEWHEEL: {
      mouse_button_down_ = true;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      if (event.wheel.y < 0)
        pushMouse(gcn::MouseInput::MIDDLE, gcn::MouseInput::WHEEL_MOVED_DOWN, x, y);
      else if (event.wheel.y > 0)
        pushMouse(4, gcn::MouseInput::WHEEL_MOVED_UP, x, y);
      else
        pushMouse(gcn::MouseInput::EMPTY, gcn::MouseInput::MOVED, x, y);
      break;
    }
    case SDL_WINDOWEVENT:
      // The pointer leaving the window is a move to (-1, -1): the library's GUI
      // takes a position left of or above the top widget as the pointer leaving,
      // and sends mouse-exited to the widgets it was over, so no button stays
      // hovered at the edge. While a button is held the pointer is dragging (SDL
      // keeps reporting its motion outside), and the release still has to reach
      // the widget that was pressed, so nothing is queued then. Held means a press
      // without its release: the wheel, which has no release in SDL2, does not
      // count, though it sets the button-down flag.
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        mouse_in_window_ = false;
        if (held_buttons_ == 0) pushMouse(gcn::MouseInput::EMPTY, gcn::MouseInput::MOVED, -1, -1);
      } else if (event.window.event == SDL_WINDOWEVENT_ENTER) {
        mouse_in_window_ = true;
      }
      break;
    default:
      break;
  }
}

template <class Kind>
Kind Sdl2Input::take() {
  if (!nextIs<Kind>()) GUI_THROW("The queue is empty.");
  Kind input = std::get<Kind>(queue_.front());
  queue_.pop_front();
  return input;
}

gcn::KeyInput Sdl2Input::dequeueKeyInput() { return take<gcn::KeyInput>(); }
gcn::MouseInput Sdl2Input::dequeueMouseInput() { return take<gcn::MouseInput>(); }
TextInput Sdl2Input::dequeueTextInput() { return take<TextInput>(); }
