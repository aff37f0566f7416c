// Fuzzes the replay reader and writer. Per input: the input read as a replay file
// through read_replay_stream (over fmemopen), with the checks that hold for any
// file; then its first frames played as the frame driver plays them (the recorded
// states put into the bodies, the world stepped), the world within its bound after
// each (support/world_bound_check.h); then the game state it left written with
// write_replay and that file read back. The physics engine and the game records are
// started once per process, as the game starts them; NEWGAME lines in the input
// start real games.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "customs/incoming_lines.h"
#include "fuzz_check.h"
#include "files/replay_commands.h"
#include "files/replay_file.h"
#include "files/replay_events.h"
#include "net/dispatch.h"
#include "sim/game_state.h"
#include "match/game_starts.h"
#include "match/playback.h"
#include "match/step_frame.h"
#include "sim/ode_setup.h"
#include "support/world_bound_check.h"

namespace {

// Once per process: the physics engine, the game records, the replay's game
// start, which the match flow runs with the real mod reader, and the
// customisation lines into the incoming records, as the game installs them; the
// reports of faulty lines go to /dev/null (only the stdio stream: the sanitizers
// and libFuzzer write to the original descriptor and stream).
bool start_up() {
  fuzz_quiet_reports();
  fuzz_start_game_records();
  replay_events.start_replay_game = start_replay_game;
  return true;
}

void check_after_read(int result) {
  FUZZ_CHECK(result == REPLAY_READ_OK || result == REPLAY_READ_REJECTED);
  if (result != REPLAY_READ_OK) return;
  const GameState *gs = get_game_state();
  FUZZ_CHECK(gs->record_index >= 1 && gs->record_index <= RECORDED_FRAME_COUNT);
  FUZZ_CHECK(replay_read_cursor() >= 0 && replay_read_cursor() < RECORDED_FRAME_COUNT);
  FUZZ_CHECK(gs->num_players >= 0 && gs->num_players <= MAX_FIGHTERS);
  FUZZ_CHECK(has_pending_game_rules() == 0);
  const LocalState *ls = get_local_state();
  FUZZ_CHECK(strnlen(ls->fight_name, sizeof ls->fight_name) < sizeof ls->fight_name);
  FUZZ_CHECK(strnlen(ls->replay_author, sizeof ls->replay_author) < sizeof ls->replay_author);
  for (int f = 0; f < MAX_PLAYERS; f++) FUZZ_CHECK(strnlen(players[f].name, NAME_SIZE) < NAME_SIZE);
}

// Frames played per input: the first recorded frame's states put into the world
// and stepped, and two steps from there; few enough to keep an input cheap (with the
// playback's restart, about as much again as the read and the write).
constexpr int PLAYED_FRAMES = 3;

// Playback from the first frame, as the replay list starts it, then the frames.
void play_what_was_read() {
  restart_replay(0);
  for (int frame = 0; frame < PLAYED_FRAMES; frame++) {
    FUZZ_CHECK(step_live_or_preview());
    const std::string fault = world_bound_fault();
    if (!fault.empty()) fprintf(fuzz_report_stream ? fuzz_report_stream : stderr, "%s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = start_up();
  static char path[64];
  if (!path[0]) snprintf(path, sizeof path, "/tmp/kelmorad-fuzz-replay-%d.rpl", static_cast<int>(getpid()));
  (void)started;
  get_local_state()->replay_mode = 1;  // as the replay list reads files

  // An empty file reads as one empty frame.
  FILE *in = fuzz_input_stream(data, size, '\n');
  const int result = read_replay_stream(in, "fuzz.rpl");
  fclose(in);
  check_after_read(result);
  if (result == REPLAY_READ_OK) play_what_was_read();

  FUZZ_CHECK(write_replay(path, 0) == 0);
  check_after_read(read_replay_file(path));
  remove(path);
  return 0;
}
