// The GUI inside the real main loop under Xvfb: the manager the program keeps,
// rebuilt for a new video mode; hideDisplay's message for an id without a window,
// reached the way the replay loader reaches it; typed and composed characters
// arriving once in a focused field of the real top container; a hovered text
// button wobbling and settling; Escape and clicks walking the screens and the
// menus at 1280 x 720, with the menu's captions drawn over the scene; the shop, its
// camera given back however it ends, and no finished fight drawn over it.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/mouselistener.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <string>
#include <vector>

#include "app/sdl_app.h"
#include "render/text.h"
#include "chat_lines.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/kmbutton.h"
#include "gui/textinput/text_fields.h"
#include "gui/textinput/text_gui.h"
#include "gui/truetypefont.h"
#include "gui/utf8textfield.h"
#include "gui/windows/main_menu.h"
#include "main_loop_script.h"
#include "options/options.h"
#include "scene/camera.h"
#include "scene/screens.h"
#include "script/console/console.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "match/match_events.h"
#include "sim/records.h"

namespace {

namespace fs = std::filesystem;

// Counts the pointer entering a widget as it happens: a poll between frames misses
// an enter that the X server's own leave event undoes within the same frame.
struct EnterCounter : gcn::MouseListener {
  int entered = 0;
  void mouseEntered(gcn::MouseEvent &) override { entered++; }
};

class GuiMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
  void TearDown() override {
    gui_set_text_focus(false);  // a stage that stopped early may have left it set
    MainLoopTest::TearDown();
  }
};

TEST_F(GuiMainLoopTest, HidingADisplayWithoutAWindowSaysSoAndANewModeGetsANewGui) {
  GuiManager *first = nullptr;
  script.stages = {
      {"the program keeps one GUI sized for its window",
       [&](int) {
         first = gui_manager();
         EXPECT_NE(first, nullptr);
         EXPECT_EQ(first->getTop()->getWidth(), 800);
         EXPECT_EQ(first->getTop()->getHeight(), 600);
         match_events.hide_display(13);
         return true;
       }},
      {"a new video mode rebuilds it for the new size",
       [&](int f) {
         if (f == 0) {
           request_video_mode(640, 480);
           return false;
         }
         GuiManager *now = gui_manager();
         EXPECT_NE(now, nullptr);
         return now && now->getTop()->getWidth() == 640 && now->getTop()->getHeight() == 480;
       }},
  };
  run_script();
  EXPECT_NE(program_stderr_.find("no such display 13\n"), std::string::npos) << program_stderr_;
}

// Typed text reaches a focused field of the real top container once, as text events
// only: Shift+K's key and its text give one "K", composed characters arrive when
// they are committed, and the caret moves by the bytes of each character; Left
// steps one byte in the project's field and one code point in the UTF-8 field.
TEST_F(GuiMainLoopTest, TypedAndComposedCharactersArriveOnceInAFocusedField) {
  TextInputField field;
  gcn::UTF8TextField utf8_field;
  auto top = [] { return gui_manager()->getTop(); };
  script.stages = {
      {"a field of the top container takes the keyboard",
       [&](int) {
         field.setWidth(300);
         top()->add(&field, 20, 20);
         field.requestFocus();
         // A focused field keeps the game's keys away, as its focus listener does.
         gui_set_text_focus(true);
         return field.isFocused();
       }},
      {"Shift+K and its text give one K",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_k, KMOD_LSHIFT);
           push_text("K");
           return false;
         }
         if (f < 3) return false;  // a late second copy would show by now
         EXPECT_EQ(field.getText(), "K");
         return true;
       }},
      {"a composed two-byte character moves the caret by 2",
       [&](int f) {
         if (f == 0) {
           push_text_editing("e");
           push_text("\xc3\xa9");  // é
           return false;
         }
         if (f < 2) return false;
         EXPECT_EQ(field.getText(), "K\xc3\xa9");
         EXPECT_EQ(field.getCaretPosition(), 3u);
         return true;
       }},
      {"a three-byte character moves it by 3",
       [&](int f) {
         if (f == 0) {
           push_text("\xe2\x82\xac");  // €
           return false;
         }
         if (f < 2) return false;
         EXPECT_EQ(field.getText(), "K\xc3\xa9\xe2\x82\xac");
         EXPECT_EQ(field.getCaretPosition(), 6u);
         return true;
       }},
      {"Left steps one byte in the project's field",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_LEFT);
           return false;
         }
         return field.getCaretPosition() == 5u;
       }},
      {"and one code point in the UTF-8 field",
       [&](int f) {
         if (f == 0) {
           utf8_field.setWidth(300);
           utf8_field.setText("K\xc3\xa9\xe2\x82\xac");
           utf8_field.setCaretPosition(6);
           top()->add(&utf8_field, 20, 60);
           utf8_field.requestFocus();
           push_key(SDLK_LEFT);
           return false;
         }
         if (utf8_field.getCaretPosition() != 3u) return false;
         EXPECT_EQ(utf8_field.getText(), "K\xc3\xa9\xe2\x82\xac");
         EXPECT_EQ(field.getText(), "K\xc3\xa9\xe2\x82\xac");  // the other field heard nothing
         gui_set_text_focus(false);
         return true;
       }},
  };
  run_script();
}

// A KMButton of the real top container under the pointer takes the focus and draws
// its hover caption swinging sideways: 4 pixels out in its first frame, then dying
// away to rest.
TEST_F(GuiMainLoopTest, AHoveredButtonWobblesAndSettles) {
  TrueTypeFont font(2);
  font.setColor(gcn::Color(255, 255, 255, 255));
  KMButton button("kelmko");
  button.setFont(&font);
  button.setHoverCaption("^02kelmko");
  button.setSize(200, 40);
  constexpr int kLeft = 300, kTop = 200;
  // The leftmost glyph of the hover caption (slot 2, colour row 2) in a frame; the
  // screen behind may draw text of its own elsewhere.
  static std::vector<float> xs;
  static float frame_min;
  EnterCounter enters;
  button.addMouseListener(&enters);
  xs.clear();
  frame_min = NAN;
  glyph_draw_observer = [](int slot, int, float x, float y, float, int colour_row) {
    if (slot != 2 || colour_row != 2 || y < kTop - 10 || y > kTop + 40) return;
    if (x < kLeft - 10 || x > kLeft + 40) return;
    frame_min = std::isnan(frame_min) ? x : std::min(frame_min, x);
  };
  script.stages = {
      {"the pointer rests on the button for 90 frames",
       [&](int f) {
         if (f == 0) {
           gui_manager()->getTop()->add(&button, kLeft, kTop);
           push_motion(kLeft + 100, kTop + 20);
           return false;
         }
         if (!std::isnan(frame_min)) xs.push_back(frame_min - kLeft);
         frame_min = NAN;
         if (f < 90) return false;
         // The X server may report the real pointer leaving the window meanwhile,
         // even within the frame the pushed motion entered the button; the focus
         // stays, and with it the hover caption.
         EXPECT_GE(enters.entered, 1);
         EXPECT_TRUE(button.isFocused());
         return true;
       }},
  };
  run_script();
  glyph_draw_observer = nullptr;
  ASSERT_GE(xs.size(), 20u);
  const float rest = xs.back();
  EXPECT_NEAR(xs.front() - rest, 4.0f, 0.5f);  // phase 0: the limit of sin(p) * 4 / p
  for (size_t i = xs.size() - 10; i < xs.size(); i++) EXPECT_NEAR(xs[i], rest, 0.5f) << i;
}

// ---- the screens and the menus in the main loop ----

class MenuMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
  }
};

// Which pixels of the rectangle the GUI changes when it is drawn over the scene of
// the frame being drawn (the stages run after the scene, before the GUI): 1 where
// a channel moved by more than 24, row by row. Drawn once here; the frame draws it
// again over itself.
std::vector<int> gui_changes(int x, int y, int w, int h) {
  const std::vector<unsigned char> scene = read_rect(x, y, w, h);
  gui_manager()->getGui()->draw();
  const std::vector<unsigned char> with_gui = read_rect(x, y, w, h);
  std::vector<int> changed(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < changed.size(); i++) {
    int d = 0;
    for (size_t c = 0; c < 3; c++) d = std::max(d, std::abs(scene[3 * i + c] - with_gui[3 * i + c]));
    changed[i] = d > 24 ? 1 : 0;
  }
  return changed;
}

bool display_open(int id) { return gui_manager()->isDisplayOpen(id); }

bool chat_shows(const std::string &text) { return chat_tab_text(0).find(text) != std::string::npos; }

// A stage that checks that one display has closed and another is open.
Stage display_closed_and_open(const char *name, int closed, int open) {
  return {name, [=](int) {
            EXPECT_FALSE(display_open(closed));
            EXPECT_TRUE(display_open(open));
            return true;
          }};
}

// A stage that checks who has the keys: the main menu with the HUD hidden, or the
// game with its HUD.
Stage main_menu_has_the_keys(const char *name, bool menu) {
  return {name, [=](int) {
            EXPECT_EQ(game_input_enabled, menu ? 0 : 1);
            EXPECT_EQ(display_open(16), menu);
            EXPECT_EQ(display_open(34), !menu);
            return true;
          }};
}

// The scripts and the shop's replay that the game ships, into the test's game
// folder: the menus start them.
void copy_shipped_scripts_and_shop() {
  fs::copy(fs::path(KELMORAD_GAME_DIR) / "data/script", "data/script",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::create_directories("replay/system");
  fs::copy_file(fs::path(KELMORAD_GAME_DIR) / "replay/system/kelmshop.rpl", "replay/system/kelmshop.rpl");
}

TEST_F(MenuMainLoopTest, EscapeAndClicksWalkTheScreensAndTheMenus) {
  copy_shipped_scripts_and_shop();
  // One lesson is missing, as in a game folder a player has thinned out.
  fs::remove("data/script/tutorial/tutorial7.lua");
  GuiManager *first = nullptr;
  int lesson_frame = 0;
  script.stages = {
      escape_to_game(),
      escape_to("Escape in the game opens the main menu", 16),
      main_menu_has_the_keys("the menu is up, the game has no input and the HUD is hidden", true),
      {"the menu's captions are drawn in its column, its transparent ground is not",
       [&](int f) {
         if (f < 2) return false;  // the menu has been drawn once
         auto *menu = gui_manager()->windowAs<MainMenu>(SCREEN_MAIN_MENU);
         EXPECT_EQ(menu->inner()->getX(), 465);
         EXPECT_EQ(menu->inner()->getY(), 135);
         // The pixels of the menu's rectangle, 350 x 450 (y down in the list).
         const std::vector<int> changed = gui_changes(465, 135, 350, 450);
         auto count = [&](int x, int y, int w, int h) {
           int n = 0;
           for (int j = y; j < y + h; j++) {
             for (int i = x; i < x + w; i++) n += changed[static_cast<size_t>(j) * 350 + i];
           }
           return n;
         };
         // The container's corner and the whole ground above the buttons: its base
         // colour has alpha 0, so what is there is the scene's.
         EXPECT_EQ(count(0, 0, 1, 1), 0);
         EXPECT_EQ(count(0, 0, 350, 200), 0);
         // Each caption changes pixels within its button's row.
         int below = 200;
         for (int i = 0; i < menu->itemCount(); i++) {
           const gcn::Widget *b = menu->button(i);
           EXPECT_GT(count(b->getX(), b->getY(), b->getWidth(), b->getHeight()), 20)
               << menu->items()[i].label;
           below = b->getY() + b->getHeight();
         }
         EXPECT_EQ(count(0, below, 350, 450 - below), 0);
         return true;
       }},
      click_button("a click on Setup opens the setup menu", 16, 4, 17),
      display_closed_and_open("the main menu has closed", 16, 17),
      click_button("Options", 17, 0, 12),
      escape_to("Escape in the options opens the setup menu", 17),
      display_closed_and_open("the options have closed", 12, 17),
      click_button("Login", 17, 5, 29),
      {"the register window over the log-in window",
       [&](int) {
         EXPECT_TRUE(open_screen(SCREEN_REGISTER));
         EXPECT_FALSE(display_open(29));
         return current_screen() == SCREEN_REGISTER;
       }},
      escape_to("Escape in the register window opens the log-in window", 29),
      display_closed_and_open("the log-in window is open again", 30, 29),
      escape_to("Escape in the log-in window goes to the game", 0),
      escape_to("the main menu again", 16),
      escape_to("Escape in the main menu goes to the game", 0),
      main_menu_has_the_keys("the game has its input and the HUD shell shows", false),
      {"the room browser without a login opens the log-in window",
       [&](int) {
         EXPECT_TRUE(open_screen(SCREEN_ROOM_BROWSER));
         EXPECT_EQ(current_screen(), SCREEN_LOGIN);
         EXPECT_EQ(screen_table[SCREEN_LOGIN].next, SCREEN_ROOM_BROWSER);
         EXPECT_TRUE(display_open(29));
         EXPECT_FALSE(display_open(1));
         return true;
       }},
      escape_to("and Escape leaves it", 0),
      {"ids outside the table and the screens without a window are refused",
       [&](int) {
         for (int id : {27, 34, 39, -1}) EXPECT_FALSE(open_screen(id)) << id;
         EXPECT_EQ(current_screen(), SCREEN_GAME);
         return true;
       }},
      escape_to("the main menu for the shop", 16),
      click_button_until("KelmShop plays the shop scene in the game", 16, 3,
                         [] {
                           if (current_screen() != SCREEN_GAME) return false;
                           // The shop replay plays: its cut joints are dismembered.
                           for (int j = 0; j < 3; j++)
                             EXPECT_EQ(players[0].joint_state[j].break_state, 1) << j;
                           EXPECT_FALSE(display_open(16));
                           // Its script greets the player; the scene is none of the
                           // player's games.
                           EXPECT_TRUE(chat_shows("Welcome to KelmShop"));
                           EXPECT_EQ(get_local_state()->scene_game, 1);
                           return true;
                         }),
      escape_to("the main menu for the fight school", 16),
      click_button("Fight School", 16, 2, 21),
      click_button_until("Kelmorad Tutorial starts its lesson, which speaks and draws", 21, 0,
                         [] {
                           return current_screen() == SCREEN_GAME && chat_shows("Fight School: Joints") &&
                                  lua_number("lesson_step") == 1 && lua_number("lesson_frames") > 0;
                         }),
      {"Space plays the lesson's first turn",
       [&](int f) {
         EXPECT_EQ(get_local_state()->scene_game, 0);
         if (f == 0) push_key(SDLK_SPACE);
         const GameState *g = get_game_state();
         lesson_frame = g->match_frame;
         return f > 0 && g->match_frame > 0 && !turn_running();
       }},
      escape_to("the main menu again", 16),
      click_button("Fight School again", 16, 2, 21),
      click_button_until("Basic Training without its script: the chat says so, no game starts", 21, 1,
                         [&] {
                           if (current_screen() != SCREEN_GAME) return false;
                           EXPECT_TRUE(chat_shows("Error cannot open data/script/tutorial/tutorial7.lua: "
                                                  "No such file or directory"));
                           EXPECT_EQ(get_game_state()->match_frame, lesson_frame);
                           EXPECT_EQ(lua_number("lesson_step"), 1);
                           return true;
                         }),
      escape_to("the main menu", 16),
      click_button("the setup menu", 16, 4, 17),
      {"a new video mode on the setup menu opens it again in the new GUI",
       [&](int f) {
         if (f == 0) {
           first = gui_manager();
           request_video_mode(1024, 600);
           return false;
         }
         GuiManager *now = gui_manager();
         if (now == first || now->getTop()->getWidth() != 1024) return false;
         EXPECT_EQ(current_screen(), SCREEN_SETUP_MENU);
         EXPECT_TRUE(display_open(17));
         auto *menu = now->windowAs<MainMenu>(SCREEN_SETUP_MENU);
         EXPECT_EQ(menu->inner()->getX(), 512 - 175);
         EXPECT_EQ(menu->inner()->getY(), 300 - 225);
         return true;
       }},
  };
  run_script();
}

// ---- KelmShop ----

// The camera's mode and where it looks from and at, seen from above (the height
// follows the fighters' chests, easing towards them from the start of each game).
struct CameraView {
  int mode;
  float yaw, distance, height_offset;
  float eye[2], target[2];
};

CameraView camera_view() {
  const CameraState *c = get_camera_state();
  return {c->mode, c->yaw, c->distance, c->height_offset, {c->eye[0], c->eye[1]}, {c->target[0], c->target[1]}};
}

void expect_same_view(const CameraView &a, const CameraView &b) {
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_FLOAT_EQ(a.yaw, b.yaw);
  EXPECT_FLOAT_EQ(a.distance, b.distance);
  EXPECT_FLOAT_EQ(a.height_offset, b.height_offset);
  for (int i = 0; i < 2; i++) {
    EXPECT_NEAR(a.eye[i], b.eye[i], 1e-4) << i;
    EXPECT_NEAR(a.target[i], b.target[i], 1e-4) << i;
  }
}

bool shop_shows() {
  return lua_number("shop_open") == 1 && get_local_state()->scene_game == 1 && camera_mode() == CAMERA_MODE_SHOP;
}

// The shop closed and nothing of it left: its flag down, its hooks gone, the camera
// the default one again.
void expect_shop_closed() {
  EXPECT_EQ(lua_number("shop_open"), 0);
  EXPECT_EQ(get_lua_host()->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
  EXPECT_EQ(get_lua_host()->hook_refs[HOOK_CAMERA], LUA_HOOK_EMPTY);
  EXPECT_EQ(camera_mode(), CAMERA_MODE_ORBIT);
}

// Escape in the shop leaves it for the main menu over a plain game, and that game
// is seen from the camera a new game has; so is the game after the shop ends any
// other way: its hooks removed, another script loaded, a new game from the menu.
TEST_F(MenuMainLoopTest, EscapeLeavesTheShopAndEveryEndGivesTheDefaultCameraBack) {
  copy_shipped_scripts_and_shop();
  std::ofstream("data/script/quiet.lua") << "quiet = 1\n";
  CameraView fresh{};
  // The view of a game ten frames after it begins.
  auto view_after_ten_frames = [](CameraView *out) -> Stage {
    return {"ten frames into the game", [out](int f) {
              if (f < 10) return false;
              *out = camera_view();
              return true;
            }};
  };
  auto shop_opens = [](const char *name) -> Stage {
    return act_until(name, [] { EXPECT_TRUE(open_screen(SCREEN_SHOP)); }, [] {
      return current_screen() == SCREEN_GAME && shop_shows() && lua_number("shop_frames") > 5;
    });
  };
  CameraView after_escape{};
  CameraView after_free_play{};
  script.stages = {
      escape_to_game(),
      escape_to("the main menu", 16),
      click_button("Free Play: a new game from the default camera", 16, 0, 0),
      view_after_ten_frames(&fresh),
      check("that camera is the orbit camera", [&] { EXPECT_EQ(fresh.mode, CAMERA_MODE_ORBIT); }),
      escape_to("the main menu again", 16),
      click_button_until("KelmShop", 16, 3, [] { return shop_shows() && lua_number("shop_frames") > 5; }),
      escape_to("Escape leaves the shop for the main menu", 16),
      check("over a plain game, the shop closed",
            [] {
              expect_shop_closed();
              EXPECT_EQ(get_local_state()->scene_game, 0);
              EXPECT_EQ(get_local_state()->replay_mode, 0);
              EXPECT_EQ(get_game_state()->match_frame, 0);
            }),
      escape_to("Escape again: the game", 0),
      view_after_ten_frames(&after_escape),
      check("seen as a new game is", [&] {
        expect_same_view(after_escape, fresh);
        EXPECT_EQ(lua_number("shop_open"), 0) << "the shop does not come back";
      }),
      shop_opens("the shop again"),
      act_until("its hooks removed", [] { console_run_command("removehooks kelmshop"); },
                [] { return lua_number("shop_open") == 0; }),
      check("close it", [] { expect_shop_closed(); }),
      shop_opens("the shop again"),
      act_until("another script loaded", [] { console_run_command("ls quiet.lua"); },
                [] { return lua_number("quiet") == 1; }),
      check("closes it", [] { expect_shop_closed(); }),
      shop_opens("the shop again"),
      escape_to("the main menu", 16),
      click_button("Free Play from the menu", 16, 0, 0),
      view_after_ten_frames(&after_free_play),
      check("closes it, and its game is seen as a new game is", [&] {
        expect_shop_closed();
        expect_same_view(after_free_play, fresh);
      }),
  };
  run_script();
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
}


// Every text the scene and the HUD ask to draw, 16-bit ones as their ASCII.
std::vector<std::string> texts_drawn;
void record_text(const TextDrawCall &call) {
  std::string text;
  if (call.text) {
    text = call.text;
  } else if (call.text_w) {
    for (const uint16_t *c = call.text_w; *c; c++) text += *c < 128 ? static_cast<char>(*c) : '?';
  }
  texts_drawn.push_back(text);
}

bool drawn(const std::string &part) {
  return std::any_of(texts_drawn.begin(), texts_drawn.end(),
                     [&](const std::string &t) { return t.find(part) != std::string::npos; });
}

// The pixels of the rectangle that stand out from its first pixel (a plain sky
// there) by more than 60 in a channel.
int marked_pixels(int x, int y, int w, int h) {
  const std::vector<unsigned char> px = read_rect(x, y, w, h);
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 3) {
    int d = 0;
    for (size_t c = 0; c < 3; c++) d = std::max(d, std::abs(px[i + c] - px[c]));
    n += d > 60 ? 1 : 0;
  }
  return n;
}

// The shop from a fresh start is a shop, not the end of a fight: once the scene's
// turn has run its replay's match frames, kelm stands for the player's next move; no
// result is decided or drawn, no replay is offered, and the cuts that open the scene
// give ziz no points (his score in the top left corner is one narrow "0", not a
// wide "25000"). At 1280 x 720 and, after a new video mode, at 960 x 540.
TEST_F(MenuMainLoopTest, TheShopOpensOnNoFinishedFight) {
  copy_shipped_scripts_and_shop();
  texts_drawn.clear();
  int frozen_at = -1;
  // What a shop shows and a finished fight would: checked over the frames recorded
  // since texts_drawn was last emptied, and on the frame being drawn.
  auto shows_no_finished_fight = [&] {
    const GameState *gs = get_game_state();
    EXPECT_EQ(gs->game_over, 0);
    EXPECT_FALSE(turn_running());
    EXPECT_EQ(gs->match_frame, frozen_at);
    EXPECT_TRUE(shop_shows());
    EXPECT_EQ(players[0].injury, 0.0f);
    EXPECT_EQ(players[1].injury, 0.0f);
    for (const char *result : {"WINS", "Match won", "REPLAY", "New Game", "25000"})
      EXPECT_FALSE(drawn(result)) << result;
    EXPECT_TRUE(drawn("Hit SPACE when ready with move"));
    EXPECT_TRUE(drawn("KelmShop"));
    // ziz's score: its digit drawn at the left edge, nothing to its right.
    EXPECT_GT(marked_pixels(8, 8, 40, 50), 50);
    EXPECT_EQ(marked_pixels(60, 8, 160, 50), 0);
  };
  script.stages = {
      escape_to_game(),
      escape_to("the main menu", 16),
      click_button_until("KelmShop", 16, 3,
                         [] {
                           if (!shop_shows()) return false;
                           text_draw_observer = record_text;
                           return true;
                         }),
      {"the scene's turn runs out",
       [&](int) {
         const GameState *gs = get_game_state();
         if (gs->match_frame < get_rules()->matchframes) return false;
         if (gs->game_over == 0 && turn_running()) return false;
         frozen_at = gs->match_frame;
         return true;
       }},
      {"the shop a second later: no result, no winner text, no replay prompt, no points",
       [&](int f) {
         if (f < 30) return false;
         shows_no_finished_fight();
         return true;
       }},
      {"a window of 960 x 540",
       [&](int f) {
         if (f == 0) request_video_mode(960, 540);
         if (gui_manager()->getTop()->getWidth() != 960) return false;
         texts_drawn.clear();
         return true;
       }},
      {"the shop there", [&](int f) {
         if (f < 5) return false;
         shows_no_finished_fight();
         return true;
       }},
  };
  run_script();
  text_draw_observer = nullptr;
}

}  // namespace
