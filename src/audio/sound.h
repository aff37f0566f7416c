// Sound effects through the mixer: three sets of the 68 samples of sound_table (0
// and 1 the fighters', 2 the local user's interface set), the players, the
// interface and match sounds, and the cues every simulation frame draws from the
// fighters' impacts, hits, injuries, limb speeds, breaks and the spilt blood. An
// effect is addressed as (set, channel, row); effects flagged for recording become
// sound events of the replay. Main thread only (a player's samples are converted
// on a worker of their own, audio/sample_loads.h).
#pragma once

#include "audio/sound_table.h"
#include "audio/wav_header.h"

struct Player;

// The mixer's default channel count, which is all the game uses: 0 and 1 per
// fighter, 2 and 3 per fighter (kiai, swoosh, pain), 4 head hits, 6 and 7 the
// interface and match sounds. -1 asks the mixer for any free channel.
constexpr int SOUND_CHANNEL_COUNT = 8;
// The device's sample format as SDL names it, AUDIO_S16LSB: MIXER_SAMPLE_BYTES at
// MIXER_RATE and MIXER_CHANNELS (audio/wav_header.h), as the window opens it.
constexpr unsigned short MIXER_FORMAT = 0x8010;
// The samples of each buffer the mixer fills: 8192, 186 ms at MIXER_RATE. SDL's
// thread plays one buffer a period and, when the device closes, waits out two
// periods more for the sound to drain, whatever the driver (its dummy device too).
// The window opens the device with mixer_chunk_samples, which the game never
// changes; a test program that opens and closes the device for each of its games
// asks for short buffers there, and each close then takes milliseconds.
constexpr int MIXER_CHUNK_SAMPLES = 8192;
extern int mixer_chunk_samples;

// ---- switches ----

// 1 once opening the audio device failed; final for the run.
extern int audio_unavailable;
// Marks the device unavailable and switches sound off for good.
void mark_audio_unavailable();
// 1 while the mixer's device is open (the window opened it, or a test did). Sound
// can be on while it is closed (before a window opens the device, after one closed
// it): every call into the mixer asks this first, since the mixer's channels do not
// exist then.
int mixer_is_open();
// Switches sound on, unless the device is unavailable.
void sound_on();
void sound_off();
// Stores the effects volume and, while sound is on, sets every channel to it.
void set_effects_volume(int v);
// Every channel's volume := v while sound is on (v 0..128).
void set_channel_volume(int channel, int v);
// The channel's volume := effects_volume x factor while sound is on.
void set_channel_volume_scaled(int channel, float factor);

// ---- sets ----

// Loads all 68 samples of set 0..2: each from "custom/<name>/<file>", else from the
// default folder ("data/sounds/female" for the names "kelmko" and "divir" or voice
// 1, else "data/sounds"), else from "data/sounds"; a sample found nowhere is named
// on stderr and its slot stays empty. A sample of the player's folder comes beside
// the frames (poll_sound_loads), the default one playing in its slot until then;
// what an earlier load of the set still awaited is dropped, unless it is the same
// unchanged file. A player's sample refused by its header (past what a sound, or
// what is left of the set's budget, may cost) is said on standard error once
// while a slot keeps that refusal: the same unchanged file loaded again, by any
// set, is judged by what its header said, unread and unsaid. A set belongs to its
// index, not to a fighter record: fighters released and built again with the
// world (a mod loaded, a script's rebuild) keep their sets and what these await,
// as they kept the chunks; the set's next load (a new game, a player loaded by
// name, the log-in's set again) or free_sounds is what lets go of a fighter's
// samples. A name that is not a safe folder name counts as a folder without
// samples; the player's folder is read through the file policy, so a sample there
// that leads out of the game folder is a missing one.
// Returns 1 (nothing loaded) when the device is unavailable or not open or the set
// is out of range, else 0.
int load_custom_sound(int set, const char *name, int voice);
// Every row of set 0..2 a short sample of silence, each its own chunk, so that what
// the game asks of the mixer reaches it (and its log) without the sample files:
// the seam of the tests of the libraries that play sounds. Returns 1 (nothing
// loaded) when the device is not open or the set is out of range, else 0.
int load_silent_sound_set(int set);
// Frees every loaded sample of the three sets, and drops the player's samples
// still awaited.
void free_sounds();
// A player's own samples are decoded and converted beside the frames (the worker
// of audio/sample_loads.h): load_custom_sound puts the game's own in their slots
// and the player's replace them as the frames take them. Takes the samples whose
// conversion ended into every slot that awaits them, and frees the chunks let go
// of once no channel plays them; once a frame.
void poll_sound_loads();
// Ends the conversions before the device closes (the quit's first step, by the
// device's closer): what is queued is dropped, the sample in conversion waited
// for and freed; the slots keep the game's own.
void end_sound_loads();
// Length in bytes of a loaded sample, 0 for an empty slot or an address out of range.
unsigned sound_sample_length(int set, int row);

// ---- playing ----

// The one player. With record set the effect first becomes a replay sound event
// (even when it is then not heard). The volume is effects_volume x volume; 0 plays
// nothing, as does interrupt 0 on a busy channel and an empty slot. An address
// outside set 0..2, row 0..67 or channel -1..7 neither plays nor records.
void play_sound_ex(int set, int channel, int sound, int interrupt, int loop, int record,
                   float volume);
// play_sound_ex at full volume without loop, while sound is on and the row's
// category is enabled.
void play_sound(int set, int channel, int sound, int interrupt, int record);
inline void play_sound_copy(int set, int channel, int sound, int interrupt, int record) {
  play_sound(set, channel, sound, interrupt, record);
}
// play_sound_ex with every argument, while sound is on and the category is enabled.
void play_sound_scaled(int set, int channel, int sound, int interrupt, int loop, int record,
                       float volume);

// A row of a cue table: the sound_table row that plays once the measured value
// exceeds the threshold; tables run strongest first and end with sound -1.
struct SoundThreshold {
  int sound;
  float threshold;
  int interrupt;
  float volume;
};

extern const SoundThreshold impact_sound_table[];
extern const SoundThreshold pain_sound_table[];
extern const SoundThreshold hit_sound_table[];
extern const SoundThreshold splash_sound_table[];

// Plays the sound of the first row whose threshold the value exceeds, unless that
// sound is last_row. Returns the sound_table row played, or -1 (a value below 1,
// no row exceeded, or the same sound as last time).
int play_threshold_sound(int set, int channel, int last_row, const SoundThreshold *table, int loop,
                         int record, float value);

// ---- interface and match sounds ----

void play_fight_alert_sound();
void play_ready_sound();
void play_shout_sound();
void play_freeze_enter_sound();
void play_freeze_exit_sound();
void play_joint_change_sound();
void play_joint_hold_sound();
// Only while a menu screen (the main menu or the replays) is shown, which the
// caller says: the screens live above the mixer.
void play_menu_click_sound(int menu_shown);
void play_select_player_sound();
// Trigger sound n of the interface set; nothing outside 1..7.
void play_trigger_sound(int n);
// The grip sound of fighter 0 or 1, on its own set and channel, recorded.
void play_grip_sound(int fighter);
// The simulation step's sounds (sim_events: a trigger, a grip, a replayed shout),
// and the downloads' sound check (download_checks.sound_refusal), installed at
// start-up.
void install_audio_listeners();
// Why the file at path, beneath the game folder, may not be a sound the game plays,
// in the words of the download's refusal after "refused: " ("it is no sound the
// game plays", or "it is a sound too large to play (...)" for one whose header
// asks more than WAV_COST_MAX_BYTES of the mixer); null when it may. Its header is
// judged first (read_wav_cost), then what passes is decoded by SDL's WAV reader, as
// the mixer decodes it, and must have a converter to the device; nothing is
// converted. What a downloaded .wav must be before it replaces one. The text lives
// until the next call.
const char *downloaded_sound_refusal(const char *path);
// Fighter 0's kiai, then fighter 1's when both are loaded and differ in length.
void play_kiai_sounds();
// The sound of the game state's match result from the fighters' own sets (their
// customisations' samples, else the game's), recorded into the replay: a win the
// winner's on channel 7, a draw both fighters' on channels 0 and 1, a
// disqualification the disqualified fighter's, a trigger the winner's and then the
// other's.
void play_match_result_sound();
// The break sound of a fighter whose break count moved since its sound last played.
void play_event_sound(Player *player);
void play_pending_event_sounds();

// ---- cues of a simulation frame ----

// Cue memory: the sound_table rows played last by the pain and impact cues (shared
// by both fighters) and the blood amount of the last splash check.
extern int last_pain_row;
extern int last_impact_row;
extern float splash_prev_amount;

// Every cue of the current frame of the game state; nothing during a ghost preview.
void play_impact_sounds();
// The single checks; each returns 1 when it chose a sound to play, else 0.
int check_swoosh_sound(Player *player, int channel);
int check_pain_sound(Player *player, int channel);
int check_hit_sound(Player *player, int channel);
int check_impact_sound(Player *player, int channel);
int check_head_hit_sound(Player *player, int channel);
int check_splash_sound(int channel);

// ---- cached replay playback ----

// Plays frame n's recorded sounds (files/replay_tracks) in recording order, not
// recording them again; nothing outside the track or while it is not allocated.
void play_sound_events(int n);

// ---- what reached the mixer ----

// What the libraries above ask of the audio library, as a test observes it: the
// observer (null in the game) is called first thing in each of these calls, so a
// test sees the game's state at the moment the sound is asked for, with or without
// an open mixer.
enum class AudioCall { SelectPlayerSound, PendingEventSounds, ImpactSounds, EffectsVolume, LoadSoundSet, ShoutSound };
struct AudioCallRecord {
  AudioCall call;
  int set;           // LoadSoundSet: the set; else -1
  int value;         // EffectsVolume: the volume; LoadSoundSet: the voice; else 0
  const char *name;  // LoadSoundSet: the player folder; else null
};
extern void (*audio_call_observer)(const AudioCallRecord &call);

// The last SOUND_PLAY_LOG_SIZE effects handed to the mixer, for tests and the
// debug console: what was asked and the channel the mixer chose (-1: refused).
struct SoundPlayRecord {
  int set;
  int channel;
  int sound;
  int loops;
  int volume;
  int played_on;
};

constexpr int SOUND_PLAY_LOG_SIZE = 128;

// Entries held (at most SOUND_PLAY_LOG_SIZE); entry 0 is the oldest held.
int sound_play_log_count();
const SoundPlayRecord *sound_play_log_entry(int i);
void sound_play_log_clear();
