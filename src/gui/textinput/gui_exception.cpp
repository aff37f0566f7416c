/*
 * Puts the message on standard error before raising it as a gcn::Exception that carries the
 * caller's location.
 */
#include "gui/textinput/gui_exception.h"

#include <guichan/exception.hpp>

#include <cstdio>

void throw_gui_exception(const std::string &message, const char *function, const char *file,
                         unsigned line) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  throw gcn::Exception(message, function, file, line);
}
