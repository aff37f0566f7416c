// The music player: the tracks of a player's folder "custom/<folder>" (every name
// containing "ogg"), one at a time through the mixer's music stream, faded in and
// played once; when one ends the next is chosen by the play mode. The folder is
// rescanned before every change, so tracks added or removed meanwhile count. A
// folder name of 256 bytes or more is taken as empty (a folder without tracks).
// Every track is read through the file policy: one that leads out of the game
// folder does not load.
//
// The mixer reports the end of a track on its own audio thread; there the player
// only raises a flag, and music_poll on the main thread makes the change. Every
// other call is main thread only.
#pragma once

constexpr int MUSIC_FOLDER_SIZE = 256;
constexpr int MUSIC_FADE_IN_MS = 2000;

enum MusicMode : int { MUSIC_NORMAL = 0, MUSIC_RANDOM = 1, MUSIC_REPEAT = 2 };

// Creates the playlist (once) and plays the first track of custom/<folder>; without
// tracks there it tries "kelm", "ziz", "kelmko" and "divir" in turn. -1 when no
// folder has tracks, else 0.
int music_init(const char *folder);
// Plays the track at `next`. 0 playing; 1 no track at `next`; 2 sound is off (only
// the path playing is emptied); 3 the track did not load ("Unable to load music
// file %s" on stderr).
int music_play_current();
// As music_play_current for any path under the game directory (index fields kept);
// a path that is not a safe relative path loads nothing (3).
int music_play_file(const char *path);
// Folder := name, rescan and, with tracks, as music_next: music_play_current's
// result (0 playing, 2 sound off, 3 not loaded); 1 when the folder has no tracks.
int music_play_folder(const char *folder);
// Folder := name and rescan; the track count.
int music_scan_folder(const char *folder);
// Music volume 0..128, 40 at start.
int music_volume();
// Stores v clamped to 0..128 and, while sound is on, gives it to the music stream.
void set_music_volume(int v);
// Rescan; with tracks plays the track at `next` (0 past the end); then `next` += 1.
int music_next();
// Rescan; with tracks plays the track at `next`; then `next` -= 1. Below 0 the next
// change plays the last track.
int music_previous();
// Rescan; 1 without tracks, else the result of playing the track at `next`.
int music_play_next_index();
// Rescan; with tracks plays the track at `next`, then draws the following one (never
// the track just started when there is another). 1 without tracks, else 0.
int music_play_random();
// The change at the end of a track, by mode: random, repeat (`next` plays again) or
// normal (`next`, then `next` += 1). Main thread; music_poll calls it.
void music_finished();
// Main loop, once a pass: when the mixer reported the end of a track, makes the
// change. 1 when it did.
int music_poll();
// 1 while the end of a track waits for music_poll.
int music_finish_pending();

void music_set_mode(int mode);
// "normal", "random", "repeat"; "unknown" for another mode.
const char *music_mode_name();
int music_track_count();
// The file name of track index; "none" outside 0..count-1.
const char *music_track_name(int index);
const char *music_folder();
// The path of the track playing; empty when none.
const char *music_current_path();
// The track started last; -1 before any.
int music_current_index();
// The track that plays at the next change.
int music_next_index();
void music_pause();
void music_resume();
// While sound is on: halts and frees the loaded track. No change follows.
void music_stop();
int music_max_volume();

// Sound on and, with option "music", the music of the user's folder: the replay
// start-up's last step. Sets sound_and_music_started, so that the application's
// start-up, which clears it first, starts the sound once.
extern int sound_and_music_started;
void start_sound_and_music();

// The player's start-up state (no playlist, no track, mode normal, volume 40), the
// loaded track freed; for tests and a second start in one process.
void music_reset();
