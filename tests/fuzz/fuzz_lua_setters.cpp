// Fuzzes the scripts' setters of the physics world. The setter driver
// (lua_setters.lua: each frame's bytes become calls of set_obj_*, set_joint_*,
// set_body_*, ... with values each setter takes) is loaded as the console's "ls"
// loads a script, into the game's Lua host; per input a local game on the mod with
// movable objects starts, the input becomes the driver's bytes, and the frames run
// as the frame driver runs them until the bytes are used up and a few frames past.
// Whatever sequence of taken calls came, the physics engine never fails (it aborts
// here, so that libFuzzer keeps the input) and the world stays within its bound.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "match/game_starts.h"
#include "match/match_install.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "script/console/chat_commands.h"
#include "script/lua/lua_host.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/rules.h"
#include "sim/world_bound.h"
#include "sim/util.h"
#include "support/world_bound_check.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

namespace fs = std::filesystem;

// Frames played per input past its last byte: what the calls left, stepped on.
constexpr int FRAMES_AFTER = 10;
// At most this many frames per input, whatever its length (a frame reads at least
// one byte).
constexpr int MAX_FRAMES = 120;

LuaHost *host;

// Once per process, as the game starts: the physics engine, the game records, the
// match flow's answers, a player's local rules on the mod with movable objects, the
// Lua host, and the driver loaded the way the console loads a script. The harness
// runs in an empty directory of its own (scripts/fuzz): the mod and the driver are
// copied into its game folder.
bool start_up() {
  fuzz_quiet_reports();
  fuzz_start_game_records();
  install_match_listeners();
  apply_rule_preset(0, get_local_rules());
  n_strncpyz(get_local_rules()->mod, "dynamic_objects.kmm", RULE_TEXT_SIZE);
  fs::create_directories("data/mod");
  fs::create_directories("data/script");
  const fs::copy_options over = fs::copy_options::overwrite_existing;
  fs::copy_file(KELMORAD_SOURCE_DIR "/data/mod/dynamic_objects.kmm", "data/mod/dynamic_objects.kmm", over);
  fs::copy_file(KELMORAD_SOURCE_DIR "/tests/fuzz/lua_setters.lua", "data/script/lua_setters.lua", over);
  host = new LuaHost();
  FUZZ_CHECK(host->state);
  set_lua_host(host);
  FUZZ_CHECK(load_script("lua_setters.lua") == 0);
  return true;
}

struct Bytes {
  const uint8_t *data;
  size_t size;
};

// The input as the driver's bytes, read from the first.
int give_bytes(lua_State *L) {
  const Bytes *b = static_cast<const Bytes *>(lua_touserdata(L, 1));
  lua_pushlstring(L, reinterpret_cast<const char *>(b->data), b->size);
  lua_setglobal(L, "SETTER_BYTES");
  lua_pushinteger(L, 1);
  lua_setglobal(L, "SETTER_AT");
  return 0;
}

// The driver's next byte (past the end once every byte was read).
size_t bytes_read() {
  lua_getglobal(host->state, "SETTER_AT");
  const size_t at = static_cast<size_t>(lua_tointeger(host->state, -1));
  lua_pop(host->state, 1);
  return at - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = start_up();
  (void)started;
  start_local_game();
  Bytes bytes = {data, size};
  FUZZ_CHECK(lua_host_call(host, give_bytes, &bytes) == 0);
  // As play plays: each planning phase is committed at once (its ghost preview
  // runs no script), then the turn's frames run.
  GameState *gs = get_game_state();
  int after = 0;
  for (int frame = 0; frame < MAX_FRAMES && after < FRAMES_AFTER && !gs->game_over; frame++) {
    if (gs->ghost_mode != 0 || gs->game_paused) commit_turn(0);
    FUZZ_CHECK(step_live_or_preview());
    const std::string fault = world_bound_fault();
    if (!fault.empty()) fprintf(fuzz_report_stream ? fuzz_report_stream : stderr, "%s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
    if (bytes_read() >= size) after++;
  }
  return 0;
}
