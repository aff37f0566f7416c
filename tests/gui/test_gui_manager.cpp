// The GUI manager over its window shells, in a real window: every toggle row with
// the displays open before and after, the tabbing and game-input effects, hiding
// and submitting by id (ids without a window included), the refreshes each screen
// makes in a frame, a minimised window that draws nothing, and the life cycle
// (create and destroy three times, widgets left in the top container) under ASan.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/opengl/openglgraphics.hpp>
#include <guichan/widgets/container.hpp>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "app/window.h"
#include "../app/window_test_env.h"
#include "gui/gui.h"
#include "gui/gui_hooks.h"
#include "gui/gui_manager.h"
#include "gui/textinput/sdl2_input.h"
#include "gui/textinput/text_gui.h"
#include "gui/truetypefont.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/hud.h"
#include "gui/windows/window_shell.h"
#include "options/options.h"
#include "render/facade.h"

namespace {

std::vector<std::string> calls;
int screen;
int minimized;
int game_input_calls;

using Displays = std::set<int>;

class GuiManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    option_table[OPTION_WIDTH].value = 640;
    option_table[OPTION_HEIGHT].value = 480;
    create_window(640, 480);
    create_renderer();
    render_init_gl();
    saved_hooks_ = gui_hooks;
    gui_hooks.current_screen = [] { return screen; };
    gui_hooks.enable_game_input = [] { game_input_calls++; };
    gui_hooks.window_is_minimized = [] { return minimized; };
    shell_call_observer = [](const char *call) { calls.push_back(call); };
    screen = 0;
    minimized = 0;
    game_input_calls = 0;
    calls.clear();
    gui_ = createGui();
    ASSERT_NE(gui_, nullptr);
  }
  void TearDown() override {
    destroyGui(gui_);
    shell_call_observer = nullptr;
    gui_hooks = saved_hooks_;
    destroy_renderer();
    destroy_window();
    SDL_Quit();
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
    gui_->getHud()->hide();
    for (int id : displays) {
      if (id == 34) {
        gui_->getHud()->show();
      } else {
        ASSERT_NE(gui_->window(id), nullptr) << id;
        gui_->window(id)->open();
      }
    }
    calls.clear();
    game_input_calls = 0;
  }

  GuiManager *gui_ = nullptr;
  GuiHooks saved_hooks_{};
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
      {21, {20, 16}, {21, 16}, false, false, 0, ""},
      {21, {21}, {}, false, false, 0, ""},
      {22, {16, 17, 20}, {22, 20}, false, false, 0, ""},
      {22, {22}, {}, false, false, 0, ""},
      {28, {}, {28}, false, false, 0, ""},
      {28, {28}, {28}, false, false, 0, "ChatInput::focusInput"},
      {28, {1}, {1}, false, false, 0, ""},
      {28, {1, 28}, {1, 28}, false, false, 0, ""},
      {29, {16, 17, 22}, {29, 22}, false, false, 0, ""},
      {29, {29}, {}, false, false, 1, ""},
      {30, {16, 17, 22}, {30, 16, 17, 22}, false, false, 0, ""},
      {30, {30}, {}, false, false, 0, ""},
      {31, {16}, {31, 16}, false, false, 0, ""},
      {31, {31}, {}, false, false, 0, ""},
      {32, {16, 22}, {32, 16}, false, false, 0, ""},
      {32, {32}, {}, false, false, 0, ""},
      {33, {16, 22}, {33, 16}, false, false, 0, ""},
      {33, {33}, {}, false, false, 0, ""},
      {34, {}, {34}, true, false, 0, "Hud::show"},
      {34, {34}, {34}, true, false, 0, "Hud::show"},
      {35, {16, 17, 22, 20}, {20}, false, false, 0, "openModMaker"},
      {36, {16, 17, 22}, {36}, false, false, 0, ""},
      {36, {36}, {}, false, false, 0, ""},
      {37, {16, 17, 22}, {37}, false, false, 0, ""},
      {37, {37}, {}, false, false, 0, ""},
      {38, {20, 21, 22, 17, 28, 16, 1}, {38, 1}, false, true, 0, ""},
      {38, {38}, {}, true, false, 0, ""},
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
    EXPECT_EQ(game_input_calls, row.game_input) << row.id;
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
    EXPECT_EQ(game_input_calls, 0) << id;
    EXPECT_EQ(joined(calls), "") << id;
  }
  // The mod editor is closed only while it is open, which it never is yet.
  set_open({});
  gui_->hideDisplay(35);
  EXPECT_EQ(joined(calls), "");

  for (int id : {0, 9, 10, 11, 13, 15, 18, 19, 23, 24, 25, 26, 27, 28, 39, 99, -1, INT_MIN, INT_MAX}) {
    set_open(all);
    testing::internal::CaptureStderr();
    gui_->hideDisplay(id);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no such display " + std::to_string(id) + "\n");
    EXPECT_EQ(open_displays(), all) << id;
  }
}

TEST_F(GuiManagerTest, OnlyTheChatLineTakesASubmit) {
  for (int id : {0, 1, 2, 16, 27, 29, 34, 38, 99, -28}) gui_->submitDisplay(id);
  EXPECT_EQ(joined(calls), "");
  gui_->submitDisplay(28);
  EXPECT_EQ(joined(calls), "ChatInput::submit");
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
    screen = c.screen;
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
  minimized = 1;
  SDL_Event events[3] = {};
  events[0].type = SDL_KEYDOWN;
  events[0].key.keysym.sym = SDLK_a;
  events[1].type = SDL_MOUSEMOTION;
  events[1].motion.x = 5;
  events[2].type = SDL_TEXTINPUT;
  events[2].text.text[0] = 'a';
  for (const SDL_Event &e : events) pushGuiEvent(gui_, &e);
  Sdl2Input *input = gui_->getInput();
  EXPECT_FALSE(input->isKeyQueueEmpty() || input->isMouseQueueEmpty() || input->isTextQueueEmpty());
  EXPECT_EQ(centre_after_frame(), 0x0000ff);
  // The logic step ran: every queue is empty.
  EXPECT_TRUE(input->isKeyQueueEmpty());
  EXPECT_TRUE(input->isMouseQueueEmpty());
  EXPECT_TRUE(input->isTextQueueEmpty());
  minimized = 0;
  EXPECT_EQ(centre_after_frame(), 0xff0000);
  gui_->getTop()->remove(&panel);
}

// Windows, widgets left in the top container and the global font survive being
// rebuilt: ASan reports any widget that reaches a freed top, Gui or font.
TEST_F(GuiManagerTest, ThreeRebuildsLeaveNothingBehind) {
  gcn::Container outliving;  // a widget older than every GUI
  for (int cycle = 0; cycle < 3; cycle++) {
    gui_->toggleDisplay(16);
    gui_->toggleDisplay(28);
    gcn::Container *owned = new gcn::Container();
    gui_->getTop()->add(owned);
    gui_->getTop()->add(&outliving);
    guiFrame(gui_);
    destroyGui(gui_);
    EXPECT_EQ(outliving.getParent(), nullptr);
    EXPECT_GT(outliving.getFont()->getHeight(), 0);  // never our freed font
    delete owned;
    option_table[OPTION_WIDTH].value = 640 + 160 * cycle;
    gui_ = createGui();
    EXPECT_EQ(gui_->getTop()->getWidth(), 640 + 160 * cycle);
    EXPECT_FALSE(gui_->isDisplayOpen(16));  // nothing survives a rebuild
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
  EXPECT_STREQ(chat_tab_caption(0), "");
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

}  // namespace
