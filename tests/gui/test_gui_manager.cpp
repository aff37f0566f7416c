// The GUI manager over its window shells, in a real window: every toggle row with
// the displays open before and after, the tabbing and game-input effects, hiding
// and submitting by id (ids without a window included), the refreshes each screen
// makes in a frame, a minimised window that draws nothing, and the life cycle
// (create and destroy three times, widgets left in the top container) under ASan;
// the five menus (their tables, buttons, captions and place), and the displays
// the screens' steps show and hide over this manager.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/actionevent.hpp>
#include <guichan/opengl/openglgraphics.hpp>
#include <guichan/widgets/container.hpp>

#include <array>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/window.h"
#include "../app/window_test_env.h"
#include "gui/gui.h"
#include "gui/gui_install.h"
#include "gui/gui_manager.h"
#include "gui/kmbutton.h"
#include "gui/modmaker/modmaker.h"
#include "gui/textinput/sdl2_input.h"
#include "gui/textinput/text_gui.h"
#include "gui/truetypefont.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/hud.h"
#include "gui/windows/main_menu.h"
#include "gui/windows/window_shell.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "match/match_events.h"
#include "render/facade.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "render/window_state.h"
#include "scene/screens.h"
#include "script/console/history.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

std::vector<std::string> calls;

using Displays = std::set<int>;

class GuiManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open_gl_window(640, 480);
    if (HasFatalFailure()) return;
    // The game's state as the program starts it: the mod editor's openings build
    // worlds and start games from it, whatever an earlier test's editor left.
    reset_simulation();
    shell_call_observer = [](const char *call) { calls.push_back(call); };
    set_current_screen(SCREEN_GAME);
    set_window_minimized(0);
    game_input_enabled = 0;
    calls.clear();
    gui_ = createGui();
    ASSERT_NE(gui_, nullptr);
  }
  void TearDown() override {
    set_current_screen(SCREEN_GAME);
    game_input_enabled = 1;
    destroyGui(gui_);
    shell_call_observer = nullptr;
    set_window_minimized(0);
    kept_.restore();
    close_gl_window();
    WindowTest::TearDown();
  }

  Displays open_displays() const {
    Displays open;
    for (int id = -1; id <= 40; id++) {
      if (gui_->isDisplayOpen(id)) open.insert(id);
    }
    return open;
  }
  // Opens exactly these displays, with no side effects, and forgets the calls.
  void set_open(const Displays &displays) {
    for (int id = 0; id <= 38; id++) {
      if (DisplayWindow *w = gui_->window(id)) w->close();
    }
    for (int id : displays) {
      ASSERT_NE(gui_->window(id), nullptr) << id;
      gui_->window(id)->open();
    }
    calls.clear();
    game_input_enabled = 0;
  }

  GuiManager *gui_ = nullptr;
  HookTables kept_;
};

std::string joined(const std::vector<std::string> &list) {
  std::string s;
  for (const std::string &c : list) s += (s.empty() ? "" : ", ") + c;
  return s;
}

TEST_F(GuiManagerTest, EveryToggleRowClosesOpensAndSwitchesAsItsTableSays) {
  const struct Row {
    int id;
    Displays before, after;
    bool tabbing_before, tabbing_after;
    int game_input;
    const char *calls;
  } rows[] = {
      // id  open before                      open after  tabbing      game input
      {1, {}, {1}, false, false, 0, ""},
      {1, {16, 17, 31}, {1, 17}, false, false, 0, ""},
      {1, {1}, {}, false, false, 1, ""},
      {2, {16, 17, 22, 20, 28}, {2, 20}, false, false, 0, ""},
      {2, {2}, {28}, false, false, 1, ""},
      {3, {16, 17, 22, 21}, {3, 21}, false, false, 0, ""},
      {3, {3, 16}, {16}, false, false, 1, ""},
      {4, {16, 17, 22}, {4}, false, false, 0, ""},
      {4, {4}, {}, false, false, 1, ""},
      {5, {16, 17, 22}, {5}, false, false, 0, ""},
      {5, {5}, {}, false, false, 1, ""},
      {6, {16, 17, 22}, {6, 16, 17, 22}, false, false, 0, ""},
      {6, {6}, {}, false, false, 1, ""},
      {7, {16, 17, 22}, {7}, false, false, 0, ""},
      {7, {7}, {}, false, false, 1, ""},
      {8, {16, 17, 22}, {8, 16, 17}, false, false, 0, ""},
      {8, {8}, {}, false, false, 0, ""},
      {12, {16, 17, 22}, {12, 16, 22}, false, false, 0, ""},
      {12, {12}, {}, false, false, 1, ""},
      {14, {16, 17}, {14, 16}, false, false, 0, ""},
      {14, {14}, {}, false, false, 1, ""},
      {16, {32, 20, 21, 22, 17, 28, 1, 34}, {16, 1, 34}, false, true, 0, ""},
      {16, {16}, {}, true, false, 0, ""},
      {17, {16, 22, 20}, {17, 20}, false, false, 0, ""},
      {17, {17}, {}, true, true, 0, ""},
      {20, {21, 16, 22}, {20, 22}, false, false, 0, ""},
      {20, {20}, {}, false, false, 0, ""},
      {21, {20, 16}, {16, 21}, false, false, 0, ""},
      {21, {21}, {}, false, false, 0, ""},
      {22, {16, 17, 20}, {22, 20}, false, false, 0, ""},
      {22, {22}, {}, false, false, 0, ""},
      {28, {}, {28}, false, false, 0, ""},
      {28, {28}, {28}, false, false, 0, ""},
      {28, {1}, {1}, false, false, 0, ""},
      {28, {1, 28}, {1, 28}, false, false, 0, ""},
      {29, {16, 17, 22}, {22, 29}, false, false, 0, ""},
      {29, {29}, {}, false, false, 1, ""},
      {30, {16, 17, 22}, {30, 16, 17, 22}, false, false, 0, ""},
      {30, {30}, {}, false, false, 0, ""},
      {31, {16}, {16, 31}, false, false, 0, ""},
      {31, {1, 16}, {1, 16, 31}, false, false, 0, ""},  // over the room browser
      {31, {31}, {}, false, false, 0, ""},
      {32, {16, 22}, {16, 32}, false, false, 0, ""},
      {32, {32}, {}, false, false, 0, ""},
      {33, {16, 22}, {16, 33}, false, false, 0, ""},
      {33, {33}, {}, false, false, 0, ""},
      {34, {}, {34}, true, false, 0, "Hud::show"},
      {34, {34}, {34}, true, false, 0, "Hud::show"},
      {36, {16, 17, 22}, {36}, false, false, 0, ""},
      {36, {36}, {}, false, false, 0, ""},
      {37, {16, 17, 22}, {37}, false, false, 0, ""},
      {37, {37}, {}, false, false, 0, ""},
      {38, {20, 21, 22, 17, 28, 16, 1}, {38, 1}, false, true, 0, ""},
      {38, {38}, {}, true, false, 0, ""},
      // Only the row's own list closes: the windows open before stay under the new one.
      {14, {8, 16, 17}, {8, 14, 16}, false, false, 0, ""},
      {33, {22, 32}, {32, 33}, false, false, 0, ""},
      {12, {8, 14, 17, 32}, {8, 12, 14, 32}, false, false, 0, ""},
      {1, {8, 12, 14, 16, 31}, {1, 8, 12, 14}, false, false, 0, ""},
      {14, {8, 14}, {8}, false, false, 1, ""},
      // Ids without an entry do nothing, silently.
      {0, {16, 28}, {16, 28}, true, true, 0, ""},
      {13, {16}, {16}, false, false, 0, ""},
      {39, {16}, {16}, false, false, 0, ""},
      {99, {16, 34}, {16, 34}, true, true, 0, ""},
      {-1, {16}, {16}, false, false, 0, ""},
      {INT_MIN, {16}, {16}, false, false, 0, ""},
  };
  for (const Row &row : rows) {
    set_open(row.before);
    ASSERT_EQ(open_displays(), row.before) << row.id;
    gui_->getGui()->setTabbingEnabled(row.tabbing_before);
    testing::internal::CaptureStderr();
    gui_->toggleDisplay(row.id);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << row.id;
    EXPECT_EQ(open_displays(), row.after) << row.id;
    EXPECT_EQ(gui_->getGui()->isTabbingEnabled(), row.tabbing_after) << row.id;
    EXPECT_EQ(game_input_enabled, row.game_input) << row.id;
    EXPECT_EQ(joined(calls), row.calls) << row.id;
  }
}

TEST_F(GuiManagerTest, HiddenDisplaysCloseAloneAndIdsWithoutAWindowSaySo) {
  const Displays all = {1, 2, 3, 4, 5, 6, 7, 8, 12, 14, 16, 17, 20, 21, 22, 28,
                        29, 30, 31, 32, 33, 34, 36, 37, 38};
  for (int id : all) {
    if (id == 28) continue;
    set_open(all);
    testing::internal::CaptureStderr();
    gui_->hideDisplay(id);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << id;
    Displays expected = all;
    expected.erase(id);
    EXPECT_EQ(open_displays(), expected) << id;
    // The scripts window goes back to the screen before it, the game, with input on.
    EXPECT_EQ(game_input_enabled, id == SCREEN_SCRIPTS ? 1 : 0) << id;
    EXPECT_EQ(joined(calls), "") << id;
  }
  // A closed mod editor is left alone.
  set_open({});
  gui_->hideDisplay(SCREEN_MOD_EDITOR);
  EXPECT_EQ(joined(calls), "");
  EXPECT_EQ(open_displays(), Displays{});

  for (int id : {0, 9, 10, 11, 13, 15, 18, 19, 23, 24, 25, 26, 27, 28, 39, 99, -1, INT_MIN, INT_MAX}) {
    set_open(all);
    testing::internal::CaptureStderr();
    gui_->hideDisplay(id);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no such display " + std::to_string(id) + "\n");
    EXPECT_EQ(open_displays(), all) << id;
  }
}

// The mod editor is the manager's own window like every other: its toggling
// closes the menus its row names (not the free-play menu) and opens it, and closing it (a new game
// with the player's rules, whose default textures this directory lacks: stderr is
// not this test's) turns the game's input back on; hiding closes it alone.
TEST_F(GuiManagerTest, TheModEditorTogglesAndHidesAsItsRowSays) {
  set_open({16, 17, 22, 20});
  gui_->toggleDisplay(SCREEN_MOD_EDITOR);
  EXPECT_EQ(open_displays(), (Displays{20, 35}));
  EXPECT_EQ(game_input_enabled, 0);
  gui_->toggleDisplay(SCREEN_MOD_EDITOR);
  EXPECT_EQ(open_displays(), (Displays{20}));
  EXPECT_EQ(game_input_enabled, 1);
  set_open({35, 28});
  gui_->hideDisplay(SCREEN_MOD_EDITOR);
  EXPECT_EQ(open_displays(), (Displays{28}));
  EXPECT_EQ(joined(calls), "");
}

// The windows the screens' rows make: one for each of these ids and none for the
// others, every one closed after a build, each reached by id as its own class and
// never as another.
TEST_F(GuiManagerTest, EachScreenWithAWindowHasItsOwnClosedOneByItsId) {
  const Displays with_window = {1, 2, 3, 4, 5, 6, 7, 8, 12, 14, 16, 17, 20, 21, 22, 28,
                                29, 30, 31, 32, 33, 34, 35, 36, 37, 38};
  Displays built;
  for (int id = -1; id <= 40; id++) {
    if (DisplayWindow *w = gui_->window(id)) {
      built.insert(id);
      EXPECT_FALSE(w->isOpen()) << id;
    }
  }
  EXPECT_EQ(built, with_window);
  EXPECT_EQ(gui_->window(INT_MIN), nullptr);
  EXPECT_EQ(gui_->window(INT_MAX), nullptr);
  EXPECT_NE(gui_->windowAs<Hud>(SCREEN_HUD), nullptr);
  EXPECT_NE(gui_->windowAs<ChatInput>(SCREEN_CHAT_INPUT), nullptr);
  EXPECT_NE(gui_->windowAs<ModMaker>(SCREEN_MOD_EDITOR), nullptr);
  for (int id : {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_FREE_PLAY_MENU, SCREEN_FIGHT_SCHOOL_MENU,
                 SCREEN_UTILITIES_MENU}) {
    EXPECT_NE(gui_->windowAs<MainMenu>(id), nullptr) << id;
  }
  EXPECT_EQ(gui_->windowAs<Hud>(SCREEN_CHAT_INPUT), nullptr);
  EXPECT_EQ(gui_->windowAs<MainMenu>(SCREEN_HUD), nullptr);
  EXPECT_EQ(gui_->windowAs<ChatInput>(SCREEN_GAME), nullptr);
  EXPECT_EQ(gui_->windowAs<Hud>(39), nullptr);
}

// Toggling the open chat line focuses its field again; only it takes a submit, which
// sends its line and keeps it in the history.
TEST_F(GuiManagerTest, OnlyTheChatLineTakesASubmit) {
  history_clear();
  set_open({28});
  ChatInput *strip = gui_->windowAs<ChatInput>(SCREEN_CHAT_INPUT);
  strip->hideInput();
  EXPECT_FALSE(isChatInputFocused(gui_));
  gui_->toggleDisplay(SCREEN_CHAT_INPUT);
  EXPECT_TRUE(isChatInputFocused(gui_));
  strip->setInputText("/echo kelm");
  for (int id : {0, 1, 2, 16, 27, 29, 34, 38, 99, -28}) gui_->submitDisplay(id);
  EXPECT_EQ(strip->field().getText(), "/echo kelm");
  gui_->submitDisplay(SCREEN_CHAT_INPUT);
  EXPECT_EQ(strip->field().getText(), "");
  char newest[256];
  history_newest(newest, sizeof newest, 0);
  EXPECT_STREQ(newest, "/echo kelm");
  EXPECT_EQ(joined(calls), "");
  history_clear();
}

TEST_F(GuiManagerTest, EachScreenMakesItsOwnRefreshesInAFrame) {
  const struct {
    int screen;
    const char *calls;
  } cases[] = {
      {1, "Hud::refresh, Multiplayer::refreshRoomInfo"},
      {38, "Credits::scroll"},
      {0, "Hud::refresh"},
      {16, "Hud::refresh"},
  };
  for (const auto &c : cases) {
    set_current_screen(c.screen);
    calls.clear();
    guiFrame(gui_);
    EXPECT_EQ(joined(calls), c.calls) << c.screen;
  }
}

// An opaque red panel in the top container: drawn over a blue clear when the
// window shows, left undrawn while it is minimised, when the queued events are
// still consumed.
TEST_F(GuiManagerTest, AMinimisedWindowRunsTheLogicStepButDrawsNothing) {
  gcn::Container panel;
  panel.setOpaque(true);
  panel.setBaseColor(gcn::Color(255, 0, 0, 255));
  panel.setDimension(gcn::Rectangle(0, 0, 64, 64));
  gui_->getTop()->add(&panel);
  auto centre_after_frame = [&] {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    guiFrame(gui_);
    glFinish();
    unsigned char pixel[4] = {};
    glReadPixels(32, 480 - 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return (pixel[0] << 16) | (pixel[1] << 8) | pixel[2];
  };
  set_window_minimized(1);
  SDL_Event events[3] = {};
  events[0].type = SDL_KEYDOWN;
  events[0].key.keysym.sym = SDLK_a;
  events[1].type = SDL_MOUSEMOTION;
  events[1].motion.x = 5;
  events[2].type = SDL_TEXTINPUT;
  events[2].text.text[0] = 'a';
  for (const SDL_Event &e : events) pushGuiEvent(gui_, &e);
  Sdl2Input *input = gui_->getInput();
  EXPECT_FALSE(input->isEmpty());
  EXPECT_EQ(centre_after_frame(), 0x0000ff);
  // The logic step ran: every queue is empty.
  EXPECT_TRUE(input->isEmpty());
  EXPECT_TRUE(input->isKeyQueueEmpty());
  EXPECT_TRUE(input->isMouseQueueEmpty());
  EXPECT_TRUE(input->isTextQueueEmpty());
  set_window_minimized(0);
  EXPECT_EQ(centre_after_frame(), 0xff0000);
  gui_->getTop()->remove(&panel);
}

// Every window open at once, the editor among them, goes with its GUI: ASan reports
// a window that reaches a freed top container, Gui or font on its way out.
TEST_F(GuiManagerTest, ARebuildWithEveryWindowOpenLeavesNothingBehind) {
  const Displays all = {1, 2, 3, 4, 5, 6, 7, 8, 12, 14, 16, 17, 20, 21, 22, 28,
                        29, 30, 31, 32, 33, 34, 35, 36, 37, 38};
  set_open(all);
  ASSERT_EQ(open_displays(), all);
  guiFrame(gui_);
  destroyGui(gui_);
  gui_ = createGui();
  EXPECT_EQ(open_displays(), Displays{});
  EXPECT_EQ(gui_->getTop()->getWidgetAt(10, 10), nullptr);
}

// Windows, widgets left in the top container and the global font survive being
// rebuilt: ASan reports any widget that reaches a freed top, Gui or font.
TEST_F(GuiManagerTest, ThreeRebuildsLeaveNothingBehind) {
  gcn::Container outliving;  // a widget older than every GUI
  for (int cycle = 0; cycle < 3; cycle++) {
    gui_->toggleDisplay(SCREEN_MAIN_MENU);
    gui_->toggleDisplay(SCREEN_CHAT_INPUT);
    gcn::Container *owned = new gcn::Container();
    gui_->getTop()->add(owned);
    gui_->getTop()->add(&outliving);
    guiFrame(gui_);
    destroyGui(gui_);
    EXPECT_EQ(outliving.getParent(), nullptr);
    EXPECT_GT(outliving.getFont()->getHeight(), 0);  // never our freed font
    delete owned;
    set_option(OPTION_WIDTH, 640 + 160 * cycle);
    gui_ = createGui();
    EXPECT_EQ(gui_->getTop()->getWidth(), 640 + 160 * cycle);
    EXPECT_FALSE(gui_->isDisplayOpen(SCREEN_MAIN_MENU));  // nothing survives a rebuild
    EXPECT_EQ(outliving.getFont(), gui_->getFont());  // the global widget font
    EXPECT_EQ(gui_->getFont()->getSlot(), 1);
  }
}

// The manager's chat-tab forwards reach the chat strip's buttons, the same ones the
// chat store opens without a GUI, and a rebuilt GUI finds them as they were.
TEST_F(GuiManagerTest, ChatTabForwardsReachTheStripsButtons) {
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) close_chat_tab(i);
  EXPECT_EQ(gui_->openChatTab("main"), 0);
  EXPECT_EQ(open_chat_tab("kelm"), 1);
  EXPECT_EQ(gui_->countChatTabs(), 2);
  gui_->setChatTabCaption(28, 1, "ziz");
  gui_->setChatTabCaption(27, 0, "ignored: not the chat line");
  EXPECT_STREQ(chat_tab_caption(1), "ziz");
  EXPECT_STREQ(chat_tab_caption(0), "main");
  gui_->markChatTabUnread(1);
  EXPECT_EQ(chat_tab_unread(1), 1);
  destroyGui(gui_);
  gui_ = createGui();
  EXPECT_EQ(gui_->countChatTabs(), 2);
  EXPECT_EQ(chat_tab_unread(1), 1);
  gui_->hideChatTab(1);
  EXPECT_EQ(chat_tab_unread(1), 0);
  EXPECT_EQ(gui_->openChatTab("divir"), 1);
  EXPECT_FALSE(isChatInputFocused(gui_));
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) close_chat_tab(i);
}

// ---- the menus and the screens over a real manager ----

class MenuScreensTest : public GuiManagerTest {
 protected:
  void SetUp() override {
    GuiManagerTest::SetUp();
    if (HasFatalFailure()) return;
    set_gui_manager(gui_);
  }
  void TearDown() override {
    set_gui_manager(nullptr);
    for (ScreenRow &row : screen_table) row.next = -1;
    chat_redraw_pending = 0;
    GuiManagerTest::TearDown();
  }
  MainMenu *menu(int id) const { return gui_->windowAs<MainMenu>(id); }
};

using Box = std::array<int, 4>;
Box box(const gcn::Widget *w) { return {w->getX(), w->getY(), w->getWidth(), w->getHeight()}; }

TEST_F(MenuScreensTest, TheFiveMenusAreColumnsOfTextButtonsOverTheirTables) {
  const struct {
    int display;
    std::vector<std::pair<std::string, int>> items;
  } menus[] = {
      {16, {{"Free Play", 0}, {"Multi Player", 1}, {"Fight School", 21}, {"KelmShop", 10},
            {"Setup", 17}, {"Credits", 38}, {"Quit", 15}}},
      {17, {{"Options", 12}, {"Mods", 3}, {"Utils", 22}, {"Replays", 2}, {"Game Rules", 14},
            {"Login", 29}, {"Back", 16}}},
      {20, {{"Free Play", 0}, {"Back", 16}}},
      {21, {{"Kelmorad Tutorial", 23}, {"Basic Training", 24}, {"Advanced Moves", 25},
            {"Challenge Ziz", 26}, {"Back", 16}}},
      {22, {{"Shaders", 4}, {"Flame Forge", 32}, {"Flame Browser", 5}, {"Mod Maker", 35},
            {"Scripts", 7}, {"Sounds", 8}, {"Back", 17}}},
  };
  const int button_height = gui_->getFont()->getHeight() + 2 * 4;
  for (const auto &m : menus) {
    SCOPED_TRACE(m.display);
    MainMenu *window = menu(m.display);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isOpen());
    gcn::Container *inner = window->inner();
    EXPECT_EQ(inner->getId(), "mainmenu");
    EXPECT_EQ(box(inner), (Box{0, 0, 350, 450}));
    EXPECT_TRUE(inner->isOpaque());
    EXPECT_EQ(inner->getBaseColor(), gcn::Color(255, 255, 0, 0));
    ASSERT_EQ(window->itemCount(), static_cast<int>(m.items.size()));
    int y = 200;
    for (int i = 0; i < window->itemCount(); i++) {
      const std::string &label = m.items[i].first;
      SCOPED_TRACE(label);
      EXPECT_EQ(window->items()[i].label, label);
      EXPECT_EQ(window->items()[i].screen, m.items[i].second);
      KMButton *b = window->button(i);
      EXPECT_EQ(b->getParent(), inner);
      EXPECT_EQ(box(b), (Box{70, y, 260, button_height}));
      EXPECT_EQ(b->getActionEventId(), label);
      EXPECT_EQ(b->getAlignment(), gcn::Graphics::LEFT);
      EXPECT_EQ(b->getCaption(), "~3^07> ~2^01" + label);
      EXPECT_EQ(b->getHoverCaption(), "~3^67> ~2^67" + label);
      TrueTypeFont *font = b->getTrueTypeFont();
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->getSlot(), 2);
      EXPECT_EQ(font->getColor(), gcn::Color(255, 255, 255, 255));
      EXPECT_TRUE(font->hasMarkupFonts());
      y += button_height + 3;
    }
    EXPECT_EQ(window->button(-1), nullptr);
    EXPECT_EQ(window->button(window->itemCount()), nullptr);
  }
  EXPECT_EQ(menu(16)->button(0)->getTrueTypeFont(), menu(16)->button(6)->getTrueTypeFont());
  EXPECT_NE(menu(16)->button(0)->getTrueTypeFont(), menu(17)->button(0)->getTrueTypeFont());
}

// The inner container opens centred in the window the options describe, each half
// truncated, once however often it is opened.
TEST_F(MenuScreensTest, AMenuOpensCentredOnceAndClosesOnce) {
  MainMenu *m = menu(16);
  gcn::Container *top = gui_->getTop();
  const struct {
    int width, height, x, y;
  } sizes[] = {{640, 480, 145, 15}, {801, 601, 225, 75}, {300, 200, -25, -125}};
  for (const auto &s : sizes) {
    SCOPED_TRACE(s.width);
    set_option(OPTION_WIDTH, s.width);
    set_option(OPTION_HEIGHT, s.height);
    m->open();
    m->open();
    EXPECT_TRUE(m->isOpen());
    EXPECT_EQ(m->inner()->getParent(), top);
    EXPECT_EQ(m->inner()->getX(), s.x);
    EXPECT_EQ(m->inner()->getY(), s.y);
    int children = 0;
    for (int x = 0; x < 640; x += 5) {
      for (int y = 0; y < 480; y += 5) children += top->getWidgetAt(x, y) == m->inner() ? 1 : 0;
    }
    EXPECT_GT(children, 0);
    m->close();
    EXPECT_FALSE(m->isOpen());
    EXPECT_EQ(m->inner()->getParent(), nullptr);
    m->close();
  }
  set_option(OPTION_WIDTH, 640);
  set_option(OPTION_HEIGHT, 480);
}

// A button's action opens its screen: the setup menu's "Back" opens the main menu
// through screen 16's enter handler, which closes the setup menu; an id no item has
// does nothing.
TEST_F(MenuScreensTest, AButtonOpensItsScreenAndUnknownIdsAreIgnored) {
  ASSERT_TRUE(open_screen(SCREEN_SETUP_MENU));
  EXPECT_EQ(open_displays(), (Displays{17}));
  MainMenu *setup = menu(17);
  setup->action(gcn::ActionEvent(setup->button(6), "Back"));
  EXPECT_EQ(current_screen(), SCREEN_MAIN_MENU);
  EXPECT_EQ(open_displays(), (Displays{16}));
  menu(16)->action(gcn::ActionEvent(menu(16)->button(0), "Nothing"));
  menu(16)->action(gcn::ActionEvent(menu(16)->button(0), "setup"));  // case counts
  EXPECT_EQ(current_screen(), SCREEN_MAIN_MENU);
  menu(16)->action(gcn::ActionEvent(menu(16)->button(4), "Setup"));
  EXPECT_EQ(current_screen(), SCREEN_SETUP_MENU);
  EXPECT_EQ(open_displays(), (Displays{17}));
}

// What each kind of step shows and hides, from the displays a player would have
// open there.
TEST_F(MenuScreensTest, ScreensShowAndHideTheirDisplays) {
  const struct Case {
    const char *what;
    Displays before;
    int screen_before;
    std::function<void()> step;
    Displays after;
    int screen_after;
  } cases[] = {
      {"Escape in the game: the menu, the HUD hidden", {34}, 0, screen_back, {16}, 16},
      {"Escape in the menu: the HUD again", {16}, 16, screen_back, {34}, 0},
      {"Setup", {16}, 16, [] { open_screen(SCREEN_SETUP_MENU); }, {17}, 17},
      {"Options", {17}, 17, [] { open_screen(SCREEN_OPTIONS); }, {12}, 12},
      {"Escape in the options: the setup menu", {12}, 12, screen_back, {17}, 17},
      {"Utils", {17}, 17, [] { open_screen(SCREEN_UTILITIES_MENU); }, {22}, 22},
      {"Escape in the utilities: the setup menu", {22}, 22, screen_back, {17}, 17},
      {"Fight School", {16}, 16, [] { open_screen(SCREEN_FIGHT_SCHOOL_MENU); }, {21}, 21},
      {"Escape in the fight school: the main menu", {21}, 21, screen_back, {16}, 16},
      {"the free-play menu", {16}, 16, [] { open_screen(SCREEN_FREE_PLAY_MENU); }, {20}, 20},
      {"Multi Player without a login: the log-in window", {16}, 16, [] { open_screen(SCREEN_ROOM_BROWSER); },
       {29}, 29},
      {"Register over the log-in", {29}, 29, [] { open_screen(SCREEN_REGISTER); }, {30}, 30},
      {"Escape in the register window: the log-in", {30}, 30, screen_back, {29}, 29},
      {"the log-in window's close button", {29}, 29, [] { screen_leave(SCREEN_LOGIN); }, {34}, 0},
      {"Escape on create room: the room browser stays", {1, 31}, 31, screen_back, {1}, 1},
      {"the room browser's close button takes create room along", {1, 31}, 1,
       [] { screen_leave(SCREEN_ROOM_BROWSER); }, {34}, 0},
      {"the mod editor closes the menus and the HUD", {16, 21, 34}, 16, [] { open_screen(SCREEN_MOD_EDITOR); },
       {35}, 35},
      {"the about screen closes the setup menu", {17}, 17, [] { open_screen(SCREEN_ABOUT); }, {}, 11},
      {"a window from the utilities", {22}, 22, [] { open_screen(SCREEN_SHADERS); }, {4}, 4},
      {"Escape in it: back to the game", {4}, 4, screen_back, {34}, 0},
      {"returning to the game shows the HUD", {}, 6, return_to_game, {34}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    set_open(c.before);
    set_current_screen(c.screen_before);
    c.step();
    EXPECT_EQ(open_displays(), c.after);
    EXPECT_EQ(current_screen(), c.screen_after);
  }
  // The chat line has no entry of hideDisplay: closing its screen says so.
  set_open({28});
  set_current_screen(SCREEN_CHAT_INPUT);
  testing::internal::CaptureStderr();
  close_screen(SCREEN_CHAT_INPUT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no such display 28\n");
  EXPECT_EQ(current_screen(), SCREEN_GAME);
}

// install_gui gives the scene the screen table (read in place, so a row's next
// changed at run time shows) and fills the entries of the match flow and the HUD
// that reach the running GUI's windows; without a running GUI they touch none.
TEST_F(MenuScreensTest, InstallGuiRegistersTheScreenTableAndTheEntriesThatReachTheWindows) {
  HookTables kept;
  kept.keep_and_clear(match_events, hud_events);
  kept.keep(chat_events);
  register_screen_rows(nullptr, 0);
  ASSERT_EQ(screen_row(SCREEN_MAIN_MENU), nullptr);
  install_gui();
  for (int id = 0; id < SCREEN_COUNT; id++) EXPECT_EQ(screen_row(id), &screen_table[id]) << id;
  EXPECT_EQ(screen_row(-1), nullptr);
  EXPECT_EQ(screen_row(SCREEN_COUNT), nullptr);
  const int next_before = screen_table[SCREEN_LOGIN].next;
  screen_table[SCREEN_LOGIN].next = SCREEN_MAIN_MENU;
  EXPECT_EQ(screen_row(SCREEN_LOGIN)->next, SCREEN_MAIN_MENU);
  screen_table[SCREEN_LOGIN].next = next_before;

  // A replay chosen from the setup menu hides it.
  set_open({SCREEN_SETUP_MENU, SCREEN_HUD});
  match_events.hide_display(SCREEN_SETUP_MENU);
  EXPECT_EQ(open_displays(), (Displays{SCREEN_HUD}));
  // The HUD's way out of the chat line closes its screen.
  set_open({SCREEN_CHAT_INPUT});
  set_current_screen(SCREEN_CHAT_INPUT);
  testing::internal::CaptureStderr();
  hud_events.close_screen(SCREEN_CHAT_INPUT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no such display 28\n");
  EXPECT_EQ(current_screen(), SCREEN_GAME);

  set_gui_manager(nullptr);
  set_open({SCREEN_SETUP_MENU});
  match_events.hide_display(SCREEN_SETUP_MENU);
  match_events.send_created_room_settings();
  EXPECT_EQ(open_displays(), (Displays{SCREEN_SETUP_MENU}));

  register_screen_rows(nullptr, 0);
  kept.restore();
}

}  // namespace
