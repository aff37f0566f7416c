// Placeholder of the GUI: see gui.h for what replaces it.
#include "gui/gui.h"

#include <cstdio>

#include "sim/mem_object.h"

GuiManager *createGui() { return mem_new<GuiManager>(ALLOC_GLOBAL_OBJECTS); }
void destroyGui(GuiManager *gui) { mem_delete(gui, ALLOC_GLOBAL_OBJECTS); }
void pushGuiEvent(GuiManager *, const SDL_Event *) {}
void guiFrame(GuiManager *) {}
void sendCreatedRoomSettings(GuiManager *) {}

static bool text_focus;

bool isChatInputFocused(GuiManager *) { return text_focus; }
void unfocusChatInput(GuiManager *, int) { text_focus = false; }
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
constexpr int TAB_CAPTION_SIZE = 256;
static char tab_captions[CHAT_TAB_BUTTONS][TAB_CAPTION_SIZE];

void set_chat_tab_caption(int tab, const char *text) {
  if (tab < 0 || tab >= CHAT_TAB_BUTTONS) return;
  snprintf(tab_captions[tab], TAB_CAPTION_SIZE, "%s", text ? text : "");
}

const char *chat_tab_caption(int tab) { return tab >= 0 && tab < CHAT_TAB_BUTTONS ? tab_captions[tab] : ""; }

static bool tab_button_shown[CHAT_TAB_BUTTONS];

int open_chat_tab(const char *) {
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    if (!tab_button_shown[i]) {
      tab_button_shown[i] = true;
      return i;
    }
  }
  return -1;
}

static bool tab_unread[CHAT_TAB_BUTTONS];

void mark_chat_tab_unread(int tab) {
  if (tab >= 0 && tab < CHAT_TAB_BUTTONS) tab_unread[tab] = true;
}

int chat_tab_unread(int tab) {
  return tab >= 0 && tab < CHAT_TAB_BUTTONS && tab_unread[tab] ? 1 : 0;
}

void clear_chat_tab_unread(int tab) {
  if (tab >= 0 && tab < CHAT_TAB_BUTTONS) tab_unread[tab] = false;
}

void close_chat_tab(int tab) {
  if (tab < 0 || tab >= CHAT_TAB_BUTTONS) return;
  tab_button_shown[tab] = false;
  tab_unread[tab] = false;
}
