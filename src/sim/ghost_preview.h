// The ghost preview: while a turn is planned, a ghost copy of each fighter (and of
// every environment object) takes the fighter's state and planned moves and runs
// the next turn ahead in the ghost collision space of the same world. The frames
// it runs form the ghost track, which the store of the replay layer keeps for
// drawing and which is then shown in a loop until a change rebuilds it.
//
// The real fighters stay disabled and untouched while the preview runs: their
// bodies do not move and their planned joint states and grips stay pending until
// the turn starts. A spectator's preview can run on the real-time moves another
// player's client sends in RTGHOST lines.
#pragma once

// ---- ghost modes ----

constexpr int GHOST_MODE_COUNT = 6;
// Flag bits of a ghost mode row. 1 and 0x10 are stored with the row and have no
// effect of their own.
constexpr int GHOST_FLAG_RELOAD = 2;      // the variable-step advance ends in a reload
constexpr int GHOST_FLAG_TURNFRAMES = 4;  // the track lasts the first turnframes value
constexpr int GHOST_FLAG_TOGGLES = 8;     // choosing the active mode again turns it off

struct GhostModeRow {
  const char *name;  // shown by the HUD
  float step;        // counter step of the variable-step advance
  int length;        // track frames; -1 where the turnframes flag decides
  int flags;
};
extern const GhostModeRow ghost_mode_table[GHOST_MODE_COUNT];

// Frames the ghost-track store holds (frames 0..99). Longer tracks are simulated
// and looped in full, but only their first frames are stored: the drawing holds the
// last stored frame beyond them.
constexpr int GHOST_TRACK_STORE_FRAMES = 100;

// 1 once step_ghost has simulated the whole track; the driver then only shows it.
extern int ghost_track_complete;
// The preview the player asked for (a GhostOption). The end of every turn reopens
// this kind of preview.
enum GhostOption : int { GHOST_OPTION_OFF = 0, GHOST_OPTION_OWN = 1, GHOST_OPTION_ALL = 2 };
extern int ghost_option;
// Set when a variable-step track ends in a mode with GHOST_FLAG_RELOAD; nothing
// in the game reads it yet.
extern int ghost_reload_pending;

// ---- starting and leaving ----

// Preview of one fighter (the others stay frozen), or with -1 of the environment
// objects only; leaves ghost_track_complete as it is. 1 (nothing changed) for a
// fighter that is neither -1 nor a fighter of the game, else 0.
int start_ghost_preview(int fighter);
int start_ghost_preview_for(int fighter);
// Preview of every fighter; the track starts incomplete.
void start_ghost_preview_all();
// Leaves the preview (ghosts off, fighters, objects and live blood drops back on)
// and freezes the game (game_paused 1).
void end_ghost_preview();
// Rebuilds the running preview from the fighters' current state, in its mode;
// clear_complete non-zero marks the track incomplete first. Nothing else happens
// without a preview.
void restart_ghost_preview(int clear_complete);

// ---- the track ----

// Simulates one track frame: thrust, the ghosts' planned moves, the velocity limits
// and one world step of the ghost space, then stores the frame. At the end of the
// track either rebuilds it (ghost_restart) or marks it complete. Nothing while no
// preview runs or without a world. False after a physics failure in the step
// (collide_and_step, sim/step.h): the world was built afresh, and the preview ended
// with it (ghost_mode 0, no track); true otherwise.
[[nodiscard]] bool step_ghost();
// Shows the next frame of a complete track, looping over frames 1..ghost_length-3;
// at the end of the loop a pending real-time ghost is rebuilt instead.
void advance_ghost_counter();
// Variable-step advance (no caller yet): adds the mode's step to ghost_counter.
// 1 when the whole frame did not change; 0 while the counter is below ghost_length;
// at the length 0 with ghost_reload_pending set when the mode has
// GHOST_FLAG_RELOAD, else 1.
int advance_ghost_by_step();
// Stores the step and ghost_length and rebuilds a running preview.
void set_ghost_step_and_length(float step, int length);

// ---- choosing a preview ----

// Applies row `index` of the ghost mode table: starts a preview, turns it off
// (GHOST_FLAG_TOGGLES chosen twice) or rebuilds it. 1 (nothing changed) while a
// turn runs, after the match, during replay playback (replay_mode 1), for an
// index outside 0..5, or when the fighter to preview (selected_player, fighter 0
// for -1 when no preview runs) is not a fighter of the game; else 0.
int set_ghost_mode(int index);
// The preview keys: own fighter, all fighters.
void toggle_ghost_self();
void toggle_ghost_all();
// The ghost choice of a click on fighter (no caller yet). Nothing for an index that
// is not a fighter of the game.
void cycle_ghost_for(int fighter);

// ---- real-time ghost ----

// Numbers of an RTGHOST payload: twenty joint states, the l_hand and r_hand grips
// and the sender's match_frame.
constexpr int RTGHOST_VALUES = 23;
// Room for the longest RTGHOST line: the prefix, 23 numbers of up to 11 characters
// with their separators, the line feed and the terminator (297 bytes).
constexpr int RTGHOST_LINE_SIZE = 320;

// An RTGHOST line arrived: the preview is rebuilt once the shown track ends.
void mark_rt_ghost_dirty();
// Rebuilds the preview with the latest real-time moves (the track starts over).
void restart_rt_ghost();
// Reads an RTGHOST payload (the text after "RTGHOST %i;") into the fighter's
// real-time moves, grips (non-zero → 1 grab, 0 → 2 release) and frame. Only the
// first 23 numbers count. Returns 0 when stored; 1, with nothing changed, for a
// fighter outside 0..num_players-1, a payload that ends before its 23rd number, or
// a joint state outside 0..4.
int apply_rtghost_line(int fighter, const char *text);
// Writes "RTGHOST %i;" with the fighter, the twenty states as "%i " and
// "%i %i %i\n" with the grips and the frame. Returns the length, or -1 (out holds
// the empty text) when the line does not fit in size bytes.
int format_rtghost_line(char *out, int size, int fighter, const int states[20], int left_grip,
                        int right_grip, int frame);
// A test line with random joint states 0..3, grips 1 and 2 and match_frame, into
// out (RTGHOST_LINE_SIZE bytes). Returns the length.
int format_test_rtghost_line(int fighter, char *out);
