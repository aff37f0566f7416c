// The buddy list: the names the player follows, kept in data/buddies.txt.
// Stand-in until the list is read: nobody is a buddy.
#pragma once

void load_buddies();
void clear_buddies();
// 1 when name (a player name, clan tag and case ignored) is on the list.
int is_buddy(const char *name);
