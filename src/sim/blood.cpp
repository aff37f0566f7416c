#include "sim/blood.h"

void create_blood_drops() {}
