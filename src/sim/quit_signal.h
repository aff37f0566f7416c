// SIGTERM: the system asks the game to end (a session ending, a shutdown, kill).
// The handler only notes it, as a signal handler may: a flag, and a wake of the quit
// watchdog's thread. The main loop, the scripts' budget and the console's script
// runner look at the flag and end what they do, so that the game ends as a quit
// does, its settings and history written on the main thread.
// Should the main thread not reach the game's end (quit_signal_main_ends) within
// QUIT_RETURN_SECONDS of its own time after the signal, the watchdog writes them
// itself, with the writers of ode_failure_hooks, and ends the process with status 0;
// a process still there QUIT_END_SECONDS after the signal is ended with status 0 as
// well. The main thread's own time is the wall less its run delay: a busy machine
// that keeps it off the processor does not count, a thread stuck in a loop or a wait
// does.
#pragma once

// Time enough for the longest the main thread runs between two looks at the flag
// (a frame with its scripts' half second, the rest of the start-up when the signal
// comes during the start-up profile: the GUI's first screen, the demo replay and
// the sounds), and still a few seconds.
constexpr double QUIT_RETURN_SECONDS = 5.0;
// The game's end after its files are written: the renderer, the window, the sound.
constexpr double QUIT_END_SECONDS = 10.0;

// Installs the SIGTERM handler and starts the watchdog's thread, once per process
// (later calls do nothing). Called before SDL starts, which then leaves SIGTERM to
// the game. Without a thread (the system refused one) the flag alone ends the game.
void install_quit_signal();
// True once SIGTERM came, until clear_quit_signal.
bool quit_signalled();
// A new start of the main loop in the same process: no signal came yet, and the
// settings and history are the main thread's to write again.
void clear_quit_signal();
// The main thread begins the game's end. True: writing the settings and history is
// its own from now on (the watchdog only ends a process that stays past
// QUIT_END_SECONDS). False: the watchdog has taken them over and ends the process
// at once; the caller must not write them.
bool quit_signal_main_ends();

// Tests: what ends the process (null: std::_Exit), and the two limits in seconds
// (negative: the figures above).
void quit_signal_set_test_seams(void (*end)(int status), double return_seconds, double end_seconds);
