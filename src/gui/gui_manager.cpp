#include "gui/gui_manager.h"

#include <guichan/defaultfont.hpp>
#include <guichan/opengl/openglgraphics.hpp>
#include <guichan/widget.hpp>
#include <guichan/widgets/container.hpp>

#include <cstdio>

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
#include "render/window_state.h"
#include "scene/screens.h"
#include "scene/camera.h"


namespace {

// The font slot of the global widget font.
constexpr int GUI_FONT_SLOT = 1;

// The library's global font while ours is deleted: the widgets that outlive our
// font (windows deleted after it, widgets a test made) must never point at freed
// memory. It lives as long as the program.
gcn::DefaultFont resting_font;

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

using enum AfterClose;

// clang-format off
const ToggleRule toggle_rules[] = {
  // display                 after closing                 tabbing closed first, in this order
  {SCREEN_ROOM_BROWSER,      GAME_INPUT_ON,                false,  {SCREEN_MAIN_MENU, SCREEN_CREATE_ROOM, -1}},
  {SCREEN_REPLAYS,           GAME_INPUT_ON_THEN_CHAT_OPEN, false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_MODS,              GAME_INPUT_ON,                false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_SHADERS,           GAME_INPUT_ON,                false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_FLAME_BROWSER,     GAME_INPUT_ON,                false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_SAVE_REPLAY,       GAME_INPUT_ON,                false,  {-1}},
  {SCREEN_SCRIPTS,           GAME_INPUT_ON,                false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_SOUNDS,            NOTHING_MORE,                 false,  {SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_OPTIONS,           GAME_INPUT_ON,                false,  {SCREEN_SETUP_MENU, -1}},
  {SCREEN_RULES,             GAME_INPUT_ON,                false,  {SCREEN_SETUP_MENU, -1}},
  {SCREEN_MAIN_MENU,         TABBING_OFF,                  true,   {SCREEN_FLAME_FORGE, SCREEN_FREE_PLAY_MENU, SCREEN_FIGHT_SCHOOL_MENU,
                                                                    SCREEN_UTILITIES_MENU, SCREEN_SETUP_MENU, SCREEN_CHAT_INPUT}},
  {SCREEN_SETUP_MENU,        NOTHING_MORE,                 false,  {SCREEN_MAIN_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_FREE_PLAY_MENU,    NOTHING_MORE,                 false,  {SCREEN_FIGHT_SCHOOL_MENU, SCREEN_MAIN_MENU, -1}},
  {SCREEN_FIGHT_SCHOOL_MENU, NOTHING_MORE,                 false,  {SCREEN_FREE_PLAY_MENU, -1}},
  {SCREEN_UTILITIES_MENU,    NOTHING_MORE,                 false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, -1}},
  {SCREEN_LOGIN,             GAME_INPUT_ON,                false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, -1}},
  {SCREEN_REGISTER,          NOTHING_MORE,                 false,  {-1}},
  {SCREEN_CREATE_ROOM,       NOTHING_MORE,                 false,  {-1}},
  {SCREEN_FLAME_FORGE,       NOTHING_MORE,                 false,  {SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_HAIR_MAKER,        NOTHING_MORE,                 false,  {SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_MOD_EDITOR,        GAME_INPUT_ON,                false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_BUDDIES,           NOTHING_MORE,                 false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_COMMAND_LIST,      NOTHING_MORE,                 false,  {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_UTILITIES_MENU, -1}},
  {SCREEN_CREDITS,           TABBING_OFF,                  true,   {SCREEN_FREE_PLAY_MENU, SCREEN_FIGHT_SCHOOL_MENU, SCREEN_UTILITIES_MENU,
                                                                    SCREEN_SETUP_MENU, SCREEN_CHAT_INPUT, SCREEN_MAIN_MENU}},
};
// clang-format on
// clang-format on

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
  const int screen = current_screen();
  if (screen == SCREEN_ROOM_BROWSER) {
    if (hud) hud->refresh();
    if (multiplayer) multiplayer->refreshRoomInfo();
  } else if (screen == SCREEN_CREDITS) {
    if (credits) credits->scroll();
  } else if (hud) {
    hud->refresh();
  }
  if (!gui) return;
  gui->logic();
  if (window_is_minimized()) return;
  gui->draw();
}

DisplayWindow *GuiManager::window(int id) const {
  switch (id) {
    case SCREEN_ROOM_BROWSER: return multiplayer;
    case SCREEN_REPLAYS: return replays;
    case SCREEN_MODS: return mods;
    case SCREEN_SHADERS: return shaders;
    case SCREEN_FLAME_BROWSER: return flameBrowser;
    case SCREEN_SAVE_REPLAY: return saveReplay;
    case SCREEN_SCRIPTS: return scripts;
    case SCREEN_SOUNDS: return sounds;
    case SCREEN_OPTIONS: return setup;
    case SCREEN_RULES: return gameRules;
    case SCREEN_MAIN_MENU: return mainMenu;
    case SCREEN_SETUP_MENU: return setupMenu;
    case SCREEN_FREE_PLAY_MENU: return playMenu;
    case SCREEN_FIGHT_SCHOOL_MENU: return schoolMenu;
    case SCREEN_UTILITIES_MENU: return utilsMenu;
    case SCREEN_CHAT_INPUT: return chatInput;
    case SCREEN_LOGIN: return login;
    case SCREEN_REGISTER: return registration;
    case SCREEN_CREATE_ROOM: return createRoom;
    case SCREEN_FLAME_FORGE: return flameForge;
    case SCREEN_HAIR_MAKER: return hairMaker;
    case SCREEN_BUDDIES: return buddyList;
    case SCREEN_COMMAND_LIST: return commandList;
    case SCREEN_CREDITS: return credits;
    default: return nullptr;
  }
}

bool GuiManager::isDisplayOpen(int id) const {
  if (id == SCREEN_HUD) return hud && hud->isShown();
  if (id == SCREEN_MOD_EDITOR) return isModMakerOpen();
  const DisplayWindow *w = window(id);
  return w && w->isOpen();
}

void GuiManager::open(int id) {
  if (id == SCREEN_MOD_EDITOR) {
    openModMaker();
  } else if (DisplayWindow *w = window(id)) {
    w->open();
  }
}

void GuiManager::close(int id) {
  if (id == SCREEN_MOD_EDITOR) {
    if (isModMakerOpen()) closeModMaker();
  } else if (DisplayWindow *w = window(id)) {
    w->close();
  }
}

void GuiManager::toggleDisplay(int id) {
  if (id == SCREEN_CHAT_INPUT) {
    // The room browser has a chat line of its own.
    if (!chatInput || isDisplayOpen(SCREEN_ROOM_BROWSER)) return;
    if (chatInput->isOpen()) {
      chatInput->focusInput();
    } else {
      chatInput->open();
    }
    return;
  }
  if (id == SCREEN_HUD) {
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
      case AfterClose::GAME_INPUT_ON: enable_game_input(); break;
      case AfterClose::GAME_INPUT_ON_THEN_CHAT_OPEN:
        enable_game_input();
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
  if (id == SCREEN_REPLAYS && chatInput) chatInput->close();
}

void GuiManager::hideDisplay(int id) {
  if (id == SCREEN_HUD) {
    if (hud) hud->hide();
    return;
  }
  if (id == SCREEN_MOD_EDITOR || (id != SCREEN_CHAT_INPUT && window(id))) {
    close(id);
    return;
  }
  fprintf(stderr, "no such display %i\n", id);
}

void GuiManager::submitDisplay(int id) {
  if (id == SCREEN_CHAT_INPUT && chatInput) chatInput->submit();
}

bool GuiManager::isChatInputFocused() const { return chatInput && chatInput->isInputFocused(); }

void GuiManager::unfocusChatInput() {
  if (chatInput) chatInput->hideInput();
}

void GuiManager::setChatTabCaption(int display, int tab, const char *text) {
  if (display == SCREEN_CHAT_INPUT) set_chat_tab_caption(tab, text);
}

void GuiManager::setChatInputText(int, const char *text) {
  if (chatInput) chatInput->setInputText(text);
}

int GuiManager::openChatTab(const char *caption) { return open_chat_tab(caption); }
void GuiManager::hideChatTab(int tab) { hide_chat_tab(tab); }
void GuiManager::selectChatTab(int tab) { select_chat_tab_widget(tab); }
void GuiManager::markChatTabUnread(int tab) { mark_chat_tab_unread(tab); }
int GuiManager::countChatTabs() const { return chat_tab_button_count(); }

void GuiManager::sendCreatedRoomSettings() {
  if (createRoom) createRoom->sendRoomSettings();
}
