// The GUI's entry points over the manager, the text-focus flag and the screens.
#include "gui/gui.h"

#include "gui/gui_manager.h"
#include "sim/mem_object.h"

GuiManager *createGui() {
  GuiManager *gui = mem_new<GuiManager>(ALLOC_GLOBAL_OBJECTS);
  gui->create();
  return gui;
}

void destroyGui(GuiManager *gui) {
  if (!gui) return;
  gui->destroy();
  mem_delete(gui, ALLOC_GLOBAL_OBJECTS);
}

void pushGuiEvent(GuiManager *gui, const SDL_Event *event) {
  if (gui && event) gui->pushEvent(*event);
}

void guiFrame(GuiManager *gui) {
  if (gui) gui->frame();
}

void sendCreatedRoomSettings(GuiManager *gui) {
  if (gui) gui->sendCreatedRoomSettings();
}

bool isChatInputFocused(GuiManager *gui) { return gui && gui->isChatInputFocused(); }

void unfocusChatInput(GuiManager *gui, int) {
  if (gui) gui->unfocusChatInput();
}

static bool text_focus;

bool has_text_focus() { return text_focus; }
void gui_set_text_focus(bool focused) { text_focus = focused; }

static int open_screen_id;
void (*screen_id_sink)(int id) = nullptr;

static void set_open_screen(int id) {
  if (id < 0 || id >= SCREEN_COUNT) return;
  open_screen_id = id;
  if (screen_id_sink) screen_id_sink(id);
}

int gui_open_screen_id() { return open_screen_id; }
void open_screen(int id) { set_open_screen(id); }
void enter_screen(int id, int, int) { set_open_screen(id); }
void close_screen(int id) {
  if (id == open_screen_id) set_open_screen(0);
}
void return_to_game() { set_open_screen(0); }
bool screen_has_window(int) { return false; }
void screen_back() { set_open_screen(0); }
void screen_enter_flame_forge() {}
void screen_enter_sounds() {}

void submit_chat_input() {}
void set_chat_input_text(const char *) {}

void set_chat_tab_caption(int tab, const char *text) { ChatInput::setTabCaption(tab, text); }
const char *chat_tab_caption(int tab) { return ChatInput::tabCaption(tab); }
int open_chat_tab(const char *name) { return ChatInput::openTab(name); }
void mark_chat_tab_unread(int tab) { ChatInput::markTabUnread(tab); }
int chat_tab_unread(int tab) { return ChatInput::tabUnread(tab) ? 1 : 0; }
void clear_chat_tab_unread(int tab) { ChatInput::clearTabUnread(tab); }
void close_chat_tab(int tab) { ChatInput::hideTab(tab); }
