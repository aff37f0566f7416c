/*
 * Handles five game-server lines that keep, move or end the client's connection or offer it
 * content, and enters their handlers in the dispatcher's game-server column. The handlers that use
 * the argument text treat a null as empty and bound or forward it before the net_follow_ calls or
 * the download queue take over. Nothing is remembered here between lines.
 */
#include "net/room_moves.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "net/dispatch.h"
#include "net/downloads.h"
#include "net/net_events.h"
#include "net/services.h"
#include "options/options.h"
#include "sim/message_types.h"
#include "sim/util.h"

void net_cmd_kelmorad(int id, const char *) {
  if (id == NET_PROTOCOL_VERSION) {
    net_on_version_ok();
    return;
  }
  NET_EVENT(room_message,
           format_message("Wrong version. Please get the new version from %s", net_online_config()->update_site),
           MSGTYPE_INGAME);
  net_disconnect();
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next word of *text into word (FORWARD_WORD_SIZE bytes), cut at 255
// characters; the rest of a longer word is passed over with it.
void next_forward_word(const char **text, char (&word)[FORWARD_WORD_SIZE]) {
  // A word of 300 characters is stored as its first 255, but p still walks to its end, so the next
  // call starts at the blank behind it.
  const char *p = *text;
  while (*p && is_blank(*p)) p++;
  size_t n = 0;
  for (; *p && !is_blank(*p); p++) {
    if (n < FORWARD_WORD_SIZE - 1) word[n++] = *p;
  }
  word[n] = '\0';
  *text = p;
}

}  // namespace

void net_cmd_forward(int, const char *args) {
  char game[FORWARD_WORD_SIZE] = "";
  char lobby[FORWARD_WORD_SIZE] = "";
  const char *text = args ? args : "";
  next_forward_word(&text, game);
  next_forward_word(&text, lobby);
  // A line without a first word is ignored; a missing second word is passed on as an empty lobby.
  if (!game[0]) return;
  net_follow_forward(game, lobby);
}

void net_cmd_join(int, const char *args) {
  char room[NET_LINE_MAX + 1];
  // The argument is taken whole, not split into words, so a room name may contain blanks.
  snprintf(room, sizeof room, "%s", args ? args : "");
  net_follow_join(trim_whitespace(room));
}

void net_cmd_kelmlobby(int, const char *) { net_send_join_room(); }

void net_cmd_ugc(int id, const char *args) {
  if (id == -1 || !option_value(OPTION_AUTOUPDATE)) return;
  // The offering server's own host is one content may come from.
  const ServerConnection *game_server = get_server_connection();
  // Without a game-server connection the host is passed as an empty text.
  queue_offered_download(args ? args : "", game_server ? game_server->host_name() : "");
}

void install_room_move_commands() {
  static const NetHandlerRow rows[] = {
      {"KELMORAD", net_cmd_kelmorad}, {"FORWARD", net_cmd_forward}, {"JOIN", net_cmd_join},
      {"KELMLOBBY", net_cmd_kelmlobby}, {"UGC", net_cmd_ugc},
  };
  net_install_column(NET_READER_GAME_SERVER, rows, static_cast<int>(std::size(rows)));
}
