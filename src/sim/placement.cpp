#include "sim/placement.h"

#include <cstring>

#include "sim/util.h"

Stance stance_slots[STANCE_SLOT_COUNT];

void clear_stance_names() {
  for (Stance &s : stance_slots) s.name[0] = '\0';
}

void save_stance(int fighter, const char *name) {
  (void)fighter;
  for (Stance &s : stance_slots) {
    if (s.name[0] == '\0' || strcmp(s.name, name) == 0) {
      n_strncpyz(s.name, name, NAME_SIZE);
      return;
    }
  }
}
