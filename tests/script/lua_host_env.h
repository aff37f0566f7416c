// A Lua host of the test's temporary game directory over the match flow's fixture:
// the chat lines it prints are recorded (lua_test::chat, through the chat store's
// message seam), and the host, once started, is the game's until the test ends.
#pragma once

#include "script/chat/chat.h"
#include "script/lua_eval.h"
#include "script/script.h"
#include "support/hook_tables.h"
#include "support/match_env.h"

class LuaHostEnv : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    kept_.keep_and_clear(chat_events);
    chat_events.message_added = lua_test::record_chat_ex;
    lua_test::chat.clear();
  }
  void TearDown() override {
    if (host_) {
      if (get_lua_host() == host_) set_lua_host(nullptr);
      delete host_;
      host_ = nullptr;
    }
    kept_.restore();
    MatchTest::TearDown();
  }
  // A host of this directory's scripts (startup.lua runs now), registered as the game's.
  LuaHost *start_host() {
    host_ = new LuaHost();
    set_lua_host(host_);
    return host_;
  }

  LuaHost *host_ = nullptr;

 private:
  HookTables kept_;
};
