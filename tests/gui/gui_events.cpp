/*
 * Builds SDL events by hand and feeds them to a GUI without a window, so tests can script input.
 * The builders zero the whole event and fill in a few fields; TestGui::run queues the results and
 * runs the GUI logic, and the listeners log what reaches them.
 */
#include "gui_events.h"

#include <guichan/keyevent.hpp>

#include <algorithm>
#include <cstring>

// SDLK_LEFT (0x40000050) has the mask bit set and gives scancode 0x50; 'a' (0x61) does not and
// gives SDL_SCANCODE_UNKNOWN.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = sym;
  // The scancode of the keys without a character is in their keycode; the GUI
  // reads only the keycode.
  event.key.keysym.scancode = (sym & SDLK_SCANCODE_MASK)
                                  ? static_cast<SDL_Scancode>(sym & ~SDLK_SCANCODE_MASK)
                                  : SDL_SCANCODE_UNKNOWN;
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event text_event(const std::string &text, Uint32 timestamp) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.timestamp = timestamp;
  // Longer text is cut, possibly inside a UTF-8 character; the zeroed last byte stays as the
  // terminator.
  std::memcpy(event.text.text, text.data(), std::min(text.size(), sizeof event.text.text - 1));
  return event;
}

SDL_Event button_event(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  return event;
}

SDL_Event motion_event(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  return event;
}

SDL_Event wheel_event(int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = y;
  return event;
}

SDL_Event window_event(Uint8 window_event_id) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = window_event_id;
  return event;
}

// Keeps SDL's order: the text arrives between press and release. Empty text stands for a key that
// types nothing.
void push_keystroke(Sdl2Input &input, SDL_Keycode sym, Uint16 mod, const std::string &text) {
  input.pushInput(key_event(SDL_KEYDOWN, sym, mod));
  if (!text.empty()) input.pushInput(text_event(text));
  input.pushInput(key_event(SDL_KEYUP, sym, mod));
}

void LoggingKeyListener::keyPressed(gcn::KeyEvent &event) {
  log_.lines.push_back("key " + std::to_string(event.getKey().getValue()));
}

void LoggingTextListener::textInput(TextEvent &event) {
  // Logged before consuming, so a consumed event still shows who heard it.
  log_.lines.push_back(name_ + " heard " + event.getText());
  if (consume_) event.consume();
}

TestGui::TestGui() {
  top.setDimension(gcn::Rectangle(0, 0, 400, 300));
  gui.setTop(&top);
  gui.setInput(&input);
}

// Detaches the container while it and the GUI both still exist.
TestGui::~TestGui() { gui.setTop(nullptr); }

void TestGui::run(const std::vector<SDL_Event> &events) {
  // Everything is queued first, so one logic pass sees the whole batch.
  for (const SDL_Event &event : events) input.pushInput(event);
  gui.logic();
}
