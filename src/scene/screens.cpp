// The screen table: see screens.h.
#include "scene/screens.h"

#include "scene/overlays.h"

// Whether the world keeps running behind each screen, and the overlays: the about
// screen (11), the menu screens (16, 17, 20, 21, 22, 29, 30) and the credits (38).
// The screens the keys open (mods 3, shaders 4, flame browser 5, save replay 6,
// rules 14, chat input 28, hair maker 33, mod editor 35, buddies 36) draw the notice
// that their window is not built yet; the windows themselves come with the GUI.
// clang-format off
constexpr void (*UNBUILT)() = draw_unbuilt_screen_notice;
const ScreenRow screen_table[SCREEN_COUNT] = {
  { 0, 1, nullptr}, { 1, 0, nullptr}, { 2, 0, nullptr}, { 3, 1, UNBUILT}, { 4, 1, UNBUILT},
  { 5, 1, UNBUILT}, { 6, 0, UNBUILT}, { 7, 0, nullptr}, { 8, 1, nullptr}, { 9, 0, nullptr},
  {10, 0, nullptr}, {11, 0, draw_about_overlay}, {12, 0, nullptr}, {13, 1, nullptr}, {14, 1, UNBUILT},
  {15, 1, nullptr}, {16, 1, draw_menu_backdrop}, {17, 1, draw_menu_backdrop}, {18, 1, nullptr}, {19, 1, nullptr},
  {20, 1, draw_menu_backdrop}, {21, 1, draw_menu_backdrop}, {22, 1, draw_menu_backdrop}, {23, 0, nullptr}, {24, 0, nullptr},
  {25, 0, nullptr}, {26, 0, nullptr}, {27, 1, nullptr}, {28, 1, UNBUILT}, {29, 0, draw_menu_backdrop},
  {30, 0, draw_menu_backdrop}, {31, 0, nullptr}, {32, 1, nullptr}, {33, 1, UNBUILT}, {34, 1, nullptr},
  {35, 1, UNBUILT}, {36, 1, UNBUILT}, {37, 1, nullptr}, {38, 1, draw_credits_overlay},
};
// clang-format on
