// The mod reader on the largest mod the language allows (128 objects with triggers,
// 16 object joints, two full player blocks, 25 rules), the mod editor's cycle that
// runs after every change (save_mod, then open_mod of the saved file), and a bare
// fgets pass over the same file to compare both with. Target: the cycle under 10 ms.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_game_dir.h"
#include "line_read_baseline.h"
#include "files/mod_reader.h"
#include "files/mod_writer.h"
#include "sim/game_state.h"

namespace {

// Works in a temporary game directory of its own, made once for the run.
void enter_game_dir() {
  static bool done = false;
  if (done) return;
  enter_temp_game_dir();
  mkdir("data", 0755);
  mkdir("data/mod", 0755);
  get_game_state()->num_players = 2;
  get_local_state()->game_type = 0;
  done = true;
}

// The maximal mod: every object and object joint, triggers everywhere, both player
// sets with every body part and joint, and the gamerule block.
void write_maximal_mod() {
  enter_game_dir();
  std::string text = "version 12\nmessage the largest mod\ngamerule\n   matchframes 800\n   turnframes 20\n";
  for (int i = 1; i <= 128; i++) {
    text += "env_obj " + std::to_string(i) + "\n   shape box\n   pos 1 2 3\n   sides 0.5 0.5 0.5\n";
    text +=
        "   mass 0.5\n   color 0.1 0.2 0.3 1\n   rot 10 20 30\n   flag " + std::string(i > 17 ? "8" : "0");
    text += "\n   trig_id 1\n   trig_mask 2\n   trig_action 0\n   trig_color 1 0 0 1\n   trig_sound 3\n";
  }
  for (int j = 1; j <= 16; j++) {
    text +=
        "env_obj_joint " + std::to_string(j) + " " + std::to_string(j) + " " + std::to_string(j + 1) + "\n";
    text += "   pos 1 2 3\n   axis 1 0 0\n   range 1 -1\n   strength 2\n   velocity 3\n   visible 1\n";
  }
  for (int p = 0; p < 2; p++) {
    text += "player " + std::to_string(p) + "\n";
    for (int b = 0; b < NUM_BODIES; b++) {
      text += std::string("   body ") + body_definition_table[b].name +
              "\n      force 0 0 1\n      density 0.3\n";
      text += "      trig_id 2\n      trig_mask 1\n      trig_sound 4\n      point_hit 10\n";
    }
    for (int j = 0; j < NUM_JOINTS; j++) {
      text += std::string("   joint ") + joint_definition_table[j].name +
              "\n      strength 3\n      velocity 30\n";
      text += "      dm_threshold -1\n      trig_id 3\n      point_dm 500\n";
    }
  }
  FILE *f = fopen("data/mod/maximal.kmm", "w");
  if (!f || fputs(text.c_str(), f) < 0 || fclose(f) != 0) abort();
}

void BM_ReadLinesOnly(benchmark::State &state) {
  write_maximal_mod();
  read_lines_only(state, "data/mod/maximal.kmm", MOD_READ_BUFFER_SIZE);
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMillisecond);

void BM_OpenMaximalMod(benchmark::State &state) {
  write_maximal_mod();
  for (auto _ : state) {
    if (open_mod("maximal.kmm") != 0) state.SkipWithError("open_mod failed");
    benchmark::DoNotOptimize(finish_world_definition());
  }
}
BENCHMARK(BM_OpenMaximalMod)->Unit(benchmark::kMillisecond);

void BM_EditorSaveAndReload(benchmark::State &state) {
  write_maximal_mod();
  open_mod("maximal.kmm");
  for (auto _ : state) {
    if (save_mod(finish_world_definition(), "data/mod/modmaker") != 0) state.SkipWithError("save_mod failed");
    if (open_mod("modmaker.kmm") != 0) state.SkipWithError("open_mod failed");
  }
}
BENCHMARK(BM_EditorSaveAndReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
