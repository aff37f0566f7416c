// The fixture of the sound and music tests: a copy of the game directory (with the
// built sound effects), SDL's audio subsystem and the audio device opened by the
// game's own opener (SDL_AUDIODRIVER=dummy; no window: sound never draws), sound
// switched on, a fresh simulation, and the effect log, the replay sound events and
// the cue memory emptied. The mixer's thread is held still (mixer_) from the start:
// whether a channel is still busy, a track still plays or its end was reported is
// what the game's calls left, never how far the thread got; a test that wants it to
// play lets it go (release) and waits for what it does.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "options/audio_settings.h"
#include "app/client_main.h"
#include "audio/music.h"
#include "audio/sample_loads.h"
#include "audio/sound.h"
#include "app/window.h"
#include "files/mods_replays.h"
#include "support/hang_limit.h"
#include "support/test_env.h"
#include "support/wav_bytes.h"
#include "scene/screens.h"
#include "window_test_env.h"

// track_bytes written to path (folders made as needed).
inline void write_track(const std::filesystem::path &path, int ms, double hz) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << track_bytes(ms, hz);
}

// The length in bytes a file decodes to on the open device; 0 when it does not load.
inline unsigned decoded_length(const std::string &path) {
  Mix_Chunk *chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) return 0;
  const unsigned n = chunk->alen;
  Mix_FreeChunk(chunk);
  return n;
}

// The mixer's thread held still: while one of these lives the audio device SDL_mixer
// opened is paused, so that no track or effect moves on, ends or reports its end,
// and what a test reads of the mixer is what the game's calls left. SDL pauses a
// device under the lock its audio thread mixes in: once paused, no mix is under
// way. SDL_mixer keeps its device's id to itself; it is the one device of a test
// process that SDL does not report stopped.
class MixerHold {
 public:
  MixerHold() {
    for (SDL_AudioDeviceID id = 1; id <= 64 && device_ == 0; id++) {
      if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) device_ = id;
    }
    EXPECT_NE(device_, 0u) << "no audio device open";
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
  }
  ~MixerHold() { release(); }
  MixerHold(const MixerHold &) = delete;
  MixerHold &operator=(const MixerHold &) = delete;
  // Lets the mixer's thread go on, and holds it again.
  void release() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }
  void hold() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
  }

 private:
  SDL_AudioDeviceID device_ = 0;
};

// The player's samples loaded so far, in their slots as the next frame puts them:
// waits until the worker has none left queued or in conversion (the hang limit
// only ends a test that hung), then takes them.
inline void take_sound_loads() {
  ASSERT_TRUE(wait_sample_loads(TEST_HANG_SECONDS * 1000));
  poll_sound_loads();
}

// One effect that reached the mixer, without the channel the mixer chose.
struct Played {
  int set;
  int channel;
  int sound;
  int loops;
  int volume;
  bool operator==(const Played &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Played &p) {
  return out << "{set " << p.set << ", channel " << p.channel << ", sound " << p.sound << ", loops "
             << p.loops << ", volume " << p.volume << "}";
}

// One replay sound event.
struct Recorded {
  int frame;
  int set;
  int channel;
  int sound;
  int interrupt;
  float volume;
  bool operator==(const Recorded &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Recorded &r) {
  return out << "{frame " << r.frame << ", set " << r.set << ", channel " << r.channel << ", sound "
             << r.sound << ", interrupt " << r.interrupt << ", volume " << r.volume << "}";
}

inline std::vector<Played> played() {
  std::vector<Played> out;
  for (int i = 0; i < sound_play_log_count(); i++) {
    const SoundPlayRecord *r = sound_play_log_entry(i);
    out.push_back({r->set, r->channel, r->sound, r->loops, r->volume});
  }
  return out;
}

inline std::vector<Recorded> recorded() {
  std::vector<Recorded> out;
  for (int i = 0; i < sound_event_count(); i++) {
    const SoundEvent *e = sound_event_at(i);
    out.push_back({e->frame, e->set, e->channel, e->sound, e->interrupt, e->volume});
  }
  return out;
}

class SoundTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    if (HasFatalFailure()) return;
    reset_simulation();
    audio_unavailable = 0;
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    testing::internal::CaptureStderr();
    open_audio_device();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(audio_device_is_open(), 1) << err;
    mixer_.emplace();
    sound_on();
    effects_volume = 128;
    for (SoundCategory &c : sound_category_table) c.enabled = 1;
    last_pain_row = -1;
    last_impact_row = 0;
    splash_prev_amount = 0;
    music_reset();
    set_current_screen(SCREEN_GAME);
    forget();
  }

  void TearDown() override {
    music_reset();
    free_sounds();
    sound_off();
    effects_volume = 128;
    for (SoundCategory &c : sound_category_table) c.enabled = 1;
    mixer_.reset();
    close_audio_device();
    quit_sdl();
    audio_unavailable = 0;
    GameDirTest::TearDown();
  }

  // Empties the effect log and the replay sound events, and silences every channel.
  void forget() {
    Mix_HaltChannel(-1);
    sound_play_log_clear();
    clear_sound_events();
  }

  // The fighters' sets from the built-in names, the interface set from "kelm".
  void load_sets() {
    ASSERT_EQ(load_custom_sound(0, "kelm", 0), 0);
    ASSERT_EQ(load_custom_sound(1, "ziz", 0), 0);
    ASSERT_EQ(load_custom_sound(2, "kelm", 0), 0);
  }

  std::optional<MixerHold> mixer_;
};
