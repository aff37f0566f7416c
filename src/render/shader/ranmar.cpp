// The random generator: see ranmar.h.
#include "render/shader/ranmar.h"

namespace {

// Fills a table of 97 fractions bit by bit from four small integers, then draws each value by
// subtracting two table entries and a running counter, adding 1 when the result falls below zero.
// The state must be seeded before the first ranmar_uniform, which changes the table, both indices
// and the counter.
void seed(RanmarState *state, int i, int j, int k, int l) {
  for (int n = 1; n <= 97; n++) {
    float s = 0.0f;
    float t = 0.5f;
    for (int bit = 0; bit < 24; bit++) {
      const int m = (((i * j) % 179) * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s += t;
      t *= 0.5f;
    }
    state->u[n] = s;
  }
  state->u[0] = 0.0f;
  state->c = 362436.0f / 16777216.0f;
  state->cd = 7654321.0f / 16777216.0f;
  state->cm = 16777213.0f / 16777216.0f;
  state->i97 = 97;
  state->j97 = 33;
}

}  // namespace

void ranmar_init_default(RanmarState *state) { seed(state, 103, 110, 127, 44); }

void ranmar_init(RanmarState *state, int ij, int kl) {
  if (ij < 0 || ij > 31328 || kl < 0 || kl > 30081) {
    ranmar_init_default(state);
    return;
  }
  // ij = 1802 and kl = 9373 give the seeds 12, 34, 56 and 78.
  seed(state, (ij / 177) % 177 + 2, ij % 177 + 2, (kl / 169) % 178 + 1, kl % 169);
}

float ranmar_uniform(RanmarState *state) {
  float x = state->u[state->i97] - state->u[state->j97];
  if (x < 0.0f) x += 1.0f;
  state->u[state->i97] = x;
  if (--state->i97 == 0) state->i97 = 97;
  if (--state->j97 == 0) state->j97 = 97;
  state->c -= state->cd;
  if (state->c < 0.0f) state->c += state->cm;
  x -= state->c;
  if (x < 0.0f) x += 1.0f;
  return x;
}
