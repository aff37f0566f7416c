// The game's end has one owner. Three paths end it: the quit (the main loop left,
// and the main thread's own end), the quit watchdog when the main thread does not
// come back after SIGINT, SIGTERM or SIGHUP (sim/quit_signal.h), and a physics
// failure no step can leave (sim/ode_setup.h). Whichever ends the game, the files
// the player keeps (the settings and the console history) are written here: each at
// most once per end, whole (their writers write a temporary name and rename it), and
// never while the main thread changes what they hold, which it does only under
// GameRecordsLock. The first path to claim the end owns it; a path that finds a file
// being written waits for that writer (bounded) and then finds it written.
#pragma once

// The writers of what the player keeps, filled at start-up by the libraries that
// own the records (a null entry has nothing to write). Each writes its file under a
// temporary name and renames it, and returns false after a failure it has reported.
// They run with GameRecordsLock held (write_end_file takes it) and must not take it.
struct GameEndHooks {
  bool (*save_settings)();  // the settings store to default.cfg, as it was last kept (gui)
  bool (*save_history)();   // the console history to history.log (script)
};
extern GameEndHooks game_end_hooks;

// The files of the end, in the order the quit writes them.
enum class EndFile { SETTINGS, HISTORY };

// Held by the main thread while it changes a record the end writes (the settings
// store, the history ring), and by write_end_file while a writer runs. Keep it
// short: nothing inside may wait on anything but memory and the game's own files.
// Not recursive.
class GameRecordsLock {
 public:
  GameRecordsLock();
  ~GameRecordsLock();
  GameRecordsLock(const GameRecordsLock &) = delete;
  GameRecordsLock &operator=(const GameRecordsLock &) = delete;
};

// Who ends the game. The first claim wins and holds until reset_game_end.
enum class GameEnd { NONE, QUIT, WATCHDOG, PHYSICS_FAILURE };
// Claims the end for `by` (not NONE); returns the owner afterwards: `by` when the
// end was free or already its own, else the path that claimed it first.
GameEnd claim_game_end(GameEnd by);
// The owner, after waiting up to most_us microseconds for a claim while there is none.
GameEnd wait_for_game_end_claim(long long most_us);

// How long a path that ends the game waits for the records: another path writing
// them, or the main thread in a change. Wall time: what holds the lock is short or
// stuck for good.
constexpr double END_RECORDS_WAIT_SECONDS = 5.0;

// Writes `file` with its hook unless it was written (or its writer failed) since the
// last reset_game_end, under GameRecordsLock, waited for at most wait_seconds. True
// when the file stands written by this end (now or before) or has no writer. False
// when its writer failed (it said why), or, with a line on stderr, when the lock did
// not come in time or the calling thread holds it itself (a failure raised in the
// middle of a change): the old file then stays as it was.
bool write_end_file(EndFile file, double wait_seconds);
// Both files, in order, as the records stood at one moment (one hold of the lock);
// true when both stand written.
bool write_end_files(double wait_seconds);

// A new run of the game in the same process: no owner, nothing written.
void reset_game_end();
