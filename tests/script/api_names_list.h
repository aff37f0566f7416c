// The list of every game API name, script/lua/api_names.txt, as the tests read it:
// each name with its group, groups and names in the list's order. KELMORAD_SOURCE_DIR
// is defined by each test program that reads it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// {group, name} for every listed name; empty when the list does not open.
inline std::vector<std::pair<std::string, std::string>> listed_api_names() {
  std::vector<std::pair<std::string, std::string>> names;
  std::ifstream in(KELMORAD_SOURCE_DIR "/src/script/lua/api_names.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string group, name;
    words >> group;
    while (words >> name) names.emplace_back(group, name);
  }
  return names;
}
