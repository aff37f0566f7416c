#include "audio/sound.h"

#include <SDL_mixer.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/sample_loads.h"
#include "audio/wav_header.h"
#include "options/audio_settings.h"
#include "files/mods_replays.h"
#include "files/replay_tracks.h"
#include "net/downloads.h"
#include "sim/blood.h"
#include "sim/events.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/match_end.h"
#include "sim/records.h"
#include "sim/util.h"

static_assert(MIXER_FORMAT == AUDIO_S16LSB && SDL_AUDIO_BITSIZE(MIXER_FORMAT) == 8 * MIXER_SAMPLE_BYTES);

int audio_unavailable = 0;
int mixer_chunk_samples = MIXER_CHUNK_SAMPLES;
int last_pain_row = -1;
int last_impact_row = 0;
float splash_prev_amount = 0;

namespace {

Mix_Chunk *sound_sets[SOUND_SET_COUNT][SOUND_COUNT];

// The file each loaded sample came from, as the file system names it. Fighters
// mostly use the same default samples: a set that loads a file another set already
// holds, unchanged since, shares that set's chunk instead of decoding it again.
struct SampleFile {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  uint64_t cost;  // what its header said it costs the mixer (WavCost::cost_bytes)
};
SampleFile sample_files[SOUND_SET_COUNT][SOUND_COUNT];

// A player's sample in conversion beside the frames (audio/sample_loads) for a
// slot, which holds the game's own meanwhile: the ticket it comes by (0: none) and
// the file it comes from. Two sets of one folder await the same ticket.
struct AwaitedSample {
  SampleTicket ticket;
  SampleFile file;
};
AwaitedSample awaited[SOUND_SET_COUNT][SOUND_COUNT];

// Why a sample may not reach the mixer: no WAV file in an encoding it decodes (or
// a header that lies), past what a sound may cost, past what is left of its set's
// budget. NONE: it may.
enum class Refusal { NONE, NO_SOUND, TOO_LARGE, PAST_THE_SET };

// A player's file a slot refused at its set's last load, and why (file.cost: what
// its header said it costs). Sets load the same folder again and again: the local
// user's interface set and the own fighter's are the one account's folder, a new
// game and a finished download load the fighters' sets again. The same unchanged
// file met again in the row, by any set, is judged by what its header said, unread,
// and its refusal is not said again: each refused file is read and said once while
// a slot keeps its refusal, as each taken one is converted once while a slot holds
// it.
struct RefusedSample {
  SampleFile file;
  Refusal why = Refusal::NONE;
};
RefusedSample refused[SOUND_SET_COUNT][SOUND_COUNT];

// Chunks let go of while a channel still played them: freeing one would halt it
// (the mixer stops every channel that plays a chunk it frees), so each is freed
// once no channel plays it. A channel plays one chunk at a time, so at most one a
// channel is kept.
Mix_Chunk *retired[SOUND_CHANNEL_COUNT];

SoundPlayRecord play_log[SOUND_PLAY_LOG_SIZE];
int play_log_next;   // slot written next
int play_log_count;  // entries held

constexpr const char *DEFAULT_SOUND_FOLDER = "data/sounds";
constexpr const char *FEMALE_SOUND_FOLDER = "data/sounds/female";
// Paths are "custom/<name>/<file>" at most; a name that does not fit loads nothing.
constexpr int SOUND_PATH_SIZE = 320;
// A refusal's words, its figures included.
constexpr size_t SOUND_REFUSAL_SIZE = 192;

// Ghost records carry fighter indices 2 and 3, mods reach rows past the table and
// scripts pass any channel: an address outside the sets, rows and channels the
// mixer has is refused before anything is read or recorded.
bool is_sound_address(int set, int channel, int sound) {
  return set >= 0 && set < SOUND_SET_COUNT && sound >= 0 && sound < SOUND_COUNT && channel >= -1 &&
         channel < SOUND_CHANNEL_COUNT;
}

bool category_enabled(int sound) {
  const int category = sound_table[sound].category;
  return sound_category_table[category].enabled != 0;
}

void log_play(int set, int channel, int sound, int loops, int volume, int played_on) {
  play_log[play_log_next] = SoundPlayRecord{set, channel, sound, loops, volume, played_on};
  play_log_next = (play_log_next + 1) % SOUND_PLAY_LOG_SIZE;
  if (play_log_count < SOUND_PLAY_LOG_SIZE) play_log_count++;
}

int current_frame() { return get_game_state()->match_frame; }

// The first row whose threshold the value strictly exceeds; null when none does.
const SoundThreshold *first_exceeded(const SoundThreshold *table, float value) {
  for (const SoundThreshold *row = table; row->sound != -1; row++) {
    if (value > row->threshold) return row;
  }
  return nullptr;
}

double body_speed(dBodyID body) {
  if (!body) return 0;
  const dReal *v = dBodyGetLinearVel(body);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Feet first, then hands: the order of swoosh_sum.
constexpr int SWOOSH_BODIES[4] = {BODY_L_FOOT, BODY_R_FOOT, BODY_L_HAND, BODY_R_HAND};
constexpr double SWOOSH_WINDOW_SECONDS = 0.018;  // three frames of 0.006 s
constexpr double FOOT_SWOOSH_RATE = 2400;
constexpr double HAND_SWOOSH_RATE = 2000;

constexpr int IMPACT_CHANNEL = 0;
constexpr int HEAD_HIT_CHANNEL = 4;
constexpr int EVENT_CHANNEL = 6;
constexpr int SPLASH_CHANNEL = 6;
constexpr int INTERFACE_CHANNEL = 6;
constexpr int ANNOUNCE_CHANNEL = 7;

bool identify_sample_file(FILE *opened, SampleFile *file) {
  struct stat st;
  if (fstat(fileno(opened), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *file = SampleFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, 0};
  return true;
}

bool same_file(const SampleFile &a, const SampleFile &b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// Whether a set holds the chunk in any row: sets share the chunks of the same file.
bool chunk_held(const Mix_Chunk *chunk) {
  for (int set = 0; set < SOUND_SET_COUNT; set++) {
    for (int row = 0; row < SOUND_COUNT; row++) {
      if (sound_sets[set][row] == chunk) return true;
    }
  }
  return false;
}

bool chunk_playing(const Mix_Chunk *chunk) {
  if (!mixer_is_open()) return false;
  for (int channel = 0; channel < SOUND_CHANNEL_COUNT; channel++) {
    if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk) return true;
  }
  return false;
}

// Frees the retired chunks no channel plays any more.
void free_quiet_retired() {
  for (Mix_Chunk *&chunk : retired) {
    if (chunk && !chunk_playing(chunk)) {
      Mix_FreeChunk(chunk);
      chunk = nullptr;
    }
  }
}

// A chunk no slot holds any more: freed, or retired while a channel plays it.
void let_go(Mix_Chunk *chunk) {
  if (!chunk || chunk_held(chunk)) return;
  if (chunk_playing(chunk)) {
    free_quiet_retired();
    for (Mix_Chunk *&slot : retired) {
      if (!slot) {
        slot = chunk;
        return;
      }
    }
  }
  // No channel plays it; or (never, a channel playing one chunk at a time) every
  // retired one still plays, and the mixer halts this one's channel as it frees it.
  Mix_FreeChunk(chunk);
}

bool ticket_awaited(SampleTicket ticket) {
  for (int set = 0; set < SOUND_SET_COUNT; set++) {
    for (int row = 0; row < SOUND_COUNT; row++) {
      if (awaited[set][row].ticket == ticket) return true;
    }
  }
  return false;
}

// What a slot gets: the chunk it holds now and the file that chunk came from; a
// player's sample it awaits, the chunk holding the game's own meanwhile; and the
// player's file it refused, the chunk holding the game's own in its place.
struct SlotContent {
  Mix_Chunk *chunk = nullptr;
  SampleFile file{};
  AwaitedSample awaited{};
  RefusedSample refused{};
};

// Puts content in a set's row: what the slot held before is let go of unless
// another slot (or the new content) still holds it, and a sample it awaited is
// dropped unless another set awaits it too.
void fill_slot(int set, int row, const SlotContent &content) {
  Mix_Chunk *const old = sound_sets[set][row];
  const SampleTicket was = awaited[set][row].ticket;
  sound_sets[set][row] = content.chunk;
  sample_files[set][row] = content.chunk ? content.file : SampleFile{};
  awaited[set][row] = content.awaited;
  refused[set][row] = content.refused;
  if (old != content.chunk) let_go(old);
  if (was && was != content.awaited.ticket && !ticket_awaited(was)) drop_sample_load(was);
}

// Whether the file opened as file is one a slot of this row already holds, or
// (with awaits) awaits, unchanged since: that chunk or that ticket goes into
// *content.
bool same_file_in_row(int row, const SampleFile &file, bool awaits, SlotContent *content) {
  for (int set = 0; set < SOUND_SET_COUNT; set++) {
    if (sound_sets[set][row] && same_file(sample_files[set][row], file)) {
      content->chunk = sound_sets[set][row];
      content->file = sample_files[set][row];
      return true;
    }
  }
  for (int set = 0; awaits && set < SOUND_SET_COUNT; set++) {
    if (awaited[set][row].ticket && same_file(awaited[set][row].file, file)) {
      content->awaited = awaited[set][row];
      return true;
    }
  }
  return false;
}

// A budget that never runs out: the game's own samples and a download.
constexpr uint64_t WAV_UNBOUNDED = UINT64_MAX;

// Why the file opened as file may not reach the mixer, judged on its header alone,
// with left bytes of its set's budget left (no budget: WAV_UNBOUNDED); NONE when
// it may. What it costs into *cost. The file's position is left anywhere.
Refusal judge_sound_file(FILE *file, uint64_t left, uint64_t *cost) {
  WavCost wav;
  const WavVerdict verdict = read_wav_cost(file, &wav);
  *cost = wav.cost_bytes();
  if (verdict == WavVerdict::TOO_LARGE) return Refusal::TOO_LARGE;
  if (verdict != WavVerdict::PLAYABLE) return Refusal::NO_SOUND;
  return *cost > left ? Refusal::PAST_THE_SET : Refusal::NONE;
}

// A refusal's words after "refused: " (into text, size bytes), with the cost and
// the left bytes of the set's budget it was judged by.
void refusal_words(Refusal why, uint64_t cost, uint64_t left, char *text, size_t size) {
  const auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  switch (why) {
    case Refusal::PAST_THE_SET:
      snprintf(text, size,
               "the fighter's own sounds would pass the %llu bytes a set may take (this one %llu, %llu left)",
               n(WAV_SET_COST_MAX_BYTES), n(cost), n(left));
      break;
    case Refusal::TOO_LARGE:
      snprintf(text, size, "it is a sound too large to play (%llu bytes once loaded for the mixer, past the %llu a sound may take)",
               n(cost), n(WAV_COST_MAX_BYTES));
      break;
    default:
      snprintf(text, size, "%s", "it is no sound the game plays");
      break;
  }
}

// The refusal a slot of the row keeps of the same unchanged file, any set's; why
// NONE when none does.
RefusedSample refusal_in_row(int row, const SampleFile &file) {
  for (int set = 0; set < SOUND_SET_COUNT; set++) {
    const RefusedSample &kept = refused[set][row];
    if (kept.why != Refusal::NONE && same_file(kept.file, file)) return kept;
  }
  return {};
}

// Refuses the sample at path with the mixer's error. A player's (remember: its
// slot's content) is kept there and said on standard error unless a slot of the
// row keeps the same refusal of the same file, which said it; the game's own is
// said each time. A file that is no sound is never said: the mixer refused those
// silently too, and the next folder's sample plays.
void refuse_sample(int row, const char *path, const RefusedSample &refusal, uint64_t left, SlotContent *remember) {
  char words[SOUND_REFUSAL_SIZE];
  refusal_words(refusal.why, refusal.file.cost, left, words, sizeof words);
  const bool said = remember && refusal_in_row(row, refusal.file).why == refusal.why;
  if (refusal.why != Refusal::NO_SOUND && !said) fprintf(stderr, "load_custom_sound: %s refused: %s\n", path, words);
  SDL_SetError("%s refused: %s", path, words);
  if (remember) remember->refused = refusal;
}

// Who reads a sample and how: the game's own are decoded here, on the thread that
// asks (they need no resampling: a whole set costs a few milliseconds); a player's
// are handed to the worker, the game's own holding the slot until the frame that
// takes the player's.
enum class SampleSource { GAME_ITSELF, PLAYERS_FOLDER };

// The sample at path for a row, opened as its source reads it (a player's folder
// through the file policy, so a link out of the game folder is a missing file),
// into *content: a chunk a slot of the row holds of the same unchanged file, or
// one awaited of it; else the file decoded from the descriptor opened here (the
// game's own) or handed to the worker with it (a player's). Nothing, with the
// mixer's error, when it does not load. The mixer decodes and converts a sample
// whole: a file whose header asks more of it than a sound may cost, or than left
// bytes of its set's budget, is refused first, with its line, and never reaches
// it; nor does one that is no WAV file, which the mixer would refuse too (silently,
// as it always was: the next folder's sample takes its place), nor a player's
// that is no regular file (a pipe would hold the worker, and the quit with it). A
// player's refusal is kept in *content, and a file a slot of the row refused
// before is judged again by what its header said then, unread and unsaid.
// What it costs is added to *taken when asked, a chunk of the same file too: two
// fighters of one folder get the same samples whichever loads first.
void load_sample(int row, SampleSource source, const char *path, uint64_t left, uint64_t *taken,
                 SlotContent *content) {
  const bool players = source == SampleSource::PLAYERS_FOLDER;
  FILE *opened = file_policy_fopen(players ? FILE_GUEST_READER : FILE_GAME_ITSELF, path, "rb");
  if (!opened) {
    // The words SDL gives a file that does not open by name.
    SDL_SetError("Couldn't open %s", path);
    return;
  }
  SampleFile file;
  const bool known = identify_sample_file(opened, &file);
  if (!known && players) {
    fclose(opened);
    SDL_SetError("%s is no file", path);
    return;
  }
  SlotContent *const remember = players ? content : nullptr;
  SlotContent same;
  if (known && same_file_in_row(row, file, players, &same)) {
    fclose(opened);
    const SampleFile &held = same.chunk ? same.file : same.awaited.file;
    if (held.cost > left) {
      refuse_sample(row, path, RefusedSample{held, Refusal::PAST_THE_SET}, left, remember);
      return;
    }
    if (taken) *taken += held.cost;
    if (same.chunk) {
      content->chunk = same.chunk;
      content->file = same.file;
    } else {
      content->awaited = same.awaited;
    }
    return;
  }
  const RefusedSample before = remember ? refusal_in_row(row, file) : RefusedSample{};
  Refusal why = before.why;
  if (why == Refusal::NONE) {
    why = judge_sound_file(opened, left, &file.cost);
    if (why == Refusal::NONE && fseeko(opened, 0, SEEK_SET) != 0) {
      fclose(opened);
      SDL_SetError("Couldn't read %s", path);
      return;
    }
  } else {
    // Unread: the file stays at its start. Only the set's budget may have changed.
    file.cost = before.file.cost;
    if (why == Refusal::PAST_THE_SET && file.cost <= left) why = Refusal::NONE;
  }
  if (why != Refusal::NONE) {
    fclose(opened);
    refuse_sample(row, path, RefusedSample{file, why}, left, remember);
    return;
  }
  if (players) {
    content->awaited = AwaitedSample{queue_sample_load(opened), file};
  } else {
    content->chunk = load_sample_chunk(opened);
    if (!content->chunk) return;
    if (known) content->file = file;
  }
  if (taken) *taken += file.cost;
}

}  // namespace

// clang-format off
const SoundThreshold impact_sound_table[] = {
  {17, 50, 1, 1.0f}, {16, 20, 0, 1.0f}, {19, 10, 0, 1.0f}, {18, 5, 0, 0.2f}, {21, 3, 0, 0.2f},
  {20, 2, 0, 0.2f}, {-1, 0, 0, 0},
};
const SoundThreshold pain_sound_table[] = {
  {7, 100000, 0, 1.0f}, {6, 80000, 0, 1.0f}, {5, 50000, 0, 1.0f}, {4, 10000, 0, 1.0f},
  {3, 3200, 0, 0.5f}, {2, 2500, 0, 0.3f}, {1, 1200, 0, 0.3f}, {0, 800, 0, 0.3f}, {-1, 0, 0, 0},
};
const SoundThreshold hit_sound_table[] = {
  {15, 8000, 1, 1.0f}, {14, 4000, 1, 1.0f}, {13, 2000, 0, 1.0f}, {12, 1000, 0, 1.0f},
  {11, 500, 0, 0.5f}, {-1, 0, 0, 0},
};
const SoundThreshold splash_sound_table[] = {
  {48, 2500, 0, 0.5f}, {47, 2000, 0, 0.5f}, {46, 1600, 0, 0.4f}, {45, 1300, 0, 0.3f},
  {44, 1000, 0, 0.2f}, {43, 900, 0, 0.2f}, {42, 800, 0, 0.2f}, {41, 700, 0, 0.2f},
  {40, 600, 0, 0.1f}, {-1, 0, 0, 0},
};
// clang-format on

// ---- switches ----

void mark_audio_unavailable() {
  audio_unavailable = 1;
  sound_enabled = 0;
}

void sound_on() {
  if (!audio_unavailable) sound_enabled = 1;
}

void sound_off() { sound_enabled = 0; }

void (*audio_call_observer)(const AudioCallRecord &call) = nullptr;

namespace {
void observe(AudioCall call, int value = 0, int set = -1, const char *name = nullptr) {
  if (audio_call_observer) audio_call_observer(AudioCallRecord{call, set, value, name});
}
}  // namespace

int mixer_is_open() { return !audio_unavailable && Mix_QuerySpec(nullptr, nullptr, nullptr) != 0; }

void set_effects_volume(int v) {
  observe(AudioCall::EffectsVolume, v);
  if (sound_enabled && mixer_is_open()) Mix_Volume(-1, v);
  effects_volume = v;
}

void set_channel_volume(int channel, int v) {
  if (!sound_enabled || channel < -1 || channel >= SOUND_CHANNEL_COUNT || !mixer_is_open()) return;
  Mix_Volume(channel, v);
}

void set_channel_volume_scaled(int channel, float factor) {
  set_channel_volume(channel, static_cast<int>(static_cast<float>(effects_volume) * factor));
}

// ---- sets ----

int load_custom_sound(int set, const char *name, int voice) {
  observe(AudioCall::LoadSoundSet, voice, set, name);
  // A device that never opened (tests, or a call before the window) would fail
  // every sample with the same message; it loads nothing, like one that failed.
  if (!mixer_is_open()) return 1;
  if (set < 0 || set >= SOUND_SET_COUNT) return 1;
  Mix_ExpireChannel(-1, 0);

  const bool own_folder = name && is_safe_path(name, 0);
  const bool female =
      (own_folder && (strcmp(name, "kelmko") == 0 || strcmp(name, "divir") == 0)) || voice == 1;
  const char *default_folder = female ? FEMALE_SOUND_FOLDER : DEFAULT_SOUND_FOLDER;

  // What the player's own samples have cost the mixer so far: together they stay
  // within WAV_SET_COST_MAX_BYTES, the game's own fill the rest.
  uint64_t own_taken = 0;
  for (int row = 0; row < SOUND_COUNT; row++) {
    const char *file = sound_table[row].file;
    char path[SOUND_PATH_SIZE];
    SlotContent content;
    if (own_folder) {
      const int n = snprintf(path, sizeof path, "custom/%s/%s", name, file);
      if (n > 0 && n < static_cast<int>(sizeof path)) {
        load_sample(row, SampleSource::PLAYERS_FOLDER, path, WAV_SET_COST_MAX_BYTES - own_taken, &own_taken,
                    &content);
      }
    }
    // The game's own sample plays while the player's converts.
    const char *const folders[] = {default_folder, DEFAULT_SOUND_FOLDER};
    for (const char *folder : folders) {
      if (content.chunk) break;
      snprintf(path, sizeof path, "%s/%s", folder, file);
      load_sample(row, SampleSource::GAME_ITSELF, path, WAV_UNBOUNDED, nullptr, &content);
    }
    if (!content.chunk && !content.awaited.ticket) fprintf(stderr, "load_custom_sound: %s %s\n", file, Mix_GetError());
    fill_slot(set, row, content);
  }
  return 0;
}

int load_silent_sound_set(int set) {
  if (!mixer_is_open()) return 1;
  if (set < 0 || set >= SOUND_SET_COUNT) return 1;
  // 10 ms of 16-bit stereo at 44100 Hz; every chunk reads the one buffer, which
  // freeing a quickly loaded chunk leaves alone.
  static Uint8 silence[4 * 441];
  for (int row = 0; row < SOUND_COUNT; row++) {
    SlotContent content;
    content.chunk = Mix_QuickLoad_RAW(silence, sizeof silence);
    fill_slot(set, row, content);
  }
  return 0;
}

void free_sounds() {
  for (int set = 0; set < SOUND_SET_COUNT; set++) {
    for (int row = 0; row < SOUND_COUNT; row++) fill_slot(set, row, SlotContent{});
  }
  // Every channel that still plays one is halted as it is freed.
  for (Mix_Chunk *&chunk : retired) {
    Mix_FreeChunk(chunk);
    chunk = nullptr;
  }
}

void poll_sound_loads() {
  free_quiet_retired();
  for (const SampleLoaded &loaded : take_finished_sample_loads()) {
    bool taken = false;
    for (int set = 0; set < SOUND_SET_COUNT; set++) {
      for (int row = 0; row < SOUND_COUNT; row++) {
        if (awaited[set][row].ticket != loaded.ticket) continue;
        // A sample the mixer did not load leaves the game's own in place, as a
        // broken file always did.
        SlotContent content;
        content.chunk = loaded.chunk ? loaded.chunk : sound_sets[set][row];
        content.file = loaded.chunk ? awaited[set][row].file : sample_files[set][row];
        content.refused = refused[set][row];
        taken = true;
        fill_slot(set, row, content);
      }
    }
    if (!taken && loaded.chunk) Mix_FreeChunk(loaded.chunk);
  }
}

void end_sound_loads() {
  for (auto &set : awaited) {
    for (AwaitedSample &sample : set) sample = AwaitedSample{};
  }
  end_sample_loads();
}

unsigned sound_sample_length(int set, int row) {
  if (!is_sound_address(set, -1, row) || !sound_sets[set][row]) return 0;
  return sound_sets[set][row]->alen;
}

// ---- playing ----

void play_sound_ex(int set, int channel, int sound, int interrupt, int loop, int record,
                   float volume) {
  if (!is_sound_address(set, channel, sound)) return;
  if (record) record_sound_event(current_frame(), set, channel, sound, interrupt, volume);

  const float v = static_cast<float>(effects_volume) * volume;
  const int level = static_cast<int>(v);
  // Recorded above even when the device is closed: the replay keeps what was played.
  if (level <= 0 || !mixer_is_open()) return;
  if (!interrupt && channel != -1 && Mix_Playing(channel)) return;
  Mix_Chunk *chunk = sound_sets[set][sound];
  if (!chunk) return;

  const int loops = loop ? -1 : 0;
  // A specific channel gets its volume before it starts; on "any free channel" the
  // volume goes to the channel the mixer picked, not to every channel at once.
  if (channel != -1) Mix_Volume(channel, level);
  const int played_on = Mix_PlayChannelTimed(channel, chunk, loops, -1);
  if (channel == -1 && played_on >= 0) Mix_Volume(played_on, level);
  log_play(set, channel, sound, loops, level, played_on);
}

void play_sound(int set, int channel, int sound, int interrupt, int record) {
  play_sound_scaled(set, channel, sound, interrupt, 0, record, 1.0f);
}

void play_sound_scaled(int set, int channel, int sound, int interrupt, int loop, int record,
                       float volume) {
  if (!is_sound_address(set, channel, sound)) return;
  if (!sound_enabled || !category_enabled(sound)) return;
  play_sound_ex(set, channel, sound, interrupt, loop, record, volume);
}

int play_threshold_sound(int set, int channel, int last_row, const SoundThreshold *table, int loop,
                         int record, float value) {
  if (!table || value < 1) return -1;
  const SoundThreshold *row = first_exceeded(table, value);
  // Rows are compared as sound_table rows, so the frame-1 resets (impact 0, pain
  // -1) match no row of their tables.
  if (!row || row->sound == last_row) return -1;
  play_sound_scaled(set, channel, row->sound, row->interrupt, loop, record, row->volume);
  return row->sound;
}

// ---- interface and match sounds ----

void play_fight_alert_sound() {
  play_sound(SOUND_SET_INTERFACE, ANNOUNCE_CHANNEL, SOUND_FIGHT_ALERT, 1, 0);
}
void play_ready_sound() { play_sound(SOUND_SET_INTERFACE, ANNOUNCE_CHANNEL, SOUND_READY, 1, 0); }
void play_shout_sound() {
  observe(AudioCall::ShoutSound);
  play_sound(SOUND_SET_INTERFACE, ANNOUNCE_CHANNEL, SOUND_SHOUT, 1, 0);
}
void play_freeze_enter_sound() {
  play_sound(SOUND_SET_INTERFACE, ANNOUNCE_CHANNEL, SOUND_FREEZE_ENTER, 1, 0);
}
void play_freeze_exit_sound() {
  play_sound(SOUND_SET_INTERFACE, ANNOUNCE_CHANNEL, SOUND_FREEZE_EXIT, 1, 0);
}
void play_joint_change_sound() {
  play_sound(SOUND_SET_INTERFACE, INTERFACE_CHANNEL, SOUND_JOINT_CHANGE, 1, 0);
}
void play_joint_hold_sound() {
  play_sound(SOUND_SET_INTERFACE, ANNOUNCE_CHANNEL, SOUND_JOINT_HOLD, 1, 0);
}

void play_menu_click_sound(int menu_shown) {
  if (menu_shown) play_sound(SOUND_SET_INTERFACE, INTERFACE_CHANNEL, SOUND_MENU_CLICK, 1, 0);
}

// The selection of a fighter is an interface click like a joint change: the
// interface set on the click channel, not recorded.
void play_select_player_sound() {
  observe(AudioCall::SelectPlayerSound);
  play_sound(SOUND_SET_INTERFACE, INTERFACE_CHANNEL, SOUND_SELECT_PLAYER, 1, 0);
}

void play_trigger_sound(int n) {
  // Only 1..7 are trigger sounds: a negative n would reach the neck fracture.
  if (n < 1 || SOUND_TRIGGER + n >= SOUND_COUNT) return;
  play_sound(SOUND_SET_INTERFACE, ANNOUNCE_CHANNEL, SOUND_TRIGGER + n, 1, 0);
}

void play_grip_sound(int fighter) {
  if (fighter < 0 || fighter >= MAX_FIGHTERS) return;
  play_sound(fighter, fighter, SOUND_GRIP, 1, 1);
}

void play_kiai_sounds() {
  play_sound(0, 2, SOUND_KIAI, 1, 0);
  const unsigned first = sound_sample_length(0, SOUND_KIAI);
  const unsigned second = sound_sample_length(1, SOUND_KIAI);
  // The same sample twice would only double the one voice.
  if (first && second && first != second) play_sound(1, 3, SOUND_KIAI, 1, 0);
}

namespace {
// The first of fighters 0 and 1 that `list` (the game state's winners or losers:
// a fighter's own index, else -1) names, or -1: only they have sound sets.
int first_listed(const int list[2]) {
  for (int i = 0; i < 2; i++) {
    if (list[i] == i) return i;
  }
  return -1;
}
}  // namespace

void play_match_result_sound() {
  const GameState *gs = get_game_state();
  if (gs->result_type == RESULT_DRAW) {
    play_sound(1, 0, SOUND_DRAW, 1, 1);
    play_sound(0, 1, SOUND_DRAW, 1, 1);
    return;
  }
  const int w = first_listed(gs->winners);
  const int other = w == -1 ? -1 : 1 - w;
  switch (gs->result_type) {
    case RESULT_SCORE:
      if (w != -1) play_sound(w, ANNOUNCE_CHANNEL, SOUND_WIN, 1, 1);
      break;
    case RESULT_DISQUALIFIED: {
      // The disqualified fighter's own sample. A disqualification without a
      // winner (fighters out of the two, or both out together) still has its
      // loser, whose set says it.
      const int out = other != -1 ? other : first_listed(gs->losers);
      if (out != -1) play_sound(out, ANNOUNCE_CHANNEL, SOUND_DQ, 1, 1);
      break;
    }
    case RESULT_TRIGGER:
      if (w == -1) break;
      play_sound(w, ANNOUNCE_CHANNEL, SOUND_TRIGGER, 1, 1);
      play_sound(other, ANNOUNCE_CHANNEL, SOUND_TRIGGER, 1, 1);
      break;
    default:
      break;
  }
}

void play_event_sound(Player *p) {
  if (!p || p->event_count == p->event_played) return;
  int sound = p->event_sound;
  // Only the five dismember samples take turns by frame; other event sounds (the
  // neck fracture) play as they are instead of reaching the rows after them.
  if (sound == SOUND_DISMEMBER1) sound += ((current_frame() % 5) + 5) % 5;
  play_sound(p->fighter_index, EVENT_CHANNEL, sound, 1, 1);
  p->event_played = p->event_count;
}

namespace {
// The break sounds of every fighter in play; the frame's cues play them too.
void play_fighters_event_sounds() {
  const int n = built_fighters();
  for (int i = 0; i < n; i++) play_event_sound(&players[i]);
}
}  // namespace

void play_pending_event_sounds() {
  observe(AudioCall::PendingEventSounds);
  play_fighters_event_sounds();
}

// ---- cues of a simulation frame ----

int check_swoosh_sound(Player *p, int channel) {
  const int f = current_frame();
  if (f % 3 != 0) {
    for (int k = 0; k < 4; k++) p->swoosh_sum[k] += body_speed(p->body[SWOOSH_BODIES[k]]);
    return 0;
  }
  bool foot = false;
  bool hand = false;
  for (int k = 0; k < 4; k++) {
    const double total = p->swoosh_sum[k] + body_speed(p->body[SWOOSH_BODIES[k]]);
    p->swoosh_sum[k] = 0;
    const double rate = (total - p->swoosh_prev[k]) / SWOOSH_WINDOW_SECONDS;
    p->swoosh_prev[k] = total;
    if (k < 2 && rate > FOOT_SWOOSH_RATE) foot = true;
    if (k >= 2 && rate > HAND_SWOOSH_RATE) hand = true;
  }
  if (!foot && !hand) return 0;
  play_sound(p->fighter_index, channel, hand ? SOUND_SWOOSH_HAND : SOUND_SWOOSH_FEET, 1, 1);
  return 1;
}

int check_pain_sound(Player *p, int channel) {
  const int f = current_frame();
  if (f == 1) last_pain_row = -1;
  if (f % 20 != 0) return 0;
  const float diff = p->injury - p->pain_prev_injury;
  const int row =
      play_threshold_sound(p->fighter_index, channel, last_pain_row, pain_sound_table, 0, 1, diff);
  if (row != -1) last_pain_row = row;
  p->pain_prev_injury = p->injury;
  return row != -1;
}

int check_hit_sound(Player *p, int channel) {
  if (current_frame() % 3 != 0) return 0;
  const float diff = p->injury - p->hit_prev_injury;
  p->hit_prev_injury = p->injury;
  if (diff < 1) return 0;
  const SoundThreshold *row = first_exceeded(hit_sound_table, diff);
  if (!row) return 0;
  play_sound_scaled(p->fighter_index, channel, row->sound, row->interrupt, 0, 1, row->volume);
  return 1;
}

int check_impact_sound(Player *p, int channel) {
  const int f = current_frame();
  if (f % 3 != 0 || f % 2 != 0) return 0;
  const float h = 0.5f * (p->impact - p->impact_prev);
  const int row =
      play_threshold_sound(p->fighter_index, channel, last_impact_row, impact_sound_table, 0, 1, h);
  if (row != -1) last_impact_row = row;
  p->impact_prev = p->impact;
  p->impact = 0;
  return row != -1;
}

int check_head_hit_sound(Player *p, int channel) {
  if (current_frame() % 3 != 0) return 0;
  const float d = p->head_hit_sum - p->head_hit_prev;
  p->head_hit_prev = p->head_hit_sum;
  int sound = -1;
  int interrupt = 1;
  if (d > 100) {
    sound = SOUND_HIT_HEAD3;
  } else if (d > 30) {
    sound = SOUND_HIT_HEAD2;
  } else if (d > 5) {
    sound = SOUND_HIT_HEAD1;
    interrupt = 0;
  }
  if (sound == -1) return 0;
  play_sound(p->fighter_index, channel, sound, interrupt, 1);
  return 1;
}

int check_splash_sound(int channel) {
  const int f = current_frame();
  if (f == 1) {
    splash_prev_amount = 0;
    set_blood_amount(0);
    return 0;
  }
  if (f % 4 != 0) return 0;
  const float a = static_cast<float>(get_blood_amount());
  float e = a - splash_prev_amount;
  if (splash_prev_amount == 0 && a > 10) e += 100;
  int played = 0;
  if (e >= 1) {
    const SoundThreshold *row = first_exceeded(splash_sound_table, e);
    if (row) {
      play_sound_scaled(0, channel, row->sound, row->interrupt, 0, 1, row->volume);
      played = 1;
    }
  }
  splash_prev_amount = a;
  set_blood_amount(0);
  return played;
}

void play_impact_sounds() {
  observe(AudioCall::ImpactSounds);
  const GameState *gs = get_game_state();
  if (gs->ghost_mode) return;
  const int f = gs->match_frame;
  if (f == 1) last_impact_row = 0;

  play_fighters_event_sounds();

  const int n = built_fighters();
  for (int i = 0; i < n; i++) {
    Player *p = &players[i];
    const int swoosh = check_swoosh_sound(p, i + 2);
    if (!swoosh) check_pain_sound(p, i + 2);
    const int hit = check_hit_sound(p, i);
    if (!hit) check_impact_sound(p, IMPACT_CHANNEL);
  }

  // Fighter 1 goes first; when its head hit sounds, fighter 0's waits a check.
  const int played = n > 1 ? check_head_hit_sound(&players[1], HEAD_HIT_CHANNEL) : 0;
  if (!played && n > 0) check_head_hit_sound(&players[0], HEAD_HIT_CHANNEL);

  check_splash_sound(SPLASH_CHANNEL);
}

// ---- cached replay playback ----

void play_sound_events(int n) {
  const SoundEvent *row = sound_track_row(n);
  if (!row) return;
  for (int i = 0; i < SOUND_EVENTS_PER_FRAME; i++) {
    const SoundEvent &e = row[i];
    if (e.used) play_sound_scaled(e.set, e.channel, e.sound, e.interrupt, 0, 0, e.volume);
  }
}

// ---- what reached the mixer ----

int sound_play_log_count() { return play_log_count; }

const SoundPlayRecord *sound_play_log_entry(int i) {
  if (i < 0 || i >= play_log_count) return nullptr;
  const int oldest = (play_log_next - play_log_count + SOUND_PLAY_LOG_SIZE) % SOUND_PLAY_LOG_SIZE;
  return &play_log[(oldest + i) % SOUND_PLAY_LOG_SIZE];
}

void sound_play_log_clear() {
  play_log_next = 0;
  play_log_count = 0;
}

const char *downloaded_sound_refusal(const char *path) {
  static char why[SOUND_REFUSAL_SIZE];
  constexpr const char *NO_SOUND = "it is no sound the game plays";
  FILE *file = file_policy_fopen(FILE_GAME_BENEATH, path, "rb");
  if (!file) return NO_SOUND;
  uint64_t cost = 0;
  const Refusal refusal = judge_sound_file(file, WAV_UNBOUNDED, &cost);
  if (refusal != Refusal::NONE) {
    fclose(file);
    refusal_words(refusal, cost, WAV_UNBOUNDED, why, sizeof why);
    return why;
  }
  if (fseeko(file, 0, SEEK_SET) != 0) {
    fclose(file);
    return NO_SOUND;
  }
  // The stream owns the file from here and closes it, loaded or not.
  SDL_RWops *stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    fclose(file);
    return NO_SOUND;
  }
  // SDL's WAV reader, which the mixer reads a RIFF file with, decodes it (within
  // the cost just judged), and the converter the mixer would build to the device
  // must exist; the conversion itself is left to the sample's load, so no download
  // holds the frames converting one. The same with the mixer open or closed.
  SDL_AudioSpec format;
  Uint8 *samples = nullptr;
  Uint32 length = 0;
  const bool loaded = SDL_LoadWAV_RW(stream, 1, &format, &samples, &length) != nullptr;
  SDL_FreeWAV(samples);
  SDL_AudioCVT converter;
  if (!loaded || SDL_BuildAudioCVT(&converter, format.format, format.channels, format.freq, MIXER_FORMAT,
                                   MIXER_CHANNELS, MIXER_RATE) < 0) {
    return NO_SOUND;
  }
  return nullptr;
}

void install_audio_listeners() {
  sim_events.play_trigger_sound = play_trigger_sound;
  sim_events.play_grip_sound = play_grip_sound;
  sim_events.play_shout_sound = play_shout_sound;
  download_checks.sound_refusal = downloaded_sound_refusal;
}
