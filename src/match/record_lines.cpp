#include "match/record_lines.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cosmetics/cosmetics.h"
#include "customs/customs_files.h"
#include "customs/incoming_lines.h"
#include "net/dispatch.h"
#include "net/opener.h"
#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/rpg.h"

namespace {

// The fighter record of a fighter of the running game, else null.
Player *game_fighter(int fighter) {
  return fighter >= 0 && fighter < fighter_count() ? &players[fighter] : nullptr;
}

// ---- customisation lines ----

// The reader of word n of incoming_customs_word's list, looked up at installation.
CustomsReader customs_readers[INCOMING_CUSTOMS_WORDS];

template <int N>
void on_customs_line(int id, const char *args) {
  CustomsRecord *rec = incoming_customs(id);
  if (rec && customs_readers[N]) customs_readers[N](args, rec);
}

template <size_t... N>
constexpr std::array<NetHandler, sizeof...(N)> customs_handlers(std::index_sequence<N...>) {
  return {on_customs_line<static_cast<int>(N)>...};
}
constexpr auto customs_line_handlers = customs_handlers(std::make_index_sequence<INCOMING_CUSTOMS_WORDS>{});

// TEXT and TEX from the game server: accepted, nothing changes.
void on_ignored(int, const char *) {}

// ---- player records ----

void on_ghost(int, const char *args) {
  custom_read_ghost(args, get_equipment_record());
  save_user_equipment();
}

// A value past its range reads as 0 (not set), as the server's peers read it, and
// is said on stderr as the replay reader says it (one line for the line: a server
// cannot fill the chat with it); so are sizes the world raises to its floor.
void on_rpg(int id, const char *args) {
  if (!game_fighter(id)) return;
  RpgRefusal refusal;
  read_rpg_line(args, get_rpg_record(id), &refusal);
  say_rpg_refusal("server", id, refusal);
  say_rpg_raise("server", id, *get_rpg_record(id));
}

template <int Field>
void on_rpg_joints(int id, const char *args) {
  if (game_fighter(id)) read_rpg_joint_line(id, Field, args);
}

void on_opener(int id, const char *args) {
  if (Player *p = game_fighter(id)) parse_opener_line(args, &p->opener);
}

// "bets amount": both numbers or nothing.
void on_bet(int id, const char *args) {
  Player *p = game_fighter(id);
  int bets = 0, amount = 0;
  const char *rest = p ? scan_int(args, &bets) : nullptr;
  if (!rest || !scan_int(rest, &amount)) return;
  p->bet[0] = bets;
  p->bet[1] = amount;
}

// clang-format off
const NetHandlerRow record_handlers[] = {
  {"TEXT",          on_ignored},
  {"TEX",           on_ignored},
  {"GHOST",         on_ghost},
  {"RPG",           on_rpg},
  {"RPG_STRENGTH",  on_rpg_joints<RPG_JOINT_STRENGTH>},
  {"RPG_SPEED",     on_rpg_joints<RPG_JOINT_VELOCITY>},
  {"RPG_DM_THRESH", on_rpg_joints<RPG_JOINT_DM_THRESHOLD>},
  {"OPENER",        on_opener},
  {"BET",           on_bet},
};
// clang-format on

}  // namespace

void install_record_commands() {
  for (int n = 0; n < INCOMING_CUSTOMS_WORDS; n++) {
    const char *word = incoming_customs_word(n);
    // TEXT has a reader for replays; the game server's TEXT is ignored below.
    if (strcmp(word, "TEXT") == 0) continue;
    customs_readers[n] = incoming_customs_reader(word);
    const NetHandlerRow row{word, customs_line_handlers[static_cast<size_t>(n)]};
    net_install_column(NET_READER_GAME_SERVER, &row, 1);
  }
  net_install_column(NET_READER_GAME_SERVER, record_handlers,
                     static_cast<int>(sizeof record_handlers / sizeof record_handlers[0]));
}
