// The mixer under a test of a library that plays sounds: SDL's audio device opened
// (SDL_AUDIODRIVER=dummy in the suite), sound on at full effects volume with every
// category enabled, the three sets filled with silence (audio's seam), and audio's
// log of what reached the mixer emptied. What a test observes is that log; close()
// gives everything back (call it from TearDown: tests run shuffled).
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_table.h"
#include "support/mixer_chunk.h"
#include "support/wav_bytes.h"
#include "options/audio_settings.h"

struct MixerLog {
  int saved_volume = 128;
  bool open_ = false;

  // Without the fighters' sets only the interface set (2) sounds: a match's
  // impacts then stay out of the log.
  void open(bool fighter_sets = true) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(MIXER_RATE, MIXER_FORMAT, MIXER_CHANNELS, TEST_MIXER_CHUNK_SAMPLES), 0) << Mix_GetError();
    open_ = true;
    saved_volume = effects_volume;
    effects_volume = 128;
    for (SoundCategory &c : sound_category_table) c.enabled = 1;
    sound_on();
    for (int set = fighter_sets ? 0 : 2; set < 3; set++) ASSERT_EQ(load_silent_sound_set(set), 0);
    sound_play_log_clear();
  }

  void close() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    free_sounds();
    sound_off();
    effects_volume = saved_volume;
    sound_play_log_clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
  }

  // Every sample file of the default sound folders ("data/sounds" and its
  // "female" folder, under the working directory: the test's game directory) as a
  // short WAV of silence, so that a set the game loads itself, as a new game does,
  // reaches the mixer as the silent sets do.
  static void write_silent_sample_files() {
    const std::string wav = track_bytes(10, 0.0);  // 10 ms of silence
    for (const char *folder : {"data/sounds", "data/sounds/female"}) {
      std::filesystem::create_directories(folder);
      for (int row = 0; row < SOUND_COUNT; row++) {
        std::ofstream(std::string(folder) + "/" + sound_table[row].file, std::ios::binary) << wav;
      }
    }
  }

  // Effects of set `set` and row `sound` the mixer was handed since open.
  static int count(int set, int sound) {
    int n = 0;
    for (int i = 0; i < sound_play_log_count(); i++) {
      const SoundPlayRecord *r = sound_play_log_entry(i);
      if (r->set == set && r->sound == sound) n++;
    }
    return n;
  }
  // The rows of set `set` in the order they reached the mixer.
  static std::vector<int> rows(int set) {
    std::vector<int> out;
    for (int i = 0; i < sound_play_log_count(); i++) {
      const SoundPlayRecord *r = sound_play_log_entry(i);
      if (r->set == set) out.push_back(r->sound);
    }
    return out;
  }
};
