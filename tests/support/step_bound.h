// The check every test of a world set into itself makes of each world step.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/contacts.h"
#include "sim/step.h"

// Expects the step within its bound: its contacts within the step's limit, and a
// step the exact solver took within that solver's rows and overlap. `where` names
// the step in a failure. Returns 1 when the iterative solver took it, else 0.
inline int expect_step_within_bound(const StepCost &cost, const std::string &where) {
  EXPECT_LE(cost.contacts, STEP_CONTACT_LIMIT) << where;
  if (cost.iterative) return 1;
  EXPECT_LE(cost.rows, DENSE_STEP_ROWS) << where;
  EXPECT_LE(cost.overlap, DENSE_STEP_OVERLAP) << where;
  return 0;
}
