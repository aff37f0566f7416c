// Fixture of the mod tests: a temporary game directory with data/mod, a fresh
// simulation, the mod module back at its program-start state, offline play, and
// the chat lines the module printed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/mod_reader.h"
#include "sim/game_state.h"
#include "files/file_notices.h"
#include "sim/rules.h"
#include "support/test_env.h"

class ModTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_mod_module();
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
    get_local_state()->game_type = 0;
    get_local_state()->replay_mode = 0;
    apply_rule_preset(0, get_rules());
    chat_lines().clear();
    file_notice_hook = [](const char *text, int type) {
      chat_lines().push_back(std::to_string(type) + ":" + text);
    };
    dir_.write_file("data/mod/.keep", "");
  }
  void TearDown() override { file_notice_hook = nullptr; }

  static std::vector<std::string> &chat_lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // The chat lines printed so far, without their "4:" type, and forgets them.
  static std::vector<std::string> take_chat() {
    std::vector<std::string> out;
    for (const std::string &line : chat_lines()) {
      EXPECT_EQ(line.substr(0, 2), "4:") << line;
      out.push_back(line.substr(2));
    }
    chat_lines().clear();
    return out;
  }
  void write_mod(const std::string &name, const std::string &text) {
    ASSERT_TRUE(dir_.write_file("data/mod/" + name, text));
  }
  // Reads text as data/mod/<name> through open_mod.
  int load(const std::string &text, const char *name = "t.kmm") {
    write_mod(name, text);
    return open_mod(name);
  }
};
