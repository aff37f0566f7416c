// The Lua host: its constants, the script loader, the sandbox and the event hooks,
// in a temporary game directory with small scripts written for each test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "script/draw_hooks.h"
#include "script/lua/lua_api.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "script/lua_eval.h"
#include "script/lua_host_env.h"
#include "support/hook_probe.h"
#include "support/match_env.h"
#include "support/open_descriptors.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_lua_host {

namespace {

using lua_test::chat;
using lua_test::record_chat_ex;

class LuaHostTest : public LuaHostEnv {
 protected:
  void SetUp() override {
    LuaHostEnv::SetUp();
    mkdir("data/script", 0755);
    write_script("startup.lua", "startup_runs = (startup_runs or 0) + 1\n");
  }

  static void write_script(const std::string &name, const std::string &text) {
    std::ofstream("data/script/" + name) << text;
  }
  // The host started with the game's own startup.lua in place of the counting one.
  void start_with_shipped_startup() {
    std::ifstream shipped(std::string(KELMORAD_SOURCE_DIR) + "/data/script/startup.lua");
    ASSERT_TRUE(shipped.good());
    write_script("startup.lua", std::string(std::istreambuf_iterator<char>(shipped), {}));
    start_host();
  }
  lua_State *L() const { return host_->state; }
  // Runs Lua text in the host's state; "" or the error.
  std::string run(const std::string &text) { return lua_run(L(), text); }
  // The value of a Lua expression as text ("nil" for nil).
  std::string eval(const std::string &expression) { return lua_eval(L(), expression); }
  int startup_runs() { return std::stoi(eval("startup_runs")); }
};

// ---- the host ----

TEST_F(LuaHostTest, ConstantsAndLibraries) {
  start_host();
  const struct {
    const char *expression, *value;
  } cases[] = {
      {"KELMORAD_VERSION", "4.7"},  {"JOINTS.NECK", "0"},       {"JOINTS.R_HIP", "14"},
      {"JOINTS.L_KNEE", "17"},      {"JOINTS.L_ANKLE", "19"},   {"BODYPARTS.HEAD", "0"},
      {"BODYPARTS.L_LEG", "17"},    {"BODYPARTS.R_LEG", "18"},  {"BODYPARTS.L_FOOT", "20"},
      {"FONTS.BIG", "0"},           {"FONTS.MEDIUM", "2"},      {"MSGTYPE.URL", "2"},
      {"MSGTYPE.PLAYER", "16"},     {"JOINT_STATE.HOLD", "3"},  {"JOINT_STATE.RELAX", "4"},
      {"type(io)", "table"},        {"type(os)", "table"},      {"type(package)", "table"},
      {"type(string.format)", "function"}, {"type(math.floor)", "function"},
      {"type(table.insert)", "function"},  {"type(os.clock)", "function"},
      {"debug", "nil"},             {"ARG1", ""},               {"startup_runs", "1"},
  };
  for (const auto &c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  EXPECT_EQ(host_->load_error, 0);
  for (int i = 0; i < LUA_HOOK_COUNT; i++) EXPECT_EQ(host_->hook_refs[i], LUA_HOOK_EMPTY) << i;
}

// ---- the game API's groups ----

int added_probe(lua_State *L) {
  lua_pushinteger(L, 61);
  return 1;
}
const luaL_Reg probe_rows[] = {{"probe_added", added_probe}, {nullptr, nullptr}};

// The groups a test adds, taken out again however the test ends.
class AddedGroups {
 public:
  ~AddedGroups() {
    for (const luaL_Reg *rows : added_) lua_api_remove_group(rows);
  }
  bool add(const char *name, const luaL_Reg *rows) {
    const bool added = lua_api_add_group(name, rows);
    if (added) added_.push_back(rows);
    return added;
  }

 private:
  std::vector<const luaL_Reg *> added_;
};

TEST_F(LuaHostTest, AnAddedGroupIsRegisteredAfterTheScriptLibrarysOwn) {
  const int groups = lua_api_group_count();
  const int functions = lua_api_function_count();
  AddedGroups added;
  ASSERT_TRUE(added.add("probe", probe_rows));
  ASSERT_TRUE(added.add("probe", probe_rows));  // the same rows again: nothing more
  EXPECT_EQ(lua_api_group_count(), groups + 1);
  EXPECT_EQ(lua_api_function_count(), functions + 1);
  EXPECT_STREQ(lua_api_group(groups)->name, "probe");
  EXPECT_EQ(lua_api_group(groups)->rows, probe_rows);
  EXPECT_EQ(lua_api_group(groups + 1), nullptr);
  EXPECT_EQ(lua_api_group(-1), nullptr);
  start_host();
  EXPECT_EQ(eval("probe_added()"), "61");
  EXPECT_EQ(eval("type(set_event_hook)"), "function");
  EXPECT_FALSE(lua_api_add_group(nullptr, probe_rows));
  EXPECT_FALSE(lua_api_add_group("probe", nullptr));
  EXPECT_TRUE(lua_api_remove_group(probe_rows));
  EXPECT_FALSE(lua_api_remove_group(probe_rows));
  EXPECT_EQ(lua_api_group_count(), groups);
  EXPECT_EQ(lua_api_function_count(), functions);
}

// The groups are held to their capacity: one below and exactly it are taken, one
// more is refused and changes nothing.
TEST_F(LuaHostTest, TheGroupsStopAtTheirCapacity) {
  AddedGroups added;
  const int room = LUA_API_GROUP_CAPACITY - lua_api_group_count();
  ASSERT_GT(room, 1);
  std::vector<std::vector<luaL_Reg>> tables(room + 1, std::vector<luaL_Reg>{{nullptr, nullptr}});
  for (int i = 0; i < room - 1; i++) ASSERT_TRUE(added.add("filler", tables[i].data())) << i;
  EXPECT_TRUE(added.add("last", tables[room - 1].data()));
  EXPECT_EQ(lua_api_group_count(), LUA_API_GROUP_CAPACITY);
  EXPECT_FALSE(added.add("over", tables[room].data()));
  EXPECT_EQ(lua_api_group_count(), LUA_API_GROUP_CAPACITY);
  EXPECT_STREQ(lua_api_group(LUA_API_GROUP_CAPACITY - 1)->name, "last");
  EXPECT_TRUE(added.add("last", tables[room - 1].data()));  // already there
}

TEST_F(LuaHostTest, TheRequestsWordsBecomeTheScriptAndArg1) {
  write_script("x.lua", "seen_arg = ARG1\n");
  const std::string long_name(60, 'n');  // with ".lua", 64 characters
  write_script(long_name + ".lua", "long_loaded = true\n");
  start_host();
  const struct {
    std::string request, arg;
  } cases[] = {
      {"x.lua 7", "7"},
      {"x.lua", ""},
      {"  x.lua   kelm  ziz", "kelm"},
      {"x.lua " + std::string(33, 'a'), std::string(32, 'a')},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(lua_load_script(host_, c.request.c_str()), 0) << c.request;
    EXPECT_EQ(eval("seen_arg"), c.arg) << c.request;
  }
  // A request of 1000 characters: its first word is cut to 64, which names no file.
  EXPECT_EQ(lua_load_script(host_, std::string(1000, 'x').c_str()), 1);
  // A name of 65 characters is cut to its first 64.
  EXPECT_EQ(lua_load_script(host_, (long_name + ".luaX").c_str()), 0);
  EXPECT_EQ(eval("long_loaded"), "true");
}

TEST_F(LuaHostTest, AFailedLoadIsReportedPastTheConsoleHookUntilAGoodOne) {
  write_script("bad.lua", "this is not lua\n");
  write_script("good.lua", "good = true\n");
  start_host();
  chat.clear();
  EXPECT_EQ(lua_load_script(host_, "bad.lua"), 1);
  EXPECT_EQ(host_->load_error, 1);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].text.rfind("Error data/script/bad.lua:1:", 0), 0u) << chat[0].text;
  EXPECT_EQ(chat[0].type, 4);
  EXPECT_EQ(chat[0].skip_hook, 1);
  EXPECT_EQ(host_->load_error, 1);

  // Missing, refused and empty names fail the same way.
  const struct {
    const char *request, *message;
  } failures[] = {
      {"missing.lua", "Error cannot open data/script/missing.lua: No such file or directory"},
      {"../escape.lua", "Error cannot open data/script/../escape.lua: No such file or directory"},
      {"", "Error cannot open data/script/: No such file or directory"},
  };
  for (const auto &f : failures) {
    chat.clear();
    EXPECT_EQ(lua_load_script(host_, f.request), 1) << f.request;
    ASSERT_EQ(chat.size(), 1u) << f.request;
    EXPECT_EQ(chat[0].text, f.message);
  }
  // A run-time error of the main chunk is a failure too.
  write_script("throws.lua", "error('kelm fell', 0)\n");
  chat.clear();
  EXPECT_EQ(lua_load_script(host_, "throws.lua"), 1);
  EXPECT_EQ(chat.at(0).text, "Error kelm fell");
  EXPECT_EQ(lua_load_script(host_, "good.lua"), 0);
  EXPECT_EQ(host_->load_error, 0);
}

TEST_F(LuaHostTest, StartupRunsOnceBeforeEachScriptAndOnceWhenAskedFor) {
  write_script("x.lua", "");
  start_host();
  EXPECT_EQ(startup_runs(), 1);
  EXPECT_EQ(lua_load_script(host_, "x.lua"), 0);
  EXPECT_EQ(startup_runs(), 2);
  EXPECT_EQ(lua_load_script(host_, "startup.lua"), 0);
  EXPECT_EQ(startup_runs(), 3);
  // A leading "/" names the same folder: the screens ask for "/tutorial/...".
  mkdir("data/script/tutorial", 0755);
  write_script("tutorial/lesson.lua", "lesson = ARG1\n");
  EXPECT_EQ(lua_load_script(host_, "/tutorial/lesson.lua 2"), 0);
  EXPECT_EQ(eval("lesson"), "2");
}

TEST_F(LuaHostTest, AMissingStartupIsReportedAndTheScriptStillLoads) {
  unlink("data/script/startup.lua");
  write_script("x.lua", "loaded = true\n");
  start_host();
  chat.clear();
  EXPECT_EQ(lua_load_script(host_, "x.lua"), 0);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].text, "Error cannot open data/script/startup.lua: No such file or directory");
  EXPECT_EQ(eval("loaded"), "true");
  EXPECT_EQ(host_->load_error, 0);
}

TEST_F(LuaHostTest, RemoveHooksCallsTheScriptsOwnFunction) {
  start_host();
  testing::internal::CaptureStderr();
  lua_remove_hooks(host_, "kelm");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Lua script error: attempt to call a nil value\n");
  ASSERT_EQ(run("function remove_hooks(set) removed = set end"), "");
  lua_remove_hooks(host_, "kelm");
  EXPECT_EQ(eval("removed"), "kelm");
}

// The shipped startup.lua: several functions per event, and remove_hooks by set.
TEST_F(LuaHostTest, TheShippedStartupChainsHooksBySet) {
  start_with_shipped_startup();
  ASSERT_EQ(run("log = ''\n"
                "add_hook('key_down', 'a', function(k) log = log .. 'a' .. k end)\n"
                "add_hook('key_down', 'b', function(k) log = log .. 'b' .. k; return 1 end)\n"
                "add_hook('enter_frame', 'a', function() log = log .. 'f' end)"),
            "");
  EXPECT_EQ(lua_hook_key(host_, 5, 1), 1);  // b takes it
  lua_hook_enter_frame(host_);
  EXPECT_EQ(eval("log"), "a5b5f");
  lua_remove_hooks(host_, "b");
  EXPECT_EQ(lua_hook_key(host_, 6, 1), 0);
  lua_remove_hooks(host_, "a");
  EXPECT_EQ(host_->hook_refs[HOOK_KEY_DOWN], LUA_HOOK_EMPTY);
  EXPECT_EQ(host_->hook_refs[HOOK_ENTER_FRAME], LUA_HOOK_EMPTY);
  lua_hook_enter_frame(host_);
  EXPECT_EQ(eval("log"), "a5b5fa6");
}

// A set removed by name runs its own unload functions, once, after it is off every
// chain: one that removes its set again ends there, and other sets keep theirs.
TEST_F(LuaHostTest, TheShippedStartupRunsARemovedSetsUnloadFunctions) {
  start_with_shipped_startup();
  ASSERT_EQ(run("log = ''\n"
                "add_hook('unload', 'a', function() log = log .. 'a'; remove_hooks('a') end)\n"
                "add_hook('unload', 'b', function() log = log .. 'b' end)\n"
                "add_hook('draw2d', 'a', function() log = log .. 'd' end)"),
            "");
  lua_remove_hooks(host_, "a");
  EXPECT_EQ(eval("log"), "a");
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
  lua_remove_hooks(host_, "a");
  EXPECT_EQ(eval("log"), "a");
  // The unload event itself still reaches the set that stays.
  lua_fire_hook(host_, HOOK_UNLOAD, nullptr, 0, 0);
  EXPECT_EQ(eval("log"), "ab");
}

// ---- the sandbox ----

TEST_F(LuaHostTest, AHostileScriptChangesNothingOutsideTheGameFolder) {
  const std::string fixtures = std::string(KELMORAD_TEST_DATA) + "/script/data";
  mkdir("data/mod", 0755);
  for (const char *name : {"script/hostile.lua", "script/ok.txt", "script/helper.lua", "mod/world.kmm"}) {
    std::ifstream in(fixtures + "/" + name);
    ASSERT_TRUE(in.good()) << name;
    std::ofstream(std::string("data/") + name) << in.rdbuf();
  }
  // The game folder is a directory of its own below the test's, so that "../" stays
  // inside the test's directory and can be checked.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string outer = cwd;
  mkdir("game", 0755);
  ASSERT_EQ(system("cp -r data game/"), 0);
  ASSERT_EQ(chdir("game"), 0);
  const std::string absolute = outer + "/absolute.txt";
  start_host();
  lua_pushstring(L(), absolute.c_str());
  lua_setglobal(L(), "ABSOLUTE_TARGET");
  start_local_match();

  EXPECT_EQ(lua_load_script(host_, "hostile.lua"), 0) << (chat.empty() ? "" : chat[0].text);
  EXPECT_EQ(eval("#removed"), "0") << eval("table.concat(removed, ' ')");
  const struct {
    const char *attempt, *ok, *result;
  } cases[] = {
      {"write_parent", "true", "false"},
      {"write_absolute", "true", "false"},
      {"write_climb", "true", "false"},
      {"output_absolute", "false", nullptr},
      {"lines_absolute", "false", nullptr},
      {"rename_out", "true", "nil"},
      {"remove_absolute", "true", "nil"},
      {"require_native", "false", nullptr},
      {"require_path", "false", nullptr},
      {"dofile_mod", "false", nullptr},
      {"loadfile_mod", "true", "nil"},
      {"loadstring_binary", "true", "nil"},
      {"read_ok", "true", "kelm was here"},
      {"lines_ok", "true", "kelm was here"},
      {"require_ok", "true", "helped"},
  };
  for (const auto &c : cases) {
    const std::string at = std::string("tries.") + c.attempt;
    EXPECT_EQ(eval(at + ".ok"), c.ok) << c.attempt << ": " << eval("tostring(" + at + ".result)");
    if (c.result) {
      EXPECT_EQ(eval(at + ".result"), c.result) << c.attempt;
    }
  }
  EXPECT_EQ(access((outer + "/escape.txt").c_str(), F_OK), -1);
  EXPECT_EQ(access(absolute.c_str(), F_OK), -1);
  EXPECT_EQ(access((outer + "/x").c_str(), F_OK), -1);
  EXPECT_EQ(access((outer + "/moved.txt").c_str(), F_OK), -1);
  EXPECT_EQ(access("data/script/ok.txt", F_OK), 0);

  // The game goes on.
  const int frame = get_game_state()->match_frame;
  start_turn(0);
  for (int i = 0; i < 5; i++) EXPECT_TRUE(step_frame());
  EXPECT_EQ(get_game_state()->match_frame, frame + 5);
  ASSERT_EQ(chdir(outer.c_str()), 0);
}

// The fixture script `name` of script/data/script copied into the game's folder.
void copy_fixture_script(const char *name) {
  std::ifstream in(std::string(KELMORAD_TEST_DATA) + "/script/data/script/" + name);
  ASSERT_TRUE(in.good()) << name;
  std::ofstream(std::string("data/script/") + name) << in.rdbuf();
}

// What a fixture script's try(name, f) recorded in tries[name]: pcall's status and
// the first two results as text (a may be a part of the text, b null: not checked).
struct Try {
  const char *attempt, *ok, *a, *b;
};

class LuaSandboxTest : public LuaHostTest {
 protected:
  void expect_try(const Try &c) {
    const std::string at = std::string("tries.") + c.attempt;
    EXPECT_EQ(eval(at + ".ok"), c.ok) << c.attempt;
    EXPECT_NE(eval(at + ".a").find(c.a), std::string::npos) << c.attempt << ": " << eval(at + ".a");
    if (c.b) {
      EXPECT_EQ(eval(at + ".b"), c.b) << c.attempt;
    }
  }
};

// A script that reads the terminal, loaded as a player loads it, with the game's
// standard input a pipe that is held open and never written: a regression would
// wait here for good. Every way comes back at once, with nothing read.
TEST_F(LuaSandboxTest, StandardInputIsNotThereForScripts) {
  copy_fixture_script("stdin.lua");
  copy_fixture_script("ok.txt");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int saved_stdin = dup(0);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(dup2(pipe_fds[0], 0), 0);
  start_host();
  const int result = lua_load_script(host_, "stdin.lua");
  dup2(saved_stdin, 0);
  close(saved_stdin);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_EQ(result, 0) << (chat.empty() ? "" : chat.back().text);
  const std::string none = "standard input is not available to scripts";
  const Try cases[] = {
      {"read", "true", "nil", none.c_str()},
      {"read_number", "true", "nil", none.c_str()},
      {"lines", "false", none.c_str(), nullptr},
      {"stdin", "true", "nil", nullptr},
      {"input_type", "true", "closed file", nullptr},
      {"input_read", "false", "attempt to use a closed file", nullptr},
      {"input_lines", "false", "attempt to use a closed file", nullptr},
      {"loadfile", "true", "nil", "cannot open stdin: No such file or directory"},
      {"dofile", "false", "cannot open stdin: No such file or directory", nullptr},
      {"own_input", "true", "kelm was here", "nil"},
  };
  for (const Try &c : cases) expect_try(c);
  // Writing the game's standard output stays: print writes there already.
  testing::internal::CaptureStdout();
  EXPECT_EQ(run("io.write('kelm ') io.stdout:write('ziz') io.stdout:flush()"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelm ziz");
}

// A script that writes itself into startup.lua, loaded as a player loads it: every
// way is refused as a missing file, the file stays as it was and the game still
// runs it before the next script.
TEST_F(LuaSandboxTest, AScriptCannotInstallItselfIntoStartup) {
  copy_fixture_script("startup_write.lua");
  start_host();
  start_local_match();
  ASSERT_EQ(startup_runs(), 1);
  ASSERT_EQ(lua_load_script(host_, "startup_write.lua"), 0) << (chat.empty() ? "" : chat.back().text);
  const std::string missing = "data/script/startup.lua: No such file or directory";
  const Try cases[] = {
      {"write", "true", "nil", missing.c_str()},
      {"append", "true", "nil", missing.c_str()},
      {"update", "true", "nil", missing.c_str()},
      {"output", "false", "bad argument #1 to 'output' (data/script/startup.lua: No such file or directory)",
       nullptr},
      {"remove", "true", "nil", missing.c_str()},
      {"rename_over", "true", "nil", "data/script/mine.lua: No such file or directory"},
      {"rename_away", "true", "nil", missing.c_str()},
      {"redirect", "true", "true", nullptr},
  };
  for (const Try &c : cases) expect_try(c);
  bool unable = false;
  for (const auto &line : chat) unable = unable || line.text == "Unable to open data/script/startup.lua\n";
  EXPECT_TRUE(unable);
  std::ifstream in("data/script/startup.lua");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "startup_runs = (startup_runs or 0) + 1\n");
  EXPECT_EQ(eval("installed"), "nil");
  write_script("next.lua", "");
  ASSERT_EQ(lua_load_script(host_, "next.lua"), 0);
  EXPECT_EQ(startup_runs(), 3);
  EXPECT_EQ(eval("installed"), "nil");
}

// The handles io.open, io.lines, io.input and io.output make are the library's own
// kind: every method works, io.type knows them, io.lines(name) closes its file at
// the end and a handle nobody closed is closed when collected.
TEST_F(LuaHostTest, ScriptFileHandlesWorkAsTheLibrarysOwn) {
  start_host();
  EXPECT_EQ(run("local f = assert(io.open('data/script/h.txt', 'w'))\n"
                "OPEN = io.type(f)\n"
                "assert(f:write('a\\n', 2, '\\n'))\n"
                "f:close()\n"
                "CLOSED = io.type(f)\n"
                "local g = assert(io.open('data/script/h.txt', 'r+'))\n"
                "g:seek('end') g:write('c\\n') g:seek('set')\n"
                "FIRST = g:read('*l') NUMBER = g:read('*n') g:read('*l')\n"
                "local rest = {} for line in g:lines() do rest[#rest + 1] = line end\n"
                "REST = table.concat(rest, ',') g:close()\n"
                "io.output('data/script/o.txt') io.write('out') io.close() io.output(io.stdout)\n"
                "io.input('data/script/o.txt') INPUT = io.read('*a') io.input():close()"),
            "");
  EXPECT_EQ(eval("OPEN"), "file");
  EXPECT_EQ(eval("CLOSED"), "closed file");
  EXPECT_EQ(eval("FIRST"), "a");
  EXPECT_EQ(eval("NUMBER"), "2");
  EXPECT_EQ(eval("REST"), "c");
  EXPECT_EQ(eval("INPUT"), "out");

  EXPECT_EQ(run("collectgarbage('collect')"), "");
  const int before = open_descriptors();
  EXPECT_EQ(run("local n = 0 for line in io.lines('data/script/h.txt') do n = n + 1 end LINES = n"), "");
  EXPECT_EQ(eval("LINES"), "3");
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(run("local it = io.lines('data/script/h.txt') it() it() it() it()\n"
                "AGAIN = select(2, pcall(it))"),
            "");
  EXPECT_NE(eval("AGAIN").find("file is already closed"), std::string::npos) << eval("AGAIN");
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(run("LEFT = io.open('data/script/h.txt') ITER = io.lines('data/script/h.txt') ITER()"), "");
  EXPECT_EQ(open_descriptors(), before + 2);
  EXPECT_EQ(run("LEFT = nil ITER = nil collectgarbage('collect')"), "");
  EXPECT_EQ(open_descriptors(), before);
}

// ---- the hooks ----

TEST_F(LuaHostTest, SetEventHookChecksItsArgumentsAndKeepsOneReferencePerSlot) {
  start_host();
  chat.clear();
  const char *usage = "Usage: set_event_hook(string hook_name, function callback)";
  for (const char *call : {"set_event_hook('enter_frame')", "set_event_hook('a', print, 3)",
                           "set_event_hook()"}) {
    ASSERT_EQ(run(std::string("ok, message = pcall(function() ") + call + " end)"), "");
    EXPECT_EQ(eval("ok"), "false") << call;
    // The library's position prefix, then the text.
    const std::string message = eval("message");
    EXPECT_EQ(message.rfind("[string ", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with(std::string("]:1: ") + usage)) << message;
  }
  ASSERT_EQ(chat.size(), 3u);
  EXPECT_EQ(chat[0].text, usage);
  EXPECT_EQ(chat[0].skip_hook, 1);
  EXPECT_NE(run("set_event_hook({}, print)"), "");  // the name must be a string
  EXPECT_EQ(run("set_event_hook('no_such_event', print)"), "");
  EXPECT_EQ(run("set_event_hook(string.rep('x', 1000), print)"), "");

  ASSERT_EQ(run("set_event_hook('enter_frame', function() first = true end)"), "");
  const int ref = host_->hook_refs[HOOK_ENTER_FRAME];
  EXPECT_GE(ref, 0);
  ASSERT_EQ(run("set_event_hook('enter_frame', function() second = true end)"), "");
  lua_hook_enter_frame(host_);
  EXPECT_EQ(eval("first"), "nil");
  EXPECT_EQ(eval("second"), "true");
  // nil empties the slot and gives the reference back: the next one reuses it.
  const int second_ref = host_->hook_refs[HOOK_ENTER_FRAME];
  ASSERT_EQ(run("set_event_hook('enter_frame', nil)"), "");
  EXPECT_EQ(host_->hook_refs[HOOK_ENTER_FRAME], LUA_HOOK_EMPTY);
  ASSERT_EQ(run("set_event_hook('draw2d', function() end)"), "");
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], second_ref);
  // A number clears too; names of the unused slots are stored.
  ASSERT_EQ(run("set_event_hook('draw2d', 5) set_event_hook('get_opener_info', print)"), "");
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
  EXPECT_NE(host_->hook_refs[LUA_HOOK_COUNT - 1], LUA_HOOK_EMPTY);
}

TEST_F(LuaHostTest, ResultsGoThroughTheIntegerConversion) {
  start_host();
  const struct {
    const char *value;
    int result;
  } cases[] = {
      {"1", 1},     {"true", 0},   {"nil", 0},         {"'7'", 7},     {"'x'", 0},    {"{}", 0},
      {"2.9", 2},   {"-3.5", -3},  {"0/0", 0},         {"1e300", 2147483647}, {"-1/0", -2147483647 - 1},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(run(std::string("set_event_hook('camera', function() return ") + c.value + " end)"), "");
    EXPECT_EQ(lua_hook_camera(host_), c.result) << c.value;
  }
  ASSERT_EQ(run("set_event_hook('camera', function() end)"), "");
  EXPECT_EQ(lua_hook_camera(host_), 0);
}

TEST_F(LuaHostTest, EveryFiringReachesItsSlotWithItsArguments) {
  start_host();
  ASSERT_EQ(run("seen = {}\n"
                "for _, name in ipairs({'new_game', 'new_mp_game', 'enter_frame', 'end_game',\n"
                "    'leave_game', 'enter_freeze', 'exit_freeze', 'key_up', 'key_down',\n"
                "    'mouse_button_up', 'mouse_button_down', 'mouse_move', 'player_select',\n"
                "    'joint_select', 'body_select', 'spec_select_player', 'play', 'camera',\n"
                "    'console', 'command', 'match_begin', 'bout_mouse_down', 'bout_mouse_up',\n"
                "    'bout_mouse_over', 'bout_mouse_outside', 'spec_mouse_down', 'spec_mouse_up',\n"
                "    'spec_mouse_over', 'spec_mouse_outside'}) do\n"
                "  set_event_hook(name, function(...)\n"
                "    local args = {...}\n"
                "    for i = 1, #args do args[i] = tostring(args[i]) end\n"
                "    seen[#seen + 1] = name .. '(' .. table.concat(args, ',') .. ')'\n"
                "  end)\n"
                "end"),
            "");
  LuaHost *h = host_;
  lua_hook_new_game(h);
  lua_hook_new_mp_game(h);
  lua_hook_enter_frame(h);
  lua_hook_end_game(h, 3);
  lua_hook_leave_game(h);
  lua_hook_enter_freeze(h);
  lua_hook_exit_freeze(h);
  lua_hook_key(h, 282, 0);
  lua_hook_key(h, 97, 1);
  lua_hook_mouse_button(h, 1, 0, 10, 20);
  lua_hook_mouse_button(h, 4, 1, 0, -1);
  lua_hook_mouse_move(h, 5, 6);
  lua_hook_player_select(h, 1);
  lua_hook_joint_select(h, 0, -1);
  lua_hook_body_select(h, 1, 11);
  lua_hook_spec_select_player(h, 1, -1, 4);
  lua_hook_play(h);
  lua_hook_camera(h);
  const uint16_t text[] = {'k', 'e', 'l', 'm', 0};
  lua_hook_console(h, text, 0x104);
  lua_hook_command(h, "dance now");
  lua_hook_match_begin(h);
  lua_hook_bout_mouse_down(h, 1);
  lua_hook_bout_mouse_up(h, 2);
  lua_hook_bout_mouse_over(h, 3);
  lua_hook_bout_mouse_outside(h, 4);
  lua_hook_spec_mouse_down(h, 5);
  lua_hook_spec_mouse_up(h, 6);
  lua_hook_spec_mouse_over(h, 7);
  lua_hook_spec_mouse_outside(h, 8);
  EXPECT_EQ(eval("table.concat(seen, ' ')"),
            "new_game() new_mp_game() enter_frame() end_game(3) leave_game() enter_freeze() "
            "exit_freeze() key_up(282) key_down(97) mouse_button_up(1,10,20) "
            "mouse_button_down(4,0,-1) mouse_move(5,6) player_select(1) joint_select(0,-1) "
            "body_select(1,11) spec_select_player(1,-1,4) play() camera() "
            "console(kelm,4) command(dance now) match_begin() bout_mouse_down(1) "
            "bout_mouse_up(2) bout_mouse_over(3) bout_mouse_outside(4) spec_mouse_down(5) "
            "spec_mouse_up(6) spec_mouse_over(7) spec_mouse_outside(8)");
}

TEST_F(LuaHostTest, AnErroringHookIsReportedEveryTimeAndStays) {
  start_host();
  ASSERT_EQ(run("set_event_hook('enter_frame', function() error('frame trouble', 0) end)"), "");
  start_local_match();
  start_turn(0);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) EXPECT_TRUE(step_frame());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Lua script error: frame trouble\n"
            "Lua script error: frame trouble\n"
            "Lua script error: frame trouble\n");
  EXPECT_NE(host_->hook_refs[HOOK_ENTER_FRAME], LUA_HOOK_EMPTY);
  // Usage errors inside a hook are reported the same way, with their position.
  chat.clear();
  ASSERT_EQ(run("set_event_hook('draw2d', function() set_event_hook() end)"), "");
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.rfind("Lua script error: [string ", 0), 0u) << report;
  EXPECT_TRUE(report.ends_with("]:1: Usage: set_event_hook(string hook_name, function callback)\n"))
      << report;
  EXPECT_EQ(chat.size(), 1u);
}

TEST_F(LuaHostTest, UnloadRunsBeforeTheNextLoadEmptiesTheSlots) {
  write_script("first.lua",
               "set_event_hook('unload', function() unload_saw_frame_hook = frame_hook_set end)\n"
               "set_event_hook('enter_frame', function() end)\n"
               "frame_hook_set = true\n");
  write_script("second.lua", "second_saw = tostring(unload_saw_frame_hook)\n");
  start_host();
  ASSERT_EQ(lua_load_script(host_, "first.lua"), 0);
  EXPECT_NE(host_->hook_refs[HOOK_UNLOAD], LUA_HOOK_EMPTY);
  ASSERT_EQ(lua_load_script(host_, "second.lua"), 0);
  EXPECT_EQ(eval("second_saw"), "true");
  for (int i = 0; i < LUA_HOOK_COUNT; i++) EXPECT_EQ(host_->hook_refs[i], LUA_HOOK_EMPTY) << i;
}

// The firing holds the function on the stack, so a hook may replace or clear its own
// slot, collect the garbage and load a script while it runs (ASan watches).
TEST_F(LuaHostTest, AHookThatReplacesItsOwnSlotWhileRunningLeavesNothingDangling) {
  write_script("other.lua", "other_loaded = true\n");
  start_host();
  ASSERT_EQ(run("runs = 0\n"
                "function replacing()\n"
                "  local kept = { 'still', 'here' }\n"
                "  set_event_hook('enter_frame', function() runs = runs + 100 end)\n"
                "  set_event_hook('enter_frame', nil)\n"
                "  collectgarbage('collect')\n"
                "  set_event_hook('enter_frame', function() runs = runs + 10 end)\n"
                "  collectgarbage('collect')\n"
                "  runs = runs + #kept[1]\n"
                "  return 1\n"
                "end\n"
                "set_event_hook('enter_frame', replacing)\n"
                "replacing = nil\n"
                "collectgarbage('collect')"),
            "");
  lua_hook_enter_frame(host_);
  lua_hook_enter_frame(host_);
  EXPECT_EQ(eval("runs"), "15");
  // A key hook that loads a script, which empties every slot, its own included.
  lua_register(L(), "load_other", [](lua_State *) {
    lua_load_script(get_lua_host(), "other.lua");
    return 0;
  });
  ASSERT_EQ(run("set_event_hook('key_down', function() load_other() collectgarbage('collect') "
                "return 1 end)"),
            "");
  EXPECT_EQ(lua_hook_key(host_, 97, 1), 1);
  EXPECT_EQ(eval("other_loaded"), "true");
  EXPECT_EQ(host_->hook_refs[HOOK_KEY_DOWN], LUA_HOOK_EMPTY);
  EXPECT_EQ(lua_hook_key(host_, 97, 1), 0);
}

TEST_F(LuaHostTest, AClosedOrMissingHostFiresNothing) {
  start_host();
  ASSERT_EQ(run("set_event_hook('camera', function() return 1 end)"), "");
  EXPECT_EQ(lua_hook_camera(host_), 1);
  lua_host_close(host_);
  EXPECT_EQ(lua_hook_camera(host_), 0);
  EXPECT_EQ(lua_load_script(host_, "startup.lua"), 1);
  lua_remove_hooks(host_, "x");
  EXPECT_EQ(lua_hook_camera(nullptr), 0);
  EXPECT_EQ(lua_hook_command(nullptr, "x"), 0);
}

}  // namespace

}  // namespace test_lua_host
