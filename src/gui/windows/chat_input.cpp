#include "gui/windows/chat_input.h"

#include <cstdio>

namespace {

constexpr int TAB_CAPTION_SIZE = 256;

struct TabButtons {
  char caption[CHAT_TAB_BUTTONS][TAB_CAPTION_SIZE];
  bool shown[CHAT_TAB_BUTTONS];
  bool unread[CHAT_TAB_BUTTONS];
  int selected;
};
TabButtons buttons;

bool valid(int tab) { return tab >= 0 && tab < CHAT_TAB_BUTTONS; }

}  // namespace

void ChatInput::setTabCaption(int tab, const char *text) {
  if (!valid(tab)) return;
  snprintf(buttons.caption[tab], TAB_CAPTION_SIZE, "%s", text ? text : "");
}

const char *ChatInput::tabCaption(int tab) { return valid(tab) ? buttons.caption[tab] : ""; }

int ChatInput::openTab(const char *) {
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    if (!buttons.shown[i]) {
      buttons.shown[i] = true;
      return i;
    }
  }
  return -1;
}

void ChatInput::hideTab(int tab) {
  if (!valid(tab)) return;
  buttons.shown[tab] = false;
  buttons.unread[tab] = false;
}

void ChatInput::selectTab(int tab) {
  if (valid(tab)) buttons.selected = tab;
}

int ChatInput::selectedTab() { return buttons.selected; }

void ChatInput::markTabUnread(int tab) {
  if (valid(tab)) buttons.unread[tab] = true;
}

bool ChatInput::tabUnread(int tab) { return valid(tab) && buttons.unread[tab]; }

void ChatInput::clearTabUnread(int tab) {
  if (valid(tab)) buttons.unread[tab] = false;
}

int ChatInput::countTabs() {
  int n = 0;
  for (bool shown : buttons.shown) n += shown ? 1 : 0;
  return n;
}
