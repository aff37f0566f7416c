// The fixed-function renderer drawn for real into the test window, looking straight
// down the z axis (80 pixels per world unit, origin at the window centre): the
// bump-mapping decision, the sheen pass, planar shadows, half spheres, flat rings,
// ground squares and custom OBJ meshes, including downloaded models with bad indices.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "options/options.h"
#include "sim/customs.h"
#include "render/bump.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/gl_test_env.h"
#include "obj_model/obj_model.h"
#include "render/render.h"
#include "render/texture.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "support/hook_tables.h"

namespace {

const float kPos0[3] = {0, 0, 0};
const float kZero[3] = {0, 0, 0};
const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

class RenderBasicTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    make_renderer();
  }

  void make_renderer() {
    ASSERT_TRUE(create_renderer());
    render_init_gl();
    rb_ = dynamic_cast<RenderBasic *>(active_renderer);
    ASSERT_NE(rb_, nullptr) << "with shaders off the renderer is RenderBasic";
    top_down_view();
  }

  // Looks down -z at the plane z = 0: world (x, y) at window pixel
  // (160 + 80 x, 120 - 80 y), y from the top. Light and eye above.
  void top_down_view() {
    glViewport(0, 0, kWidth, kHeight);
    look_down_at_ground(2, 1.5);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    const float eye[3] = {0, 0, 10};
    for (int i = 0; i < 3; i++) test_view_eye()[i] = eye[i];
    clear(1, 1, 1);
  }
  static void clear(float r, float g, float b) {
    glClearColor(r, g, b, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The pixel under world point (x, y).
  static std::array<int, 3> at(float x, float y) {
    unsigned char p[4] = {};
    glFinish();
    const int px = static_cast<int>(160 + 80 * x), py = static_cast<int>(120 + 80 * y);
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static std::string frame() {
    std::string out(static_cast<size_t>(kWidth) * kHeight * 4, '\0');
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  static int stack_depth() {
    GLint d = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d);
    return d;
  }
  static bool on(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

  RenderBasic *rb_ = nullptr;
};

const std::array<int, 3> kBackground = {255, 255, 255};

// ---- set-up ----

TEST_F(RenderBasicTest, InitDecidesBumpMappingFromExtensionsAndOptions) {
  const bool extensions = bump_extensions_supported();
  struct Case {
    int bumpmapping, bodytextures;
  };
  const Case cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE("bumpmapping " + std::to_string(c.bumpmapping) + ", bodytextures " +
                 std::to_string(c.bodytextures));
    destroy_renderer();
    set_option(OPTION_BUMPMAPPING, c.bumpmapping);
    set_option(OPTION_BODYTEXTURES, c.bodytextures);
    testing::internal::CaptureStderr();
    const bool ok = create_renderer();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << "RenderBasic is always usable";
    rb_ = dynamic_cast<RenderBasic *>(active_renderer);
    ASSERT_NE(rb_, nullptr);
    const bool bump = extensions && c.bumpmapping != 0;
    EXPECT_EQ(rb_->bump_mapping, bump);
    EXPECT_EQ(rb_->bump_sphere != nullptr, bump);
    EXPECT_EQ(rb_->bump_box != nullptr, bump);
    EXPECT_EQ(rb_->bump_capsule != nullptr, bump);
    EXPECT_EQ(normalisation_cube_map != 0, bump);
    if (bump) {
      EXPECT_EQ(rb_->bump_sphere->count, kBumpSphereVertices);
      EXPECT_EQ(rb_->bump_box->count, kBumpBoxVertices);
      EXPECT_EQ(rb_->bump_capsule->count, kBumpCapsuleVertices);
    }
    const bool told = err.find("Extensions for bump mapping unsupported\n") != std::string::npos;
    EXPECT_EQ(told, !bump && c.bodytextures != 0) << err;
  }
  // deinit frees what exists and nulls it; a second deinit finds nothing.
  rb_->deinit();
  EXPECT_EQ(rb_->bump_sphere, nullptr);
  EXPECT_EQ(rb_->bump_capsule, nullptr);
  EXPECT_EQ(normalisation_cube_map, 0u);
  rb_->deinit();
}

// ---- shapes ----

// Every shape and draw type ends with lighting on and the modelview stack as found;
// a type outside 0..2 draws like 0.
TEST_F(RenderBasicTest, EveryShapeEndsLitWithTheStackBalanced) {
  Texture *tex = ui_texture_table[UI_TEXTURE_EMPTY].texture;
  const float sides[3] = {0.5f, 0.5f, 0.5f};
  struct Shape {
    const char *name;
    std::function<void(RenderBasic *, int)> draw;
  };
  const std::vector<Shape> shapes = {
      {"capsule",
       [&](RenderBasic *r, int t) {
         r->draw_capsule(kPos0, kZero, kZero, kIdentity, t, 0.6f, 0.2f, tex, nullptr, 1);
       }},
      {"box",
       [&](RenderBasic *r, int t) {
         r->draw_box(kPos0, kZero, kZero, kIdentity, sides, t, tex, nullptr, 1);
       }},
      {"sphere",
       [&](RenderBasic *r, int t) {
         r->draw_sphere(kPos0, kZero, kZero, kIdentity, t, 0.4f, tex, nullptr, 1);
       }},
      {"half sphere",
       [&](RenderBasic *r, int t) { r->draw_half_sphere(kPos0, kIdentity, t, 1, tex, 0.4f, tex); }},
      {"env capsule",
       [&](RenderBasic *r, int t) {
         r->draw_env_capsule(kPos0, kZero, kZero, kIdentity, t, 0.6f, 0.2f, tex, nullptr, true,
                             0);
       }},
  };
  render_set_color(0.2f, 0.4f, 0.9f, 1.0f);
  auto allocations = [] {
    long n = 0;
    for (int tag = 0; tag < ALLOC_TAG_COUNT; tag++) n += mem_stats(tag)->allocations;
    return n;
  };
  const long allocated_before = allocations();
  for (const Shape &s : shapes) {
    for (int type : {0, 1, 2, 7}) {
      SCOPED_TRACE(std::string(s.name) + " type " + std::to_string(type));
      clear(1, 1, 1);
      glDisable(GL_LIGHTING);
      const int depth = stack_depth();
      s.draw(rb_, type);
      EXPECT_TRUE(on(GL_LIGHTING));
      EXPECT_EQ(stack_depth(), depth);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      glDepthRange(0, 1);
      if (type != 1) {
        EXPECT_NE(at(0, 0), kBackground) << "drawn";
      }
    }
  }
  EXPECT_EQ(allocations(), allocated_before) << "drawing never allocates";
}

// The sheen runs only with shine set over a fully opaque colour, and puts the
// depth function back to LESS.
TEST_F(RenderBasicTest, SheenOnlyOverOpaqueShinyShapes) {
  auto draw = [&](float alpha, int shine) {
    clear(1, 1, 1);
    render_set_color(0.8f, 0.1f, 0.1f, alpha);
    rb_->draw_sphere(kPos0, kZero, kZero, kIdentity, 0, 1.0f, nullptr, nullptr, shine);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);
    return frame();
  };
  EXPECT_NE(draw(1.0f, 0), draw(1.0f, 1)) << "shine changes an opaque sphere";
  EXPECT_EQ(draw(0.999f, 0), draw(0.999f, 1)) << "no sheen over a fading sphere";
}

// With a loaded bump texture the bump pass lights capsules and boxes itself (no
// sheen), while a sphere keeps its sheen.
TEST_F(RenderBasicTest, BumpPassCancelsTheSheenOfCapsulesAndBoxesOnly) {
  if (!rb_->bump_mapping) {
    ADD_FAILURE() << "the test display lacks the DOT3 extensions";
    return;
  }
  Texture *bump = rb_->body_bump_textures[0][1];
  Texture *tex = rb_->body_textures[0][1];
  bump->loaded = true;  // its GL image stays empty; only the branch matters here
  const float sides[3] = {1.2f, 1.2f, 1.2f};
  struct Case {
    const char *name;
    std::function<void(int shine)> draw;
    bool sheen;
  };
  const std::vector<Case> cases = {
      {"capsule",
       [&](int shine) {
         rb_->draw_capsule(kPos0, kZero, kZero, kIdentity, 2, 1.0f, 0.6f, tex, bump, shine);
       },
       false},
      {"box",
       [&](int shine) {
         rb_->draw_box(kPos0, kZero, kZero, kIdentity, sides, 2, tex, bump, shine);
       },
       false},
      {"sphere",
       [&](int shine) {
         rb_->draw_sphere(kPos0, kZero, kZero, kIdentity, 2, 0.9f, tex, bump, shine);
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string frames[2];
    for (int shine : {0, 1}) {
      clear(1, 1, 1);
      render_set_color(0.8f, 0.3f, 0.3f, 1.0f);
      c.draw(shine);
      EXPECT_TRUE(on(GL_LIGHTING));
      frames[shine] = frame();
    }
    EXPECT_EQ(frames[0] != frames[1], c.sheen);
  }
}

// A shadow-type sphere draws only its floor ellipse, in 0.8 of the clear colour,
// shifted away from the light: centred at (x - z, y - 0.4 z, 0).
TEST_F(RenderBasicTest, SphereShadowFallsAlongTheLight) {
  const float pos[3] = {0, 0, 1};
  render_set_color(1, 0, 0, 1);
  rb_->draw_sphere(pos, kZero, kZero, kIdentity, 1, 0.3f, nullptr, nullptr, 0);
  glDepthRange(0, 1);
  EXPECT_EQ(at(-1.0f, -0.4f), (std::array<int, 3>{204, 204, 204}));
  EXPECT_EQ(at(0, 0), kBackground) << "nothing at the sphere itself";
  EXPECT_EQ(at(-1.0f + 0.5f, -0.4f), kBackground) << "beyond the stretched rim";
  EXPECT_TRUE(on(GL_LIGHTING));
}

// Each cut keeps its half and leaves culling on; a cap outside the table draws
// nothing; null textures draw the plain half sphere.
TEST_F(RenderBasicTest, HalfSphereKeepsTheHalfOfItsCap) {
  struct Case {
    int cap;
    bool lower, upper;  // world y < 0 and y > 0 covered, seen from above
  };
  const Case cases[] = {{0, true, true}, {2, true, false}, {3, false, true}, {4, false, false},
                        {-1, false, false}};
  render_set_color(0.1f, 0.7f, 0.1f, 1.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE("cap " + std::to_string(c.cap));
    clear(1, 1, 1);
    glDisable(GL_CULL_FACE);
    for (int type : {0, 2}) rb_->draw_half_sphere(kPos0, kIdentity, type, c.cap, nullptr, 1.0f,
                                                  nullptr);
    EXPECT_EQ(at(0, -0.5f) != kBackground, c.lower);
    EXPECT_EQ(at(0, 0.5f) != kBackground, c.upper);
    if (c.cap >= 0 && c.cap < HALF_SPHERE_CAPS) {
      EXPECT_TRUE(on(GL_CULL_FACE));
    }
    EXPECT_FALSE(on(GL_CLIP_PLANE0));
    EXPECT_FALSE(on(GL_TEXTURE_2D));
  }
}

// ---- small primitives ----

// Fewer than one slice would divide the turn by zero: nothing is drawn and the
// state is left as after a drawn ring. A script's two billion slices draw 255.
TEST_F(RenderBasicTest, FlatRingNeedsASlice) {
  render_set_color(0, 0, 1, 1);
  for (int slices : {INT_MIN, -3, 0, 1, 16, INT_MAX}) {
    SCOPED_TRACE(slices);
    clear(1, 1, 1);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    const int depth = stack_depth();
    rb_->draw_disk_3d(kPos0, slices, 1, 0, nullptr, 0.5f, 1.0f, 0, 360);
    EXPECT_EQ(stack_depth(), depth);
    EXPECT_TRUE(on(GL_CULL_FACE));
    EXPECT_TRUE(on(GL_LIGHTING));
    EXPECT_FALSE(on(GL_TEXTURE_2D));
    EXPECT_EQ(at(0, 0), kBackground) << "the hole";
    const bool ring = slices >= 3;  // one slice is a degenerate strip
    EXPECT_EQ(at(0.75f, 0.05f) != kBackground || at(-0.75f, 0.05f) != kBackground, ring);
  }
}

// The corners sit at z above the translated centre: a square at z is drawn at 2 z.
TEST_F(RenderBasicTest, GroundSquareIsLiftedTwice) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(-90, 1, 0, 0);  // world z becomes the window's up
  render_set_color(0, 0, 0, 1);
  rb_->draw_ground_square(0, 0, 0.25f, 0, 1, 1.0f);
  auto row_dark = [](int row_from_top) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(160, kHeight - 1 - row_from_top, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] < 128;
  };
  // Height 0.5 is window row 80, height 0.25 row 100.
  EXPECT_TRUE(row_dark(79) || row_dark(80) || row_dark(81));
  EXPECT_FALSE(row_dark(99) || row_dark(100) || row_dark(101));
  EXPECT_TRUE(on(GL_LIGHTING));
}

// ---- the scene ----

// The scene's passes as the renderer calls them: the pass, and whether polygons
// were drawn as lines at that moment.
std::vector<std::pair<std::string, bool>> pass_log;

void log_pass(const char *name) {
  GLint mode[2];
  glGetIntegerv(GL_POLYGON_MODE, mode);
  pass_log.emplace_back(name, mode[0] == GL_LINE);
}

ScenePasses recording_passes() {
  ScenePasses p{};
  p.fighters_and_objects = [](GameState *) { log_pass("fighters"); };
  p.selected_object_pose = [](GameState *) { log_pass("pose"); };
  p.trails_and_particles = [] { log_pass("trails"); };
  p.players_hair_and_models = [](int models, int hair) {
    log_pass(models == 1 && hair == 1 ? "hair and models" : "hair or models");
  };
  p.ground_texture = [] { log_pass("ground"); };
  p.dojo = [](const RuleSet *rules) { log_pass(rules == get_rules() ? "dojo" : "dojo?"); };
  p.dq_markers = [](GameState *) { log_pass("dq"); };
  p.blood_drops = [] { log_pass("blood"); };
  p.screen_text_colours = [] { log_pass("text colours"); };
  return p;
}

class RenderBasicSceneTest : public RenderBasicTest {
 protected:
  void SetUp() override {
    RenderBasicTest::SetUp();
    kept_.keep(scene_passes);
    saved_view_ = render_view;
    scene_passes = recording_passes();
    pass_log.clear();
  }
  void TearDown() override {
    kept_.restore();
    render_view = saved_view_;
    RenderBasicTest::TearDown();
  }

 private:
  HookTables kept_;
  RenderView saved_view_{};
};

// Applying the world shader asks the scene once for the text colours of the
// frame's screen, whatever the screen (the scene picks them: test_overlays).
TEST_F(RenderBasicSceneTest, WorldShaderAsksTheSceneForTheScreensTextColours) {
  for (int screen : {0, 16, 18, 1, 17, 38}) {
    SCOPED_TRACE(screen);
    render_view.screen = screen;
    pass_log.clear();
    rb_->apply_world_shader();
    ASSERT_EQ(pass_log.size(), 1u);
    EXPECT_EQ(pass_log[0].first, "text colours");
  }
}

// The scene's passes run in the fixed order, the floor texture only with option
// "floortexture" on a screen that keeps the world running, the blood drops with
// option "blood"; the mod editor's wireframe view covers the fighters, objects,
// trails, hair and models only, and the scene ends with polygons filled again.
TEST_F(RenderBasicSceneTest, ScenePassesRunInOrderAndEndFilled) {
  using Log = std::vector<std::pair<std::string, bool>>;
  struct Case {
    bool wireframe, world_active;
    int floor, blood;
    Log expected;
  };
  const Case cases[] = {
      {false, true, 1, 1,
       {{"fighters", false}, {"pose", false}, {"trails", false}, {"hair and models", false},
        {"ground", false}, {"dojo", false}, {"dq", false}, {"blood", false}}},
      {true, true, 1, 0,
       {{"fighters", true}, {"pose", true}, {"trails", true}, {"hair and models", true},
        {"ground", false}, {"dojo", false}, {"dq", false}}},
      {false, false, 1, 0,
       {{"fighters", false}, {"pose", false}, {"trails", false}, {"hair and models", false},
        {"dojo", false}, {"dq", false}}},
      {false, true, 0, 0,
       {{"fighters", false}, {"pose", false}, {"trails", false}, {"hair and models", false},
        {"dojo", false}, {"dq", false}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.wireframe) + std::to_string(c.world_active) +
                 std::to_string(c.floor) + std::to_string(c.blood));
    render_view.wireframe = c.wireframe;
    render_view.world_active = c.world_active;
    set_option(OPTION_FLOORTEXTURE, c.floor);
    set_option(OPTION_BLOOD, c.blood);
    pass_log.clear();
    const int depth = stack_depth();
    rb_->begin_scene();
    rb_->end_scene();
    EXPECT_EQ(pass_log, c.expected);
    EXPECT_EQ(stack_depth(), depth);
    GLint mode[2];
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_EQ(mode[1], GL_FILL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Without a scene registered nothing is called back and nothing is left changed.
TEST_F(RenderBasicSceneTest, WithoutPassesTheSceneDrawsNothing) {
  scene_passes = ScenePasses{};
  render_view.wireframe = true;
  rb_->begin_scene();
  rb_->end_scene();
  rb_->apply_world_shader();
  GLint mode[2];
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- custom OBJ meshes ----

// A model with every kind of bad index: corners with a bad normal or texture
// coordinate keep their position, a triangle with a bad position is dropped.
ObjShapeList bad_index_model() {
  ObjShapeList obj;
  obj.attrib.vertices = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0,       // drawn
                         1.0f, 0.6f, 0,   1.8f, 0.6f, 0,  1.4f, 1.4f, 0};    // dropped
  obj.attrib.normals = {0, 0, 1};
  obj.attrib.texcoords = {0, 0, 1};  // one whole pair and a stray value
  tinyobj::shape_t shape;
  shape.mesh.indices = {
      {0, 0, 0},   {1, -1, 1},  {2, 7, -5},   // bad normal and texture indices
      {3, 0, 0},   {4, 0, 0},   {99, 0, 0},   // position out of range
      {3, 0, 0},   {-2, 0, 0},  {5, 0, 0},    // negative position
      {5, 0, 0},   {4, 0, 0},                 // a stray pair, not a triangle
  };
  obj.shapes.push_back(shape);
  return obj;
}

TEST_F(RenderBasicTest, CustomMeshSkipsBadIndices) {
  ObjShapeList obj = bad_index_model();
  ObjModelSlot slot = {.shapes = &obj};
  rb_->build_custom_mesh(1, 20, &slot);
  ASSERT_NE(rb_->custom_mesh_lists[1][20], 0);
  render_set_color(0.9f, 0.2f, 0.2f, 1.0f);
  const float scale[3] = {1, 1, 1};
  rb_->draw_custom_mesh(1, 20, kPos0, kIdentity, scale, nullptr, false);
  EXPECT_NE(at(0, -0.2f), kBackground) << "the good triangle";
  EXPECT_EQ(at(1.4f, 0.9f), kBackground) << "the triangle with a bad position";
  EXPECT_TRUE(on(GL_NORMALIZE)) << "normalisation is left on";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderBasicTest, CustomMeshRebuildReplacesTheList) {
  ObjShapeList obj = bad_index_model();
  ObjModelSlot slot = {.shapes = &obj};
  const float scale[3] = {1, 1, 1};
  // Nothing built: nothing drawn.
  rb_->draw_custom_mesh(0, 3, kPos0, kIdentity, scale, nullptr, false);
  EXPECT_EQ(at(0, -0.2f), kBackground);

  rb_->build_custom_mesh(0, 3, &slot);
  const GLuint first = static_cast<GLuint>(rb_->custom_mesh_lists[0][3]);
  ASSERT_TRUE(glIsList(first));
  rb_->build_custom_mesh(0, 3, &slot);
  const GLuint second = static_cast<GLuint>(rb_->custom_mesh_lists[0][3]);
  ASSERT_TRUE(glIsList(second));
  // GL hands out a name again only once it is free.
  EXPECT_TRUE(second == first || !glIsList(first)) << "the first list was deleted";

  // A slot without a model leaves no list at all.
  ObjModelSlot empty = {};
  rb_->build_custom_mesh(0, 3, &empty);
  EXPECT_EQ(rb_->custom_mesh_lists[0][3], 0);
  EXPECT_FALSE(glIsList(second));
  rb_->build_custom_mesh(0, 4, nullptr);
  EXPECT_EQ(rb_->custom_mesh_lists[0][4], 0);

  // Out-of-range records are ignored.
  rb_->build_custom_mesh(2, 0, &slot);
  rb_->build_custom_mesh(0, 21, &slot);
  rb_->build_custom_mesh(-1, 0, &slot);
  rb_->draw_custom_mesh(2, 0, kPos0, kIdentity, scale, nullptr, false);

  // The renderer's destruction deletes the lists it still holds.
  rb_->build_custom_mesh(1, 0, &slot);
  const GLuint kept = static_cast<GLuint>(rb_->custom_mesh_lists[1][0]);
  ASSERT_TRUE(glIsList(kept));
  destroy_renderer();
  EXPECT_FALSE(glIsList(kept));
}

// A textured shape takes the bump pass only with bump mapping on and its bump map
// loaded. The map here is tilted along the tangent, so lit from the eye the bump
// pass leaves the middle of each shape nearly black; with "bumpmapping" 0 the very
// same call draws exactly what the plain path draws without any bump map.
TEST_F(RenderBasicTest, TexturedShapesTakeTheBumpPathOnlyWhenOnAndLoaded) {
  auto uniform_tga = [](unsigned char r, unsigned char g, unsigned char b) {
    std::string bgra;
    for (int k = 0; k < 16; k++) bgra += {static_cast<char>(b), static_cast<char>(g),
                                          static_cast<char>(r), static_cast<char>(255)};
    return make_tga(2, 4, 4, 32, bgra);
  };
  const std::string part = body_definition_table[1].name;
  std::filesystem::create_directories("custom/kelm");
  ASSERT_TRUE(dir_.write_file("custom/kelm/" + part + ".tga", uniform_tga(255, 255, 255)));
  ASSERT_TRUE(dir_.write_file("custom/kelm/" + part + "_bump.tga", uniform_tga(255, 128, 128)));
  const float sides[3] = {1.2f, 1.2f, 1.2f};
  struct Shape {
    const char *name;
    std::function<void(RenderBasic *, Texture *, Texture *)> draw;
  };
  const std::vector<Shape> shapes = {
      {"sphere",
       [](RenderBasic *r, Texture *tex, Texture *bump) {
         r->draw_sphere(kPos0, kZero, kZero, kIdentity, 2, 0.9f, tex, bump, 0);
       }},
      {"box",
       [&](RenderBasic *r, Texture *tex, Texture *bump) {
         r->draw_box(kPos0, kZero, kZero, kIdentity, sides, 2, tex, bump, 0);
       }},
      {"capsule",
       [](RenderBasic *r, Texture *tex, Texture *bump) {
         r->draw_capsule(kPos0, kZero, kZero, kIdentity, 2, 1.0f, 0.6f, tex, bump, 0);
       }},
      {"half sphere",
       [](RenderBasic *r, Texture *tex, Texture *bump) {
         r->draw_half_sphere(kPos0, kIdentity, 2, 3, tex, 0.9f, bump);
       }},
  };
  for (int bumpmapping : {1, 0}) {
    SCOPED_TRACE("bumpmapping " + std::to_string(bumpmapping));
    destroy_renderer();
    set_option(OPTION_BUMPMAPPING, bumpmapping);
    testing::internal::CaptureStderr();
    make_renderer();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rb_->bump_mapping, bumpmapping != 0);
    ASSERT_EQ(render_load_body_texture(0, 1, "custom/kelm", FILE_GUEST_READER), 0);
    ASSERT_EQ(render_load_body_bump(0, 1, "custom/kelm", FILE_GUEST_READER), 0);
    Texture *tex = body_textures[0][1];
    Texture *bump = body_bump_textures[0][1];
    for (const Shape &s : shapes) {
      SCOPED_TRACE(s.name);
      auto draw = [&](Texture *with_bump) {
        clear(1, 1, 1);
        render_set_color(1.0f, 0.5f, 0.25f, 1.0f);
        s.draw(rb_, tex, with_bump);
        EXPECT_TRUE(on(GL_LIGHTING));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return std::pair{frame(), at(0, 0)};
      };
      const auto plain = draw(nullptr);
      const auto bumped = draw(bump);
      EXPECT_GT(plain.second[0], 100) << "the plain path lights the shape";
      if (bumpmapping) {
        for (int c = 0; c < 3; c++) EXPECT_LE(bumped.second[c], 20) << "channel " << c;
      } else {
        EXPECT_EQ(bumped.first, plain.first) << "the plain path, bump map or not";
      }
    }
  }
}

}  // namespace
