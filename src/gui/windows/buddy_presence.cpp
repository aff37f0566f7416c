/*
 * Turns buddy records and server-list rooms into the short texts the buddy window shows.
 * buddy_presence_from_rooms first renews the time and belt texts, then walks the rooms, splits the
 * clan off a client's name and looks the rest up with find_buddy_entry to write the room name.
 * Both passes run under one hold of the buddy lock, so the count and the entries stay consistent
 * between them.
 */
#include "gui/windows/buddy_presence.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cosmetics/belts.h"
#include "net/buddies.h"
#include "net/server_list.h"
#include "sim/util.h"

namespace {
void copy_text(char *out, size_t size, const char *text) { snprintf(out, size, "%s", text ? text : ""); }
}  // namespace

BuddyEntry *find_buddy_entry(const char *base) {
  const int n = buddy_count();
  for (int i = 0; i < n; i++) {
    BuddyEntry *e = buddy_entry(i);
    if (e && strcmp(e->name, base) == 0) return e;
  }
  return nullptr;
}

void format_last_seen(int last_seen, int now, char *out, int size) {
  if (!out || size < 1) return;
  // Widened to 64 bits before subtracting, so stamps far apart cannot overflow int.
  const int64_t d = static_cast<int64_t>(now) - last_seen;
  if (last_seen < 0 || d < 0) {
    snprintf(out, static_cast<size_t>(size), "never seen");
  } else if (d < 60) {
    snprintf(out, static_cast<size_t>(size), "seconds ago");
  } else if (d < 3600) {
    snprintf(out, static_cast<size_t>(size), "%i minutes ago", static_cast<int>(d / 60));
  } else if (d < LAST_SEEN_DAY_LIMIT) {
    // The limit lies above 86400, so 86400 seconds still reads "24 hours ago" and 88640 is the
    // first value to read "1 days ago".
    snprintf(out, static_cast<size_t>(size), "%i hours ago", static_cast<int>(d / 3600));
  } else {
    snprintf(out, static_cast<size_t>(size), "%i days ago", static_cast<int>(d / 86400));
  }
}

void buddy_presence_from_rooms(ServerBrowser *browser, int rooms, int time_now) {
  if (!browser) return;
  rooms = std::min(rooms, SERVER_LIST_MAX);
  std::unique_lock<std::recursive_mutex> lock = lock_buddies();
  const int buddies = buddy_count();
  for (int i = 0; i < buddies; i++) {
    BuddyEntry *e = buddy_entry(i);
    format_last_seen(e->last_seen, time_now, e->last_seen_text, sizeof e->last_seen_text);
    // A negative qi leaves the belt text as it was.
    if (e->qi >= 0) copy_text(e->belt_text, sizeof e->belt_text, belt_name_for_qi(e->qi));
  }
  auto room = std::make_unique<ServerListRecord>();
  for (int slot = 0; slot < rooms; slot++) {
    ServerListEntry::snapshot(browser->entry(slot), room.get());
    int found = 0;
    // The client slots are read up to the first empty name.
    for (int c = 0; c < SERVER_CLIENT_SLOTS && room->clients[c][0]; c++) {
      char clan[SERVER_CLIENT_NAME_SIZE];
      char base[SERVER_CLIENT_NAME_SIZE];
      char client[SERVER_CLIENT_NAME_SIZE];
      copy_text(client, sizeof client, room->clients[c]);
      split_player_name(client, sizeof base, clan, base);
      BuddyEntry *e = find_buddy_entry(base);
      if (!e) continue;
      copy_text(e->status, sizeof e->status, room->room_name);
      if (++found >= buddies) return;
    }
  }
}

