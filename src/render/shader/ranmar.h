// The shader renderer's random generator, which shapes the blood stains: the
// universal generator of Marsaglia and Zaman (lagged Fibonacci with a Weyl sequence),
// in single precision and with fixed seeds, so every renderer object gives the same
// sequence from its construction on. GL-free.
#pragma once

struct RanmarState {
  float u[98];  // u[1..97]; u[0] unused
  float c;
  float cd;
  float cm;
  int i97;
  int j97;
};

// Seeds with the fixed seeds 103, 110, 127, 44.
void ranmar_init_default(RanmarState *state);
// Seeds from two integers, 0 <= ij <= 31328 and 0 <= kl <= 30081; outside those
// ranges the fixed seeds.
void ranmar_init(RanmarState *state, int ij, int kl);
// The next value, in [0, 1).
float ranmar_uniform(RanmarState *state);
