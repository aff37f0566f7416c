// The scene frame: which steps of a drawn frame run in which situation (draw-
// suppressed second pass, screens without the world, a minimised window), the
// blood drawn twice with "fluid", the hair and model pass's strategy choice, and
// the grip markers.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstring>
#include <string>
#include <vector>

#include "options/audio_settings.h"
#include "render/app_callbacks.h"
#include "render/text.h"
#include "render/window_state.h"
#include "cosmetics/bool_func.h"
#include "files/replay_cache.h"
#include "gui/gui.h"
#include "scene/environment_draw.h"
#include "scene/fighter_draw.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/scene_test_env.h"
#include "scene/shouts.h"
#include "sim/blood.h"
#include "sim/colour.h"
#include "sim/events.h"
#include "support/hook_tables.h"

namespace {

int count(Slot s) {
  int n = 0;
  for (const Call &c : recorded_calls) n += c.slot == s;
  return n;
}

void display(int) { draw_scene(get_rules(), get_match_result()); }


class SceneFrameTest : public SceneDrawTest {
 protected:
  void SetUp() override {
    SceneDrawTest::SetUp();
    if (HasFatalFailure()) return;
    kept_.keep(sim_events);
    set_current_screen(SCREEN_GAME);
    set_window_minimized(0);
    register_screen_rows(screen_table.data(), SCREEN_COUNT);
  }
  void TearDown() override {
    ortho_2d_observer = nullptr;
    text_draw_observer = nullptr;
    register_screen_rows(nullptr, 0);
    set_current_screen(SCREEN_GAME);
    set_window_minimized(0);
    kept_.restore();
    SceneDrawTest::TearDown();
  }
  // Puts the camera target far off, so that a focus update shows.
  void park_camera() {
    CameraState *c = get_camera_state();
    c->target[0] = c->target[1] = c->target[2] = 100.0f;
  }
  bool camera_moved() { return get_camera_state()->target[0] != 100.0f; }
  HookTables kept_;
};

TEST_F(SceneFrameTest, TheSecondDisplayCallOfA30FpsFrameDrawsNothing) {
  set_option(OPTION_FRAMERATE, 30);
  AppCallbacks callbacks{};
  callbacks.display = display;
  render_frame(0, 0, &callbacks, 0);
  EXPECT_EQ(count(Slot::BeginScene), 1);
  EXPECT_EQ(count(Slot::EndScene), 1);
  set_option(OPTION_FRAMERATE, 60);
  recorded_calls.clear();
  render_frame(0, 0, &callbacks, 0);
  EXPECT_EQ(count(Slot::BeginScene), 1);
}

// Every display call of a 30 fps frame runs the effect steps; the second, draw-
// suppressed one stops before the chat cache and the camera.
struct DisplayCall {
  bool suppressed;
  bool chat_refreshed;
  bool camera_moved;
};
std::vector<DisplayCall> display_calls;

void display_watching_the_chat_cache(int) {
  CameraState *c = get_camera_state();
  c->target[0] = c->target[1] = c->target[2] = 100.0f;
  chat_redraw_pending = 1;
  draw_scene(get_rules(), get_match_result());
  display_calls.push_back({render_is_suppressed(), chat_redraw_pending == 0,
                           get_camera_state()->target[0] != 100.0f});
}

TEST_F(SceneFrameTest, SuppressedSecondCallStopsBeforeTheChatCache) {
  set_option(OPTION_FRAMERATE, 30);
  set_option(OPTION_CHATCACHE, 2);  // the text overlay: no framebuffer needed
  AppCallbacks callbacks{};
  callbacks.display = display_watching_the_chat_cache;
  display_calls.clear();
  render_frame(0, 0, &callbacks, 0);
  ASSERT_EQ(display_calls.size(), 2u);
  EXPECT_FALSE(display_calls[0].suppressed);
  EXPECT_TRUE(display_calls[0].chat_refreshed);
  EXPECT_TRUE(display_calls[0].camera_moved);
  EXPECT_TRUE(display_calls[1].suppressed);
  EXPECT_FALSE(display_calls[1].chat_refreshed);
  EXPECT_FALSE(display_calls[1].camera_moved);
  chat_redraw_pending = 0;
  set_option(OPTION_FRAMERATE, 60);
}

TEST_F(SceneFrameTest, ScreenWithoutTheWorldAndMinimisedWindowStopEarly) {
  struct Case {
    int screen;
    int minimised;
    bool camera;
    bool scene;
  };
  const Case cases[] = {
      {0, 0, true, true},    // the game itself
      {1, 0, false, false},  // a screen that hides the world: no camera, no 3D
      {0, 1, true, false},   // minimised: camera placed, nothing drawn
      {99, 0, false, false}, // an id outside the screen table counts as no world
  };
  for (const Case &c : cases) {
    set_current_screen(c.screen);
    set_window_minimized(c.minimised);
    park_camera();
    recorded_calls.clear();
    draw_scene(get_rules(), get_match_result());
    EXPECT_EQ(camera_moved(), c.camera) << c.screen << " " << c.minimised;
    EXPECT_EQ(count(Slot::BeginScene), c.scene ? 1 : 0) << c.screen << " " << c.minimised;
    EXPECT_EQ(count(Slot::EndScene), c.scene ? 1 : 0);
  }
}

// A screen with an overlay drawer shows it over the world when the world runs
// (shouts included, no HUD), alone when it does not, without the camera.
int overlay_calls = 0;
int ortho_pushes = 0;
int shouts_drawn = 0;
void count_overlay() { overlay_calls++; }
ScreenRow overlay_row = {0, 1, count_overlay, nullptr, nullptr, -1};

TEST_F(SceneFrameTest, OverlayScreenShowsTheWorldAndShoutsUnderItButNoHud) {
  // The game's own row (the open screen, 0) is the stand-in.
  register_screen_rows(&overlay_row, 1);
  ortho_2d_observer = [](int push) { ortho_pushes += push; };
  text_draw_observer = [](const TextDrawCall &c) { shouts_drawn += c.kind == '3'; };
  set_option(OPTION_HUD, 1);
  set_option(OPTION_SHOUT, 1);
  const float at[3] = {0, 0, 1}, along[3] = {1, 0, 0};
  ls->frame_tick = 10000;
  add_shout("hi", at, along, ls->frame_tick);
  struct Case {
    int runs_game;
    bool overlay;
    int scenes, overlays, pushes, shouts;
    bool camera;
  };
  const Case cases[] = {
      {1, true, 1, 1, 1, 1, true},    // world under the overlay; the one push is the overlay's
      {1, false, 1, 0, 1, 1, true},   // the game itself: the one push is the HUD's
      {0, true, 0, 1, 1, 0, false},   // the overlay alone
      {0, false, 0, 0, 0, 0, false},  // nothing at all
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("runs_game " + std::to_string(c.runs_game) + " overlay " +
                 std::to_string(c.overlay));
    overlay_row.runs_game = c.runs_game;
    overlay_row.draw_overlay = c.overlay ? count_overlay : nullptr;
    overlay_calls = ortho_pushes = shouts_drawn = 0;
    park_camera();
    recorded_calls.clear();
    draw_scene(get_rules(), get_match_result());
    EXPECT_EQ(count(Slot::BeginScene), c.scenes);
    EXPECT_EQ(overlay_calls, c.overlays);
    EXPECT_EQ(ortho_pushes, c.pushes);
    EXPECT_EQ(shouts_drawn, c.shouts);
    EXPECT_EQ(camera_moved(), c.camera);
  }
  memset(shout_ring, 0, sizeof shout_ring);
  shout_cursor = 0;
}

TEST_F(SceneFrameTest, BloodAndFluidDrawTheDropsTwice) {
  const double still[3] = {0.0, 0.0, 0.0};
  spawn_blood_drop_at(0, BODY_HEAD, still, 0.5, 0.5, 1.0);
  struct Case {
    int blood, fluid, drops;
  };
  for (const Case &c : {Case{1, 1, 2}, Case{1, 0, 1}, Case{0, 1, 0}}) {
    set_option(OPTION_BLOOD, c.blood);
    set_option(OPTION_FLUID, c.fluid);
    recorded_calls.clear();
    draw_scene(get_rules(), get_match_result());
    EXPECT_EQ(count(Slot::BloodDrop), c.drops) << c.blood << c.fluid;
  }
}

TEST_F(SceneFrameTest, SelectedObjectPoseDrawsNoMarker) {
  ls->editor_object = 0;
  recorded_calls.clear();
  selected_object_pose(gs);
  EXPECT_TRUE(recorded_calls.empty());
}

// ---- hair and models: the strategy entries by option and argument ----

struct StrategyCall {
  int entry;
  bool hair;
  int fighter;
  float alpha;
};
std::vector<StrategyCall> strategy_calls;

class RecordingStrategy : public BoolFunc {
 public:
  explicit RecordingStrategy(int entry) : entry_(entry) {}
  void draw_objects(int fighter, float alpha, ModelGate) override {
    strategy_calls.push_back({entry_, false, fighter, alpha});
  }
  void draw_hair(int fighter, float alpha) override {
    strategy_calls.push_back({entry_, true, fighter, alpha});
  }
  void draw_body_part(const BodyPartDrawers &, Player *, int, int, float *, float *,
                      const float *, dGeomID) override {}

 private:
  int entry_;
};

TEST_F(SceneFrameTest, HairAndModelPassPicksTheEntryByOptionAndArgumentAndRestoresBoth) {
  RecordingStrategy off(0), on(1);
  BoolFunc *saved[2] = {bool_funcs[0], bool_funcs[1]};
  bool_funcs[0] = &off;
  bool_funcs[1] = &on;
  struct Case {
    int hair_option, obj_option, models, hair;
    int hair_entry, obj_entry;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 1},
      {0, 1, 1, 1, 0, 1}, {1, 0, 1, 1, 1, 0}, {5, 7, 3, 2, 1, 1},
  };
  for (const Case &c : cases) {
    set_option(OPTION_HAIR, c.hair_option);
    set_option(OPTION_OBJ, c.obj_option);
    strategy_calls.clear();
    draw_players_hair_and_models(c.models, c.hair);
    ASSERT_EQ(strategy_calls.size(), 4u);
    for (const StrategyCall &s : strategy_calls) {
      EXPECT_EQ(s.entry, s.hair ? c.hair_entry : c.obj_entry);
      EXPECT_FLOAT_EQ(s.alpha, 1.0f);
    }
    EXPECT_EQ(option_value(OPTION_HAIR), c.hair_option) << "restored";
    EXPECT_EQ(option_value(OPTION_OBJ), c.obj_option) << "restored";
  }
  // Online without bouts: the same fighters, faint; "kelm" off drops fighter 0.
  ls->game_type = 1;
  set_option(OPTION_KELM, 0);
  strategy_calls.clear();
  draw_players_hair_and_models(1, 1);
  ASSERT_EQ(strategy_calls.size(), 2u);
  EXPECT_EQ(strategy_calls[0].fighter, 1);
  EXPECT_FLOAT_EQ(strategy_calls[0].alpha, 0.15f);
  bool_funcs[0] = saved[0];
  bool_funcs[1] = saved[1];
}

// ---- grip markers ----

TEST_F(SceneFrameTest, GripMarkersSitOnGripAnchorsInTheGripColourAtHalfAlpha) {
  dJointID grip = dJointCreateBall(get_world(), nullptr);
  dJointAttach(grip, players[0].body[BODY_L_HAND], nullptr);
  dJointSetBallAnchor(grip, 0.25, 0.5, 0.75);
  players[0].grab_joint[BODY_L_HAND] = grip;
  players[1].customs.hud_colour[3] = 10;
  recorded_calls.clear();
  draw_grip_markers(gs);
  ASSERT_EQ(recorded_calls.size(), 1u);
  const Call &c = recorded_calls[0];
  EXPECT_EQ(c.slot, Slot::Sphere);
  EXPECT_FLOAT_EQ(c.radius, 0.1f);
  const double at[3] = {0.25, 0.5, 0.75};
  EXPECT_TRUE(near_point(c.pos, at, 1e-6));
  const float pale_green[4] = {0.5f, 1.0f, 0.5f, 0.5f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(c.colour[i], pale_green[i]);
  players[0].grab_joint[BODY_L_HAND] = nullptr;
  dJointDestroy(grip);

  // Cached frames: none without a cache; the cached grip of fighter 1 in its colour,
  // none for a frame not stored or outside the cache.
  recorded_calls.clear();
  free_replay_cache();
  draw_cached_grip_markers(5);
  EXPECT_TRUE(recorded_calls.empty());
  alloc_replay_cache();
  ASSERT_NE(replay_cache_frame(5), nullptr);
  clear_replay_cache();
  ReplayCacheFrame *f = replay_cache_frame(5);
  f->used = 1;
  f->grips[1][0].gripping = true;
  f->grips[1][0].anchor[0] = 1.0;
  f->grips[1][0].anchor[1] = 2.0;
  f->grips[1][0].anchor[2] = 3.0;
  for (int frame : {4, -1, 4198}) draw_cached_grip_markers(frame);
  EXPECT_TRUE(recorded_calls.empty());
  draw_cached_grip_markers(5);
  free_replay_cache();
  ASSERT_EQ(recorded_calls.size(), 1u);
  const double cached[3] = {1.0, 2.0, 3.0};
  EXPECT_TRUE(near_point(recorded_calls[0].pos, cached, 1e-6));
  EXPECT_FLOAT_EQ(recorded_calls[0].colour[3], 0.5f);
  EXPECT_FLOAT_EQ(recorded_calls[0].colour[0], get_colour(10)[0]);
}

// The scene hands the renderer its passes, the two text colour sets and the camera
// record's eye and target as the view, once it is loaded.
TEST(SceneRegistrationTest, TheRendererGetsThePassesAndTheCamera) {
  const ScenePasses &p = scene_passes;
  EXPECT_EQ(p.fighters_and_objects, draw_fighters_and_objects);
  EXPECT_EQ(p.selected_object_pose, selected_object_pose);
  EXPECT_EQ(p.trails_and_particles, draw_trails_and_particles);
  EXPECT_EQ(p.players_hair_and_models, draw_players_hair_and_models);
  EXPECT_EQ(p.ground_texture, draw_ground_texture);
  EXPECT_EQ(p.dojo, draw_dojo);
  EXPECT_EQ(p.dq_markers, draw_dq_markers);
  EXPECT_EQ(p.blood_drops, draw_blood_drops);
  EXPECT_EQ(p.screen_text_colours, use_screen_text_colours);
  EXPECT_EQ(render_view.eye, camera_position());
  EXPECT_EQ(render_view.target, camera_target());
}

// Each drawn frame gives the renderer the open screen and whether the screen
// table keeps the world running behind it.
TEST_F(SceneFrameTest, TheFrameGivesTheRendererTheScreen) {
  const std::pair<int, bool> cases[] = {{0, true}, {1, false}, {17, true}, {29, false}};
  for (auto [screen, active] : cases) {
    SCOPED_TRACE(screen);
    set_current_screen(screen);
    render_view.screen = -1;
    render_view.world_active = !active;
    display(0);
    EXPECT_EQ(render_view.screen, screen);
    EXPECT_EQ(render_view.world_active, active);
  }
}

// The fixed-function renderer draws the scene's own passes of a fresh game without
// GL errors; the mod editor's wireframe view ends with polygons filled again.
class RealScenePassTest : public SceneDrawTest {
 protected:
  void SetUp() override {
    SceneDrawTest::SetUp();
    if (HasFatalFailure()) return;
    destroy_renderer();
    reset_renderer_factory();
    ASSERT_TRUE(create_renderer());
    render_init_gl();
  }
};

TEST_F(RealScenePassTest, ScenePassesEndFilled) {
  ASSERT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
  for (bool wireframe : {false, true}) {
    SCOPED_TRACE(wireframe);
    render_view.wireframe = wireframe;
    active_renderer->begin_scene();
    active_renderer->end_scene();
    GLint mode[2];
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_EQ(mode[1], GL_FILL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  render_view.wireframe = false;
}

}  // namespace
