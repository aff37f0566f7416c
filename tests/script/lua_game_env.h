// The fixture of the scripts' game, object, camera and system functions: a fresh
// match in a temporary game directory (MatchTest) with its probe scripting host
// (support/hook_probe.h: startup.lua records every hook, the console hook among
// them), the application's own bindings over the real chat store
// (console_commands_env.h). Code runs in the probe host's state, as a loaded
// script's would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat_lines.h"
#include "gui/gui_install.h"
#include "script/console_commands_env.h"
#include "script/lua/lua_host.h"
#include "sim/rules.h"
#include "support/hook_probe.h"
#include "support/hook_tables.h"
#include "support/match_env.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

class LuaGameTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    binding_.install();
    // run_tutorial and open_menu; the probe's host, made before, is made again
    // with them (the first test of a run would otherwise miss them).
    install_gui();
    hook_probe_start();
    // The local rules of a player's game: the game screen and the menus start
    // games with them.
    apply_rule_preset(0, get_local_rules());
    start_local_match();
    chat_clear_all();
  }
  void TearDown() override {
    kept_.restore();
    binding_.restore();
    MatchTest::TearDown();
  }

  lua_State *L() const { return hook_probe_host()->state; }

  // Runs a chunk; "" when it ran, else the error message.
  std::string run(const std::string &code) const {
    std::string message;
    if (luaL_dostring(L(), code.c_str()) != 0) {
      message = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "(no message)";
    }
    lua_settop(L(), 0);
    return message;
  }
  // The first result of "return <expression>" as a number.
  double number(const std::string &expression) const {
    if (luaL_dostring(L(), ("return " + expression).c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L(), -1);
      lua_settop(L(), 0);
      return 0;
    }
    const double value = lua_tonumber(L(), 1);
    lua_settop(L(), 0);
    return value;
  }
  std::string text(const std::string &expression) const {
    std::string out = "(not a string)";
    if (luaL_dostring(L(), ("return " + expression).c_str()) == 0 && lua_isstring(L(), 1)) {
      out = lua_tostring(L(), 1);
    }
    lua_settop(L(), 0);
    return out;
  }
  // The current chat tab's lines, oldest first.
  std::vector<std::string> chat() const { return chat_tab_lines(chat_current_tab()); }

  ConsoleBinding binding_;

 private:
  HookTables kept_;
};
