#include "main_loop_script.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <list>
#include <memory>
#include <sstream>
#include <utility>

#include "app/client_main.h"
#include "app/driver.h"
#include "app/sdl_app.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/kmbutton.h"
#include "gui/kmlistbox.h"
#include "gui/list_models.h"
#include "gui/textinput/text_gui.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/main_menu.h"
#include "net/connection.h"
#include "net/endpoints.h"
#include "obj_model/model_loads.h"
#include "options/options.h"
#include "render/fighter_textures.h"
#include "render/facade.h"
#include "render/frame_clock.h"
#include "render/render.h"
#include "scene/camera.h"
#include "scene/screens.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "match/game_starts.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "support/pushed_events.h"

extern "C" {
#include <lua.h>
}

Script script;
int game_clock_ms;
int game_clock_step_ms = 16;

namespace {

int game_clock() { return game_clock_ms; }

void wrapped_display(int no_draw) {
  game_clock_ms += game_clock_step_ms;
  // Installed once, at the first frame: installing a filter discards the events
  // already queued.
  SDL_EventFilter filter = nullptr;
  void *data = nullptr;
  if (!SDL_GetEventFilter(&filter, &data)) SDL_SetEventFilter(drop_real_pointer_motion, nullptr);
  display_callback(no_draw);
  if (render_is_suppressed() || script.finished) return;
  if (script.current >= script.stages.size()) {
    script.finished = true;
    request_quit();
    return;
  }
  Stage &stage = script.stages[script.current];
  const auto now = std::chrono::steady_clock::now();
  if (script.frame == 0) script.began = now;
  if (stage.run(script.frame)) {
    script.current++;
    script.frame = 0;
    return;
  }
  if (++script.frame > STAGE_FRAME_LIMIT && now - script.began > std::chrono::seconds(STAGE_WALL_LIMIT_SECONDS)) {
    const GameState *g = get_game_state();
    ADD_FAILURE() << "stage \"" << stage.name << "\" did not finish: screen " << current_screen()
                  << ", turn lock " << g->game_paused << ", preview " << g->ghost_mode
                  << ", game over " << g->game_over
                  << ", replay mode " << get_local_state()->replay_mode << ", match frame "
                  << g->match_frame;
    script.finished = true;
    request_quit();
  }
}

// Motion the X server reports for the real pointer would pick elsewhere: only the
// pushed events count.
void drop_real_motion() {
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_MOUSEMOTION);
}

// The program's objects, as its start-up makes them.
void create_program(TempGameDir &dir, const std::string &config) {
  // The frames run on the test's own clock (frame_clock_source), so the fixed frame
  // rate's wait for the wall clock between them would only leave the processor idle;
  // a test of that wait names fixedframerate in its settings.
  std::string settings = config;
  if (settings.find("fixedframerate") == std::string::npos) {
    if (!settings.empty() && settings.back() != '\n') settings += '\n';
    settings += "fixedframerate \"0\"\n";
  }
  ASSERT_TRUE(dir.write_file("default.cfg", settings));
  destroy_world();  // the program starts without a world
  // Nor with a rule kept, as a new process: what the last test's player set for a
  // next game is no rule of this one's.
  memset(rule_keep_flags, 0, sizeof rule_keep_flags);
  memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
  set_local_rules_world("classic");
  testing::internal::CaptureStderr();
  create_global_objects();
  testing::internal::GetCapturedStderr();
  app_callbacks.display = wrapped_display;
  script = Script{};
}

}  // namespace

void menu_button_point(int display, int index, int *x, int *y) {
  auto *menu = gui_manager()->windowAs<MainMenu>(display);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isOpen());
  const gcn::Widget *b = menu->button(index);
  ASSERT_NE(b, nullptr);
  *x = menu->inner()->getX() + b->getX() + 40;
  *y = menu->inner()->getY() + b->getY() + b->getHeight() / 2;
}

Stage escape_to_game() {
  return {"escape closes the first screen", [](int f) {
            if (f == 0) {
              EXPECT_NE(current_screen(), SCREEN_GAME);
              push_key(SDLK_ESCAPE);
              return false;
            }
            return current_screen() == SCREEN_GAME;
          }};
}

Stage space_ends_demonstration() {
  return {"Space ends the demonstration", [](int f) {
            if (get_local_state()->replay_mode == 0) return true;
            if (f % 10 == 0) push_key(SDLK_SPACE);
            return false;
          }};
}

bool all_joints_hold(int fighter) {
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (get_joint_state(fighter, j) != MOTOR_HOLD) return false;
  }
  return true;
}

namespace {

// How long a stage that finds a folder or a tree pending lets the workers beside
// the frames have the core before its frame goes on.
constexpr int BESIDE_FRAMES_TURN_MS = 250;

// The part whose model waits for its folder, or the slot whose tree is built: -1
// for none, 0 for a folder, 1 for a tree (its slot in *slot).
int pending_work(int *slot) {
  for (int f = 0; f < 2; f++)
    for (int b = 0; b < NUM_BODIES; b++)
      if (render_custom_object_pending(f, b)) return 0;
  // The trees the renderer builds beside the frames over the models put on.
  if (active_renderer)
    for (int f = 0; f < RENDER_FIGHTERS; f++)
      for (int b = 0; b < RENDER_BODY_PARTS; b++)
        if (!active_renderer->model_fills.wait(Render::fill_slot(f, b), 0)) {
          *slot = Render::fill_slot(f, b);
          return 1;
        }
  return -1;
}

}  // namespace

bool folders_pending() {
  int slot = 0;
  const int pending = pending_work(&slot);
  if (pending < 0) return false;
  // The reader and the trees' builder run niced: beside a main loop drawing as fast
  // as the software renderer goes, on a busy core, they got a sliver of it, and a
  // stage waiting for them drew hundreds of frames no test looks at (three fifths
  // of a ten-game test's CPU). A short wait for them gives them the core; what the
  // stage sees changes in nothing but how many frames pass until it is done (the
  // game's own frames never wait for them, and the tests that show so count frames
  // while a folder is held or paused, which no wait here ends).
  if (pending == 0)
    wait_model_folders(BESIDE_FRAMES_TURN_MS);
  else
    active_renderer->model_fills.wait(slot, BESIDE_FRAMES_TURN_MS);
  return pending_work(&slot) >= 0;
}

bool turn_running() {
  const GameState *g = get_game_state();
  return g->game_paused == 0 && g->ghost_mode == 0;
}

Stage hold_every_joint(const char *name) {
  return {name, [](int f) {
            if (all_joints_hold(0)) return true;
            if (f % 2 == 0) push_key(SDLK_c);
            return false;
          }};
}

Stage connect_to_room(const char *name, std::string address) {
  return {name, [address = std::move(address)](int) {
            ServerConnection *connection = get_server_connection();
            EXPECT_NE(connection, nullptr);
            if (!connection) return true;
            EXPECT_EQ(connection->connect(address.c_str(), GAME_SERVER_CONNECT_TIMEOUT), 0)
                << connection->error_text();
            start_online_game();
            EXPECT_EQ(get_local_state()->game_type, 1) << "online";
            return true;
          }};
}

Stage type_line(const char *name, const char *line, std::function<bool()> done, std::function<void()> with_send) {
  auto step = std::make_shared<int>(0);
  return {name, [line, done, with_send, step](int) {
            ChatInput *strip = gui_manager()->windowAs<ChatInput>(SCREEN_CHAT_INPUT);
            switch (*step) {
              case 0:
                push_key(SDLK_RETURN);
                ++*step;
                return false;
              case 1:
                if (!strip->isInputFocused()) return false;
                push_text(line);
                ++*step;
                return false;
              case 2:
                if (strip->field().getText() != line) return false;
                push_key(SDLK_RETURN);
                if (with_send) with_send();
                ++*step;
                return false;
              default:
                return done();
            }
          }};
}

double lua_number(const char *name) {
  lua_State *L = get_lua_host()->state;
  lua_getglobal(L, name);
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

Stage escape_to(const char *name, int screen_after) {
  return {name, [=](int f) {
            if (f == 0) {
              push_key(SDLK_ESCAPE);
              return false;
            }
            return current_screen() == screen_after;
          }};
}

Stage click_button_until(const char *name, int display, int index, std::function<bool()> done) {
  return {name, [=](int f) {
            if (f == 0) {
              int x = 0;
              int y = 0;
              menu_button_point(display, index, &x, &y);
              push_click(x, y);
              return false;
            }
            return done();
          }};
}

Stage click_button(const char *name, int display, int index, int screen_after) {
  return click_button_until(name, display, index,
                            [=] { return current_screen() == screen_after; });
}

std::vector<Stage> through_setup_menu(int item, int screen) {
  return {escape_to("Escape opens the main menu", 16), click_button("Setup", 16, 4, 17),
          click_button("the setup menu's item", 17, item, screen)};
}

std::vector<unsigned char> read_rect(int x, int y, int w, int h) {
  int dw = 0;
  int dh = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &dw, &dh);
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, dh - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  // GL's rows run from the bottom up.
  std::vector<unsigned char> rows(px.size());
  const size_t row = static_cast<size_t>(w) * 3;
  for (int j = 0; j < h; j++) std::copy_n(px.data() + (h - 1 - j) * row, row, rows.data() + j * row);
  return rows;
}

int green_pixels() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  const std::vector<unsigned char> all = read_rect(0, 0, w, h);
  int green = 0;
  for (size_t i = 0; i + 2 < all.size(); i += 3) green += all[i + 1] > 2 * all[i] + 20 && all[i + 1] > 2 * all[i + 2] + 20;
  return green;
}

int gui_changed_pixels(int x, int y, int w, int h) {
  const std::vector<unsigned char> scene = read_rect(x, y, w, h);
  gui_manager()->getGui()->draw();
  const std::vector<unsigned char> with_gui = read_rect(x, y, w, h);
  int changed = 0;
  for (size_t i = 0; i < scene.size(); i += 3) {
    int d = 0;
    for (size_t c = 0; c < 3; c++) d = std::max(d, std::abs(scene[i + c] - with_gui[i + c]));
    changed += d > 24 ? 1 : 0;
  }
  return changed;
}

double mean_difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) sum += std::abs(a[i] - b[i]);
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

void push_key(SDL_Keycode sym, int mod) {
  SDL_Event e{};
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = static_cast<Uint16>(mod);
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

void push_click(int x, int y) {
  push_motion(x, y);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

void push_wheel(int dy) {
  drop_real_motion();
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = dy;
  SDL_PushEvent(&e);
}

void push_motion(int x, int y) {
  drop_real_motion();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// An event holds at most 31 bytes of text: a longer text goes as several events,
// each cut at a whole character, as SDL itself delivers long input.
void push_text(const char *utf8) {
  const size_t room = sizeof(SDL_TextInputEvent::text) - 1;
  size_t left = strlen(utf8);
  while (left > 0) {
    size_t n = left < room ? left : room;
    while (n < left && n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) n--;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    memcpy(e.text.text, utf8, n);
    SDL_PushEvent(&e);
    utf8 += n;
    left -= n;
  }
}

void push_text_editing(const char *utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
  e.edit.length = static_cast<Sint32>(strlen(utf8));
  SDL_PushEvent(&e);
}

void MainLoopTest::start_program(const std::string &config) {
  create_program(dir_, config);
  game_clock_ms = 1000;
  game_clock_step_ms = 16;
  frame_clock_source = game_clock;
}

void MainLoopTest::restart_program(const std::string &config) {
  destroy_global_objects();
  reset_window_test_options();
  create_program(dir_, config);
}

void MainLoopTest::run_script() {
  testing::internal::CaptureStderr();
  close_left_window();
  start_main_loop(0, nullptr, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT),
                  &app_callbacks);
  program_stderr_ = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(script.finished);
  EXPECT_EQ(script.current, script.stages.size()) << "stopped at stage " << script.current;
}

void MainLoopTest::TearDown() {
  frame_clock_source = nullptr;
  SDL_SetEventFilter(nullptr, nullptr);
  destroy_global_objects();
  set_current_screen(SCREEN_GAME);
  // The next test's program starts from the camera of a program just loaded, as a
  // new process would: a test that ends inside a scene with a camera of its own
  // (the shop's side view) must not hand that view on.
  reset_camera_state();
  script = Script{};
  WindowTest::TearDown();
}

void OnlineMainLoopTest::SetUp() {
  MainLoopTest::SetUp();
  for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  saved_config_ = *net_online_config();
}

void OnlineMainLoopTest::TearDown() {
  MainLoopTest::TearDown();
  net_set_online_config(&saved_config_);
}

std::string lines_without_pings(const std::string &transcript) {
  std::istringstream in(transcript);
  std::string kept;
  std::string line;
  while (std::getline(in, line)) {
    if (line != "PING") kept += line + "\n";
  }
  return kept;
}

DisplayWindow *gui_display_window(int display) {
  GuiManager *gui = gui_manager();
  return gui ? gui->window(display) : nullptr;
}

namespace {
// The library keeps a container's children to itself.
struct ChildList : gcn::BasicContainer {
  static const std::list<gcn::Widget *> &of(const gcn::BasicContainer &c) { return c.*(&ChildList::mWidgets); }
};
}  // namespace

std::vector<gcn::Widget *> top_roots() {
  GuiManager *gui = gui_manager();
  if (!gui || !gui->getTop()) return {};
  const std::list<gcn::Widget *> &children = ChildList::of(*gui->getTop());
  return {children.begin(), children.end()};
}

void select_named(KMListBox &list, FileListModel &model, const std::string &name) {
  for (int i = 0; i < model.getNumberOfElements(); i++) {
    if (model.getElementAt(i) == name) list.setSelected(i);
  }
}

void click_widget(const gcn::Widget &w, int dx, int dy) {
  int x = 0;
  int y = 0;
  w.getAbsolutePosition(x, y);
  push_click(x + dx, y + dy);
}

void click_centre(const gcn::Widget &w) { click_widget(w, w.getWidth() / 2, w.getHeight() / 2); }

Stage act_until(const char *name, std::function<void()> act, std::function<bool()> done) {
  return {name, [=](int f) {
            if (f == 0) {
              act();
              return false;
            }
            return done();
          }};
}

Stage check(const char *name, std::function<void()> body) {
  return {name, [=](int) {
            body();
            return true;
          }};
}

Stage type_text(const char *name, std::string text) {
  return {name, [=](int f) {
            const size_t i = static_cast<size_t>(f / 2);
            if (i >= text.size()) return true;
            SDL_Event e{};
            e.key.keysym.sym = static_cast<SDL_Keycode>(static_cast<unsigned char>(text[i]) | 0x20);
            e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
            e.type = f % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
            SDL_PushEvent(&e);
            if (f % 2 == 0) push_text(text.substr(i, 1).c_str());
            return false;
          }};
}
