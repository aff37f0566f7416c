// Headless matches for the replay tools and tests: an offline match played through
// the turn cycle and the frame step with scripted planning phases, as the per-frame
// driver runs one; the playback of a replay file that was just read; and the
// packing of a replay's body lines into their P_ block twins. Nothing here opens a
// window or plays a sound.
#pragma once

struct RuleSet;

// Hooks a headless run needs: replay files reach the camera keyframe store and start
// their games through the match flow. Everything else stays as it was.
void install_headless_hooks();

struct MatchScript {
  const char *mod;                       // mod of the local rules; "" the built-in world
  void (*adjust_rules)(RuleSet *rules);  // after the offline preset; null: as it is
  void (*plan)(int turn);                // the moves of planning phase `turn`
  void (*after_frame)(int frame);        // after each live frame; null: nothing
  // Passes of the ghost preview between each planning phase's moves and its commit,
  // as a player watches it before Space (the moves restart it, as a player's change
  // of a joint does); 0: each phase is committed at once.
  int preview_passes = 0;
};

// Starts a local game with the script's rules and plays it to its end, at most
// max_passes driver passes. Returns the number of planning phases, -1 when the
// match did not end by its rules (the passes ran out, or a physics failure ended
// it: its recording stops short).
int play_scripted_match(const MatchScript &script, int max_passes = 40000);

// Puts the game at the start of the playback of the recorded frames a replay read
// filled: playback mode, no ghost preview, the first recorded frame next, running.
void start_loaded_replay();

// Plays the recorded frames a replay read filled, from the start of the game its
// NEWGAME line began, one frame step at a time until the match ends (at most
// max_frames). Returns the frames stepped, -1 when the match did not end (a
// physics failure stopped the playback, or the frames ran out).
int play_loaded_replay(int max_frames = 5000);

// Copies a replay file, each POS, QAT, LINVEL and ANGVEL line turned into its P_
// block line (text ended by a NUL byte, the little-endian count and values in
// millionths, a line feed). 0 done, 1 when a file does not open or a write fails.
int pack_replay_file(const char *in_path, const char *out_path);
