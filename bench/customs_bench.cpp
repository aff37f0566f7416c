// item.dat of a fully set record: load_customs (what every new game and reload
// runs per fighter) and save_customs (temporary file and rename), beside a bare
// fgets pass over the same file. Target: a load well under a millisecond.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "temp_game_dir.h"
#include "line_read_baseline.h"
#include "customs/customs_files.h"
#include "customs/customs_lines.h"
#include "customs/flame_params.h"
#include "customs/hair_params.h"

namespace {

CustomsRecord full;
CustomsRecord loaded;

// A temporary game directory with custom/kelm/item.dat of a record whose every
// line carries values.
void prepare() {
  static bool done = false;
  if (done) return;
  enter_temp_game_dir();
  for (int i = 0; i < CUSTOMS_BODY_PARTS; i++) {
    full.BODCOL[i] = full.GRADCOL1[i] = full.GRADCOL2[i] = i + 100;
    full.FORCOL[i] = full.RELCOL[i] = full.REPCOL[i] = i + 50;
    full.TEXBODY[i] = full.BMAPBODY[i] = 1;
    ModelSlotWriter::set_object(&full, i, i + 1);
    ModelSlotWriter::set_look(&full, i, {0, 1.0f, false, false, false, false});
  }
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++)
    for (int i = 0; i < FLAME_PARAMS; i++) flame_set_param(&full.flames[k], i, static_cast<float>(100 - i));
  for (HairSlot &slot : full.hair)
    for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(&slot, i, 100 - i);
  std::strcpy(full.TEXT, "kelm's thirty-two character sig");
  if (save_customs("custom/kelm/item.dat", &full) != 0) abort();
  done = true;
}

void BM_LoadCustoms(benchmark::State &state) {
  prepare();
  for (auto _ : state) benchmark::DoNotOptimize(load_customs("custom/kelm/item.dat", &loaded));
}
BENCHMARK(BM_LoadCustoms);

void BM_SaveCustoms(benchmark::State &state) {
  prepare();
  for (auto _ : state) benchmark::DoNotOptimize(save_customs("custom/kelm/item.dat", &full));
}
BENCHMARK(BM_SaveCustoms);

void BM_FgetsSameFile(benchmark::State &state) {
  prepare();
  read_lines_only(state, "custom/kelm/item.dat", CUSTOMS_FILE_LINE);
}
BENCHMARK(BM_FgetsSameFile);

}  // namespace

BENCHMARK_MAIN();
