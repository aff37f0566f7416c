// libFuzzer harness of the WAV header reader: the bytes of a sound file as a stream,
// read as every sample and downloaded sound is judged before the mixer sees it.
// Besides the sanitizers' checks: a sound taken is within the bound, in 1 to 8
// channels at a rate, its figures agree with each other, and the reader never asks
// for more than a verdict.
#include <cstdint>
#include <cstdio>

#include "audio/wav_header.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_quiet_reports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *in = fuzz_input_stream(data, size, 'R');
  WavCost cost;
  const WavVerdict verdict = read_wav_cost(in, &cost);
  fclose(in);
  if (verdict == WavVerdict::NOT_A_SOUND) return 0;
  FUZZ_CHECK(verdict == WavVerdict::PLAYABLE || verdict == WavVerdict::TOO_LARGE);
  FUZZ_CHECK(cost.channels >= 1 && cost.channels <= 8 && cost.rate >= 1);
  FUZZ_CHECK((verdict == WavVerdict::PLAYABLE) == (cost.cost_bytes() <= WAV_COST_MAX_BYTES));
  // Every decoded sample takes one to four bytes.
  FUZZ_CHECK(cost.decoded_bytes >= cost.frames * cost.channels && cost.decoded_bytes <= cost.frames * cost.channels * 4);
  // The data lies in the file: at most two frames a byte (4-bit ADPCM) and a block's
  // headers' worth more.
  FUZZ_CHECK(cost.frames <= 2 * static_cast<uint64_t>(size) + 65536 * (static_cast<uint64_t>(size) / 4 + 1));
  return 0;
}
