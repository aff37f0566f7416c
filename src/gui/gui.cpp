// The GUI's entry points over the manager.
#include "gui/gui.h"

#include "gui/gui_manager.h"
#include "sim/mem_object.h"

namespace {

GuiManager *running_gui;

}  // namespace

GuiManager *gui_manager() { return running_gui; }
void set_gui_manager(GuiManager *gui) { running_gui = gui; }

GuiManager *createGui() {
  GuiManager *gui = mem_new<GuiManager>(ALLOC_GLOBAL_OBJECTS);
  gui->create();
  return gui;
}

void destroyGui(GuiManager *gui) {
  if (!gui) return;
  // Still the running one while its windows go: what they do on the way reaches it.
  const bool running = gui == running_gui;
  gui->destroy();
  mem_delete(gui, ALLOC_GLOBAL_OBJECTS);
  if (running) running_gui = nullptr;
}

void pushGuiEvent(GuiManager *gui, const SDL_Event *event) {
  if (gui && event) gui->pushEvent(*event);
}

void takeGuiInput(GuiManager *gui) {
  if (gui) gui->takeInput();
}

void guiFrame(GuiManager *gui) {
  if (gui) gui->frame();
}

bool isChatInputFocused(GuiManager *gui) { return gui && gui->isChatInputFocused(); }

void unfocusChatInput(GuiManager *gui, int) {
  if (gui) gui->unfocusChatInput();
}
