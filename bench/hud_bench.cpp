// draw_hud with every element switched on and busy (online, both bout entries,
// 18 user rows, the debug lines of a selected joint, the reaction timer, all
// meters over a filled replay cache, emotes and name labels), through a renderer
// that only counts its 2D calls, with the texts counted as the HUD asks for them:
// the HUD's own work per frame, without GL drawing. For comparison in the same
// run, the same frame with "hud" off (the avatar step and the script hook only).
// Reports frame time (min, median, max). Needs an X display with GL.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_gl.h"
#include "options/options.h"
#include "cosmetics/belts.h"
#include "files/replay_cache.h"
#include "sim/bout.h"
#include "render/facade.h"
#include "net/user_list.h"
#include "render/text.h"
#include "scene/hud.h"
#include "sim/global_objects.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world.h"

namespace {

BenchGlWindow gl;
long long texts_drawn = 0;
long long shapes_drawn = 0;
char user_rows[HUD_USER_LIST_ROWS + 2][32];

class CountingRender : public Render {
 public:
  ~CountingRender() override { release(); }
  bool init() override { return true; }
  void draw_disk(int, int, int, float, float, float, float, float, float) override {
    shapes_drawn++;
  }
  void draw_rect_outline(float, float, float, float) override { shapes_drawn++; }
  void draw_quad(float, float, float, float) override { shapes_drawn++; }
};

Render *make_counting() { return new CountingRender(); }

// The texts the HUD asks render/text for are counted as they are asked (they are
// still drawn); the room's user list is the bench's own.
UserList bench_room_users;
void install_counting_seam() {
  hud_events = {};
  text_draw_observer = [](const TextDrawCall &) { texts_drawn++; };
  global_objects[SLOT_ROOM_USERS] = &bench_room_users;
}

// Everything the HUD can show, at once.
void busy_game() {
  for (int option :
       {OPTION_HUD, OPTION_SCORE, OPTION_TIMER, OPTION_TEXT, OPTION_NAME, OPTION_AVATAR,
        OPTION_EMOTE, OPTION_MONEY, OPTION_EQUIPMENT, OPTION_DL, OPTION_DEBUG, OPTION_INFO,
        OPTION_ALTIMETER, OPTION_SPEEDOMETER, OPTION_DAMAGEMETER, OPTION_SCORINGMETER}) {
    set_option(option, 1);
  }
  set_option(OPTION_CHATCACHE, 0);
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  ls->game_type = 1;
  ls->replay_mode = 0;  // the start-up state plays the demo replays
  ls->num_bouts = gs->num_players;
  ls->frame_tick = 500000;
  ls->turn_timeout = ls->frame_tick + 4000;
  ls->selected_player = 0;
  ls->selected_joint = 4;
  ls->selected_part = 25;
  gs->turn_frame = 0;
  gs->match_frame = 400;
  gs->ghost_mode_index = 1;
  get_rules()->reactiontime = 10;
  get_rules()->pointthreshold = 50;
  for (int i = 0; i < 2; i++) {
    Bout *b = get_bout(i);
    b->client_id = 10 + i;
    n_strncpyz(b->name, i == 0 ? "first" : "second", sizeof b->name);
    b->member.qi = 2500 * (i + 1);
    b->member.rank = 7;
    b->member.streak = 4;
    Player *p = get_player(i);
    n_strncpyz(p->emote.text, "hello there", sizeof p->emote.text);
    p->emote.display_ms = 5000;
    p->emote.deadline = ls->frame_tick + 2500;
    p->name_tag.time_ms = ls->frame_tick - 2200;
    n_strncpyz(p->customs.TEXT, "signature", sizeof p->customs.TEXT);
  }
  for (int i = 0; i < HUD_USER_LIST_ROWS + 1; i++) {
    snprintf(user_rows[i], sizeof user_rows[i], "user%02i", i);
    bench_room_users.set_name(i, user_rows[i]);
  }
  MoneyRecord *money = get_money_record();
  money->amount = 900;
  money->set = 1;
  for (int k = 0; k <= gs->match_frame; k++) {
    ReplayCacheFrame *c = replay_cache_frame(k);
    if (!c) break;
    c->used = 1;
    c->frame_damage[0][25] = 0.5f;
    c->frame_impact[1][3] = 30.0f;
  }
}

void run_hud(benchmark::State &state, int hud_on) {
  if (!gl.context || !active_renderer) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  busy_game();
  set_option(OPTION_HUD, hud_on);
  texts_drawn = shapes_drawn = 0;
  for (auto _ : state) {
    draw_hud(get_game_state(), get_rules(), get_match_result());
  }
  state.counters["texts"] =
      benchmark::Counter(static_cast<double>(texts_drawn), benchmark::Counter::kAvgIterations);
  state.counters["shapes"] =
      benchmark::Counter(static_cast<double>(shapes_drawn), benchmark::Counter::kAvgIterations);
}

void BM_DrawHudBusy(benchmark::State &state) { run_hud(state, 1); }
void BM_DrawHudOff(benchmark::State &state) { run_hud(state, 0); }

BENCHMARK(BM_DrawHudBusy)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);
BENCHMARK(BM_DrawHudOff)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) {
  // The renderer reads its UI textures from the game directory.
  if (chdir(KELMORAD_GAME_DIR) != 0)
    std::fprintf(stderr, "no game directory %s\n", KELMORAD_GAME_DIR);
  ode_startup();
  init_game_state();
  alloc_replay_cache();
  if (open_bench_gl_window(&gl, "hud bench", 64, 64)) {
    renderer_factory.make_raytrace = make_counting;
    renderer_factory.make_shader = make_counting;
    renderer_factory.make_basic = make_counting;
    renderer_factory.publish = [](Render *) {};
    create_renderer();
    install_counting_seam();
  } else {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (active_renderer) destroy_renderer();
  close_bench_gl_window(&gl);
  free_replay_cache();
  destroy_world();
  free_game_state();
  ode_shutdown();
  return 0;
}
