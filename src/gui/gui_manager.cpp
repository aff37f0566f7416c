#include "gui/gui_manager.h"

#include <guichan/defaultfont.hpp>
#include <guichan/opengl/openglgraphics.hpp>
#include <guichan/widget.hpp>
#include <guichan/widgets/container.hpp>

#include <cstdio>

#include "gui/gui_hooks.h"
#include "gui/modmaker/modmaker.h"
#include "gui/textinput/sdl2_input.h"
#include "gui/textinput/text_gui.h"
#include "gui/truetypefont.h"
#include "gui/windows/buddy_list.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/command_list.h"
#include "gui/windows/create_room.h"
#include "gui/windows/credits.h"
#include "gui/windows/flame_browser.h"
#include "gui/windows/flame_forge.h"
#include "gui/windows/game_rules.h"
#include "gui/windows/hair_maker.h"
#include "gui/windows/hud.h"
#include "gui/windows/login.h"
#include "gui/windows/main_menu.h"
#include "gui/windows/mods.h"
#include "gui/windows/multiplayer.h"
#include "gui/windows/register.h"
#include "gui/windows/replays.h"
#include "gui/windows/save_replay.h"
#include "gui/windows/scripts.h"
#include "gui/windows/setup.h"
#include "gui/windows/shaders.h"
#include "gui/windows/sounds.h"
#include "options/options.h"

GuiHooks gui_hooks;

namespace {

// The display ids with a window of their own beyond the plain ones.
constexpr int MULTIPLAYER_DISPLAY = 1;
constexpr int REPLAYS_DISPLAY = 2;
constexpr int CHAT_INPUT_DISPLAY = 28;
constexpr int HUD_DISPLAY = 34;
constexpr int MOD_MAKER_DISPLAY = 35;

// The font slot of the global widget font.
constexpr int GUI_FONT_SLOT = 1;

// The library's global font while ours is deleted: the widgets that outlive our
// font (windows deleted after it, widgets a test made) must never point at freed
// memory. It lives as long as the program.
gcn::DefaultFont resting_font;

void game_input_on() {
  if (gui_hooks.enable_game_input) gui_hooks.enable_game_input();
}

template <typename T>
void delete_and_null(T *&p) {
  delete p;
  p = nullptr;
}

// What toggling a display does beyond opening or closing its window.
enum class AfterClose { NOTHING_MORE, GAME_INPUT_ON, GAME_INPUT_ON_THEN_CHAT_OPEN, TABBING_OFF };

struct ToggleRule {
  int id;
  AfterClose after_close;
  // Before opening: tabbing on, then these displays closed in this order (-1 ends).
  bool tabbing_on;
  int close_first[6];
};

const ToggleRule toggle_rules[] = {
    {1, AfterClose::GAME_INPUT_ON, false, {16, 31, -1}},
    {2, AfterClose::GAME_INPUT_ON_THEN_CHAT_OPEN, false, {16, 17, 22, -1}},
    {3, AfterClose::GAME_INPUT_ON, false, {16, 17, 22, -1}},
    {4, AfterClose::GAME_INPUT_ON, false, {16, 17, 22, -1}},
    {5, AfterClose::GAME_INPUT_ON, false, {16, 17, 22, -1}},
    {6, AfterClose::GAME_INPUT_ON, false, {-1}},
    {7, AfterClose::GAME_INPUT_ON, false, {16, 17, 22, -1}},
    {8, AfterClose::NOTHING_MORE, false, {22, -1}},
    {12, AfterClose::GAME_INPUT_ON, false, {17, -1}},
    {14, AfterClose::GAME_INPUT_ON, false, {17, -1}},
    {16, AfterClose::TABBING_OFF, true, {32, 20, 21, 22, 17, 28}},
    {17, AfterClose::NOTHING_MORE, false, {16, 22, -1}},
    {20, AfterClose::NOTHING_MORE, false, {21, 16, -1}},
    {21, AfterClose::NOTHING_MORE, false, {20, -1}},
    {22, AfterClose::NOTHING_MORE, false, {16, 17, -1}},
    {29, AfterClose::GAME_INPUT_ON, false, {16, 17, -1}},
    {30, AfterClose::NOTHING_MORE, false, {-1}},
    {31, AfterClose::NOTHING_MORE, false, {-1}},
    {32, AfterClose::NOTHING_MORE, false, {22, -1}},
    {33, AfterClose::NOTHING_MORE, false, {22, -1}},
    {35, AfterClose::GAME_INPUT_ON, false, {16, 17, 22, -1}},
    {36, AfterClose::NOTHING_MORE, false, {16, 17, 22, -1}},
    {37, AfterClose::NOTHING_MORE, false, {16, 17, 22, -1}},
    {38, AfterClose::TABBING_OFF, true, {20, 21, 22, 17, 28, 16}},
};

const ToggleRule *toggle_rule(int id) {
  for (const ToggleRule &rule : toggle_rules) {
    if (rule.id == id) return &rule;
  }
  return nullptr;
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

  gameRules = new GameRules(top);
  mainMenu = new MainMenu(top, main_menu_items);
  setupMenu = new MainMenu(top, setup_menu_items);
  playMenu = new MainMenu(top, play_menu_items);
  schoolMenu = new MainMenu(top, school_menu_items);
  utilsMenu = new MainMenu(top, utils_menu_items);
  saveReplay = new SaveReplay(top);
  mods = new Mods(top);
  createRoom = new CreateRoom(top);
  flameForge = new FlameForge(top);
  hairMaker = new HairMaker(top);
  sounds = new Sounds(top);
  login = new Login(top);
  registration = new Register(top);
  multiplayer = new Multiplayer(top);
  hud = new Hud(top);
  chatInput = new ChatInput(top);
  setup = new Setup(top);
  scripts = new Scripts(top);
  shaders = new Shaders(top);
  flameBrowser = new FlameBrowser(top);
  replays = new Replays(top);
  modMaker = new ModMaker(top);
  buddyList = new BuddyList(top);
  commandList = new CommandList(top);
  credits = new Credits(top);
}

// The top container, the Gui, the input and the graphics go before most windows:
// a window's destructor never touches them. Our font goes before the last few
// windows, so the library's global font is pointed at one that outlives them first.
void GuiManager::destroy() {
  delete_and_null(credits);
  delete_and_null(commandList);
  delete_and_null(buddyList);
  delete_and_null(modMaker);
  delete_and_null(top);
  delete_and_null(gui);
  delete_and_null(input);
  delete_and_null(graphics);
  delete_and_null(mainMenu);
  delete_and_null(hud);
  delete_and_null(setupMenu);
  delete_and_null(playMenu);
  delete_and_null(schoolMenu);
  delete_and_null(utilsMenu);
  delete_and_null(replays);
  delete_and_null(multiplayer);
  delete_and_null(setup);
  delete_and_null(mods);
  delete_and_null(scripts);
  delete_and_null(shaders);
  delete_and_null(flameBrowser);
  delete_and_null(saveReplay);
  delete_and_null(createRoom);
  delete_and_null(flameForge);
  delete_and_null(hairMaker);
  delete_and_null(sounds);
  if (font) gcn::Widget::setGlobalFont(&resting_font);
  delete_and_null(font);
  delete_and_null(gameRules);
  delete_and_null(login);
  delete_and_null(registration);
  delete_and_null(chatInput);
}

void GuiManager::pushEvent(const SDL_Event &event) {
  if (input) input->pushInput(event);
}

void GuiManager::dropQueuedText() {
  if (input) input->dropText();
}

void GuiManager::frame() {
  const int screen = gui_hooks.current_screen ? gui_hooks.current_screen() : 0;
  if (screen == 1) {
    if (hud) hud->refresh();
    if (multiplayer) multiplayer->refreshRoomInfo();
  } else if (screen == 38) {
    if (credits) credits->scroll();
  } else if (hud) {
    hud->refresh();
  }
  if (!gui) return;
  gui->logic();
  if (gui_hooks.window_is_minimized && gui_hooks.window_is_minimized()) return;
  gui->draw();
}

DisplayWindow *GuiManager::window(int id) const {
  switch (id) {
    case 1: return multiplayer;
    case 2: return replays;
    case 3: return mods;
    case 4: return shaders;
    case 5: return flameBrowser;
    case 6: return saveReplay;
    case 7: return scripts;
    case 8: return sounds;
    case 12: return setup;
    case 14: return gameRules;
    case 16: return mainMenu;
    case 17: return setupMenu;
    case 20: return playMenu;
    case 21: return schoolMenu;
    case 22: return utilsMenu;
    case 28: return chatInput;
    case 29: return login;
    case 30: return registration;
    case 31: return createRoom;
    case 32: return flameForge;
    case 33: return hairMaker;
    case 36: return buddyList;
    case 37: return commandList;
    case 38: return credits;
    default: return nullptr;
  }
}

bool GuiManager::isDisplayOpen(int id) const {
  if (id == HUD_DISPLAY) return hud && hud->isShown();
  if (id == MOD_MAKER_DISPLAY) return isModMakerOpen();
  const DisplayWindow *w = window(id);
  return w && w->isOpen();
}

void GuiManager::open(int id) {
  if (id == MOD_MAKER_DISPLAY) {
    openModMaker();
  } else if (DisplayWindow *w = window(id)) {
    w->open();
  }
}

void GuiManager::close(int id) {
  if (id == MOD_MAKER_DISPLAY) {
    if (isModMakerOpen()) closeModMaker();
  } else if (DisplayWindow *w = window(id)) {
    w->close();
  }
}

void GuiManager::toggleDisplay(int id) {
  if (id == CHAT_INPUT_DISPLAY) {
    // The room browser has a chat line of its own.
    if (!chatInput || isDisplayOpen(MULTIPLAYER_DISPLAY)) return;
    if (chatInput->isOpen()) {
      chatInput->focusInput();
    } else {
      chatInput->open();
    }
    return;
  }
  if (id == HUD_DISPLAY) {
    // The HUD never closes by toggling.
    if (gui) gui->setTabbingEnabled(false);
    if (hud) hud->show();
    return;
  }
  const ToggleRule *rule = toggle_rule(id);
  if (!rule) return;
  if (isDisplayOpen(id)) {
    close(id);
    switch (rule->after_close) {
      case AfterClose::NOTHING_MORE: break;
      case AfterClose::GAME_INPUT_ON: game_input_on(); break;
      case AfterClose::GAME_INPUT_ON_THEN_CHAT_OPEN:
        game_input_on();
        if (chatInput) chatInput->open();
        break;
      case AfterClose::TABBING_OFF:
        if (gui) gui->setTabbingEnabled(false);
        break;
    }
    return;
  }
  if (rule->tabbing_on && gui) gui->setTabbingEnabled(true);
  for (int other : rule->close_first) {
    if (other < 0) break;
    close(other);
  }
  open(id);
  // The replays window takes the chat line's place while it is open.
  if (id == REPLAYS_DISPLAY && chatInput) chatInput->close();
}

void GuiManager::hideDisplay(int id) {
  if (id == HUD_DISPLAY) {
    if (hud) hud->hide();
    return;
  }
  if (id == MOD_MAKER_DISPLAY || (id != CHAT_INPUT_DISPLAY && window(id))) {
    close(id);
    return;
  }
  fprintf(stderr, "no such display %i\n", id);
}

void GuiManager::submitDisplay(int id) {
  if (id == CHAT_INPUT_DISPLAY && chatInput) chatInput->submit();
}

bool GuiManager::isChatInputFocused() const { return chatInput && chatInput->isInputFocused(); }

void GuiManager::unfocusChatInput() {
  if (chatInput) chatInput->hideInput();
}

void GuiManager::setChatTabCaption(int display, int tab, const char *text) {
  if (display == CHAT_INPUT_DISPLAY) ChatInput::setTabCaption(tab, text);
}

void GuiManager::setChatInputText(int, const char *text) {
  if (chatInput) chatInput->setInputText(text);
}

int GuiManager::openChatTab(const char *caption) { return ChatInput::openTab(caption); }
void GuiManager::hideChatTab(int tab) { ChatInput::hideTab(tab); }
void GuiManager::selectChatTab(int tab) { ChatInput::selectTab(tab); }
void GuiManager::markChatTabUnread(int tab) { ChatInput::markTabUnread(tab); }
int GuiManager::countChatTabs() const { return ChatInput::countTabs(); }

void GuiManager::sendCreatedRoomSettings() {
  if (createRoom) createRoom->sendRoomSettings();
}
