// The game's sound effects: one row per sample, the same 68 rows in every sound set.
// Header only and free of SDL, so that the build tool that synthesises the samples
// (tools/make_sounds.cpp) writes exactly the files named here.
#pragma once

#include "options/audio_settings.h"
#include "sim/sound_ids.h"

// Fixes at compile time which sample file and which category belong to each sound number. The
// table is an inline constexpr array, so every source file that includes it shares one copy and
// nothing has to be loaded or set up first. A sound number is used directly as the array position,
// and each row repeats that number so that the check below the table can compare the two. A row
// inserted, dropped or moved without renumbering therefore stops the build instead of shifting the
// sounds after it.
struct SoundRow {
  int index;     // equal to the row number
  // Rows of one category need not be adjacent: dismember covers rows 22 to 26 and also 59, game
  // over 37 to 39 and also 60. Code that wants a whole category has to test each row, not take a
  // range.
  int category;  // row of sound_category_table
  // A bare name with no folder, so the same row serves any sound set. It points at a string
  // literal, which must not be freed.
  const char *file;
};

// clang-format off
inline constexpr SoundRow sound_table[SOUND_COUNT] = {
  { 0, SOUND_CAT_pain,          "pain1.wav"},
  { 1, SOUND_CAT_pain,          "pain2.wav"},
  { 2, SOUND_CAT_pain,          "pain3.wav"},
  { 3, SOUND_CAT_pain,          "pain4.wav"},
  { 4, SOUND_CAT_pain,          "pain5.wav"},
  { 5, SOUND_CAT_pain,          "pain6.wav"},
  { 6, SOUND_CAT_pain,          "pain7.wav"},
  { 7, SOUND_CAT_pain,          "pain8.wav"},
  { 8, SOUND_CAT_hit,           "body_hit_head1.wav"},
  { 9, SOUND_CAT_hit,           "body_hit_head2.wav"},
  {10, SOUND_CAT_hit,           "body_hit_head3.wav"},
  {11, SOUND_CAT_hit,           "body_hit1.wav"},
  {12, SOUND_CAT_hit,           "body_hit2.wav"},
  {13, SOUND_CAT_hit,           "body_hit3.wav"},
  {14, SOUND_CAT_hit,           "body_hit4.wav"},
  {15, SOUND_CAT_hit,           "body_hit5.wav"},
  {16, SOUND_CAT_impact,        "body_impact_hard1.wav"},
  {17, SOUND_CAT_impact,        "body_impact_hard2.wav"},
  {18, SOUND_CAT_impact,        "body_impact_soft1.wav"},
  {19, SOUND_CAT_impact,        "body_impact_soft2.wav"},
  {20, SOUND_CAT_impact,        "body_impact_mini1.wav"},
  {21, SOUND_CAT_impact,        "body_impact_mini2.wav"},
  {22, SOUND_CAT_dismember,     "dismember1.wav"},
  {23, SOUND_CAT_dismember,     "dismember2.wav"},
  {24, SOUND_CAT_dismember,     "dismember3.wav"},
  {25, SOUND_CAT_dismember,     "dismember4.wav"},
  {26, SOUND_CAT_dismember,     "dismember5.wav"},
  {27, SOUND_CAT_swoosh,        "body_swoosh_hand.wav"},
  {28, SOUND_CAT_swoosh,        "body_swoosh_feet.wav"},
  {29, SOUND_CAT_swoosh,        "body_swoosh.wav"},
  {30, SOUND_CAT_none,          "footstep.wav"},
  {31, SOUND_CAT_menu,          "menu_click.wav"},
  {32, SOUND_CAT_select_player, "select_player.wav"},
  {33, SOUND_CAT_joint,         "joint_hold.wav"},
  {34, SOUND_CAT_joint,         "joint_over.wav"},
  {35, SOUND_CAT_joint,         "joint_change.wav"},
  {36, SOUND_CAT_fight_alert,   "fight_alert.wav"},
  {37, SOUND_CAT_game_over,     "win.wav"},
  {38, SOUND_CAT_game_over,     "dq.wav"},
  {39, SOUND_CAT_game_over,     "draw.wav"},
  {40, SOUND_CAT_splash,        "splash0.wav"},
  {41, SOUND_CAT_splash,        "splash1.wav"},
  {42, SOUND_CAT_splash,        "splash2.wav"},
  {43, SOUND_CAT_splash,        "splash3.wav"},
  {44, SOUND_CAT_splash,        "splash4.wav"},
  {45, SOUND_CAT_splash,        "splash5.wav"},
  {46, SOUND_CAT_splash,        "splash6.wav"},
  {47, SOUND_CAT_splash,        "splash7.wav"},
  {48, SOUND_CAT_splash,        "splash8.wav"},
  {49, SOUND_CAT_none,          "slowdown.wav"},
  {50, SOUND_CAT_weapon,        "weapon-hit.wav"},
  {51, SOUND_CAT_weapon,        "weapon-clash.wav"},
  {52, SOUND_CAT_grading,       "grading.wav"},
  {53, SOUND_CAT_ready,         "ready.wav"},
  {54, SOUND_CAT_ready,         "kiai.wav"},
  {55, SOUND_CAT_shout,         "shout.wav"},
  {56, SOUND_CAT_freeze,        "freeze_enter.wav"},
  {57, SOUND_CAT_freeze,        "freeze_exit.wav"},
  {58, SOUND_CAT_grip,          "grip.wav"},
  {59, SOUND_CAT_dismember,     "neck_fracture.wav"},
  {60, SOUND_CAT_game_over,     "trigger.wav"},
  {61, SOUND_CAT_none,          "trigger1.wav"},
  {62, SOUND_CAT_none,          "trigger2.wav"},
  {63, SOUND_CAT_none,          "trigger3.wav"},
  {64, SOUND_CAT_none,          "trigger4.wav"},
  {65, SOUND_CAT_none,          "trigger5.wav"},
  {66, SOUND_CAT_none,          "trigger6.wav"},
  {67, SOUND_CAT_none,          "trigger7.wav"},
};
// clang-format on

constexpr bool sound_table_is_in_row_order() {
  // Runs to SOUND_COUNT, not to the last row written, so rows left out are visited too.
  for (int i = 0; i < SOUND_COUNT; i++) {
    // With rows 8 and 9 swapped, i = 8 reads index 9 and fails. With the last row missing, row 67
    // is zero-filled, so its index 0 fails against 67. Category and file name are not compared.
    if (sound_table[i].index != i) return false;
  }
  return true;
}
// Evaluated by the compiler wherever the header is included, at no cost when the game runs.
static_assert(sound_table_is_in_row_order(), "every row's index is its row number");
