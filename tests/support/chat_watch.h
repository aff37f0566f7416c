// What reaches the chat store in a test, through the store's test seam
// (chat_events.message_added): each message as it was given, handed on as UTF-8
// with its chat type to a recorder of the test's own. The chat lines of the
// libraries below the store (net's connection notices, the files' notices) are
// put through to the store as install_chat does in the game, so they are seen too.
// A fixture keeps chat_events, net_events and file_notice_hook (HookTables) before
// watch_chat and gives them back afterwards.
#pragma once

#include <cstdint>

#include "app/chat_lines.h"
#include "files/file_notices.h"
#include "net/net_events.h"
#include "script/chat/chat.h"

using ChatRecorder = void (*)(const char *text, int type);

inline ChatRecorder chat_recorder = nullptr;

inline void forward_chat_message(const uint16_t *text, int type, int /*skip_hook*/) {
  if (chat_recorder) chat_recorder(utf8_of(text).c_str(), type);
}

// Hands every message that reaches the chat store to recorder from now on.
inline void watch_chat(ChatRecorder recorder) {
  chat_recorder = recorder;
  chat_events.message_added = forward_chat_message;
  net_events.connection_notice = chat_print;
  file_notice_hook = chat_print;
}
