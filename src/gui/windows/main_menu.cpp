/*
 * Fills five item tables and turns whichever one a MainMenu is given into a column of buttons. The
 * constructor counts the items, makes one button for each and places them in the inner container;
 * open() and close() only add that container to the top one and remove it. A button's event id is
 * its item's label, and action() looks that label up in the same table to find the screen to open.
 */
#include "gui/windows/main_menu.h"

#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>

#include <cstdio>

#include "gui/kmbutton.h"
#include "gui/screens.h"
#include "gui/truetypefont.h"
#include "options/options.h"

// clang-format off
const MenuItem main_menu_items[] = {
  {"Free Play",    SCREEN_GAME},
  {"Multi Player", SCREEN_ROOM_BROWSER},
  {"Fight School", SCREEN_FIGHT_SCHOOL_MENU},
  {"KelmShop",     SCREEN_SHOP},
  {"Setup",        SCREEN_SETUP_MENU},
  {"Credits",      SCREEN_CREDITS},
  {"Quit",         SCREEN_QUIT},
  {nullptr,        0},
};
const MenuItem setup_menu_items[] = {
  {"Options",    SCREEN_OPTIONS},
  {"Mods",       SCREEN_MODS},
  {"Utils",      SCREEN_UTILITIES_MENU},
  {"Replays",    SCREEN_REPLAYS},
  {"Game Rules", SCREEN_RULES},
  {"Login",      SCREEN_LOGIN},
  {"Back",       SCREEN_MAIN_MENU},
  {nullptr,      0},
};
const MenuItem play_menu_items[] = {
  {"Free Play", SCREEN_GAME},
  {"Back",      SCREEN_MAIN_MENU},
  {nullptr,     0},
};
const MenuItem school_menu_items[] = {
  {"Kelmorad Tutorial", SCREEN_TUTORIAL_LESSON},
  {"Basic Training",    SCREEN_BASIC_TRAINING},
  {"Advanced Moves",    SCREEN_ADVANCED_MOVES},
  {"Challenge Ziz",     SCREEN_CHALLENGE},
  {"Back",              SCREEN_MAIN_MENU},
  {nullptr,             0},
};
// "Back" leads to the setup menu here, not to the main menu, because setup is the table that lists
// this one.
const MenuItem utils_menu_items[] = {
  {"Shaders",       SCREEN_SHADERS},
  {"Flame Forge",   SCREEN_FLAME_FORGE},
  {"Flame Browser", SCREEN_FLAME_BROWSER},
  {"Mod Maker",     SCREEN_MOD_EDITOR},
  {"Scripts",       SCREEN_SCRIPTS},
  {"Sounds",        SCREEN_SOUNDS},
  {"Back",          SCREEN_SETUP_MENU},
  {nullptr,         0},
};
// clang-format on

namespace {

// Numbers below ten are padded to two digits: "Quit" becomes "~3^07> ~2^01Quit", and "~3^67>
// ~2^67Quit" when hovered.
std::string caption_with(const char *label, int marker_colour, int label_colour) {
  char text[256];
  snprintf(text, sizeof text, "~%i^%02i> ~%i^%02i%s", 3, marker_colour, 2, label_colour, label);
  return text;
}

}  // namespace

std::string menu_caption(const char *label) { return caption_with(label, 7, 1); }
std::string menu_hover_caption(const char *label) { return caption_with(label, 67, 67); }

// The count stops at the item with a null label, so a table without that last item would be read
// past its end.
MainMenu::MainMenu(gcn::Container *top, const MenuItem *items) : top_(top), items_(items) {
  while (items_[item_count_].label) item_count_++;

  font_ = new TrueTypeFont(MENU_FONT_SLOT);
  font_->setColor(gcn::Color(255, 255, 255, 255));
  font_->setMarkupFonts(true);

  // Each button keeps the height the library's button gives itself when it is
  // made: the global widget font's height and twice its spacing.
  buttons_ = new KMButton[item_count_];
  for (int i = 0; i < item_count_; i++) {
    KMButton &b = buttons_[i];
    b.setAlignment(gcn::Graphics::LEFT);
    // The id is the bare label, not the caption with its markup, since action() compares it with
    // the table.
    b.setActionEventId(items_[i].label);
    b.addActionListener(this);
    b.setFont(font_);
    b.setCaption(menu_caption(items_[i].label));
    b.setHoverCaption(menu_hover_caption(items_[i].label));
    b.setWidth(MENU_BUTTON_WIDTH);
  }

  inner_ = new gcn::Container();
  inner_->setId("mainmenu");
  inner_->setBaseColor(gcn::Color(255, 255, 0, 0));
  inner_->setOpaque(true);
  int y = MENU_BUTTON_Y;
  for (int i = 0; i < item_count_; i++) {
    inner_->add(&buttons_[i], MENU_BUTTON_X, y);
    // Each button starts below the one before: with buttons 20 high the rows are at y 200, 223,
    // 246 and so on.
    y += buttons_[i].getHeight() + MENU_BUTTON_GAP;
  }
  inner_->setDimension(gcn::Rectangle(0, 0, MENU_WIDTH, MENU_HEIGHT));
}

// The container goes first: it lets go of the buttons before they are deleted.
MainMenu::~MainMenu() {
  delete inner_;
  delete font_;
  delete[] buttons_;
}

// An index outside the table gives null, so callers must check the result.
KMButton *MainMenu::button(int i) const {
  return i >= 0 && i < item_count_ ? &buttons_[i] : nullptr;
}

void MainMenu::open() {
  if (open_) return;
  const double width = option_value(OPTION_WIDTH);
  const double height = option_value(OPTION_HEIGHT);
  const int x = static_cast<int>(width / 2.0 - inner_->getWidth() / 2.0);
  const int y = static_cast<int>(height / 2.0 - inner_->getHeight() / 2.0);
  // Without a top container nothing is shown, yet the menu still counts as open and close() works
  // as usual.
  if (top_) top_->add(inner_, x, y);
  open_ = true;
}

void MainMenu::close() {
  if (!open_) return;
  open_ = false;
  if (top_) top_->remove(inner_);
}

void MainMenu::action(const gcn::ActionEvent &event) {
  for (int i = 0; i < item_count_; i++) {
    // The id is a std::string, so this compares characters, not pointers.
    if (event.getId() == items_[i].label) open_screen(items_[i].screen);
  }
}
