#include "audio/wav_header.h"

#include <sys/types.h>

#include <cstring>

namespace {

// The format tags the mixer's WAV reader decodes.
constexpr unsigned WAV_PCM = 0x0001;
constexpr unsigned WAV_MS_ADPCM = 0x0002;
constexpr unsigned WAV_FLOAT = 0x0003;
constexpr unsigned WAV_ALAW = 0x0006;
constexpr unsigned WAV_MULAW = 0x0007;
constexpr unsigned WAV_IMA_ADPCM = 0x0011;
constexpr unsigned WAV_EXTENSIBLE = 0xFFFE;

// An extensible file names its encoding by a GUID: the tag in its first two bytes,
// then these fourteen.
constexpr unsigned char SUBFORMAT_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr int MAX_CHANNELS = 8;  // the most the mixer's converter takes
constexpr size_t FMT_READ = 40;  // the fmt chunk of an extensible file, the longest read

uint32_t le32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
unsigned le16(const unsigned char *p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

bool read_at(FILE *file, uint64_t at, void *out, size_t n) {
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && fread(out, 1, n, file) == n;
}

// The fmt chunk as the data's cost needs it.
struct Format {
  unsigned encoding;
  unsigned channels;
  uint32_t rate;
  unsigned block_align;
  unsigned bits;
  unsigned samples_per_block;  // ADPCM: as the header gives it (0: not given)
};

// fmt's bytes (size of them read, at least 16) into format; false when they are no
// format the mixer decodes.
bool read_format(const unsigned char *b, size_t size, Format *format) {
  format->encoding = le16(b);
  format->channels = le16(b + 2);
  format->rate = le32(b + 4);
  format->block_align = le16(b + 12);
  format->bits = le16(b + 14);
  format->samples_per_block = size >= 20 ? le16(b + 18) : 0;
  if (format->encoding == WAV_EXTENSIBLE) {
    if (size < FMT_READ || le16(b + 16) < 22 || memcmp(b + 26, SUBFORMAT_TAIL, sizeof SUBFORMAT_TAIL) != 0) {
      return false;
    }
    format->encoding = le16(b + 24);
  }
  return format->channels >= 1 && format->channels <= MAX_CHANNELS && format->rate >= 1 &&
         format->block_align >= 1;
}

// Frames, and the bytes a decoded sample takes, of data_bytes of the format's data;
// false for an encoding the mixer does not decode or a block size that does not fit
// it.
bool frames_of(const Format &f, uint64_t data_bytes, uint64_t *frames, unsigned *sample_bytes) {
  const unsigned ch = f.channels;
  switch (f.encoding) {
    case WAV_PCM:
      if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
      if (f.block_align != ch * f.bits / 8) return false;
      *sample_bytes = f.bits == 24 ? 4 : f.bits / 8;  // 24-bit samples are widened to 32
      *frames = data_bytes / f.block_align;
      return true;
    case WAV_FLOAT:
      if (f.bits != 32 || f.block_align != ch * 4) return false;
      *sample_bytes = 4;
      *frames = data_bytes / f.block_align;
      return true;
    case WAV_ALAW:
    case WAV_MULAW:
      if (f.bits != 8 || f.block_align != ch) return false;
      *sample_bytes = 2;
      *frames = data_bytes / f.block_align;
      return true;
    case WAV_MS_ADPCM:
    case WAV_IMA_ADPCM: {
      // A block: a header per channel (7 bytes with two whole samples, or 4 with
      // one), then 4-bit samples. A last block cut short decodes what it holds, so
      // every block started counts whole. A header that claims more samples a block
      // than its bytes hold lies (the mixer's reader refuses it too); one that
      // claims fewer decodes fewer.
      const unsigned header = f.encoding == WAV_MS_ADPCM ? 7 : 4;
      const unsigned whole = f.encoding == WAV_MS_ADPCM ? 2 : 1;
      if (f.bits != 4 || f.block_align < header * ch) return false;
      const uint64_t per_block = whole + static_cast<uint64_t>(f.block_align - header * ch) * 2 / ch;
      if (f.samples_per_block > per_block) return false;
      *sample_bytes = 2;
      *frames = (data_bytes + f.block_align - 1) / f.block_align * per_block;
      return true;
    }
    default:
      return false;
  }
}

// The bytes frames at rate become at the mixer's rate, channels and format (the
// resampler may make a frame fewer). frames stay below 2^47 (2^30 blocks of at most
// 2^17 frames), so the product with the mixer's rate fits; what follows saturates.
uint64_t converted_bytes_of(uint64_t frames, uint32_t rate) {
  const uint64_t converted_frames = (frames * MIXER_RATE + rate - 1) / rate;
  constexpr uint64_t frame_bytes = MIXER_CHANNELS * MIXER_SAMPLE_BYTES;
  return converted_frames > UINT64_MAX / frame_bytes ? UINT64_MAX : converted_frames * frame_bytes;
}

}  // namespace

WavVerdict read_wav_cost(FILE *file, WavCost *cost) {
  *cost = WavCost{};
  if (!file || fseeko(file, 0, SEEK_END) != 0) return WavVerdict::NOT_A_SOUND;
  const off_t end = ftello(file);
  if (end < 12) return WavVerdict::NOT_A_SOUND;
  const uint64_t file_bytes = static_cast<uint64_t>(end);
  unsigned char riff[12];
  if (!read_at(file, 0, riff, sizeof riff) || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) {
    return WavVerdict::NOT_A_SOUND;
  }
  Format format{};
  bool have_format = false;
  uint64_t at = 12;
  for (int chunk = 0; chunk < WAV_CHUNKS_MAX; chunk++) {
    unsigned char head[8];
    if (at + 8 > file_bytes || !read_at(file, at, head, sizeof head)) return WavVerdict::NOT_A_SOUND;
    const uint64_t size = le32(head + 4);
    const uint64_t body = at + 8;
    // Every chunk lies whole in the file, the data chunk too: a length that passes
    // the end is a header that lies.
    if (size > file_bytes - body) return WavVerdict::NOT_A_SOUND;
    if (memcmp(head, "data", 4) == 0) {
      // The mixer's reader takes the first fmt chunk and stops at the first data chunk.
      if (!have_format) return WavVerdict::NOT_A_SOUND;
      uint64_t frames = 0;
      unsigned sample_bytes = 0;
      if (!frames_of(format, size, &frames, &sample_bytes)) return WavVerdict::NOT_A_SOUND;
      cost->encoding = format.encoding;
      cost->channels = format.channels;
      cost->rate = format.rate;
      cost->frames = frames;
      cost->decoded_bytes = frames * format.channels * sample_bytes;
      cost->converted_bytes = converted_bytes_of(frames, format.rate);
      return cost->cost_bytes() > WAV_COST_MAX_BYTES ? WavVerdict::TOO_LARGE : WavVerdict::PLAYABLE;
    }
    if (memcmp(head, "fmt ", 4) == 0 && !have_format) {
      if (size < 16) return WavVerdict::NOT_A_SOUND;
      unsigned char bytes[FMT_READ] = {};
      const size_t n = size < FMT_READ ? static_cast<size_t>(size) : FMT_READ;
      if (!read_at(file, body, bytes, n) || !read_format(bytes, n, &format)) return WavVerdict::NOT_A_SOUND;
      have_format = true;
    }
    // Chunks are padded to an even length.
    at = body + size + (size & 1);
  }
  return WavVerdict::NOT_A_SOUND;
}
