// What a sound costs before the mixer converts it: the WAV header reader's figures
// for every encoding the mixer decodes, the headers it refuses, the figures held
// against what the mixer really makes of the same bytes, and the bounds a player's
// samples meet at a game start, each sample's and its set's together (a download
// meets the first in test_download_checks.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/wav_header.h"
#include "sound_test_env.h"
#include "support/wav_bytes.h"

namespace {

namespace fs = std::filesystem;

WavVerdict cost_of(const std::string &bytes, WavCost *cost) {
  FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  if (!in) return WavVerdict::NOT_A_SOUND;
  const WavVerdict verdict = read_wav_cost(in, cost);
  fclose(in);
  return verdict;
}

WavShape coded(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, unsigned block_align,
              uint32_t data_bytes) {
  WavShape w = pcm(channels, rate, bits, data_bytes);
  w.tag = tag;
  w.block_align = block_align;
  return w;
}

// A chunk of its own name and bytes, padded to an even length.
std::string chunk(const char *id, const std::string &body) {
  std::string c = id;
  for (int i = 0; i < 4; i++) c.push_back(static_cast<char>((body.size() >> (8 * i)) & 0xFF));
  c += body;
  if (body.size() % 2) c.push_back('\0');
  return c;
}

std::string repeated(const std::string &piece, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += piece;
  return out;
}

// Frames at rate become these bytes of the device's stereo at 44100 Hz.
uint64_t at_device(uint64_t frames, uint32_t rate) { return (frames * 44100 + rate - 1) / rate * 4; }

struct Costed {
  const char *name;
  WavShape shape;
  WavVerdict verdict;
  uint64_t decoded;
  uint64_t converted;
};

// The headers of every encoding the mixer decodes, and the bound one frame below,
// at and one frame past it.
std::vector<Costed> costed_cases() {
  constexpr uint32_t BOUND = static_cast<uint32_t>(WAV_COST_MAX_BYTES);
  WavShape extensible = pcm(2, 44100, 16, 4000);
  extensible.tag = 0xFFFE;
  extensible.sub = 1;
  WavShape extensible_float = pcm(1, 22050, 32, 4000);
  extensible_float.tag = 0xFFFE;
  extensible_float.sub = 3;
  WavShape padded = pcm(1, 44100, 16, 200);
  padded.between = chunk("LIST", "kelm ziz.") + chunk("fact", "1234");
  WavShape ima_claims_fewer = coded(0x11, 1, 22050, 4, 512, 1024);
  ima_claims_fewer.samples_per_block = 1000;
  return {
      // grading.wav, the game's longest: 1.4 s of 16-bit mono.
      {"the game's longest sample", pcm(1, 44100, 16, 123480), WavVerdict::PLAYABLE, 123480, 246960},
      {"8 kHz 8-bit mono", pcm(1, 8000, 8, 8000), WavVerdict::PLAYABLE, 8000, 176400},
      {"8 kHz 8-bit mono past the bound", pcm(1, 8000, 8, 100000), WavVerdict::TOO_LARGE, 100000, 2205000},
      {"1 kHz 8-bit mono", pcm(1, 1000, 8, 1000), WavVerdict::PLAYABLE, 1000, 176400},
      {"one frame below the bound", pcm(2, 44100, 16, BOUND - 4), WavVerdict::PLAYABLE, BOUND - 4, BOUND - 4},
      {"at the bound", pcm(2, 44100, 16, BOUND), WavVerdict::PLAYABLE, BOUND, BOUND},
      {"one frame past the bound", pcm(2, 44100, 16, BOUND + 4), WavVerdict::TOO_LARGE, BOUND + 4, BOUND + 4},
      // 96 kHz six channels: few frames at the device, the decoded data the larger.
      {"downsampled, decoded the larger", pcm(6, 96000, 16, 1200000), WavVerdict::PLAYABLE, 1200000, at_device(100000, 96000)},
      {"decoded past the bound", pcm(8, 192000, 32, BOUND + 32), WavVerdict::TOO_LARGE, BOUND + 32, at_device(65537, 192000)},
      {"24-bit widened to 32", pcm(2, 48000, 24, 6000), WavVerdict::PLAYABLE, 8000, at_device(1000, 48000)},
      {"32-bit", pcm(1, 44100, 32, 4000), WavVerdict::PLAYABLE, 4000, 4000},
      {"float", coded(3, 1, 22050, 32, 4, 4000), WavVerdict::PLAYABLE, 4000, 8000},
      {"A-law", coded(6, 1, 8000, 8, 1, 8000), WavVerdict::PLAYABLE, 16000, 176400},
      {"mu-law stereo", coded(7, 2, 44100, 8, 2, 8000), WavVerdict::PLAYABLE, 16000, 16000},
      // 1017 frames a block of 512 bytes; a block cut short counts whole.
      {"IMA ADPCM", coded(0x11, 1, 22050, 4, 512, 1024), WavVerdict::PLAYABLE, 4068, at_device(2034, 22050)},
      {"IMA ADPCM, a block cut short", coded(0x11, 1, 22050, 4, 512, 1000), WavVerdict::PLAYABLE, 4068,
       at_device(2034, 22050)},
      // The most a block holds still counts: an upper bound.
      {"IMA ADPCM claiming fewer a block", ima_claims_fewer, WavVerdict::PLAYABLE, 4068, at_device(2034, 22050)},
      // 1012 frames a block of 1024 bytes, two channels.
      {"MS ADPCM stereo", coded(2, 2, 44100, 4, 1024, 2048), WavVerdict::PLAYABLE, 8096, 8096},
      {"extensible PCM", extensible, WavVerdict::PLAYABLE, 4000, 4000},
      {"extensible float", extensible_float, WavVerdict::PLAYABLE, 4000, 8000},
      {"chunks before the data, an odd one padded", padded, WavVerdict::PLAYABLE, 200, 400},
  };
}

}  // namespace

TEST(WavCost, TheHeaderGivesWhatTheMixerWillHold) {
  for (const Costed &c : costed_cases()) {
    SCOPED_TRACE(c.name);
    WavCost cost;
    EXPECT_EQ(cost_of(wav_bytes(c.shape), &cost), c.verdict);
    EXPECT_EQ(cost.decoded_bytes, c.decoded);
    EXPECT_EQ(cost.converted_bytes, c.converted);
  }
}

// What is no sound the mixer should see: other formats the mixer would decode
// whole (an Ogg stream, an MP3 in a WAV), encodings it does not take, and headers
// that lie about their own bytes.
TEST(WavCost, OtherFormatsAndLyingHeadersAreNoSound) {
  const std::string fmt16 = wav_bytes(pcm(1, 44100, 16, 0)).substr(12, 24);
  WavShape no_fmt = pcm(1, 44100, 16, 100);
  no_fmt.fmt_chunk = false;
  WavShape fmt_after_data = no_fmt;
  WavShape data_past_end = pcm(1, 44100, 16, 100);
  data_past_end.claimed = 102;
  WavShape chunk_past_end = pcm(1, 44100, 16, 0);
  chunk_past_end.between = std::string("LIST\xff\xff\x00\x00", 8);
  WavShape short_fmt = no_fmt;
  short_fmt.between = chunk("fmt ", fmt16.substr(8, 14));
  WavShape other_guid = pcm(2, 44100, 16, 100);
  other_guid.tag = 0xFFFE;
  other_guid.sub = 1;
  WavShape ima3 = coded(0x11, 1, 22050, 3, 256, 512);
  WavShape ima_claims_more = coded(0x11, 1, 22050, 4, 512, 1024);
  ima_claims_more.samples_per_block = 1018;
  WavShape ms_claims_more = coded(2, 2, 44100, 4, 1024, 2048);
  ms_claims_more.samples_per_block = 1013;
  WavShape ms_small_block = coded(2, 2, 44100, 4, 13, 26);
  const std::string list = chunk("LIST", "kelm");
  WavShape chunks_at_limit = pcm(1, 44100, 16, 10);
  chunks_at_limit.between = repeated(list, WAV_CHUNKS_MAX - 2);
  WavShape chunks_past_limit = chunks_at_limit;
  chunks_past_limit.between += list;
  struct Case {
    const char *name;
    std::string bytes;
    WavVerdict verdict;
  };
  std::string wrong_guid = wav_bytes(other_guid);
  constexpr size_t FMT_BODY = 20;  // "RIFF", its length, "WAVE", "fmt ", its length
  wrong_guid[FMT_BODY + 24 + 15] = 0x72;  // the GUID's last byte
  const std::string data_then_fmt = wav_bytes(fmt_after_data) + chunk("fmt ", fmt16.substr(8));
  const Case cases[] = {
      {"the limit of chunks", wav_bytes(chunks_at_limit), WavVerdict::PLAYABLE},
      {"a chunk past the limit", wav_bytes(chunks_past_limit), WavVerdict::NOT_A_SOUND},
      {"an Ogg stream", "OggS" + std::string(60, '\0'), WavVerdict::NOT_A_SOUND},
      {"a RIFF of another kind", "RIFF\x20\0\0\0AVI " + std::string(40, '\0'), WavVerdict::NOT_A_SOUND},
      {"empty", "", WavVerdict::NOT_A_SOUND},
      {"a header cut short", wav_bytes(pcm(1, 44100, 16, 100)).substr(0, 30), WavVerdict::NOT_A_SOUND},
      {"no fmt chunk", wav_bytes(no_fmt), WavVerdict::NOT_A_SOUND},
      {"the fmt chunk after the data", data_then_fmt, WavVerdict::NOT_A_SOUND},
      {"an fmt chunk of 14 bytes", wav_bytes(short_fmt), WavVerdict::NOT_A_SOUND},
      {"data longer than the file", wav_bytes(data_past_end), WavVerdict::NOT_A_SOUND},
      {"a chunk longer than the file", wav_bytes(chunk_past_end), WavVerdict::NOT_A_SOUND},
      {"a block that is no frame", wav_bytes(coded(1, 1, 44100, 16, 4, 100)), WavVerdict::NOT_A_SOUND},
      {"12-bit", wav_bytes(coded(1, 1, 44100, 12, 2, 100)), WavVerdict::NOT_A_SOUND},
      {"64-bit float", wav_bytes(coded(3, 1, 44100, 64, 8, 800)), WavVerdict::NOT_A_SOUND},
      {"MP3 in a WAV", wav_bytes(coded(0x55, 2, 44100, 0, 1, 800)), WavVerdict::NOT_A_SOUND},
      {"nine channels", wav_bytes(pcm(9, 44100, 16, 180)), WavVerdict::NOT_A_SOUND},
      {"no channel", wav_bytes(coded(1, 0, 44100, 16, 0, 0)), WavVerdict::NOT_A_SOUND},
      {"rate 0", wav_bytes(pcm(1, 0, 16, 100)), WavVerdict::NOT_A_SOUND},
      {"an extensible sub-format of another family", wrong_guid, WavVerdict::NOT_A_SOUND},
      {"3-bit IMA ADPCM", wav_bytes(ima3), WavVerdict::NOT_A_SOUND},
      {"an IMA ADPCM block claiming more than it holds", wav_bytes(ima_claims_more), WavVerdict::NOT_A_SOUND},
      {"an MS ADPCM block claiming more than it holds", wav_bytes(ms_claims_more), WavVerdict::NOT_A_SOUND},
      {"an MS ADPCM block smaller than its headers", wav_bytes(ms_small_block), WavVerdict::NOT_A_SOUND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WavCost cost;
    EXPECT_EQ(cost_of(c.bytes, &cost), c.verdict);
  }
}

// The figures against the mixer itself, on the device the game opens: SDL's WAV
// reader decodes exactly the decoded bytes (at most them for ADPCM, whose last
// block may be short or claim fewer samples), and the mixer's chunk is the
// converted bytes, or a frame fewer where its resampler rounds down. The refused
// ADPCM claims the mixer's reader refuses too.
TEST_F(SoundTest, TheHeadersFiguresAreWhatTheMixerMakes) {
  for (const Costed &c : costed_cases()) {
    if (c.verdict != WavVerdict::PLAYABLE) continue;
    SCOPED_TRACE(c.name);
    const std::string bytes = wav_bytes(c.shape);
    SDL_AudioSpec format;
    Uint8 *samples = nullptr;
    Uint32 length = 0;
    ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &format, &samples,
                             &length),
              nullptr)
        << SDL_GetError();
    SDL_FreeWAV(samples);
    const bool adpcm = c.shape.tag == 2 || c.shape.tag == 0x11;
    if (adpcm) {
      EXPECT_LE(length, c.decoded);
    } else {
      EXPECT_EQ(length, c.decoded);
    }
    Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    EXPECT_LE(chunk->alen, c.converted);
    if (!adpcm) EXPECT_GE(chunk->alen + 4u, c.converted);
    Mix_FreeChunk(chunk);
  }
  WavShape ima_claims_more = coded(0x11, 1, 22050, 4, 512, 1024);
  ima_claims_more.samples_per_block = 1018;
  const std::string lying = wav_bytes(ima_claims_more);
  EXPECT_EQ(Mix_LoadWAV_RW(SDL_RWFromConstMem(lying.data(), static_cast<int>(lying.size())), 1), nullptr);
}

// A player's sample past the bound is refused at a game start with its line and
// the game's own plays in its place; one within it plays as the player's, and one
// whose header lies falls back to the game's as a broken file always did.
TEST_F(SoundTest, APlayersSamplePastTheBoundIsRefusedWithItsLine) {
  fs::create_directories("custom/orvan");
  std::ofstream("custom/orvan/pain1.wav", std::ios::binary) << wav_bytes(pcm(1, 8000, 8, 100000));
  std::ofstream("custom/orvan/pain2.wav", std::ios::binary) << wav_bytes(pcm(1, 8000, 8, 95000));
  WavShape lying = pcm(1, 44100, 16, 100);
  lying.claimed = 8000000;
  std::ofstream("custom/orvan/pain3.wav", std::ios::binary) << wav_bytes(lying);
  testing::internal::CaptureStderr();
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  take_sound_loads();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "load_custom_sound: custom/orvan/pain1.wav refused: it is a sound too large to play (2205000 bytes once "
            "loaded for the mixer, past the 2097152 a sound may take)\n");
  EXPECT_EQ(sound_sample_length(0, 0), decoded_length("data/sounds/pain1.wav"));
  EXPECT_LE(sound_sample_length(0, 1), at_device(95000, 8000));
  EXPECT_GE(sound_sample_length(0, 1) + 4, at_device(95000, 8000));
  EXPECT_EQ(sound_sample_length(0, 2), decoded_length("data/sounds/pain3.wav"));
}

// A player's own samples together stay within what a set may take: four of 2 MB
// fit the 8 MiB, the fifth would pass it and is refused with its line, the game's
// own playing in its place; a smaller one after it still fits what is left, one
// frame more does not. The other fighter of the same folder gets the same samples,
// though it shares the chunks the first converted, and the refusals were said.
TEST_F(SoundTest, APlayersSamplesTogetherStayWithinWhatASetMayTake) {
  fs::create_directories("custom/orvan");
  const std::string two_mb = wav_bytes(pcm(2, 44100, 16, 2000000));
  for (const char *file : {"pain1.wav", "pain2.wav", "pain3.wav", "pain4.wav", "pain5.wav"}) {
    std::ofstream(std::string("custom/orvan/") + file, std::ios::binary) << two_mb;
  }
  std::ofstream("custom/orvan/pain6.wav", std::ios::binary) << wav_bytes(pcm(2, 44100, 16, 388608));
  std::ofstream("custom/orvan/pain7.wav", std::ios::binary) << wav_bytes(pcm(2, 44100, 16, 4));
  for (const int set : {0, 1}) {
    SCOPED_TRACE(set);
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_custom_sound(set, "orvan", 0), 0);
    take_sound_loads();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              set == 1 ? ""
                       : "load_custom_sound: custom/orvan/pain5.wav refused: the fighter's own sounds would pass the "
                         "8388608 bytes a set may take (this one 2000000, 388608 left)\n"
                         "load_custom_sound: custom/orvan/pain7.wav refused: the fighter's own sounds would pass the "
                         "8388608 bytes a set may take (this one 4, 0 left)\n");
    for (int row = 0; row < 4; row++) EXPECT_EQ(sound_sample_length(set, row), 2000000u) << row;
    EXPECT_EQ(sound_sample_length(set, 4), decoded_length("data/sounds/pain5.wav"));
    EXPECT_EQ(sound_sample_length(set, 5), 388608u);
    EXPECT_EQ(sound_sample_length(set, 6), decoded_length("data/sounds/pain7.wav"));
  }
}

// A folder is read and its refusals said once while a slot keeps them, however
// often its sets load it: the local user's interface set and the own fighter's are
// the one account's folder, and a new game or a finished download loads the
// fighters' sets again. A file changed since is read again: one that now fits is
// taken, one refused anew is said. Once no slot keeps a refusal, the folder's next
// load says it again.
TEST_F(SoundTest, AFoldersRefusalsAreSaidOnceWhileTheSetsKeepThem) {
  fs::create_directories("custom/orvan");
  const std::string two_mb = wav_bytes(pcm(2, 44100, 16, 2000000));
  const std::string too_large = wav_bytes(pcm(1, 8000, 8, 100000));
  for (const char *file : {"pain1.wav", "pain2.wav", "pain3.wav", "pain4.wav", "pain5.wav"}) {
    std::ofstream(std::string("custom/orvan/") + file, std::ios::binary) << two_mb;
  }
  std::ofstream("custom/orvan/pain6.wav", std::ios::binary) << too_large;
  WavShape lying = pcm(1, 44100, 16, 100);
  lying.claimed = 8000000;
  std::ofstream("custom/orvan/pain7.wav", std::ios::binary) << wav_bytes(lying);
  const std::string pain5_past = "load_custom_sound: custom/orvan/pain5.wav refused: the fighter's own sounds "
                                 "would pass the 8388608 bytes a set may take (this one 2000000, 388608 left)\n";
  const std::string pain6_large = "load_custom_sound: custom/orvan/pain6.wav refused: it is a sound too large to "
                                  "play (2205000 bytes once loaded for the mixer, past the 2097152 a sound may take)\n";
  auto load = [](std::initializer_list<int> sets, const char *folder) {
    testing::internal::CaptureStderr();
    for (const int set : sets) EXPECT_EQ(load_custom_sound(set, folder, 0), 0);
    take_sound_loads();
    return testing::internal::GetCapturedStderr();
  };

  EXPECT_EQ(load({2, 0, 0, 1, 2}, "orvan"), pain5_past + pain6_large);
  for (int set = 0; set < SOUND_SET_COUNT; set++) {
    EXPECT_EQ(sound_sample_length(set, 3), 2000000u) << set;
    EXPECT_EQ(sound_sample_length(set, 4), decoded_length("data/sounds/pain5.wav")) << set;
    EXPECT_EQ(sound_sample_length(set, 5), decoded_length("data/sounds/pain6.wav")) << set;
  }

  std::ofstream("custom/orvan/pain5.wav", std::ios::binary) << wav_bytes(pcm(2, 44100, 16, 388608));
  std::ofstream("custom/orvan/pain6.wav", std::ios::binary) << wav_bytes(pcm(1, 8000, 8, 96000));
  const std::string pain6_changed = "load_custom_sound: custom/orvan/pain6.wav refused: it is a sound too large to "
                                    "play (2116800 bytes once loaded for the mixer, past the 2097152 a sound may "
                                    "take)\n";
  EXPECT_EQ(load({0, 2}, "orvan"), pain6_changed);
  EXPECT_EQ(sound_sample_length(0, 4), 388608u);
  EXPECT_EQ(sound_sample_length(2, 4), 388608u);

  EXPECT_EQ(load({0, 1, 2}, "kelm"), "");
  EXPECT_EQ(load({0}, "orvan"), pain6_changed);
}

// Every sample the game ships passes, in both folders.
TEST_F(SoundTest, TheGamesOwnSamplesAreWithinTheBound) {
  for (const char *folder : {"data/sounds", "data/sounds/female"}) {
    for (const SoundRow &row : sound_table) {
      const std::string path = std::string(folder) + "/" + row.file;
      FILE *in = fopen(path.c_str(), "rb");
      ASSERT_NE(in, nullptr) << path;
      WavCost cost;
      EXPECT_EQ(read_wav_cost(in, &cost), WavVerdict::PLAYABLE) << path;
      fclose(in);
      EXPECT_EQ(cost.converted_bytes, decoded_length(path)) << path;
    }
  }
}
