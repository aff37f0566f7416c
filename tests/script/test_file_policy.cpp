// The file policy as every guest meets it: each way a script or a console line
// names a file (Lua's io and os, the console's redirection, exec, the exports, the
// script loader) against names inside and outside the game folder, through links
// both ways, and the game's own files. The game folder is a directory of its own
// below the test's, so that whatever leaks out of it can be seen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/console/console.h"
#include "script/console/history.h"
#include "script/draw_hooks.h"
#include "sim/file_policy.h"
#include "script/lua_host_env.h"
#include "support/test_env.h"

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
    file_policy_set_write_total(FILE_GUEST_SCRIPT, -1);
    file_policy_set_write_total(FILE_GUEST_SCREENSHOT, -1);
    file_policy_set_write_total(FILE_GUEST_AUTOSAVE, -1);
    file_policy_set_disk_reserve(-1);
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
    write_text("data/script/startup.lua", kSeed);
    fs::remove("data/script/boot.lua");
    fs::create_hard_link("data/script/startup.lua", "data/script/boot.lua");
    write_text("big.rpl", kSeed);
    fs::create_hard_link("big.rpl", "data/script/big.rpl");
    fs::remove("data2");
    fs::create_directory_symlink("data", "data2");
    fs::create_directory_symlink("../..", "data/script/top");
    fs::create_directory_symlink("../../../outside", "data/script/up");
    fs::create_symlink("inner/x", "data/script/near");
    fs::create_symlink(outer_ + "/x", "data/script/far");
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

// The links seed() makes, at every component of a name: a folder link at the
// first component, folder links inside data/script (by absolute path into the
// script folder, relative up to the game folder, relative out of it), last
// components that are links inside and out, and a hard link of startup.lua.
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
  // The game runs startup.lua by itself: no guest writes it, by any name.
  {"data/script/startup.lua", "data/script/startup.lua", "ARRRRRARR"},
  {"data/script/boot.lua",    "data/script/startup.lua", "ARRRRRARR"},
  {"data/script/top/default.cfg", "default.cfg",   "ARRRRRARR"},
  {"data/script/top/ok.txt", "ok.txt",             "ARRRARAAR"},
  // A script writes through names that start with its folder only.
  {"data2/script/x",      "data/script/x",         "ARRRARAAR"},
  {"data/script/up/x",    "../outside/x",          "RRRRRRRRR"},
  // A link as the last part: followed when it stays inside; removed or renamed
  // itself (what it leads to stays).
  {"data/script/near",    "data/script/inner/x",   "AARAAAAAA"},
  {"data/script/far",     "../x",                  "RRRARRRRR"},
  // A hard link of a player's file: read, never written through; removed,
  // renamed or exported over, only its own name goes (the player's file stays).
  {"data/script/big.rpl", "big.rpl",               "ARRARRARR"},
};
// clang-format on

// Through openat2 and through the component walk alike.
TEST_F(FilePolicyTest, EveryGuestAgainstEveryName) {
  for (const bool openat2 : {true, false}) {
  file_policy_use_openat2(openat2);
  for (const NameCase &c : kNames) {
    ASSERT_EQ(strlen(c.allowed), static_cast<size_t>(GUEST_COUNT)) << c.name;
    std::string name = c.name;
    if (name[0] == '@') name = outer_ + name.substr(1);
    for (int g = 0; g < GUEST_COUNT; g++) {
      const Guest &guest = kGuests[g];
      seed();
      chat.clear();
      const std::string what = std::string(guest.label) + " of " + c.name + (openat2 ? "" : " (walked)");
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
  file_policy_use_openat2(true);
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

// What the folder holds as the policy counts it: each entry 4 KiB, a file its size too.
long long folder_cost(const std::string &folder) {
  long long bytes = 0;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    bytes += FILE_GUEST_ENTRY_BYTES;
    if (entry.is_regular_file() && !entry.is_symlink()) bytes += static_cast<long long>(entry.file_size());
  }
  return bytes;
}

// A script loaded as a player loads it (ls) fills data/script/ as far as it can:
// its writes stop at the folder's total, refused as on a full disk, whatever route
// it takes (new files, appending, a hook later); the count is the folder's own to
// the byte all along. Bytes written over, a file removed or renamed over give room
// back. The game's own files are then written as ever.
TEST_F(FilePolicyTest, AScriptsWritesHoldToTheFoldersTotal) {
  constexpr long long kTotal = 256 << 10;
  file_policy_set_write_total(FILE_GUEST_SCRIPT, kTotal);
  fs::create_directories("data/script/fill");
  write_text("data/script/kept.txt", std::string(40000, 'z'));  // there before: counted
  write_text("data/script/filler.lua",
             "local chunk = string.rep('k', 16384)\n"
             "WRITTEN = 0\n"
             "for i = 1, 1000 do\n"
             "  local f, err = io.open('data/script/fill/' .. i .. '.txt', 'w')\n"
             "  if not f then MESSAGE = err break end\n"
             "  local ok, werr = f:write(chunk)\n"
             "  local closed, cerr = f:close()\n"
             "  if not ok or not closed then MESSAGE = werr or cerr break end\n"
             "  WRITTEN = WRITTEN + 1\n"
             "end\n"
             "local log = io.open('data/script/kept.txt', 'a')\n"
             "APPENDED = tostring(log:write(chunk) and log:close())\n"
             "set_event_hook('draw2d', function()\n"
             "  local f = io.open('data/script/fill/hook.txt', 'w')\n"
             "  HOOK = tostring(f and f:write(chunk) and f:close())\n"
             "end)\n");
  testing::internal::CaptureStderr();
  console_run_command("ls filler.lua");
  lua_hook_draw2d(host_);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(host_->load_error, 0) << (chat.empty() ? "" : chat.back().text);
  EXPECT_GE(std::stoi(global("WRITTEN")), 5);
  EXPECT_LE(std::stoi(global("WRITTEN")), 12);
  EXPECT_NE(global("MESSAGE").find("No space left on device"), std::string::npos) << global("MESSAGE");
  EXPECT_EQ(global("APPENDED"), "nil");
  EXPECT_EQ(global("HOOK"), "nil");
  EXPECT_LE(folder_cost("data/script"), kTotal);
  EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCRIPT), folder_cost("data/script"));
  EXPECT_EQ(read_text("data/script/kept.txt").substr(0, 40000), std::string(40000, 'z'));

  // Room comes back: bytes written over take none, a removal and a rename over a
  // file give theirs, and the next file fits.
  const struct {
    const char *what;
    const char *lua;
    const char *result;
  } steps[] = {
      {"written over at full", "local f = io.open('data/script/fill/1.txt', 'r+') R = tostring(f:write(string.rep('z', 16384)) and f:close())", "true"},
      {"written past its end at full", "local f = io.open('data/script/fill/1.txt', 'a') R = tostring(f:write(string.rep('z', 16384)) and f:close())", "nil"},
      {"a file removed", "R = tostring(os.remove('data/script/fill/2.txt'))", "true"},
      {"a new file in its room", "local f = io.open('data/script/fill/new.txt', 'w') R = tostring(f:write(string.rep('z', 16384)) and f:close())", "true"},
      {"a rename over a file", "R = tostring(os.rename('data/script/fill/3.txt', 'data/script/fill/4.txt'))", "true"},
      {"written after its removal", "local f = io.open('data/script/fill/gone.txt', 'w') os.remove('data/script/fill/gone.txt') R = tostring(f:write(string.rep('z', 16384)) and f:close())", "true"},
      {"a rename onto itself", "R = tostring(os.rename('data/script/fill/4.txt', 'data/script/fill/4.txt'))", "true"},
      {"another in its room", "local f = io.open('data/script/fill/again.txt', 'w') R = tostring(f:write(string.rep('z', 16384)) and f:close())", "true"},
  };
  for (const auto &step : steps) {
    EXPECT_EQ(run_as_script(step.lua), "") << step.what;
    EXPECT_EQ(global("R"), step.result) << step.what;
    EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCRIPT), folder_cost("data/script")) << step.what;
    EXPECT_LE(folder_cost("data/script"), kTotal) << step.what;
  }
  EXPECT_EQ(read_text("data/script/fill/1.txt"), std::string(16384, 'z'));

  // The session's history is written as ever.
  history_add("/ls filler.lua");
  EXPECT_EQ(history_save(), 0);
  EXPECT_NE(read_text("history.log").find("/ls filler.lua"), std::string::npos);
  file_policy_set_write_total(FILE_GUEST_SCRIPT, -1);
}

// A guest's folder removed and made again (by the player, or a test's new game
// folder) may take the inode number the old one had: it is counted afresh, by what
// it holds, never by what the old one held. The policy tells the two apart without
// a birth time (many file systems keep none), so this runs as it would on those on
// any disk. Run a few times, so that the file system hands a freed number back at
// least once on the usual disks (ext4 does at every round).
TEST_F(FilePolicyTest, AFolderMadeAgainIsCountedAfresh) {
  file_policy_set_write_total(FILE_GUEST_SCRIPT, 1 << 20);
  auto write_through_policy = [](const char *name, size_t bytes) {
    FILE *f = file_policy_fopen(FILE_GUEST_SCRIPT, name, "w");
    ASSERT_NE(f, nullptr) << name;
    const std::string text(bytes, 'k');
    EXPECT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
    EXPECT_EQ(fclose(f), 0);
  };
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    fs::create_directories("data/script");
    write_through_policy("data/script/big.txt", 100000);
    EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCRIPT), folder_cost("data/script"));
    fs::remove_all("data/script");
    fs::create_directories("data/script");
    write_through_policy("data/script/small.txt", 10);
    EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCRIPT), folder_cost("data/script"));
    fs::remove_all("data/script");
  }
  file_policy_set_write_total(FILE_GUEST_SCRIPT, -1);
}

// A second stream on a script's file (a console listing that arrives after its
// command ended) writes on where the first left off, and is counted as the first.
TEST_F(FilePolicyTest, ASecondStreamOnAScriptsFileIsCountedToo) {
  file_policy_set_write_total(FILE_GUEST_SCRIPT, 64 << 10);
  FILE *first = file_policy_fopen(FILE_GUEST_SCRIPT, "data/script/listing.txt", "w");
  ASSERT_NE(first, nullptr);
  fputs("kelm ", first);
  FILE *kept = file_policy_dup_stream(first);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(fclose(first), 0);
  fputs("ziz", kept);
  EXPECT_EQ(fclose(kept), 0);
  EXPECT_EQ(read_text("data/script/listing.txt"), "kelm ziz");
  EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCRIPT), folder_cost("data/script"));

  first = file_policy_fopen(FILE_GUEST_SCRIPT, "data/script/listing.txt", "a");
  ASSERT_NE(first, nullptr);
  kept = file_policy_dup_stream(first);
  fclose(first);
  ASSERT_NE(kept, nullptr);
  const std::string past(64 << 10, 'k');
  EXPECT_NE(fwrite(past.data(), 1, past.size(), kept), past.size());
  fclose(kept);
  EXPECT_LE(folder_cost("data/script"), 64 << 10);
  EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_SCRIPT), folder_cost("data/script"));
}

// A file written whole as a guest with a total (a script's export through the
// console, a script's screenshot, a script's match's autosave): one that would pass
// the total fails as on a full disk and leaves the old file as it was; one that fits
// replaces it, and the count follows both.
TEST_F(FilePolicyTest, AFileWrittenWholePastTheTotalKeepsTheOldOne) {
  const struct {
    FileGuest guest;
    const char *folder;
  } guests[] = {
      {FILE_GUEST_SCRIPT, "data/script"},
      {FILE_GUEST_SCREENSHOT, "screenshots"},
      {FILE_GUEST_AUTOSAVE, "autosave"},
  };
  constexpr long long kTotal = 128 << 10;
  for (const auto &g : guests) {
    fs::create_directories(g.folder);
    const std::string name = std::string(g.folder) + "/kelm.out";
    write_text(name, "ziz");
    file_policy_set_write_total(g.guest, kTotal);
    const struct {
      size_t bytes;
      bool fails;
    } writes[] = {
        {kTotal, true},
        {1000, false},
    };
    for (const auto &w : writes) {
      FileReplace replace;
      ASSERT_TRUE(file_replace_begin(&replace, g.guest, name.c_str())) << name;
      const std::string text(w.bytes, 'k');
      EXPECT_EQ(fwrite(text.data(), 1, text.size(), replace.file) == text.size(), !w.fails) << name;
      EXPECT_EQ(file_replace_end(&replace, true) != 0, w.fails) << name << ", " << w.bytes;
      EXPECT_EQ(read_text(name), w.fails ? "ziz" : text) << name << ", " << w.bytes;
      EXPECT_EQ(file_policy_guest_bytes(g.guest), folder_cost(g.folder)) << name << ", " << w.bytes;
      EXPECT_FALSE(fs::exists(name + TEMP_SUFFIX)) << name;
    }
  }
}

// A disk nearly full (here: a reserve larger than any disk) takes no more of a
// script's writes, within its total or not; the game's own files are written on.
TEST_F(FilePolicyTest, AScriptLeavesTheDisksReserveToTheGame) {
  write_text("data/script/kept.txt", "kelm");
  file_policy_set_disk_reserve(1LL << 62);
  EXPECT_EQ(run_as_script("local f, err = io.open('data/script/new.txt', 'w') A = tostring(err)\n"
                          "f = io.open('data/script/kept.txt', 'a') B = tostring(f:write('ziz') and f:close())\n"
                          "f = io.open('data/script/kept.txt', 'r+') C = tostring(f:write('ziz') and f:close())"),
            "");
  EXPECT_EQ(global("A"), "data/script/new.txt: No space left on device");
  EXPECT_EQ(global("B"), "nil");
  EXPECT_EQ(global("C"), "true");
  EXPECT_EQ(read_text("data/script/kept.txt"), "zizm");
  history_add("/echo kelm");
  EXPECT_EQ(history_save(), 0);
  file_policy_set_disk_reserve(-1);
  EXPECT_EQ(run_as_script("local f = io.open('data/script/new.txt', 'w') A = tostring(f:write('ziz') and f:close())"),
            "");
  EXPECT_EQ(global("A"), "true");
}

// The game's own write that keeps the reserve (the player's autosave): refused as on
// a full disk when the disk is down to its reserve, whatever its folder, and nothing
// reaches the file; written whole with room, where a guest could not write (no
// share is asked), but never through a link that leads out; only to write.
TEST_F(FilePolicyTest, TheGamesWriteKeepingTheReserveStopsAtIt) {
  seed();
  fs::create_directories("autosave");
  file_policy_set_disk_reserve(1LL << 62);
  FILE *file = file_policy_fopen_keeping_reserve("autosave/kelm.rpl", "wb");
  ASSERT_NE(file, nullptr);
  fputs("kelm", file);
  EXPECT_NE(fclose(file), 0);
  EXPECT_EQ(read_text("autosave/kelm.rpl"), "");
  EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_AUTOSAVE), -1);
  file_policy_set_disk_reserve(-1);
  for (const char *name : {"autosave/kelm.rpl", "ok.txt"}) {
    file = file_policy_fopen_keeping_reserve(name, "wb");
    ASSERT_NE(file, nullptr) << name;
    EXPECT_NE(fputs("ziz", file), EOF) << name;
    EXPECT_EQ(fclose(file), 0) << name;
    EXPECT_EQ(read_text(name), "ziz") << name;
  }
  errno = 0;
  EXPECT_EQ(file_policy_fopen_keeping_reserve("data/script/far", "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(read_text(outer_ + "/x"), kSeed);
  EXPECT_EQ(file_policy_fopen_keeping_reserve("ok.txt", "rb"), nullptr);
  EXPECT_EQ(errno, EINVAL);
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
  // The listing shows the folder inside; a link out of the game folder and a path
  // up out of it list nothing, though a script lies behind each.
  run_as_script("H = #get_files('data/script/home', 'lua') A = #get_files('data/script/away', 'lua') "
                "U = #get_files('../game', 'lua')");
  EXPECT_EQ(global("H"), "1");
  EXPECT_EQ(global("A"), "0");
  EXPECT_EQ(global("U"), "0");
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
  // Nor a scene for the ray tracer, nor the flame cache: a stale one is read as it
  // is, a missing one never fetched.
  fs::create_directories("raytrace");
  chat.clear();
  testing::internal::CaptureStderr();
  run_as_script("run_cmd('povshot scene.pov') run_cmd('loadflame 0 1')");
  write_text("data/flames.dat", "FLAME0 0; 1 2 3\n");
  struct utimbuf old_times = {time(nullptr) - 3 * 86400, time(nullptr) - 3 * 86400};
  ASSERT_EQ(utime("data/flames.dat", &old_times), 0);
  run_as_script("run_cmd('loadflame 0 1')");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(chat_has("unable to create file raytrace/scene.pov"));
  EXPECT_FALSE(fs::exists("raytrace/scene.pov"));
  EXPECT_TRUE(chat_has("Unable to load data/flames.dat. Please try again later."));
  EXPECT_FALSE(chat_has("Downloading flames cache."));
  EXPECT_EQ(read_text("data/flames.dat"), "FLAME0 0; 1 2 3\n");
  fs::remove("data/flames.dat");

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

// A link swapped between a folder inside and places outside (by absolute path, and
// relative up out of the game folder) while a script reads, appends and removes
// through it, as a folder on the way and as the last part. Whatever the
// interleaving, nothing outside is read, written or removed; both resolvers.
TEST_F(FilePolicyTest, ALinkSwappedMeanwhileLeadsNowhereOutside) {
  constexpr char kInside[] = "inside\n";
  constexpr char kSecret[] = "secret\n";
  constexpr int kRounds = 600;
  seed();
  fs::create_directories("data/script/room");
  fs::create_directories(outer_ + "/vault");
  write_text("data/script/room/x", kInside);
  for (const char *name : {"x", "y"}) write_text(outer_ + "/vault/" + name, kSecret);
  // Each link name takes its targets in turn, each swap one rename.
  const std::vector<SwappedLink> swapped = {
      {"data/script/door", {"room", outer_ + "/vault", "../../../vault"}},
      {"data/script/door_x", {"room/x", outer_ + "/vault/x", "../../../vault/x"}},
  };
  for (const SwappedLink &w : swapped) fs::create_directory_symlink(w.targets[0], w.link);
  ASSERT_EQ(run_as_script(
                "function probe_read(name)\n"
                "  local f = io.open(name) if not f then return '' end\n"
                "  local text = f:read('*a') f:close() return text\n"
                "end\n"
                "function probe_append(name)\n"
                "  local f = io.open(name, 'a') if f then f:write('+') f:close() end\n"
                "end\n"
                "function probe_remove(name) os.remove(name) end"),
            "");
  lua_State *L = host_->state;
  auto call = [&](const char *function, const char *name) {
    lua_getglobal(L, function);
    lua_pushstring(L, name);
    EXPECT_EQ(lua_budget_pcall(L, 1, 1, LUA_ENTRY_LOAD), 0) << function;
    std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return result;
  };

  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    int leaked = 0;
    {
      LinkSwapper swapper(swapped);
      for (int round = 0; round < kRounds; round++) {
        for (const char *name : {"data/script/door/x", "data/script/door_x"}) {
          leaked += call("probe_read", name).find("secret") != std::string::npos;
          call("probe_append", name);
        }
        call("probe_remove", "data/script/door/y");
        if (!fs::exists("data/script/room/y")) write_text("data/script/room/y", kInside);
      }
    }
    EXPECT_EQ(leaked, 0) << (openat2 ? "openat2" : "walk");
    EXPECT_EQ(read_text(outer_ + "/vault/x"), kSecret) << (openat2 ? "openat2" : "walk");
    EXPECT_EQ(read_text(outer_ + "/vault/y"), kSecret) << (openat2 ? "openat2" : "walk");
    int entries = 0;
    for (const auto &entry : fs::directory_iterator(outer_ + "/vault")) entries += entry.path().filename() != "";
    EXPECT_EQ(entries, 2) << (openat2 ? "openat2" : "walk");
  }
  file_policy_use_openat2(true);
  EXPECT_NE(read_text("data/script/room/x").find(kInside), std::string::npos);
  expect_outside_untouched("swapped links");
}

// The descriptor opens themselves, where a guest's words cannot say everything.
TEST_F(FilePolicyTest, DescriptorOpensDecideOnWhatWasOpened) {
  seed();
  // A FIFO is never waited on: to open it with nobody at the other end, to read it
  // empty, or to write it full.
  ASSERT_EQ(mkfifo("data/script/pipe", 0644), 0);
  const int reader = file_policy_open(FILE_GUEST_SCRIPT, FILE_USE_READ, "data/script/pipe", O_RDONLY, 0);
  ASSERT_GE(reader, 0);
  EXPECT_NE(fcntl(reader, F_GETFL) & O_NONBLOCK, 0);
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // no writer: the end at once
  const int writer = file_policy_open(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/pipe", O_WRONLY, 0);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(read(reader, &byte, 1), -1);  // a writer, nothing written: no wait either
  EXPECT_EQ(errno, EAGAIN);
  const std::string block(4096, 'k');
  ssize_t wrote = 0;
  for (int i = 0; i < 1024 && wrote >= 0; i++) wrote = write(writer, block.data(), block.size());
  EXPECT_EQ(wrote, -1);
  EXPECT_EQ(errno, EAGAIN);
  close(writer);
  close(reader);
  EXPECT_EQ(file_policy_open(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/pipe", O_WRONLY, 0), -1);
  EXPECT_EQ(errno, ENXIO);
  errno = 0;
  // Reading asks for no write.
  EXPECT_EQ(file_policy_open(FILE_GUEST_SCRIPT, FILE_USE_READ, "data/script/x", O_WRONLY, 0), -1);
  EXPECT_EQ(file_policy_open(FILE_GUEST_SCRIPT, FILE_USE_READ, "data/script/x", O_RDONLY | O_TRUNC, 0), -1);
  EXPECT_EQ(read_text("data/script/x"), kSeed);
  // A refused truncation truncates nothing: a hard link of the account under the
  // script's folder, opened "w".
  ASSERT_EQ(link("km_login.dat", "data/script/copy"), 0);
  EXPECT_EQ(file_policy_fopen(FILE_GUEST_SCRIPT, "data/script/copy", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // The temporary file of a whole-file write is checked too: one that is a hard
  // link of the account is neither truncated nor renamed over the target.
  ASSERT_EQ(link("km_login.dat", "data/script/out.txt.tmp"), 0);
  FileReplace replace;
  EXPECT_FALSE(file_replace_begin(&replace, FILE_GUEST_SCRIPT, "data/script/out.txt"));
  EXPECT_EQ(read_text("km_login.dat"), kAccount);
  EXPECT_FALSE(fs::exists("data/script/out.txt"));
  // A whole-file write of the guest's own: in place once kept, gone when not.
  ASSERT_TRUE(file_replace_begin(&replace, FILE_GUEST_SCRIPT, "data/script/inner/new.txt"));
  fputs("kept", replace.file);
  EXPECT_EQ(file_replace_end(&replace, true), 0);
  EXPECT_EQ(read_text("data/script/inner/new.txt"), "kept");
  ASSERT_TRUE(file_replace_begin(&replace, FILE_GUEST_SCRIPT, "data/script/inner/new.txt"));
  fputs("dropped", replace.file);
  EXPECT_EQ(file_replace_end(&replace, false), 0);
  EXPECT_EQ(read_text("data/script/inner/new.txt"), "kept");
  EXPECT_FALSE(fs::exists("data/script/inner/new.txt.tmp"));
  // The game's own name is the game's: no guest takes it, not even the console.
  EXPECT_FALSE(file_replace_begin(&replace, FILE_GUEST_CONSOLE, "data/script/startup.lua"));
  EXPECT_FALSE(file_replace_begin(&replace, FILE_GUEST_CONSOLE, "data/script/tutorial/lesson.lua"));
  EXPECT_EQ(file_policy_rename(FILE_GUEST_SCRIPT, "data/script/x", "data/script/startup.lua"), -1);
  EXPECT_EQ(file_policy_rename(FILE_GUEST_SCRIPT, "data/script/startup.lua", "data/script/y"), -1);
  EXPECT_EQ(file_policy_remove(FILE_GUEST_SCRIPT, "data/script/startup.lua"), -1);
  EXPECT_EQ(read_text("data/script/startup.lua"), kSeed);
  // Names and folders: a guest removes no folder, not even an empty one of its
  // own (the game's own calls do), nor its folder itself.
  fs::create_directories("data/script/empty");
  EXPECT_EQ(file_policy_remove(FILE_GUEST_SCRIPT, "data/script/empty"), -1);
  EXPECT_TRUE(fs::exists("data/script/empty"));
  EXPECT_EQ(file_policy_remove(FILE_GAME_BENEATH, "data/script/empty"), 0);
  EXPECT_FALSE(fs::exists("data/script/empty"));
  EXPECT_EQ(file_policy_remove(FILE_GUEST_SCRIPT, "data/script/"), -1);
  EXPECT_EQ(file_policy_rename(FILE_GUEST_SCRIPT, "data/script/x", "data/script/inner/moved"), 0);
  EXPECT_EQ(read_text("data/script/inner/moved"), kSeed);
  // Too many links is a refusal like any other.
  fs::create_symlink("loop_b", "data/script/loop_a");
  fs::create_symlink("loop_a", "data/script/loop_b");
  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    EXPECT_EQ(file_policy_fopen(FILE_GUEST_SCRIPT, "data/script/loop_a", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
  }
  file_policy_use_openat2(true);
  expect_outside_untouched("descriptor opens");
}

// A hard link the player made in the scripts' folder to a file of their own (a
// replay): no route of a guest writes through it, however it opens it; a whole-file
// write whose temporary name is such a link writes nothing; removing or renaming the
// link, or writing a file whole over its name, takes only that name, and the
// player's file keeps its bytes. Both resolvers.
TEST_F(FilePolicyTest, NoGuestWritesThroughAHardLink) {
  const struct {
    const char *what;
    const char *lua;
    const char *result;  // R afterwards
    bool link_stays;     // data/script/big.rpl still names the player's file
  } routes[] = {
      {"open w", "R = tostring(io.open('data/script/big.rpl', 'w'))", "nil", true},
      {"open a", "R = tostring(io.open('data/script/big.rpl', 'a'))", "nil", true},
      {"open r+", "R = tostring(io.open('data/script/big.rpl', 'r+'))", "nil", true},
      {"open w+", "R = tostring(io.open('data/script/big.rpl', 'w+'))", "nil", true},
      {"open a+", "R = tostring(io.open('data/script/big.rpl', 'a+'))", "nil", true},
      {"io.output", "R = tostring(pcall(io.output, 'data/script/big.rpl'))", "false", true},
      {"redirection", "run_cmd('set > data/script/big.rpl') R = 'ran'", "ran", true},
      {"a temporary name", "export_mod('data/script/mod.kmm') R = tostring(io.open('data/script/mod.kmm'))", "nil",
       true},
      {"read", "local f = io.open('data/script/big.rpl') R = f:read('*a') f:close()", kSeed, true},
      {"written whole over", "export_mod('data/script/big.rpl') R = 'ran'", "ran", false},
      {"removed", "R = tostring(os.remove('data/script/big.rpl'))", "true", false},
      {"renamed away", "R = tostring(os.rename('data/script/big.rpl', 'data/script/moved.rpl'))", "true", false},
      {"renamed over", "R = tostring(os.rename('data/script/x', 'data/script/big.rpl'))", "true", false},
  };
  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    for (const auto &route : routes) {
      seed();
      fs::remove("data/script/mod.kmm.tmp");
      fs::create_hard_link("big.rpl", "data/script/mod.kmm.tmp");
      const std::string what = std::string(route.what) + (openat2 ? "" : " (walked)");
      testing::internal::CaptureStderr();
      EXPECT_EQ(run_as_script(route.lua), "") << what;
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(global("R"), route.result) << what;
      EXPECT_EQ(read_text("big.rpl"), kSeed) << what;
      struct stat player, link;
      const bool linked = stat("big.rpl", &player) == 0 && stat("data/script/big.rpl", &link) == 0 &&
                          player.st_ino == link.st_ino;
      EXPECT_EQ(linked, route.link_stays) << what;
    }
  }
  file_policy_use_openat2(true);
  // The typed console's redirection is no more the player's way into it.
  seed();
  chat.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(console_run_command("set > data/script/big.rpl"), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(chat_has("Unable to open data/script/big.rpl\n"));
  EXPECT_EQ(read_text("big.rpl"), kSeed);
}

// The game writing where a name from outside leads (FILE_GAME_BENEATH): anywhere
// in the game folder, its own files too, through links that stay inside; never
// through a link that leads out, whichever call and resolver. Folders it makes
// are made beneath the game folder too.
TEST_F(FilePolicyTest, TheGameWritesBeneathItsFolderOnly) {
  for (const bool openat2 : {true, false}) {
    SCOPED_TRACE(openat2 ? "openat2" : "walk");
    file_policy_use_openat2(openat2);
    seed();
    fs::remove_all("custom");
    // Its own files are its own: written whole, renamed, removed.
    FileReplace replace;
    ASSERT_TRUE(file_replace_begin(&replace, FILE_GAME_BENEATH, "data/online.cfg"));
    fputs("new", replace.file);
    EXPECT_EQ(file_replace_end(&replace, true), 0);
    EXPECT_EQ(read_text("data/online.cfg"), "new");
    FILE *file = file_policy_fopen(FILE_GAME_BENEATH, "data2/script/startup.lua", "a");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(file_policy_rename(FILE_GAME_BENEATH, "data/online.cfg", "data/script/home/online"), 0);
    EXPECT_EQ(read_text("data/script/inner/online"), "new");
    EXPECT_EQ(file_policy_remove(FILE_GAME_BENEATH, "data/script/inner/online"), 0);
    // Folders made one in the other, through a link that stays inside too.
    EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, "custom/kelm/deep/item.dat"), 0);
    EXPECT_TRUE(fs::is_directory("custom/kelm/deep"));
    EXPECT_FALSE(fs::exists("custom/kelm/deep/item.dat"));
    EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, "data2/script/home/ziz/x"), 0);
    EXPECT_TRUE(fs::is_directory("data/script/inner/ziz"));
    EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, "custom/kelm/deep/item.dat"), 0);  // all there
    EXPECT_EQ(file_policy_make_folders(FILE_GUEST_SCRIPT, "data/script/new/x"), -1);  // the game's call only
    EXPECT_FALSE(fs::exists("data/script/new"));
    // The no-replace rename: a taken name is left as it was.
    write_text("custom/a.tmp", "a");
    EXPECT_EQ(file_policy_rename_no_replace(FILE_GAME_BENEATH, "custom/a.tmp", "ok.txt"), EEXIST);
    EXPECT_EQ(read_text("ok.txt"), kSeed);
    EXPECT_EQ(file_policy_rename_no_replace(FILE_GAME_BENEATH, "custom/a.tmp", "custom/kelm/a"), 0);
    EXPECT_EQ(read_text("custom/kelm/a"), "a");

    // Out through a folder link (by absolute path, relative up) or a file link.
    for (const char *folder : {"data/script/away", "data/script/up"}) {
      SCOPED_TRACE(folder);
      const std::string in = std::string(folder) + "/";
      EXPECT_EQ(file_policy_fopen(FILE_GAME_BENEATH, (in + "x").c_str(), "w"), nullptr);
      EXPECT_EQ(errno, ENOENT);
      EXPECT_EQ(file_policy_fopen(FILE_GAME_BENEATH, (in + "new").c_str(), "w"), nullptr);
      EXPECT_FALSE(file_replace_begin(&replace, FILE_GAME_BENEATH, (in + "x").c_str()));
      EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, (in + "made/x").c_str()), -1);
      EXPECT_EQ(file_policy_remove(FILE_GAME_BENEATH, (in + "x").c_str()), -1);
      EXPECT_EQ(file_policy_rename(FILE_GAME_BENEATH, "ok.txt", (in + "x.moved").c_str()), -1);
      EXPECT_EQ(file_policy_rename(FILE_GAME_BENEATH, (in + "x").c_str(), "moved"), -1);
      EXPECT_EQ(file_policy_rename_no_replace(FILE_GAME_BENEATH, "ok.txt", (in + "new").c_str()), ENOENT);
    }
    EXPECT_EQ(file_policy_fopen(FILE_GAME_BENEATH, "data/script/far", "w"), nullptr);
    EXPECT_EQ(file_policy_fopen(FILE_GAME_BENEATH, "data/script/far", "r"), nullptr);
    // A whole-file write at the link replaces the link, not what it leads to.
    ASSERT_TRUE(file_replace_begin(&replace, FILE_GAME_BENEATH, "data/script/far"));
    fputs("here", replace.file);
    EXPECT_EQ(file_replace_end(&replace, true), 0);
    EXPECT_FALSE(fs::is_symlink("data/script/far"));
    EXPECT_EQ(read_text("data/script/far"), "here");
    expect_outside_untouched(openat2 ? "openat2" : "walk");
  }
  file_policy_use_openat2(true);
}

// The folders the game makes where a name from outside leads: the ones there are
// reached through links that stay inside, but only the name's own components are
// made. Where a link points and nothing is (a link that leads nowhere, a chain
// ending in one, one whose text goes on below what is missing) nothing is made, by
// either resolver: the link still leads nowhere. A caller's rule judges each
// folder made as it was opened (one it refuses goes again) and a link that leads
// nowhere by the folder it leads to. A file made exclusively is made at its own
// name, as open(2) makes it: a link there is taken, never followed.
TEST_F(FilePolicyTest, NoFolderIsMadeWhereALinkPoints) {
  struct Row {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links;  // at, its text
    std::string made_for;  // the name whose folders are asked for
    std::string never;     // where the links point
  };
  const Row rows[] = {
      {"a link that leads nowhere", {{"custom/dang", "../data/script/newdir"}}, "custom/dang/x", "data/script/newdir"},
      {"below it", {{"custom/dang", "../data/script/newdir"}}, "custom/dang/more/x", "data/script/newdir"},
      {"a chain", {{"custom/c2", "../data/script/chained"}, {"custom/c1", "c2"}}, "custom/c1/x",
       "data/script/chained"},
      {"its text going on below", {{"custom/deep", "gone/below"}}, "custom/deep/x", "custom/gone"},
      {"in a followed folder", {{"custom/orvan/inner", "../../data/script/newdir"}, {"custom/mine", "orvan"}},
       "custom/mine/inner/x", "data/script/newdir"},
  };
  const FolderRefusal refuse_every = [](int) -> const char * { return "not here"; };
  for (const bool openat2 : {true, false}) {
    SCOPED_TRACE(openat2 ? "openat2" : "walk");
    file_policy_use_openat2(openat2);
    for (const Row &row : rows) {
      SCOPED_TRACE(row.name);
      seed();
      fs::remove_all("custom");
      fs::create_directories("custom/orvan");
      for (const auto &[at, text] : row.links) fs::create_directory_symlink(text, at);
      errno = 0;
      EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, row.made_for.c_str()), -1);
      EXPECT_EQ(errno, ENOENT);
      FolderRule rule{refuse_every};
      EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, row.made_for.c_str(), &rule), -1);
      EXPECT_EQ(errno, EPERM);
      EXPECT_STREQ(rule.why, "not here");
      EXPECT_STREQ(file_policy_folder_refusal(FILE_GAME_BENEATH, row.made_for.c_str(), refuse_every), "not here");
      // A file written whole there is refused by the same rule before its
      // temporary file is made.
      FileReplace replace;
      FolderRule replace_rule{refuse_every};
      EXPECT_FALSE(file_replace_begin(&replace, FILE_GAME_BENEATH, row.made_for.c_str(), 0, &replace_rule));
      EXPECT_EQ(errno, EPERM);
      EXPECT_STREQ(replace_rule.why, "not here");
      EXPECT_FALSE(fs::exists(row.never));
      const std::string &nowhere = row.links.front().first;  // each row's first link leads nowhere
      EXPECT_TRUE(fs::is_symlink(nowhere));
      EXPECT_FALSE(fs::exists(nowhere));
    }
    // The name's own folders are made through a link that leads somewhere; a rule
    // judges them made, and one it refuses goes again.
    EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, "custom/mine/fresh/deeper/x"), 0);
    EXPECT_TRUE(fs::is_directory("custom/orvan/fresh/deeper"));
    FolderRule rule{refuse_every};
    EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, "custom/mine/other/deeper/x", &rule), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_FALSE(fs::exists("custom/orvan/other"));
    // Folders of the name's own not there yet are judged by whoever makes them.
    EXPECT_EQ(file_policy_folder_refusal(FILE_GAME_BENEATH, "custom/orvan/notyet/x", refuse_every), nullptr);
    EXPECT_EQ(file_policy_make_folders(FILE_GAME_BENEATH, "custom/orvan/x", &rule), 0);  // nothing to make
    // A file written whole in a folder that is there, through a link or not: the
    // rule judges the folder opened, and nothing is made in one it refuses; a rule
    // that takes the folder writes there as no rule does.
    const FolderRefusal refuse_orvan = [](int folder) -> const char * {
      struct stat here, orvan;
      return fstat(folder, &here) == 0 && stat("custom/orvan", &orvan) == 0 && here.st_dev == orvan.st_dev &&
                     here.st_ino == orvan.st_ino
                 ? "orvan's"
                 : nullptr;
    };
    for (const char *name : {"custom/orvan/item.dat", "custom/mine/item.dat"}) {
      SCOPED_TRACE(name);
      FileReplace replace;
      FolderRule refused{refuse_orvan};
      errno = 0;
      EXPECT_FALSE(file_replace_begin(&replace, FILE_GAME_BENEATH, name, 0, &refused));
      EXPECT_EQ(errno, EPERM);
      EXPECT_STREQ(refused.why, "orvan's");
      EXPECT_EQ(replace.file, nullptr);
      EXPECT_FALSE(fs::exists("custom/orvan/item.dat.tmp"));
      FolderRule taken{[](int) -> const char * { return nullptr; }};
      ASSERT_TRUE(file_replace_begin(&replace, FILE_GAME_BENEATH, name, 0, &taken));
      EXPECT_EQ(taken.why, nullptr);
      fputs("kept", replace.file);
      EXPECT_EQ(file_replace_end(&replace, true), 0);
      EXPECT_EQ(read_text("custom/orvan/item.dat"), "kept");
      fs::remove("custom/orvan/item.dat");
    }
    // An exclusive file at a link is no new file where the link points.
    fs::create_symlink("../data/script/made.lua", "custom/t.tmp");
    EXPECT_EQ(file_policy_open(FILE_GAME_BENEATH, FILE_USE_WRITE, "custom/t.tmp", O_WRONLY | O_CREAT | O_EXCL, 0644),
              -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists("data/script/made.lua"));
    expect_outside_untouched(openat2 ? "openat2" : "walk");
  }
  file_policy_use_openat2(true);
}

// ---- the game's own scripts ----

// Each of the game's scripts with a text of its own, in its folder, and a guest's
// folder with a script of its own.
std::string own_text(const char *script) { return std::string("-- the game's own ") + script + "\n"; }
std::string own_path(const char *script) { return std::string(GAME_SCRIPT_FOLDER) + script; }

class GameScriptsTest : public FilePolicyTest {
 protected:
  void seed_scripts() {
    fs::remove_all("data/script");
    for (const char *script : game_scripts) {
      fs::create_directories(fs::path(own_path(script)).parent_path());
      write_text(own_path(script), own_text(script));
    }
    fs::create_directories("data/script/mine");
    write_text("data/script/mine/x.lua", "-- a guest's\n");
    write_text("default.cfg", kSeed);
  }
  void expect_scripts_whole(const std::string &what) {
    for (const char *script : game_scripts) {
      EXPECT_EQ(read_text(own_path(script)), own_text(script)) << what << ": " << script;
    }
    EXPECT_EQ(read_text("default.cfg"), kSeed) << what;
  }
  // Runs Lua text (NAME, FOLDER set) as a script, its chat and stderr put aside.
  void run(const std::string &text, const std::string &name) {
    lua_pushstring(host_->state, name.c_str());
    lua_setglobal(host_->state, "NAME");
    testing::internal::CaptureStderr();
    const std::string error = run_as_script(text);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "") << text;
  }
};

// Every folder on the way to the game's files, and a guest's own: no guest renames
// one away, removes it, or renames another folder into its place, through Lua or
// the policy's own calls, with either resolver. Then the attack itself: the
// tutorial's and the shop's folders renamed away, a script written into them and
// the folders renamed back.
TEST_F(GameScriptsTest, NoGuestMovesAFolder) {
  // clang-format off
  const char *const folders[] = {
    "data/script", "data/script/tutorial", "data/script/kelmshop", "data", ".", "data/script/mine",
    "data/script/tutorial/", "data/script/kelmshop/.", "data/script/./tutorial",
  };
  const struct {
    const char *label;
    const char *lua;  // NAME is the folder
  } routes[] = {
    {"renamed away",        "RESULT = tostring(os.rename(NAME, 'data/script/moved'))"},
    {"removed",             "RESULT = tostring(os.remove(NAME))"},
    {"another put there",   "RESULT = tostring(os.rename('data/script/mine', NAME))"},
  };
  // clang-format on
  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    for (const char *folder : folders) {
      for (const auto &route : routes) {
        const std::string what = std::string(route.label) + " " + folder + (openat2 ? "" : " (walked)");
        seed_scripts();
        run(route.lua, folder);
        EXPECT_EQ(global("RESULT"), "nil") << what;
        EXPECT_FALSE(fs::exists("data/script/moved")) << what;
        EXPECT_TRUE(fs::is_directory("data/script/mine")) << what;
        expect_scripts_whole(what);
      }
      for (const FileGuest guest :
           {FILE_GUEST_SCRIPT, FILE_GUEST_SCREENSHOT, FILE_GUEST_CONSOLE, FILE_GUEST_AUTOSAVE}) {
        seed_scripts();
        EXPECT_EQ(file_policy_rename(guest, folder, "data/script/moved"), -1) << folder;
        EXPECT_EQ(errno, ENOENT) << folder;
        EXPECT_EQ(file_policy_rename_no_replace(guest, folder, "data/script/moved"), ENOENT) << folder;
        EXPECT_EQ(file_policy_remove(guest, folder), -1) << folder;
        EXPECT_EQ(file_policy_rename(guest, "data/script/mine", folder), -1) << folder;
        EXPECT_FALSE(file_policy_allows(guest, FILE_USE_WRITE, folder)) << folder;
        EXPECT_FALSE(fs::exists("data/script/moved")) << folder;
        expect_scripts_whole(folder);
      }
    }
    for (const char *folder : {"data/script/tutorial", "data/script/kelmshop"}) {
      const std::string what = std::string("the folder attack on ") + folder + (openat2 ? "" : " (walked)");
      seed_scripts();
      run("os.rename(NAME, 'data/script/away')\n"
          "for _, script in ipairs({'tutorial1.lua', 'lesson.lua', 'kelmshop2.lua'}) do\n"
          "  local f = io.open('data/script/away/' .. script, 'w') if f then f:write('guest') f:close() end\n"
          "end\n"
          "os.rename('data/script/away', NAME)\n",
          folder);
      EXPECT_FALSE(fs::exists("data/script/away")) << what;
      expect_scripts_whole(what);
    }
  }
  file_policy_use_openat2(true);
}

// A folder of the game's that is missing (the player removed the shop): no guest
// puts its own folder there, nor a link to it, nor a file by its name, so the
// game never runs a guest's script as its own.
TEST_F(GameScriptsTest, AMissingFolderOfTheGamesIsNoGuestsToFill) {
  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    seed_scripts();
    fs::remove_all("data/script/kelmshop");
    fs::remove_all("data/script/tutorial");
    fs::create_directory_symlink("mine", "data/script/minelink");
    run("local f = io.open('data/script/mine/kelmshop2.lua', 'w') f:write('guest') f:close()\n"
        "f = io.open('data/script/mine/tutorial1.lua', 'w') f:write('guest') f:close()\n"
        "A = tostring(os.rename('data/script/mine', 'data/script/kelmshop'))\n"
        "B = tostring(os.rename('data/script/minelink', 'data/script/tutorial'))\n"
        "C = tostring(os.rename('data/script/mine/x.lua', 'data/script/kelmshop'))\n"
        "D = tostring(io.open('data/script/tutorial', 'w'))\n",
        "");
    for (const char *result : {"A", "B", "C", "D"}) EXPECT_EQ(global(result), "nil") << result;
    EXPECT_FALSE(fs::exists(fs::symlink_status("data/script/kelmshop")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("data/script/tutorial")));
    EXPECT_FALSE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/kelmshop"));
    EXPECT_FALSE(file_policy_allows(FILE_GUEST_CONSOLE, FILE_USE_WRITE, "data/script/tutorial"));
    // A name beside them is a guest's as ever.
    EXPECT_TRUE(file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, "data/script/kelmshop2"));
    EXPECT_EQ(file_policy_rename(FILE_GUEST_SCRIPT, "data/script/mine/x.lua", "data/script/tutorials.lua"), 0);
  }
  file_policy_use_openat2(true);
}

// Each of the game's scripts, and a file of the game's beside them, by every route a
// guest has: renamed away or over, removed, opened to write, append or update, as
// the default output, through a script's console line and export, and through the
// player's typed redirection and export. Each refused; the files as they were.
TEST_F(GameScriptsTest, TheGamesFilesByEveryRoute) {
  // clang-format off
  const struct {
    const char *label;
    const char *lua;      // NAME is the file
    const char *console;  // the name ends it
  } routes[] = {
    {"renamed away",       "os.rename(NAME, 'data/script/moved.lua')", nullptr},
    {"renamed over",       "os.rename('data/script/mine/x.lua', NAME)", nullptr},
    {"removed",            "os.remove(NAME)", nullptr},
    {"written",            "local f = io.open(NAME, 'w') if f then f:write('guest') f:close() end", nullptr},
    {"appended",           "local f = io.open(NAME, 'a') if f then f:write('guest') f:close() end", nullptr},
    {"updated",            "local f = io.open(NAME, 'r+') if f then f:write('guest') f:close() end", nullptr},
    {"the default output", "if pcall(io.output, NAME) then io.write('guest') io.close() end", nullptr},
    {"a script's redirection", "run_cmd('set > ' .. NAME)", nullptr},
    {"a script's export",  "export_mod(NAME)", nullptr},
    {"typed redirection",  nullptr, "set > "},
    {"typed export",       nullptr, "exportworld "},
  };
  // clang-format on
  std::vector<std::string> names;
  for (const char *script : game_scripts) names.push_back(own_path(script));
  names.push_back("data/script/tutorial/../tutorial/lesson.lua");
  names.push_back("default.cfg");
  for (const bool openat2 : {true, false}) {
    file_policy_use_openat2(openat2);
    for (const std::string &name : names) {
      for (const auto &route : routes) {
        const std::string what = std::string(route.label) + " " + name + (openat2 ? "" : " (walked)");
        seed_scripts();
        chat.clear();
        if (route.lua) run(route.lua, name);
        if (route.console) {
          testing::internal::CaptureStderr();
          console_run_command((route.console + name).c_str());
          testing::internal::GetCapturedStderr();
        }
        EXPECT_FALSE(fs::exists("data/script/moved.lua")) << what;
        EXPECT_EQ(read_text("data/script/mine/x.lua"), "-- a guest's\n") << what;
        expect_scripts_whole(what);
      }
    }
  }
  file_policy_use_openat2(true);
}

}  // namespace

}  // namespace test_file_policy
