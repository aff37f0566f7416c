// The application shell's neighbours of the program entry and the main loop, for
// the files that reach them through this header: the chat store, the file lists,
// the input line buffer and the scroll list.
#pragma once

#include <cstdint>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "files/file_lists.h"
#include "script/chat/scroll_list.h"
#include "script/chat/text_line_buffer.h"
