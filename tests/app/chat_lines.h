// The chat store read back as text, for the tests of whatever prints to the chat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/chat/chat.h"

// Text of 16-bit units as UTF-8.
inline std::string utf8_of(const uint16_t *units) {
  std::string out;
  for (const uint16_t *p = units; *p; p++) {
    const unsigned c = *p;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lines a chat tab holds, oldest first.
inline std::vector<std::string> chat_tab_lines(int tab) {
  std::vector<std::string> lines;
  const ChatTab &t = chat_tabs.tabs[tab];
  for (int i = 0; i < t.count; i++) {
    lines.push_back(utf8_of(chat_tabs.lines[tab][(t.first + i) % CHAT_RING_LINES].text));
  }
  return lines;
}

// A tab's lines joined by blanks: a message wrapped at blanks reads as it was sent.
inline std::string chat_tab_text(int tab) {
  std::string text;
  for (const std::string &line : chat_tab_lines(tab)) text += (text.empty() ? "" : " ") + line;
  return text;
}

// Every chat tab's text, a line a tab.
inline std::string all_chat_text() {
  std::string text;
  for (int tab = 0; tab < CHAT_TABS; tab++) text += chat_tab_text(tab) + "\n";
  return text;
}

// Every tab's lines, tab by tab, each as "<tab>:<message type>:<text>".
inline std::vector<std::string> chat_store_lines() {
  std::vector<std::string> out;
  for (int t = 0; t < CHAT_TABS; t++) {
    const ChatTab &tab = chat_tabs.tabs[t];
    for (int i = 0; i < tab.count; i++) {
      const ChatLine &l = chat_tabs.lines[t][(tab.first + i) % CHAT_RING_LINES];
      out.push_back(std::to_string(t) + ":" + std::to_string(l.msgtype) + ":" + utf8_of(l.text));
    }
  }
  return out;
}
