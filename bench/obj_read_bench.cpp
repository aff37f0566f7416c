// A fighter's folder of body-part models read as the game reads it at a new game:
// its 21 files handed to the model reader's worker (obj_model/model_loads.h), each
// read within what the parts before it leave of the fighter's budget, timed from
// the hand-over to the finished folder (the worker's time; the frames go on
// meanwhile, and what the main thread does with the models afterwards is the
// renderer's). The folders: what a player ordinarily wears as a modelling tool
// exports it; a fighter at its triangles as exported (two heads of 128 000
// triangles with texture coordinates and normals); the densest file of a MiB on
// every part (one read whole, the rest read until their faces pass what is left);
// points without faces filling the fighter's files; polygons at the work a file
// may take, on every part; a file of one line as long as the fighter's files (of
// "k"s, and of "f"s that begin no face); and
// the most scanning a folder can ask for, a part at the fighter's triangles and
// then twenty files of points each just within the files left, their one face at
// the end. The counter `mib` is what the folder's files hold, `models` how many
// were taken. And one head loaded alone, textured and plain, for the instructions
// a load takes (BM_LoadHead), and the longest step of a load between two asks of
// its fighter's go_on (BM_LoadSteps: the head, the ball of 128 000 triangles as
// exported that a mesh's vertices hold, a fighter's 262 144 triangles as one
// exported group, read and then refused for its vertices, the densest file).
//
// BM_ReadOnePartAgain: a new game after one part was exported again, the other
// parts kept on and judged unread by their shares, that part alone read.
//
// BM_VerifyPart: a part kept on whose file's name cannot tell whether it changed
// (exported within its time's step before the game read it, render/folder_asked.h)
// is verified at the next game by its bytes: an exported part of about a MiB
// hashed alone in memory (hash), its file read, scanned and hashed as the reader
// verifies it unchanged (verify), and read and parsed as a part read again
// (parse). The verification saves the parse.
//
// BM_HandBackAfterFolder: what handing a folder's freed models back to the system
// costs this thread: the folder read on the worker, its models freed on this thread
// as the next game frees them, then (trim_ rows) the free heap handed back with
// malloc_trim under glibc's own thresholds, as the game's quiet point once did, or
// (thresholds_ rows) nothing more, the allocator's thresholds fixed as the game
// fixes them at its start (app/heap_release.h). The free and what follows it are
// timed (`free_ms` the free alone); `handed_back_mib` is what the resident memory
// fell by.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/heap_release.h"
#include "bench_stats.h"
#include "obj_model/model_loads.h"
#include "obj_model/obj_model.h"
#include "sim/records.h"
#include "support/obj_bytes.h"
#include "support/player_folders.h"

namespace {

namespace fs = std::filesystem;

// A folder of the game's: part k's model where not empty; files written once, into
// a folder of the benchmark's own named after it.
struct Folder {
  std::string name;
  std::vector<std::string> files;  // by part; empty: none
};

// `count` lines of a point, about bytes in all, and faces at the end (their one
// triangle); what a reading must scan to its end to find the triangle.
std::string points_then(long long bytes, const std::string &faces) {
  const std::string line = "v 0.123456 0.654321 0.111111\n";
  std::string text;
  text.reserve(static_cast<size_t>(bytes));
  while (static_cast<long long>(text.size() + line.size() + faces.size()) <= bytes) text += line;
  return text + faces;
}


std::vector<std::string> at_the_triangles_as_exported() {
  std::vector<std::string> parts(NUM_BODIES);
  parts[BODY_HEAD] = parts[BODY_BREAST] = obj_exported_ball(0.125, 250, 256);
  return parts;
}

std::vector<std::string> densest_on_every_part() {
  return std::vector<std::string>(NUM_BODIES, obj_dense_pentagons(OBJ_POLYGON_WORK / 25));
}

std::vector<std::string> points_filling_the_files() {
  std::vector<std::string> parts(NUM_BODIES, points_then(OBJ_FIGHTER_FILE_BYTES, ""));
  return parts;
}

// A file of one line, a comment of the fighter's files whole without a line's end:
// scanned as its chunks come, never searched back over.
std::vector<std::string> one_long_line() {
  std::vector<std::string> parts(NUM_BODIES);
  parts[BODY_HEAD] = "#" + std::string(OBJ_FIGHTER_FILE_BYTES - 1, 'k');
  return parts;
}

// The same line of "f"s: none begins a face, and the line is walked to its end
// once, not searched "f" by "f".
std::vector<std::string> one_long_line_of_f() {
  std::vector<std::string> parts(NUM_BODIES);
  parts[BODY_HEAD] = "#" + std::string(OBJ_FIGHTER_FILE_BYTES - 1, 'f');
  return parts;
}

std::vector<std::string> polygons_at_the_work() {
  std::string text = "v 0 0 0\nv 0.01 0 0\nv 0.01 0.01 0\nv 0 0.01 0\n";
  for (int face = 0; face < 2; face++) {
    text += 'f';
    for (int i = 0; i < 1024; i++) {
      text += ' ';
      text += static_cast<char>('1' + i % 4);
    }
    text += '\n';
  }
  return std::vector<std::string>(NUM_BODIES, text);
}

std::vector<std::string> most_scanning() {
  const std::string full = obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2);
  std::vector<std::string> parts(NUM_BODIES);
  parts[BODY_HEAD] = full;
  const long long left = OBJ_FIGHTER_FILE_BYTES - static_cast<long long>(full.size());
  const std::string scanned = points_then(left, "f 1 1 1\n");
  for (int k = 1; k < NUM_BODIES; k++) parts[k] = scanned;
  return parts;
}

// Writes the folder's files once (a file the same as one before it as a second name
// of that one: the reading is the same, the disk holds it once); the bytes they hold.
long long write_folder(const Folder &folder) {
  long long bytes = 0;
  fs::create_directories(folder.name);
  for (size_t k = 0; k < folder.files.size(); k++) {
    if (folder.files[k].empty()) continue;
    const std::string path = folder.name + "/" + body_enum_name(static_cast<int>(k)) + ".obj";
    bytes += static_cast<long long>(folder.files[k].size());
    if (fs::exists(path)) continue;
    size_t same = 0;
    while (same < k && folder.files[same] != folder.files[k]) same++;
    if (same < k) {
      fs::create_hard_link(folder.name + "/" + body_enum_name(static_cast<int>(same)) + ".obj", path);
    } else {
      std::ofstream(path, std::ios::binary) << folder.files[k];
    }
  }
  return bytes;
}

// The folder's parts, each file opened, as the game hands them to the reader.
std::vector<ModelFolderPart> opened_parts(const Folder &folder) {
  std::vector<ModelFolderPart> parts;
  for (size_t k = 0; k < folder.files.size(); k++) {
    if (folder.files[k].empty()) continue;
    const std::string path = folder.name + "/" + body_enum_name(static_cast<int>(k)) + ".obj";
    parts.push_back(ModelFolderPart{static_cast<int>(k), fopen(path.c_str(), "rb"), path, ObjScale{}});
  }
  return parts;
}

// The parts handed to the worker as the folder's, read; the milliseconds from the
// hand-over to the finished folder, and into shares (by part, when given) what each
// model brings. How many models were taken.
int read_parts(const Folder &folder, std::vector<ModelFolderPart> parts, double *ms,
               std::vector<FighterShare> *shares = nullptr) {
  const auto begin = std::chrono::steady_clock::now();
  queue_model_folder(std::move(parts), folder.name.c_str(), FILE_GUEST_READER, "kelm", FighterShare{});
  wait_model_folders(-1);
  *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  ModelFolderRead read;
  take_finished_model_folder(&read);
  int taken = 0;
  for (ModelPartRead &part : read.parts) {
    taken += part.model ? 1 : 0;
    if (shares) (*shares)[static_cast<size_t>(part.body)] = obj_model_fighter_share(part.model);
    obj_model_free(part.model);
  }
  return taken;
}

void BM_ReadFolder(benchmark::State &state, Folder folder) {
  const long long bytes = write_folder(folder);
  int taken = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    double took = 0;
    taken = read_parts(folder, opened_parts(folder), &took);
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
  }
  state.counters["mib"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["models"] = taken;
  state.counters["median_ms"] = median_of(ms);
}

// A new game after one part's model was exported again: the folder's other parts
// kept on, handed unread with their shares (measured by a whole reading first) to
// be judged in their places, and that part (again) opened and read. Against
// BM_ReadFolder of the same folder, what the player waits for the part, where the
// whole folder was read before every part came on again.
void BM_ReadOnePartAgain(benchmark::State &state, Folder folder, int again) {
  write_folder(folder);
  std::vector<FighterShare> shares(folder.files.size());
  double took = 0;
  read_parts(folder, opened_parts(folder), &took, &shares);
  int taken = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    std::vector<ModelFolderPart> parts = opened_parts(folder);
    for (ModelFolderPart &part : parts) {
      if (part.body == again) continue;
      fclose(part.file);
      part.file = nullptr;
      part.known = true;
      part.share = shares[static_cast<size_t>(part.body)];
    }
    taken = read_parts(folder, std::move(parts), &took);
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
  }
  state.counters["models"] = taken;
  state.counters["median_ms"] = median_of(ms);
}

// The same ball without texture coordinates and normals: positions and faces alone,
// as a tool exports a model with neither.
std::string plain_of(const std::string &exported) {
  std::string plain;
  size_t at = 0;
  while (at < exported.size()) {
    size_t end = exported.find('\n', at);
    end = end == std::string::npos ? exported.size() : end + 1;
    const std::string line = exported.substr(at, end - at);
    at = end;
    if (line.rfind("vt ", 0) == 0 || line.rfind("vn ", 0) == 0) continue;
    if (line.rfind("f ", 0) != 0) {
      plain += line;
      continue;
    }
    // "f a/a/a b/b/b c/c/c" names the position alone: "f a b c".
    for (size_t k = 0; k < line.size(); k++) {
      if (line[k] != '/') {
        plain += line[k];
        continue;
      }
      while (k + 1 < line.size() && line[k + 1] != ' ' && line[k + 1] != '\n') k++;
    }
  }
  return plain;
}

// One head of 20 000 triangles loaded alone (obj_model_load: read, scanned, parsed
// and measured), as exported with texture coordinates and normals, and plain.
// What counts here is the instructions a load takes, which the machine's own
// counters may not give: run under callgrind, collecting in the load alone,
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='obj_model_load*'
//     build/bench/bench/bench_obj_read --benchmark_filter=BM_LoadHead/textured
// and divide its "Collected" by the iterations (4). With a face's corners counted
// in the walk that finds its line's end, a textured head takes 151.3 M and a plain
// one 76.4 M (161.4 M and 80.0 M while each face line was walked twice).
void BM_LoadHead(benchmark::State &state, const std::string &text, const char *name) {
  std::ofstream(name, std::ios::binary) << text;
  std::vector<double> ms;
  long long triangles = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    ObjShapeList *model = obj_model_load(name, ".", nullptr, FILE_GUEST_READER);
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!model) {
      state.SkipWithError("the head did not load");
      return;
    }
    triangles = obj_model_fighter_share(model).triangles;
    obj_model_free(model);
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["median_ms"] = median_of(ms);
}

const std::string exported_head = obj_exported_ball(0.125, 100, 100);

// What BM_VerifyPart times.
enum class Verify { HASH, VERIFY, PARSE };

void BM_VerifyPart(benchmark::State &state, Verify what) {
  // 77 x 77: 11 858 triangles, about a MiB as a modelling tool exports them.
  const std::string text = obj_exported_ball(0.125, 77, 77);
  const char *name = "part_exported.obj";
  std::ofstream(name, std::ios::binary) << text;
  ObjShapeList *read = obj_model_load(name, ".", nullptr, FILE_GUEST_READER);
  const uint64_t hash = read ? read->file_hash : 0;
  obj_model_free(read);
  std::vector<double> ms;
  for (auto _ : state) {
    bool unchanged = false;
    ObjShapeList *model = nullptr;
    const auto begin = std::chrono::steady_clock::now();
    if (what == Verify::HASH) {
      unchanged = XXH3_64bits(text.data(), text.size()) == hash;
      benchmark::DoNotOptimize(unchanged);
    } else {
      FILE *file = fopen(name, "rb");
      model = what == Verify::VERIFY
                  ? obj_model_verify(file, hash, &unchanged, name, ".", nullptr, FILE_GUEST_READER)
                  : obj_model_read(file, name, ".", nullptr, FILE_GUEST_READER);
      if (file) fclose(file);
    }
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    obj_model_free(model);
    if (what == Verify::PARSE ? !model : !unchanged) {
      state.SkipWithError("the part was not read as it is");
      return;
    }
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
  }
  state.counters["mib"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["median_ms"] = median_of(ms);
}

// A model loaded for a fighter whose go_on is asked at every step: the load's time
// and its longest step (longest_step_ms), which for a model of many faces in one
// group is the loader's last step, its export of them, asked about by nothing; and
// whether it loaded (a model past a bound is read, then refused).
void BM_LoadSteps(benchmark::State &state, const std::string &text, const char *name) {
  std::ofstream(name, std::ios::binary) << text;
  std::vector<double> ms, longest;
  bool loaded = false;
  for (auto _ : state) {
    StepGaps gaps;
    ObjFighter kelm;
    kelm.name = "kelm";
    kelm.go_on = note_step;
    kelm.go_on_with = &gaps;
    const auto begin = std::chrono::steady_clock::now();
    gaps.last = thread_cpu_ms();
    ObjShapeList *model = obj_model_load(name, ".", nullptr, FILE_GUEST_READER, ObjScale{}, &kelm);
    gaps.at_step();
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    loaded = model != nullptr;
    obj_model_free(model);
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
    longest.push_back(gaps.most);
  }
  state.counters["median_ms"] = median_of(ms);
  state.counters["longest_step_ms"] = max_of(longest);
  state.counters["loaded"] = loaded ? 1 : 0;
}

// How the heap a folder's models held goes back to the system once they are freed:
// a trim of every arena after the free, under glibc's own thresholds, as the game's
// quiet point did; or the thresholds the game fixes at its start
// (app/heap_release.h), the free alone.
enum class HandBack { TRIM, THRESHOLDS };

void BM_HandBackAfterFolder(benchmark::State &state, Folder folder, HandBack how) {
  // Once fixed, glibc's own dynamic thresholds are gone for the process: the trim's
  // rows run first. A large block is mapped on its own only where no free room in
  // its arena takes it, and the rows before leave such room (a game's start has
  // none): the thresholds_ rows alone (--benchmark_filter=thresholds_) measure the
  // game's case.
  if (how == HandBack::THRESHOLDS) fix_heap_thresholds();
  write_folder(folder);
  std::vector<double> ms, free_ms, mib;
  for (auto _ : state) {
    std::vector<ModelFolderPart> parts = opened_parts(folder);
    queue_model_folder(std::move(parts), folder.name.c_str(), FILE_GUEST_READER, "kelm", FighterShare{});
    wait_model_folders(-1);
    ModelFolderRead read;
    take_finished_model_folder(&read);
    const double before = resident_mib();
    const auto begin = std::chrono::steady_clock::now();
    for (ModelPartRead &part : read.parts) obj_model_free(part.model);
    const double freed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (how == HandBack::TRIM) malloc_trim(0);
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    mib.push_back(before - resident_mib());
    state.SetIterationTime(took / 1000.0);
    ms.push_back(took);
    free_ms.push_back(freed);
  }
  state.counters["handed_back_mib"] = median_of(mib);
  state.counters["median_ms"] = median_of(ms);
  state.counters["free_ms"] = median_of(free_ms);
}

// clang-format off
BENCHMARK_CAPTURE(BM_LoadHead, textured, exported_head, "head_textured.obj")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_LoadHead, plain, plain_of(exported_head), "head_plain.obj")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_LoadSteps, head_as_exported, exported_head, "head_steps.obj")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadSteps, most_a_mesh_holds_as_exported, obj_exported_ball(0.125, 250, 256), "mesh_most_steps.obj")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadSteps, fighters_triangles_in_one_group, obj_exported_ball(0.125, 512, 256), "one_group_steps.obj")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadSteps, densest_file, obj_dense_pentagons(OBJ_POLYGON_WORK / 25), "densest_steps.obj")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, worn_as_exported, Folder{"worn", worn_as_exported()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, at_the_triangles_as_exported, Folder{"triangles", at_the_triangles_as_exported()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, densest_on_every_part, Folder{"densest", densest_on_every_part()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, points_filling_the_files, Folder{"points", points_filling_the_files()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, one_long_line, Folder{"line", one_long_line()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, one_long_line_of_f, Folder{"line_of_f", one_long_line_of_f()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, polygons_at_the_work, Folder{"polygons", polygons_at_the_work()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadFolder, most_scanning, Folder{"scanning", most_scanning()})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadOnePartAgain, worn_as_exported_its_right_foot, Folder{"worn", worn_as_exported()}, BODY_R_FOOT)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadOnePartAgain, at_the_triangles_as_exported_its_breast, Folder{"triangles", at_the_triangles_as_exported()}, BODY_BREAST)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_VerifyPart, hash, Verify::HASH)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_VerifyPart, verify, Verify::VERIFY)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_VerifyPart, parse, Verify::PARSE)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_HandBackAfterFolder, trim_worn_as_exported, Folder{"worn", worn_as_exported()}, HandBack::TRIM)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HandBackAfterFolder, trim_at_the_triangles_as_exported, Folder{"triangles", at_the_triangles_as_exported()}, HandBack::TRIM)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HandBackAfterFolder, trim_densest_on_every_part, Folder{"densest", densest_on_every_part()}, HandBack::TRIM)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HandBackAfterFolder, thresholds_worn_as_exported, Folder{"worn", worn_as_exported()}, HandBack::THRESHOLDS)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HandBackAfterFolder, thresholds_at_the_triangles_as_exported, Folder{"triangles", at_the_triangles_as_exported()}, HandBack::THRESHOLDS)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HandBackAfterFolder, thresholds_densest_on_every_part, Folder{"densest", densest_on_every_part()}, HandBack::THRESHOLDS)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// clang-format on

}  // namespace

int main(int argc, char **argv) {
  // A folder of the benchmark's own for the files, removed at the end.
  char name[] = "/tmp/kelmorad-obj-read-XXXXXX";
  if (!mkdtemp(name)) return 1;
  const fs::path home = fs::current_path();
  fs::current_path(name);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  end_model_folders();
  fs::current_path(home);
  fs::remove_all(name);
  return 0;
}
