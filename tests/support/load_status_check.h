// The caller's view of a load: what a loader hands back in its LoadStatus is the
// line it printed, without the line feed.
#pragma once

#include <string>

#include "sim/load_status.h"

// The text a status stands for as a printed line: its message and a line feed,
// or nothing when it holds no message.
inline std::string as_printed(const LoadStatus &status) {
  return status.message[0] == '\0' ? std::string() : std::string(status.message) + "\n";
}
