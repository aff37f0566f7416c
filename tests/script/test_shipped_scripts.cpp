// The scripts the game ships under data/script, played headless over the real match
// flow, chat store and Lua API: every fight-school lesson walked to its end by the
// actions a player takes, the challenge's ziz moving on his own, and the shop's
// scene with its try-on wheel, closed by the next game, by Escape, by another
// script and by removing its hooks. Nothing a script calls may
// fail: a misspelt API name would show as "Lua script error" on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "match/match_install.h"
#include "match/game_starts.h"
#include "match/joint_actions.h"
#include "match/replay_select.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "script/console/console.h"
#include "script/draw_hooks.h"
#include "script/lua_game_env.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/joints.h"

namespace fs = std::filesystem;

namespace {

constexpr int R_SHOULDER = 5;
constexpr int R_HIP = 14;
constexpr int L_HIP = 15;

class ShippedScriptsTest : public LuaGameTest {
 protected:
  void SetUp() override {
    LuaGameTest::SetUp();
    install_match_listeners();
    // The game's own scripts, startup.lua with its hook chains first among them.
    fs::copy(fs::path(KELMORAD_SOURCE_DIR) / "data/script", "data/script",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    host_ = new LuaHost();
    set_lua_host(host_);
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Lua script error"), std::string::npos) << err;
    if (get_lua_host() == host_) set_lua_host(hook_probe_host());
    delete host_;
    LuaGameTest::TearDown();
  }

 public:
  // The player's actions and the game's frames, for the lessons' step tables.
  double global(const char *name) const {
    lua_getglobal(host_->state, name);
    const double value = lua_tonumber(host_->state, -1);
    lua_pop(host_->state, 1);
    return value;
  }
  bool chat_has(const std::string &text) const {
    for (const std::string &line : chat()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string chat_text() const {
    std::string all;
    for (const std::string &line : chat()) all += line + "\n";
    return all;
  }

  // A drawn frame: the scripts' 2D pass (no renderer here: nothing is drawn).
  void frame() { lua_hook_draw2d(host_); }
  // Space: the planned turn plays up to the next planning phase (or the end).
  void play_turn() {
    commit_turn(0);
    GameState *gs = get_game_state();
    // A pass of the game's driver: the turn's count, then the frame.
    for (int i = 0; i < 400 && !gs->game_over; i++) {
      sync_online_turn();
      EXPECT_TRUE(step_live_or_preview());
      if (gs->turn_frame == 0 && gs->ghost_mode != 0) break;  // planning again
    }
  }
  void play_to_end() {
    for (int turn = 0; turn < 100 && !get_game_state()->game_over; turn++) play_turn();
    ASSERT_EQ(get_game_state()->game_over, 1);
  }
  // Fighter 0's joint chosen as a pointer over it chooses it.
  void point_at_joint(int joint) {
    get_local_state()->selected_player = 0;
    get_local_state()->selected_joint = joint;
  }

  LuaHost *host_ = nullptr;
};

struct Lesson {
  const char *script;
  const char *title;
  // What the player does for each step, in order.
  std::vector<std::function<void(ShippedScriptsTest *)>> steps;
};

TEST_F(ShippedScriptsTest, EveryLessonIsWalkedToItsEndByThePlayersActions) {
  auto point = [](ShippedScriptsTest *t) {
    t->point_at_joint(R_SHOULDER);
    lua_hook_joint_select(get_lua_host(), 0, R_SHOULDER);
  };
  auto move_a_joint = [](ShippedScriptsTest *t) {
    t->point_at_joint(R_SHOULDER);
    joint_toggle_fwd_back();  // a click on the joint, or Z
    t->frame();
  };
  auto hold_all = [](ShippedScriptsTest *t) {
    joints_toggle_all_hold_relax();  // C
    t->frame();
  };
  auto relax_one = [](ShippedScriptsTest *t) {
    t->point_at_joint(R_SHOULDER);
    joint_toggle_hold_relax();  // X
    t->frame();
  };
  auto grip = [](ShippedScriptsTest *t) {
    toggle_both_grips();  // V
    t->frame();
  };
  auto turn = [](ShippedScriptsTest *t) { t->play_turn(); };
  auto relax_all_and_two_turns = [](ShippedScriptsTest *t) {
    joints_toggle_all_hold_relax();
    t->play_turn();
    t->play_turn();
  };
  auto two_turns = [](ShippedScriptsTest *t) {
    t->play_turn();
    t->play_turn();
  };
  auto to_the_end = [](ShippedScriptsTest *t) { t->play_to_end(); };

  const Lesson lessons[] = {
      {"tutorial/tutorial1.lua", "First fight", {move_a_joint, turn, to_the_end}},
      {"/tutorial/tutorial6.lua", "Joints", {point, move_a_joint, turn, to_the_end}},
      {"/tutorial/tutorial7.lua", "Hold and relax", {hold_all, relax_one, turn, relax_all_and_two_turns}},
      {"/tutorial/tutorial8.lua", "Grips and turns", {grip, turn, two_turns, to_the_end}},
  };
  for (const Lesson &lesson : lessons) {
    SCOPED_TRACE(lesson.script);
    chat_clear_all();
    ASSERT_EQ(start_script_game(lesson.script), 0);
    EXPECT_EQ(get_rules()->matchframes, 100);
    // The lesson's new_game hook introduces it and its first step.
    EXPECT_TRUE(chat_has(std::string("Fight School: ") + lesson.title)) << chat_text();
    EXPECT_TRUE(chat_has(std::string(lesson.title) + ", step 1 of ")) << chat_text();
    EXPECT_EQ(global("lesson_step"), 1);
    for (size_t i = 0; i < lesson.steps.size(); i++) {
      // A frame where nothing was done leaves the step as it is.
      frame();
      EXPECT_EQ(global("lesson_step"), static_cast<double>(i + 1));
      lesson.steps[i](this);
      EXPECT_EQ(global("lesson_step"), static_cast<double>(i + 2)) << "step " << i + 1 << "\n" << chat_text();
    }
    EXPECT_TRUE(chat_has(std::string(lesson.title) + ": lesson complete")) << chat_text();
    EXPECT_GT(global("lesson_frames"), 0);
  }
}

TEST_F(ShippedScriptsTest, ZizPlaysAMoveOfHisOwnEveryTurnOfTheChallenge) {
  play_turn();  // the game before the challenge has run
  ASSERT_GT(get_game_state()->match_frame, 0);
  console_run_command("ls /tutorial/fight_ziz_v01.lua");
  EXPECT_EQ(get_game_state()->match_frame, 0);  // a fresh match
  EXPECT_TRUE(chat_has("Challenge Ziz: ziz fights back")) << chat_text();
  EXPECT_EQ(get_joint_state(1, R_SHOULDER), MOTOR_FWD);
  play_turn();
  EXPECT_EQ(get_joint_state(1, R_HIP), MOTOR_FWD);
  EXPECT_EQ(get_joint_state(1, L_HIP), MOTOR_BACK);
  frame();
  EXPECT_GT(global("challenge_frames"), 0);
  play_to_end();
  EXPECT_TRUE(chat_has("You beat ziz!") || chat_has("Ziz wins this time.") || chat_has("A draw.")) << chat_text();
}

TEST_F(ShippedScriptsTest, TheShopShowsKelmTriesColoursAndClosesWithTheNextGame) {
  fs::create_directories("replay/system");
  fs::copy_file(fs::path(KELMORAD_SOURCE_DIR) / "data/replay/system/kelmshop.rpl", "replay/system/kelmshop.rpl");
  play_shop_replay(SHOP_SCRIPT);
  EXPECT_TRUE(chat_has("Welcome to KelmShop")) << chat_text();
  // The scene's line over the fighters names the game as its author, as the demo
  // does: "kelm vs ziz by Kelmorad".
  EXPECT_STREQ(get_local_state()->replay_author, "Kelmorad");
  std::ifstream demo(fs::path(KELMORAD_SOURCE_DIR) / "data/replay/demo.rpl", std::ios::binary);
  const std::string demo_bytes{std::istreambuf_iterator<char>(demo), {}};
  EXPECT_NE(demo_bytes.find("\nAUTHOR 0; Kelmorad\n"), std::string::npos);
  EXPECT_EQ(global("shop_open"), 1);
  frame();
  EXPECT_EQ(global("shop_frames"), 1);

  const int worn = players[0].customs.BODCOL[BODY_BREAST];
  EXPECT_EQ(lua_hook_mouse_button(host_, 4, 1, 0, 1), 1);  // the wheel is the shop's
  EXPECT_EQ(players[0].customs.BODCOL[BODY_BREAST], (worn + 1) % 130);
  EXPECT_EQ(lua_hook_mouse_button(host_, 5, 1, 0, -1), 1);
  EXPECT_EQ(players[0].customs.BODCOL[BODY_BREAST], worn);
  EXPECT_EQ(lua_hook_mouse_button(host_, 1, 1, 10, 10), 0);  // a click stays the game's
  frame();

  // The scene plays on, never decided, without closing; the next game closes it.
  for (int i = 0; i < 400 && !get_game_state()->game_over; i++) {
    sync_online_turn();
    EXPECT_TRUE(step_live_or_preview());
  }
  EXPECT_EQ(global("shop_open"), 1);
  start_local_game();
  EXPECT_EQ(global("shop_open"), 0);
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
  EXPECT_EQ(host_->hook_refs[HOOK_MOUSE_BUTTON_DOWN], LUA_HOOK_EMPTY);
}

// However the shop ends, it closes: Escape (which takes that key alone) leaves it
// for a plain game, and so do another script, its hooks removed by name and a new
// game.
TEST_F(ShippedScriptsTest, TheShopClosesHoweverItEnds) {
  fs::create_directories("replay/system");
  fs::copy_file(fs::path(KELMORAD_SOURCE_DIR) / "data/replay/system/kelmshop.rpl", "replay/system/kelmshop.rpl");
  std::ofstream("data/script/quiet.lua") << "quiet = 1\n";
  constexpr int ESCAPE = 27;
  const struct {
    const char *name;
    std::function<void()> end;
  } endings[] = {
      {"Escape",
       [this] {
         EXPECT_EQ(lua_hook_key(host_, 'a', 1), 0);  // other keys stay the game's
         EXPECT_EQ(lua_hook_key(host_, ESCAPE, 1), 1);
         EXPECT_EQ(get_local_state()->scene_game, 0);
         EXPECT_EQ(get_local_state()->replay_mode, 0);
       }},
      {"another script", [] { console_run_command("ls quiet.lua"); }},
      {"removehooks", [] { console_run_command("removehooks kelmshop"); }},
      {"a new game", [] { start_local_game(); }},
  };
  for (const auto &ending : endings) {
    SCOPED_TRACE(ending.name);
    play_shop_replay(SHOP_SCRIPT);
    ASSERT_EQ(global("shop_open"), 1);
    ASSERT_EQ(get_local_state()->scene_game, 1);
    ending.end();
    EXPECT_EQ(global("shop_open"), 0);
    for (int hook : {HOOK_DRAW2D, HOOK_CAMERA, HOOK_KEY_DOWN, HOOK_MOUSE_BUTTON_DOWN}) {
      EXPECT_EQ(host_->hook_refs[hook], LUA_HOOK_EMPTY) << hook;
    }
  }
}

}  // namespace
