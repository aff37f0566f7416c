// SIGINT, SIGTERM and SIGHUP: the player or the system asks the game to end (Ctrl+C
// in the terminal, a session ending, a shutdown, kill). All three are one request.
// The handler only notes it, as a signal handler may: a flag, and a wake of the quit
// watchdog's thread. The main loop, the scripts' budget and the console's script
// runner look at the flag and end what they do, so that the game ends as a quit
// does, its settings and history written on the main thread (sim/game_end.h). A
// signal the game was started with ignored (nohup's SIGHUP, SIGINT for a shell's
// background job) stays ignored.
// Should the main thread not claim the game's end within QUIT_RETURN_SECONDS of its
// own time after the signal, the watchdog claims it, writes them itself and ends
// the process with status 0; when another path holds the end (the main thread's
// quit, a physics failure) and the process is still there QUIT_END_SECONDS after
// the signal, the watchdog writes what is left unwritten and ends it with status 0
// as well. The main thread's own time is the wall less its run delay: a busy machine
// that keeps it off the processor does not count, a thread stuck in a loop or a wait
// (a long call into the GL driver included) does. Yet what sent the signal counts
// the wall (a shutdown kills what is left some 90 s later), and on a machine busy
// enough the main thread's own time crawls: so the wall bounds both limits too
// (QUIT_RETURN_WALL_SECONDS, QUIT_END_WALL_SECONDS, counted from the signal), and the
// files are written before that kill whatever the main thread is doing and however
// busy the machine is. A second signal changes nothing: the first one is being
// answered.
#pragma once

// Time enough for the longest the main thread runs between two looks at the flag
// (a frame with its scripts' half second, the rest of the start-up when the signal
// comes during the start-up profile: the GUI's first screen, the demo replay and
// the sounds), and still a few seconds.
constexpr double QUIT_RETURN_SECONDS = 5.0;
// The game's end after its files are written: the renderer, the window, the sound.
constexpr double QUIT_END_SECONDS = 10.0;
// The same on the wall, whatever the load: far beyond what the main thread takes on
// a machine busy a few times over (its frame, the rest of the start-up, its end),
// and well within the 90 s a system's shutdown gives a process after SIGTERM.
constexpr double QUIT_RETURN_WALL_SECONDS = 30.0;
constexpr double QUIT_END_WALL_SECONDS = 60.0;

// Installs the handler of the three signals and starts the watchdog's thread, once
// per process (later calls do nothing). Called once the settings and the history are
// read (the watchdog may write them from then on) and before SDL starts, which is
// told to leave the signals alone. Without a thread (the system refused one) the
// flag alone ends the game.
void install_quit_signal();
// True once one of the signals came, until clear_quit_signal.
bool quit_signalled();
// A new start of the main loop in the same process: no signal came yet, nobody owns
// the game's end and nothing of it is written (reset_game_end).
void clear_quit_signal();

// Tests: what ends the process (null: std::_Exit), and the limits in seconds: the
// main thread's own time, then the wall (negative: the figures above). The watchdog
// reads the limits again as it waits.
void quit_signal_set_test_seams(void (*end)(int status), double return_seconds, double end_seconds,
                                double return_wall_seconds = -1, double end_wall_seconds = -1);
