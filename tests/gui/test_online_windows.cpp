// The online windows over a real GUI manager in a window (Xvfb), driven by SDL
// events through the GUI's input: the room browser over a server list filled from
// list-server lines, its busy lock and its join through the loopback lobby fake; the
// log-in window against the loopback web service and the game-server link; the
// sign-up window; the create-room window's belts and the setting lines that reach
// the lobby fake; the buddy list with its presence and its file.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL_ttf.h>

#include "script/url_opener.h"
#include "../app/window_test_env.h"
#include "render/fonts.h"
#include "app/window.h"
#include "cosmetics/belts.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/windows/buddy_list.h"
#include "gui/windows/create_room.h"
#include "gui/windows/login.h"
#include "gui/windows/multiplayer.h"
#include "gui/windows/register.h"
#include "gui_events.h"
#include "net/account.h"
#include "net/buddies.h"
#include "net/connection.h"
#include "net/login.h"
#include "net/md5.h"
#include "net/server_list.h"
#include "net/services.h"
#include "net/signup.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/render.h"
#include "scene/camera.h"
#include "scene/screens.h"
#include "script/script.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "support/chat_watch.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hook_tables.h"
#include "support/test_env.h"
#include "support/game_server_link.h"
#include "support/hang_limit.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_online_windows {

namespace {

// The account windows' requests run beside the frames: their end, as the GUI
// manager's frames would hand it over. Each poll waits for the request's sockets;
// the limit only catches a request that never ends.
void finish_request(const std::function<bool()> &poll) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (poll() && std::chrono::steady_clock::now() < limit) {
  }
}
void finish_login(Login *w) {
  finish_request([w] { return w->pollLogin(100); });
}
void finish_signup(Register *w) {
  finish_request([w] { return w->pollCreation(100); });
}

GuiManager *test_gui;
std::vector<std::string> chat;
std::vector<std::string> opened_urls;

// Three rooms as a list server sends them: "kelmdojo" with a password, an entry fee
// of 5 and a tournament, 3 players; "zizpit" with every number 0; "divirhall" with 6
// players and buddies-free. Mods in their NEWGAME lines.
const char kThreeRooms[] =
    "KELMORAD 0;\n"
    "SERVER 0;127.0.0.1:20001 kelmdojo\n"
    "NEWGAME 0;60 10 15 0 0 2 100 0 0 kelmko.kmm 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 0 0 -9.8 0 0 0 0 8\n"
    "INFO 3;8 1 0 0 1 0 0 5 0\n"
    "CLIENTS 0;kelm\tziz\tkelmko\n"
    "KELMORAD 0;\n"
    "SERVER 0;127.0.0.1:20002 zizpit\n"
    "NEWGAME 0;60 10 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 0 0 -9.8 0 0 0 0 8\n"
    "INFO 0;0 0 0 0 0 0 0 0 0\n"
    "KELMORAD 0;\n"
    "SERVER 0;127.0.0.1:20003 divirhall\n"
    "NEWGAME 0;60 10 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 0 0 -9.8 0 0 0 0 8\n"
    "INFO 6;8 0 0 0 0 0 0 0 0\n"
    "CLIENTS 0;[TEAM]Divir\tdivirko\n";

class OnlineWindowsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The sign-up ends in the tutorial, which starts a game: the world and records
    // start as the game's own start-up leaves them, whatever an earlier test did.
    reset_simulation();
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    kept_.keep(chat_events, net_events, file_notice_hook);
    kept_stand_in_ = url_opener_stand_in;
    saved_browser_ = global_objects[SLOT_SERVER_BROWSER];
    // The game's fonts, so that rows have their height and texts their pixels.
    renderer_opens_fonts(true);
    watch_chat([](const char *text, int) { chat.emplace_back(text); });
    url_opener_stand_in = [](const char *url) {
      opened_urls.emplace_back(url);
      return 0;
    };
    set_current_screen(SCREEN_GAME);
    chat.clear();
    opened_urls.clear();
    set_login_user("");
    set_login_password("");
    clear_buddies();
    // The room browser and the buddy list need a logged-in account.
    login_set_stored();
    get_local_state()->game_type = 0;
    get_local_state()->num_bouts = 0;
    browser_ = std::make_unique<ServerBrowser>();
    browser_->register_handlers();
    global_objects[SLOT_SERVER_BROWSER] = browser_.get();
    open_gui(800, 600);
  }
  void TearDown() override {
    set_current_screen(SCREEN_GAME);
    game_input_enabled = 1;
    close_gui();
    global_objects[SLOT_SERVER_BROWSER] = saved_browser_;
    browser_.reset();
    clear_buddies();
    forget_login();
    set_login_user("");
    set_login_password("");
    get_local_state()->game_type = 0;
    net_set_online_config(nullptr);
    url_opener_stand_in = kept_stand_in_;
    kept_.restore();
    renderer_opens_fonts(false);
    TTF_Quit();
    WindowTest::TearDown();
  }

  void open_gui(int w, int h) {
    set_option(OPTION_WIDTH, w);
    set_option(OPTION_HEIGHT, h);
    open_shared_window(w, h);
    create_renderer();
    render_init_gl();
    test_gui = createGui();
    ASSERT_NE(test_gui, nullptr);
    set_gui_manager(test_gui);
  }
  void close_gui() {
    destroyGui(test_gui);
    test_gui = nullptr;
    destroy_renderer();
  }

  void load_rooms(const std::string &lines) {
    ASSERT_TRUE(dir_.write_file("rooms.txt", lines));
    ASSERT_EQ(browser_->load_file("rooms.txt"), 0);
  }

  Multiplayer *browser_window() { return test_gui->windowAs<Multiplayer>(SCREEN_ROOM_BROWSER); }
  Login *login_window() { return test_gui->windowAs<Login>(SCREEN_LOGIN); }
  Register *register_window() { return test_gui->windowAs<Register>(SCREEN_REGISTER); }
  CreateRoom *create_window_of_gui() { return test_gui->windowAs<CreateRoom>(SCREEN_CREATE_ROOM); }
  BuddyList *buddy_window() { return test_gui->windowAs<BuddyList>(SCREEN_BUDDIES); }

  // One GUI frame over the events.
  void run(const std::vector<SDL_Event> &events = {}) {
    for (const SDL_Event &e : events) pushGuiEvent(test_gui, &e);
    guiFrame(test_gui);
  }
  void click_at(int x, int y) {
    run({motion_event(x, y), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y),
         button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y)});
  }
  // A click at (dx, dy) of the widget; its middle by default.
  void click(const gcn::Widget &w, int dx = -1, int dy = -1) {
    int x = 0, y = 0;
    w.getAbsolutePosition(x, y);
    click_at(x + (dx < 0 ? w.getWidth() / 2 : dx), y + (dy < 0 ? w.getHeight() / 2 : dy));
  }
  // Focuses a field with a click and types the text into it.
  void type_into(gcn::Widget &field, const std::string &text) {
    click(field);
    for (size_t i = 0; i < text.size(); i += 30) run({text_event(text.substr(i, 30))});
  }
  // The frame drawn on a cleared window, read back (RGB rows from the bottom).
  std::vector<unsigned char> draw_and_read(int x, int y, int w, int h) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    guiFrame(test_gui);
    std::vector<unsigned char> pixels(static_cast<size_t>(w * h * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, option_value(OPTION_HEIGHT) - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The rooms of the order model, row by row.
  std::vector<std::string> rows() {
    Multiplayer *m = browser_window();
    std::vector<std::string> names;
    const int n = m->orderModel().getNumberOfElements();
    auto rec = std::make_unique<ServerListRecord>();
    for (int i = 0; i < n; i++) {
      names.push_back(room_record_for_row(&m->orderModel(), i, rec.get()) ? rec->room_name : "?");
    }
    return names;
  }
  // Points the lobby endpoints at a fake: the three named ones never resolve, the
  // fixed address is the fake's.
  void point_lobby_at(FakeGameServer &lobby, const char *ip) {
    OnlineConfig config = *net_online_config();
    snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");
    snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", ip);
    config.lobby_port = lobby.port();
    net_set_online_config(&config);
  }
  void point_web_at(FakeGameServer &web) {
    OnlineConfig config = *net_online_config();
    const std::string host = "127.0.0.1:" + std::to_string(web.port());
    snprintf(config.web_host, sizeof config.web_host, "%s", host.c_str());
    snprintf(config.forum_host, sizeof config.forum_host, "%s", host.c_str());
    net_set_online_config(&config);
  }

  // The network's clock stands still: no limit of a request or a join runs out
  // while a busy machine keeps the fake peer waiting.
  TestNetClock net_clock_;
  HookTables kept_;
  int (*kept_stand_in_)(const char *) = nullptr;  // the link opener's stand-in before the test's
  void *saved_browser_ = nullptr;
  std::unique_ptr<ServerBrowser> browser_;
};

// ---- room browser ----

TEST(RoomFacts, TheTextHoldsThePiecesOfTheNumbersAboveZeroInOrderAndIsCutToItsBuffer) {
  auto room = std::make_unique<ServerListRecord>();
  std::memset(room.get(), 0, sizeof *room);
  snprintf(room->room_name, sizeof room->room_name, "kelmdojo");
  char facts[ROOM_FACTS_SIZE];
  format_room_facts(*room, facts, sizeof facts);
  EXPECT_STREQ(facts, "kelmdojo\n") << "no mod, every number 0";

  snprintf(room->rules.mod, sizeof room->rules.mod, "kelmko.kmm");
  room->tournament = 1;
  room->password = 2;
  room->entry_fee = 5;
  room->total_bets = 70;
  room->min_bet = 3;
  room->buddies = 2;
  format_room_facts(*room, facts, sizeof facts);
  EXPECT_STREQ(facts,
               "kelmdojo\nkelmko.kmm\nTournament in Progress\nPassword Needed\nEntry Fee: 5\n"
               "Total Kc Betted: 70\nMinimum Bet: 3\nBuddies Inside: 2\n");
  room->entry_fee = -4;  // not above 0
  room->total_bets = 0;
  format_room_facts(*room, facts, sizeof facts);
  EXPECT_STREQ(facts, "kelmdojo\nkelmko.kmm\nTournament in Progress\nPassword Needed\nMinimum Bet: 3\n"
                      "Buddies Inside: 2\n");

  // Capacity: a full-length name with control characters, and buffers one below,
  // exactly at and one above the text.
  memset(room->room_name, 'r', sizeof room->room_name - 1);
  room->room_name[3] = '\x01';
  room->room_name[sizeof room->room_name - 1] = '\0';
  std::string whole(ROOM_FACTS_SIZE, '\0');
  format_room_facts(*room, whole.data(), ROOM_FACTS_SIZE);
  whole.resize(strlen(whole.c_str()));
  for (int size : {static_cast<int>(whole.size()), static_cast<int>(whole.size()) + 1,
                   static_cast<int>(whole.size()) + 2, 12}) {
    std::vector<char> out(static_cast<size_t>(size) + 8, '#');
    format_room_facts(*room, out.data(), size);
    EXPECT_EQ(std::string(out.data()), whole.substr(0, static_cast<size_t>(size - 1))) << size;
    EXPECT_EQ(out[static_cast<size_t>(size)], '#') << "nothing written past the buffer, " << size;
  }
}

// Rows, facts, the column sort and the belt restriction over three rooms.
TEST_F(OnlineWindowsTest, RoomsShowTheirFactsSortByColumnAndTheBeltBoxResetsTheSort) {
  load_rooms(kThreeRooms);
  add_buddy("divir", -1, -1, 0, 0);
  load_rooms(kThreeRooms);  // again, with the buddy listed
  open_screen(SCREEN_ROOM_BROWSER);
  Multiplayer *m = browser_window();
  ASSERT_TRUE(m->isOpen());
  EXPECT_TRUE(m->beltFilter().isSelected());
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"kelmdojo", "zizpit", "divirhall"}));
  const std::string facts[3] = {
      "kelmdojo\nkelmko.kmm\nTournament in Progress\nPassword Needed\nEntry Fee: 5\n",
      "zizpit\nclassic\n",
      "divirhall\nclassic\nBuddies Inside: 1\n",
  };
  const int row_height = static_cast<int>(m->roomList().getRowHeight());
  for (int i = 0; i < 3; i++) {
    click(m->roomList(), 20, i * row_height + row_height / 2);
    EXPECT_EQ(m->roomList().getSelected(), i);
    run();  // the facts follow the selection at the next frame
    EXPECT_EQ(m->infoBox().getText(), facts[i]) << i;
  }
  // The players of the selected room (the third).
  EXPECT_EQ(m->playerList().getListModel()->getNumberOfElements(), 2);
  EXPECT_EQ(m->playerList().getListModel()->getElementAt(0), "[TEAM]Divir");

  click(*m->button("Players"));
  run();
  const std::vector<std::string> first = rows();
  click(*m->button("Players"));
  run();
  std::vector<std::string> second = rows();
  std::reverse(second.begin(), second.end());
  EXPECT_EQ(first, second) << "Players twice reverses the order";
  EXPECT_NE(first, (std::vector<std::string>{"kelmdojo", "zizpit", "divirhall"}));

  for (bool ticked : {false, true}) {
    click(m->beltFilter());
    EXPECT_EQ(m->beltFilter().isSelected(), ticked);
    const ServerListSort sort = browser_->sort_setting();
    EXPECT_EQ(sort.column, 0);
    EXPECT_EQ(sort.descending, 0);
  }
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"kelmdojo", "zizpit", "divirhall"}));
}

// While the worker holds the order after a re-sort, the rows keep their previous
// order, and a double click on the second row joins the room that row shows.
TEST_F(OnlineWindowsTest, ABusyOrderKeepsThePreviousRowsAndADoubleClickJoinsTheRoomShown) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.1"});
  ASSERT_TRUE(lobby.start_script("join zizpit\nhold\n")) << lobby.errors();
  point_lobby_at(lobby, "127.0.36.1");
  GameServerLink link;
  load_rooms(kThreeRooms);
  open_screen(SCREEN_ROOM_BROWSER);
  Multiplayer *m = browser_window();
  run();
  ASSERT_EQ(rows(), (std::vector<std::string>{"kelmdojo", "zizpit", "divirhall"}));

  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  browser_->toggle_sort_column(4);  // by room name, descending: the order changes
  std::thread worker([&] {
    std::unique_lock<std::mutex> order = browser_->hold_order();
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [&] { return held; }));
  }
  for (int frame = 0; frame < 5; frame++) {
    run();
    EXPECT_EQ(rows(), (std::vector<std::string>{"kelmdojo", "zizpit", "divirhall"})) << frame;
  }
  const int row_height = static_cast<int>(m->roomList().getRowHeight());
  click(m->roomList(), 20, row_height + row_height / 2);
  run();
  EXPECT_EQ(m->infoBox().getText(), "zizpit\nclassic\n");
  click(m->roomList(), 20, row_height + row_height / 2);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  worker.join();
  EXPECT_FALSE(m->isOpen()) << "a double click leaves the browser";
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  ASSERT_TRUE(finish_connects());  // the join runs beside the frames
  EXPECT_STREQ(net_lobby_room(), "zizpit");
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"zizpit", "kelmdojo", "divirhall"}))
      << "the new order once the worker lets go";
  get_server_connection()->close();
  EXPECT_EQ(lobby.stop(), "join zizpit\nQUIT\n");
}

// A single click selects and joins nothing; Connect without rooms joins nothing.
TEST_F(OnlineWindowsTest, ASingleClickOnlySelectsAndCreateOpensTheCreateRoomWindow) {
  load_rooms(kThreeRooms);
  open_screen(SCREEN_ROOM_BROWSER);
  Multiplayer *m = browser_window();
  run();
  click(m->roomList(), 20, 3);
  EXPECT_TRUE(m->isOpen());
  EXPECT_EQ(current_screen(), SCREEN_ROOM_BROWSER);
  click(*m->button("Create"));
  EXPECT_EQ(current_screen(), SCREEN_CREATE_ROOM);
  EXPECT_TRUE(create_window_of_gui()->isOpen());
}

// The three wide buttons: at x 1, 101 and 201 below width 960, at their start-up
// places (679, 779, 879 for 1280 x 720) above; their faces drawn where they stand.
TEST_F(OnlineWindowsTest, CloseCreateAndConnectStandWhereTheWidthPutsThem) {
  for (int width : {800, 1280}) {
    if (width != 800) {
      close_gui();
      open_gui(width, 720);
    }
    open_screen(SCREEN_ROOM_BROWSER);
    Multiplayer *m = browser_window();
    const int expected[2][3] = {{1, 101, 201}, {679, 779, 879}};
    const char *labels[3] = {"Close", "Create", "Connect"};
    for (int i = 0; i < 3; i++) {
      gcn::Button *b = m->button(labels[i]);
      EXPECT_EQ(b->getX(), expected[width == 800 ? 0 : 1][i]) << width << " " << labels[i];
      int x = 0, y = 0;
      b->getAbsolutePosition(x, y);
      // The face changes the pixels inside it and none just left of it.
      const std::vector<unsigned char> shown = draw_and_read(x - 4, y + 4, b->getWidth() + 4, 4);
      b->setVisible(false);
      const std::vector<unsigned char> hidden = draw_and_read(x - 4, y + 4, b->getWidth() + 4, 4);
      b->setVisible(true);
      const size_t stride = static_cast<size_t>(b->getWidth() + 4) * 3;
      for (size_t row = 0; row < 4; row++) {
        const size_t at = row * stride;
        EXPECT_TRUE(std::equal(shown.begin() + static_cast<long>(at), shown.begin() + static_cast<long>(at + 9),
                               hidden.begin() + static_cast<long>(at)))
            << "left of " << labels[i] << " at " << width;
        EXPECT_FALSE(std::equal(shown.begin() + static_cast<long>(at + 18),
                                shown.begin() + static_cast<long>(at + stride), hidden.begin() + static_cast<long>(at + 18)))
            << "face of " << labels[i] << " at " << width;
      }
    }
    screen_leave(SCREEN_ROOM_BROWSER);
  }
}

// ---- log-in ----

TEST_F(OnlineWindowsTest, AnAcceptedWebLogInRemembersTheAccountAndShowsTheMainMenu) {
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("reply 200 nope\nreply 200 PASS\nreply 200 PASS\n")) << web.errors();
  point_web_at(web);
  ASSERT_TRUE(dir_.write_file("km_login.dat", login_file_bytes("user divir\r\npass old\r\n")));
  forget_login();
  open_screen(SCREEN_LOGIN);
  Login *w = login_window();
  ASSERT_TRUE(w->isOpen());
  EXPECT_TRUE(w->rememberBox().isSelected());
  EXPECT_FALSE(w->showBox().isSelected());
  EXPECT_EQ(w->userField().getText(), "divir") << "filled from the account file";
  EXPECT_EQ(w->passwordField().getText(), "old");

  // An empty name asks nothing.
  w->userField().setText("");
  click(w->loginButton());
  EXPECT_EQ(w->messageBox().getText(), "username is empty");

  w->userField().setText("");
  w->passwordField().setText("");
  type_into(w->userField(), "kelm");
  type_into(w->passwordField(), "s3cret");
  click(w->loginButton());
  EXPECT_EQ(w->messageBox().getText(), ACCOUNT_CONNECTING_TEXT);
  finish_login(w);
  EXPECT_EQ(w->messageBox().getText(), "nope");
  EXPECT_TRUE(w->isOpen());
  EXPECT_EQ(dir_.read_file("km_login.dat"), login_file_bytes("user divir\r\npass old\r\n"));

  click(w->loginButton());
  finish_login(w);
  EXPECT_FALSE(w->isOpen());
  EXPECT_TRUE(test_gui->isDisplayOpen(SCREEN_MAIN_MENU)) << "the main menu";
  EXPECT_EQ(login_is_stored(), 1);
  EXPECT_STREQ(get_login_user(), "kelm");
  EXPECT_EQ(dir_.read_file("km_login.dat"), login_file_bytes("user kelm\r\npass s3cret\r\n"));
  struct stat st {};
  ASSERT_EQ(stat("km_login.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Unticked: a good log-in leaves the file as it was.
  open_screen(SCREEN_LOGIN);
  w->passwordField().setText("other");
  click(w->rememberBox());
  EXPECT_FALSE(w->rememberBox().isSelected());
  click(w->loginButton());
  finish_login(w);
  EXPECT_FALSE(w->isOpen());
  EXPECT_EQ(dir_.read_file("km_login.dat"), login_file_bytes("user kelm\r\npass s3cret\r\n"));

  web.stop();
  char digest[MD5_HEX_SIZE];
  md5_hex("s3cret", digest, sizeof digest);
  const std::string request = "GET /cp/login.php?username=kelm&md5password=" + std::string(digest) + " HTTP/1.1\n";
  EXPECT_EQ(web.requests().substr(0, 2 * request.size()), request + request);
  for (const std::string &line : chat) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// "Show" swaps the drawn password between stars and text; the text stays.
TEST_F(OnlineWindowsTest, ShowChangesTheDrawnPasswordNotItsText) {
  open_screen(SCREEN_LOGIN);
  Login *w = login_window();
  w->passwordField().setText("kelmko");
  int x = 0, y = 0;
  w->passwordField().getAbsolutePosition(x, y);
  const int fw = w->passwordField().getWidth();
  const int fh = w->passwordField().getHeight();
  const std::vector<unsigned char> masked = draw_and_read(x, y, fw, fh);
  click(w->showBox());
  ASSERT_TRUE(w->showBox().isSelected());
  const std::vector<unsigned char> plain = draw_and_read(x, y, fw, fh);
  EXPECT_NE(masked, plain);
  EXPECT_EQ(w->passwordField().getText(), "kelmko");
  click(w->showBox());
  EXPECT_EQ(draw_and_read(x, y, fw, fh), masked);
}

// A long message of either account window (a service's whole reply) reads in rows
// of 30 characters and more in the message's view above the buttons, which scrolls
// it; a new message shows from its first row. The log-in wraps its reply as the
// sign-up wraps its messages.
TEST_F(OnlineWindowsTest, ALongMessageWrapsAndScrollsAboveTheButtons) {
  std::string reply;
  while (reply.size() < 200) reply += "kelmko ziz divir ";
  set_register_message(reply.c_str());
  const std::string wrapped = register_message_wrapped(REGISTER_MESSAGE_WIDTH);
  open_screen(SCREEN_LOGIN);
  Login *login = login_window();
  open_screen(SCREEN_REGISTER);
  Register *signup = register_window();
  ASSERT_TRUE(signup->isOpen());
  struct Shown {
    const char *window;
    std::function<void(const std::string &)> set;
    std::string text;  // what the window is given, as its failure gives it
    TextInputBox *box;
    KMScrollArea *view;
    gcn::Button *button;
  };
  const Shown shown[] = {
      {"log-in", [login](const std::string &t) { login->setMessage(t); }, reply, &login->messageBox(),
       &login->messageView(), &login->cancelButton()},
      {"sign-up", [signup](const std::string &t) { signup->setMessage(t); }, wrapped, &signup->messageBox(),
       &signup->messageView(), &signup->cancelButton()},
  };
  for (const Shown &w : shown) {
    w.set(w.text);
    ASSERT_GT(w.box->getNumberOfRows(), static_cast<unsigned>(ACCOUNT_MESSAGE_ROWS)) << w.window;
    for (unsigned i = 0; i + 1 < w.box->getNumberOfRows(); i++) {
      const std::string row = w.box->getTextRow(static_cast<int>(i));
      EXPECT_GE(row.size(), 30u) << w.window << ": " << row;
      EXPECT_EQ(row.find(' ', 30), std::string::npos) << w.window << ": " << row;
    }
    EXPECT_LE(w.view->getY() + w.view->getHeight(), w.button->getY()) << w.window;
    ASSERT_GT(w.view->getVerticalMaxScroll(), 0) << w.window;
    w.view->setVerticalScrollAmount(w.view->getVerticalMaxScroll());
    w.set("nope");
    EXPECT_EQ(w.box->getText(), "nope") << w.window;
    EXPECT_EQ(w.view->getVerticalScrollAmount(), 0) << w.window;
  }
}

// Online the game server's log-in goes out on the link and the web is not asked;
// "remind me" opens the lost-password page of the configured forum host.
TEST_F(OnlineWindowsTest, OnlineTheLogInGoesToTheGameServerAndRemindMeOpensTheForumPage) {
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("reply 200 PASS\n")) << web.errors();
  point_web_at(web);
  GameServerLink link;
  get_local_state()->game_type = 1;
  open_screen(SCREEN_LOGIN);
  Login *w = login_window();
  type_into(w->userField(), "ziz");
  type_into(w->passwordField(), "p4ss");
  click(w->loginButton());
  EXPECT_FALSE(w->isOpen());
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  char digest[MD5_HEX_SIZE];
  md5_hex("p4ss", digest, sizeof digest);
  EXPECT_EQ(link.received(), "mlogin ziz " + std::string(digest) + " 0\n");

  open_screen(SCREEN_LOGIN);
  click(w->remindButton());
  EXPECT_EQ(opened_urls, (std::vector<std::string>{"http://127.0.0.1:" + std::to_string(web.port()) +
                                                   "/login.php?do=lostpw"}));
  web.stop();
  EXPECT_EQ(web.requests(), "");
}

// ---- sign-up ----

TEST(RegisterEmail, TheWindowsOwnCheck) {
  const struct {
    const char *email;
    bool passes;
  } cases[] = {
      {"ab@cd", false}, {"x@.y", false}, {"@a.b", false}, {".@a", false}, {"abc", false},
      {"a.b@c", true},  {"x@y.z", true}, {".a@b", true},  {"a@b.c.d", true},
  };
  for (const auto &c : cases) EXPECT_EQ(email_passes_window_check(c.email), c.passes) << c.email;
}

TEST_F(OnlineWindowsTest, SignUpChecksTheAddressShowsTheWrappedMessageAndStoresANewAccount) {
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("form 200 ERROR 0\nform 200 OK\n")) << web.errors();
  point_web_at(web);
  forget_login();
  open_screen(SCREEN_LOGIN);
  click(login_window()->registerButton());
  EXPECT_EQ(current_screen(), SCREEN_REGISTER);
  Register *w = register_window();
  ASSERT_TRUE(w->isOpen());
  EXPECT_FALSE(login_window()->isOpen());
  type_into(w->userField(), "kelmko");
  type_into(w->passwordField(), "pw1");
  for (const char *refused : {"ab@cd", "x@.y", "@a.b", ".@a"}) {
    w->emailField().setText(refused);
    click(w->createButton());
    EXPECT_EQ(w->messageBox().getText(), "Please enter a valid email address") << refused;
  }
  w->emailField().setText("");
  click(w->createButton());
  EXPECT_EQ(w->messageBox().getText(), ACCOUNT_CONNECTING_TEXT);
  finish_signup(w);
  const std::string message = register_message_wrapped(REGISTER_MESSAGE_WIDTH);
  EXPECT_EQ(w->messageBox().getText(), message);
  ASSERT_GT(w->messageBox().getNumberOfRows(), 1u);
  for (unsigned i = 0; i + 1 < w->messageBox().getNumberOfRows(); i++) {
    const std::string row = w->messageBox().getTextRow(static_cast<int>(i));
    EXPECT_GE(row.size(), 30u) << row;
    EXPECT_EQ(row.find(' ', 30), std::string::npos) << "a row ends at the first blank after 30: " << row;
  }
  EXPECT_TRUE(w->isOpen());

  w->emailField().setText("x@y.z");
  game_input_enabled = 0;
  click(w->createButton());
  finish_signup(w);
  EXPECT_FALSE(w->isOpen());
  // The first lesson starts, and its screen hands the game back at once.
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(game_input_enabled, 1);
  EXPECT_TRUE(w->busy());
  EXPECT_EQ(login_is_stored(), 1);
  EXPECT_EQ(dir_.read_file("km_login.dat"), login_file_bytes("user kelmko\r\npass pw1\r\n"));
  w->createAccount();  // a second create before the window opens again
  web.stop();
  std::istringstream requests(web.requests());
  std::string line;
  int posts = 0;
  while (std::getline(requests, line)) posts += line.starts_with("POST /gen_account.php") ? 1 : 0;
  EXPECT_EQ(posts, 2) << "none for the refused addresses, none for the second create";
}

TEST_F(OnlineWindowsTest, CancelReturnsToTheLogInWithItsFields) {
  open_screen(SCREEN_LOGIN);
  login_window()->userField().setText("divir");
  open_screen(SCREEN_REGISTER);
  register_window()->userField().setText("kelm");
  click(register_window()->cancelButton());
  EXPECT_EQ(current_screen(), SCREEN_LOGIN);
  EXPECT_FALSE(register_window()->isOpen());
  EXPECT_TRUE(login_window()->isOpen());
  EXPECT_EQ(login_window()->userField().getText(), "divir");
  open_screen(SCREEN_REGISTER);
  EXPECT_EQ(register_window()->userField().getText(), "kelm") << "the fields keep their text";
}

// ---- create room ----

TEST(RoomSettings, LinesForEachBeltAndCut) {
  // Green (4) to Brown (6): Green's threshold and one below Black's.
  EXPECT_EQ(room_setting_lines("pw", "6", 4, 6, "kelm's room"),
            (std::vector<std::string>{"passwd pw\n", "maxclients 6\n", "minbelt 100\n", "maxbelt 999\n",
                                      "desc kelm's room\n"}));
  // Black (7) to Master (17): one below Custom's 20000.
  EXPECT_EQ(room_setting_lines("", "", 7, 17, ""),
            (std::vector<std::string>{"minbelt 1000\n", "maxbelt 19999\n"}));
  // White as lowest or highest, Elite as highest: only that line is left out.
  EXPECT_EQ(room_setting_lines("", "4", 1, 3, "d"),
            (std::vector<std::string>{"maxclients 4\n", "maxbelt 99\n", "desc d\n"}));
  EXPECT_EQ(room_setting_lines("", "", 1, 1, "d"), (std::vector<std::string>{"desc d\n"}));
  EXPECT_EQ(room_setting_lines("", "", 2, 21, "d"), (std::vector<std::string>{"minbelt 20\n", "desc d\n"}));
  // Not numbers, and a number with text after it.
  EXPECT_EQ(room_setting_lines("", "many", 0, 0, ""), (std::vector<std::string>{"maxclients 0\n"}));
  EXPECT_EQ(room_setting_lines("", "12abc", 0, 0, ""), (std::vector<std::string>{"maxclients 12\n"}));
  // Past the int range: saturated, never wrapped round to a small count.
  EXPECT_EQ(room_setting_lines("", "4294967302", 0, 0, ""), (std::vector<std::string>{"maxclients 2147483647\n"}));
  EXPECT_EQ(room_setting_lines("", "-4294967290", 0, 0, ""), (std::vector<std::string>{"maxclients -2147483648\n"}));
  // A line break ends the password and the description.
  EXPECT_EQ(room_setting_lines("pw\r\nQUIT", "", 0, 0, "one\ntwo"),
            (std::vector<std::string>{"passwd pw\n", "desc one\n"}));
  // 255 bytes at most, each line ending with its line feed: one below, at and above.
  for (size_t length : {248u, 249u, 250u, 400u}) {
    const std::vector<std::string> lines = room_setting_lines("", "", 0, 0, std::string(length, 'x'));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), std::min<size_t>(length + 6, 255)) << length;
    EXPECT_EQ(lines[0].back(), '\n');
  }
}

TEST_F(OnlineWindowsTest, TheBeltButtonsKeepTheRangeAndTheOptionRowsExpandTheWindow) {
  open_screen(SCREEN_CREATE_ROOM);
  CreateRoom *w = create_window_of_gui();
  ASSERT_TRUE(w->isOpen());
  EXPECT_EQ(w->window().getHeight(), CREATE_ROOM_COMPACT_HEIGHT);
  EXPECT_FALSE(w->field(ROW_PASSWORD).isVisible());
  click(w->optionButton());
  EXPECT_TRUE(w->field(ROW_PASSWORD).isVisible());
  EXPECT_FALSE(w->optionButton().isVisible());
  EXPECT_GT(w->window().getHeight(), CREATE_ROOM_COMPACT_HEIGHT);

  auto press = [&](int i, int times) {
    for (int k = 0; k < times; k++) click(w->beltButton(i));
  };
  press(0, 1);
  EXPECT_EQ(w->field(ROW_MIN_BELT).getText(), "White");
  press(1, 1);
  EXPECT_EQ(w->field(ROW_MIN_BELT).getText(), "");
  EXPECT_EQ(w->lowestBelt(), 0);
  press(2, 30);
  EXPECT_EQ(w->field(ROW_MAX_BELT).getText(), "Elite");
  EXPECT_EQ(w->highestBelt(), 21);
  press(3, 17);  // down to Green
  EXPECT_EQ(w->field(ROW_MAX_BELT).getText(), "Green");
  press(0, 6);
  EXPECT_EQ(w->field(ROW_MIN_BELT).getText(), "Green") << "the lowest never passes the highest";
  press(3, 2);
  EXPECT_EQ(w->field(ROW_MAX_BELT).getText(), "Green") << "the highest never goes below the lowest";
  EXPECT_EQ(belt_name_for_qi(belt_qi_threshold(create_room_belt_row(7))), std::string("Black"));

  // "cancel" before any create forgets all but the name.
  w->field(ROW_NAME).setText("r1");
  w->field(ROW_DESCRIPTION).setText("d");
  click(w->cancelButton());
  EXPECT_FALSE(w->isOpen());
  EXPECT_EQ(w->window().getHeight(), CREATE_ROOM_COMPACT_HEIGHT);
  EXPECT_EQ(w->field(ROW_DESCRIPTION).getText(), "");
  EXPECT_EQ(w->lowestBelt(), 0);
  EXPECT_EQ(w->field(ROW_NAME).getText(), "r1");
}

// "create" joins the room through the lobby, leaves the screens, and the settings
// wait for the room's first game; then they go to the server and the fields empty.
TEST_F(OnlineWindowsTest, CreateJoinsTheRoomAndTheSettingsReachTheServerOnTheNextGame) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.2"});
  ASSERT_TRUE(lobby.start_script("join r2\nhold\n")) << lobby.errors();
  point_lobby_at(lobby, "127.0.36.2");
  GameServerLink link;
  open_screen(SCREEN_ROOM_BROWSER);
  open_screen(SCREEN_CREATE_ROOM);
  CreateRoom *w = create_window_of_gui();
  click(w->createButton());
  EXPECT_TRUE(w->isOpen()) << "no name: nothing";
  w->field(ROW_NAME).setText(" ");
  click(w->createButton());
  EXPECT_TRUE(w->isOpen()) << "a single blank: nothing";

  w->field(ROW_NAME).setText("r2");
  click(w->optionButton());
  type_into(w->field(ROW_PASSWORD), "kz\r\nQUIT");
  type_into(w->field(ROW_MAX_PLAYERS), "6");
  type_into(w->field(ROW_DESCRIPTION), "ziz and divir");
  for (int i = 0; i < 4; i++) click(w->beltButton(0));  // Green
  for (int i = 0; i < 3; i++) click(w->beltButton(2));  // Green at once (the lowest), then Brown
  click(w->createButton());
  EXPECT_FALSE(w->isOpen());
  EXPECT_FALSE(browser_window()->isOpen());
  EXPECT_TRUE(w->roomRequested());
  ASSERT_TRUE(finish_connects());  // the join runs beside the frames
  EXPECT_STREQ(net_lobby_room(), "r2");

  test_gui->sendCreatedRoomSettings();  // the room's first new game
  EXPECT_EQ(w->field(ROW_DESCRIPTION).getText(), "");
  test_gui->sendCreatedRoomSettings();  // the next one sends nothing more
  get_server_connection()->close();
  EXPECT_EQ(lobby.stop(),
            "join r2\npasswd kz\nmaxclients 6\nminbelt 100\nmaxbelt 999\ndesc ziz and divir\nQUIT\n");
}

TEST_F(OnlineWindowsTest, AWhiteLowestBeltStillSendsTheDescription) {
  GameServerLink link;
  open_screen(SCREEN_CREATE_ROOM);
  CreateRoom *w = create_window_of_gui();
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.3"});
  ASSERT_TRUE(lobby.start_script("join r3\nhold\n")) << lobby.errors();
  point_lobby_at(lobby, "127.0.36.3");
  w->field(ROW_NAME).setText("r3");
  click(w->optionButton());
  click(w->beltButton(0));  // White
  for (int i = 0; i < 30; i++) click(w->beltButton(2));  // Elite
  w->field(ROW_DESCRIPTION).setText("open to all");
  click(w->createButton());
  ASSERT_TRUE(finish_connects());
  test_gui->sendCreatedRoomSettings();
  get_server_connection()->close();
  EXPECT_EQ(lobby.stop(), "join r3\ndesc open to all\nQUIT\n");
}

// ---- buddies ----

TEST(BuddyLastSeen, Thresholds) {
  const int now = 1000000;
  const struct {
    int last_seen;
    const char *text;
  } cases[] = {
      {-1, "never seen"},           {now + 1, "never seen"},      {now - 59, "seconds ago"},
      {now, "seconds ago"},         {now - 60, "1 minutes ago"},  {now - 3599, "59 minutes ago"},
      {now - 3600, "1 hours ago"},  {now - 88639, "24 hours ago"}, {now - 88640, "1 days ago"},
      {now - 2 * 86400 - 5, "2 days ago"},
  };
  for (const auto &c : cases) {
    char out[BUDDY_TEXT_SIZE];
    format_last_seen(c.last_seen, now, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.last_seen;
  }
}

TEST_F(OnlineWindowsTest, AddRemoveAndPresenceFromTheRoomAndTheServerList) {
  open_screen(SCREEN_BUDDIES);
  BuddyList *w = buddy_window();
  ASSERT_TRUE(w->isOpen());
  static int clock_now = 500000;
  w->listBox().clock = [] { return clock_now; };
  auto add = [&](const char *name) {
    w->nameField().setText(name);
    click(w->button(0));
  };
  add("kz");
  EXPECT_EQ(buddy_count(), 0) << "two characters are ignored";
  EXPECT_EQ(w->nameField().getText(), "kz");
  add("[TEAM]Divir");
  add("ziz");
  EXPECT_EQ(buddy_count(), 2);
  EXPECT_EQ(w->nameField().getText(), "");
  add("divir");
  EXPECT_EQ(chat, (std::vector<std::string>{"Buddy already exist"}));
  w->nameField().setText("kelmko");
  click(w->button(1));
  EXPECT_EQ(chat.back(), "Buddy does not exist");

  // The room: ziz fights, with qi 1000.
  LocalState *ls = get_local_state();
  ls->num_bouts = 1;
  snprintf(get_bout(0)->name, sizeof get_bout(0)->name, "[kz]ZIZ");
  get_bout(0)->member.qi = 1000;
  w->nameField().setText("zizko");
  click(w->button(0));  // an add looks at the room again
  BuddyEntry *ziz = buddy_entry(1);
  EXPECT_STREQ(ziz->belt_text, "Black");
  EXPECT_EQ(ziz->last_seen, clock_now);
  EXPECT_STREQ(ziz->last_seen_text, "never seen");
  ls->num_bouts = 0;

  // The server list: divir is among divirhall's clients.
  load_rooms(kThreeRooms);
  clock_now += 120;
  run();
  EXPECT_STREQ(buddy_entry(0)->status, "divirhall");
  EXPECT_STREQ(ziz->last_seen_text, "2 minutes ago");
  EXPECT_STREQ(ziz->status, "kelmdojo");
  EXPECT_STREQ(buddy_entry(2)->status, "offline");

  // Join from an unseen buddy does nothing; from divir it joins divirhall.
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.4"});
  ASSERT_TRUE(lobby.start_script("join divirhall\nhold\n")) << lobby.errors();
  point_lobby_at(lobby, "127.0.36.4");
  GameServerLink link;
  w->listBox().setSelected(2);
  click(w->button(2));
  EXPECT_TRUE(w->isOpen()) << "zizko was never seen in a room";
  w->listBox().setSelected(0);
  click(w->button(2));
  ASSERT_TRUE(finish_connects());
  EXPECT_FALSE(w->isOpen());
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(dir_.read_file("data/buddies.txt"),
            "divir -1 -1\r\nziz " + std::to_string(500000) + " 1000\r\nzizko -1 -1\r\n")
      << "closing saves the list";
  get_server_connection()->close();
  EXPECT_EQ(lobby.stop(), "join divirhall\nQUIT\n");
}

// A click on a row puts the buddy's name in the field.
TEST_F(OnlineWindowsTest, AClickOnARowTakesItsName) {
  add_buddy("kelmko", -1, -1, 0, 0);
  add_buddy("divir", -1, -1, 0, 0);
  open_screen(SCREEN_BUDDIES);
  BuddyList *w = buddy_window();
  const int row = static_cast<int>(w->listBox().getRowHeight());
  click(w->listBox(), 5, row + row / 2);
  EXPECT_EQ(w->nameField().getText(), "divir");
}

}  // namespace

}  // namespace test_online_windows
