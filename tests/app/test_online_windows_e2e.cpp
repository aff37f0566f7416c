// The online windows in the real program, driven by clicks and typed text pushed
// into the main loop. The room browser: with a stored log-in, entering screen 1
// starts the server-list worker against the loopback fake list server; its three
// rooms show as rows once the worker ends; a double click on the second row joins
// that room through the loopback lobby fake and returns to the game. The log-in
// window asks the loopback fake web service and, accepted, stores the account and
// shows the main menu; its "register" button leads to the sign-up window, which
// checks the e-mail address itself, shows the service's refusal wrapped and, once
// the service accepts, stores the new account and starts the first lesson. The
// create-room window joins its room through the lobby fake, and the room's settings
// follow the server's first NEWGAME line. The wheel over the buddy list puts the
// selected buddy's name in the name field; Add and Remove take typed names, the
// rooms the fake list server sends say where a buddy is, and Join joins that room.
// Against a web service that never answers and lobbies that swallow the connect,
// the log-in, the sign-up and the buddy list's Join say they are connecting while
// the frames and the keys go on, and end at their limits on the test's clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "app/online_config.h"
#include "chat_lines.h"
#include "app/sdl_app.h"
#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "gui/windows/buddy_list.h"
#include "gui/windows/create_room.h"
#include "gui/windows/login.h"
#include "gui/windows/multiplayer.h"
#include "gui/windows/register.h"
#include "main_loop_script.h"
#include "net/account.h"
#include "net/list_fake.h"
#include "net/buddies.h"
#include "net/downloads.h"
#include "net/endpoints.h"
#include "net/login.h"
#include "net/md5.h"
#include "net/online_status.h"
#include "net/services.h"
#include "net/signup.h"
#include "net/worker.h"
#include "sim/global_objects.h"
#include "support/black_hole.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/test_env.h"

namespace {

// A click at the middle of a widget on the screen.
void click_widget(gcn::Widget &widget) {
  int x = 0, y = 0;
  widget.getAbsolutePosition(x, y);
  push_click(x + widget.getWidth() / 2, y + widget.getHeight() / 2);
}

// A stage that does one step a frame, each step's events handled before the next
// (a field takes the keyboard on the click's frame; text of the same frame would
// reach the field that had it before), then waits until done() holds.
using Step = std::function<void()>;
Stage steps_until(const char *name, std::vector<Step> steps, std::function<bool()> done) {
  return {name, [steps, done](int f) {
            if (f < static_cast<int>(steps.size())) {
              steps[static_cast<size_t>(f)]();
              return false;
            }
            return done();
          }};
}
// The widget a pointer names when the step runs (the pointers are set by an earlier
// stage, once the window exists).
template <class W>
Step click_on(W *const *widget) {
  return [widget] { click_widget(**widget); };
}
Step type(const char *text) {
  return [text] { push_text(text); };
}
// A frame in which nothing is pushed: the events of the step before are handled
// before done() is first asked, so a check that something did not happen means it.
Step wait_a_frame() {
  return [] {};
}
// Empties a text field as selecting all and deleting would.
Step empty_field(gcn::TextField *const *field) {
  return [field] { (*field)->setText(""); };
}

// The lobby link pings the joined room on the game's clock; the tests look at the rest.
std::string without_pings(std::string transcript) {
  for (size_t at; (at = transcript.find("PING\n")) != std::string::npos;) transcript.erase(at, 5);
  return transcript;
}

void point_lobby_at(const FakeGameServer &lobby, const char *ip) {
  OnlineConfig config = *net_online_config();
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");
  snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", ip);
  config.lobby_port = lobby.port();
  net_set_online_config(&config);
}

// Starts the lobby fake, which takes the join of `room` and then holds the link, and
// points the lobby endpoints at it; then the list fake with its script.
::testing::AssertionResult start_lobby_and_list(FakeGameServer &lobby, const char *lobby_ip, const char *room,
                                                ListFake &list, const std::string &list_script) {
  if (!lobby.start_script(std::string("join ") + room + "\nhold\n")) {
    return ::testing::AssertionFailure() << lobby.errors();
  }
  point_lobby_at(lobby, lobby_ip);
  if (!list.start_script(list_script)) return ::testing::AssertionFailure() << list.errors();
  return ::testing::AssertionSuccess();
}

class OnlineWindowsEndToEndTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
  }
  void TearDown() override {
    forget_login();
    MainLoopTest::TearDown();
  }
};

}  // namespace

TEST_F(OnlineWindowsEndToEndTest, TheBrowserListsTheFetchedRoomsAndADoubleClickJoinsOne) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.20"});
  ListFake fake("127.0.36.21");
  ASSERT_TRUE(start_lobby_and_list(lobby, "127.0.36.20", "zizpit", fake,
                                     "line KELMORAD 0;\n"
                                     "line SERVER 0;127.0.0.1:20001 kelmdojo\n"
                                     "line INFO 3;8 1 0 0 1 0 0 5 0\n"
                                     "line KELMORAD 0;\n"
                                     "line SERVER 0;127.0.0.1:20002 zizpit\n"
                                     "line INFO 0;0 0 0 0 0 0 0 0 0\n"
                                     "line KELMORAD 0;\n"
                                     "line SERVER 0;127.0.0.1:20003 divirhall\n"
                                     "line INFO 6;8 0 0 0 0 0 0 0 0\n"
                                     "close\n"));
  ServerBrowser *browser = get_server_browser();
  PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER);
  ASSERT_NE(browser, nullptr);
  Multiplayer *window = nullptr;
  int row_height = 0;

  script.stages = {
      escape_to_game(),
      {"entering the room browser with a stored log-in starts the fetch",
       [&](int) {
         browser->fetch_limit_ms = INT_MAX;  // the stages are bounded by frames
         set_login_user("kelm");
         login_set_stored();
         EXPECT_TRUE(open_screen(SCREEN_ROOM_BROWSER));
         window = gui_manager()->windowAs<Multiplayer>(SCREEN_ROOM_BROWSER);
         return window && window->isOpen();
       }},
      {"the three rooms show once the worker ends",
       [&](int) {
         if (worker->is_running() || window->orderModel().getNumberOfElements() != 3) return false;
         row_height = static_cast<int>(window->roomList().getRowHeight());
         return window->infoBox().getText() == "kelmdojo\nTournament in Progress\nPassword Needed\nEntry Fee: 5\n";
       }},
      {"a double click on the second row joins zizpit and leaves",
       [&](int f) {
         if (f == 0) {
           int x = 0, y = 0;
           window->roomList().getAbsolutePosition(x, y);
           push_click(x + 30, y + row_height + row_height / 2);
           push_click(x + 30, y + row_height + row_height / 2);
           return false;
         }
         return std::string(net_lobby_room()) == "zizpit" && current_screen() == SCREEN_GAME && !window->isOpen();
       }},
  };
  run_script();
  get_server_connection()->close();
  EXPECT_EQ(without_pings(lobby.stop()), "join zizpit\nQUIT\n");
  fake.stop();
}

// A game nobody configured: the shipped data/online.cfg and a remembered account.
// Entering the room browser starts the fetch, and the player's own files are asked
// for as start-up asks for them. Every host lies under ".invalid" and no entry has
// a fixed address, so no name reaches the resolver, nothing is connected and no
// packet leaves the machine; each attempt ends as a name that does not resolve.
TEST_F(OnlineWindowsEndToEndTest, AnUnconfiguredGameTalksToNoOne) {
  const std::string shipped = std::string(KELMORAD_FAKES_DIR) + "/../../data/online.cfg";
  ASSERT_EQ(load_online_config(shipped.c_str()), 0);
  ServerBrowser *browser = get_server_browser();
  PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER);
  ASSERT_NE(browser, nullptr);
  const int lookups = name_lookups_asked();
  Multiplayer *window = nullptr;

  script.stages = {
      escape_to_game(),
      {"entering the room browser with a stored log-in starts the fetch",
       [&](int) {
         set_login_user("kelm");
         login_set_stored();
         queueUserCustoms("kelm");
         EXPECT_TRUE(open_screen(SCREEN_ROOM_BROWSER));
         window = gui_manager()->windowAs<Multiplayer>(SCREEN_ROOM_BROWSER);
         return window && window->isOpen();
       }},
      {"the fetch and the downloads end",
       [&](int) { return !worker->is_running() && downloads_busy_count() == 0; }},
  };
  run_script();
  EXPECT_EQ(name_lookups_asked(), lookups);
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    char line[ENDPOINT_STATUS_TEXT_SIZE];
    gameserver_endpoint(i)->status_text(line, sizeof line);
    EXPECT_EQ(line, std::string(i == 0 ? "* " : "- ") + "list" + std::to_string(i + 1) +
                        ".kelmorad.invalid ip= port=22000 status=1");
    lobby_endpoint(i)->status_text(line, sizeof line);
    EXPECT_NE(std::string(line).find(" ip= "), std::string::npos) << line;
  }
  EXPECT_FALSE(get_server_connection()->is_connected());
  const std::string &err = program_stderr_;
  EXPECT_NE(err.find("gameserver_refresh : unable to find any gameserver\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("failed to connect"), std::string::npos) << err;
  // The texture list and the item file, each refused as a name that does not resolve.
  for (const char *file : {"custom.tmp", "custom/kelm/item.dat"}) {
    const std::string line = std::string("download of ") + file +
                             " from content.kelmorad.invalid failed: curl error 6 (Couldn't resolve host name)\n";
    EXPECT_NE(err.find(line), std::string::npos) << line << err;
  }
  forget_login();
  net_set_online_config(nullptr);
}

TEST_F(OnlineWindowsEndToEndTest, TheLogInAndSignUpWindowsCheckTheAccountWithTheWebServiceAndStoreIt) {
  FakeGameServer web("fake_http_server.py", {});
  // The sign-up's replies: a refusal with the service's reason, a page that holds
  // the letters "OK" somewhere, and the one success reply.
  ASSERT_TRUE(web.start_script("reply 200 nope\nreply 200 PASS\nform 200 ERROR 0: name BROKEN\n"
                               "form 200 <html><body>Your TOKEN is here</body></html>\nform 200 OK\n"))
      << web.errors();
  {
    // The web service answers the log-in; the account page lives on the forum host.
    OnlineConfig config = *net_online_config();
    const std::string host = "127.0.0.1:" + std::to_string(web.port());
    snprintf(config.web_host, sizeof config.web_host, "%s", host.c_str());
    snprintf(config.forum_host, sizeof config.forum_host, "%s", host.c_str());
    net_set_online_config(&config);
  }
  forget_login();
  ASSERT_TRUE(dir_.write_file("data/script/tutorial/tutorial6.lua", "lesson_started = 1\n"));
  Login *window = nullptr;
  gcn::Widget *user = nullptr, *password = nullptr, *login = nullptr;
  Register *signup = nullptr;
  gcn::Widget *signup_user = nullptr, *signup_password = nullptr, *signup_create = nullptr;
  gcn::TextField *signup_email = nullptr;
  std::string logged_in_file, signup_file;

  script.stages = {
      escape_to_game(),
      {"the log-in window opens with empty fields",
       [&](int) {
         EXPECT_TRUE(open_screen(SCREEN_LOGIN));
         window = gui_manager()->windowAs<Login>(SCREEN_LOGIN);
         if (!window) return false;
         user = &window->userField();
         password = &window->passwordField();
         login = &window->loginButton();
         return window->isOpen() && window->userField().getText().empty();
       }},
      steps_until("log-in with no name asks nothing", {click_on(&login)},
                  [&] { return window->messageBox().getText() == "username is empty"; }),
      steps_until("a refused account shows the service's reply and the window stays",
                  {click_on(&user), type("kelm"), click_on(&password), type("s3cret"), click_on(&login)},
                  [&] { return window->messageBox().getText() == "nope" && window->isOpen(); }),
      steps_until("an accepted one closes the window and shows the main menu", {click_on(&login)},
                  [&] {
                    if (window->isOpen() || !gui_manager()->isDisplayOpen(SCREEN_MAIN_MENU)) return false;
                    logged_in_file = dir_.read_file("km_login.dat");
                    return true;
                  }),
      // ---- sign-up ----
      {"the log-in window's register button opens the sign-up window",
       [&](int f) {
         if (f == 0) {
           EXPECT_TRUE(open_screen(SCREEN_LOGIN));
           return false;
         }
         if (f == 1) {
           click_widget(window->registerButton());
           return false;
         }
         signup = gui_manager()->windowAs<Register>(SCREEN_REGISTER);
         if (!signup || !signup->isOpen() || current_screen() != SCREEN_REGISTER || window->isOpen()) return false;
         signup_user = &signup->userField();
         signup_password = &signup->passwordField();
         signup_email = &signup->emailField();
         signup_create = &signup->createButton();
         return true;
       }},
      steps_until("name and password typed", {click_on(&signup_user), type("kelmko"), click_on(&signup_password), type("pw1")},
                  [&] { return signup->userField().getText() == "kelmko" && signup->passwordField().getText() == "pw1"; }),
  };
  // The window's own address check: each refused without a request.
  for (const char *refused : {"ab@cd", "x@.y", "@a.b", ".@a"}) {
    script.stages.push_back(steps_until(
        refused,
        {[&] { signup->setMessage(""); }, empty_field(&signup_email), click_on(&signup_email), type(refused),
         click_on(&signup_create), wait_a_frame()},
        [&, refused] {
          return signup->emailField().getText() == refused &&
                 signup->messageBox().getText() == "Please enter a valid email address" && signup->isOpen();
        }));
  }
  script.stages.push_back(steps_until(
      "no address skips the check; the service's refusal shows in rows of 30 and more",
      {empty_field(&signup_email), click_on(&signup_create)}, [&] {
        TextInputBox &box = signup->messageBox();
        if (box.getText() != register_message_wrapped(REGISTER_MESSAGE_WIDTH) || box.getNumberOfRows() < 2 ||
            !signup->isOpen()) {
          return false;
        }
        // Each row but the last runs to the first blank at or after 30 characters.
        for (unsigned i = 0; i + 1 < box.getNumberOfRows(); i++) {
          const std::string row = box.getTextRow(static_cast<int>(i));
          EXPECT_GE(row.size(), 30u) << row;
          EXPECT_EQ(row.find(' ', 30), std::string::npos) << row;
        }
        // "ERROR 0: name BROKEN" holds the letters "OK" and is still a refusal.
        EXPECT_EQ(std::string(register_message()),
                  "That username is already in use or does not meet the administrator's standards");
        EXPECT_EQ(dir_.read_file("km_login.dat"), logged_in_file);
        return true;
      }));
  // A page that only holds the letters of the success reply is a failure too: the
  // window stays, says what the service sent, and the stored account is the log-in's.
  script.stages.push_back(steps_until(
      "a page holding \"OK\" somewhere is no account, and nothing is stored", {click_on(&signup_create)}, [&] {
        if (register_message() != "Network Error! Please create your account from 127.0.0.1:" +
                                      std::to_string(web.port()) +
                                      ". The server said: <html><body>Your TOKEN is here</body></html>") {
          return false;
        }
        EXPECT_TRUE(signup->isOpen());
        EXPECT_EQ(signup->messageBox().getText(), register_message_wrapped(REGISTER_MESSAGE_WIDTH));
        EXPECT_EQ(dir_.read_file("km_login.dat"), logged_in_file);
        return true;
      }));
  // The first lesson's screen starts the lesson's script and goes back at once: the
  // script says it ran.
  script.stages.push_back(steps_until(
      "an accepted address stores the account and starts the first lesson",
      {click_on(&signup_email), type("x@y.z"), click_on(&signup_create)},
      [&] { return !signup->isOpen() && signup->busy() && lua_number("lesson_started") == 1; }));
  script.stages.push_back({"a second create before the window opens again does nothing", [&](int) {
                             signup_file = dir_.read_file("km_login.dat");
                             signup->createAccount();
                             return true;
                           }});
  run_script();
  EXPECT_EQ(login_is_stored(), 1);
  EXPECT_EQ(logged_in_file, login_file_bytes("user kelm\r\npass s3cret\r\n"));
  EXPECT_EQ(signup_file, login_file_bytes("user kelmko\r\npass pw1\r\n"));
  struct stat st {};
  ASSERT_EQ(stat("km_login.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  web.stop();
  char digest[MD5_HEX_SIZE];
  md5_hex("s3cret", digest, sizeof digest);
  const std::string request = "GET /cp/login.php?username=kelm&md5password=" + std::string(digest) + " HTTP/1.1\n";
  const std::string post = "POST /gen_account.php HTTP/1.1\n";
  EXPECT_EQ(web.requests(), request + request + post + post + post)
      << "one request for each log-in with a name; none for a refused address or the second create";
  EXPECT_EQ(program_stderr_.find("s3cret"), std::string::npos);
  EXPECT_EQ(program_stderr_.find("pw1"), std::string::npos);
}

TEST_F(OnlineWindowsEndToEndTest, ACreatedRoomGetsItsSettingsAfterTheServersFirstNewGame) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.22"});
  ASSERT_TRUE(lobby.start_script("join r2\n"
                                 "line NEWGAME 0;60 10 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 "
                                 "0.000000 0.000000 -9.820000 0 0 0 0 8\n"
                                 "hold\n"))
      << lobby.errors();
  point_lobby_at(lobby, "127.0.36.22");
  CreateRoom *window = nullptr;
  gcn::Widget *name = nullptr, *password = nullptr, *limit = nullptr, *description = nullptr;
  gcn::Widget *option = nullptr, *min_up = nullptr, *max_up = nullptr, *create = nullptr;

  script.stages = {
      escape_to_game(),
      {"the create-room window opens",
       [&](int) {
         EXPECT_TRUE(open_screen(SCREEN_CREATE_ROOM));
         window = gui_manager()->windowAs<CreateRoom>(SCREEN_CREATE_ROOM);
         if (!window) return false;
         name = &window->field(ROW_NAME);
         password = &window->field(ROW_PASSWORD);
         limit = &window->field(ROW_MAX_PLAYERS);
         description = &window->field(ROW_DESCRIPTION);
         option = &window->optionButton();
         min_up = &window->beltButton(0);
         max_up = &window->beltButton(2);
         create = &window->createButton();
         return window->isOpen();
       }},
      steps_until("the options open", {click_on(&name), type("r2"), click_on(&option)},
                  [&] { return window->field(ROW_DESCRIPTION).isVisible() && window->field(ROW_NAME).getText() == "r2"; }),
      steps_until("password, limit, description and Green to Brown are set",
                  {click_on(&password), type("kz"), click_on(&limit), type("6"), click_on(&description),
                   type("ziz and divir"),
                   // none up to Green, then the highest: Green at once (the lowest), Blue, Brown
                   click_on(&min_up), click_on(&min_up), click_on(&min_up), click_on(&min_up),
                   click_on(&max_up), click_on(&max_up), click_on(&max_up)},
                  [&] {
                    return window->field(ROW_PASSWORD).getText() == "kz" &&
                           window->field(ROW_MAX_PLAYERS).getText() == "6" &&
                           window->field(ROW_DESCRIPTION).getText() == "ziz and divir" &&
                           window->field(ROW_MIN_BELT).getText() == "Green" &&
                           window->field(ROW_MAX_BELT).getText() == "Brown";
                  }),
      steps_until("create joins r2 and the first new game carries the settings", {click_on(&create)}, [&] {
        return std::string(net_lobby_room()) == "r2" && !window->isOpen() &&
               window->field(ROW_DESCRIPTION).getText().empty();
      }),
  };
  run_script();
  get_server_connection()->close();
  EXPECT_EQ(without_pings(lobby.stop()),
            "join r2\npasswd kz\nmaxclients 6\nminbelt 100\nmaxbelt 999\ndesc ziz and divir\nQUIT\n");
}

TEST_F(OnlineWindowsEndToEndTest, TheBuddyListTakesNamesByWheelAddsAndRemovesAndJoinsABuddysRoom) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.23"});
  // Opening the buddy list fetches the rooms: divir is among divirhall's clients.
  ListFake fake("127.0.36.24");
  ASSERT_TRUE(start_lobby_and_list(lobby, "127.0.36.23", "divirhall", fake,
                                     "line KELMORAD 0;\n"
                                     "line SERVER 0;127.0.0.1:20001 kelmdojo\n"
                                     "line INFO 3;8 0 0 0 0 0 0 0 0\n"
                                     "line CLIENTS 0;kelm\tziz\n"
                                     "line KELMORAD 0;\n"
                                     "line SERVER 0;127.0.0.1:20003 divirhall\n"
                                     "line INFO 2;8 0 0 0 0 0 0 0 0\n"
                                     "line CLIENTS 0;[TEAM]Divir\tdivirko\n"
                                     "close\n"));
  clear_buddies();
  ASSERT_EQ(add_buddy("kelmko", -1, -1, 0, 0), 0);
  ASSERT_EQ(add_buddy("divir", -1, -1, 0, 0), 0);
  BuddyList *window = nullptr;
  gcn::TextField *name = nullptr;
  gcn::Widget *add = nullptr, *remove = nullptr, *join = nullptr;
  const struct {
    int row, wheel;
    const char *name;
  } turns[] = {{1, 1, "divir"}, {0, -1, "kelmko"}};

  script.stages = {
      escape_to_game(),
      {"the buddy list opens with a stored log-in",
       [&](int) {
         get_server_browser()->fetch_limit_ms = INT_MAX;  // the stages are bounded by frames
         set_login_user("kelm");
         login_set_stored();
         EXPECT_TRUE(open_screen(SCREEN_BUDDIES));
         window = gui_manager()->windowAs<BuddyList>(SCREEN_BUDDIES);
         if (!window) return false;
         name = &window->nameField();
         add = &window->button(0);
         remove = &window->button(1);
         join = &window->button(2);
         return window->isOpen() && window->listBox().getListModel()->getNumberOfElements() == 2;
       }},
  };
  // The wheel's event carries no position: the input reads the pointer's own, so
  // the pointer is moved for real (a pushed motion event leaves it where it is)
  // and the wheel comes once the game sees it over the list.
  int px = 0, py = 0;
  for (const auto &t : turns) {
    script.stages.push_back({"the pointer over the list", [&window, &t, &px, &py](int f) {
                               if (f == 0) {
                                 // Selected without an action, the field emptied: only the wheel can fill it.
                                 window->listBox().setSelected(t.row);
                                 window->nameField().setText("");
                                 window->listBox().getAbsolutePosition(px, py);
                                 px += 40;
                                 py += 5;
                                 SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), px, py);
                               }
                               int x = -1, y = -1;
                               SDL_GetMouseState(&x, &y);
                               return x == px && y == py;
                             }});
    script.stages.push_back(steps_until(t.name, {[&t] { push_wheel(t.wheel); }},
                                        [&window, &t] { return window->nameField().getText() == t.name; }));
  }
  // A typed name and a click on Add or Remove.
  const auto typed_then = [&](const char *text, gcn::Widget **button) {
    return std::vector<Step>{empty_field(&name), click_on(&name), type(text),
                             click_on(button), wait_a_frame()};
  };
  const auto chat_says = [](const char *line) { return chat_tab_text(0).find(line) != std::string::npos; };
  script.stages.push_back(steps_until("a name of two characters is ignored", typed_then("kz", &add),
                                      [&] { return buddy_count() == 2 && name->getText() == "kz"; }));
  script.stages.push_back(steps_until("ziz is added and the field emptied", typed_then("ziz", &add), [&] {
    return buddy_count() == 3 && is_buddy("ziz") && name->getText().empty();
  }));
  script.stages.push_back(steps_until("divir again is refused", typed_then("divir", &add), [&] {
    return buddy_count() == 3 && chat_says("Buddy already exist");
  }));
  script.stages.push_back(steps_until("kelmko is removed", typed_then("kelmko", &remove),
                                      [&] { return buddy_count() == 2 && !is_buddy("kelmko"); }));
  script.stages.push_back(steps_until("kelmko again is not there", typed_then("kelmko", &remove), [&] {
    return buddy_count() == 2 && chat_says("Buddy does not exist");
  }));
  int divir_row = -1;
  script.stages.push_back({"the fetched rooms put divir in divirhall, in the fourth column", [&](int) {
                             for (int i = 0; i < buddy_count(); i++) {
                               if (std::string(buddy_entry(i)->name) == "divir") divir_row = i;
                             }
                             return divir_row >= 0 && std::string(buddy_entry(divir_row)->status) == "divirhall";
                           }});
  script.stages.push_back(steps_until(
      "Join on divir's row joins divirhall and closes the list",
      {[&] {
         int x = 0, y = 0;
         window->listBox().getAbsolutePosition(x, y);
         const int row = static_cast<int>(window->listBox().getRowHeight());
         push_click(x + 40, y + divir_row * row + row / 2);
       },
       click_on(&join)},
      [&] {
        return std::string(net_lobby_room()) == "divirhall" && !window->isOpen() &&
               current_screen() == SCREEN_GAME;
      }));
  run_script();
  get_server_connection()->close();
  EXPECT_EQ(without_pings(lobby.stop()), "join divirhall\nQUIT\n");
  fake.stop();
  EXPECT_EQ(dir_.read_file("data/buddies.txt"), "divir -1 -1\r\nziz -1 -1\r\n") << "closing saved the list";
  clear_buddies();
}

// A web service that takes every request and never answers, and lobbies that
// swallow the join's connect. The log-in window, the sign-up window and the buddy
// list's Join each say they are connecting while the frames go on; the log-in and
// the sign-up end with the time-out's text at their limit on the network clock (a
// second log-in is given up by Escape, the request with it), and the Join with
// "Failed to connect to lobbies connection timeout", Escape answering meanwhile.
TEST_F(OnlineWindowsEndToEndTest, TheAccountWindowsAndABuddysJoinWaitForSilentPeersBesideTheFrames) {
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("silent\nsilent\nsilent\n")) << web.errors();
  BlackHole lobbies;
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  {
    OnlineConfig config = *net_online_config();
    snprintf(config.web_host, sizeof config.web_host, "%s", host.c_str());
    snprintf(config.forum_host, sizeof config.forum_host, "%s", host.c_str());
    // Three lobbies whose names never resolve, the fourth swallows the connect.
    snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");
    snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", "127.0.0.1");
    config.lobby_port = lobbies.port();
    net_set_online_config(&config);
  }
  forget_login();
  TestNetClock clock;
  // The network clock moves less than a second a frame while a request waits: its
  // limit is not reached before the test moves it there.
  constexpr int WAITING_FRAMES = 20;
  constexpr int STEP_MS = 500;
  Login *window = nullptr;
  gcn::Widget *user = nullptr, *password = nullptr, *login = nullptr;
  Register *signup = nullptr;
  gcn::Widget *signup_user = nullptr, *signup_password = nullptr, *signup_create = nullptr;
  BuddyList *buddies = nullptr;
  gcn::Widget *join = nullptr;
  const auto chat_says = [](const std::string &line) { return chat_tab_text(0).find(line) != std::string::npos; };
  const auto lines_of = [](const std::string &text) { return std::count(text.begin(), text.end(), '\n'); };
  bool escaped = false;
  // A request's wait at the silent service: the frames go on while the network
  // clock moves less than the request's limit; once the service holds the request
  // (its log has `requests` lines), the clock jumps past the limit and the stage
  // waits for what the end shows.
  const auto wait_out = [&](const char *name, long requests, std::function<bool()> under_way,
                            std::function<bool()> ended) {
    auto jumped = std::make_shared<bool>(false);
    return Stage{name, [=, &web](int f) {
                   if (*jumped) return ended();
                   EXPECT_TRUE(under_way()) << "frame " << f;
                   if (f < WAITING_FRAMES) {
                     TestNetClock::now_ms += STEP_MS;
                   } else if (lines_of(web.requests()) >= requests) {
                     TestNetClock::now_ms += LOGIN_TIME_LIMIT_SECONDS * 1000;
                     *jumped = true;
                   }
                   return false;
                 }};
  };

  script.stages = {
      escape_to_game(),
      {"the log-in window opens",
       [&](int) {
         EXPECT_TRUE(open_screen(SCREEN_LOGIN));
         window = gui_manager()->windowAs<Login>(SCREEN_LOGIN);
         if (!window) return false;
         user = &window->userField();
         password = &window->passwordField();
         login = &window->loginButton();
         return window->isOpen();
       }},
      steps_until("a log-in asks the silent service and the window says it is connecting",
                  {click_on(&user), type("kelm"), click_on(&password), type("s3cret"), click_on(&login)},
                  [&] { return window->loggingIn() && window->messageBox().getText() == ACCOUNT_CONNECTING_TEXT; }),
      wait_out("the frames go on while the service holds the log-in, until its limit", 1,
               [&] {
                 EXPECT_EQ(window->messageBox().getText(), ACCOUNT_CONNECTING_TEXT);
                 return window->loggingIn() && window->isOpen();
               },
               [&] {
                 return !window->loggingIn() && window->messageBox().getText() == "error : Timeout was reached" &&
                        window->isOpen() && login_is_stored() == 0;
               }),
      {"a second log-in reaches the service and is given up by Escape, its request with it",
       [&](int f) {
         if (f == 0) click_widget(*login);
         // Escape once the service holds the second request: it was under way.
         if (!escaped && f > 0 && lines_of(web.requests()) == 2) {
           EXPECT_TRUE(window->loggingIn() && web_login_under_way());
           push_key(SDLK_ESCAPE);
           escaped = true;
           return false;
         }
         return escaped && !window->isOpen() && !window->loggingIn() && !web_login_under_way();
       }},
      {"the sign-up window opens",
       [&](int) {
         EXPECT_TRUE(open_screen(SCREEN_REGISTER));
         signup = gui_manager()->windowAs<Register>(SCREEN_REGISTER);
         if (!signup || !signup->isOpen()) return false;
         signup_user = &signup->userField();
         signup_password = &signup->passwordField();
         signup_create = &signup->createButton();
         return true;
       }},
      steps_until("a sign-up asks the silent service and the window says it is connecting",
                  {click_on(&signup_user), type("kelmko"), click_on(&signup_password), type("pw1"),
                   click_on(&signup_create)},
                  [&] { return signup->creating() && signup->messageBox().getText() == ACCOUNT_CONNECTING_TEXT; }),
      wait_out("the frames go on while the service holds the sign-up, until its limit", 3,
               [&] { return signup->creating() && signup->isOpen(); },
               [&] {
                 if (signup->creating()) return false;
                 EXPECT_EQ(std::string(register_message()),
                           "Network Error! Please create your account from " + host + ". Timeout was reached");
                 EXPECT_EQ(signup->messageBox().getText(), register_message_wrapped(REGISTER_MESSAGE_WIDTH));
                 EXPECT_TRUE(signup->isOpen());
                 EXPECT_EQ(login_is_stored(), 0);
                 return true;
               }),
      {"Escape leads back to the game",
       [&](int f) {
         if (f % 4 == 0) push_key(SDLK_ESCAPE);
         return current_screen() == SCREEN_GAME && !signup->isOpen();
       }},
      {"the buddy list opens with divir last seen in divirhall",
       [&](int) {
         set_login_user("kelm");
         login_set_stored();
         clear_buddies();
         EXPECT_EQ(add_buddy("divir", -1, -1, 0, 0), 0);
         {
           std::unique_lock<std::recursive_mutex> lock = lock_buddies();
           snprintf(buddy_entry(0)->status, sizeof buddy_entry(0)->status, "divirhall");
         }
         EXPECT_TRUE(open_screen(SCREEN_BUDDIES));
         buddies = gui_manager()->windowAs<BuddyList>(SCREEN_BUDDIES);
         if (!buddies || !buddies->isOpen()) return false;
         join = &buddies->button(2);
         return true;
       }},
      steps_until("Join on divir's row leaves for the lobbies and the chat says so",
                  {[&] {
                     int x = 0, y = 0;
                     buddies->listBox().getAbsolutePosition(x, y);
                     push_click(x + 40, y + static_cast<int>(buddies->listBox().getRowHeight()) / 2);
                   },
                   click_on(&join)},
                  [&] {
                    return chat_says("Connecting to lobbies for divirhall") && !buddies->isOpen() &&
                           net_connects_under_way();
                  }),
      {"the frames go on and Escape answers while the lobby swallows the connect, until its limit",
       [&](int f) {
         if (f < WAITING_FRAMES) {
           EXPECT_TRUE(net_connects_under_way());
           TestNetClock::now_ms += STEP_MS / 2;
           if (f == 2 || f == 10) push_key(SDLK_ESCAPE);
           if (f == 8) EXPECT_EQ(current_screen(), SCREEN_MAIN_MENU);
           if (f == 16) EXPECT_EQ(current_screen(), SCREEN_GAME);
           return false;
         }
         if (f == WAITING_FRAMES) TestNetClock::now_ms += ENDPOINT_CONNECT_TIMEOUT * 1000;
         return chat_says("Failed to connect to lobbies connection timeout") && !net_connects_under_way();
       }},
  };
  run_script();
  EXPECT_STREQ(net_lobby_room(), "");
  web.stop();
  char digest[MD5_HEX_SIZE];
  md5_hex("s3cret", digest, sizeof digest);
  const std::string request = "GET /cp/login.php?username=kelm&md5password=" + std::string(digest) + " HTTP/1.1\n";
  EXPECT_EQ(web.requests(), request + request + "POST /gen_account.php HTTP/1.1\n");
  const std::string &err = program_stderr_;
  EXPECT_NE(err.find("Unable to log in. Curl error: 28 Timeout was reached\n"), std::string::npos) << err;
  EXPECT_NE(err.find("lobby_connect: failed to connect to " + lobbies.address() + "\n"
                     "lobby_join_room : unable to find any open lobbies\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("s3cret"), std::string::npos);
  EXPECT_EQ(err.find("pw1"), std::string::npos);
  clear_buddies();
  net_set_online_config(nullptr);
}
