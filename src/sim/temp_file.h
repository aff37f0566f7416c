// The game's files are written whole or not at all: each writer writes to the
// target's name with this suffix and renames the finished file over the target, so
// a failed write leaves the old file as it was.
#pragma once

#include <cstddef>

constexpr char TEMP_SUFFIX[] = ".tmp";

// The temporary name of target (target + TEMP_SUFFIX) into out, size bytes. False,
// with out empty, when the name does not fit.
bool temp_name_for(const char *target, char *out, size_t size);

// Moves the finished file temp (in from_folder) to target (in to_folder; a folder
// descriptor, or AT_FDCWD for names as they are) only when no file is there, in one
// step, so that two writers can never take the same name: 0 when it is in place
// (temp is gone), EEXIST when target exists, another errno when the move failed.
// temp stays in the last two cases, for the caller to try another name or remove it.
int rename_no_replace(int from_folder, const char *temp, int to_folder, const char *target);
