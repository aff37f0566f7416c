// Chat-line routing.
#include "script/console/chat_routing.h"

#include <string>

#include "net/services.h"
#include "script/console/console.h"
#include "script/chat/chat.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/message_types.h"

namespace {

constexpr int WHISPER_TAB_STATE = 2;

bool online() { return get_local_state()->game_type == GAME_TYPE_ONLINE; }

void notice(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// The line for the game server: said in the room, or whispered to the partner of a
// whisper tab (the main tab, index 0, always says).
std::string chat_line_for(int tab, const char *line) {
  if (tab >= 1 && chat_current_tab_state() == WHISPER_TAB_STATE) {
    const char *partner = chat_tab_name(tab);
    return std::string("whisper ") + (partner ? partner : "") + " " + line + "\n";
  }
  return std::string("SAY ") + line + "\n";
}

}  // namespace

void submit_chat_line(int tab, const char *line) {
  if (!line || !line[0]) return;
  std::string out;
  if (line[0] == '/' && line[1]) {
    const char *command = line + 1;
    if (console_run_command(command) == 0) return;
    if (lua_hook_command(get_lua_host(), command) != 0) return;
    if (!online()) {
      notice("Unknown command. Use /help for help.");
      return;
    }
    // The server's own commands travel as typed, without the slash.
    out = std::string(command) + "\n";
  } else {
    // Plain text, or a lone "/".
    if (!online()) {
      notice("You are not connected to a server. Use /help for help.");
      return;
    }
    out = chat_line_for(tab, line);
  }
  if (net_send_line(out.c_str()) == -1) net_lost_contact();
}
