// The displays the screen table keeps open together, in the real main loop under
// Xvfb. Every display's toggling, reached by its shortcut key where the game has
// one and by its toggling otherwise, with every other display open: it closes
// exactly the displays its row names, leaves the rest where they were and opens
// on top of them, with the pointer over it and the keyboard away from what it
// covers; closing it again leaves the others as they were. Then the pairs a
// player meets with the keys and the menus: the sounds under the game rules, the
// flame forge under the hair maker, the sounds beside the menus and the options.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/focushandler.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "main_loop_script.h"
#include "scene/camera.h"
#include "scene/screens.h"

namespace {

using Displays = std::set<int>;

// A display's row as the game's table gives it, written out here rather than read
// from the program's rows, so that a wrong row shows: the displays its opening
// closes first, whether closing it gives the game its input back, and the player's
// way to it (a shortcut key of the game screen, or none: its toggling).
struct Row {
  int id;
  Displays closes;
  bool input_on;
  SDL_Keycode key = SDLK_UNKNOWN;
  int mod = 0;
};

constexpr int CTRL = KMOD_LCTRL;

const std::vector<Row> &rows() {
  static const std::vector<Row> table = {
      {1, {16, 31}, true},
      // The replays take the chat strip's place once open.
      {2, {16, 17, 22, 28}, true},
      {3, {16, 17, 22}, true, SDLK_m, CTRL},
      {4, {16, 17, 22}, true, SDLK_h, CTRL},
      {5, {16, 17, 22}, true, SDLK_j, CTRL},
      {6, {}, true, SDLK_f},
      {7, {16, 17, 22}, true},
      {8, {22}, false, SDLK_y, CTRL},
      {12, {17}, true},
      {14, {17}, true, SDLK_g, CTRL},
      {16, {32, 20, 21, 22, 17, 28}, false},
      {17, {16, 22}, false},
      {20, {21, 16}, false},
      {21, {20}, false},
      {22, {16, 17}, false},
      // The strip opens over anything but the room browser (left closed here).
      {28, {}, false, SDLK_t},
      {29, {16, 17}, true},
      {30, {}, false},
      {31, {}, false},
      {32, {22}, false, SDLK_l, CTRL},
      {33, {22}, false, SDLK_o, CTRL},
      {34, {}, false},
      // Its screen hides the fight-school menu, the HUD and the setup menu first.
      {35, {16, 17, 22, 21, 34}, true, SDLK_m, KMOD_LALT},
      {36, {16, 17, 22}, false},
      {37, {16, 17, 22}, false},
      {38, {20, 21, 22, 17, 28, 16}, false},
  };
  return table;
}

// The strip and the HUD never close by toggling.
bool stays_open(int id) { return id == SCREEN_CHAT_INPUT || id == SCREEN_HUD; }

Displays open_displays() {
  Displays open;
  for (int id = 0; id < SCREEN_COUNT; id++) {
    if (gui_manager()->isDisplayOpen(id)) open.insert(id);
  }
  return open;
}

void close_every_display() {
  for (int id = 0; id < SCREEN_COUNT; id++) {
    DisplayWindow *w = gui_display_window(id);
    if (w && w->isOpen()) w->close();
  }
}

// What a root stands on: its place and size.
struct Place {
  gcn::Widget *root;
  gcn::Rectangle rect;
  bool operator==(const Place &o) const {
    return root == o.root && rect.x == o.rect.x && rect.y == o.rect.y && rect.width == o.rect.width &&
           rect.height == o.rect.height;
  }
};
std::vector<Place> places(const std::vector<gcn::Widget *> &roots) {
  std::vector<Place> out;
  for (gcn::Widget *r : roots) out.push_back({r, r->getDimension()});
  return out;
}
std::vector<Place> places_now() { return places(top_roots()); }

std::vector<Place> without(const std::vector<Place> &all, const std::vector<Place> &some) {
  std::vector<Place> out;
  for (const Place &p : all) {
    bool found = false;
    for (const Place &s : some) found = found || s.root == p.root;
    if (!found) out.push_back(p);
  }
  return out;
}

std::string names(const Displays &d) {
  std::string s;
  for (int id : d) s += (s.empty() ? "" : " ") + std::to_string(id);
  return "{" + s + "}";
}

// The root of the top container that holds w, or null.
gcn::Widget *root_of(gcn::Widget *w) {
  gcn::Widget *top = gui_manager()->getTop();
  while (w && w->getParent() != top) w = w->getParent();
  return w;
}

// Whether the newly opened roots are the ones drawn last and asked first for the
// pointer at their middles, and the keyboard is nowhere else.
void expect_on_top(int id, const std::vector<Place> &added) {
  const std::vector<gcn::Widget *> roots = top_roots();
  ASSERT_GE(roots.size(), added.size());
  gcn::Container *top = gui_manager()->getTop();
  for (size_t i = 0; i < added.size(); i++) {
    // The HUD stands below every window instead: it covers the whole game.
    const size_t at = id == SCREEN_HUD ? i : roots.size() - added.size() + i;
    EXPECT_EQ(roots[at], added[i].root) << "display " << id << " is not drawn on top";
    if (id == SCREEN_HUD) continue;
    // Where its middle is on the screen (the credits rise from below it).
    const gcn::Rectangle &r = added[i].rect;
    const int x = r.x + r.width / 2;
    const int y = r.y + r.height / 2;
    if (!top->getDimension().isPointInRect(x, y)) continue;
    EXPECT_EQ(top->getWidgetAt(x, y), added[i].root) << "display " << id << " does not take the pointer at its middle";
  }
  // The HUD, the game's own view, leaves the keyboard where it is.
  if (id == SCREEN_HUD) return;
  gcn::Widget *focused = top->_getFocusHandler()->getFocused();
  if (!focused) return;
  gcn::Widget *root = root_of(focused);
  EXPECT_TRUE(std::any_of(added.begin(), added.end(), [root](const Place &p) { return p.root == root; }))
      << "display " << id << " left the keyboard with a window it covers";
}

struct RowState {
  std::vector<Place> before;
  std::vector<Place> added;
  std::vector<Place> after_open;
  Displays open_after;
};

// Every other display open (the mod editor, which brings a world of its own, only
// in its own row; the room browser not in the chat strip's, where the strip never
// opens), the game the current screen, and what is shown remembered.
void open_the_others(const Row &row, RowState *state) {
  close_every_display();
  set_current_screen(SCREEN_GAME);
  for (int id = 0; id < SCREEN_COUNT; id++) {
    DisplayWindow *w = gui_display_window(id);
    if (!w || id == row.id || id == SCREEN_MOD_EDITOR) continue;
    if (row.id == SCREEN_CHAT_INPUT && id == SCREEN_ROOM_BROWSER) continue;
    w->open();
  }
  // A field of a window underneath may have the keyboard, but no focus-listening
  // one: the game's keys still act.
  set_text_focus(0);
  state->before = places_now();
  state->open_after = open_displays();
  for (int id : row.closes) state->open_after.erase(id);
  state->open_after.insert(row.id);
}

void check_opened(const Row &row, RowState *state) {
  EXPECT_EQ(names(open_displays()), names(state->open_after)) << "display " << row.id;
  const std::vector<Place> now = places_now();
  state->added = without(now, state->before);
  EXPECT_FALSE(state->added.empty()) << row.id;
  // What stays open stands where it stood, in its order.
  const std::vector<Place> kept = without(now, state->added);
  EXPECT_TRUE(kept == without(state->before, without(state->before, kept)))
      << "display " << row.id << " moved a display it leaves open";
  expect_on_top(row.id, state->added);
  state->after_open = now;
  disable_game_input();
}

// The display closed again: the others as they were, the same roots in the same
// order and places (the strip the replays gave back and the HUD the mod editor
// gave back open anew).
void check_closed(const Row &row, const RowState &state) {
  Displays expected = state.open_after;
  if (!stays_open(row.id)) expected.erase(row.id);
  if (row.id == SCREEN_REPLAYS) expected.insert(SCREEN_CHAT_INPUT);
  if (row.id == SCREEN_MOD_EDITOR) expected.insert(SCREEN_HUD);
  EXPECT_EQ(names(open_displays()), names(expected)) << "display " << row.id;
  EXPECT_EQ(game_input_enabled, row.input_on ? 1 : 0) << "display " << row.id;
  std::vector<Place> now = places_now();
  if (row.id == SCREEN_REPLAYS || row.id == SCREEN_MOD_EDITOR) now = without(now, without(now, state.after_open));
  const std::vector<Place> others = stays_open(row.id) ? state.after_open : without(state.after_open, state.added);
  EXPECT_TRUE(now == others) << "display " << row.id << " did not leave the others as they were";
}

// The keys that toggle their window from the game screen, which they leave
// current (the mod editor's over its own screen).
bool key_closes(const Row &row) {
  return row.key != SDLK_UNKNOWN &&
         (row.id == SCREEN_SOUNDS || row.id == SCREEN_FLAME_FORGE || row.id == SCREEN_MOD_EDITOR);
}

void add_row_stages(const Row &row) {
  auto state = std::make_shared<RowState>();
  if (row.key == SDLK_UNKNOWN) {
    // Toggled open and closed again within the frame.
    script.stages.push_back(check("toggled with every other display open", [row, state] {
      open_the_others(row, state.get());
      gui_manager()->toggleDisplay(row.id);
      check_opened(row, state.get());
      gui_manager()->toggleDisplay(row.id);
      check_closed(row, *state);
    }));
    return;
  }
  script.stages.push_back({"its key with every other display open", [row, state](int f) {
                             if (f == 0) {
                               open_the_others(row, state.get());
                               push_key(row.key, row.mod);
                               return false;
                             }
                             if (!gui_manager()->isDisplayOpen(row.id)) return false;
                             check_opened(row, state.get());
                             if (key_closes(row)) {
                               push_key(row.key, row.mod);
                             } else {
                               gui_manager()->toggleDisplay(row.id);
                               check_closed(row, *state);
                             }
                             return true;
                           }});
  if (!key_closes(row)) return;
  script.stages.push_back({"its key again", [row, state](int) {
                             if (gui_manager()->isDisplayOpen(row.id)) return false;
                             check_closed(row, *state);
                             return true;
                           }});
}

class WindowPairsMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

TEST_F(WindowPairsMainLoopTest, EachDisplayClosesOnlyItsRowsListAndOpensOverTheRest) {
  script.stages = {escape_to_game()};
  for (const Row &row : rows()) add_row_stages(row);
  script.stages.push_back(act_until(
      "back to the game", [] {
        close_every_display();
        return_to_game();
      },
      [] { return current_screen() == SCREEN_GAME; }));
  run_script();
  // Every display that opens has its row here.
  Displays listed;
  for (const Row &row : rows()) listed.insert(row.id);
  for (int id = 0; id < SCREEN_COUNT; id++) {
    EXPECT_EQ(listed.count(id) == 1, screen_window(id)->make != nullptr) << id;
  }
}

// Whether exactly these displays are open, the game's own view (the HUD, the chat
// strip) aside.
std::function<bool()> open_are(Displays want) {
  return [want] {
    Displays now = open_displays();
    now.erase(SCREEN_HUD);
    now.erase(SCREEN_CHAT_INPUT);
    return now == want;
  };
}

// Whether every one of these roots is still shown where it stood.
bool still_there(const std::vector<Place> &roots) {
  const std::vector<Place> now = places_now();
  return std::all_of(roots.begin(), roots.end(),
                     [&now](const Place &p) { return std::find(now.begin(), now.end(), p) != now.end(); });
}

TEST_F(WindowPairsMainLoopTest, WindowsAPlayerOpensTogetherStayOpenAsTheRowsSay) {
  auto before = std::make_shared<std::vector<Place>>();
  auto sounds = std::make_shared<std::vector<Place>>();
  auto forge = std::make_shared<std::vector<Place>>();
  auto remember = [before] { return check("what is shown", [before] { *before = places_now(); }); };
  auto added = [before] { return without(places_now(), *before); };
  script.stages = {
      escape_to_game(),
      // The game rules close the setup menu only: the sounds stay under them.
      remember(),
      act_until("Ctrl+Y: the sounds", [] { push_key(SDLK_y, CTRL); }, open_are({8})),
      check("the sounds' place", [sounds, added] { *sounds = added(); }),
      remember(),
      act_until("Ctrl+G: the game rules over the sounds", [] { push_key(SDLK_g, CTRL); }, open_are({8, 14})),
      check("the rules on top", [sounds, added] {
        EXPECT_TRUE(still_there(*sounds));
        expect_on_top(SCREEN_RULES, added());
      }),
      act_until("Escape closes the rules alone", [] { push_key(SDLK_ESCAPE); },
                [sounds] { return open_are({8})() && current_screen() == SCREEN_GAME && still_there(*sounds); }),
      // The hair maker closes the utilities menu only: the forge stays under it and
      // is there as it was when the hair maker closes.
      remember(),
      act_until("Ctrl+L: the flame forge with the sounds", [] { push_key(SDLK_l, CTRL); }, open_are({8, 32})),
      check("the forge's place", [forge, added] { *forge = added(); }),
      remember(),
      act_until("Ctrl+O: the hair maker over both", [] { push_key(SDLK_o, CTRL); }, open_are({8, 32, 33})),
      check("the hair maker on top", [added] { expect_on_top(SCREEN_HAIR_MAKER, added()); }),
      act_until("Escape closes the hair maker alone", [] { push_key(SDLK_ESCAPE); },
                [forge, sounds] { return open_are({8, 32})() && still_there(*forge) && still_there(*sounds); }),
      act_until("Ctrl+L closes the forge", [] { push_key(SDLK_l, CTRL); },
                [sounds] { return open_are({8})() && still_there(*sounds); }),
      // The menus leave the sounds open, and so do the options, which close the
      // setup menu only.
      act_until("Escape: the main menu beside the sounds", [] { push_key(SDLK_ESCAPE); },
                [] { return open_are({8, 16})() && current_screen() == SCREEN_MAIN_MENU; }),
      click_button_until("Setup", SCREEN_MAIN_MENU, 4, open_are({8, 17})),
      click_button_until("Options", SCREEN_SETUP_MENU, 0, open_are({8, 12})),
      act_until("Escape: the setup menu again", [] { push_key(SDLK_ESCAPE); }, open_are({8, 17})),
      act_until("Escape: the main menu", [] { push_key(SDLK_ESCAPE); }, open_are({8, 16})),
      act_until("Escape: the game, the sounds where they were", [] { push_key(SDLK_ESCAPE); },
                [sounds] { return open_are({8})() && current_screen() == SCREEN_GAME && still_there(*sounds); }),
      act_until("Ctrl+Y closes them", [] { push_key(SDLK_y, CTRL); }, open_are({})),
  };
  run_script();
}

}  // namespace
