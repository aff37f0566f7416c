// The HUD over a real GUI: the room's people (two fighters from bout member lines,
// three spectators with their state words) in rows, colours and markers, drawn at
// the right edge; the counters, the opener boxes and their fade; and the player
// pop-up menu driven by the library's mouse events, whose actions reach a linked
// game-server socket and the chat.
#include <gtest/gtest.h>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/textbox.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cosmetics/belts.h"
#include "files/replay_cache.h"
#include "gui/kmscrollarea.h"
#include "gui/player_lists.h"
#include "gui/truetypefont.h"
#include "gui/windows/hud.h"
#include "gui_draw_env.h"
#include "net/bout_lines.h"
#include "net/buddies.h"
#include "net/user_list.h"
#include "options/options.h"
#include "sim/bout.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "support/chat_watch.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "support/game_server_link.h"
#include "support/hook_tables.h"

namespace {

struct ChatLine {
  std::string text;
  int type;
  bool operator==(const ChatLine &o) const { return text == o.text && type == o.type; }
};

std::vector<ChatLine> &chat() {
  static std::vector<ChatLine> lines;
  return lines;
}

void record_chat(const char *text, int type) { chat().push_back({text, type}); }

// "id qi rank streak carried flags name c c c c country text mc".
void set_member(int i, int client_id, int flags, const char *name, int mc) {
  Bout *bout = get_bout(i);
  const std::string line = std::to_string(client_id) + " 100 1 0 0 " + std::to_string(flags) + " " + name +
                           " 0 0 0 0 de hi " + std::to_string(mc);
  parse_bout_line(line.c_str(), &bout->member);
  snprintf(bout->name, sizeof bout->name, "%s", name);
  bout->client_id = client_id;
  user_flag_prefix(flags, bout->member.flag_prefix);
}

class HudTest : public GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    kept_.keep(chat_events, net_events, file_notice_hook);
    watch_chat(record_chat);
    chat().clear();
    saved_lists_ = global_objects[SLOT_TAB_USERS];
    global_objects[SLOT_TAB_USERS] = lists_;
    LocalState *ls = get_local_state();
    saved_local_ = *ls;
    set_own_client_id(99);
    set_member(0, 11, 128, "kelm", 0);
    set_member(1, 12, 0, "ziz", 1);
    ls->num_bouts = 2;
    UserList &spectators = lists_[0];
    const char *names[] = {"divir", "kelmko", "zizko"};
    const int words[] = {0, 3, 4};
    for (int i = 0; i < 3; i++) {
      spectators.set_name(i, names[i]);
      spectators.set_state(i, words[i]);
    }
    ls->num_spectators = 3;
    hud_ = std::make_unique<Hud>(top_.get());
  }
  void TearDown() override {
    hud_.reset();
    clear_bouts();
    *get_local_state() = saved_local_;
    global_objects[SLOT_TAB_USERS] = saved_lists_;
    kept_.restore();
    reset_options();
    GuiDrawTest::TearDown();
  }

  int row_height() const { return static_cast<int>(hud_->playerList()->getRowHeight()); }
  // Window coordinates of the middle of player row i, x pixels into the list.
  int list_x(int x) const { return kWidth - HUD_LIST_RIGHT + x; }
  int row_y(int i) const { return 10 + HUD_LIST_Y + i * row_height() + row_height() / 2; }
  bool menu_shown() const { return hud_->popupArea()->getParent() == hud_->container(); }

  std::unique_ptr<Hud> hud_;
  UserList lists_[TAB_USER_LISTS];
  void *saved_lists_ = nullptr;
  LocalState saved_local_{};
  HookTables kept_;
};

TEST_F(HudTest, FightersThenSpectatorsWithTheirColoursAndMarkers) {
  hud_->show();
  gcn::ListModel *model = hud_->playerList()->getListModel();
  ASSERT_EQ(model->getNumberOfElements(), 5);
  EXPECT_EQ(model->getElementAt(5), "---");
  EXPECT_EQ(model->getElementAt(40), "---");

  struct Expected {
    std::string text;
    int colour_row;
    float alpha;
    int margin;
  };
  // Each fighter's user-flag prefix (a blank without flags) comes first.
  const std::string kelm = std::string(get_bout(0)->member.flag_prefix) + "kelm";
  const std::string ziz = std::string(get_bout(1)->member.flag_prefix) + "ziz(MC)";
  const Expected rows[] = {
      {kelm, 16, 1.0f, 39},                      // flagged 128: orange, selected
      {ziz, COLOUR_DARK_BLUE, 0.7f, 39},         // the second fighter
      {"divir", COLOUR_GREY, 0.56f, 10},
      {"kelmko(MC,afk)", COLOUR_GREY, 0.56f, 10},
      {"zizko", 16, 0.56f, 10},                  // the bit-4 flag
  };
  BoutClickListBox *list = hud_->playerList();
  for (int i = 0; i < 5; i++) {
    const BoutClickListBox::Row row = list->describeRow(i);
    EXPECT_EQ(row.text, rows[i].text) << i;
    EXPECT_EQ(row.colour_row, rows[i].colour_row) << i;
    EXPECT_NEAR(row.alpha, rows[i].alpha, 1e-6) << i;
    EXPECT_EQ(row.margin, rows[i].margin) << i;
  }
  // The first fighter unflagged is dark red; one's own row is green wherever it is.
  get_bout(0)->member.user_flags = 0;
  EXPECT_EQ(list->describeRow(0).colour_row, COLOUR_DARK_RED);
  set_own_client_id(12);
  EXPECT_EQ(list->describeRow(1).colour_row, COLOUR_GREEN);
  set_option_by_name("flag", 0);
  EXPECT_EQ(list->describeRow(0).margin, 10);
  EXPECT_EQ(list->describeRow(1).text, ziz);
}

TEST_F(HudTest, TheListIsDrawnAtTheRightEdgeInTheRowColours) {
  set_option_by_name("flag", 0);
  hud_->show();
  set_own_client_id(12);
  // The opaque (selected) row's glyphs, told by hue: row 0 (kelm, flagged) orange,
  // row 1 (ziz, one's own) green. The other rows are fainter or of other hues.
  auto orange = [](const unsigned char *p) { return p[0] > 180 && p[1] > p[0] / 2 && p[1] < p[0] && p[2] < p[0] / 4; };
  auto green = [](const unsigned char *p) { return p[1] > 100 && p[0] < 40 && p[2] < 40; };
  struct Case {
    int row;
    bool (*looks)(const unsigned char *);
  };
  for (const Case c : {Case{0, +orange}, Case{1, +green}}) {
    hud_->playerList()->setSelected(c.row);
    frame();
    const std::vector<unsigned char> pixels = read_frame();
    int in_row = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++) {
        if (!c.looks(pixel(pixels, x, y))) continue;
        const int top = 10 + HUD_LIST_Y + c.row * row_height();
        if (y >= top && y < top + row_height() && x >= kWidth - HUD_LIST_RIGHT && x < kWidth - 10) {
          in_row++;
        } else {
          elsewhere++;
        }
      }
    }
    EXPECT_GT(in_row, 10) << c.row;
    EXPECT_EQ(elsewhere, 0) << c.row;
  }
}

// A match of 100 frames in turns of 10 for a test of the counters; the rules and the
// game state as they were when it ends.
class MatchOf100Frames {
 public:
  MatchOf100Frames() : saved_rules_(*get_rules()), saved_state_(*get_game_state()) {
    RuleSet *rules = get_rules();
    rules->matchframes = 100;
    rules->turnframes_count = 1;
    rules->turnframes[0] = 10;
  }
  ~MatchOf100Frames() {
    *get_rules() = saved_rules_;
    *get_game_state() = saved_state_;
  }

 private:
  const RuleSet saved_rules_;
  const GameState saved_state_;
};

TEST_F(HudTest, CountersOpenerBoxesAndTheirFade) {
  const MatchOf100Frames match;
  RuleSet *rules = get_rules();
  GameState *gs = get_game_state();
  players[0].bet[0] = 50;
  players[0].bet[1] = 2;
  snprintf(players[0].opener.title, sizeof players[0].opener.title, "%s", "kelm kick");
  players[0].opener.wins = 3;
  hud_->show();

  gs->match_frame = 0;
  hud_->refresh();
  EXPECT_EQ(hud_->timeLabel()->getCaption(), "100");
  EXPECT_EQ(hud_->fade(), 255);
  EXPECT_FALSE(hud_->turnLabel()->isVisible());  // one turn length only
  EXPECT_EQ(hud_->openerBox(0)->getText(), "Bet:50 by 2 players\n");  // no opener before the first turn

  gs->match_frame = 40;
  hud_->refresh();
  EXPECT_EQ(hud_->timeLabel()->getCaption(), "60");
  EXPECT_EQ(hud_->timeLabel()->getX(), kWidth / 2 - hud_->timeLabel()->getWidth() / 2);
  EXPECT_EQ(hud_->fade(), 254);  // 255, then one step down per refresh
  EXPECT_EQ(hud_->openerBox(0)->getText(), "Bet:50 by 2 players\nkelm kick\nW:3 L:0 D:0");
  EXPECT_EQ(hud_->openerBox(0)->getX(), kWidth / 2 + 100);
  EXPECT_EQ(hud_->openerBox(1)->getX(), kWidth / 2 - 100 - hud_->openerBox(0)->getWidth());

  // Two turn lengths: the current turn's shows.
  rules->turnframes_count = 2;
  rules->turnframes[1] = 25;
  gs->match_turn = 3;
  hud_->refresh();
  EXPECT_TRUE(hud_->turnLabel()->isVisible());
  EXPECT_EQ(hud_->turnLabel()->getCaption(), "25");
  // Centred under the big digits of the match time, not over them.
  EXPECT_EQ(hud_->turnLabel()->getY(), hud_->timeLabel()->getY() + hud_->timeLabel()->getHeight());
  EXPECT_EQ(hud_->turnLabel()->getX(), kWidth / 2 - hud_->turnLabel()->getWidth() / 2);

  // The last frame and past it: "0".
  for (int frame : {100, 130}) {
    gs->match_frame = frame;
    hud_->refresh();
    EXPECT_EQ(hud_->timeLabel()->getCaption(), "0") << frame;
  }

  // A click on an opener box brings the text back at full strength.
  for (int i = 0; i < 20; i++) hud_->refresh();
  const int faded = hud_->fade();
  EXPECT_LT(faded, 240);
  frame();
  gcn::TextBox *box = hud_->openerBox(0);
  input_.pushMouseButtonPressed(box->getX() + 5, 10 + box->getY() + 5, gcn::MouseInput::LEFT);
  input_.pushMouseButtonReleased(box->getX() + 5, 10 + box->getY() + 5, gcn::MouseInput::LEFT);
  frame();
  EXPECT_EQ(hud_->fade(), 255);

  // "timer" 0: the labels hide and nothing else changes.
  set_option_by_name("timer", 0);
  const std::string text = box->getText();
  players[0].bet[1] = 0;
  hud_->refresh();
  EXPECT_FALSE(hud_->timeLabel()->isVisible());
  EXPECT_FALSE(hud_->turnLabel()->isVisible());
  EXPECT_EQ(box->getText(), text);
  EXPECT_EQ(hud_->fade(), 255);

  // "hud" 0: a hidden HUD is never shown.
  hud_->hide();
  set_option_by_name("hud", 0);
  hud_->show();
  EXPECT_FALSE(hud_->isShown());
  EXPECT_EQ(hud_->container()->getParent(), nullptr);

  players[0].bet[0] = players[0].bet[1] = 0;
  players[0].opener = Opener{};
}

// The counter in the replay of a match that ended early (at frame 60 of 100),
// played from the cache: the frame shown counts, forwards or back, and from the
// frame of the end on it shows 0, as the match did live. Live, the result set is
// what ends the count.
TEST_F(HudTest, TheCounterOfACachedReplayShowsTheFrameShown) {
  const MatchOf100Frames match;
  GameState *gs = get_game_state();
  alloc_replay_cache();
  ASSERT_NE(replay_cache_frame(0), nullptr);
  clear_replay_cache();
  EXPECT_EQ(replay_cache_end_frame(), -1);
  gs->match_frame = 60;
  gs->game_over = 1;
  gs->result_frame = 60;
  cache_game_state(gs);
  EXPECT_EQ(replay_cache_end_frame(), 60);
  hud_->show();

  gs->match_frame = 80;
  hud_->refresh();
  EXPECT_EQ(hud_->timeLabel()->getCaption(), "0") << "live, after the result";

  set_match_over(1);
  const struct {
    int frame;
    const char *shown;
  } frames[] = {{0, "100"}, {20, "80"}, {59, "41"}, {60, "0"}, {80, "0"}, {40, "60"}, {100, "0"}};
  for (const auto &c : frames) {
    gs->match_frame = c.frame;
    restore_cached_game_state(gs);
    hud_->refresh();
    EXPECT_EQ(hud_->timeLabel()->getCaption(), c.shown) << c.frame;
  }
  // A cache without an end: the frames left alone count.
  clear_replay_cache();
  set_match_over(1);
  gs->match_frame = 80;
  hud_->refresh();
  EXPECT_EQ(hud_->timeLabel()->getCaption(), "20");

  set_match_over(0);
  free_replay_cache();
}

TEST_F(HudTest, WindowsOpenedBeforeTheHudKeepThePointer) {
  gcn::Container window;
  window.setDimension(gcn::Rectangle(100, 100, 200, 200));
  top_->add(&window);
  hud_->show();
  EXPECT_EQ(hud_->container()->getParent(), top_.get());
  EXPECT_EQ(top_->getWidgetAt(150, 150), &window);
  EXPECT_EQ(top_->getWidgetAt(600, 400), hud_->container());
  hud_->hide();
  top_->remove(&window);
}

class PlayerMenuTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    get_local_state()->game_type = 1;
    hud_->show();
    frame();
  }
  void TearDown() override {
    remove_buddy("ziz", 0);
    HudTest::TearDown();
  }
  void press(int x, int y, int button) {
    input_.pushMouseButtonPressed(x, y, button);
    frame();
  }
  void release(int x, int y, int button) {
    input_.pushMouseButtonReleased(x, y, button);
    frame();
  }
  void move(int x, int y) {
    input_.pushMouseMoved(x, y);
    frame();
  }
  // A right click on player row i opens the menu there.
  void open_menu_at(int x, int i) {
    press(list_x(x), row_y(i), gcn::MouseInput::RIGHT);
    release(list_x(x), row_y(i), gcn::MouseInput::RIGHT);
  }
  int menu_top() const { return 10 + hud_->popupArea()->getY(); }
  int menu_left() const { return hud_->popupArea()->getX(); }

  GameServerLink link_;
};

TEST_F(PlayerMenuTest, ARightClickOpensFifteenRowsInsideTheArea) {
  const int rows = 15 * static_cast<int>(hud_->popupList()->getRowHeight());
  // Nothing selected: no menu.
  hud_->playerList()->setSelected(-1);
  open_menu_at(100, 0);
  EXPECT_FALSE(hud_->popupList()->isMenuOpen());

  hud_->playerList()->setSelected(0);
  open_menu_at(100, 0);
  ASSERT_TRUE(hud_->popupList()->isMenuOpen());
  ASSERT_TRUE(menu_shown());
  EXPECT_EQ(hud_->popupList()->menuHeight(), rows);
  EXPECT_EQ(hud_->popupList()->getListModel()->getNumberOfElements(), 15);
  EXPECT_EQ(menu_left(), list_x(100));
  EXPECT_EQ(menu_top(), row_y(0));
  // Near the right edge (and below the open menu) it stays inside the area.
  open_menu_at(240, 12);
  EXPECT_EQ(menu_left(), kWidth - HUD_LIST_RIGHT + HUD_LIST_WIDTH - POPUP_MENU_WIDTH);

  // Near the bottom of the area it opens higher, ending at the area's bottom.
  const int area_bottom = 10 + HUD_LIST_Y + (kHeight - HUD_LIST_HEIGHT_LESS);
  press(list_x(50), area_bottom - 20, gcn::MouseInput::RIGHT);
  EXPECT_TRUE(hud_->popupList()->isMenuOpen());
  EXPECT_EQ(menu_top() + rows, area_bottom);
  release(list_x(50), area_bottom - 20, gcn::MouseInput::RIGHT);
}

TEST_F(PlayerMenuTest, ChoosingKickSendsTheLineAndEchoesIt) {
  open_menu_at(100, 0);
  ASSERT_TRUE(hud_->popupList()->isMenuOpen());
  // Over the second row, then a click on it.
  const int menu_row = static_cast<int>(hud_->popupList()->getRowHeight());
  const int kick_y = menu_top() + menu_row + menu_row / 2;
  move(menu_left() + 20, kick_y);
  EXPECT_EQ(hud_->popupList()->getSelected(), 1);
  press(menu_left() + 20, kick_y, gcn::MouseInput::LEFT);
  release(menu_left() + 20, kick_y, gcn::MouseInput::LEFT);
  EXPECT_FALSE(hud_->popupList()->isMenuOpen());
  EXPECT_FALSE(menu_shown());
  EXPECT_EQ(link_.received(), "kick kelm\n");
  EXPECT_EQ(chat(), (std::vector<ChatLine>{{"kick kelm", 8}}));
}

TEST_F(PlayerMenuTest, ReleasingOutsideClosesAndTheSameClickDoesNotReopen) {
  open_menu_at(100, 0);
  ASSERT_TRUE(hud_->popupList()->isMenuOpen());
  // A right press on the list moves the menu; dragged above it and let go there,
  // the menu closes and the release does not open it again.
  press(list_x(100), row_y(2), gcn::MouseInput::RIGHT);
  EXPECT_TRUE(hud_->popupList()->isMenuOpen());
  input_.pushMouseMoved(list_x(100), row_y(0));
  frame();
  release(list_x(100), row_y(0), gcn::MouseInput::RIGHT);
  EXPECT_FALSE(hud_->popupList()->isMenuOpen());
  EXPECT_FALSE(menu_shown());
  EXPECT_EQ(link_.received(), "");
  // A later right click opens it again.
  open_menu_at(100, 0);
  EXPECT_TRUE(hud_->popupList()->isMenuOpen());
}

TEST_F(PlayerMenuTest, EveryRowEchoesAndSendsItsLine) {
  struct Case {
    int row;
    const char *echo;  // type 8; none for the last two
    const char *sent;
  };
  const Case cases[] = {
      {0, "whisper kelm hi", "whisper kelm hi\n"},
      {1, "kick kelm", "kick kelm\n"},
      {2, "mute kelm", "mute kelm\n"},
      {3, "unmute kelm", "unmute kelm\n"},
      {4, "fspec kelm", "fspec kelm\n"},
      {5, "fenter kelm", "fenter kelm\n"},
      {6, "nudge up kelm", "nudgeup kelm\n"},
      {7, "nudge down kelm", "nudgedown kelm\n"},
      {8, "scramble", "scramble\n"},
      {9, "op kelm", "op kelm\n"},
      {10, "de op kelm", "deop kelm\n"},
      {11, "spec all kelm", "specall\n"},
      {12, "fknock kelm", "fknock kelm\n"},
      {14, nullptr, "stats kelm\n"},
      {15, nullptr, ""},
      {-1, nullptr, ""},
  };
  for (const Case &c : cases) {
    chat().clear();
    run_popup_row(c.row, "kelm");
    EXPECT_EQ(link_.received(), c.sent) << c.row;
    if (c.echo) {
      EXPECT_EQ(chat(), (std::vector<ChatLine>{{c.echo, 8}})) << c.row;
    } else {
      EXPECT_TRUE(chat().empty()) << c.row;
    }
  }
  // A server's name with a line feed still makes one line.
  run_popup_row(1, "kelm\nQUIT");
  const std::string sent = link_.received();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 1) << sent;
  EXPECT_EQ(sent.rfind("kick kelm", 0), 0u) << sent;
  // Names are passed with at most 255 characters.
  run_popup_row(2, std::string(400, 'k').c_str());
  EXPECT_EQ(link_.received(), "mute " + std::string(255, 'k') + "\n");

  // Add Buddy: listed once; the second time says so.
  chat().clear();
  run_popup_row(13, "ziz");
  EXPECT_TRUE(chat().empty());
  EXPECT_EQ(is_buddy("ziz"), 1);
  run_popup_row(13, "ziz");
  EXPECT_EQ(chat(), (std::vector<ChatLine>{{"Buddy already exist", 4}}));
  EXPECT_EQ(link_.received(), "");
}

TEST(PopUpMenuModel, FifteenLabelsThenTheEndRow) {
  PopUpMenuModel model;
  EXPECT_EQ(model.getNumberOfElements(), 15);
  const std::vector<std::string> labels = {
      "Whisper", "Kick",     "Mute",        "Un Mute",        "Force Spec", "Force Enter", "Nudge Up",
      "Nudge Down", "Scramble", "Operator", "De Operator", "Force Spec All", "Fknock",     "Add Buddy",
      "Information"};
  std::vector<std::string> shown;
  for (int i = 0; i < 15; i++) shown.push_back(model.getElementAt(i));
  EXPECT_EQ(shown, labels);
  for (int i = 0; i < 15; i++) EXPECT_EQ(popup_action_table[i].id, i + 1);
  EXPECT_EQ(model.getElementAt(15), "");
  EXPECT_EQ(popup_action_table[15].id, -1);
  EXPECT_EQ(model.getElementAt(16), "-");
  EXPECT_EQ(model.getElementAt(-1), "-");
}

}  // namespace
