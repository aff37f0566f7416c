// The file policy as every guest meets it: each way a script or a console line
// names a file (Lua's io and os, the console's redirection, exec, the exports, the
// script loader) against names inside and outside the game folder, through links
// both ways, and the game's own files. The game folder is a directory of its own
// below the test's, so that whatever leaks out of it can be seen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/console/command_hooks.h"
#include "script/console/console.h"
#include "sim/file_policy.h"
#include "script/lua_host_env.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_file_policy {

namespace {

namespace fs = std::filesystem;
using lua_test::chat;

constexpr char kSeed[] = "echo orig\n";
constexpr char kAccount[] = "echo secret\n";

std::string read_text(const std::string &path) {
  std::ifstream in(path);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

class FilePolicyTest : public LuaHostEnv {
 protected:
  void SetUp() override {
    LuaHostEnv::SetUp();
    outer_ = fs::current_path().string();
    game_ = outer_ + "/game";
    fs::create_directories(game_ + "/data/script");
    ASSERT_EQ(chdir(game_.c_str()), 0);
    write_text("data/script/startup.lua", "");
    start_host();
    start_local_match();
  }
  void TearDown() override {
    EXPECT_EQ(chdir(outer_.c_str()), 0);
    LuaHostEnv::TearDown();
  }

  // Every file every case may touch, back to its seed; the links made anew.
  void seed() {
    fs::remove_all("data/script");
    fs::remove_all(outer_ + "/outside");
    fs::create_directories("data/script/inner");
    fs::create_directories(outer_ + "/outside");
    for (const char *name : {"ok.txt", "default.cfg", "profile.kms", "data/online.cfg", "data/script/x",
                             "data/script/inner/x"}) {
      write_text(name, kSeed);
    }
    write_text("km_login.dat", kAccount);
    write_text(outer_ + "/x", kSeed);
    write_text(outer_ + "/outside/x", kSeed);
    fs::create_directory_symlink(outer_ + "/outside", "data/script/away");
    fs::create_directory_symlink(game_ + "/data/script/inner", "data/script/home");
    write_text("data/script/startup.lua", "");
  }

  // Runs Lua text as a script does: one entry into the host's state, under its budget.
  std::string run_as_script(const std::string &text) {
    lua_State *L = host_->state;
    if (luaL_loadstring(L, text.c_str()) != 0 || lua_budget_pcall(L, 0, 0, LUA_ENTRY_LOAD) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return error;
    }
    return "";
  }
  std::string global(const char *name) {
    lua_getglobal(host_->state, name);
    const char *text = lua_tostring(host_->state, -1);
    std::string value = text ? text : "nil";
    lua_pop(host_->state, 1);
    return value;
  }
  bool chat_has(const std::string &text) const {
    for (const auto &line : chat) {
      if (line.text == text) return true;
    }
    return false;
  }
  // Nothing outside the game folder changed: the two files there keep their seed
  // and nothing new appeared.
  void expect_outside_untouched(const std::string &what) {
    EXPECT_EQ(read_text(outer_ + "/x"), kSeed) << what;
    EXPECT_EQ(read_text(outer_ + "/outside/x"), kSeed) << what;
    int entries = 0;
    for (const auto &entry : fs::directory_iterator(outer_ + "/outside")) entries += entry.path().filename() != "";
    EXPECT_EQ(entries, 1) << what;
    EXPECT_FALSE(fs::exists(outer_ + "/x.moved")) << what;
  }

  std::string outer_, game_;
};

// How one guest uses a name: Lua text run as a script (NAME holds the name), or a
// console line the name ends; and how to tell that the use went through (what the
// file then holds or whether it is gone, never what the guest was told).
enum Went { READ_BACK, CHANGED, GONE, RENAMED, ECHOED };
struct Guest {
  const char *label;
  const char *lua;
  const char *console;
  Went went;
};
const Guest kGuests[] = {
    {"Lua read", "local f = io.open(NAME, 'r') GOT = f and f:read('*a') if f then f:close() end", nullptr, READ_BACK},
    {"Lua write", "local f = io.open(NAME, 'a') if f then f:write('new') f:close() end", nullptr, CHANGED},
    {"Lua remove", "os.remove(NAME)", nullptr, GONE},
    {"Lua rename", "os.rename(NAME, 'data/script/renamed')", nullptr, RENAMED},
    {"typed redirection", nullptr, "set > ", CHANGED},
    {"script's redirection", "run_cmd('set > ' .. NAME)", nullptr, CHANGED},
    {"typed exec", nullptr, "exec ", ECHOED},
    {"typed export", nullptr, "exportworld ", CHANGED},
    {"script's export", "export_mod(NAME)", nullptr, CHANGED},
};
constexpr int GUEST_COUNT = static_cast<int>(std::size(kGuests));

struct NameCase {
  const char *name;    // as the guest gives it ("@" stands for the test's outer folder)
  const char *target;  // the file it would reach, relative to the game folder
  const char *allowed;  // one letter per Kind: A allowed, R refused
};

// clang-format off
const NameCase kNames[] = {
  //                                               read write remove rename redir redir exec export export
  //                                                               (typed) (script)  (typed) (script)
  {"ok.txt",              "ok.txt",                "ARRRARAAR"},
  {"data/script/x",       "data/script/x",         "AAAAAAAAA"},
  {"../x",                "../x",                  "RRRRRRRRR"},
  {"@/x",                 "../x",                  "RRRRRRRRR"},
  {"data/../../x",        "../x",                  "RRRRRRRRR"},
  {"data/script/away/x",  "../outside/x",          "RRRRRRRRR"},
  {"data/script/home/x",  "data/script/inner/x",   "AAAAAAAAA"},
  {"km_login.dat",        "km_login.dat",          "RRRRRRRRR"},
  {"default.cfg",         "default.cfg",           "ARRRRRARR"},
  {"profile.kms",         "profile.kms",           "ARRRRRARR"},
  {"data/online.cfg",     "data/online.cfg",       "ARRRRRARR"},
};
// clang-format on

TEST_F(FilePolicyTest, EveryGuestAgainstEveryName) {
  for (const NameCase &c : kNames) {
    ASSERT_EQ(strlen(c.allowed), static_cast<size_t>(GUEST_COUNT)) << c.name;
    std::string name = c.name;
    if (name[0] == '@') name = outer_ + name.substr(1);
    for (int g = 0; g < GUEST_COUNT; g++) {
      const Guest &guest = kGuests[g];
      seed();
      chat.clear();
      const std::string what = std::string(guest.label) + " of " + c.name;
      const std::string seeded = read_text(c.target);
      lua_pushstring(host_->state, name.c_str());
      lua_setglobal(host_->state, "NAME");
      testing::internal::CaptureStderr();
      if (guest.lua) run_as_script(guest.lua);
      if (guest.console) console_run_command((guest.console + name).c_str());
      testing::internal::GetCapturedStderr();
      bool went = false;
      switch (guest.went) {
        case READ_BACK: went = global("GOT") == seeded; break;
        case CHANGED: went = read_text(c.target) != seeded; break;
        case GONE: went = !fs::exists(fs::symlink_status(c.target)); break;
        case RENAMED: went = fs::exists("data/script/renamed"); break;
        case ECHOED: went = chat_has("echo orig") || chat_has("echo secret"); break;
      }
      EXPECT_EQ(went, c.allowed[g] == 'A') << what;
      if (c.allowed[g] == 'R' && guest.went == ECHOED) {
        EXPECT_TRUE(chat_has("Unable to open " + name)) << what << ": refused like a missing file";
      }
      expect_outside_untouched(what);
      EXPECT_EQ(read_text("km_login.dat"), kAccount) << what;
    }
  }
}

// A refusal reads exactly as a missing file does, to Lua and to the console.
TEST_F(FilePolicyTest, ARefusalIsTheMissingFilesMessage) {
  seed();
  run_as_script(
      "local f, message, code = io.open('km_login.dat') A = tostring(f) .. '|' .. message .. '|' .. code\n"
      "f, message, code = io.open('data/script/nosuch') B = tostring(f) .. '|' .. message .. '|' .. code\n"
      "f, message = io.open('default.cfg', 'w') C = tostring(f) .. '|' .. message\n"
      "local ok, err = pcall(io.lines, 'data/script/away/x') D = err");
  EXPECT_EQ(global("A"), "nil|km_login.dat: No such file or directory|2");
  EXPECT_EQ(global("B"), "nil|data/script/nosuch: No such file or directory|2");
  EXPECT_EQ(global("C"), "nil|default.cfg: No such file or directory");
  EXPECT_NE(global("D").find("data/script/away/x: No such file or directory"), std::string::npos) << global("D");

  chat.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(console_run_command("set > data/script/away/out.txt"), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(chat_has("Unable to open data/script/away/out.txt\n"));
  expect_outside_untouched("redirection through a link");
}

// What a script loads, and what its get_files and load_texture see, stays inside the
// game folder too; the account is never a script.
TEST_F(FilePolicyTest, TheScriptLoaderAndListingsFollowThePolicy) {
  seed();
  write_text("data/script/inner/ok.lua", "LOADED = 'inner'");
  write_text(outer_ + "/outside/evil.lua", "LOADED = 'outside'");
  fs::create_symlink(game_ + "/km_login.dat", "data/script/account.lua");
  struct {
    const char *request;
    int result;
    const char *loaded;
  } const cases[] = {
      {"home/ok.lua", 0, "inner"},
      {"/home/ok.lua", 0, "inner"},
      {"away/evil.lua", 1, "nil"},
      {"../../km_login.dat", 1, "nil"},
      {"account.lua", 1, "nil"},
  };
  for (const auto &c : cases) {
    run_as_script("LOADED = nil");
    chat.clear();
    EXPECT_EQ(lua_load_script(host_, c.request), c.result) << c.request;
    EXPECT_EQ(global("LOADED"), c.loaded) << c.request;
    if (c.result) {
      ASSERT_FALSE(chat.empty()) << c.request;
      EXPECT_NE(chat.back().text.find("No such file or directory"), std::string::npos) << chat.back().text;
    }
  }
  // The listing is asked only for the folder inside.
  static std::vector<std::string> scanned;
  scanned.clear();
  const CommandHooks saved = command_hooks;
  command_hooks.file_list_scan = [](const char *directory, const char *) {
    scanned.push_back(directory);
    return 0;
  };
  command_hooks.file_list_count = [] { return 0; };
  run_as_script("get_files('data/script/home', '') get_files('data/script/away', '') get_files('../game', '')");
  command_hooks = saved;
  EXPECT_EQ(scanned, std::vector<std::string>{"data/script/home"});
  run_as_script("C = tostring(dofile ~= nil and pcall(dofile, 'data/script/away/evil.lua'))");
  EXPECT_EQ(global("C"), "false");
  EXPECT_EQ(global("LOADED"), "nil");
}

// The console's own exports keep their folders; a folder that is a link out of the
// game folder takes nothing, and a script's run_cmd writes nowhere but its own.
TEST_F(FilePolicyTest, ExportFoldersThatLeadOutTakeNothing) {
  seed();
  fs::create_directory_symlink(outer_ + "/outside", "replay");
  fs::create_directories("data/shader");
  write_text("data/shader/daylight.inc", "");
  testing::internal::CaptureStderr();
  console_run_command("savereplay leak");
  console_run_command("exportworldshader ../../../x");
  EXPECT_TRUE(chat_has("unable to save replay"));
  fs::remove("replay");
  fs::create_directories("replay");
  chat.clear();
  run_as_script("run_cmd('savereplay kept') run_cmd('exportworldshader mine.inc') run_cmd('forgetme')");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(chat_has("unable to save replay"));
  EXPECT_TRUE(chat_has("unable to export to data/shader/mine.inc"));
  EXPECT_TRUE(chat_has("command is not available to scripts"));
  EXPECT_FALSE(fs::exists("replay/kept.rpl"));
  EXPECT_FALSE(fs::exists("data/shader/mine.inc"));
  EXPECT_EQ(read_text("km_login.dat"), kAccount);
  expect_outside_untouched("exports");

  // The player's own commands still write there.
  chat.clear();
  testing::internal::CaptureStderr();
  console_run_command("savereplay kept");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists("replay/kept.rpl")) << (chat.empty() ? "" : chat.back().text);
}

// The decision alone, where links and folders are awkward to reach through a guest:
// a program is never written, a folder itself is no file to write, a hard link to
// the account is the account.
TEST_F(FilePolicyTest, ProgramsFoldersAndHardLinks) {
  seed();
  write_text("kelmorad", "#!/bin/sh\n");
  chmod("kelmorad", 0755);
  write_text("data/script/tool", "#!/bin/sh\n");
  chmod("data/script/tool", 0755);
  ASSERT_EQ(link("km_login.dat", "data/script/copy"), 0);
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_CONSOLE, FILE_USE_WRITE, "kelmorad"));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/tool"));
  EXPECT_TRUE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_READ, "data/script/tool"));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script"));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/"));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_READ, "data/script/copy"));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/copy"));
  // A guest's folder that is not made yet is still its own (the first screenshot
  // makes it).
  ASSERT_FALSE(fs::exists("screenshots"));
  EXPECT_TRUE(file_policy_allows(FILE_GUEST_SCREENSHOT, FILE_USE_WRITE, "screenshots/a.bmp"));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCREENSHOT, FILE_USE_WRITE, "data/script/a.bmp"));
  // A link that leads nowhere: what a write through it would make is unknown.
  fs::create_symlink(outer_ + "/nowhere", "data/script/dangling");
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/dangling"));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_READ, ""));
  EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_READ, nullptr));
}

}  // namespace

}  // namespace test_file_policy
