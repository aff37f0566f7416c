// The GUI's entry points for the application: the manager's life cycle and frame,
// the chat strip's focus, and (gui/screens.h) the screens, the text-focus flag and
// the chat tab buttons. The manager itself is gui/gui_manager.h, its windows are in
// gui/windows/.
#pragma once

#include "gui/screens.h"
#include "gui/windows/chat_input.h"

union SDL_Event;

class GuiManager;

// Creates the GUI manager and builds everything it owns for the live "width" and
// "height" (needs the window's GL context); destroyGui deletes it all and the
// manager (null: nothing), no longer the running one (gui_manager) if it was.
GuiManager *createGui();
void destroyGui(GuiManager *gui);
// Queues the event for the next guiFrame (null manager: dropped).
void pushGuiEvent(GuiManager *gui, const SDL_Event *event);
// The GUI handles what is queued now, in the order it came (null: nothing). The
// main loop calls it after each event it pushes, so that the game's handlers of the
// next event see what the GUI made of this one.
void takeGuiInput(GuiManager *gui);
// Per drawn frame, after the scene: the refreshes of the open screen, the logic
// step (keys, mouse and text in the order they came) and, unless minimised, the
// drawing.
void guiFrame(GuiManager *gui);

// Whether the chat input line has the keyboard (false for null).
bool isChatInputFocused(GuiManager *gui);
// Takes the keyboard from the chat input line (a click in the scene).
void unfocusChatInput(GuiManager *gui, int key);
// The text-focus flag as a bool (gui/screens.h: set_text_focus).
inline void gui_set_text_focus(bool focused) { set_text_focus(focused ? 1 : 0); }

