// The GUI manager: the one owner of the widget library's objects (the graphics
// and input back ends, the Gui, the top container and the global widget font) and
// of one window per screen that has one, built from the screens' rows
// (gui/screens.cpp) into an array indexed by screen id. Everything else reaches
// them through display ids (toggleDisplay, hideDisplay, submitDisplay, window,
// windowAs) and a few forwards of the chat strip and the created room. The
// application creates one with createGui (gui/gui.h), sets it as the running
// manager (set_gui_manager) and replaces it on every video-mode change.
#pragma once

#include <SDL.h>

#include <array>
#include <memory>

#include "gui/windows/display_window.h"
#include "scene/screens.h"

namespace gcn {
class Container;
class OpenGLGraphics;
}  // namespace gcn

class Sdl2Input;
class TextGui;
class TrueTypeFont;

class ChatInput;

class GuiManager {
 public:
  // Builds the back ends, the Gui, the top container, the font and, in id order,
  // every screen's window (all closed) for the live "width" and "height" options;
  // destroy deletes the windows, then the rest, and leaves every member null.
  void create();
  void destroy();

  // Queues an SDL event for the next frame.
  void pushEvent(const SDL_Event &event);
  // Hands on the events queued so far, in the order they came, without the rest of
  // a frame (TextGui::takeInput).
  void takeInput();
  // The GUI's part of a drawn frame: the refreshes of the open screen, the logic
  // step and, unless the window is minimised, the draw step.
  void frame();

  // Opens a closed display and closes an open one, as the screen's row says (its
  // toggling: the displays closed first, tabbing, game input); ids without a
  // window do nothing. Only the row's close-first displays close: the others open
  // stay as they are, under the one opened last.
  void toggleDisplay(int id);
  // Closes the display's window and does nothing else; "no such display %i\n" on
  // standard error for an id without one, and for the chat strip.
  void hideDisplay(int id);
  // Enter on a display: the chat line is submitted (28); others do nothing.
  void submitDisplay(int id);
  // Whether the display's window is open (the HUD: shown); false for ids without one.
  bool isDisplayOpen(int id) const;

  // The chat strip's forwards.
  bool isChatInputFocused() const;
  void unfocusChatInput();
  void setChatTabCaption(int display, int tab, const char *text);
  void setChatInputText(int display, const char *text);
  int openChatTab(const char *caption);
  void hideChatTab(int tab);
  void selectChatTab(int tab);
  void markChatTabUnread(int tab);
  int countChatTabs() const;
  // The created room's settings, once the server has confirmed the room.
  void sendCreatedRoomSettings();

  TextGui *getGui() const { return gui; }
  gcn::Container *getTop() const { return top; }
  Sdl2Input *getInput() const { return input; }
  TrueTypeFont *getFont() const { return font; }
  // The window of a screen id; null for ids without one, outside 0..38 and before
  // create or after destroy.
  DisplayWindow *window(int id) const;
  // The window of a screen id as its class; null as window, and for a window of
  // another class.
  template <class W>
  W *windowAs(int id) const {
    return dynamic_cast<W *>(window(id));
  }

 private:
  void open(int id);
  void close(int id);
  // Clears the text-focus flag when no widget holds the focus any more.
  void settleTextFocus();
  // Opens a window over every display open now, which keeps neither the pointer
  // nor the keyboard where it covers them.
  void openOnTop(DisplayWindow &w);
  ChatInput *chatInput() const;

  TrueTypeFont *font = nullptr;
  gcn::Container *top = nullptr;
  TextGui *gui = nullptr;
  gcn::OpenGLGraphics *graphics = nullptr;
  Sdl2Input *input = nullptr;
  std::array<std::unique_ptr<DisplayWindow>, SCREEN_COUNT> windows;
};

// The running GUI manager, which the screens, the windows and the application
// reach: the one set last (the application sets each it creates); destroyGui of the
// running one sets null. Null before, after, and in a headless run, when the
// screens change without showing or hiding windows.
GuiManager *gui_manager();
void set_gui_manager(GuiManager *gui);
