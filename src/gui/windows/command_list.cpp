#include "gui/windows/command_list.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/console/console.h"

// clang-format off
const RoomCommand room_command_table[ROOM_COMMAND_COUNT + 1] = {
  {"setowner"}, {"owner"}, {"bets"}, {"earnings"}, {"bet"}, {"maxrake"}, {"minbet"},
  {"betframes"}, {"autobet"}, {"cancelbets"}, {"status"}, {"hotseat"}, {"fuke"}, {"ban"},
  {"specall"}, {"permspec"}, {"muteall"}, {"unmuteall"}, {"mute"}, {"duel"}, {"hush"},
  {"scramble"}, {"nudgeup"}, {"nudgedown"}, {"nudge"}, {"fspec"}, {"fenter"}, {"fknock"},
  {"lockdown"}, {"knockout"}, {"pause"}, {"unpause"}, {"enterfee"}, {"afkpenalty"},
  {"knockoutinterval"}, {"knockoutprize"}, {"tourneystats"}, {"tourneystatus"},
  {"decapprize"}, {"dismemberprize"}, {"house"}, {"op"}, {"deop"}, {"passwd"}, {"whowas"},
  {"rules"}, {"broadcast"}, {"stats"}, {"minbelt"}, {"maxbelt"}, {"queuejump"},
  {"maxclients"}, {"motd"}, {"desc"}, {"ranking"}, {"vip"}, {"nameopener"},
  {nullptr},
};
// clang-format on

namespace {

// The console rows that the list never shows: the chat command and the web verbs.
bool hidden_console_name(const char *name) {
  return strcasecmp(name, "chat") == 0 || strcasecmp(name, "GET") == 0 || strcasecmp(name, "POST") == 0;
}

bool keeps(const char *name, const char *prefix, size_t n) { return strncasecmp(name, prefix, n) == 0; }

int compare_names(const void *a, const void *b) {
  return strncasecmp(static_cast<const char *>(a), static_cast<const char *>(b), COMMAND_NAME_SIZE);
}

}  // namespace

CommandListModel::CommandListModel() { setFilter(""); }

int CommandListModel::getNumberOfElements() { return room_count_ + console_count_; }

std::string CommandListModel::getElementAt(int i) {
  if (i < 0 || i >= getNumberOfElements()) return "";
  return items_[i];
}

void CommandListModel::setFilter(const std::string &prefix) {
  snprintf(filter_, sizeof filter_, "%s", prefix.c_str());
  const size_t n = strlen(filter_);
  int count = 0;
  auto add = [&](const char *name) {
    if (count >= COMMAND_LIST_SLOTS || !keeps(name, filter_, n)) return false;
    snprintf(items_[count++], COMMAND_NAME_SIZE, "%s", name);
    return true;
  };
  room_count_ = 0;
  for (const RoomCommand *row = room_command_table; row->name; row++) room_count_ += add(row->name) ? 1 : 0;
  console_count_ = 0;
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if (!hidden_console_name(row->name)) console_count_ += add(row->name) ? 1 : 0;
  }
  qsort(items_, static_cast<size_t>(count), COMMAND_NAME_SIZE, compare_names);
}
