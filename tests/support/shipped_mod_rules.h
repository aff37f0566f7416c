// What the gamerule block of a shipped mod sets, checked in the rules a game plays.
#pragma once

#include <gtest/gtest.h>

#include "sim/rules.h"

// data/mod/static_arena.kmm: every value of its gamerule block.
inline void expect_static_arena_rules(const RuleSet *rules) {
  EXPECT_EQ(rules->matchframes, 700);
  EXPECT_STREQ(get_rule_text("turnframes", rules), "15,20");
  EXPECT_EQ(rules->flags & RULE_FLAG_DISMEMBERMENT, RULE_FLAG_DISMEMBERMENT);
  EXPECT_EQ(rules->dismemberthreshold, 90);
  EXPECT_EQ(rules->engagedistance, 120);
  EXPECT_EQ(rules->dojotype, 1);
  EXPECT_EQ(rules->dojosize, 450);
}
