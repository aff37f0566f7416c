// The bytes of a small TGA file for tests whose downloads the game's texture reader
// judges, and any bytes as a fake web service's reply text.
#pragma once

#include <cstdio>
#include <string>

// An uncompressed 32-bit TGA (the reader's type 2) of the given sides, every pixel
// the same grey.
inline std::string tga_bytes(int width, int height) {
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = static_cast<char>(width & 0xFF);
  b[13] = static_cast<char>(width >> 8);
  b[14] = static_cast<char>(height & 0xFF);
  b[15] = static_cast<char>(height >> 8);
  b[16] = 32;
  b.append(static_cast<size_t>(width) * height * 4, '\x80');
  return b;
}

// bytes as the TEXT of a fake's reply line (tests/fakes/fake_text.py): every byte
// as \xHH.
inline std::string fake_text_of(const std::string &bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  }
  return out;
}
