// The buddy list's presence texts, without a window: how long ago a buddy was seen,
// and where, from the rooms of the server list. The rooms are read through the
// browser's locked copies and the entries are written under the buddy list's
// mutex, since the server-list worker fills the rooms and asks is_buddy from its
// own thread while this runs on the main thread.
#pragma once

class ServerBrowser;

constexpr int LAST_SEEN_DAY_LIMIT = 88640;  // below it a time shows in hours

// The text of how long ago a buddy was last seen (last_seen < 0: never), at now,
// into out (size bytes): "never seen" (never, or a time after now), "seconds ago",
// "%i minutes ago", "%i hours ago" below 88640 seconds, else "%i days ago"; integer
// divisions.
void format_last_seen(int last_seen, int now, char *out, int size);

// Renews every buddy's last-seen and belt texts at time_now, then puts the name of
// the last of the browser's first rooms (at most rooms of them) that lists the
// buddy among its clients into its status. Buddies found nowhere keep their status.
void buddy_presence_from_rooms(ServerBrowser *browser, int rooms, int time_now);

struct BuddyEntry;
// The entry of a base name; null when it is not listed. The caller holds
// lock_buddies() for as long as it uses the entry.
BuddyEntry *find_buddy_entry(const char *base);
