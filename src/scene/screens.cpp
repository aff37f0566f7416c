// The screen table: see screens.h.
#include "scene/screens.h"

#include "scene/overlays.h"

// Whether the world keeps running behind each screen, and the overlays: the about
// screen (11), the menu screens (16, 17, 20, 21, 22, 29, 30) and the credits (38).
// The windows themselves come with the GUI.
// clang-format off
const ScreenRow screen_table[SCREEN_COUNT] = {
  { 0, 1, nullptr}, { 1, 0, nullptr}, { 2, 0, nullptr}, { 3, 1, nullptr}, { 4, 1, nullptr},
  { 5, 1, nullptr}, { 6, 0, nullptr}, { 7, 0, nullptr}, { 8, 1, nullptr}, { 9, 0, nullptr},
  {10, 0, nullptr}, {11, 0, draw_about_overlay}, {12, 0, nullptr}, {13, 1, nullptr}, {14, 1, nullptr},
  {15, 1, nullptr}, {16, 1, draw_menu_backdrop}, {17, 1, draw_menu_backdrop}, {18, 1, nullptr}, {19, 1, nullptr},
  {20, 1, draw_menu_backdrop}, {21, 1, draw_menu_backdrop}, {22, 1, draw_menu_backdrop}, {23, 0, nullptr}, {24, 0, nullptr},
  {25, 0, nullptr}, {26, 0, nullptr}, {27, 1, nullptr}, {28, 1, nullptr}, {29, 0, draw_menu_backdrop},
  {30, 0, draw_menu_backdrop}, {31, 0, nullptr}, {32, 1, nullptr}, {33, 1, nullptr}, {34, 1, nullptr},
  {35, 1, nullptr}, {36, 1, nullptr}, {37, 1, nullptr}, {38, 1, draw_credits_overlay},
};
// clang-format on
