// The widget library's input back end on SDL2. The game pushes every SDL event it
// polls (pushInput); nothing is polled here. Keys, mouse and text wait in one queue,
// in the order they came, until the GUI's logic step (TextGui) takes them. The
// library asks for keys and for mouse input apart (its handlers each empty "their"
// queue); here each of the three queues it sees is the run of its kind at the head
// of the one queue, so a key typed after some text waits until that text is taken:
// a Return never overtakes the letters typed before it, however many keys one slow
// frame holds. The library's own gcn::SDLInput is its SDL 1.2 back end, which the
// game never links.
#pragma once

#include <SDL.h>
#include <guichan/input.hpp>
#include <guichan/keyinput.hpp>
#include <guichan/mouseinput.hpp>

#include <deque>
#include <variant>

#include "gui/textinput/text_input.h"

// The library's key value of an SDL2 keycode: the library's value for the keys it
// names (the keypad digits become the navigation keys while num_lock is set), or
// the keycode itself for every other key, printable ones included (a letter
// arrives as its unshifted character).
int sdl2_key_value(SDL_Keycode keycode, bool num_lock);

// The library's mouse button of an SDL button number: left 1, middle 3, right 2;
// other numbers pass unchanged.
int sdl2_mouse_button(int sdl_button);

class Sdl2Input : public gcn::Input {
 public:
  // Queue entries of one event:
  // - key down and up: a key input with the converted value (Num Lock read from
  //   SDL's current modifier state), the event's shift, control, alt and meta, and
  //   the numeric-pad mark for the keycodes of scancodes 98 to 103;
  // - text: one text input of at most 31 bytes;
  // - mouse motion, buttons and the wheel: mouse inputs stamped with SDL's clock. The
  //   wheel comes at SDL's pointer position: down with button 3, up with button 4,
  //   no vertical motion as a plain move; it sets the button-down flag;
  // - the pointer leaving the window: see below;
  // - anything else: nothing.
  void pushInput(const SDL_Event &event);

  // Whether nothing at all is queued.
  bool isEmpty() const { return queue_.empty(); }
  // Whether the oldest input queued is not a key (not mouse input, not text): a
  // kind's queue is empty while another kind came first.
  bool isKeyQueueEmpty() override { return !nextIs<gcn::KeyInput>(); }
  // The oldest input when it is of the kind asked for; otherwise (nothing queued,
  // or another kind first) throws "The queue is empty.".
  gcn::KeyInput dequeueKeyInput() override;
  bool isMouseQueueEmpty() override { return !nextIs<gcn::MouseInput>(); }
  gcn::MouseInput dequeueMouseInput() override;
  bool isTextQueueEmpty() const { return !nextIs<TextInput>(); }
  TextInput dequeueTextInput();
  // Events are pushed by the game, never polled.
  void _pollInput() override {}

  // Set by a button press or a wheel motion, cleared by a button release.
  bool isMouseButtonDown() const { return mouse_button_down_; }
  // Cleared when the pointer leaves the window, set when it comes back.
  bool isMouseInWindow() const { return mouse_in_window_; }

 private:
  using Queued = std::variant<gcn::KeyInput, gcn::MouseInput, TextInput>;

  template <class Kind>
  bool nextIs() const {
    return !queue_.empty() && std::holds_alternative<Kind>(queue_.front());
  }
  template <class Kind>
  Kind take();
  void pushMouse(unsigned button, unsigned type, int x, int y);

  std::deque<Queued> queue_;
  bool mouse_button_down_ = false;
  bool mouse_in_window_ = true;
  // The SDL buttons held now (bit n-1 for button n), from presses and releases
  // alone: unlike the button-down flag, the wheel never sets it.
  unsigned held_buttons_ = 0;
};
