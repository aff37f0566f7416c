// The GUI manager: the one owner of the widget library's objects (the graphics
// and input back ends, the Gui, the top container and the global widget font) and
// of one object per window. Everything else reaches them through display ids
// (toggleDisplay, hideDisplay, submitDisplay) and a few forwards of the chat strip
// and the created room. The application creates one with createGui (gui/gui.h),
// sets it as the running manager (set_gui_manager) and replaces it on every
// video-mode change.
#pragma once

#include <SDL.h>


namespace gcn {
class Container;
class OpenGLGraphics;
}  // namespace gcn

class Sdl2Input;
class TextGui;
class TrueTypeFont;

class GameRules;
class Hud;
class MainMenu;
class Replays;
class Login;
class ChatInput;
class Multiplayer;
class Setup;
class Mods;
class Shaders;
class FlameBrowser;
class Register;
class Scripts;
class SaveReplay;
class CreateRoom;
class FlameForge;
class HairMaker;
class Sounds;
class ModMaker;
class BuddyList;
class CommandList;
class Credits;
class DisplayWindow;

class GuiManager {
 public:
  // Builds the back ends, the Gui, the top container, the font and the windows
  // for the live "width" and "height" options; destroy deletes them again (null
  // members are skipped) and leaves every member null.
  void create();
  void destroy();

  // Queues an SDL event for the next frame.
  void pushEvent(const SDL_Event &event);
  // Forgets the text queued and not yet delivered.
  void dropQueuedText();
  // The GUI's part of a drawn frame: the refreshes of the open screen, the logic
  // step and, unless the window is minimised, the draw step.
  void frame();

  // Opens a closed display and closes an open one, with each display's side
  // effects; ids without a window do nothing.
  void toggleDisplay(int id);
  // Closes the display's window and does nothing else; "no such display %i\n" on
  // standard error for an id without one.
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
  gcn::OpenGLGraphics *getGraphics() const { return graphics; }
  TrueTypeFont *getFont() const { return font; }
  Hud *getHud() const { return hud; }
  ChatInput *getChatInput() const { return chatInput; }
  Credits *getCredits() const { return credits; }
  ModMaker *getModMaker() const { return modMaker; }
  // The window of a display that opens and closes as a plain window (not the HUD
  // or the mod editor); null for others.
  DisplayWindow *window(int id) const;

 private:
  void open(int id);
  void close(int id);

  TrueTypeFont *font = nullptr;
  gcn::Container *top = nullptr;
  TextGui *gui = nullptr;
  gcn::OpenGLGraphics *graphics = nullptr;
  Sdl2Input *input = nullptr;
  GameRules *gameRules = nullptr;
  Hud *hud = nullptr;
  MainMenu *mainMenu = nullptr;
  MainMenu *setupMenu = nullptr;
  MainMenu *playMenu = nullptr;
  MainMenu *schoolMenu = nullptr;
  MainMenu *utilsMenu = nullptr;
  Replays *replays = nullptr;
  Login *login = nullptr;
  ChatInput *chatInput = nullptr;
  Multiplayer *multiplayer = nullptr;
  Setup *setup = nullptr;
  Mods *mods = nullptr;
  Shaders *shaders = nullptr;
  FlameBrowser *flameBrowser = nullptr;
  Register *registration = nullptr;
  Scripts *scripts = nullptr;
  SaveReplay *saveReplay = nullptr;
  CreateRoom *createRoom = nullptr;
  FlameForge *flameForge = nullptr;
  HairMaker *hairMaker = nullptr;
  Sounds *sounds = nullptr;
  ModMaker *modMaker = nullptr;
  BuddyList *buddyList = nullptr;
  CommandList *commandList = nullptr;
  Credits *credits = nullptr;
};

// The running GUI manager, which the screens, the windows and the application
// reach: the one set last (the application sets each it creates); destroyGui of the
// running one sets null. Null before, after, and in a headless run, when the
// screens change without showing or hiding windows.
GuiManager *gui_manager();
void set_gui_manager(GuiManager *gui);
