// The per-frame sound and speech tracks of cached replay playback: the sounds the
// match played with their record flag, and the emote texts that began at each
// frame, both indexed by the match frame (0..REPLAY_TRACK_FRAMES - 1). Cached
// playback does not simulate, so leaving a frame plays these again.
#pragma once

constexpr int REPLAY_TRACK_FRAMES = 4198;
constexpr int SOUND_EVENTS_PER_FRAME = 64;
constexpr int SPEECH_TEXT_SIZE = 32;

// One recorded sound. `frame` is the match frame it was recorded at (kept for the
// latest-frame view below; the track row already says it).
struct SoundEvent {
  int set;
  int used;
  int channel;  // -1 = any
  int sound;
  float volume;  // before the effects volume
  int interrupt;
  int frame;
};

// The emote texts of fighters 0 and 1 that began at one frame. A text of exactly 32
// characters has no terminator, so readers bound it to SPEECH_TEXT_SIZE.
struct SpeechEntry {
  char text[2][SPEECH_TEXT_SIZE];
};

// Allocate the tracks (zeroed) once at start-up; the sound track first. The free
// functions release them and null the pointers; a second call does nothing.
void alloc_sound_events();
void alloc_speech_track();
void free_sound_events();
void free_speech_track();
// Empty every row (every new game). Nothing while not allocated.
void clear_sound_events();
void clear_speech_track();

// Stores a sound of frame n in the first free of its 64 slots; the 65th and later
// sounds of a frame are dropped, as is a frame outside 0..4197. Recorded even when
// the sound then stays silent.
void record_sound_event(int n, int set, int channel, int sound, int interrupt, float volume);
// Copies each of fighters 0 and 1's emote text that began at frame n into entry n.
void record_speech(int n);
// Shows entry n's texts again as emotes for 5 seconds, fighter 0 first.
void replay_speech(int n);

// Row n of a track; null outside 0..4197 or while not allocated.
const SoundEvent *sound_track_row(int n);
const SpeechEntry *speech_track_entry(int n);

// The events of the frame recorded last (all of one frame, at most 64), kept even
// when the track is not allocated, so that the sound code can be checked without
// the 6 MB track; cleared by clear_sound_events. Event i, or null outside.
int sound_event_count();
const SoundEvent *sound_event_at(int i);
