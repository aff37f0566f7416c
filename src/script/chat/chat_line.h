// One line of the chat as it is kept and drawn: the chat store of the application
// (app/chat.h) keeps a ring of them per tab, and the scene draws them
// (scene/overlays.h).
#pragma once

#include <cstdint>

constexpr int CHAT_RING_LINES = 128;
constexpr int CHAT_LINE_UNITS = 300;  // 299 characters and the terminator
constexpr int CHAT_LIST_X = 8;        // window x of the chat lines

// One display line.
struct ChatLine {
  uint16_t text[CHAT_LINE_UNITS];  // UCS-2, zero-terminated
  uint8_t length;                  // the low 8 bits of the length (readers use the terminator)
  int msgtype;                     // low 8 bits of the caller's type, plus 2 with a link
  int colour;                      // colour_table row the line is drawn in
};
