// Synthesises the game's sound effects: every file of the game's sound table, once
// into the folder given on the command line (the build passes the game directory's
// data/sounds) and once into its "female" subfolder, whose voices are higher. Each
// sample is computed from fixed numbers and fixed seeds, so two runs write the
// same bytes.
//
// Samples are RIFF PCM, 16-bit, 44100 Hz, mono, between 0.05 and 3 seconds, with
// short fades at both ends and peaks below full scale. What each one sounds like
// follows its role: impacts are decaying noise bursts, hits sharper ones, swooshes
// noise swept through a moving band, voices (pain, kiai, shout) pitched vowels,
// splashes bubbles, interface sounds short tones, the rest small jingles and bells.
// Files are written to a temporary name and renamed; the run fails when any two of
// the written samples came out byte for byte the same.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "tool_output.h"

#include "audio/sound_table.h"

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;

using Samples = std::vector<double>;

// A fixed linear congruential sequence, the same on every machine.
struct Noise {
  uint32_t state;
  double unit() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  }
  double bipolar() { return unit() * 2.0 - 1.0; }
};

int frames_for(double seconds) { return static_cast<int>(seconds * RATE); }

// The state-variable filter: low, band and high pass of one input at a time, with
// a centre frequency that may move from sample to sample.
struct Svf {
  double low = 0, band = 0;
  double run(double in, double centre, double q) {
    const double f = 2.0 * std::sin(PI * std::min(centre, RATE / 6.5) / RATE);
    low += f * band;
    const double high = in - low - q * band;
    band += f * high;
    return band;
  }
};

// One-pole low pass.
struct LowPass {
  double y = 0;
  double run(double in, double cutoff) {
    const double a = 1.0 - std::exp(-TWO_PI * cutoff / RATE);
    y += a * (in - y);
    return y;
  }
};

void add_at(Samples &out, const Samples &in, int offset, double gain) {
  if (out.size() < in.size() + static_cast<size_t>(offset)) out.resize(in.size() + offset, 0.0);
  for (size_t i = 0; i < in.size(); i++) out[i + offset] += in[i] * gain;
}

// ---- building blocks ----

// White noise, low-passed at cutoff, under an exponential decay of time constant tau.
Samples noise_burst(double seconds, double tau, double cutoff, Noise &rng) {
  Samples s(frames_for(seconds));
  LowPass lp1, lp2;
  for (size_t i = 0; i < s.size(); i++) {
    const double t = static_cast<double>(i) / RATE;
    const double n = lp2.run(lp1.run(rng.bipolar(), cutoff), cutoff);
    s[i] = n * std::exp(-t / tau);
  }
  return s;
}

// A sine whose frequency falls from f0 to f1, decaying: the body of a blow.
Samples thump(double seconds, double f0, double f1, double tau) {
  Samples s(frames_for(seconds));
  double phase = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const double t = static_cast<double>(i) / RATE;
    const double f = f1 + (f0 - f1) * std::exp(-t / (tau * 0.6));
    phase += TWO_PI * f / RATE;
    s[i] = std::sin(phase) * std::exp(-t / tau);
  }
  return s;
}

// A struck bell or bar: inharmonic partials, the higher ones dying first.
Samples bell(double seconds, double f, double tau, double brightness) {
  static const double ratios[] = {1.0, 2.76, 5.40, 8.93, 2.0};
  static const double gains[] = {1.0, 0.55, 0.32, 0.18, 0.25};
  Samples s(frames_for(seconds));
  for (int p = 0; p < 5; p++) {
    const double fp = f * ratios[p];
    if (fp > RATE / 2.5) continue;
    const double tp = tau / (1.0 + p * (1.5 - brightness));
    for (size_t i = 0; i < s.size(); i++) {
      const double t = static_cast<double>(i) / RATE;
      s[i] += gains[p] * std::sin(TWO_PI * fp * t) * std::exp(-t / tp);
    }
  }
  return s;
}

// A short soft tone with a quick attack and a decaying tail; sweeps from f0 to f1.
Samples tone(double seconds, double f0, double f1, double tau, double second_harmonic) {
  Samples s(frames_for(seconds));
  double phase = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const double t = static_cast<double>(i) / RATE;
    const double f = f0 + (f1 - f0) * t / seconds;
    phase += TWO_PI * f / RATE;
    const double attack = std::min(1.0, t / 0.004);
    s[i] = attack * std::exp(-t / tau) * (std::sin(phase) + second_harmonic * std::sin(2 * phase));
  }
  return s;
}

// Notes one after another, each a small bell, with `gap` seconds between onsets.
Samples jingle(const std::vector<double> &notes, double gap, double ring) {
  Samples s;
  for (size_t k = 0; k < notes.size(); k++) {
    add_at(s, bell(ring, notes[k], ring * 0.35, 0.9), frames_for(gap * static_cast<double>(k)),
           1.0);
  }
  return s;
}

// Noise through a band whose centre rises from f_low to f_high and falls back,
// louder as it passes the middle: the rush of air past a moving limb.
Samples swoosh(double seconds, double f_low, double f_high, Noise &rng) {
  Samples s(frames_for(seconds));
  Svf a, b;
  for (size_t i = 0; i < s.size(); i++) {
    const double x = static_cast<double>(i) / static_cast<double>(s.size());
    const double shape = std::sin(PI * x);
    const double centre = f_low + (f_high - f_low) * std::pow(shape, 1.5);
    const double n = rng.bipolar();
    s[i] = b.run(a.run(n, centre, 0.7), centre, 0.7) * std::pow(shape, 2.0);
  }
  return s;
}

// Bubbles: short sines that glide upwards as they die, at random onsets, over a
// low wet hiss.
Samples bubbles(double seconds, int count, double pitch, Noise &rng) {
  Samples s(frames_for(seconds));
  LowPass lp;
  for (size_t i = 0; i < s.size(); i++) {
    const double t = static_cast<double>(i) / RATE;
    s[i] = 0.15 * lp.run(rng.bipolar(), 900) * std::exp(-t / (seconds * 0.4));
  }
  for (int k = 0; k < count; k++) {
    const double onset = rng.unit() * seconds * 0.7;
    const double f0 = pitch * (0.6 + rng.unit() * 1.2);
    const double life = 0.02 + rng.unit() * 0.05;
    const double gain = 0.4 + rng.unit() * 0.6;
    Samples b(frames_for(life * 3));
    double phase = 0;
    for (size_t i = 0; i < b.size(); i++) {
      const double t = static_cast<double>(i) / RATE;
      phase += TWO_PI * f0 * (1.0 + 3.0 * t / life * 0.3) / RATE;
      b[i] = std::sin(phase) * std::exp(-t / life) * std::min(1.0, t / 0.002);
    }
    add_at(s, b, frames_for(onset), gain);
  }
  s.resize(frames_for(seconds));
  return s;
}

// A crunch: a run of filtered clicks of random strength, denser at the start.
Samples crunch(double seconds, int clicks, double cutoff, Noise &rng) {
  Samples s(frames_for(seconds));
  for (int k = 0; k < clicks; k++) {
    const double u = rng.unit();
    const double onset = u * u * seconds * 0.8;
    add_at(s, noise_burst(0.03, 0.004 + rng.unit() * 0.006, cutoff, rng), frames_for(onset),
           0.4 + rng.unit() * 0.6);
  }
  s.resize(frames_for(seconds));
  return s;
}

struct Vowel {
  double f1, f2, f3;
};
constexpr Vowel VOWEL_A = {730, 1090, 2440};
constexpr Vowel VOWEL_O = {570, 840, 2410};
constexpr Vowel VOWEL_E = {530, 1840, 2480};
constexpr Vowel VOWEL_I = {270, 2290, 3010};

// A voiced sound: a pulse train of falling harmonics at a pitch that follows
// `contour` (a factor over the base pitch, by fraction of the length), through three
// formant bands gliding from vowel `from` to vowel `to`. `rough` adds breath and
// jitter; `formant_scale` lifts the formants of a smaller voice.
Samples voice(double seconds, double base, double (*contour)(double x, double strength),
              double strength, Vowel from, Vowel to, double rough, double formant_scale,
              Noise &rng) {
  Samples s(frames_for(seconds));
  Svf f1, f2, f3;
  double phase = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const double t = static_cast<double>(i) / RATE;
    const double x = t / seconds;
    const double jitter = 1.0 + rough * 0.02 * rng.bipolar();
    const double f0 =
        base * contour(x, strength) * (1.0 + 0.012 * std::sin(TWO_PI * 5.5 * t)) * jitter;
    phase += TWO_PI * f0 / RATE;
    if (phase > TWO_PI * 64) phase -= TWO_PI * 64;
    double source = 0;
    const int harmonics = static_cast<int>(4500.0 / f0);
    for (int h = 1; h <= harmonics; h++) source += std::sin(h * phase) / h;
    source += rough * 0.8 * rng.bipolar();
    const double glide = x < 0.2 ? 0.0 : std::min(1.0, (x - 0.2) / 0.5);
    auto mix = [&](double a, double b) { return (a + (b - a) * glide) * formant_scale; };
    const double out = f1.run(source, mix(from.f1, to.f1), 0.12) +
                       0.6 * f2.run(source, mix(from.f2, to.f2), 0.10) +
                       0.3 * f3.run(source, mix(from.f3, to.f3), 0.08);
    const double attack = std::min(1.0, t / (0.045 - 0.03 * strength));
    const double release = std::min(1.0, (1.0 - x) / 0.3);
    s[i] = out * attack * release;
  }
  return s;
}

// A groan that rises and sinks, the stronger the higher and longer it climbs.
double pain_contour(double x, double strength) {
  return 1.0 + (0.15 + 0.5 * strength) * std::sin(PI * std::min(1.0, x * 1.3)) - 0.2 * x;
}

// A shout's pitch jumps up at once and falls at the end.
double shout_contour(double x, double strength) {
  return 1.0 + 0.3 * strength * (1.0 - x) + 0.25 * std::exp(-x * 8.0);
}

// ---- finishing ----

// Scales the sample to the given peak (below full scale), then fades in over
// fade_in and out over the last 8 ms so that no sample starts or stops with a click.
Samples finish(Samples s, double peak, double fade_in = 0.002) {
  double top = 0;
  for (double v : s) top = std::max(top, std::fabs(v));
  if (top > 0) {
    for (double &v : s) v *= peak / top;
  }
  const int in = std::max(1, frames_for(fade_in));
  const int out = frames_for(0.008);
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < in && i < n; i++) s[i] *= static_cast<double>(i) / in;
  for (int i = 0; i < out && i < n; i++) s[n - 1 - i] *= static_cast<double>(i) / out;
  return s;
}

// ---- the samples ----

// What one folder's voice changes: its pitch, its formants, and a pitch shift that
// keeps the tonal samples of the two folders apart.
struct Variant {
  int female;
  double voice_pitch;
  double formant_scale;
  double tone_shift;
};

bool starts_with(const char *text, const char *head) {
  return strncmp(text, head, strlen(head)) == 0;
}

// The digit of names like "pain3.wav" or "trigger7.wav"; 0 without one.
int name_number(const char *file) {
  for (const char *p = file; *p; p++) {
    if (*p >= '0' && *p <= '9') return *p - '0';
  }
  return 0;
}

Samples make_sample(const SoundRow &row, const Variant &v) {
  const char *file = row.file;
  Noise rng = {static_cast<uint32_t>(0x9e3779b9u * (row.index + 1) + 7919u * (v.female + 1))};
  const double shift = v.tone_shift;
  const int n = name_number(file);

  switch (row.category) {
    case SOUND_CAT_pain: {
      const double strength = (n - 1) / 7.0;  // pain1 .. pain8
      const Vowel to = n % 2 ? VOWEL_O : VOWEL_A;
      return finish(voice(0.28 + 0.08 * (n - 1), v.voice_pitch * (0.95 + 0.03 * n), pain_contour,
                          strength, VOWEL_A, to, 0.15 + 0.45 * strength, v.formant_scale, rng),
                    0.35 + 0.55 * strength, 0.01);
    }
    case SOUND_CAT_hit: {
      if (starts_with(file, "body_hit_head")) {
        // A knock on the skull: a hollow ring over a short crack.
        Samples s = noise_burst(0.2 + 0.04 * n, 0.012 + 0.004 * n, 5000, rng);
        add_at(s, thump(0.2 + 0.04 * n, 420 * shift, 300 * shift, 0.05), 0, 0.6);
        add_at(s, thump(0.2 + 0.04 * n, 110, 70, 0.06 + 0.01 * n), 0, 0.8);
        return finish(s, 0.6 + 0.1 * n, 0.0005);
      }
      // Body blows, sharper and heavier with the number.
      Samples s = noise_burst(0.12 + 0.04 * n, 0.008 + 0.006 * n, 7000 - 600 * n, rng);
      add_at(s, thump(0.12 + 0.04 * n, 160 * shift, 60, 0.03 + 0.012 * n), 0, 0.5 + 0.15 * n);
      return finish(s, 0.45 + 0.1 * n, 0.0005);
    }
    case SOUND_CAT_impact: {
      if (starts_with(file, "body_impact_hard")) {
        Samples s = noise_burst(0.45 + 0.1 * n, 0.06 + 0.02 * n, 1400 - 300 * n, rng);
        add_at(s, thump(0.45 + 0.1 * n, 90 * shift, 45, 0.09 + 0.02 * n), 0, 1.2);
        return finish(s, 0.88, 0.001);
      }
      if (starts_with(file, "body_impact_soft")) {
        Samples s = noise_burst(0.3 + 0.08 * n, 0.05 + 0.015 * n, 600 - 120 * n, rng);
        add_at(s, thump(0.3 + 0.08 * n, 70 * shift, 40, 0.07), 0, 0.6);
        return finish(s, 0.6, 0.003);
      }
      return finish(noise_burst(0.08 + 0.03 * n, 0.012 + 0.006 * n, 3000 - 700 * n, rng), 0.35,
                    0.001);
    }
    case SOUND_CAT_dismember: {
      if (starts_with(file, "neck_fracture")) {
        // Two hard cracks and a grinding tail.
        Samples s = crunch(0.6, 10, 6000, rng);
        add_at(s, noise_burst(0.1, 0.006, 9000, rng), 0, 2.0);
        add_at(s, noise_burst(0.1, 0.008, 8000, rng), frames_for(0.09), 1.6);
        add_at(s, thump(0.3, 140, 60, 0.05), 0, 0.8);
        s.resize(frames_for(0.6));
        return finish(s, 0.9, 0.0005);
      }
      Samples s = crunch(0.35 + 0.05 * n, 14 + 4 * n, 3500 + 500 * n, rng);
      add_at(s, noise_burst(0.35 + 0.05 * n, 0.12, 500, rng), 0, 2.5);
      return finish(s, 0.85, 0.0005);
    }
    case SOUND_CAT_swoosh: {
      if (starts_with(file, "body_swoosh_hand"))
        return finish(swoosh(0.24, 500, 3200, rng), 0.6, 0.01);
      if (starts_with(file, "body_swoosh_feet"))
        return finish(swoosh(0.36, 250, 1700, rng), 0.7, 0.01);
      return finish(swoosh(0.3, 350, 2400, rng), 0.65, 0.01);
    }
    case SOUND_CAT_menu:
      return finish(tone(0.06, 1800 * shift, 1700 * shift, 0.015, 0.3), 0.45);
    case SOUND_CAT_select_player: {
      Samples s = tone(0.09, 660 * shift, 660 * shift, 0.04, 0.2);
      add_at(s, tone(0.1, 990 * shift, 990 * shift, 0.05, 0.2), frames_for(0.06), 1.0);
      return finish(s, 0.5);
    }
    case SOUND_CAT_joint: {
      if (starts_with(file, "joint_hold"))
        return finish(tone(0.08, 520 * shift, 500 * shift, 0.03, 0.5), 0.45);
      if (starts_with(file, "joint_over"))
        return finish(tone(0.06, 880 * shift, 880 * shift, 0.02, 0.1), 0.35);
      return finish(tone(0.09, 400 * shift, 700 * shift, 0.04, 0.3), 0.45);
    }
    case SOUND_CAT_fight_alert: {
      Samples s = bell(1.2, 440 * shift, 0.5, 0.6);
      add_at(s, bell(1.0, 660 * shift, 0.35, 0.8), frames_for(0.12), 0.6);
      return finish(s, 0.8);
    }
    case SOUND_CAT_game_over: {
      if (starts_with(file, "win"))
        return finish(jingle({523 * shift, 659 * shift, 784 * shift, 1047 * shift}, 0.13, 0.6),
                      0.8);
      if (starts_with(file, "dq"))
        return finish(jingle({392 * shift, 311 * shift, 262 * shift, 196 * shift}, 0.16, 0.7), 0.8);
      if (starts_with(file, "draw"))
        return finish(jingle({659 * shift, 659 * shift}, 0.2, 0.5), 0.75);
      return finish(bell(0.8, 660 * shift, 0.3, 0.7), 0.75);  // trigger.wav
    }
    case SOUND_CAT_splash:
      return finish(bubbles(0.25 + 0.05 * n, 3 + 2 * n, 500 + 40 * n, rng), 0.4 + 0.05 * n, 0.003);
    case SOUND_CAT_weapon: {
      if (starts_with(file, "weapon-hit")) {
        Samples s = bell(0.5, 1230 * shift, 0.12, 1.0);
        add_at(s, noise_burst(0.05, 0.006, 8000, rng), 0, 1.5);
        return finish(s, 0.8, 0.0005);
      }
      Samples s = bell(0.9, 1570 * shift, 0.25, 1.0);
      add_at(s, bell(0.8, 2110 * shift, 0.2, 1.0), frames_for(0.07), 0.8);
      add_at(s, noise_burst(0.05, 0.005, 9000, rng), 0, 1.5);
      add_at(s, noise_burst(0.05, 0.005, 9000, rng), frames_for(0.07), 1.2);
      s.resize(frames_for(0.9));
      return finish(s, 0.8, 0.0005);
    }
    case SOUND_CAT_grading: {
      Samples s =
          jingle({523 * shift, 587 * shift, 659 * shift, 784 * shift, 1047 * shift}, 0.1, 0.5);
      add_at(s, bell(0.9, 1047 * shift, 0.4, 0.7), frames_for(0.5), 0.8);
      return finish(s, 0.8);
    }
    case SOUND_CAT_ready: {
      if (starts_with(file, "kiai")) {
        // The second kiai plays only when its length differs from the first's.
        const double seconds = v.female ? 0.48 : 0.55;
        return finish(voice(seconds, v.voice_pitch * 1.35, shout_contour, 1.0, VOWEL_A, VOWEL_I,
                            0.35, v.formant_scale, rng),
                      0.85, 0.006);
      }
      return finish(bell(0.7, 1320 * shift, 0.25, 0.8), 0.7);  // ready.wav
    }
    case SOUND_CAT_shout:
      return finish(voice(0.4, v.voice_pitch * 1.25, shout_contour, 0.7, VOWEL_E, VOWEL_O, 0.25,
                          v.formant_scale, rng),
                    0.8, 0.006);
    case SOUND_CAT_freeze: {
      const bool enter = starts_with(file, "freeze_enter");
      Samples s = tone(0.35, (enter ? 1200 : 300) * shift, (enter ? 300 : 1200) * shift, 0.2, 0.4);
      add_at(s, tone(0.35, (enter ? 2400 : 600) * shift, (enter ? 600 : 2400) * shift, 0.1, 0.0), 0,
             0.3);
      return finish(s, 0.55, 0.004);
    }
    case SOUND_CAT_grip: {
      // A short squeeze of cloth and skin.
      Samples s(frames_for(0.09));
      Svf f;
      for (size_t i = 0; i < s.size(); i++) {
        const double x = static_cast<double>(i) / static_cast<double>(s.size());
        s[i] = f.run(rng.bipolar(), 900 * shift, 0.5) * std::sin(PI * x);
      }
      return finish(s, 0.5, 0.003);
    }
    default:
      break;
  }

  // The category "none": footsteps, the slow-down and the numbered trigger bells.
  if (starts_with(file, "footstep")) {
    Samples s = thump(0.12, 120 * shift, 60, 0.025);
    add_at(s, noise_burst(0.12, 0.01, 1500, rng), 0, 0.5);
    return finish(s, 0.55, 0.001);
  }
  if (starts_with(file, "slowdown")) {
    Samples s(frames_for(0.8));
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
      const double t = static_cast<double>(i) / RATE;
      phase += TWO_PI * (800 * shift * std::exp(-t * 2.4)) / RATE;
      s[i] = (std::sin(phase) + 0.3 * std::sin(3 * phase)) * (0.7 + 0.3 * std::sin(TWO_PI * 9 * t));
    }
    return finish(s, 0.55, 0.005);
  }
  // trigger1 .. trigger7: bells up a pentatonic scale.
  static const double scale[] = {523.25, 587.33, 659.25, 783.99, 880.0, 1046.5, 1174.66};
  const int step = n >= 1 && n <= 7 ? n - 1 : 0;
  return finish(bell(0.5, scale[step] * shift, 0.2, 0.8), 0.7);
}

// ---- writing ----

void put_u32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u16(std::vector<uint8_t> &out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> encode_wav(const Samples &s) {
  const uint32_t data_bytes = static_cast<uint32_t>(s.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put_u32(out, 36 + data_bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, RATE);
  put_u32(out, RATE * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put_u32(out, data_bytes);
  for (double v : s) {
    const double clamped = std::max(-1.0, std::min(1.0, v));
    const auto q = static_cast<int16_t>(std::floor(clamped * 32767.0 + 0.5));
    put_u16(out, static_cast<uint16_t>(q));
  }
  return out;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  return write_file_atomic("make_sounds", path, bytes);
}

uint64_t fnv1a(const std::vector<uint8_t> &bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_sounds <output folder>\n");
    return 2;
  }
  const std::string base = argv[1];
  const Variant variants[] = {
      {0, 118.0, 1.0, 1.0}, {1, 225.0, 1.17, 1.0594631},  // a semitone up for the tonal samples
  };
  const std::string folders[] = {base, base + "/female"};

  std::unordered_map<uint64_t, std::string> written;
  for (int f = 0; f < 2; f++) {
    std::error_code ec;
    std::filesystem::create_directories(folders[f], ec);
    if (ec) {
      fprintf(stderr, "make_sounds: cannot create %s: %s\n", folders[f].c_str(),
              ec.message().c_str());
      return 1;
    }
    for (const SoundRow &row : sound_table) {
      const std::vector<uint8_t> bytes = encode_wav(make_sample(row, variants[f]));
      const std::string path = folders[f] + "/" + row.file;
      const auto [same, fresh] = written.emplace(fnv1a(bytes), path);
      if (!fresh) {
        fprintf(stderr, "make_sounds: %s came out the same as %s\n", path.c_str(),
                same->second.c_str());
        return 1;
      }
      if (!write_file(path, bytes)) return 1;
    }
  }
  return 0;
}
