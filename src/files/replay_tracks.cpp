/*
 * Keeps two tables indexed by match frame, one of sounds and one of emote texts, so that playback
 * can repeat them without simulating. Recording fills a frame's row, and the row readers and
 * replay_speech take it back out. Both tables share one scheme: memory starts zeroed, writes go
 * through written_row, and a clear wipes just the rows below the highest one written. A small
 * separate list holds the latest frame's sounds and works without the sound table.
 */
#include "files/replay_tracks.h"

#include <cstring>

#include "sim/mem.h"
#include "sim/records.h"
#include "sim/server_lines.h"


namespace {

using SoundRow = SoundEvent[SOUND_EVENTS_PER_FRAME];

SoundRow *sound_track;
SpeechEntry *speech_track;
// Rows from these up are still zero: the tracks come zeroed from the system, and a
// clear zeroes only the rows written since the last one.
int sound_rows_end;
int speech_rows_end;

constexpr size_t SOUND_TRACK_BYTES = sizeof(SoundRow) * REPLAY_TRACK_FRAMES;
constexpr size_t SPEECH_TRACK_BYTES = sizeof(SpeechEntry) * REPLAY_TRACK_FRAMES;

// Entries from latest_event_count up are stale, so readers must stay below the count.
SoundEvent latest_events[SOUND_EVENTS_PER_FRAME];
int latest_event_count;

bool in_track(int n) { return n >= 0 && n < REPLAY_TRACK_FRAMES; }

// Row n of a track, to be written: noted for the next clear.
template <class Row>
Row &written_row(Row *track, int *rows_end, int n) {
  // Writing row 10 while the mark is 3 moves it to 11; rows 3 to 9 are still zero and are merely
  // zeroed again by the next clear. A write that skipped this would survive into the next game.
  if (n >= *rows_end) *rows_end = n + 1;
  return track[n];
}

template <class Row>
void zero_written_rows(Row *track, int *rows_end) {
  if (track && *rows_end > 0) {
    memset(static_cast<void *>(track), 0, sizeof(Row) * static_cast<size_t>(*rows_end));
  }
  *rows_end = 0;
}

}  // namespace

void alloc_sound_events() {
  if (sound_track) return;
  sound_track = static_cast<SoundRow *>(mem_alloc_zeroed(SOUND_TRACK_BYTES, ALLOC_SOUND_TRACK));
  sound_rows_end = 0;
}

void alloc_speech_track() {
  if (speech_track) return;
  speech_track = static_cast<SpeechEntry *>(mem_alloc_zeroed(SPEECH_TRACK_BYTES, ALLOC_SPEECH_TRACK));
  speech_rows_end = 0;
}

void free_sound_events() {
  mem_free_sized(sound_track, ALLOC_SOUND_TRACK, SOUND_TRACK_BYTES);
  sound_track = nullptr;
  sound_rows_end = 0;
}

void free_speech_track() {
  mem_free_sized(speech_track, ALLOC_SPEECH_TRACK, SPEECH_TRACK_BYTES);
  speech_track = nullptr;
  speech_rows_end = 0;
}

void clear_sound_events() {
  latest_event_count = 0;
  zero_written_rows(sound_track, &sound_rows_end);
}

void clear_speech_track() { zero_written_rows(speech_track, &speech_rows_end); }

void record_sound_event(int n, int set, int channel, int sound, int interrupt, float volume) {
  // Negative frames would index before the block; they are ignored like those above.
  if (!in_track(n)) return;
  // The field order differs from the parameters: volume comes before interrupt here.
  const SoundEvent e{set, 1, channel, sound, volume, interrupt, n};
  // Any change of frame restarts the list, even a step back. After sounds at frames 5, 6 and 5
  // again, it holds just the last visit's, while row 5 of the track keeps both visits'.
  if (latest_event_count > 0 && latest_events[0].frame != n) latest_event_count = 0;
  if (latest_event_count < SOUND_EVENTS_PER_FRAME) latest_events[latest_event_count++] = e;
  if (!sound_track) return;
  for (SoundEvent &slot : written_row(sound_track, &sound_rows_end, n)) {
    if (slot.used) continue;
    slot = e;
    return;
  }
}

void record_speech(int n) {
  if (!speech_track || !in_track(n)) return;
  for (int f = 0; f < 2; f++) {
    const Emote &emote = players[f].emote;
    // An emote stays set after it begins, so matching its start frame stores it once instead of on
    // each frame it is shown.
    if (emote.text[0] == 0 || emote.frame != n) continue;
    // strncpy fills the rest of the field with zeros, so a shorter text leaves nothing of an
    // earlier one.
    strncpy(written_row(speech_track, &speech_rows_end, n).text[f], emote.text, SPEECH_TEXT_SIZE);
  }
}

void replay_speech(int n) {
  if (!speech_track || !in_track(n)) return;
  for (int f = 0; f < 2; f++) {
    const char *text = speech_track[n].text[f];
    if (text[0] == 0) continue;
    // One byte more than the field, since a full 32-character text is stored without a terminator.
    char bounded[SPEECH_TEXT_SIZE + 1];
    memcpy(bounded, text, SPEECH_TEXT_SIZE);
    bounded[SPEECH_TEXT_SIZE] = 0;
    show_player_emote(f, bounded, 5);
  }
}

// The pointer leads into the track itself, so it must not be kept past free_sound_events. Slots
// whose used is 0 are empty.
const SoundEvent *sound_track_row(int n) {
  return sound_track && in_track(n) ? sound_track[n] : nullptr;
}

const SpeechEntry *speech_track_entry(int n) {
  return speech_track && in_track(n) ? &speech_track[n] : nullptr;
}

int sound_event_count() { return latest_event_count; }

const SoundEvent *sound_event_at(int i) {
  return i >= 0 && i < latest_event_count ? &latest_events[i] : nullptr;
}
