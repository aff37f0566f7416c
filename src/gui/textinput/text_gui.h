// The widget library's GUI with a text step. Its logic runs, in this order: the
// top-widget check ("No top widget set"), modal focus, modal mouse-input focus, the
// input's _pollInput (nothing for Sdl2Input), the queued keys, mouse input and text
// in the order they came, then the top widget's logic. A frame that holds many
// keystrokes (a slow frame, a fast typist) hands them on as they were typed: a key
// press, the text it types and its release; the letters of a line, then the Return
// that sends it. The library's own step takes every key, then all the mouse input,
// which here would send a line without its last letters.
//
// Text reaches listeners only when the input is an Sdl2Input (the library's other
// back ends queue no text). Each text input goes:
// - to the global text listeners, in the order added, until one consumes it;
// - when none did and a widget has the focus: to the innermost focused widget
//   (following internal focus handlers) and on up through its parents, whether or
//   not a listener consumed it, but never outside the widget holding modal focus.
//   A focused widget that is no longer focusable loses the focus instead.
#pragma once

#include <guichan/gui.hpp>

#include <list>

#include "gui/textinput/text_input.h"

class TextGui : public gcn::Gui {
 public:
  void logic() override;
  // The input part of logic alone (the top-widget check, modal focus and the
  // queued input, in order), without the widgets' logic: the game hands the GUI
  // each event as it polls it, so that what the GUI does with one event (a field
  // that takes the keys, a window a click opens) is there for the next.
  void takeInput();

  // Global text listeners hear text before any widget. Adding one twice adds it
  // twice; removing one that is not there does nothing.
  virtual void addGlobalTextListener(TextListener *listener);
  virtual void removeGlobalTextListener(TextListener *listener);

 protected:
  virtual void handleTextInput();
  virtual void distributeTextEvent(TextEvent &event);
  virtual void distributeTextEventToGlobalTextListeners(TextEvent &event);
  // The focused widget, or the innermost widget focused inside it.
  virtual gcn::Widget *getTextEventSource();

  std::list<TextListener *> mTextListeners;
};
