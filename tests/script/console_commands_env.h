// The fixture of the chat, account, help, content and music commands: a fresh
// simulation in a temporary game directory, the rows the libraries above bind over
// the real chat store, tab 0's
// button shown as the game shows it, no buddies, offline. Lines are typed through
// console_run_command and read back from the store.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "app/chat_lines.h"
#include "app/sim_events_install.h"
#include "gui/screens.h"
#include "gui/windows/chat_input.h"
#include "match/console_match_commands.h"
#include "net/buddies.h"
#include "net/connection.h"
#include "net/endpoints.h"
#include "scene/console_scene_commands.h"
#include "script/console/console.h"
#include "sim/game_state.h"
#include "files/file_notices.h"
#include "net/net_events.h"
#include "support/connects.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

// The application's bindings over the real chat store, and the game-server
// connection the online commands use; restore() puts back what install() found.
class ConsoleBinding {
 public:
  void install() {
    kept_.keep(net_events, file_notice_hook);
    net_events.connection_notice = chat_print;
    file_notice_hook = chat_print;
    install_scene_console();  // shout, centerprint
    install_match_console();  // reset, loadmod, zoomplayer, loadreplay, runopener
    for (int i = 0; i < CHAT_TAB_BUTTONS; i++) close_chat_tab(i);
    open_chat_tab("Lobby");
    chat_select_tab(0);
    chat_clear_all();
    chat_set_visible_lines(CHAT_DEFAULT_VISIBLE_LINES);
    clear_buddies();
    get_local_state()->game_type = 0;
    saved_connection_ = get_server_connection();
    lobby_endpoints_init(&connection);
  }
  void restore() {
    connection.close();
    lobby_endpoints_init(saved_connection_);
    for (int i = 0; i < CHAT_TAB_BUTTONS; i++) close_chat_tab(i);
    chat_clear_all();
    clear_buddies();
    get_local_state()->game_type = 0;
    kept_.restore();
  }

  ServerConnection connection;
  // The network's limits (a join's connect, a download's) wait for the test: no
  // slow machine ends a join or a transfer a test waits for.
  TestNetClock clock;

 private:
  ServerConnection *saved_connection_ = nullptr;
  HookTables kept_;
};

// Types a line (without its slash) and returns what the current tab gained. A tab
// past half its ring is emptied first (its visible lines kept), so that the new
// lines never wrap over the old.
inline std::vector<std::string> run(const std::string &line) {
  const int tab = chat_current_tab();
  if (chat_tabs.tabs[tab].count > CHAT_RING_LINES / 2) {
    chat_tabs.tabs[tab].head = -1;
    chat_tabs.tabs[tab].first = 0;
    chat_tabs.tabs[tab].count = 0;
  }
  const size_t before = chat_tab_lines(tab).size();
  console_run_command(line.c_str());
  std::vector<std::string> lines = chat_tab_lines(tab);
  return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
}

class ConsoleCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_simulation();
    mkdir("data", 0755);
    binding_.install();
  }
  void TearDown() override { binding_.restore(); }
  static void online() { get_local_state()->game_type = 1; }
  static void offline() { get_local_state()->game_type = 0; }

  TempGameDir dir_;
  ConsoleBinding binding_;
  ServerConnection &connection_ = binding_.connection;
};
