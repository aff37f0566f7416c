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
