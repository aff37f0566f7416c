// Every screen, window and mod editor page opened in the real main loop at the two
// window sizes the game uses (1280 x 720, and 960 x 540, which a first start picks
// on a small screen; the size changes through the game's own video-mode path) and
// judged by the layout check (layout_check.h): nothing outside its parent or the
// window, nothing covering what takes input or another text, every caption whole
// in its font. The menus, the log-in and register windows stand on our own
// backdrop art: the pixels behind every caption and every field's text are sampled
// for contrast (4.5:1 for text, 3:1 for the menu's "> " marker and a password's
// stars, graphics), and every field's box must stand out from the art around it
// (3:1). Also: the key that opens a
// window types nothing into it, the register window's password draws stars, and the
// HUD's names and scores read on the shader renderer's dark sky.
//
// With KELMORAD_LAYOUT_SHOTS set to a folder, a PNG of every view is written there.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/tabbedarea.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "app/main_loop_script.h"
#include "app/sdl_app.h"
#include "render/fonts.h"
#include "gui/gui_manager.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui/textinput/text_gui.h"
#include "gui/truetypefont.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/create_room.h"
#include "gui/windows/flame_forge.h"
#include "gui/kmbutton.h"
#include "gui/kmscrollarea.h"
#include "gui/windows/login.h"
#include "gui/windows/main_menu.h"
#include "gui/windows/register.h"
#include "gui/windows/save_replay.h"
#include "gui/windows/setup.h"
#include "layout_check.h"
#include "options/options.h"
#include "render/render.h"
#include "render/tga.h"
#include "scene/overlays.h"
#include "net/login.h"
#include "net/server_list.h"
#include "net/signup.h"
#include "script/chat/chat.h"
#include "sim/colour.h"
#include "sim/global_objects.h"
#include "sim/records.h"

namespace {

constexpr const char *CONFIG =
    "width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave_rpl \"0\"\nparticles \"0\"\n"
    "trails \"0\"\nhair \"0\"\nbodytextures \"0\"\nframerate \"30\"\n";

// Screens whose captions stand on our own art (the menu backdrop and the logo).
bool on_backdrop(int screen) {
  switch (screen) {
    case 16: case 17: case 20: case 21: case 22: case 29: case 30: return true;
    default: return false;
  }
}

int width() { return option_value(OPTION_WIDTH); }
int height() { return option_value(OPTION_HEIGHT); }
gcn::Container *top() { return gui_manager()->getTop(); }

// One state of the GUI to judge: how to reach it from the game and back.
struct View {
  std::string name;
  int screen;  // for the contrast rule; -1 for none
  std::function<void()> open;
  std::function<void()> close;
  // The game moves the view through the window's height (the rising credits):
  // only its sides are held to the window.
  bool scrolls = false;
};

std::vector<View> views();

// The findings of a run, each line naming the view and the window size.
struct Findings {
  std::vector<std::string> layout;
  std::vector<std::string> contrast;
  int views = 0;
};

std::string shots_folder() {
  const char *dir = getenv("KELMORAD_LAYOUT_SHOTS");
  return dir ? dir : "";
}

std::string file_name(const std::string &name) {
  std::string out;
  for (char c : name) out += (isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

// Judges what is shown now; runs between the scene and the GUI's own frame.
void judge(const View &view, Findings *found) {
  const int w = width();
  const int h = height();
  const std::string where = view.name + " @" + std::to_string(w) + "x" + std::to_string(h) + ": ";
  found->views++;
  for (const std::string &f : check_layout(top(), w, h, view.scrolls)) found->layout.push_back(where + f);
  if (view.screen >= 0 && on_backdrop(view.screen)) {
    // The GUI drawn without its text over the frame so far: what the captions
    // stand on. Closed font slots draw nothing; they open again as the renderer
    // opened them, and glyphs render again when next drawn.
    free_fonts();
    gui_manager()->getGui()->draw();
    ASSERT_EQ(init_fonts(), 0);
    const std::vector<unsigned char> ground = read_window(w, h);
    for (const TextRun &run : caption_runs(top())) {
      const double ratio = run_contrast(run, ground, w, h);
      // Text needs 4.5:1; a run without a letter or digit (the menu's "> " marker,
      // a password's stars) is a graphic, which needs 3:1.
      const bool graphic = std::none_of(run.text.begin(), run.text.end(),
                                        [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; });
      if (ratio < (graphic ? 3.0 : 4.5)) {
        found->contrast.push_back(where + "\"" + run.text + "\" at (" + std::to_string(run.x) + ", " +
                                  std::to_string(run.y) + ") contrast " + std::to_string(ratio));
      }
    }
    for (const FieldBox &box : field_boxes(top())) {
      const double ratio = box_contrast(box, ground, w, h);
      if (ratio < 3.0) {
        found->contrast.push_back(where + "the box of a field at (" + std::to_string(box.x) + ", " +
                                  std::to_string(box.y) + ") " + std::to_string(box.width) + " x " +
                                  std::to_string(box.height) + " against the art: contrast " +
                                  std::to_string(ratio));
      }
    }
  }
}

void shoot(const View &view) {
  const std::string dir = shots_folder();
  if (dir.empty()) return;
  const int w = width();
  const int h = height();
  gui_manager()->getGui()->draw();
  write_png(dir + "/" + std::to_string(w) + "x" + std::to_string(h) + "_" + file_name(view.name) + ".png",
            read_window(w, h), w, h);
}

// Opened in one frame, judged in the next (after a frame of the GUI's logic and
// drawing: layouts that follow records every frame, first refreshes), shot in the
// one after when shots are asked for, then closed.
void add_view_stages(const View &view, Findings *found) {
  const bool shots = !shots_folder().empty();
  script.stages.push_back({"view", [view, found, shots](int f) {
                             if (f == 0) view.open();
                             if (f == 1) judge(view, found);
                             if (f == 2 && shots) shoot(view);
                             if (f < (shots ? 2 : 1)) return false;
                             view.close();
                             return true;
                           }});
}

void close_back(int id) {
  if (gui_manager()->isDisplayOpen(id)) close_screen(id);
  return_to_game();
}

// A screen reached as a player reaches it: through the screens before it (the main
// menu, the setup menu, ...), each opened from the one before.
View screen_view(std::string name, std::vector<int> path, bool scrolls = false) {
  const int id = path.back();
  return {std::move(name), id,
          [path] {
            for (int screen : path) open_screen(screen);
          },
          [id] { close_back(id); }, scrolls};
}

// A display opened without its screen's enter handler (those ask for a stored
// log-in and start a server-list fetch first).
View display_view(const char *name, int id) {
  return {name, id,
          [id] {
            gui_manager()->toggleDisplay(id);
            set_current_screen(id);
          },
          [id] { close_back(id); }};
}

// A server list of its own in the browser's place while a view shows it: rooms
// whose description, name and mod fill their fields with wide letters, and one of
// two-byte characters.
class ShownRooms {
 public:
  void show() {
    kept_ = global_objects[SLOT_SERVER_BROWSER];
    browser_ = std::make_unique<ServerBrowser>();
    for (int slot = 0; slot < 3; slot++) browser_->next_entry();
    std::string accents;
    for (int i = 0; i < SERVER_TEXT_SIZE / 2; i++) accents += "\xc3\xa9";
    for (int slot = 0; slot < 3; slot++) {
      ServerListRecord r{};
      r.slot = slot;
      r.has_server_line = 1;
      const std::string description = slot == 2 ? accents : std::string(sizeof r.description - 1, "WMW"[slot]);
      snprintf(r.description, sizeof r.description, "%s", description.c_str());
      snprintf(r.room_name, sizeof r.room_name, "%s", std::string(sizeof r.room_name - 1, 'W').c_str());
      snprintf(r.rules.mod, sizeof r.rules.mod, "%s", std::string(sizeof r.rules.mod - 1, 'M').c_str());
      r.players = 12;
      r.max_players = 12;
      browser_->entry(slot)->publish(r);
    }
    browser_->reset_order(3);
    global_objects[SLOT_SERVER_BROWSER] = browser_.get();
  }
  void hide() {
    global_objects[SLOT_SERVER_BROWSER] = kept_;
    browser_.reset();
  }

 private:
  void *kept_ = nullptr;
  std::unique_ptr<ServerBrowser> browser_;
};
ShownRooms &shown_rooms() {
  static ShownRooms rooms;
  return rooms;
}

constexpr int MAIN = 16;
constexpr int SETUP = 17;
constexpr int UTILS = 22;

// A page's first line of words as long as the net code keeps it (its size less the
// terminator), which the service may answer with.
std::string words_filling(size_t size) {
  std::string line;
  while (line.size() < size) line += "kelmko ziz divir kelmorad ";
  return line.substr(0, size);
}

// The windows whose message is set after a failure, each given the longest it
// shows, through the path of the failure. The log-in shows the service's reply
// whole (store_login_reply keeps up to its size); the sign-up shows its longest
// message, a network error naming the web host and then what the server said,
// which fills the message's size, wrapped as the window wraps it. Each is longer
// than every quoted text of its window ("connecting...", the form's refusals, a
// taken name, the network errors naming libcurl's text), as the check asserts.
void set_longest_messages() {
  if (Login *login = window_of<Login>(SCREEN_LOGIN); login && login->isOpen()) {
    std::string reply = words_filling(LOGIN_REPLY_SIZE - 1);
    store_login_reply(reply.data(), 1, reply.size(), nullptr);
    ASSERT_EQ(std::string(login_reply()), reply);
    login->setMessage(login_reply());
  }
  if (Register *signup = window_of<Register>(SCREEN_REGISTER); signup && signup->isOpen()) {
    judge_register_reply(words_filling(REGISTER_REPLY_SIZE - 1).c_str());
    const std::string said = register_message();
    ASSERT_EQ(said.size(), static_cast<size_t>(REGISTER_MESSAGE_SIZE - 1)) << said;
    for (const char *quoted : {"That username is already in use or does not meet the administrator's standards",
                               "Your username is lesser than 3 characters!", ACCOUNT_CONNECTING_TEXT}) {
      ASSERT_GT(said.size(), strlen(quoted));
    }
    signup->setMessage(register_message_wrapped(REGISTER_MESSAGE_WIDTH));
  }
}

std::vector<View> views() {
  std::vector<View> v;
  v.push_back({"game", 0, [] {}, [] {}});
  v.push_back({"chat strip", 28, [] { gui_manager()->toggleDisplay(SCREEN_CHAT_INPUT); },
               [] {
                 gui_manager()->unfocusChatInput();
                 return_to_game();
               }});
  v.push_back(screen_view("main menu", {MAIN}));
  v.push_back(screen_view("setup menu", {MAIN, SETUP}));
  v.push_back(screen_view("free play menu", {MAIN, 20}));
  v.push_back(screen_view("fight school menu", {MAIN, 21}));
  v.push_back(screen_view("utilities menu", {MAIN, SETUP, UTILS}));
  // The account windows with their fields typed in, so that the fields' text is
  // judged too, and their message set after a failure to the longest it can be
  // (set_longest_messages).
  View login = screen_view("login", {MAIN, SETUP, 29});
  login.open = [open = login.open] {
    open();
    window_of<Login>(SCREEN_LOGIN)->userField().setText("kelmko");
    window_of<Login>(SCREEN_LOGIN)->passwordField().setText("divir");
    set_longest_messages();
  };
  v.push_back(login);
  View sign_up = screen_view("register", {MAIN, SETUP, 29, 30});
  sign_up.open = [open = sign_up.open] {
    open();
    Register *r = window_of<Register>(SCREEN_REGISTER);
    r->userField().setText("ziz");
    r->passwordField().setText("divir");
    r->emailField().setText("ziz@kelmko.kelmorad");
    set_longest_messages();
  };
  v.push_back(sign_up);
  v.push_back(screen_view("credits", {MAIN, 38}, true));
  for (auto [name, id] : std::vector<std::pair<const char *, int>>{
           {"options", 12}, {"mods", 3}, {"replays", 2}, {"game rules", 14}}) {
    v.push_back(screen_view(name, {MAIN, SETUP, id}));
  }
  for (auto [name, id] : std::vector<std::pair<const char *, int>>{
           {"shaders", 4}, {"flame forge", 32}, {"flame browser", 5}, {"scripts", 7}, {"sounds", 8}}) {
    v.push_back(screen_view(name, {MAIN, SETUP, UTILS, id}));
  }
  for (auto [name, id] : std::vector<std::pair<const char *, int>>{
           {"save replay", 6}, {"hair maker", 33}, {"command list", 37}}) {
    v.push_back(screen_view(name, {id}));
  }
  v.push_back({"options advanced", 12,
               [] {
                 for (int screen : {MAIN, SETUP, 12}) open_screen(screen);
                 window_of<::Setup>(SCREEN_OPTIONS)->setAdvancedView(true);
               },
               [] { close_back(12); }});
  // The rows scrolled to their end in their view: the last row shows within it.
  v.push_back({"options scrolled to the end", 12,
               [] {
                 for (int screen : {MAIN, SETUP, 12}) open_screen(screen);
                 ::Setup *setup = window_of<::Setup>(SCREEN_OPTIONS);
                 setup->setAdvancedView(true);
                 setup->rowsView().setVerticalScrollAmount(setup->rowsView().getVerticalMaxScroll());
               },
               [] { close_back(12); }});
  for (int tab = 1; tab < 6; tab++) {
    v.push_back({"flame forge tab " + std::to_string(tab), 32,
                 [tab] {
                   for (int screen : {MAIN, SETUP, UTILS, 32}) open_screen(screen);
                   window_of<FlameForge>(SCREEN_FLAME_FORGE)->tabs().setSelectedTab(tab);
                 },
                 [] { close_back(32); }});
  }
  // With rooms whose description, name and mod fill their fields in wide letters:
  // each text is cut to its column.
  View browser = display_view("room browser with long rooms", 1);
  browser.open = [] {
    shown_rooms().show();
    gui_manager()->toggleDisplay(1);
    set_current_screen(1);
  };
  browser.close = [] {
    close_back(1);
    shown_rooms().hide();
  };
  v.push_back(browser);
  v.push_back({"create room", 31,
               [] {
                 gui_manager()->toggleDisplay(SCREEN_ROOM_BROWSER);
                 open_screen(SCREEN_CREATE_ROOM);
               },
               [] {
                 gui_manager()->hideDisplay(SCREEN_CREATE_ROOM);
                 close_back(1);
               }});
  v.push_back(display_view("buddy list", 36));
  for (int area = 0; area < MODMAKER_AREAS; area++) {
    for (int tab = 0; tab < AREA_TABS[area]; tab++) {
      v.push_back({"mod maker area " + std::to_string(area) + " tab " + std::to_string(tab), 35,
                   [area, tab] {
                     if (!gui_manager()->isDisplayOpen(SCREEN_MOD_EDITOR)) {
                       for (int screen : {MAIN, SETUP, UTILS, 35}) open_screen(screen);
                     }
                     ModMaker *editor = gui_manager()->windowAs<ModMaker>(SCREEN_MOD_EDITOR);
                     for (int a = 0; a < MODMAKER_AREAS; a++) editor->area(a).setVisible(a == area);
                     editor->area(area).setSelectedTab(tab);
                     // The chat's lines beside the panel, whole within the game's
                     // window: the editor's own messages stay readable.
                     const gcn::Window &panel = editor->window();
                     EXPECT_GT(chat_left(), panel.getX() + panel.getWidth() + 1);
                     EXPECT_LE(chat_left() + chat_tabs.wrap_width, width());
                   },
                   [] {}});
    }
  }
  v.back().close = [] { close_back(35); };
  return v;
}

void report(const Findings &found) {
  EXPECT_GT(found.views, 0);
  std::string text;
  for (const std::string &f : found.layout) text += f + "\n";
  EXPECT_TRUE(found.layout.empty()) << found.layout.size() << " layout faults:\n" << text;
  text.clear();
  for (const std::string &f : found.contrast) text += f + "\n";
  EXPECT_TRUE(found.contrast.empty()) << found.contrast.size() << " texts and boxes below their contrast:\n"
                                      << text;
}

class LayoutMainLoopTest : public MainLoopTest {};

}  // namespace

TEST_F(LayoutMainLoopTest, EveryWindowFitsAtBothSizesAndItsCaptionsAndFieldsReadOnTheBackdrop) {
  start_program(CONFIG);
  Findings found;
  script.stages = {escape_to_game()};
  for (const View &view : views()) add_view_stages(view, &found);
  script.stages.push_back({"the small window through the game's own video-mode path", [](int f) {
                             if (f == 0) request_video_mode(960, 540);
                             return width() == 960 && height() == 540 && current_screen() == SCREEN_GAME;
                           }});
  for (const View &view : views()) add_view_stages(view, &found);
  run_script();
  report(found);
}

namespace {

// ---- windows open together ----

// Ctrl+Y opens the sounds window over the game, Escape the main menu beside it:
// both are then judged as one view of the menu (its captions' contrast on the
// backdrop: an item under the sounds window's face would read white on white), and
// the two against each other; then back to the game.
void add_sounds_and_menu_stages(Findings *found) {
  script.stages.push_back(act_until("Ctrl+Y", [] { push_key(SDLK_y, KMOD_LCTRL); },
                                    [] { return gui_manager()->isDisplayOpen(SCREEN_SOUNDS); }));
  auto sounds = std::make_shared<std::vector<gcn::Widget *>>();
  script.stages.push_back(act_until(
      "Escape", [sounds] {
        *sounds = shown_roots(top());
        push_key(SDLK_ESCAPE);
      },
      [] { return current_screen() == MAIN && gui_manager()->isDisplayOpen(SCREEN_SOUNDS); }));
  script.stages.push_back({"judged", [sounds, found](int f) {
                             if (f == 0) return false;  // a frame of the GUI
                             judge(View{"sounds beside the main menu", MAIN, [] {}, [] {}}, found);
                             std::vector<gcn::Widget *> menu;
                             for (gcn::Widget *w : shown_roots(top())) {
                               if (std::find(sounds->begin(), sounds->end(), w) == sounds->end()) menu.push_back(w);
                             }
                             for (const std::string &fault : check_apart(top(), *sounds, menu, width(), height())) {
                               found->layout.push_back("sounds beside the main menu: " + fault);
                             }
                             return true;
                           }});
  script.stages.push_back(act_until(
      "back to the game", [] {
        gui_manager()->hideDisplay(SCREEN_SOUNDS);
        close_back(MAIN);
      },
      [] { return current_screen() == SCREEN_GAME; }));
}


// Whether opening display `opening` leaves display `open` open: its row's
// close-first list alone says.
bool leaves_open(int opening, int open) {
  const CloseFirst &list = screen_window(opening)->close_first;
  return std::find(list.begin(), list.end(), open) == list.end();
}

// The five menus, one class over their item tables.
constexpr int MENUS[] = {SCREEN_MAIN_MENU, SCREEN_SETUP_MENU, SCREEN_FREE_PLAY_MENU, SCREEN_FIGHT_SCHOOL_MENU,
                         SCREEN_UTILITIES_MENU};

// The windows a key opens over the game while the game stays the current screen
// (screen_enter_sounds, screen_enter_flame_forge): Escape then opens the main menu
// with such a window still open unless the main menu's row closes it, and every
// menu whose row leaves it open stands beside it. The other windows come from a
// menu whose row they close, or open over whatever is open, drawn on top of it.
constexpr int OVER_THE_GAME[] = {SCREEN_SOUNDS, SCREEN_FLAME_FORGE};

// Every window and menu the rows keep open beside each other, the window first.
std::vector<std::pair<int, int>> beside_menus() {
  std::vector<std::pair<int, int>> pairs;
  for (int window : OVER_THE_GAME) {
    if (!leaves_open(MAIN, window)) continue;
    for (int menu : MENUS) {
      if (leaves_open(menu, window)) pairs.emplace_back(window, menu);
    }
  }
  return pairs;
}

void close_every_display() {
  for (int id = 0; id < SCREEN_COUNT; id++) {
    DisplayWindow *w = gui_manager()->window(id);
    if (w && w->isOpen()) w->close();
  }
}

// The roots a display adds to the top container as it opens through its toggling.
std::vector<gcn::Widget *> open_display(int id) {
  std::vector<gcn::Widget *> before = shown_roots(top());
  gui_manager()->toggleDisplay(id);
  std::vector<gcn::Widget *> added;
  for (gcn::Widget *w : shown_roots(top())) {
    if (std::find(before.begin(), before.end(), w) == before.end()) added.push_back(w);
  }
  return added;
}

std::string display_name(int id) { return "display " + std::to_string(id); }

// Stages that open every pair in turn, the window and then the menu, and judge
// after a frame of the GUI: both open, each whole, and the two clear of each other.
void add_pair_stages(const std::vector<std::pair<int, int>> &pairs, std::vector<std::string> *found,
                     int *judged) {
  for (const auto &pair : pairs) {
    const int a = pair.first;
    const int b = pair.second;
    auto roots = std::make_shared<std::pair<std::vector<gcn::Widget *>, std::vector<gcn::Widget *>>>();
    script.stages.push_back({"two displays", [a, b, roots, found, judged](int f) {
                               if (f == 0) {
                                 close_every_display();
                                 roots->first = open_display(a);
                                 roots->second = open_display(b);
                                 return false;
                               }
                               const std::string where = display_name(a) + " with " + display_name(b) + " @" +
                                                         std::to_string(width()) + "x" + std::to_string(height()) +
                                                         ": ";
                               if (!gui_manager()->isDisplayOpen(a) || !gui_manager()->isDisplayOpen(b)) {
                                 found->push_back(where + "not both open, as the rows say they stay");
                               }
                               for (const std::string &fault : check_layout(top(), width(), height())) {
                                 found->push_back(where + fault);
                               }
                               for (const std::string &fault : check_apart(top(), roots->first, roots->second,
                                                                           width(), height())) {
                                 found->push_back(where + fault);
                               }
                               (*judged)++;
                               close_every_display();
                               return_to_game();
                               return true;
                             }});
  }
}

}  // namespace

// Every window and menu the rows keep open beside each other, at both window sizes:
// each whole, and neither covering what the other shows or takes input with. First
// as a player meets the pair: Ctrl+Y opens the sounds window over the game and
// Escape the main menu, which leaves it open beside the menu, every item in sight
// and readable.
TEST_F(LayoutMainLoopTest, TheMenusStandClearOfTheWindowsTheRowsKeepOpenBesideThem) {
  start_program(CONFIG);
  const std::vector<std::pair<int, int>> pairs = beside_menus();
  // The pair a player meets first: the sounds window stays open beside the menu.
  ASSERT_NE(std::find(pairs.begin(), pairs.end(), std::make_pair(int{SCREEN_SOUNDS}, int{SCREEN_MAIN_MENU})),
            pairs.end());
  // The main menu closes the flame forge: the forge is no pair.
  for (const auto &pair : pairs) EXPECT_NE(pair.first, SCREEN_FLAME_FORGE);
  std::vector<std::string> found;
  int judged = 0;
  Findings sounds_and_menu;
  script.stages = {escape_to_game()};
  add_sounds_and_menu_stages(&sounds_and_menu);
  add_pair_stages(pairs, &found, &judged);
  script.stages.push_back({"the small window through the game's own video-mode path", [](int f) {
                             if (f == 0) request_video_mode(960, 540);
                             return width() == 960 && height() == 540 && current_screen() == SCREEN_GAME;
                           }});
  add_sounds_and_menu_stages(&sounds_and_menu);
  add_pair_stages(pairs, &found, &judged);
  run_script();
  EXPECT_EQ(judged, static_cast<int>(2 * pairs.size()));
  std::string text;
  for (const std::string &f : found) text += f + "\n";
  EXPECT_TRUE(found.empty()) << pairs.size() << " pairs, " << found.size() << " faults:\n" << text;
  EXPECT_EQ(sounds_and_menu.views, 2);
  report(sounds_and_menu);
}

namespace {

// A picture of the menu backdrop as the game loads it, top row first, RGBA.
struct Picture {
  int size = 0;
  std::vector<unsigned char> rgba;
  const unsigned char *at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * size + x) * 4]; }
};

// The ui_texture_table row's file from the game directory (the working directory).
Picture load_picture(int row) {
  Picture p;
  const std::string path = std::string("data/textures/") + ui_texture_table[row].name + ".tga";
  int w = 0;
  int h = 0;
  int depth = 0;
  LoadStatus status;
  TgaImage *image = read_tga(path.c_str(), &w, &h, &depth, &status);
  EXPECT_NE(image, nullptr) << path << ": " << status.message;
  if (!image) return p;
  EXPECT_EQ(image->components, 4) << path;
  p.size = image->width;
  p.rgba.resize(static_cast<size_t>(p.size) * p.size * 4);
  // The file's rows run from the bottom up.
  for (int y = 0; y < p.size; y++) {
    const unsigned char *row = image->pixels + static_cast<size_t>(p.size - 1 - y) * p.size * image->components;
    for (int x = 0; x < p.size; x++) {
      for (int k = 0; k < 4; k++) p.rgba[(static_cast<size_t>(y) * p.size + x) * 4 + k] = row[x * image->components + k];
    }
  }
  free_tga_image(image);
  return p;
}

struct Box {
  int x0, y0, x1, y1;  // x1, y1 one past
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The bounding box of the pixels whose alpha reaches min_alpha.
Box alpha_box(const Picture &p, int min_alpha) {
  Box b{p.size, p.size, 0, 0};
  for (int y = 0; y < p.size; y++) {
    for (int x = 0; x < p.size; x++) {
      if (p.at(x, y)[3] < min_alpha) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x + 1);
      b.y1 = std::max(b.y1, y + 1);
    }
  }
  return b;
}

// The pixels of the panel picture that stand out from its slate: opaque, and one
// channel 16 or more away from the slate's median colour (the slate's own shading
// and lines keep well within that).
std::vector<std::array<int, 2>> standing_out(const Picture &p) {
  std::array<std::vector<int>, 3> channels;
  for (int y = 0; y < p.size; y++) {
    for (int x = 0; x < p.size; x++) {
      if (p.at(x, y)[3] != 255) continue;
      for (int k = 0; k < 3; k++) channels[k].push_back(p.at(x, y)[k]);
    }
  }
  int median[3] = {0, 0, 0};
  for (int k = 0; k < 3; k++) {
    if (channels[k].empty()) return {};
    std::nth_element(channels[k].begin(), channels[k].begin() + channels[k].size() / 2, channels[k].end());
    median[k] = channels[k][channels[k].size() / 2];
  }
  std::vector<std::array<int, 2>> out;
  for (int y = 0; y < p.size; y++) {
    for (int x = 0; x < p.size; x++) {
      const unsigned char *c = p.at(x, y);
      if (c[3] != 255) continue;
      if (std::abs(c[0] - median[0]) >= 16 || std::abs(c[1] - median[1]) >= 16 || std::abs(c[2] - median[2]) >= 16) {
        out.push_back({x, y});
      }
    }
  }
  return out;
}

Box widget_box(const gcn::Widget &w) {
  int x = 0;
  int y = 0;
  w.getAbsolutePosition(x, y);
  return {x, y, x + w.getWidth(), y + w.getHeight()};
}

// What the backdrop must line up with at one window size, in window pixels.
struct Seen {
  int width = 0, height = 0;
  Box menu{}, login{}, sign_up{};  // the three panels
  std::vector<Box> items;           // the main menu's buttons
  std::vector<Box> controls;        // the account windows' captions and fields
};

// The captions and field boxes shown inside a panel.
void add_controls(const Box &panel, std::vector<Box> *out) {
  for (const TextRun &r : caption_runs(top())) {
    const Box b{r.x, r.y, r.x + r.width, r.y + r.height};
    if (panel.contains(b.x0, b.y0)) out->push_back(b);
  }
  for (const FieldBox &f : field_boxes(top())) {
    const Box b{f.x, f.y, f.x + f.width, f.y + f.height};
    if (panel.contains(b.x0, b.y0)) out->push_back(b);
  }
}

// Stages that open the main menu, the log-in and the register window at the current
// size and note where their panels, items, captions and fields are.
void add_seen_stages(std::vector<Seen> *seen) {
  script.stages.push_back({"the main menu", [seen](int f) {
                             if (f == 0) {
                               seen->emplace_back();
                               seen->back().width = width();
                               seen->back().height = height();
                               open_screen(MAIN);
                               return false;
                             }
                             auto *menu = window_of<MainMenu>(MAIN);
                             seen->back().menu = widget_box(*menu->inner());
                             for (int i = 0; i < menu->itemCount(); i++) seen->back().items.push_back(widget_box(*menu->button(i)));
                             close_back(MAIN);
                             return true;
                           }});
  script.stages.push_back({"the log-in window", [seen](int f) {
                             if (f == 0) {
                               for (int screen : {MAIN, SETUP, 29}) open_screen(screen);
                               window_of<Login>(SCREEN_LOGIN)->userField().setText("kelmko");
                               return false;
                             }
                             seen->back().login = widget_box(window_of<Login>(SCREEN_LOGIN)->panel());
                             add_controls(seen->back().login, &seen->back().controls);
                             close_back(29);
                             return true;
                           }});
  script.stages.push_back({"the register window", [seen](int f) {
                             if (f == 0) {
                               for (int screen : {MAIN, SETUP, 29, 30}) open_screen(screen);
                               return false;
                             }
                             seen->back().sign_up = widget_box(window_of<Register>(SCREEN_REGISTER)->panel());
                             add_controls(seen->back().sign_up, &seen->back().controls);
                             close_back(30);
                             return true;
                           }});
}

// The backdrop's origin in the window, as the game draws it.
float origin_x(int w) { return w * 0.5f - MENU_BACKDROP_LEFT; }
float origin_y(int h) { return h * 0.5f - MENU_BACKDROP_UP; }

}  // namespace

// The menu backdrop's art (tools/make_textures) lines up with the widgets at both
// window sizes, measured from the pictures the game loads and the places it draws
// them: the slate is centred under the menus' and account windows' panels, nothing
// of any picture lies outside the window (a 960 x 540 window shows only 495 rows
// below the origin), and what stands out on the slate (the marker lane) runs beside
// the menu items and clear of every caption and field of the log-in and register
// windows.
TEST_F(LayoutMainLoopTest, TheBackdropLinesUpWithTheMenusAndTheAccountWindows) {
  start_program(CONFIG);
  std::vector<Seen> seen;
  script.stages = {escape_to_game()};
  add_seen_stages(&seen);
  script.stages.push_back({"the small window", [](int f) {
                             if (f == 0) request_video_mode(960, 540);
                             return width() == 960 && height() == 540 && current_screen() == SCREEN_GAME;
                           }});
  add_seen_stages(&seen);
  run_script();
  ASSERT_EQ(seen.size(), 2u);

  Picture pictures[UI_TEXTURE_ROWS];
  for (const MenuBackdropLayer &layer : MENU_BACKDROP_LAYERS) pictures[layer.row] = load_picture(layer.row);
  const Picture &panel = pictures[MENU_BACKDROP_LAYERS[1].row];
  ASSERT_GT(panel.size, 0);
  const Box slate = alpha_box(panel, 128);
  const std::vector<std::array<int, 2>> lane = standing_out(panel);
  ASSERT_FALSE(lane.empty()) << "no marker lane";
  Box lane_box{panel.size, panel.size, 0, 0};
  for (const auto &p : lane) {
    lane_box.x0 = std::min(lane_box.x0, p[0]);
    lane_box.y0 = std::min(lane_box.y0, p[1]);
    lane_box.x1 = std::max(lane_box.x1, p[0] + 1);
    lane_box.y1 = std::max(lane_box.y1, p[1] + 1);
  }

  for (const Seen &s : seen) {
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    const float ox = origin_x(s.width);
    const float oy = origin_y(s.height);
    // Every picture's visible pixels within the window.
    for (const MenuBackdropLayer &layer : MENU_BACKDROP_LAYERS) {
      const Box b = alpha_box(pictures[layer.row], 1);
      ASSERT_FALSE(b.empty()) << ui_texture_table[layer.row].name;
      EXPECT_GE(ox + layer.x + b.x0, 0.0f) << size << " " << ui_texture_table[layer.row].name;
      EXPECT_GE(oy + layer.y + b.y0, 0.0f) << size << " " << ui_texture_table[layer.row].name;
      EXPECT_LE(ox + layer.x + b.x1, s.width) << size << " " << ui_texture_table[layer.row].name;
      EXPECT_LE(oy + layer.y + b.y1, s.height) << size << " " << ui_texture_table[layer.row].name
                                               << " runs off the bottom";
    }
    // The slate's middle on each panel's middle, within a pixel.
    const float slate_x = ox + (slate.x0 + slate.x1) / 2.0f;
    const float slate_y = oy + (slate.y0 + slate.y1) / 2.0f;
    for (const Box &p : {s.menu, s.login, s.sign_up}) {
      EXPECT_NEAR(slate_x, (p.x0 + p.x1) / 2.0f, 1.0f) << size << ": the slate beside the panel";
      EXPECT_NEAR(slate_y, (p.y0 + p.y1) / 2.0f, 1.0f) << size << ": the slate above or below the panel";
    }
    // The lane left of the items, close to them, from the first item's middle to the
    // last one's.
    ASSERT_FALSE(s.items.empty());
    const Box &first = s.items.front();
    const Box &last = s.items.back();
    EXPECT_LE(ox + lane_box.x1, first.x0) << size << ": the lane runs under the items";
    EXPECT_GE(ox + lane_box.x1, first.x0 - 60) << size << ": the lane far from the items";
    EXPECT_LE(oy + lane_box.y0, (first.y0 + first.y1) / 2) << size;
    EXPECT_GE(oy + lane_box.y1, (last.y0 + last.y1) / 2) << size;
    // Nothing that stands out within two pixels of a caption or a field.
    ASSERT_GT(s.controls.size(), 10u) << size;
    int under = 0;
    for (const auto &p : lane) {
      const int x = static_cast<int>(std::floor(ox)) + p[0];
      const int y = static_cast<int>(std::floor(oy)) + p[1];
      for (const Box &c : s.controls) {
        if (Box{c.x0 - 2, c.y0 - 2, c.x1 + 2, c.y1 + 2}.contains(x, y)) {
          under++;
          break;
        }
      }
    }
    EXPECT_EQ(under, 0) << size << ": pixels of the lane behind the account windows' captions and fields";
  }
}

namespace {

// The median luminance of the window's pixels in [x0, x1) x [y0, y1), skipping the
// rows in [skip0, skip1).
double median_luminance(const std::vector<unsigned char> &px, int w, int x0, int y0, int x1, int y1,
                        int skip0 = 0, int skip1 = 0) {
  std::vector<double> l;
  for (int y = y0; y < y1; y++) {
    if (y >= skip0 && y < skip1) continue;
    for (int x = x0; x < x1; x++) {
      const unsigned char *p = &px[(static_cast<size_t>(y) * w + x) * 3];
      const float rgb[3] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
      l.push_back(relative_luminance(rgb));
    }
  }
  if (l.empty()) return -1.0;
  std::nth_element(l.begin(), l.begin() + l.size() / 2, l.end());
  return l[l.size() / 2];
}

// Where the options' rows view draws its vertical bar, in window pixels: the column
// between its up and down buttons (the library's buttons are as high as the bar is
// wide).
struct BarPlace {
  int x0, x1, y0, y1;
};

BarPlace rows_bar_place() {
  KMScrollArea &view = window_of<::Setup>(SCREEN_OPTIONS)->rowsView();
  int x = 0;
  int y = 0;
  view.getAbsolutePosition(x, y);
  const int bar = static_cast<int>(view.getScrollbarWidth());
  return {x + view.getWidth() - bar, x + view.getWidth(), y + bar, y + view.getHeight() - bar};
}

// The rows of the bar's column whose middle pixel has the marker's colour.
std::vector<int> marker_rows(const std::vector<unsigned char> &px, int w, const BarPlace &b,
                             const gcn::Color &marker) {
  std::vector<int> rows;
  const int x = (b.x0 + b.x1) / 2;
  const int want[3] = {marker.r, marker.g, marker.b};
  for (int y = b.y0; y < b.y1; y++) {
    const unsigned char *p = &px[(static_cast<size_t>(y) * w + x) * 3];
    bool near = true;
    for (int c = 0; c < 3; c++) near = near && std::abs(p[c] - want[c]) <= 8;
    if (near) rows.push_back(y);
  }
  return rows;
}

// The options' rows bar as drawn now. The marker is one run of its colour where the
// widget places it for the scroll amount (its first and last row within a pixel),
// at the top of the track (top) or at its bottom. It reads as the bar's moving
// part: at 3:1 against the track and against the window's face beside the view (a
// strip left of the bar, under the rows' right end, where no row draws), and
// further from the face than the track is, so that the track's free part cannot
// pass for it.
void expect_rows_bar_reads(const char *when, bool top) {
  gui_manager()->getGui()->draw();
  const int w = width();
  const std::vector<unsigned char> px = read_window(w, height());
  KMScrollArea &view = window_of<::Setup>(SCREEN_OPTIONS)->rowsView();
  const BarPlace b = rows_bar_place();
  const std::vector<int> rows = marker_rows(px, w, b, view.getMarkerColor());
  ASSERT_FALSE(rows.empty()) << when << ": no marker";
  const int m0 = rows.front();
  const int m1 = rows.back() + 1;
  EXPECT_EQ(m1 - m0, static_cast<int>(rows.size())) << when << ": the marker in pieces";
  int vx = 0;
  int vy = 0;
  view.getAbsolutePosition(vx, vy);
  const gcn::Rectangle placed = view.verticalMarker();
  EXPECT_NEAR(m0, vy + placed.y, 1) << when << ": the marker's top where the widget places it";
  EXPECT_NEAR(m1, vy + placed.y + placed.height, 1) << when << ": the marker's bottom where the widget places it";
  const double track = median_luminance(px, w, b.x0 + 2, b.y0, b.x1 - 2, b.y1, m0 - 1, m1 + 1);
  const double marker = median_luminance(px, w, b.x0 + 3, m0 + 2, b.x1 - 3, m1 - 2);
  const double face = median_luminance(px, w, b.x0 - 8, b.y0, b.x0 - 2, b.y1);
  ASSERT_GE(marker, 0.0) << when;
  ASSERT_GE(face, 0.0) << when;
  EXPECT_GE(contrast_ratio(marker, face), 3.0) << when << ": the marker against the window";
  if (track >= 0.0) {
    EXPECT_GE(contrast_ratio(marker, track), 3.0) << when << ": the marker against the track";
    EXPECT_GT(contrast_ratio(marker, face), contrast_ratio(track, face))
        << when << ": the track's free part stands out from the window more than the marker";
  }
  if (top) {
    EXPECT_LE(m0, b.y0 + 2) << when << ": the marker at the top";
    EXPECT_LT(m1, b.y1 - 2) << when << ": the marker reaches the bottom with the rows at their top";
  } else {
    EXPECT_GE(m1, b.y1 - 2) << when << ": the marker at the bottom";
    EXPECT_GT(m0, b.y0 + 2) << when << ": the marker reaches the top with the rows at their end";
  }
}

}  // namespace

// At 960 x 540 the options window is no taller than the game's window: its rows
// stand in a view inside it, whose bar stands inside the window's frame, and its
// buttons stay in view below them. Advanced (clicked) shows every row, more than
// the view holds: the mouse wheel over the rows scrolls them as the bar does, down
// to the last row with the buttons where they were; the bar's marker reads as its
// moving part, at the top when it opens and at the bottom at the end.
TEST_F(LayoutMainLoopTest, TheOptionsRowsScrollInsideTheWindowAt960x540) {
  start_program(std::string(CONFIG) + "width \"960\"\nheight \"540\"\n");
  auto setup = [] { return window_of<::Setup>(SCREEN_OPTIONS); };
  auto view = [&] { return &setup()->rowsView(); };
  int ok_y = 0;
  script.stages = {escape_to_game()};
  script.stages.push_back(act_until(
      "the options", [] {
        for (int screen : {MAIN, SETUP, 12}) open_screen(screen);
      },
      [&] { return setup() && setup()->isOpen(); }));
  script.stages.push_back(act_until("Advanced clicked", [&] { click_centre(setup()->advancedButton()); },
                                    [&] { return setup()->isAdvancedView(); }));
  script.stages.push_back(check("the window within the game's window, the bar and buttons within it", [&] {
    ASSERT_EQ(width(), 960);
    ASSERT_EQ(height(), 540);
    int wx = 0;
    int wy = 0;
    setup()->window().getAbsolutePosition(wx, wy);
    EXPECT_LE(wy + setup()->window().getHeight(), height());
    EXPECT_GT(view()->getVerticalMaxScroll(), 0) << "every row fits: nothing to scroll at 960 x 540";
    const BarPlace b = rows_bar_place();
    EXPECT_GE(b.x0, wx);
    EXPECT_LE(b.x1, wx + setup()->window().getWidth());
    for (gcn::Widget *button : {static_cast<gcn::Widget *>(&setup()->okButton()),
                                static_cast<gcn::Widget *>(&setup()->cancelButton()),
                                static_cast<gcn::Widget *>(&setup()->advancedButton())}) {
      int x = 0;
      int y = 0;
      button->getAbsolutePosition(x, y);
      EXPECT_LE(y + button->getHeight(), wy + setup()->window().getHeight()) << "a button out of reach";
    }
    setup()->okButton().getAbsolutePosition(wx, ok_y);
  }));
  script.stages.push_back(check("at the top", [] { expect_rows_bar_reads("at the top", true); }));
  script.stages.push_back(act_until(
      "the wheel over the rows", [&] {
        const BarPlace b = rows_bar_place();
        push_motion(b.x0 - 40, (b.y0 + b.y1) / 2);
        push_wheel(-1);
      },
      [&] { return view()->getVerticalScrollAmount() > 0; }));
  script.stages.push_back(act_until(
      "the wheel down to the end", [&] { push_wheel(-1); },
      [&] { return view()->getVerticalScrollAmount() == view()->getVerticalMaxScroll(); }));
  script.stages.push_back(check("the last row shown, the buttons in place", [&] {
    gcn::Label *last = setup()->label(SETUP_SHOWN_ROWS - 1);
    int ly = 0;
    int lx = 0;
    last->getAbsolutePosition(lx, ly);
    int vx = 0;
    int vy = 0;
    view()->getAbsolutePosition(vx, vy);
    EXPECT_GE(ly, vy);
    EXPECT_LE(ly + last->getHeight(), vy + view()->getHeight());
    int x = 0;
    int y = 0;
    setup()->okButton().getAbsolutePosition(x, y);
    EXPECT_EQ(y, ok_y);
  }));
  script.stages.push_back(check("at the bottom", [] { expect_rows_bar_reads("at the bottom", false); }));
  script.stages.push_back(act_until("the wheel back up", [&] { push_wheel(1); },
                                    [&] { return view()->getVerticalScrollAmount() < view()->getVerticalMaxScroll(); }));
  run_script();
}

namespace {

// A key pressed and released within one frame, with the text it types in between,
// as SDL reports a quick press: the game acts on the release, after the text.
void push_typed_key(SDL_Keycode sym, const char *text) {
  SDL_Event e{};
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  push_text(text);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

Stage key_opens(const char *name, SDL_Keycode sym, const char *text, int screen) {
  return act_until(name, [=] { push_typed_key(sym, text); }, [=] { return current_screen() == screen; });
}

}  // namespace

// The key that opens a window types no text into it: F opens the replay saver with
// its name field empty (a name typed then arrives whole), "/" opens the chat line
// holding exactly the slash the game puts there, and T an empty one.
TEST_F(LayoutMainLoopTest, TheKeyThatOpensAWindowIsNoTextInIt) {
  start_program(CONFIG);
  auto save_field = [] { return &window_of<SaveReplay>(SCREEN_SAVE_REPLAY)->nameField(); };
  auto chat_field = [] { return &gui_manager()->windowAs<ChatInput>(SCREEN_CHAT_INPUT)->field(); };
  script.stages = {escape_to_game()};
  script.stages.push_back(key_opens("F", SDLK_f, "f", 6));
  script.stages.push_back({"a frame of the GUI", [](int f) { return f >= 1; }});
  script.stages.push_back(check("the name field is empty and has the keys", [&] {
    EXPECT_EQ(save_field()->getText(), "");
    EXPECT_TRUE(save_field()->isFocused());
  }));
  script.stages.push_back(type_text("a name typed", "kelm"));
  script.stages.push_back(check("arrives whole", [&] { EXPECT_EQ(save_field()->getText(), "kelm"); }));
  script.stages.push_back(escape_to("Escape", 0));
  script.stages.push_back(key_opens("/", SDLK_SLASH, "/", 28));
  script.stages.push_back({"a frame of the GUI", [](int f) { return f >= 1; }});
  script.stages.push_back(check("one slash", [&] { EXPECT_EQ(chat_field()->getText(), "/"); }));
  script.stages.push_back(act_until(
      "the line emptied and Escape", [&] {
        chat_field()->setText("");
        push_key(SDLK_ESCAPE);
      },
      [] { return current_screen() != SCREEN_CHAT_INPUT; }));
  script.stages.push_back(escape_to("back in the game", 0));
  script.stages.push_back(key_opens("T", SDLK_t, "t", 28));
  script.stages.push_back({"a frame of the GUI", [](int f) { return f >= 1; }});
  script.stages.push_back(check("no t", [&] { EXPECT_EQ(chat_field()->getText(), ""); }));
  run_script();
}

namespace {

// The field's pixels as drawn, then as a plain white field of its window's small
// font holding as many stars: the same, and its own font in password mode.
void expect_stars(TextInputField *f, const char *what) {
  f->setCaretPosition(0);
  int x = 0;
  int y = 0;
  f->getAbsolutePosition(x, y);
  gui_manager()->getGui()->draw();
  const std::vector<unsigned char> typed = read_rect(x, y, f->getWidth(), f->getHeight());
  const std::string text = f->getText();
  TrueTypeFont plain(1);
  plain.setColor(gcn::Color(255, 255, 255, 255));
  gcn::Font *own = f->getFont();
  f->setFont(&plain);
  f->setText(std::string(text.size(), '*'));
  f->setCaretPosition(0);
  gui_manager()->getGui()->draw();
  const std::vector<unsigned char> stars = read_rect(x, y, f->getWidth(), f->getHeight());
  f->setText(text);
  f->setFont(own);
  EXPECT_TRUE(typed == stars) << what << ": the password is not drawn as stars";
  auto *ttf = dynamic_cast<TrueTypeFont *>(own);
  ASSERT_NE(ttf, nullptr) << what;
  EXPECT_TRUE(ttf->isPassword()) << what;
}

}  // namespace

// Every password field draws stars: the register window's (typed into), the log-in
// window's (until "Show" is ticked) and the created room's.
TEST_F(LayoutMainLoopTest, EveryPasswordFieldDrawsStars) {
  start_program(CONFIG);
  auto field = [] { return &window_of<Register>(SCREEN_REGISTER)->passwordField(); };
  script.stages = {escape_to_game()};
  script.stages.push_back(act_until(
      "the register window", [] {
        for (int screen : {MAIN, SETUP, 29, 30}) open_screen(screen);
      },
      [] { return window_of<Register>(SCREEN_REGISTER) && window_of<Register>(SCREEN_REGISTER)->isOpen(); }));
  script.stages.push_back(act_until("a click in the password field", [&] { click_centre(*field()); },
                                    [&] { return field()->isFocused(); }));
  script.stages.push_back(act_until("a password typed", [] { push_text("ziz123"); },
                                    [&] { return field()->getText() == "ziz123"; }));
  script.stages.push_back(check("the register window's", [&] { expect_stars(field(), "register"); }));
  script.stages.push_back(act_until(
      "the log-in window", [] { screen_back(); },
      [] { return window_of<Login>(SCREEN_LOGIN) && window_of<Login>(SCREEN_LOGIN)->isOpen(); }));
  script.stages.push_back(check("the log-in window's", [] {
    TextInputField &f = window_of<Login>(SCREEN_LOGIN)->passwordField();
    f.setText("kelmko");
    expect_stars(&f, "log-in");
  }));
  script.stages.push_back(act_until(
      "the created room's", [] {
        close_back(29);
        gui_manager()->toggleDisplay(SCREEN_ROOM_BROWSER);
        open_screen(SCREEN_CREATE_ROOM);
        window_of<CreateRoom>(SCREEN_CREATE_ROOM)->action(gcn::ActionEvent(nullptr, "option"));
      },
      [] { return window_of<CreateRoom>(SCREEN_CREATE_ROOM)->field(ROW_PASSWORD).isVisible(); }));
  script.stages.push_back(check("drawn as stars", [] {
    TextInputField &f = window_of<CreateRoom>(SCREEN_CREATE_ROOM)->field(ROW_PASSWORD);
    f.setText("divir");
    expect_stars(&f, "create room");
  }));
  run_script();
}

namespace {

// How the glyph edges of text that changed a frame (with against without) stand
// out from what surrounds them: for each pixel of the text's ink (changed, and near
// the text's own colour) beside other pixels within two (past the glyph's blended
// fringe), its contrast against the one of those that stands out most from it (the
// background, or the text's outline); the median over the region's edge pixels.
double edge_contrast(const std::vector<unsigned char> &with_text, const std::vector<unsigned char> &ground,
                     int w, int x0, int y0, int x1, int y1, const float ink[3]) {
  auto at = [&](const std::vector<unsigned char> &px, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return std::array<float, 3>{px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f};
  };
  auto is_ink = [&](int x, int y) {
    const auto a = at(with_text, x, y);
    const auto b = at(ground, x, y);
    float diff = 0.0f;
    float off = 0.0f;
    for (int k = 0; k < 3; k++) {
      diff = std::max(diff, std::fabs(a[k] - b[k]));
      off = std::max(off, std::fabs(a[k] - ink[k]));
    }
    return diff > 0.15f && off < 0.3f;
  };
  std::vector<double> ratios;
  for (int y = y0 + 2; y < y1 - 2; y++) {
    for (int x = x0 + 2; x < x1 - 2; x++) {
      if (!is_ink(x, y)) continue;
      const double own = relative_luminance(at(with_text, x, y).data());
      double best = 0.0;
      bool edge = false;
      for (int dy = -2; dy <= 2; dy++) {
        for (int dx = -2; dx <= 2; dx++) {
          if (is_ink(x + dx, y + dy)) continue;
          edge = true;
          best = std::max(best, contrast_ratio(own, relative_luminance(at(with_text, x + dx, y + dy).data())));
        }
      }
      if (edge) ratios.push_back(best);
    }
  }
  if (ratios.size() < 20) return 0.0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

}  // namespace

// The HUD's fighter names and scores in the top corners (each fighter's own colour,
// kelm's dark red) stand on whatever the renderer draws there; with shaders on that
// is the sky. The edges of their glyphs reach 4.5:1 against what surrounds them.
TEST_F(LayoutMainLoopTest, TheHudReadsOverTheShaderRenderersSky) {
  start_program(std::string(CONFIG) + "shaders \"1\"\n");
  std::vector<unsigned char> with_text;
  script.stages = {escape_to_game()};
  script.stages.push_back({"a few frames of the game", [](int f) { return f >= 3; }});
  script.stages.push_back({"the HUD with and without its names and scores", [&](int f) {
                             const int w = width();
                             const int h = height();
                             if (f == 0) {
                               with_text = read_window(w, h);
                               if (!shots_folder().empty()) write_png(shots_folder() + "/hud_shaders.png", with_text, w, h);
                               set_option(OPTION_SCORE, 0);
                               set_option(OPTION_NAME, 0);
                               return false;
                             }
                             const std::vector<unsigned char> ground = read_window(w, h);
                             set_option(OPTION_SCORE, 1);
                             set_option(OPTION_NAME, 1);
                             // Fighter 0 on the right, fighter 1 on the left, each in
                             // its own colour.
                             for (int k = 0; k < 2; k++) {
                               const float *ink = get_colour(get_player(k)->colour_index);
                               const int x0 = k == 0 ? w - 160 : 0;
                               const double ratio = edge_contrast(with_text, ground, w, x0, 0, x0 + 160, 80, ink);
                               EXPECT_GE(ratio, 4.5) << "fighter " << k << "'s score and name against the sky";
                             }
                             return true;
                           }});
  run_script();
}
