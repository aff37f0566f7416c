// Golden files: output compared byte for byte with a committed file. With
// KELMORAD_UPDATE_GOLDEN=1 in the environment the file is rewritten instead (and
// the comparison skipped); review the diff before committing it.
#pragma once

#include <string>

// Compares actual with the file at path, or rewrites that file.
void expect_golden(const std::string &path, const std::string &actual);
// True while KELMORAD_UPDATE_GOLDEN=1 asks for the golden files to be rewritten.
bool rewriting_golden_files();
