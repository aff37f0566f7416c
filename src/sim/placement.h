// Fighter placement and stance slots.
#pragma once

#include "sim/records.h"

constexpr int STANCE_SLOT_COUNT = 32;

struct Stance {
  char name[NAME_SIZE];
};

extern Stance stance_slots[STANCE_SLOT_COUNT];

// Empties the names of all stance slots.
void clear_stance_names();
// Stores the fighter's current pose under name.
// Foundation placeholder: keeps the name only; the pose store replaces it.
void save_stance(int fighter, const char *name);
