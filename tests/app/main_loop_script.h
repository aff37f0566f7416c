// A game played through the real main loop under the X display: the program's own
// objects and callbacks, with the display callback wrapped so that between frames
// the test pushes real SDL events (keys, clicks, the wheel) and reads the game's
// state. A script's stages run in order, one call a drawn frame; each waits for its
// effect. The game's clock is the test's: it moves 16 ms on each display pass; the
// network's clock is the test's too, and stands still unless a test moves it.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "gui/windows/display_window.h"
#include "net/connection.h"
#include "support/connects.h"
#include "window_test_env.h"

namespace gcn {
class Widget;
}
class FileListModel;
class KMListBox;

// A stage that has not finished fails once it has run this many frames and this
// long on the wall clock, both. The frames bound what the game does by itself; the
// time bounds what a stage waits for outside the frames (a fake peer's reply, a
// download, the server list's worker), which a busy machine may delay however fast
// the frames go. Neither is reached by a stage that is only slow.
constexpr int STAGE_FRAME_LIMIT = 600;  // 20 s at the default 30 frames a second
constexpr int STAGE_WALL_LIMIT_SECONDS = 90;

struct Stage {
  const char *name;
  // Called once a drawn frame with the frames since the stage began (0 first);
  // true when the stage is done.
  std::function<bool(int frame)> run;
};

struct Script {
  std::vector<Stage> stages;
  size_t current = 0;
  int frame = 0;
  bool finished = false;
  // When the current stage began, on the wall clock (its first frame).
  std::chrono::steady_clock::time_point began{};
};
extern Script script;

// The game's clock in the test (frame_clock_source): the timers of the game (the
// space key's block among them), the frame timer and the animations it steps run by
// the frame count, the same on an idle machine and on a loaded one.
extern int game_clock_ms;
// How far the clock moves on each display pass: 16 ms unless a test, whose timers
// would otherwise take hundreds of frames (an online room's reaction deadlines),
// lets its game time run faster. start_program puts it back to 16.
extern int game_clock_step_ms;

// The first stage of every game played here: Escape closes the start-up screen and
// the game is on screen 0.
Stage escape_to_game();

// A stage that presses Space until the start-up demonstration gives way to a new
// local game, in planning.
Stage space_ends_demonstration();
// A stage that presses Escape and waits for the screen it leads to.
Stage escape_to(const char *name, int screen_after);
// Escape, Setup, then the setup menu's item, waiting for the screen it opens.
std::vector<Stage> through_setup_menu(int item, int screen);
// The window point of a menu button's caption: button index of the menu shown as
// display.
void menu_button_point(int display, int index, int *x, int *y);
// A stage that clicks button index of the menu shown as display, then waits until
// done() is true (called once a frame from the next frame on).
Stage click_button_until(const char *name, int display, int index, std::function<bool()> done);
// The same, waiting for the screen the button opens.
Stage click_button(const char *name, int display, int index, int screen_after);

// True when every joint of fighter holds.
bool all_joints_hold(int fighter);
// A turn is planned while the game is frozen or the preview of the coming turn
// plays; it runs when neither holds.
bool turn_running();
// True while a part of fighter 0 or 1 waits for its folder's model, read beside the
// frames (render_custom_object_pending), or a model put on waits for the tree its
// fill is counted over (Render::model_fills): a stage that looks at a player's
// models after a game starts waits until this is false, never for a count of
// frames.
bool folders_pending();
// A stage that presses 'c' every other frame until every joint of fighter 0 holds.
Stage hold_every_joint(const char *name);
// A stage that types a line into the chat strip as a player does: Return opens the
// strip; once its field has the keys the line is typed, and once the field shows it
// Return sends it; done() then says when it took effect. with_send, when given,
// pushes its events right behind the Return that sends the line, so that the main
// loop takes both in one frame (a burst of a player's keys on a slow frame).
Stage type_line(const char *name, const char *line, std::function<bool()> done,
                std::function<void()> with_send = nullptr);
// The number in a global of the game's Lua state (0 when it is not a number).
double lua_number(const char *name);
// A stage that connects the game-server connection to a room at address ("host:port"
// of a loopback fake) and starts an online game, as joining a room does.
Stage connect_to_room(const char *name, std::string address);

// The window's pixels in the rectangle (x, y down), row by row from the top, RGB,
// read from the frame being drawn (a stage runs after the scene and the HUD, before
// the GUI and the frame's presentation).
std::vector<unsigned char> read_rect(int x, int y, int w, int h);
// The window's plainly green pixels in the frame being drawn (green more than twice
// red and blue).
int green_pixels();
// How many pixels of the rectangle the GUI changes when it is drawn over the scene
// of the frame being drawn.
int gui_changed_pixels(int x, int y, int w, int h);
// The mean difference of two pictures' bytes, over the shorter one.
double mean_difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b);

// A key press and its release.
void push_key(SDL_Keycode sym, int mod = 0);
// A left click at window point (x, y): the pointer moves there first.
void push_click(int x, int y);
void push_wheel(int dy);
// The pointer moved to window point (x, y).
void push_motion(int x, int y);
// Text committed by the keyboard or an input method (at most 31 bytes of UTF-8),
// and a composition still in progress, which commits nothing.
void push_text(const char *utf8);
void push_text_editing(const char *utf8);

// ---- the GUI's windows ----

// The window of a display in the running GUI; null without a GUI.
DisplayWindow *gui_display_window(int display);
// The window of a display as its class; null without a GUI or for another class.
template <class W>
W *window_of(int display) {
  return dynamic_cast<W *>(gui_display_window(display));
}
// The widgets the displays added to the running GUI's top container, in the order
// they are drawn (the last on top); empty without a GUI.
std::vector<gcn::Widget *> top_roots();
// Selects the row of a file browser's list that shows name; none when no row does.
void select_named(KMListBox &list, FileListModel &model, const std::string &name);
// A left click on a widget, dx and dy inside it; at its middle.
void click_widget(const gcn::Widget &w, int dx, int dy);
void click_centre(const gcn::Widget &w);
// A stage that acts in its first frame and then waits for done.
Stage act_until(const char *name, std::function<void()> act, std::function<bool()> done);
// A stage that checks once.
Stage check(const char *name, std::function<void()> body);
// A stage that types text as a player does, one letter per two frames: the key's
// press with the text it commits, then its release in the next frame.
Stage type_text(const char *name, std::string text);

// The plain start most main-loop tests take: an 800 x 600 window, the fixed-function
// renderer, no autosave (a test appends what else it sets).
constexpr char PLAIN_START_CONFIG[] = "width \"800\"\nheight \"600\"\nshaders \"0\"\nautosave \"0\"\n";

// The program started from a default.cfg holding config, in the temporary game
// directory, with the wrapped display callback and the test's clock; shut down
// after each test.
class MainLoopTest : public WindowTest {
 protected:
  void start_program(const std::string &config);
  // Shuts the program down and starts it again from another configuration, as a
  // player who edited default.cfg between two runs.
  void restart_program(const std::string &config);
  // Runs the main loop until the script is done or a stage runs out of frames.
  void run_script();
  void TearDown() override;

  // What the program wrote on standard error during the last run_script.
  std::string program_stderr_;
  // The network's clock stands still unless the test moves it: no limit of the
  // network's (a connect, a lobby's answer, a request's whole time) runs out while
  // the frames wait for a fake peer that a busy machine keeps waiting. A test of
  // such a limit moves it (TestNetClock::now_ms), or makes a TestNetClock of its own.
  TestNetClock net_clock_;
};

// ---- online games ----

// A main-loop test against the loopback fakes of tests/fakes: no proxy stands
// between the game and them (libcurl takes one from the environment), and the
// online configuration a test changes is put back after it. The derived fixture
// starts the program.
class OnlineMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  OnlineConfig saved_config_{};
};

// A fake's transcript without its "PING" lines, which go out on the game clock
// between any two others; every line kept ends with its line feed.
std::string lines_without_pings(const std::string &transcript);

// How many times part stands in text (overlapping ones counted).
inline size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}
