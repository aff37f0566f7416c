// The bytes of a small WAV file for tests that hand sound files to the mixer.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

// A WAV file the mixer plays like the game's samples and tracks (it tells the format
// by the file's bytes, not its name): a mono 16-bit 44100 Hz sine of ms
// milliseconds; at 0 Hz, silence.
inline std::string track_bytes(int ms, double hz) {
  const int n = 44100 * ms / 1000;
  std::string b = "RIFF0000WAVEfmt ";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v >> 8));
  };
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  b += "data";
  u32(static_cast<uint32_t>(n * 2));
  for (int i = 0; i < n; i++)
    u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * hz * 6.2832 / 44100))));
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; i++) b[4 + i] = static_cast<char>(riff >> (8 * i));
  return b;
}

// A WAV file of any header, for what a header claims: the fmt chunk of the tag
// (0xFFFE: an extensible one whose sub-format is `sub`; 2 and 0x11: the ADPCM
// extension with samples_per_block, MS ADPCM's seven standard coefficients), then
// the chunks of `between` as they are, then a data chunk of data_bytes zeros whose
// length field says `claimed` (-1: data_bytes).
struct WavShape {
  unsigned tag = 1;
  unsigned channels = 1;
  uint32_t rate = 44100;
  unsigned bits = 16;
  unsigned block_align = 2;
  uint32_t data_bytes = 0;
  int64_t claimed = -1;
  std::string between;
  unsigned sub = 0;
  unsigned samples_per_block = 0;
  bool fmt_chunk = true;  // false: no fmt chunk at all
};

// The shape of a PCM file: channels of bits at rate, data_bytes of samples.
inline WavShape pcm(unsigned channels, uint32_t rate, unsigned bits, uint32_t data_bytes) {
  WavShape w;
  w.channels = channels;
  w.rate = rate;
  w.bits = bits;
  w.block_align = channels * bits / 8;
  w.data_bytes = data_bytes;
  return w;
}

inline std::string wav_bytes(const WavShape &w) {
  std::string fmt;
  auto u16 = [](std::string &b, unsigned v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [](std::string &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  u16(fmt, w.tag);
  u16(fmt, w.channels);
  u32(fmt, w.rate);
  u32(fmt, w.rate * w.block_align);
  u16(fmt, w.block_align);
  u16(fmt, w.bits);
  if (w.tag == 0xFFFE) {
    u16(fmt, 22);
    u16(fmt, w.bits);
    u32(fmt, 0);
    u16(fmt, w.sub);
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  } else if (w.tag == 2) {
    u16(fmt, 32);
    u16(fmt, w.samples_per_block);
    u16(fmt, 7);
    const int coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    for (const auto &c : coefficients) {
      u16(fmt, static_cast<uint16_t>(c[0]));
      u16(fmt, static_cast<uint16_t>(c[1]));
    }
  } else if (w.tag == 0x11) {
    u16(fmt, 2);
    u16(fmt, w.samples_per_block);
  }
  std::string b = "RIFF0000WAVE";
  if (w.fmt_chunk) {
    b += "fmt ";
    u32(b, static_cast<uint32_t>(fmt.size()));
    b += fmt;
  }
  b += w.between;
  b += "data";
  u32(b, w.claimed >= 0 ? static_cast<uint32_t>(w.claimed) : w.data_bytes);
  b += std::string(w.data_bytes, '\0');
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; i++) b[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  return b;
}
