// The mod editor's commit (write the whole mod, read it back, rebuild the world, a
// new local game) on the largest world a mod holds, 128 objects and 16 object
// joints, against the mod cycle alone (save_mod, then open_mod) in the same run,
// the editor's opening and closing, the object pages' refresh and one wheel-notch
// commit on an object. Times in ms; no window (the widgets need
// no graphics to be built or laid out).
#include <benchmark/benchmark.h>
#include <guichan/actionevent.hpp>
#include <guichan/mouseevent.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "bench_stats.h"
#include "files/mod_reader.h"
#include "files/mod_writer.h"
#include "frame_step_bench.h"
#include "gui/modmaker/modmaker.h"
#include "sim/match/new_game.h"
#include "sim/records.h"
#include "temp_game_dir.h"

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
    obj.pos[0] = 0.3 * (i % 16);
    obj.pos[1] = 0.3 * (i / 16);
    obj.pos[2] = 3.0;
    obj.flag = 8;
  }
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    EnvJointDef &joint = def->env_joints[j];
    env_joint_defaults(&joint);
    joint.active = 1;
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

}  // namespace

int main(int argc, char **argv) { return run_headless_benchmarks(argc, argv); }
