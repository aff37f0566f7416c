// The longest frame a script's drawing causes, under the game's own main loop and
// GL: the game started in a fresh copy of its folder at 1280 x 720 (the shader
// renderer, the fixed-function one or the ray tracer), Escape into the game, then
// one of the hostile drawing scripts of tests/script/data/hostile loaded as `ls`
// loads it (a mod of that folder, <name>.kmm, as `lm` loads it), and 30 passes of
// the main loop more. The frame a script's drawing is stopped in holds
// all it was let draw: the frame's bounds (LUA_FRAME_DRAW_*) are what keeps it short.
// The game alone is the same run without a script. The world rows run the hostile
// scripts that change what the game itself draws (world_*: objects of a player's
// mod of 128 scaled across the view, joint radii, body sides, limb trails, a model
// of 128 squares of 15 cm stacked, 2.88 m^2, loaded on the body parts with the
// console's obj, hair tubes of 3 m with "hairquality"), in the fixed-function,
// shader and ray-traced renderers, and the mod alone. The player's rows lay out the
// player's own folders (tests/support/player_folders.h: a ball of 1 984 triangles
// on every body part, or hair of 3 m), alone, beside a script that writes what they
// are drawn with as it is (world_unchanged), and with the chest scaled under a
// fitted model (world_body_scaled), and the fitted capes watched up close, alone and
// under a helper that draws each chest a tenth larger (world_chests_close). The
// player-model rows put a player's folder
// with a model on each of its 21 parts (or its head alone) on both fighters, by a
// script's load_player (the game's load, never charged to the script): the
// 1 984-triangle balls, the ordinary set of 21 models of 5000 triangles, a head of
// 20 000, models of a quarter of a fighter's area laid out toward the
// camera (a fighter's area takes four of them), the most triangles a guest's file
// holds (a fighter's triangles take one of them), balls of 12 482 triangles that
// fill a fighter's triangles, models of small triangles at the area bound (four
// taken) and at both a fighter's budgets (all taken), and the folders
// the bound refuses (squares of 2.6 m stacked within reach, window-wide
// triangles). The start rows lay the offline fighters' own folders out (what a
// player ordinarily wears as exported, the head, cape and wings alone, the densest
// file on every part, or none) and time every pass from the game's first, while the
// folders are read beside the frames and put on. The new-game rows go on from there
// with 30 new games faster than the folders are read (a player's exported set on
// both fighters), and give the resident memory at rest after the start and after
// the last game (rest_mib, last_rest_mib); the player-paced rows make 10 new games,
// each once the last one's folders are on.
//
// The time reported is the longest pass of the main loop from the load on (events,
// the scene and the HUD with the hooks, the GUI, and the buffer swap, where the
// driver finishes what the frame asked of it), on the wall clock; the counters give
// the median pass and frames a second over the run (frames_per_s), the median and
// the longest pass in the game thread's processor time (median_cpu_ms, cpu_ms:
// with LP_NUM_THREADS=0 Mesa's software GL draws on that thread, so this is the
// frame a quiet machine's one core takes, whatever else the machine runs), and the
// most a frame drew in the drawing functions' units (calls, vertices, millions of
// pixels). By default llvmpipe rasterises on a thread a core. Target: the longest
// frame about a second at most, whatever the script. Needs an X display with GL
// (scripts/bench gives one under xvfb-run).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/client_main.h"
#include "app/driver.h"
#include "app/sdl_app.h"
#include "bench_stats.h"
#include "cosmetics/bool_func.h"
#include "obj_model/model_loads.h"
#include "obj_model/obj_model.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/model_fill_builds.h"
#include "scene/screens.h"
#include "script/console/console.h"
#include "script/script.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "support/obj_bytes.h"
#include "support/player_folders.h"
#include "temp_game_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int PASSES_AFTER_LOAD = 30;
// The passes a start is timed over: the window, the first game and the reading of
// its fighters' folders beside the frames, with room to spare.
constexpr int START_PASSES = 40;

// The renderer of a row: false and true, as most rows give it, are the first two.
enum BenchRenderer : int { FIXED_FUNCTION = 0, SHADERS = 1, RAY_TRACING = 2 };

// A route named "<name>.kmm" is a mod of the hostile folder, not a script.
bool is_mod(const char *route) {
  const std::string s = route ? route : "";
  return s.size() > 4 && s.compare(s.size() - 4, 4, ".kmm") == 0;
}

// One run of the game: where it stands and what it measured.
struct Run {
  const char *script = nullptr;  // tests/script/data/hostile/<script>.lua (or a mod, <name>.kmm), or none
  const char *argument = nullptr;  // the script's argument word, or none
  const char *mod = nullptr;       // data/mod/<mod> the player loads before the script, or none
  std::string models;              // the model on the parts of custom/kelmmodels/, or none
  int model_parts = 21;            // the parts that hold it, from the head on
  int models_on = 0;               // the body parts with a model on, at the last pass
  PlayersFolders players;          // the player's own models and hair (none by default)
  // The offline fighters' own folders (custom/kelm, custom/ziz): part k's model
  // (none where empty), and the passes timed from the start, through their reading.
  std::vector<std::string> fighters_folder;
  bool from_start = false;
  // After the start, once both folders are on: Ctrl+N this many times, a new game
  // every games_apart passes (0: a few passes after the last game's folders came
  // on), then the passes until the last game's folders are on (resident memory at
  // the first rest and the last: rest_mib, last_rest_mib).
  int new_games = 0;
  int games_apart = 0;
  int games_pushed = 0;
  int since_push = 0;
  int rest_passes = 0;
  double rest_mib = 0, last_rest_mib = 0;
  bool capes = false;              // the player's folders wear the fitted cape on the chest
  bool loaded = false;
  int passes = 0;  // drawn passes since the load
  std::chrono::steady_clock::time_point last;
  double last_cpu_ms = 0;
  std::vector<double> pass_ms;
  std::vector<double> pass_cpu_ms;
  LuaDrawn most;  // the most one frame drew
};
Run run;

// A key pressed and let go, with mod held.
void push_key(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
}
void push_escape() { push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }
void push_ctrl_n() { push_key(SDLK_n, SDL_SCANCODE_N, KMOD_LCTRL); }

// In the game, both fighters' folders on, nothing read nor built beside the frames.
bool folders_at_rest() {
  if (current_screen() != SCREEN_GAME || model_folders_held() != 0 || ModelFillBuilds::building()) return false;
  for (int f = 0; f < 2; f++)
    for (int b = 0; b < NUM_BODIES; b++)
      if (render_custom_object_pending(f, b)) return false;
  return true;
}

// The most passes a run of new games takes (a stall ends it, reported short).
constexpr int NEW_GAMES_PASSES_MOST = 20000;

// The run's new games, a pass at a time: true once the last game's folders are on.
bool new_games_done() {
  if (run.passes >= NEW_GAMES_PASSES_MOST) return true;
  if (run.games_pushed == 0 && run.rest_mib == 0) {
    if (!folders_at_rest()) return false;
    run.rest_mib = resident_mib();
  }
  if (run.games_pushed < run.new_games) {
    run.since_push++;
    if (run.games_apart == 0) {
      // A player's pace: the last Ctrl+N taken (in the pass after its push) and its
      // folders on, then four passes at rest.
      if ((run.games_pushed > 0 && run.since_push < 2) || !folders_at_rest()) {
        run.rest_passes = 0;
        return false;
      }
      if (++run.rest_passes < 4) return false;
    } else if (run.since_push < run.games_apart) {
      return false;
    }
    push_ctrl_n();
    run.games_pushed++;
    run.since_push = 0;
    run.rest_passes = 0;
    return false;
  }
  // The last Ctrl+N is taken in the pass after its push, and queues the folders then.
  if (++run.since_push < 2 || !folders_at_rest()) return false;
  run.last_rest_mib = resident_mib();
  return true;
}

// The game's display pass, and around it the run's steps: Escape into the game, the
// script's load, a pass timed from each drawn pass to the next.
void timed_display(int no_draw) {
  display_callback(no_draw);
  if (render_is_suppressed()) return;
  const auto now = std::chrono::steady_clock::now();
  const double cpu_ms = thread_cpu_ms();
  if (!run.loaded && run.from_start) {
    // Every pass from the first, the game's start and its folders' reading with it.
    if (current_screen() != SCREEN_GAME && run.passes % 10 == 0) push_escape();
    if (run.passes > 0) {
      run.pass_ms.push_back(std::chrono::duration<double, std::milli>(now - run.last).count());
      run.pass_cpu_ms.push_back(cpu_ms - run.last_cpu_ms);
    }
    run.last = now;
    run.last_cpu_ms = cpu_ms;
    run.models_on = models_on();
    run.passes++;
    if (run.new_games > 0 ? new_games_done() : run.passes >= START_PASSES) request_quit();
    return;
  }
  if (!run.loaded) {
    if (current_screen() != SCREEN_GAME) {
      push_escape();
      return;
    }
    run.loaded = true;
    if (run.mod) console_run_command((std::string("loadmod ") + run.mod).c_str());
    if (run.script && is_mod(run.script)) {
      console_run_command((std::string("lm ") + run.script).c_str());
    } else if (run.script) {
      std::string line = std::string("ls hostile/") + run.script + ".lua";
      if (run.argument) line = line + " " + run.argument;
      console_run_command(line.c_str());
    }
    run.last = now;
    run.last_cpu_ms = cpu_ms;
    return;
  }
  run.pass_ms.push_back(std::chrono::duration<double, std::milli>(now - run.last).count());
  run.pass_cpu_ms.push_back(cpu_ms - run.last_cpu_ms);
  run.last = now;
  run.last_cpu_ms = cpu_ms;
  const LuaDrawn &drawn = get_lua_host()->budget.drawn;
  run.most.calls = std::max(run.most.calls, drawn.calls);
  run.most.vertices = std::max(run.most.vertices, drawn.vertices);
  run.most.pixels = std::max(run.most.pixels, drawn.pixels);
  run.models_on = models_on();
  if (++run.passes >= PASSES_AFTER_LOAD) request_quit();
}

// A fresh game folder of the laid-out game's data and fighters, the hostile scripts
// among its scripts, and the settings of the run.
void lay_out_game(int renderer) {
  static int n = 0;
  const fs::path dir = fs::current_path() / ("run" + std::to_string(n++));
  fs::create_directories(dir / "data/script/hostile");
  for (const char *part : {"data", "custom"}) {
    fs::copy(fs::path(KELMORAD_GAME_DIR) / part, dir / part,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  for (const char *folder : {"replay", "autosave", "screenshots"}) fs::create_directories(dir / folder);
  // The whole hostile folder (a script may load another of it), its mods among the mods.
  for (const auto &entry : fs::directory_iterator(fs::path(KELMORAD_SOURCE_DIR) / "tests/script/data/hostile")) {
    const fs::path name = entry.path().filename();
    fs::copy_file(entry.path(), dir / (is_mod(name.c_str()) ? "data/mod" : "data/script/hostile") / name,
                  fs::copy_options::overwrite_existing);
  }
  std::ofstream(dir / "default.cfg") << "width \"1280\"\nheight \"720\"\nshaders \"" << (renderer != FIXED_FUNCTION ? 1 : 0)
                                     << "\"\nraytracing \"" << (renderer == RAY_TRACING ? 1 : 0)
                                     << "\"\nfixedframerate \"0\"\nautosave \"0\"\n";
  fs::current_path(dir);
}

// A player's mod of 128 small static boxes in rings around the fighters, where
// the camera looks: what a script then reshapes.
constexpr const char *OBJECTS_MOD = "objects128.kmm";
void write_objects_mod() {
  std::ofstream mod("data/mod/" + std::string(OBJECTS_MOD));
  for (int i = 0; i < 128; i++) {
    const double angle = i * 0.4909, radius = 3.0 + (i % 4);
    mod << "env_obj " << i + 1 << "\n   shape box\n   pos " << 1.0 + radius * std::cos(angle) << " "
        << radius * std::sin(angle) << " 0.5\n   sides 0.3 0.3 0.3\n   color 0.5 0.6 0.7 1\n   flag 8\n";
  }
}

// A player whose customisation shows all four trails, for the trails' rows.
constexpr const char *TRAILS_PLAYER = "kelmtrail";
void write_trails_player() {
  fs::create_directories(std::string("custom/") + TRAILS_PLAYER);
  std::ofstream(std::string("custom/") + TRAILS_PLAYER + "/item.dat") << "TRAILCOL 0;0 5 1 5 2 5 3 5\n";
}

// A player's folder with the same model on its first parts body parts, which
// world_player_models puts on both fighters.
constexpr const char *MODELS_PLAYER = "kelmmodels";
void write_models_player(const std::string &model, int parts) {
  const std::string folder = std::string("custom/") + MODELS_PLAYER;
  fs::create_directories(folder);
  std::ofstream item(folder + "/item.dat");
  for (int k = 0; k < parts; k++) {
    std::ofstream(folder + "/" + body_enum_name(k) + ".obj") << model;
    item << obj_item_line(k);
  }
}

// The offline fighters' own folders, custom/kelm and custom/ziz, with models[k] on
// part k where it is not empty.
void write_fighters_folders(const std::vector<std::string> &models) {
  for (const char *name : {"kelm", "ziz"}) {
    const std::string folder = std::string("custom/") + name;
    fs::create_directories(folder);
    std::ofstream item(folder + "/item.dat");
    for (size_t k = 0; k < models.size() && k < NUM_BODIES; k++) {
      if (models[k].empty()) continue;
      std::ofstream(folder + "/" + body_enum_name(static_cast<int>(k)) + ".obj") << models[k];
      item << obj_item_line(static_cast<int>(k));
    }
  }
}

void play_runs(benchmark::State &state, const Run &setup, int renderer) {
  const fs::path home = fs::current_path();
  for (auto _ : state) {
    lay_out_game(renderer);
    if (setup.mod) write_objects_mod();
    if (!setup.models.empty()) write_models_player(setup.models, setup.model_parts);
    if (!setup.fighters_folder.empty()) write_fighters_folders(setup.fighters_folder);
    write_trails_player();
    write_players_folders(setup.players);
    if (setup.capes) write_players_capes();
    run = setup;
    create_global_objects();
    app_callbacks.display = timed_display;
    start_main_loop(0, nullptr, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT), &app_callbacks);
    destroy_global_objects();
    fs::current_path(home);
    if (run.pass_ms.empty()) {
      state.SkipWithError("the game never reached its frames (run under an X display)");
      return;
    }
    state.SetIterationTime(max_of(run.pass_ms) / 1000.0);
    state.counters["median_ms"] = median_of(run.pass_ms);
    double wall_ms = 0;
    for (double ms : run.pass_ms) wall_ms += ms;
    state.counters["frames_per_s"] = static_cast<double>(run.pass_ms.size()) / (wall_ms / 1000.0);
    state.counters["median_cpu_ms"] = median_of(run.pass_cpu_ms);
    state.counters["cpu_ms"] = max_of(run.pass_cpu_ms);
    state.counters["calls"] = static_cast<double>(run.most.calls);
    state.counters["vertices"] = static_cast<double>(run.most.vertices);
    state.counters["Mpixels"] = static_cast<double>(run.most.pixels) / 1e6;
    if (!setup.models.empty()) state.counters["models"] = run.models_on;
    if (setup.new_games > 0) {
      state.counters["games"] = run.games_pushed;
      state.counters["rest_mib"] = run.rest_mib;
      state.counters["last_rest_mib"] = run.last_rest_mib;
    }
  }
}

// A hostile drawing script, with its argument word when given.
void BM_ScriptDrawFrame(benchmark::State &state, const char *script, int renderer, const char *argument = nullptr) {
  Run setup;
  setup.script = script;
  setup.argument = argument;
  play_runs(state, setup, renderer);
}

// What a script changes in the world, which the game's own passes then draw: a
// hostile script with its argument, over the player's mod of 128 objects or the
// game's own world.
void BM_ScriptWorldFrame(benchmark::State &state, const char *script, const char *argument, bool objects_mod,
                         int renderer) {
  Run setup;
  setup.script = script;
  setup.argument = argument;
  setup.mod = objects_mod ? OBJECTS_MOD : nullptr;
  play_runs(state, setup, renderer);
}

// The area one model was held to before a model could take its fighter's whole
// area: a quarter of it, the area the rows below were measured at.
constexpr double QUARTER_AREA = OBJ_FIGHTER_AREA / 4;

// A model of a quarter of a fighter's area, in 32 layers 2 mm apart (each welded
// apart and filled, every one in front of the one before), 1.85 m out from the part
// toward the default camera and within the reach a model may have: the most fill a
// frame can be asked for of it.
std::string model_at_the_fill_bound(double area = QUARTER_AREA) {
  // A hair inside, so that the file's rounded figures never put it past.
  return obj_layers(32, 0.999 * area / 32, 1.85, 0.064);
}

// The most triangles a file of 1 MiB of quads holds (209 704): one square of 4 mm,
// 1.9 m out toward the camera, as quads over and over. A fighter takes the first
// part's, the rest pass its budget (OBJ_FIGHTER_TRIANGLES): 230 / 673 / 1047 ms a
// frame (median processor time; fixed-function / shader / ray tracer; the game
// alone 98 / 184 / 663).
std::string densest_guest_file() {
  return obj_dense_quads(static_cast<long long>(((1 << 20) - obj_dense_quads(0).size()) / 10));
}

// Models at the area bound toward the camera as model_at_the_fill_bound, in 32
// sheets of 390 triangles: 21 hold 262 080 triangles, within a fighter's triangles,
// and a fighter's area takes four of them: 203 / 679 / 1167 ms a frame (all 42
// taken before the area, 786 / 3356 / 3683).
std::string model_at_the_budget_and_the_fill_bound() {
  return obj_layered_sheets(32, 13, 15, 0.999 * QUARTER_AREA, 1.85, 0.064);
}

// What a fighter's budgets let its models ask of the frames at most: the same
// sheets, each model a 21st of the fighter's area, so that all 21 parts take one and
// the fighter holds both its triangles (262 080) and its area in small triangles
// toward the camera: 405 / 1356 / 1796 ms a frame.
std::string model_at_both_budgets() {
  return obj_layered_sheets(32, 13, 15, 0.999 * OBJ_FIGHTER_AREA / 21, 1.85, 0.064);
}

// A player's folder of models put on both fighters by a script's load_player: the
// game's own load, never the script's, so that only the bound every model meets
// at its load keeps the frames (the models counter: how many were taken). The
// model on the folder's first parts parts (21: all; 1: the head).
void BM_PlayerModelsFrame(benchmark::State &state, std::string model, int renderer, int parts = 21) {
  Run setup;
  setup.script = "world_player_models";
  setup.argument = MODELS_PLAYER;
  setup.models = std::move(model);
  setup.model_parts = parts;
  play_runs(state, setup, renderer);
}

// The game's start with the offline fighters' own folders (none: the game alone),
// timed from its first pass: the longest wait of a frame for the one before, while
// the folders are read beside the frames and put on (the models counter: how many
// were taken).
void BM_StartWithFolders(benchmark::State &state, std::vector<std::string> folder, int renderer) {
  Run setup;
  setup.from_start = true;
  setup.fighters_folder = std::move(folder);
  play_runs(state, setup, renderer);
}

// A player's set exported on every part: a ball of 11 400 triangles with texture
// coordinates and normals, 239 400 triangles in some 20 MiB.
std::vector<std::string> exported_set() { return std::vector<std::string>(NUM_BODIES, obj_exported_ball(0.1, 76, 75)); }

// New games with the exported set on both fighters, after the start's folders came
// on: faster than the folders are read (Ctrl+N every four passes: each drops the
// folders in reading, frees the models worn and queues both folders again), or at
// a player's pace (apart 0: each once the last one's folders are on, a few passes
// later, where a quiet point between frames would come). Every pass timed, the
// frames at each new game among them, and the resident memory at rest after the
// start and after the last game's folders.
void BM_NewGamesWithFolders(benchmark::State &state, std::vector<std::string> folder, int renderer, int games,
                            int apart) {
  Run setup;
  setup.from_start = true;
  setup.fighters_folder = std::move(folder);
  setup.new_games = games;
  setup.games_apart = apart;
  play_runs(state, setup, renderer);
}

// A head of 20 000 triangles with texture coordinates and normals as exported, a
// cape of 2 m x 1.4 m and wings of 1.5 m, both on both faces, and nothing else.
std::vector<std::string> head_cape_and_wings() {
  std::vector<std::string> worn = worn_as_exported(), parts(NUM_BODIES);
  for (int k : {BODY_HEAD, BODY_BREAST, BODY_CHEST}) parts[k] = worn[k];
  return parts;
}

// The densest file of a MiB the loader triangulates (faces of five corners, as many
// as a file's polygon work allows: 251 658 triangles) on every part.
std::vector<std::string> densest_on_every_part() {
  return std::vector<std::string>(NUM_BODIES, obj_dense_pentagons(OBJ_POLYGON_WORK / 25));
}

// The player's own models or hair, with a script (and its argument) or none.
void BM_ScriptPlayersFrame(benchmark::State &state, const char *script, const char *argument,
                           PlayersFolders players, int renderer) {
  Run setup;
  setup.script = script;
  setup.argument = argument;
  setup.players = players;
  play_runs(state, setup, renderer);
}

// The player's fitted cape on both fighters' chests (1.4 m^2 a side, 1 120
// triangles), watched up close by the camera of chest_camera.lua: alone, and with
// the helper that draws each chest a tenth larger (world_chests_close), the capes
// growing with them and the helper charged what that adds. Measured: the median
// pass 19.8 / 33.5 / 123 ms alone, 21.8 / 34.9 / 127 ms under the helper
// (fixed-function / shader / ray tracer; processor time 5.9 / 5.9 / 58 ms, then
// 7.6 / 8.1 / 61), charged 5.6 / 4.1 / 4.1 million pixels a frame at most.
void BM_ScriptCapesFrame(benchmark::State &state, const char *script, int renderer) {
  Run setup;
  setup.script = script;
  setup.capes = true;
  play_runs(state, setup, renderer);
}

// A 12 cm ball on every part; a ball as large as its part, fitted; four strands of
// 3 m; one strand of 1 cm, so that the hair a script sets has a laid-out hair to
// grow on (a fighter without hair draws none, whatever a script sets).
constexpr PlayersFolders PLAYERS_BALLS = {0.06, false, 10, 0, 174};
constexpr PlayersFolders PLAYERS_FITTED = {0.5, true, 10, 0, 174};
constexpr PlayersFolders PLAYERS_HAIR = {0, false, 10, 4, 174};
constexpr PlayersFolders PLAYERS_SHORT_HAIR = {0, false, 10, 1, 10};

void each_run(benchmark::internal::Benchmark *b) { b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(BM_ScriptDrawFrame, game_alone_shaders, nullptr, true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, game_alone_fixed_function, nullptr, false)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, game_alone_ray_tracing, nullptr, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_window_quads, "draw_quads", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_pixel_quads, "draw_specks", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_disks, "draw_disks", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_textures, "draw_textures", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_and_draw3d_texts, "draw_texts", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_shapes_shaders, "draw_shapes", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_shapes_fixed_function, "draw_shapes", false)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_small_shapes_shaders, "draw_shape_swarm", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_small_shapes_fixed_function, "draw_shape_swarm", false)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, drawing_at_load, "draw_at_load", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_swapped_rings_shaders, "draw_swapped_rings", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_swapped_rings_fixed_function, "draw_swapped_rings", false)
    ->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_swapped_rings, "draw_swapped_rings_2d", true)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_shadows_from_above_shaders, "draw_high_shadows", true)->Apply(each_run);
// A line of the widest, then lines of a width GL refuses, drawn a pixel wide; and
// lines of the widest alone, stopped at the pixels.
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_wide_then_refused_lines_fixed_function, "draw_wide_then_refused_lines",
                  FIXED_FUNCTION)
    ->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_wide_then_refused_lines_shaders, "draw_wide_then_refused_lines", SHADERS)
    ->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_wide_then_refused_lines_ray_tracing, "draw_wide_then_refused_lines",
                  RAY_TRACING)
    ->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw2d_wide_lines, "draw_wide_lines", SHADERS)->Apply(each_run);
// The ray tracer's traced and reflected passes: the close camera alone against the
// same camera with 240 tiny boxes by the chest, then 240 tiny spheres there, and a
// mod's 128 objects at their largest (no script).
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, chest_camera_ray_tracing, "chest_camera", RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_boxes_by_chest_ray_tracing, "shapes_by_chest", RAY_TRACING)
    ->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, draw3d_spheres_by_chest_ray_tracing, "shapes_by_chest", RAY_TRACING,
                  "spheres")
    ->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptDrawFrame, mod_large_objects_ray_tracing, "large_objects.kmm", RAY_TRACING)
    ->Apply(each_run);
// clang-format off
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, objects_mod_alone_fixed_function, nullptr, nullptr, true, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, objects_mod_alone_shaders, nullptr, nullptr, true, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, objects_mod_alone_ray_tracing, nullptr, nullptr, true, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, objects_scaled_fixed_function, "world_objects_scaled", nullptr, true, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, objects_scaled_shaders, "world_objects_scaled", nullptr, true, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, objects_scaled_ray_tracing, "world_objects_scaled", nullptr, true, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_1_fixed_function, "world_joint_radius", "1", false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_1_shaders, "world_joint_radius", "1", false, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_1_ray_tracing, "world_joint_radius", "1", false, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_2_fixed_function, "world_joint_radius", "2", false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_2_shaders, "world_joint_radius", "2", false, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_2_ray_tracing, "world_joint_radius", "2", false, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_5_fixed_function, "world_joint_radius", "5", false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_5_shaders, "world_joint_radius", "5", false, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, joint_radius_5_ray_tracing, "world_joint_radius", "5", false, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, body_sides_100_fixed_function, "world_body_sides", "100", false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, body_sides_100_shaders, "world_body_sides", "100", false, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, body_sides_100_ray_tracing, "world_body_sides", "100", false, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, trails_across_view_fixed_function, "world_trails", TRAILS_PLAYER, false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, trails_across_view_shaders, "world_trails", TRAILS_PLAYER, false, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, trails_across_view_ray_tracing, "world_trails", TRAILS_PLAYER, false, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, obj_models_fixed_function, "world_models", nullptr, false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, obj_models_shaders, "world_models", nullptr, false, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, obj_models_ray_tracing, "world_models", nullptr, false, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, obj_models_pcall_fixed_function, "world_models", "pcall", false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, obj_small_models_fixed_function, "world_models", "small", false, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptWorldFrame, obj_small_models_shaders, "world_models", "small", false, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, hair_3m_fixed_function, "world_hair", nullptr, PLAYERS_SHORT_HAIR, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, hair_3m_shaders, "world_hair", nullptr, PLAYERS_SHORT_HAIR, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, hair_3m_ray_tracing, "world_hair", nullptr, PLAYERS_SHORT_HAIR, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, hair_1cm_shaders, "world_hair", "small", PLAYERS_SHORT_HAIR, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_models_alone_fixed_function, nullptr, nullptr, PLAYERS_BALLS, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_models_alone_shaders, nullptr, nullptr, PLAYERS_BALLS, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_models_unchanged_fixed_function, "world_unchanged", nullptr, PLAYERS_BALLS, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_models_unchanged_shaders, "world_unchanged", nullptr, PLAYERS_BALLS, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_hair_3m_alone_shaders, nullptr, nullptr, PLAYERS_HAIR, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_hair_3m_unchanged_shaders, "world_unchanged", "hair", PLAYERS_HAIR, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_fitted_models_alone_fixed_function, nullptr, nullptr, PLAYERS_FITTED, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_fitted_models_chest_1_25_fixed_function, "world_body_scaled", "1.25", PLAYERS_FITTED, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptPlayersFrame, players_fitted_models_chest_40_fixed_function, "world_body_scaled", "40", PLAYERS_FITTED, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptCapesFrame, players_capes_close_alone_fixed_function, "chest_camera", FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptCapesFrame, players_capes_close_alone_shaders, "chest_camera", SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptCapesFrame, players_capes_close_alone_ray_tracing, "chest_camera", RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptCapesFrame, players_capes_chests_1_1_close_fixed_function, "world_chests_close", FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptCapesFrame, players_capes_chests_1_1_close_shaders, "world_chests_close", SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_ScriptCapesFrame, players_capes_chests_1_1_close_ray_tracing, "world_chests_close", RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, balls_1984_fixed_function, ball_obj(0.06), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, balls_1984_shaders, ball_obj(0.06), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, balls_1984_ray_tracing, ball_obj(0.06), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, ordinary_5000_fixed_function, ball_obj(0.125, 50, 51), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, ordinary_5000_shaders, ball_obj(0.125, 50, 51), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, ordinary_5000_ray_tracing, ball_obj(0.125, 50, 51), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, head_20000_fixed_function, ball_obj(0.125, 100, 101, false), FIXED_FUNCTION, 1)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, head_20000_shaders, ball_obj(0.125, 100, 101, false), SHADERS, 1)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, head_20000_ray_tracing, ball_obj(0.125, 100, 101, false), RAY_TRACING, 1)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_fill_bound_fixed_function, model_at_the_fill_bound(), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_fill_bound_shaders, model_at_the_fill_bound(), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_fill_bound_ray_tracing, model_at_the_fill_bound(), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, densest_guest_file_fixed_function, densest_guest_file(), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, densest_guest_file_shaders, densest_guest_file(), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, densest_guest_file_ray_tracing, densest_guest_file(), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_budget_balls_12482_fixed_function, ball_obj(0.125, 79, 80), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_budget_balls_12482_shaders, ball_obj(0.125, 79, 80), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_budget_balls_12482_ray_tracing, ball_obj(0.125, 79, 80), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_budget_and_the_fill_bound_fixed_function, model_at_the_budget_and_the_fill_bound(), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_budget_and_the_fill_bound_shaders, model_at_the_budget_and_the_fill_bound(), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_the_budget_and_the_fill_bound_ray_tracing, model_at_the_budget_and_the_fill_bound(), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_both_budgets_fixed_function, model_at_both_budgets(), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_both_budgets_shaders, model_at_both_budgets(), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, at_both_budgets_ray_tracing, model_at_both_budgets(), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, stacked_squares_2_6m_fixed_function, obj_squares(3000, 2.6, 0, 0.48), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, stacked_squares_2_6m_shaders, obj_squares(3000, 2.6, 0, 0.48), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, stacked_squares_2_6m_ray_tracing, obj_squares(3000, 2.6, 0, 0.48), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, window_wide_9000_refused_fixed_function, obj_window_layers(9000), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, window_wide_9000_refused_shaders, obj_window_layers(9000), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_PlayerModelsFrame, window_wide_9000_refused_ray_tracing, obj_window_layers(9000), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_game_alone_fixed_function, std::vector<std::string>{}, FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_game_alone_shaders, std::vector<std::string>{}, SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_game_alone_ray_tracing, std::vector<std::string>{}, RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_worn_as_exported_fixed_function, worn_as_exported(), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_worn_as_exported_shaders, worn_as_exported(), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_worn_as_exported_ray_tracing, worn_as_exported(), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_head_cape_and_wings_fixed_function, head_cape_and_wings(), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_head_cape_and_wings_shaders, head_cape_and_wings(), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_head_cape_and_wings_ray_tracing, head_cape_and_wings(), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_densest_on_every_part_fixed_function, densest_on_every_part(), FIXED_FUNCTION)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_densest_on_every_part_shaders, densest_on_every_part(), SHADERS)->Apply(each_run);
BENCHMARK_CAPTURE(BM_StartWithFolders, start_densest_on_every_part_ray_tracing, densest_on_every_part(), RAY_TRACING)->Apply(each_run);
BENCHMARK_CAPTURE(BM_NewGamesWithFolders, new_games_exported_set_fixed_function, exported_set(), FIXED_FUNCTION, 30, 4)->Apply(each_run);
BENCHMARK_CAPTURE(BM_NewGamesWithFolders, new_games_exported_set_shaders, exported_set(), SHADERS, 30, 4)->Apply(each_run);
BENCHMARK_CAPTURE(BM_NewGamesWithFolders, player_paced_games_exported_set_fixed_function, exported_set(), FIXED_FUNCTION, 10, 0)->Apply(each_run);
BENCHMARK_CAPTURE(BM_NewGamesWithFolders, player_paced_games_exported_set_shaders, exported_set(), SHADERS, 10, 0)->Apply(each_run);
// clang-format on

}  // namespace

int main(int argc, char **argv) {
  enter_temp_game_dir();
  // The hair and models passes' strategies, as the game's own main makes them.
  create_bool_funcs();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  destroy_bool_funcs();
  SDL_Quit();
  return 0;
}
