// The chat in every "chatcache" mode drawn for real and read back from the window,
// the chat cache's fallback, the chat ring walk (scroll below zero included), the
// refresh flag, and the centred message's position, fade and expiry through
// the text drawers' observer.
#include <GL/glew.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "options/audio_settings.h"
#include "script/chat/chat.h"
#include "render/fonts.h"
#include "options/options.h"
#include "script/chat/scroll_list.h"
#include "app/sim_events_install.h"
#include "render/surfaces.h"
#include "render/text.h"
#include "app/window.h"
#include "app/window_test_env.h"
#include "render/draw_colour.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/text_overlay.h"
#include "net/services.h"
#include "support/game_server_link.h"
#include "scene/hud.h"
#include "scene/menu_text.h"
#include "scene/screens.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "match/joint_actions.h"
#include "sim/joints.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// A real window, GL context and renderer (with its fonts and caches) of the given
// size, and a fresh simulation.
class OverlayTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    reset_simulation();
    saved_status_ = chat_cache_status;
    open_gl(800, 600);
  }
  void TearDown() override {
    close_gl();
    chat_cache_status = saved_status_;
    kept_.restore();
    chat_redraw_pending = 0;
    WindowTest::TearDown();
  }

  void open_gl(int width, int height) {
    open_shared_window(width, height);
    ASSERT_NE(get_window(), nullptr);
    renderer_opens_fonts(true);
    create_renderer();
    render_init_gl();
    open_ = true;
  }
  void close_gl() {
    if (!open_) return;
    destroy_renderer();
    renderer_opens_fonts(false);
    TTF_Quit();
    open_ = false;
  }

  HookTables kept_;
  unsigned (*saved_status_)() = nullptr;
  bool open_ = false;
};

// ---- the chat in each mode, read back ----

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // window pixels, y from the top
  bool empty() const { return x1 < 0; }
};

// The box of the window's bright pixels.
Box bright_box();

// The chat drawn in `mode` over a black window: refreshed as the scene does, then
// shown as the HUD does. The box of the bright pixels.
Box draw_chat_in_mode(int mode) {
  set_option(OPTION_CHATCACHE, mode);
  chat_redraw_pending = 1;
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  refresh_chat_cache();
  if (mode == 1) {
    // The copy holds the lines; the window itself was cleared behind them.
    glFinish();
    EXPECT_TRUE(bright_box().empty());
  }
  push_ortho_2d();
  switch (mode) {
    case 1: draw_screen_textures(); break;
    case 2: text_overlay_draw(); break;
    case 3: draw_chat_cache(); break;
    default: draw_chat_lines(CHAT_LIST_X, 1); break;
  }
  pop_ortho_2d();
  glFinish();
  return bright_box();
}

Box bright_box() {
  const int w = option_value(OPTION_WIDTH);
  const int h = option_value(OPTION_HEIGHT);
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  Box box;
  for (int row = 0; row < h; row++) {
    for (int x = 0; x < w; x++) {
      const uint8_t *p = &px[(static_cast<size_t>(row) * w + x) * 4];
      if (std::max({p[0], p[1], p[2]}) < 96) continue;
      const int y = h - 1 - row;
      box.x0 = std::min(box.x0, x);
      box.x1 = std::max(box.x1, x);
      box.y0 = std::min(box.y0, y);
      box.y1 = std::max(box.y1, y);
    }
  }
  return box;
}

TEST_F(OverlayTest, ChatInEveryCacheModeLandsWhereTheDirectDrawingPutsIt) {
  for (int width : {1280, 640}) {
    SCOPED_TRACE(width);
    close_gl();
    set_option(OPTION_CHATCACHE, 3);
    testing::internal::CaptureStdout();
    open_gl(width, 720);
    // The framebuffer is complete here: no "error", the option kept.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(option_value(OPTION_CHATCACHE), 3);
    EXPECT_NE(chat_cache_framebuffer, 0u);

    chat_init();
    for (const char *text : {"first line", "second line of chat", "3rd", "fourth WWWW", "fifth"}) {
      chat_print(text, MSGTYPE_INGAME);
    }
    for (ChatLine &line : chat_tabs.lines[0]) line.colour = 9;  // yellow on black
    ASSERT_EQ(chat_current_tab_count(), 5);

    const Box direct = draw_chat_in_mode(0);
    ASSERT_FALSE(direct.empty());
    EXPECT_GT(direct.y0, 720 - 80 - 5 * 18 - 4);  // the chat's five rows above the bottom 80
    EXPECT_EQ(chat_redraw_pending, 1);              // mode 0 leaves the flag set
    for (int mode : {1, 2, 3}) {
      SCOPED_TRACE(mode);
      const Box cached = draw_chat_in_mode(mode);
      ASSERT_FALSE(cached.empty());
      EXPECT_EQ(chat_redraw_pending, 0);
      EXPECT_NEAR(cached.x0, direct.x0, 2);
      EXPECT_NEAR(cached.y0, direct.y0, 2);
      // The screen copy is taken of lines drawn without blending (as the refresh
      // asks), so the clear padding of each glyph's power-of-two texture is in the
      // picture too: its right and bottom edges may reach a few pixels further.
      const int pad = mode == 1 ? 8 : 2;
      EXPECT_GE(cached.x1, direct.x1 - 2);
      EXPECT_LE(cached.x1, direct.x1 + pad);
      EXPECT_GE(cached.y1, direct.y1 - 2);
      EXPECT_LE(cached.y1, direct.y1 + pad);
    }
  }
}

TEST_F(OverlayTest, IncompleteOrMissingChatFramebufferFallsBackToDirectDrawing) {
  // Forced at creation.
  chat_cache_status = [] { return 0u; };
  set_option(OPTION_CHATCACHE, 3);
  destroy_chat_cache();
  testing::internal::CaptureStdout();
  create_chat_cache();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 0);

  // At the refresh: nothing drawn into it, the flag kept for the direct drawing.
  set_option(OPTION_CHATCACHE, 3);
  chat_redraw_pending = 1;
  testing::internal::CaptureStdout();
  refresh_chat_cache();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 0);
  EXPECT_EQ(chat_redraw_pending, 1);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);

  // No framebuffer at all: the same fallback, no bare framebuffer made.
  chat_cache_status = saved_status_;
  destroy_chat_cache();
  set_option(OPTION_CHATCACHE, 3);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(chat_cache_begin());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
  EXPECT_EQ(chat_cache_framebuffer, 0u);
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 0);

  // A later good framebuffer does not switch the option back.
  create_chat_cache();
  EXPECT_NE(chat_cache_framebuffer, 0u);
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 0);
  EXPECT_TRUE(chat_cache_begin());
  chat_cache_end();
}

// ---- the chat ring of the store's current tab (tab 0), drawn through a recorder ----

ChatLine (&tab_lines)[CHAT_RING_LINES] = chat_tabs.lines[0];
ScrollList &tab_list = *chat_tab_scroll_list(0);
int &tab_first = chat_tabs.tabs[0].first;
int &tab_count = chat_tabs.tabs[0].count;

struct ChatDraw {
  int slot;
  int flag;
  float x, y;
  float rgb[3];
};
std::vector<ChatDraw> chat_draws;

// The chat lines the text drawers were asked for ('b'), with the colour set then.
void record_chat_string(const TextDrawCall &call) {
  if (call.kind != 'b') return;
  chat_draws.push_back({call.text_w[0] - 1000, static_cast<int>(call.z), call.x, call.y,
                        {current_colour[0], current_colour[1], current_colour[2]}});
}

class ChatRingTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    chat_init();
    for (int i = 0; i < CHAT_RING_LINES; i++) {
      tab_lines[i] = ChatLine{};
      tab_lines[i].text[0] = static_cast<uint16_t>(1000 + i);
      tab_lines[i].colour = i % COLOUR_TABLE_ROWS;
    }
    tab_list = ScrollList{};
    tab_list.set_geometry(8, 500, 18);
    chat_draws.clear();
    text_draw_observer = record_chat_string;
    set_option(OPTION_CHATCACHE, 0);
  }
  void TearDown() override {
    text_draw_observer = nullptr;
    chat_init();
    OverlayTest::TearDown();
  }
};

TEST_F(ChatRingTest, VisibleLinesWalkTheRingFromTheScrolledOldestLine) {
  struct Case {
    int oldest, scroll, page, count;
    std::vector<int> slots;
  };
  // clang-format off
  const Case cases[] = {
      {0,    0,  5,   5, {0, 1, 2, 3, 4}},
      {126,  0,  4,  10, {126, 127, 0, 1}},
      {0,   -3,  5,   2, {125, 126, 127, 0, 1}},   // scrolled above the first line
      {3, -260,  2,   2, {127, 0}},                 // far below zero still wraps
      {0,    0,  0,   5, {}},
      {0,    0, -2,   5, {}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.oldest * 1000 + c.scroll);
    chat_draws.clear();
    tab_first = c.oldest;
    tab_count = c.count;
    tab_list.first = c.scroll;
    tab_list.page = c.page;
    draw_chat_lines(8, 1);
    ASSERT_EQ(chat_draws.size(), c.slots.size());
    for (size_t n = 0; n < c.slots.size(); n++) {
      EXPECT_EQ(chat_draws[n].slot, c.slots[n]);
      EXPECT_EQ(chat_draws[n].flag, 1);
      EXPECT_EQ(chat_draws[n].x, 8.0f);
      EXPECT_EQ(chat_draws[n].y, 500.0f + 18.0f * static_cast<float>(n));
      const float *rgb = colour_table[tab_lines[c.slots[n]].colour].rgba;
      EXPECT_EQ(chat_draws[n].rgb[0], rgb[0]);
      EXPECT_EQ(chat_draws[n].rgb[2], rgb[2]);
    }
  }

  // A page beyond the ring draws each of the 128 lines once.
  for (int page : {127, 128, 129, 500}) {
    chat_draws.clear();
    tab_first = 0;
    tab_list.first = 0;
    tab_list.page = page;
    tab_count = 128;
    draw_chat_lines(8, 0);
    EXPECT_EQ(chat_draws.size(), static_cast<size_t>(std::min(page, CHAT_RING_LINES))) << page;
    for (size_t n = 0; n < chat_draws.size(); n++) EXPECT_EQ(chat_draws[n].slot, static_cast<int>(n));
  }

  // One line by ring slot, flag 1; other indexes draw nothing.
  for (int index : {-1, 128, 5}) {
    chat_draws.clear();
    draw_chat_line(index, 3, 4);
    if (index == 5) {
      ASSERT_EQ(chat_draws.size(), 1u);
      EXPECT_EQ(chat_draws[0].slot, 5);
      EXPECT_EQ(chat_draws[0].flag, 1);
    } else {
      EXPECT_TRUE(chat_draws.empty());
    }
  }

  // draw_chat_if_enabled follows option "chat".
  tab_list.page = 2;
  for (int chat : {0, 1}) {
    chat_draws.clear();
    set_option(OPTION_CHAT, chat);
    draw_chat_if_enabled(8, 99, 1);
    EXPECT_EQ(chat_draws.size(), chat ? 2u : 0u);
  }
}

TEST_F(ChatRingTest, RefreshRunsOnlyOnTheFlagAndClearsItOnlyInModesOneToThree) {
  tab_first = 0;
  tab_count = 3;
  tab_list.first = 0;
  tab_list.page = 3;
  struct Case {
    int mode;
    int flag_after;
  };
  const Case cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {-1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    set_option(OPTION_CHATCACHE, c.mode);
    chat_redraw_pending = 1;
    chat_draws.clear();
    refresh_chat_cache();
    EXPECT_EQ(chat_redraw_pending, c.flag_after);
    // Modes 1 and 3 draw through the chat string drawer with flag 0; mode 2 prints
    // into the overlay instead; the others draw nothing.
    EXPECT_EQ(chat_draws.size(), c.mode == 1 || c.mode == 3 ? 3u : 0u);
    for (const ChatDraw &d : chat_draws) EXPECT_EQ(d.flag, 0);
  }

  // Flag clear: nothing at all, the overlay's pixels untouched.
  set_option(OPTION_CHATCACHE, 2);
  chat_redraw_pending = 0;
  auto *first_pixel = static_cast<uint32_t *>(text_overlay_surface->pixels);
  *first_pixel = 0x12345678u;
  refresh_chat_cache();
  EXPECT_EQ(*first_pixel, 0x12345678u);
  // Flag set with "chat" off: the overlay is emptied, no line printed.
  set_option(OPTION_CHAT, 0);
  chat_redraw_pending = 1;
  refresh_chat_cache();
  EXPECT_EQ(chat_redraw_pending, 0);
  EXPECT_EQ(*first_pixel, SDL_MapRGBA(text_overlay_surface->format, 255, 255, 255, 0));
}

// ---- the centred message through recording drawers ----

struct TextDraw {
  std::string text;
  int font;
  int y;
  int dx;  // -1: the plain centred drawer
  float rgba[4];
};
std::vector<TextDraw> text_draws;

TextDraw text_draw(const char *text, int font, int y, int dx) {
  const float *c = current_colour;
  return {text, font, y, dx, {c[0], c[1], c[2], c[3]}};
}

// The centred texts the text drawers are asked for (render/text.h's observer).
void record_centred(const TextDrawCall &c) {
  if (c.kind == 'c') text_draws.push_back(text_draw(c.text, c.slot, static_cast<int>(c.y), -1));
  if (c.kind == 'a') {
    text_draws.push_back(text_draw(c.text, c.slot, static_cast<int>(c.y), static_cast<int>(c.x)));
  }
}

class CenterMessageTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    text_draw_observer = record_centred;
    text_draws.clear();
    clear_center_message();
  }
  void TearDown() override {
    text_draw_observer = nullptr;
    OverlayTest::TearDown();
  }
  void draw_at(int tick) {
    text_draws.clear();
    get_local_state()->frame_tick = tick;
    draw_center_message();
  }
};

TEST_F(CenterMessageTest, SitsAtFiftyFivePercentAndFadesOverItsLastSecond) {
  get_local_state()->frame_tick = 20000;
  set_center_message(2, 16, 5, "one", "two", "three", 7);
  EXPECT_EQ(get_center_message()->deadline, 25000);

  draw_at(24000);
  ASSERT_EQ(text_draws.size(), 6u);
  const struct {
    const char *text;
    int y, dx, row;
  } expected[] = {
      {"one", 329, 1, 7},   {"one", 330, -1, 16},   {"two", 364, 1, 7},
      {"two", 365, -1, 16}, {"three", 399, 1, 7},   {"three", 400, -1, 16},
  };
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(text_draws[i].text, expected[i].text);
    EXPECT_EQ(text_draws[i].font, 2);
    EXPECT_EQ(text_draws[i].y, expected[i].y);
    EXPECT_EQ(text_draws[i].dx, expected[i].dx);
    EXPECT_EQ(text_draws[i].rgba[0], colour_table[expected[i].row].rgba[0]);
    EXPECT_EQ(text_draws[i].rgba[1], colour_table[expected[i].row].rgba[1]);
    EXPECT_EQ(text_draws[i].rgba[3], 1.0f);
  }

  const struct {
    int tick;
    float alpha;
  } fades[] = {{20000, 1.0f}, {24000, 1.0f}, {24001, 0.999f}, {24500, 0.5f}, {25000, 0.0f}};
  for (const auto &f : fades) {
    SCOPED_TRACE(f.tick);
    draw_at(f.tick);
    ASSERT_EQ(text_draws.size(), 6u);
    for (const TextDraw &d : text_draws) EXPECT_FLOAT_EQ(d.rgba[3], f.alpha);
  }
  draw_at(25001);
  EXPECT_TRUE(text_draws.empty());
  for (const char *line : get_center_message()->lines) EXPECT_STREQ(line, "");
}

TEST_F(CenterMessageTest, ThirdLineNeedsTheSecondAndTheMessageOptionHoldsItsExpiry) {
  get_local_state()->frame_tick = 1000;
  set_center_message(2, 16, 1, "a", "", "c", 0);
  draw_at(1000);
  ASSERT_EQ(text_draws.size(), 1u);  // no shadow (row 0), no third line
  EXPECT_EQ(text_draws[0].text, "a");

  // Off: not drawn and not expired, however late.
  set_option(OPTION_MESSAGE, 0);
  draw_at(90000);
  EXPECT_TRUE(text_draws.empty());
  EXPECT_STREQ(get_center_message()->lines[0], "a");
  set_option(OPTION_MESSAGE, 1);
  draw_at(90000);
  EXPECT_TRUE(text_draws.empty());
  EXPECT_STREQ(get_center_message()->lines[0], "");
}

TEST_F(CenterMessageTest, LinesKeep255Characters) {
  for (size_t n : {254u, 255u, 256u, 1000u}) {
    const std::string line(n, 'x');
    set_center_message(2, 16, 1, line.c_str(), nullptr, line.c_str(), 0);
    EXPECT_EQ(strlen(get_center_message()->lines[0]), std::min<size_t>(n, 255));
    EXPECT_STREQ(get_center_message()->lines[1], "");
    EXPECT_EQ(strlen(get_center_message()->lines[2]), std::min<size_t>(n, 255));
  }
}

TEST_F(OverlayTest, TextColourSwitchesSetTheRowsAndTheClearColour) {
  use_menu_text_colours();
  EXPECT_EQ(text_colour_row, 81);
  EXPECT_EQ(text_bg_colour, 82);
  EXPECT_EQ(text_sel_colour, 83);
  EXPECT_EQ(text_disabled_colour, 84);
  EXPECT_EQ(clear_colour[0], colour_table[82].rgba[0]);
  EXPECT_EQ(clear_colour[2], colour_table[82].rgba[2]);
  use_text_colours();
  EXPECT_EQ(text_colour_row, 77);
  EXPECT_EQ(text_bg_colour, 78);
  EXPECT_EQ(text_sel_colour, 79);
  EXPECT_EQ(text_disabled_colour, 80);
  EXPECT_EQ(clear_colour[1], colour_table[78].rgba[1]);
}

// The in-game screen, the main menu and screen 18 use the game's text colours,
// every other screen (and an id outside the table) the menu's.
TEST_F(OverlayTest, TheFramesScreenPicksTheTextColours) {
  const int saved_screen = render_view.screen;
  const std::pair<int, int> cases[] = {{SCREEN_GAME, 77},     {SCREEN_MAIN_MENU, 77}, {SCREEN_EMPTY_18, 77},
                                       {SCREEN_ROOM_BROWSER, 81}, {SCREEN_SETUP_MENU, 81}, {SCREEN_CREDITS, 81},
                                       {-1, 81}};
  for (auto [screen, row] : cases) {
    SCOPED_TRACE(screen);
    render_view.screen = screen;
    text_colour_row = 0;
    use_screen_text_colours();
    EXPECT_EQ(text_colour_row, row);
  }
  render_view.screen = saved_screen;
}

// ---- prompts ----

// The footers, captions and menu lines: centred texts as the message's.
using PromptTest = CenterMessageTest;

TEST_F(PromptTest, StatusPromptFollowsTheTestsInOrder) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  struct Case {
    int hint, replay, online, connected, over, lock, ghost, selected;
    const char *text;  // null: no prompt
  };
  static const char kNewGame[] = "SPACEBAR - New Game   ;   F - Save Replay";
  // clang-format off
  const Case cases[] = {
      {1, 2, 0, 0, 0, 0, 0, -1, "Press the SPACEBAR to Play!"},
      {1, 1, 0, 0, 1, 1, 0,  0, kNewGame},
      {1, 1, 1, 0, 0, 0, 0, -1, kNewGame},          // online, not connected
      {1, 1, 1, 1, 0, 0, 0, -1, "SPECTATOR"},       // connected, not in the bout list
      {1, 0, 0, 0, 1, 0, 0, -1, "Press the SPACEBAR for REPLAY"},
      {1, 0, 1, 0, 1, 0, 0, -1, nullptr},           // over online: on to the turn test
      {1, 0, 0, 0, 0, 0, 0,  0, nullptr},           // the turn runs
      {1, 0, 1, 1, 0, 1, 0,  0, "SPECTATOR"},
      {1, 0, 0, 0, 0, 1, 0,  0, "Hit SPACE when ready with move"},
      {1, 0, 0, 0, 0, 0, 1,  1, "Hit SPACE when ready with move"},
      {1, 0, 0, 0, 0, 1, 0, -1, "Click to Select Player"},
      {1, 0, 0, 0, 0, 1, 0,  7, "Click to Select Player"},  // no such fighter
      {0, 2, 0, 0, 0, 0, 0, -1, nullptr},           // "hint" off
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "replay " << c.replay << " online " << c.online << " lock "
                                    << c.lock << " selected " << c.selected);
    text_draws.clear();
    set_option(OPTION_HINT, c.hint);
    ls->replay_mode = c.replay;
    ls->game_type = c.online;
    std::optional<GameServerLink> link;
    if (c.connected) link.emplace();
    gs->game_over = c.over;
    gs->game_paused = c.lock;
    gs->ghost_mode = c.ghost;
    ls->selected_player = c.selected;
    draw_status_prompt(gs, get_match_result());
    if (!c.text) {
      EXPECT_TRUE(text_draws.empty());
      continue;
    }
    ASSERT_EQ(text_draws.size(), 1u);
    EXPECT_EQ(text_draws[0].text, c.text);
    EXPECT_EQ(text_draws[0].font, 2);
    EXPECT_EQ(text_draws[0].y, 600 - 30);
  }
}

TEST_F(PromptTest, JointCaptionNeedsASelectedJointAndAFrozenTurn) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  char expected[256];
  snprintf(expected, sizeof expected, "%s %s", joint_state_caption(get_joint_state(0, 3), 3),
           joint_display_name(3));
  struct Case {
    int feedback, player, joint, replay, lock, ghost;
    bool drawn;
  };
  // clang-format off
  const Case cases[] = {
      {1,  0,  3, 0, 1, 0, true},
      {1,  0,  3, 0, 0, 1, true},
      {0,  0,  3, 0, 1, 0, false},
      {1, -1,  3, 0, 1, 0, false},
      {1,  0, -1, 0, 1, 0, false},
      {1,  0, 20, 0, 1, 0, false},
      {1,  0,  3, 1, 1, 0, false},
      {1,  0,  3, 0, 0, 0, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.feedback << c.player << c.joint << c.replay << c.lock);
    text_draws.clear();
    set_option(OPTION_FEEDBACK, c.feedback);
    ls->selected_player = c.player;
    ls->selected_joint = c.joint;
    ls->replay_mode = c.replay;
    gs->game_paused = c.lock;
    gs->ghost_mode = c.ghost;
    draw_joint_state_line(gs);
    if (!c.drawn) {
      EXPECT_TRUE(text_draws.empty());
      continue;
    }
    ASSERT_EQ(text_draws.size(), 1u);
    EXPECT_EQ(text_draws[0].text, expected);
    EXPECT_EQ(text_draws[0].font, 2);
    EXPECT_EQ(text_draws[0].y, 600 - 60);
    EXPECT_FLOAT_EQ(text_draws[0].rgba[3], 0.9f);
  }
  // Online without a fighter of our own: nothing.
  text_draws.clear();
  ls->game_type = 1;
  ls->own_fighter = -1;
  ls->selected_player = 0;
  ls->selected_joint = 3;
  ls->replay_mode = 0;
  gs->game_paused = 1;
  set_option(OPTION_FEEDBACK, 1);
  draw_joint_state_line(gs);
  EXPECT_TRUE(text_draws.empty());
}


TEST_F(PromptTest, AboutScreenNamesTheGameTheMakerAYearAndTheVersion) {
  backdrop_phase = 0.0f;
  draw_about_overlay();
  draw_about_overlay();
  EXPECT_FLOAT_EQ(backdrop_phase, 0.00002f);
  std::string all;
  for (const TextDraw &d : text_draws) all += d.text + "\n";
  EXPECT_NE(all.find("KELMORAD"), std::string::npos) << all;
  EXPECT_NE(all.find("Made by the Kelmorad project"), std::string::npos) << all;
  EXPECT_NE(all.find("2026"), std::string::npos) << all;
  EXPECT_NE(all.find("version 4.7"), std::string::npos) << all;
  // The footer sits 30 pixels above the bottom.
  ASSERT_FALSE(text_draws.empty());
  EXPECT_EQ(text_draws.back().y, 600 - 30);
  // The logo drawings of the other two overlays need nothing beyond a renderer.
  draw_menu_backdrop();
  draw_credits_overlay();
}

// The menus' title is the logo alone: no text over it.
TEST_F(PromptTest, TheMenuBackdropDrawsNoText) {
  text_draws.clear();
  draw_menu_backdrop();
  EXPECT_TRUE(text_draws.empty());
}

// The logos of the about and credits overlays land where their formulas put them:
// each frame equals the one drawn directly with the expected row, point and scale.
TEST_F(PromptTest, AboutAndCreditsLogosSitWhereTheirFormulasPutThem) {
  // With the font slots closed the overlays' texts draw nothing: the frames hold
  // the logos alone.
  free_fonts();
  // down: the whole 2D view moved down that many pixels (the projection shifted).
  const auto frame = [](void (*draw)(), float down = 0.0f) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_draw_colour(1);
    push_ortho_2d();
    glMatrixMode(GL_PROJECTION);
    glTranslatef(0.0f, down, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    draw();
    pop_ortho_2d();
    glFinish();
    std::vector<uint8_t> px(800 * 600 * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  const auto lit = [](const std::vector<uint8_t> &px) {
    size_t n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += std::max({px[i], px[i + 1], px[i + 2]}) > 32;
    return n;
  };
  // A phase far from 0 makes the scale (about 2) tell apart from 1.
  backdrop_phase = 0.1f;
  const std::vector<uint8_t> about = frame(draw_about_overlay);
  static float expected_scale;
  expected_scale = 1.0f + 10.0f * std::sin(backdrop_phase);
  const std::vector<uint8_t> direct =
      frame([] { draw_ui_texture_scaled(0, 500.0f, 200.0f, expected_scale); });
  EXPECT_GT(lit(about), 1000u);
  EXPECT_TRUE(about == direct);
  const std::vector<uint8_t> unscaled =
      frame([] { draw_ui_texture_scaled(0, 500.0f, 200.0f, 1.0f); });
  EXPECT_FALSE(about == unscaled);

  // Credits: the logo at half size, 40 left of the middle, 100 above the scroll the
  // credits window last gave the scene.
  set_credits_scroll(250.0);
  const std::vector<uint8_t> credits = frame(draw_credits_overlay);
  set_credits_scroll(0.0);
  const std::vector<uint8_t> logo =
      frame([] { draw_ui_texture_scaled(1, 800 * 0.5f - 40.0f, 150.0f, 0.5f); });
  EXPECT_GT(lit(credits), 0u);
  EXPECT_TRUE(credits == logo);
}

std::vector<std::u16string> box_lines;
void record_box_line(const TextDrawCall &c) {
  if (c.kind == 'w') box_lines.emplace_back(reinterpret_cast<const char16_t *>(c.text_w));
}

TEST_F(PromptTest, EightBitBoxTextIsConvertedAndStaysBounded) {
  text_draw_observer = record_box_line;
  const struct {
    size_t length;
    size_t drawn;
  } cases[] = {{5, 5}, {255, 255}, {256, 255}, {1023, 255}, {1024, 255}, {1025, 255}, {5000, 255}};
  for (const auto &c : cases) {
    box_lines.clear();
    const std::string text(c.length, 'k');
    // A box wider than 255 of the letter: every text fits one line.
    draw_text_in_box_8(text.c_str(), 10, 20, 100000, 100, 1, 18);
    ASSERT_EQ(box_lines.size(), 1u) << c.length;
    EXPECT_EQ(box_lines[0], std::u16string(c.drawn, u'k')) << c.length;
  }
  box_lines.clear();
  draw_text_in_box_8(nullptr, 10, 20, 100000, 100, 1, 18);
  EXPECT_TRUE(box_lines.empty());
}

}  // namespace
