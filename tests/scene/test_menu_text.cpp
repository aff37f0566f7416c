// Menu titles and lines, the word-wrapping text box and the cursor choice.
#include <string>
#include <vector>

#include "gui/gui.h"
#include "options/audio_settings.h"
#include "scene/hud_test_env.h"
#include "scene/menu_text.h"
#include "scene/overlays.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "match/joint_actions.h"
#include "sim/rules.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_menu_text {

namespace {

using namespace hud_test;

using MenuTextTest = HudTest;

std::vector<uint16_t> wide(const std::string &s) {
  std::vector<uint16_t> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}

// The lines the box drew: text and top.
std::vector<std::pair<std::string, float>> box_lines(const std::string &text, int x, int y,
                                                     int width, int height, int line_height) {
  text_calls.clear();
  draw_text_in_box(wide(text).data(), 1, x, y, width, height, line_height);
  std::vector<std::pair<std::string, float>> lines;
  for (const TextCall &c : text_calls) {
    EXPECT_EQ(c.kind, 'w');
    EXPECT_EQ(c.x, static_cast<float>(x));
    lines.emplace_back(c.text, c.y);
  }
  return lines;
}

using Lines = std::vector<std::pair<std::string, float>>;

TEST_F(MenuTextTest, TextBoxTable) {
  // The texts are digits and spaces: the small font's digits share one width, so a
  // box of n digits' width holds n digits whichever they are. The widths are the
  // font's own, measured.
  const int digit = width_w(1, "0");
  for (char d = '1'; d <= '9'; d++) ASSERT_EQ(width_w(1, std::string(1, d)), digit) << d;
  ASSERT_GT(width_w(1, "W"), 1);
  const int ten = width_w(1, "0123456789");
  const std::string word20(20, '4');
  const std::string word30(30, '7');
  struct Case {
    const char *what;
    std::string text;
    int width, height, line_height;
    Lines lines;
  };
  const Case cases[] = {
      {"fits: one line, never wrapped", "12 34", width_w(1, "12 34"), 100, 20, {{"12 34", 10}}},
      {"narrower than W: one overflowing line",
       "12 34 56",
       width_w(1, "W") - 1,
       100,
       20,
       {{"12 34 56", 10}}},
      {"zero width counts as narrower than W", "12 34", 0, 100, 20, {{"12 34", 10}}},
      {"negative width too", "12 34", -50, 100, 20, {{"12 34", 10}}},
      {"line higher than the box: nothing", "12", ten, 10, 20, {}},
      {"wraps at the last fitting space",
       "11 22 33 44",
       width_w(1, "11 22 33"),
       100,
       20,
       {{"11 22", 10}, {"33 44", 30}}},
      // Cut 21 characters into the word, the line overflowing by its last one.
      {"a word is cut 21 characters in",
       "12 " + word30,
       ten,
       100,
       20,
       {{"12 " + word30.substr(0, 21), 10}, {word30.substr(21), 30}}},
      {"a 20-character word moves whole",
       "12 " + word20 + " 3",
       width_w(1, word20 + " 3"),
       100,
       20,
       {{"12", 10}, {word20 + " 3", 30}}},
      {"lines below the box are not drawn",
       "11 22 33 44 55 66",
       width_w(1, "11 22 33"),
       45,
       20,
       {{"11 22", 10}, {"33 44", 30}}},
      // No space has fitted yet: the line is cut at the overflowing character.
      {"no fitting space: cut at the overflow",
       std::string(15, '5') + " 6 " + std::string(12, '8'),
       ten,
       100,
       20,
       {{std::string(10, '5'), 10}, {std::string(5, '5') + " 6", 30}, {std::string(12, '8'), 50}}},
      // The end of the text reached while too wide: break at the last
      // fitting space, and a last word without one overhangs.
      {"the end breaks at the space, then overhangs",
       "1 " + std::string(14, '9'),
       ten,
       100,
       20,
       {{"1", 10}, {std::string(14, '9'), 30}}},
      {"empty text", "", ten, 100, 20, {}},
  };
  for (const Case &c : cases) {
    Lines lines = box_lines(c.text, 5, 10, c.width, c.height, c.line_height);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(MenuTextTest, TextBoxKeepsToTheBox) {
  // Every line drawn lies completely inside the box height.
  const std::string text = "one two three four five six seven eight nine ten eleven twelve";
  for (int height = 0; height <= 120; height += 7) {
    for (const auto &[line, top] : box_lines(text, 0, 50, 80, height, 15)) {
      EXPECT_LE(top + 15.0f - 50.0f, static_cast<float>(height)) << line;
      EXPECT_LE(line.size(), text.size());
    }
  }
}

TEST_F(MenuTextTest, TextBoxEndsWithDegenerateSizes) {
  const std::string text = std::string(300, 'w') + " a b c d e f";
  struct Case {
    int width, height, line_height;
  };
  for (const Case c : {Case{1, 100, 0}, Case{30, 0, 0}, Case{30, 100, -5}, Case{30, -10, -20},
                       Case{0, 0, 0}, Case{30, 2147483647, 2147483647}, Case{30, 2147483647, 1}}) {
    const Lines lines = box_lines(text, 0, 0, c.width, c.height, c.line_height);
    // Terminating is the point; at most one line per character of the copy.
    EXPECT_LE(lines.size(), static_cast<size_t>(TEXT_BOX_CHARS)) << c.width << " " << c.line_height;
  }
}

TEST_F(MenuTextTest, TextBoxUsesTheFirst255Characters) {
  struct Case {
    int length;
    size_t drawn;
  };
  for (const Case c : {Case{254, 254}, Case{255, 255}, Case{256, 255}}) {
    const Lines lines = box_lines(std::string(c.length, 'm'), 0, 0, 100000, 100, 20);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first.size(), c.drawn) << c.length;
  }
  text_calls.clear();
  draw_text_in_box(nullptr, 1, 0, 0, 100, 100, 20);
  EXPECT_TRUE(text_calls.empty());
}

TEST_F(MenuTextTest, TitleFooterAndMenuLines) {
  draw_title("ABOUT");
  ASSERT_EQ(text_calls.size(), 2u);
  const float x = 400.0f - text_width(0, "ABOUT") / 2.0f;
  ASSERT_GT(text_width(0, "ABOUT"), 0.0f);
  EXPECT_EQ(text_calls[0].x, x + 2.0f);
  EXPECT_EQ(text_calls[0].y, 32.0f);
  EXPECT_EQ(text_calls[0].font, 0);
  EXPECT_EQ(text_calls[0].row, text_sel_colour);
  EXPECT_FLOAT_EQ(text_calls[0].alpha, 0.6f);
  EXPECT_EQ(text_calls[1].x, x);
  EXPECT_EQ(text_calls[1].y, 30.0f);
  EXPECT_EQ(text_calls[1].row, text_colour_row);

  text_calls.clear();
  draw_small_title("hi");
  ASSERT_EQ(text_calls.size(), 2u);
  EXPECT_EQ(text_calls[0].y, 3.0f);
  EXPECT_EQ(text_calls[1].y, 1.0f);
  EXPECT_EQ(text_calls[1].font, 2);

  text_calls.clear();
  draw_footer_text("foot");
  ASSERT_EQ(text_calls.size(), 1u);
  EXPECT_EQ(text_calls[0].kind, 'c');
  EXPECT_EQ(text_calls[0].y, 570.0f);

  text_calls.clear();
  const char *lines[] = {"one", "two", nullptr};
  draw_menu_lines(lines);
  ASSERT_EQ(text_calls.size(), 4u);
  const float ys[] = {152, 192, 150, 190};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(text_calls[i].y, ys[i]);
    EXPECT_EQ(text_calls[i].font, 2);
    EXPECT_EQ(text_calls[i].row, i < 2 ? text_bg_colour : text_colour_row);
  }
  text_calls.clear();
  const char *none[] = {nullptr};
  draw_menu_lines(none);
  draw_menu_lines(nullptr);
  EXPECT_TRUE(text_calls.empty());
}

// ---- cursor ----

class CursorTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    LocalState *ls = get_local_state();
    ls->selected_player = 0;
    ls->selected_joint = 2;
    ls->replay_mode = 0;
    ls->game_type = 0;
    get_game_state()->game_paused = 1;  // planning a turn: joints may change
    get_rules()->flags = 0;
    set_option(OPTION_CHAT, 1);
    ASSERT_TRUE(can_change_selected_joint(true, false));
  }
  int shape() {
    cursor_shapes.clear();
    update_mouse_cursor();
    EXPECT_EQ(cursor_shapes.size(), 1u);
    return cursor_shapes.empty() ? -1 : cursor_shapes.back();
  }
};

TEST_F(CursorTest, PointerOverAChangeableJointOrHand) {
  struct Case {
    int hover, joint, rule_flags, screen, shape;
  };
  const Case cases[] = {
      {1, 2, 0, 0, 1}, {1, -1, 0, 0, 0}, {2, -1, 0, 0, 1}, {2, 2, RULE_FLAG_NO_GRIP, 0, 0},
      {0, 2, 0, 0, 0}, {1, 2, 0, 16, 0}, {2, 2, 0, 28, 0},
  };
  for (const Case &c : cases) {
    hover_kind = c.hover;
    get_local_state()->selected_joint = c.joint;
    get_rules()->flags = c.rule_flags;
    set_current_screen(c.screen);
    EXPECT_EQ(shape(), c.shape) << c.hover << " " << c.joint << " " << c.screen;
  }
  // A replay: nothing may change, so no pointer.
  set_current_screen(SCREEN_GAME);
  hover_kind = 1;
  get_local_state()->selected_joint = 2;
  get_local_state()->replay_mode = 1;
  EXPECT_EQ(shape(), 0);
  get_local_state()->replay_mode = 0;
}

TEST_F(CursorTest, AChatLinkShowsThePointerAndLeavesTheChatInput) {
  ASSERT_TRUE(open_screen(SCREEN_CHAT_INPUT));
  EXPECT_EQ(current_screen(), SCREEN_CHAT_INPUT);
  game_input_enabled = 0;
  hover_chat_link(true);
  hover_kind = 0;
  EXPECT_EQ(shape(), 1);
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(game_input_enabled, 1);
  // With the chat hidden a link leaves nothing.
  ASSERT_TRUE(open_screen(SCREEN_CHAT_INPUT));
  game_input_enabled = 0;
  set_option(OPTION_CHAT, 0);
  EXPECT_EQ(shape(), 0);
  EXPECT_EQ(current_screen(), SCREEN_CHAT_INPUT);
  EXPECT_EQ(game_input_enabled, 0);
  chat_redraw_pending = 0;
}

// ---- overlay dispatch ----

TEST_F(MenuTextTest, ScreenWithoutOverlayDrawsNothing) {
  register_screen_rows(screen_table.data(), SCREEN_COUNT);
  set_current_screen(SCREEN_OPTIONS);
  ASSERT_EQ(screen_table[SCREEN_OPTIONS].draw_overlay, nullptr);
  draw_screen_overlay();
  EXPECT_TRUE(ortho_calls.empty());
  EXPECT_TRUE(cursor_shapes.empty());
  set_current_screen(99);  // no such screen
  draw_screen_overlay();
  EXPECT_TRUE(ortho_calls.empty());
}

TEST_F(MenuTextTest, MenuScreensDrawTheirOverlayInTheProjectionThenTheCursor) {
  static std::vector<std::string> order;
  order.clear();
  ortho_2d_observer = [](int push) { order.push_back(push ? "push" : "pop"); };
  cursor_shape_observer = [](int) { order.push_back("cursor"); };
  for (int screen : {11, 16, 17, 20, 21, 22, 29, 30, 38}) {
    ASSERT_NE(screen_table[screen].draw_overlay, nullptr) << screen;
  }
  register_screen_rows(screen_table.data(), SCREEN_COUNT);
  set_current_screen(SCREEN_MAIN_MENU);
  draw_screen_overlay();
  EXPECT_EQ(order, (std::vector<std::string>{"push", "cursor", "pop"}));
}

TEST_F(MenuTextTest, EveryWindowedScreenDrawsNothingOverItsWindow) {
  // Mods, shaders, the flame browser, save replay, rules, the hair maker, the mod
  // editor and the buddy list have their windows: nothing over them; log-in and
  // register stand over the title.
  for (int screen : {3, 4, 5, 6, 14, 33, 35, 36}) {
    EXPECT_EQ(screen_table[screen].draw_overlay, nullptr) << screen;
  }
  for (int screen : {29, 30}) EXPECT_EQ(screen_table[screen].draw_overlay, draw_menu_backdrop) << screen;
  // The chat strip is built: nothing over the game.
  EXPECT_EQ(screen_table[SCREEN_CHAT_INPUT].draw_overlay, nullptr);
  // The menus have their windows: the title alone.
  for (int screen : {16, 17, 20, 21, 22}) {
    EXPECT_EQ(screen_table[screen].draw_overlay, draw_menu_backdrop) << screen;
  }
}

}  // namespace

}  // namespace test_menu_text
