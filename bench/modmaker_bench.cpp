// The mod editor's commit (write the whole mod, read it back, rebuild the world, a
// new local game) on the largest world a mod holds, 128 objects and 16 object
// joints, against the mod cycle alone (save_mod, then open_mod) in the same run,
// the editor's opening and closing, the object pages' refresh, one wheel-notch
// commit on an object, the editor's pick in the scene against the game's own pick
// on the same world and ray, one drag-step commit and "Reset Mod". Times in ms (the
// picks in µs); no window (the widgets need no graphics to be built or laid out).
#include <benchmark/benchmark.h>
#include <guichan/actionevent.hpp>
#include <guichan/mouseevent.hpp>
#include <ode/ode.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/mouse.h"
#include "app/sim_events_install.h"
#include "bench_stats.h"
#include "files/mod_reader.h"
#include "files/mod_writer.h"
#include "frame_step_bench.h"
#include "gui/modmaker/modmaker.h"
#include "sim/env_objects.h"
#include "match/new_game.h"
#include "sim/records.h"
#include "temp_game_dir.h"
#include "sim/world_writes.h"

namespace {

// Every object a small box in a row, object joints between neighbours, written as
// the editor's working mod and loaded as the local mod. Object joints join objects
// 1 to 17 only (the reader refuses others), so joint j hinges objects j + 1 and
// j + 2.
void fill_world() {
  static bool done = false;
  if (done) return;
  enter_temp_game_dir();
  mkdir("data", 0755);
  mkdir("data/mod", 0755);
  start_bench_game();
  WorldDef *def = get_world_def();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EnvObjectDef &obj = def->objects[i];
    env_object_defaults(&obj);
    obj.defined = 1;
    const double at[3] = {0.3 * (i % 16), 0.3 * (i / 16), 3.0};
    DefinitionWriter::set(&obj, obj.pos, at);
    DefinitionWriter::set(&obj, obj.flag, 8);
  }
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    EnvJointDef &joint = def->env_joints[j];
    env_joint_defaults(&joint);
    joint.active = 1;
    // Object joints may join objects 1 to 17 only: a chain of neighbours through them.
    joint.obj_a = j;
    joint.obj_b = j + 1;
    joint.axis[0] = 1.0f;
  }
  save_mod(def, "data/mod/bench_world");
  snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "bench_world.kmm");
  done = true;
}

void BM_EditorCommit(benchmark::State &state) {
  fill_world();
  gcn::Container top;
  auto editor = std::make_unique<ModMaker>(&top);
  editor->openModMaker();
  for (auto _ : state) editor->commitModMakerLocal();
  editor->closeModMaker();
}
BENCHMARK(BM_EditorCommit)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

void BM_SaveAndOpenModOnly(benchmark::State &state) {
  fill_world();
  reload_world_with_mod("bench_world.kmm");
  for (auto _ : state) {
    save_mod(get_world_def(), "data/mod/modmaker");
    benchmark::DoNotOptimize(open_mod("modmaker.kmm"));
  }
}
BENCHMARK(BM_SaveAndOpenModOnly)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

void BM_EditorOpenAndClose(benchmark::State &state) {
  fill_world();
  gcn::Container top;
  auto editor = std::make_unique<ModMaker>(&top);
  for (auto _ : state) {
    editor->openModMaker();
    editor->closeModMaker();
  }
}
BENCHMARK(BM_EditorOpenAndClose)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// A wheel notch delivered to a page field as the widget library delivers it.
void wheel_up(ModMaker *editor, gcn::Widget *field) {
  gcn::MouseEvent event(field, false, false, false, false, gcn::MouseEvent::WHEEL_MOVED_UP,
                        gcn::MouseEvent::EMPTY, 1, 1, 0);
  editor->mouseWheelMovedUp(event);
}

// The object pages' refresh alone: a notch on the object number (selection, the
// unused objects' defaults, showEnvObject) and a joint-object button
// (showJointObject); nothing is committed.
void BM_ObjectPagesRefresh(benchmark::State &state) {
  fill_world();
  gcn::Container top;
  auto editor = std::make_unique<ModMaker>(&top);
  editor->openModMaker();
  gcn::Widget *number = editor->placedWidget("Object", "Object");
  gcn::Widget *joint_button = editor->placedWidget("3", "Joint Object");
  for (auto _ : state) {
    editor->area(AREA_OBJECTS).setSelectedTab(TAB_OBJECTS);
    wheel_up(editor.get(), number);
    editor->area(AREA_OBJECTS).setSelectedTab(TAB_JOINT_OBJECTS);
    editor->action(gcn::ActionEvent(joint_button, "Joint Object"));
  }
  editor->closeModMaker();
}
BENCHMARK(BM_ObjectPagesRefresh)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// One wheel notch on an object's position with all 128 objects enabled: the
// value, the commit (against BM_SaveAndOpenModOnly) and the refresh.
void BM_ObjectWheelNotchCommit(benchmark::State &state) {
  fill_world();
  gcn::Container top;
  auto editor = std::make_unique<ModMaker>(&top);
  editor->openModMaker();
  editor->area(AREA_OBJECTS).setSelectedTab(TAB_OBJECTS);
  gcn::Widget *z = editor->placedWidget("Param", "2");
  for (auto _ : state) wheel_up(editor.get(), z);
  editor->closeModMaker();
}
BENCHMARK(BM_ObjectWheelNotchCommit)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// ---- picking and dragging in the scene ----

// The pick ray the next press casts (the editor's unprojection seam: no window here).
double ray_from[3];
double ray_to[3];
void aimed_ray(double near_point[3], double far_point[3], float, float) {
  memcpy(near_point, ray_from, sizeof ray_from);
  memcpy(far_point, ray_to, sizeof ray_to);
}

// A left-button event on the scene catcher at window point (x, y).
void scene_event(ModMaker *editor, unsigned type, int x, int y) {
  gcn::MouseEvent event(&editor->catcher(), false, false, false, false, type, gcn::MouseEvent::LEFT, x, y, 1);
  if (type == gcn::MouseEvent::PRESSED) editor->mousePressed(event);
  else if (type == gcn::MouseEvent::RELEASED) editor->mouseReleased(event);
  else editor->mouseDragged(event);
}

// From 4 units along +y level through fighter 0's chest, in the world of 128 objects
// and 16 object joints.
void aim_at_chest() {
  const dReal *p = dGeomGetPosition(get_player(0)->geom[BODY_CHEST]);
  ray_from[0] = ray_to[0] = p[0];
  ray_from[2] = ray_to[2] = p[2];
  ray_from[1] = p[1] + 4.0;
  ray_to[1] = p[1] - 4.0;
}

// The editor's press on the scene: both passes over the two fighters' four records,
// the 128 objects and the 16 joint-object markers, and the page of what it hits
// refilled.
void BM_EditorPickFullWorld(benchmark::State &state) {
  fill_world();
  gcn::Container top;
  auto editor = std::make_unique<ModMaker>(&top);
  editor->openModMaker();
  modmaker_unproject = aimed_ray;
  aim_at_chest();
  for (int m = 0; m < MAX_ENV_JOINTS; m++) {
    if (!get_world_def()->env_joints[m].active || !env_joint_markers[m]) state.SkipWithError("an object joint is missing");
  }
  for (auto _ : state) scene_event(editor.get(), gcn::MouseEvent::PRESSED, 600, 300);
  editor->closeModMaker();
}
BENCHMARK(BM_EditorPickFullWorld)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

// The game's own pick (a motion over the fighters) on the same world and ray.
void BM_GamePickFullWorld(benchmark::State &state) {
  fill_world();
  reload_world_with_mod("bench_world.kmm");
  start_bench_game();
  aim_at_chest();
  for (auto _ : state) handle_pick(0, 0, ray_from, ray_to, 0, 0);
}
BENCHMARK(BM_GamePickFullWorld)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

// One drag step on an object of the full mod: the move, the commit (against
// BM_SaveAndOpenModOnly) and the Objects page's refresh. The pointer goes one pixel
// right and back in turn, so the object stays where it is.
void BM_DragStepCommit(benchmark::State &state) {
  fill_world();
  gcn::Container top;
  auto editor = std::make_unique<ModMaker>(&top);
  editor->openModMaker();
  modmaker_unproject = aimed_ray;
  const EnvObjectDef &first = get_world_def()->objects[0];
  for (int i = 0; i < 3; i++) ray_from[i] = ray_to[i] = first.pos[i];
  ray_from[2] += 5.0;
  ray_to[2] -= 5.0;
  // A press that selects, its release, and the press the drag starts from.
  scene_event(editor.get(), gcn::MouseEvent::PRESSED, 600, 300);
  scene_event(editor.get(), gcn::MouseEvent::RELEASED, 600, 300);
  scene_event(editor.get(), gcn::MouseEvent::PRESSED, 600, 300);
  if (editor->shownObject() != 0) state.SkipWithError("the press did not pick object 1");
  int step = 1;
  for (auto _ : state) {
    scene_event(editor.get(), gcn::MouseEvent::DRAGGED, 600 + step, 300);
    step = -step;
  }
  scene_event(editor.get(), gcn::MouseEvent::RELEASED, 600, 300);
  editor->closeModMaker();
}
BENCHMARK(BM_DragStepCommit)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// "Reset Mod" on the full mod: the classic world, both rule records at the preset,
// the fighters copied and the two commits. The full mod is put back between runs,
// outside the timing.
void BM_ResetMod(benchmark::State &state) {
  fill_world();
  gcn::Container top;
  auto editor = std::make_unique<ModMaker>(&top);
  editor->openModMaker();
  editor->action(gcn::ActionEvent(&editor->nextPageBtn(), "Next Page"));
  gcn::Widget *reset = editor->miscButton(0);
  for (auto _ : state) {
    state.PauseTiming();
    reload_world_with_mod("bench_world.kmm");
    state.ResumeTiming();
    editor->action(gcn::ActionEvent(reset, "Reset Mod"));
  }
  editor->closeModMaker();
}
BENCHMARK(BM_ResetMod)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) { return run_headless_benchmarks(argc, argv, install_sim_events); }
