// The game's files are written whole or not at all: each writer writes to the
// target's name with this suffix and renames the finished file over the target, so
// a failed write leaves the old file as it was.
#pragma once

constexpr char TEMP_SUFFIX[] = ".tmp";
