// Placeholder of the GUI: see gui.h for what replaces it.
#include "gui/gui.h"

#include "scene/overlays.h"
#include "sim/mem_object.h"

GuiManager *createGui() { return mem_new<GuiManager>(ALLOC_GLOBAL_OBJECTS); }
void destroyGui(GuiManager *gui) { mem_delete(gui, ALLOC_GLOBAL_OBJECTS); }
void pushGuiEvent(GuiManager *, const SDL_Event *) {}
void guiFrame(GuiManager *) {}

static bool text_focus;

bool isChatInputFocused(GuiManager *) { return text_focus; }
void unfocusChatInput(GuiManager *, int) { text_focus = false; }
bool has_text_focus() { return text_focus; }
void gui_set_text_focus(bool focused) { text_focus = focused; }

// Whether the world keeps running behind each screen, and the overlays: the about
// screen (11), the menu screens (16, 17, 20, 21, 22, 29, 30) and the credits (38).
// The screens the keys open (mods 3, shaders 4, flame browser 5, save replay 6,
// rules 14, chat input 28, hair maker 33, mod editor 35, buddies 36) draw the notice
// that their window is not built yet; the windows themselves come with the GUI.
// clang-format off
constexpr void (*UNBUILT)() = draw_unbuilt_screen_notice;
const ScreenRow screen_table[SCREEN_COUNT] = {
  { 0, 1, nullptr}, { 1, 0, nullptr}, { 2, 0, nullptr}, { 3, 1, UNBUILT}, { 4, 1, UNBUILT},
  { 5, 1, UNBUILT}, { 6, 0, UNBUILT}, { 7, 0, nullptr}, { 8, 1, nullptr}, { 9, 0, nullptr},
  {10, 0, nullptr}, {11, 0, draw_about_overlay}, {12, 0, nullptr}, {13, 1, nullptr}, {14, 1, UNBUILT},
  {15, 1, nullptr}, {16, 1, draw_menu_backdrop}, {17, 1, draw_menu_backdrop}, {18, 1, nullptr}, {19, 1, nullptr},
  {20, 1, draw_menu_backdrop}, {21, 1, draw_menu_backdrop}, {22, 1, draw_menu_backdrop}, {23, 0, nullptr}, {24, 0, nullptr},
  {25, 0, nullptr}, {26, 0, nullptr}, {27, 1, nullptr}, {28, 1, UNBUILT}, {29, 0, draw_menu_backdrop},
  {30, 0, draw_menu_backdrop}, {31, 0, nullptr}, {32, 1, nullptr}, {33, 1, UNBUILT}, {34, 1, nullptr},
  {35, 1, UNBUILT}, {36, 1, UNBUILT}, {37, 1, nullptr}, {38, 1, draw_credits_overlay},
};
// clang-format on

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
void set_chat_tab_caption(int, const char *) {}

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
