// libFuzzer harness of the world-option lines, the stance-file lines and the
// attribute readers: text a player writes or downloads.
//
// Input: byte 0 picks the reader, the rest is the text. For the attribute readers the
// text holds the key, a NUL, then the text searched. Besides the sanitizers' checks:
// option values stay finite and the step size above zero, the world's gravity stays
// finite, a stance keeps only finite values, an attribute copy stays in its buffer.
//
// No key, console row or script function of the game loads a stance file or a world
// options file yet, and nothing reads attributes: these readers are fuzzed as the
// interfaces they stay.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.h"
#include "files/stance.h"
#include "files/state_lines.h"
#include "files/world_options.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/world.h"

namespace {

constexpr size_t TEXT_MAX = 4096;

enum Reader { OPTION_LINE, STANCE_LINE, ATTRIBUTES, READERS };

bool quiet_reports() {
  if (FILE *null = fopen("/dev/null", "w")) stderr = null;
  return true;
}

void check_options() {
  const WorldOptions &o = world_options;
  for (float v : {o.player_mu, o.ground_bounce, o.ground_bounce_vel, o.player_bounce, o.player_bounce_vel}) {
    FUZZ_CHECK(std::isfinite(v));
  }
  FUZZ_CHECK(std::isfinite(o.world_stepsize) && o.world_stepsize > 0);
  dVector3 g;
  dWorldGetGravity(get_world(), g);
  for (int k = 0; k < 3; k++) FUZZ_CHECK(std::isfinite(g[k]));
  FUZZ_CHECK(std::isfinite(dWorldGetCFM(get_world())));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  quiet_reports();
  fuzz_start_game_records();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char text[TEXT_MAX + 1];
  size_t length = 0;
  if (!fuzz_frame_text(data, size, 1, text, TEXT_MAX, &length)) return 0;

  switch (data[0] % READERS) {
    case OPTION_LINE: {
      const int result = apply_world_option_line(text);
      FUZZ_CHECK(result >= WORLD_OPTION_APPLIED && result <= WORLD_OPTION_REFUSED);
      check_options();
      break;
    }
    case STANCE_LINE: {
      static Stance s;
      memset(static_cast<void *>(&s), 0, sizeof s);
      const int body = (data[0] / READERS) % (NUM_BODIES + 2) - 1;  // -1..21
      const int stored = read_stance_line(text, &s, body);
      FUZZ_CHECK(stored >= 0 && stored <= 7);
      if (body < 0 || body >= NUM_BODIES) FUZZ_CHECK(stored == 0);
      for (int b = 0; b < NUM_BODIES; b++) {
        for (double v : s.pos[b]) FUZZ_CHECK(std::isfinite(v));
        for (double v : s.quat[b]) FUZZ_CHECK(std::isfinite(v));
      }
      break;
    }
    case ATTRIBUTES: {
      const char *key = text;
      const char *searched = text + strlen(text);
      if (static_cast<size_t>(searched - text) < length) searched++;  // past the NUL
      (void)read_attribute_float(searched, key);
      (void)read_attribute_int(searched, key);
      const int capacity = data[0] / READERS;  // 0..85
      char out[96];
      memset(out, 'z', sizeof out);
      const int found = read_attribute_text(searched, key, out, capacity);
      FUZZ_CHECK(found == 0 || found == 1);
      for (size_t k = static_cast<size_t>(capacity); k < sizeof out; k++) FUZZ_CHECK(out[k] == 'z');
      if (found == 0 && capacity > 0) FUZZ_CHECK(memchr(out, '\0', static_cast<size_t>(capacity)) != nullptr);
      break;
    }
    default: break;
  }
  return 0;
}
