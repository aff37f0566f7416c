// The GUI's own throw sites: the message and a newline go to standard error (and
// are flushed) before the gcn::Exception leaves, so a fault shows even when the
// exception is caught far away or the program dies on it.
#pragma once

#include <string>

[[noreturn]] void throw_gui_exception(const std::string &message, const char *function,
                                      const char *file, unsigned line);

#define GUI_THROW(message) throw_gui_exception((message), __func__, __FILE__, __LINE__)
