#include "gui/windows/main_menu.h"

const MenuItem main_menu_items[] = {
    {"Free Play", 0},  {"Multi Player", 1}, {"Fight School", 21}, {"KelmShop", 10},
    {"Setup", 17},     {"Credits", 38},     {"Quit", 15},         {nullptr, 0},
};
const MenuItem setup_menu_items[] = {
    {"Options", 12}, {"Mods", 3},   {"Utils", 22}, {"Replays", 2},
    {"Game Rules", 14},  {"Login", 29}, {"Back", 16},  {nullptr, 0},
};
const MenuItem play_menu_items[] = {
    {"Free Play", 0},
    {"Back", 16},
    {nullptr, 0},
};
const MenuItem school_menu_items[] = {
    {"Kelmorad Tutorial", 23}, {"Basic Training", 24}, {"Advanced Moves", 25},
    {"Challenge Ziz", 26},     {"Back", 16},           {nullptr, 0},
};
const MenuItem utils_menu_items[] = {
    {"Shaders", 4}, {"Flame Forge", 32}, {"Flame Browser", 5}, {"Mod Maker", 35},
    {"Scripts", 7}, {"Sounds", 8},       {"Back", 17},         {nullptr, 0},
};

MainMenu::MainMenu(gcn::Container *top, const MenuItem *items) : WindowShell(top), items_(items) {
  while (items_[item_count_].label) item_count_++;
}
