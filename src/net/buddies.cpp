// Buddy list stand-in: see buddies.h.
#include "net/buddies.h"

void load_buddies() {}
void clear_buddies() {}
int is_buddy(const char *) { return 0; }
