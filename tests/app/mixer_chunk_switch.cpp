// Linked into the test tree's game alone (tests/CMakeLists.txt); the game built for
// players never has it. With KELMORAD_TEST_SHORT_MIXER in the environment (the runs
// of app/run_kelmorad.sh) the game opens its audio device in the tests' short
// buffers (support/mixer_chunk.h), so that its end does not wait out two of the
// game's 186 ms buffers while the device closes. Without the variable the device
// opens as the players' game opens it.
#include <cstdlib>

#include "../support/mixer_chunk.h"
#include "audio/sound.h"

namespace {

[[maybe_unused]] const bool short_mixer = [] {
  if (getenv("KELMORAD_TEST_SHORT_MIXER")) mixer_chunk_samples = TEST_MIXER_CHUNK_SAMPLES;
  return true;
}();

}  // namespace
