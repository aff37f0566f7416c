// A player's samples converted beside the frames: the game's own sample holds the
// slot until the frame after the conversion ended, a superseded game's work is
// dropped, the quit ends the work in flight, and what a folder at the bounds
// leaves held is what its headers count. The mixer on SDL's dummy driver, opened
// at the window's rate and format (in the tests' short buffers), in a game folder
// of small samples written here: no built game directory, so that the
// ThreadSanitizer tree runs the same program (tests/tsan).
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/sample_loads.h"
#include "audio/sound.h"
#include "options/audio_settings.h"
#include "support/hang_limit.h"
#include "support/heap_in_use.h"
#include "support/mixer_chunk.h"
#include "support/open_descriptors.h"
#include "support/test_env.h"
#include "support/wav_bytes.h"

namespace {

namespace fs = std::filesystem;

// 8-bit mono at 8 kHz, which the mixer resamples to its 44100 Hz stereo: a
// player's sample of `bytes` frames.
std::string low_rate_sample(uint32_t bytes) { return wav_bytes(pcm(1, 8000, 8, bytes)); }

void write_sample_file(const fs::path &path, const std::string &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class SoundLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    open_mixer();
    // The game's own set: 5 ms of 44100 Hz mono each, nothing to resample.
    for (const SoundRow &row : sound_table) write_sample_file(fs::path("data/sounds") / row.file, track_bytes(5, 440));
    game_length_ = length_of(track_bytes(5, 440));
    effects_volume = 128;
  }

  void TearDown() override {
    free_sounds();
    if (mixer_is_open()) close_mixer();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void open_mixer() {
    ASSERT_EQ(Mix_OpenAudio(MIXER_RATE, MIXER_FORMAT, MIXER_CHANNELS, TEST_MIXER_CHUNK_SAMPLES), 0) << Mix_GetError();
  }
  // The order of the device's closer (app/window): the work first, then the device.
  static void close_mixer() {
    end_sound_loads();
    Mix_CloseAudio();
  }

  // What the mixer makes of the bytes on this thread: what the worker makes of them.
  static unsigned length_of(const std::string &bytes) {
    Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (!chunk) return 0;
    const unsigned n = chunk->alen;
    Mix_FreeChunk(chunk);
    return n;
  }

  // Waits for the event (nothing left queued or in conversion; the hang limit only
  // ends a test that hung) without a frame taking anything.
  static void wait_for_the_worker() { ASSERT_TRUE(wait_sample_loads(TEST_HANG_SECONDS * 1000)); }

  TempGameDir dir_;
  unsigned game_length_ = 0;
};

// The game's own sample plays in the slot while the player's converts, and keeps
// its slot after the conversion ended until a frame takes the player's; then both
// fighters of the folder hold the one chunk converted once, and the game's own,
// still looping on a channel, is not freed under it.
TEST_F(SoundLoadTest, APlayersSampleSwapsInWhenItsConversionEnds) {
  const std::string kiai = low_rate_sample(8000);
  const std::string grip = low_rate_sample(3000);
  write_sample_file("custom/orvan/kiai.wav", kiai);
  write_sample_file("custom/orvan/grip.wav", grip);
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), game_length_);
  play_sound_ex(0, 2, SOUND_KIAI, 1, 1, 0, 1.0f);
  Mix_Chunk *const game_kiai = Mix_GetChunk(2);
  ASSERT_EQ(Mix_Playing(2), 1);
  ASSERT_EQ(load_custom_sound(1, "orvan", 0), 0);

  wait_for_the_worker();
  for (const int set : {0, 1}) {
    EXPECT_EQ(sound_sample_length(set, SOUND_KIAI), game_length_) << set;
    EXPECT_EQ(sound_sample_length(set, SOUND_GRIP), game_length_) << set;
  }

  poll_sound_loads();
  for (const int set : {0, 1}) {
    EXPECT_EQ(sound_sample_length(set, SOUND_KIAI), length_of(kiai)) << set;
    EXPECT_EQ(sound_sample_length(set, SOUND_GRIP), length_of(grip)) << set;
    EXPECT_EQ(sound_sample_length(set, SOUND_WIN), game_length_) << set;
  }
  EXPECT_EQ(sample_loads_held(), 0);
  EXPECT_EQ(Mix_Playing(2), 1);
  EXPECT_EQ(Mix_GetChunk(2), game_kiai);
  play_sound_ex(0, 4, SOUND_KIAI, 1, 0, 0, 1.0f);
  play_sound_ex(1, 5, SOUND_KIAI, 1, 0, 0, 1.0f);
  EXPECT_NE(Mix_GetChunk(4), game_kiai);
  EXPECT_EQ(Mix_GetChunk(4), Mix_GetChunk(5));

  // Once the channel is quiet, the next frame frees the game's own.
  Mix_HaltChannel(-1);
  poll_sound_loads();
  EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), length_of(kiai));
}

// A new game that loads the set again before a frame took the last one's work:
// what the new game loads holds the slot, the result no longer wanted is freed
// (the worker holds nothing), and the same unchanged file is not converted again
// but taken as it finished.
TEST_F(SoundLoadTest, AStaleResultOfASupersededGameIsDropped) {
  const std::string orvan = low_rate_sample(8000);
  const std::string vesk = low_rate_sample(2000);
  write_sample_file("custom/orvan/kiai.wav", orvan);
  write_sample_file("custom/vesk/kiai.wav", vesk);
  struct Case {
    const char *name;  // the new game's folder for set 0
    unsigned kiai;     // its kiai once the frames took everything
  };
  const Case cases[] = {
      {"kelm", game_length_},        // a folder without samples of its own
      {"vesk", length_of(vesk)},     // another player's sample
      {"orvan", length_of(orvan)},   // the same folder, unchanged
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    free_sounds();
    ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
    wait_for_the_worker();
    ASSERT_EQ(load_custom_sound(0, c.name, 0), 0);
    wait_for_the_worker();
    poll_sound_loads();
    EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), c.kiai);
    EXPECT_EQ(sample_loads_held(), 0);
  }

  // Freeing the sets drops the finished result too.
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  wait_for_the_worker();
  free_sounds();
  EXPECT_EQ(sample_loads_held(), 0);
  poll_sound_loads();
  EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), 0u);

  // Superseded at once, whatever the worker has reached: queued, in conversion or
  // finished.
  for (const SoundRow &row : sound_table) write_sample_file(fs::path("custom/orvan") / row.file, vesk);
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  ASSERT_EQ(load_custom_sound(0, "kelm", 0), 0);
  wait_for_the_worker();
  poll_sound_loads();
  for (int row = 0; row < SOUND_COUNT; row++) EXPECT_EQ(sound_sample_length(0, row), game_length_) << row;
  EXPECT_EQ(sample_loads_held(), 0);
}

// The quit while both fighters' samples are still with the worker (no frame has
// taken any): the work ends before the device closes, every file handed over is
// closed and every chunk made freed (the leak check at the process's end sees the
// rest), the slots keep the game's own and no later frame changes them. The next
// start converts again.
TEST_F(SoundLoadTest, TheQuitWithWorkInFlightEndsCleanly) {
  for (int row = 0; row < 12; row++) {
    write_sample_file(fs::path("custom/orvan") / sound_table[row].file, low_rate_sample(6000 + 100 * row));
    write_sample_file(fs::path("custom/vesk") / sound_table[row].file, low_rate_sample(4000 + 100 * row));
  }
  const int descriptors = open_descriptors();
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  ASSERT_EQ(load_custom_sound(1, "vesk", 0), 0);
  EXPECT_GT(sample_loads_held(), 0);

  close_mixer();
  EXPECT_EQ(sample_loads_held(), 0);
  EXPECT_EQ(open_descriptors(), descriptors);
  poll_sound_loads();
  for (const int set : {0, 1}) {
    for (int row = 0; row < SOUND_COUNT; row++) EXPECT_EQ(sound_sample_length(set, row), game_length_) << set << " " << row;
  }
  free_sounds();
  EXPECT_EQ(sound_sample_length(0, 0), 0u);

  open_mixer();
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  wait_for_the_worker();
  poll_sound_loads();
  EXPECT_EQ(sound_sample_length(0, 0), length_of(low_rate_sample(6000)));
}

// The samples of a player's folder at the bounds: four at the most a sample may
// cost, from the rates whose conversion the mixer does in a buffer 4.1, 4.4, 4 and
// 2 times the samples it ends with (8-bit mono at 1 and 8 kHz, 16-bit mono at
// 22050 and 44100 Hz), which fill the set's budget; a fifth at the bound (the
// device's own format) is past it. The heap the sets hold afterwards, in the allocator's own count, is what the
// headers said they cost, whether one set holds them or the account's interface
// set and the fighter's both do, loaded again as a new game loads them. Once the
// sets load other folders, nothing of them stays, nor of a game superseded with
// its work queued, in conversion or finished.
TEST_F(SoundLoadTest, AFolderAtTheSetsBoundHoldsWhatItsHeadersCount) {
  struct AtTheBound {
    unsigned channels;
    unsigned bits;
    uint32_t rate;
  };
  const AtTheBound shapes[] = {{1, 8, 1000}, {1, 8, 8000}, {1, 16, 22050}, {1, 16, MIXER_RATE}, {2, 16, MIXER_RATE}};
  uint64_t figures[std::size(shapes)];
  uint64_t counted = 0;  // the four the set takes
  for (size_t row = 0; row < std::size(shapes); row++) {
    const AtTheBound &at = shapes[row];
    const uint32_t frames = static_cast<uint32_t>(WAV_COST_MAX_BYTES / 4 * at.rate / MIXER_RATE);
    const std::string bytes = wav_bytes(pcm(at.channels, at.rate, at.bits, frames * at.channels * at.bits / 8));
    FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(in, nullptr);
    WavCost cost;
    ASSERT_EQ(read_wav_cost(in, &cost), WavVerdict::PLAYABLE) << row;
    fclose(in);
    figures[row] = cost.cost_bytes();
    EXPECT_GT(figures[row], WAV_COST_MAX_BYTES - 512) << row;
    if (row < 4) counted += figures[row];
    write_sample_file(fs::path("custom/orvan") / sound_table[row].file, bytes);
  }
  ASSERT_LE(counted, WAV_SET_COST_MAX_BYTES);
  // The records of the mixer's chunks, the refusals' texts and a page each chunk's
  // buffer may be rounded to: nothing near a sample's samples.
  constexpr size_t MARGIN = 64 << 10;

  // A running game's state: the worker started, every set the game's own.
  write_sample_file("custom/vesk/kiai.wav", low_rate_sample(2000));
  for (const char *folder : {"vesk", "kelm"}) {
    for (int set = 0; set < SOUND_SET_COUNT; set++) ASSERT_EQ(load_custom_sound(set, folder, 0), 0);
    wait_for_the_worker();
    poll_sound_loads();
  }
  const size_t before = heap_in_use();

  // The account's interface set, then the own fighter's at the game start; then a
  // new game's, and the other fighter's of the same folder.
  for (const int set : {2, 0, 0, 1}) {
    SCOPED_TRACE(set);
    ASSERT_EQ(load_custom_sound(set, "orvan", 0), 0);
    wait_for_the_worker();
    poll_sound_loads();
    const size_t held = heap_in_use() - before;
    EXPECT_LE(held, counted + MARGIN);
    EXPECT_GE(held + MARGIN, counted);
    for (int row = 0; row < 4; row++) {
      EXPECT_LE(sound_sample_length(set, row), figures[row]) << row;
      EXPECT_GE(sound_sample_length(set, row) + 4, figures[row]) << row;
    }
    EXPECT_EQ(sound_sample_length(set, 4), game_length_);
  }

  for (int set = 0; set < SOUND_SET_COUNT; set++) ASSERT_EQ(load_custom_sound(set, "kelm", 0), 0);
  poll_sound_loads();
  EXPECT_LE(heap_in_use(), before + MARGIN);

  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  ASSERT_EQ(load_custom_sound(0, "kelm", 0), 0);
  wait_for_the_worker();
  poll_sound_loads();
  EXPECT_EQ(sample_loads_held(), 0);
  EXPECT_LE(heap_in_use(), before + MARGIN);
}

}  // namespace
