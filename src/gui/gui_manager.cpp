#include "gui/gui_manager.h"

#include <guichan/defaultfont.hpp>
#include <guichan/focushandler.hpp>
#include <guichan/opengl/openglgraphics.hpp>
#include <guichan/widget.hpp>
#include <guichan/widgets/container.hpp>

#include <cstdio>

#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui/textinput/sdl2_input.h"
#include "gui/textinput/text_gui.h"
#include "gui/truetypefont.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/create_room.h"
#include "gui/windows/credits.h"
#include "gui/windows/hud.h"
#include "gui/windows/login.h"
#include "gui/windows/multiplayer.h"
#include "gui/windows/register.h"
#include "options/options.h"
#include "render/window_state.h"
#include "scene/screens.h"
#include "scene/camera.h"


namespace {

// The font slot of the global widget font.
constexpr int GUI_FONT_SLOT = 1;

// The library's global font while ours is deleted: the widgets that outlive our
// font (widgets a test made) must never point at freed memory. It lives as long as
// the program.
gcn::DefaultFont resting_font;

template <typename T>
void delete_and_null(T *&p) {
  delete p;
  p = nullptr;
}

}  // namespace

void GuiManager::create() {
  const int width = option_value(OPTION_WIDTH);
  const int height = option_value(OPTION_HEIGHT);
  graphics = new gcn::OpenGLGraphics();
  graphics->setTargetPlane(width, height);
  input = new Sdl2Input();
  gui = new TextGui();
  gui->setGraphics(graphics);
  gui->setInput(input);
  top = new gcn::Container();
  top->setDimension(gcn::Rectangle(0, 0, width, height));
  top->setOpaque(false);
  gui->setTop(top);
  font = new TrueTypeFont(GUI_FONT_SLOT);
  gcn::Widget::setGlobalFont(font);

  for (int id = 0; id < SCREEN_COUNT; id++) {
    if (WindowMaker make = screen_window(id)->make) windows[id].reset(make(top));
  }
}

// The windows go first, the last made first, while the top container, the Gui (its
// focus handler) and the font they were made with still live: an open window
// leaves the top container as it goes. Then the rest; the library's global font is
// pointed at one that outlives every widget before ours is deleted.
void GuiManager::destroy() {
  for (int id = SCREEN_COUNT - 1; id >= 0; id--) windows[id].reset();
  delete_and_null(top);
  delete_and_null(gui);
  delete_and_null(input);
  delete_and_null(graphics);
  if (font) gcn::Widget::setGlobalFont(&resting_font);
  delete_and_null(font);
}

void GuiManager::pushEvent(const SDL_Event &event) {
  if (input) input->pushInput(event);
}

void GuiManager::takeInput() {
  if (!gui) return;
  gui->takeInput();
  settleTextFocus();
}

// The widget library drops the focus of a widget taken out of the tree (a mod
// editor page switched away under a focused field) without telling its focus
// listeners: with nothing focused, no field has the keyboard, and the game's keys
// (Alt+M among them) work again.
void GuiManager::settleTextFocus() {
  gcn::FocusHandler *focus = top ? top->_getFocusHandler() : nullptr;
  if (has_text_focus() && focus && !focus->getFocused()) set_text_focus(0);
}

void GuiManager::frame() {
  const int screen = current_screen();
  Hud *hud = windowAs<Hud>(SCREEN_HUD);
  if (screen == SCREEN_ROOM_BROWSER) {
    if (hud) hud->refresh();
    if (Multiplayer *browser = windowAs<Multiplayer>(SCREEN_ROOM_BROWSER)) browser->refreshRoomInfo();
  } else if (screen == SCREEN_CREDITS) {
    if (Credits *credits = windowAs<Credits>(SCREEN_CREDITS)) credits->scroll();
  } else if (hud) {
    hud->refresh();
  }
  // The account windows' requests run beside the frames; their end may close the
  // window, so it is handed over here, before the widget library walks the widgets.
  if (Login *login = windowAs<Login>(SCREEN_LOGIN); login && login->isOpen()) login->pollLogin();
  if (Register *signup = windowAs<Register>(SCREEN_REGISTER); signup && signup->isOpen()) signup->pollCreation();
  if (!gui) return;
  gui->logic();
  settleTextFocus();
  if (window_is_minimized()) return;
  gui->draw();
}

DisplayWindow *GuiManager::window(int id) const {
  return id >= 0 && id < SCREEN_COUNT ? windows[id].get() : nullptr;
}

ChatInput *GuiManager::chatInput() const { return windowAs<ChatInput>(SCREEN_CHAT_INPUT); }

bool GuiManager::isDisplayOpen(int id) const {
  const DisplayWindow *w = window(id);
  return w && w->isOpen();
}

void GuiManager::open(int id) {
  if (DisplayWindow *w = window(id)) w->open();
}

void GuiManager::close(int id) {
  if (DisplayWindow *w = window(id)) w->close();
}

void GuiManager::toggleDisplay(int id) {
  DisplayWindow *w = window(id);
  if (!w) return;
  const Toggle toggle = screen_window(id)->toggle;
  switch (toggle) {
    case Toggle::NOTHING: return;
    case Toggle::FOCUS:
      // The room browser has a chat line of its own.
      if (isDisplayOpen(SCREEN_ROOM_BROWSER)) return;
      if (!w->isOpen()) {
        w->open();
      } else if (ChatInput *strip = chatInput()) {
        strip->focusInput();
      }
      return;
    case Toggle::SHOW:
      if (gui) gui->setTabbingEnabled(false);
      w->open();
      return;
    case Toggle::OPEN_CLOSE:
    case Toggle::OPEN_CLOSE_INPUT:
    case Toggle::OPEN_CLOSE_CHAT_PLACE:
    case Toggle::OPEN_CLOSE_TABBING: break;
  }
  if (w->isOpen()) {
    w->close();
    if (toggle == Toggle::OPEN_CLOSE_INPUT || toggle == Toggle::OPEN_CLOSE_CHAT_PLACE) enable_game_input();
    if (toggle == Toggle::OPEN_CLOSE_CHAT_PLACE) open(SCREEN_CHAT_INPUT);
    if (toggle == Toggle::OPEN_CLOSE_TABBING && gui) gui->setTabbingEnabled(false);
    return;
  }
  if (toggle == Toggle::OPEN_CLOSE_TABBING && gui) gui->setTabbingEnabled(true);
  // The row's close-first displays, in their order, and nothing else: what stays
  // open stays as it is, under the window that opens now.
  for (int other : screen_window(id)->close_first) close(other);
  openOnTop(*w);
  if (toggle == Toggle::OPEN_CLOSE_CHAT_PLACE) close(SCREEN_CHAT_INPUT);
}

// The top container draws its children in the order they were added and gives the
// pointer to the last one under it, so a window opened last is drawn over what was
// open before and takes its clicks. The keyboard leaves a widget of a window now
// underneath too, unless the opening window gave it to a field of its own: keys
// typed at the new window never land in one it covers.
void GuiManager::openOnTop(DisplayWindow &w) {
  gcn::FocusHandler *focus = top ? top->_getFocusHandler() : nullptr;
  gcn::Widget *focused = focus ? focus->getFocused() : nullptr;
  w.open();
  if (focused && focus->getFocused() == focused) focus->focusNone();
}

void GuiManager::hideDisplay(int id) {
  DisplayWindow *w = window(id);
  if (w && screen_window(id)->toggle != Toggle::FOCUS) {
    w->close();
    return;
  }
  fprintf(stderr, "no such display %i\n", id);
}

void GuiManager::submitDisplay(int id) {
  if (id != SCREEN_CHAT_INPUT) return;
  if (ChatInput *strip = chatInput()) strip->submit();
}

bool GuiManager::isChatInputFocused() const {
  const ChatInput *strip = chatInput();
  return strip && strip->isInputFocused();
}

void GuiManager::unfocusChatInput() {
  if (ChatInput *strip = chatInput()) strip->hideInput();
}

void GuiManager::setChatTabCaption(int display, int tab, const char *text) {
  if (display == SCREEN_CHAT_INPUT) set_chat_tab_caption(tab, text);
}

void GuiManager::setChatInputText(int, const char *text) {
  if (ChatInput *strip = chatInput()) strip->setInputText(text);
}

int GuiManager::openChatTab(const char *caption) { return open_chat_tab(caption); }
void GuiManager::hideChatTab(int tab) { hide_chat_tab(tab); }
void GuiManager::selectChatTab(int tab) { select_chat_tab_widget(tab); }
void GuiManager::markChatTabUnread(int tab) { mark_chat_tab_unread(tab); }
int GuiManager::countChatTabs() const { return chat_tab_button_count(); }

void GuiManager::sendCreatedRoomSettings() {
  if (CreateRoom *room = windowAs<CreateRoom>(SCREEN_CREATE_ROOM)) room->sendRoomSettings();
}
