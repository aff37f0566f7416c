// SDL events as the game's event loop hands them to the GUI, and a GUI with its own
// top container for tests that run the widget library's logic step without a
// window (the logic needs no graphics).
#pragma once

#include <SDL.h>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/container.hpp>

#include <string>
#include <vector>

#include "gui/textinput/sdl2_input.h"
#include "gui/textinput/text_gui.h"
#include "gui/textinput/text_input.h"

SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE);
SDL_Event text_event(const std::string &text, Uint32 timestamp = 0);
SDL_Event button_event(Uint32 type, Uint8 button, int x, int y);
SDL_Event motion_event(int x, int y);
SDL_Event wheel_event(int y);
SDL_Event window_event(Uint8 window_event_id);

// Pushes a key press, the text it types (none when empty) and the release, as SDL
// reports one keystroke.
void push_keystroke(Sdl2Input &input, SDL_Keycode sym, Uint16 mod, const std::string &text);

// One ordered log that key and text listeners write to ("key 1039", "text 4").
struct EventLog {
  std::vector<std::string> lines;
};

class LoggingKeyListener : public gcn::KeyListener {
 public:
  explicit LoggingKeyListener(EventLog &log) : log_(log) {}
  void keyPressed(gcn::KeyEvent &event) override;

 private:
  EventLog &log_;
};

// Logs each text it hears under its name ("field heard é"); consumes it when asked.
class LoggingTextListener : public TextListener {
 public:
  LoggingTextListener(EventLog &log, std::string name, bool consume = false)
      : log_(log), name_(std::move(name)), consume_(consume) {}
  void textInput(TextEvent &event) override;

 private:
  EventLog &log_;
  std::string name_;
  bool consume_;
};

// A GUI over an Sdl2Input and a 400 x 300 top container. Declare it before the
// widgets a test adds, so that they leave the container before it goes.
struct TestGui {
  TestGui();
  ~TestGui();
  // Pushes the events and runs one logic step.
  void run(const std::vector<SDL_Event> &events);

  Sdl2Input input;
  TextGui gui;
  gcn::Container top;
};
