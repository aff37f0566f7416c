#include "net/room_moves.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "net/dispatch.h"
#include "net/net_hooks.h"
#include "net/services.h"
#include "options/options.h"
#include "sim/message_types.h"
#include "sim/util.h"

void net_cmd_kelmorad(int id, const char *) {
  if (id == NET_PROTOCOL_VERSION) {
    net_on_version_ok();
    return;
  }
  const int tab = net_hooks.chat_main_tab ? net_hooks.chat_main_tab() : 0;
  NET_HOOK(chat_print_tab, tab,
           format_message("Wrong version. Please get the new version from %s", net_online_config()->update_site),
           MSGTYPE_INGAME);
  net_disconnect();
}

void net_cmd_forward(int, const char *args) {
  char game[FORWARD_WORD_SIZE] = "";
  char lobby[FORWARD_WORD_SIZE] = "";
  if (sscanf(args ? args : "", "%255s %255s", game, lobby) < 1) return;
  char previous[SERVER_HOST_SIZE + 16];
  net_address_text(previous, sizeof previous);
  if (lobby[0]) {
    join_game_server_and_lobby(game, lobby);
  } else if (join_game_server(game) != 0) {
    join_game_server(previous);
  }
}

void net_cmd_join(int, const char *args) {
  char room[NET_LINE_MAX + 1];
  snprintf(room, sizeof room, "%s", args ? args : "");
  join_lobby_room(trim_whitespace(room));
}

void net_cmd_kelmlobby(int, const char *) { net_send_join_room(); }

void net_cmd_ugc(int id, const char *args) {
  if (id == -1 || !option_value(OPTION_AUTOUPDATE)) return;
  queueDownloadLine(args ? args : "");
}

void install_room_move_commands() {
  static const NetHandlerRow rows[] = {
      {"KELMORAD", net_cmd_kelmorad}, {"FORWARD", net_cmd_forward}, {"JOIN", net_cmd_join},
      {"KELMLOBBY", net_cmd_kelmlobby}, {"UGC", net_cmd_ugc},
  };
  net_install_column(NET_READER_GAME_SERVER, rows, static_cast<int>(std::size(rows)));
}
