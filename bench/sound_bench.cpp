// The sound cues of a simulation frame for both fighters against the bare physics
// step of the same world, in one run. The two fighters stand locked in contact (as
// the simulation benchmark places them); every frame their injuries, impacts and
// head hits rise, so that hits, impacts, pain and head hits reach the mixer (SDL's
// dummy driver when SDL_AUDIODRIVER=dummy) with the sets loaded from the game
// directory. The counter "of_bare_step" is the cue time over the bare step time per
// frame; the target is below 0.01.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "options/audio_settings.h"
#include "audio/sound.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "sim/world.h"
#include "sim/world_options.h"

namespace {

constexpr int CUE_FRAMES = 200;
constexpr int CONTACT_FRAME = 40;

bool prepared = false;
bool sets_loaded = false;
double bare_seconds_per_frame = 0;

void bare_step() {
  // A failed step would leave another world to measure: the bench stops instead.
  if (!collide_and_step(get_main_space())) abort();
  impact_count = 0;
}

// The world in contact, the audio device and the sets, and the bare step's time
// per frame; once per run.
void prepare() {
  if (prepared) return;
  prepared = true;
  ode_startup();
  init_game_state();
  apply_rule_preset(0, get_rules());
  get_rules()->matchframes = 1000000;
  reset_fighters();
  engage_placement();
  apply_world_forces();
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) apply_joint_state(f, j, 1 + (j * 3 + f * 5) % 4);
  }
  // A running match that no turn or match end interrupts.
  GameState *gs = get_game_state();
  gs->game_over = 0;
  gs->game_paused = 0;
  gs->ghost_mode = 0;
  gs->turn_frame = 0;
  gs->match_frame = 0;
  get_local_state()->replay_mode = 0;
  get_local_state()->game_type = 0;
  for (int i = 0; i < 10 * CONTACT_FRAME && gs->match_frame < CONTACT_FRAME; i++) {
    if (!step_frame()) abort();
  }

  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 8192) == 0) {
    sets_loaded = load_custom_sound(0, "kelm", 0) == 0 && load_custom_sound(1, "ziz", 0) == 0;
    sound_on();
  }

  const auto start = std::chrono::steady_clock::now();
  constexpr int rounds = 20;
  for (int i = 0; i < rounds * CUE_FRAMES; i++) bare_step();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  bare_seconds_per_frame = took.count() / (rounds * CUE_FRAMES);
}

void BM_ImpactSoundsInContact(benchmark::State &state) {
  prepare();
  if (!sets_loaded) {
    state.SkipWithError("no audio device or no sound sets (run in the game directory)");
    return;
  }
  GameState *gs = get_game_state();
  int frame = CONTACT_FRAME;
  int plays = 0;  // counted in the first iteration only
  bool first = true;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < CUE_FRAMES; i++) {
      gs->match_frame = ++frame;
      for (int f = 0; f < MAX_FIGHTERS; f++) {
        Player *p = &players[f];
        p->injury += static_cast<float>((frame * 37 + f * 11) % 900);
        p->impact += static_cast<float>((frame * 13 + f * 7) % 60);
        p->head_hit_sum += static_cast<float>((frame * 5 + f) % 40);
      }
      play_impact_sounds();
      if (first) {
        plays += sound_play_log_count();
        sound_play_log_clear();
      }
    }
    first = false;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double frames = static_cast<double>(state.iterations()) * CUE_FRAMES;
  const double cue_per_frame = frames > 0 ? took.count() / frames : 0;
  state.counters["cue_us_per_frame"] = cue_per_frame * 1e6;
  state.counters["bare_step_us_per_frame"] = bare_seconds_per_frame * 1e6;
  state.counters["mixer_plays_first_200_frames"] = plays;
  state.counters["of_bare_step"] =
      bare_seconds_per_frame > 0 ? cue_per_frame / bare_seconds_per_frame : 0;
}
BENCHMARK(BM_ImpactSoundsInContact)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
