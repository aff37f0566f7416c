// RenderShader in a real window (Xvfb, Mesa llvmpipe): its start-up with the
// capability line and the fall-back to the fixed-function renderer, the uploaded
// meshes, custom OBJ meshes, shapes drawn at once and through the queues (pixels
// read back), and the stain atlas.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "obj_model/obj_model.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/shader/shader_test_env.h"
#include "render/texture.h"
#include "sim/customs.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_shader_renderer {

namespace {

// Three rows of four floats; the rotation is the left 3x3 block, and the fourth float of each row
// is zero here.
const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kZero3[3] = {0, 0, 0};

// A driver that passes the GL 2.0, GLSL and ARB shader tests but leaves GL_EXT_framebuffer_object
// out of its extension string, so the framebuffer test alone makes check_gl_support refuse it.
class NoFramebufferDriver : public GlDriverStrings {
 public:
  const char *renderer() const override { return "kelm soft rasteriser"; }
  const char *glsl_version() const override { return "1.20"; }
  const char *extensions() const override {
    return "GL_ARB_shader_objects GL_ARB_fragment_shader GL_ARB_vertex_shader";
  }
  bool has_gl20() const override { return true; }
};

// A missing file gives an empty list, since the first getline fails at once. A line end at the
// very end of the file adds no empty last entry, so the size of the result is the number of stored
// lines.
std::vector<std::string> file_lines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The size test has to come first: the subtraction is unsigned and would wrap for a string shorter
// than the tail, and compare would then throw for a start past the end.
bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ShaderRendererTest : public ShaderGlTest {
 protected:
  void SetUp() override {
    ShaderGlTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this one has to ask
    // whether it happened before going on without a window.
    if (HasFatalFailure()) return;
    // Stamps are painted into the atlas while this option is on; the stamp test switches it off
    // and on again itself.
    set_option(OPTION_BLOODSTAINS, 1);
  }
};

TEST_F(ShaderRendererTest, InitBuildsEveryMeshWithClosedShadowsAndStoresItsLine) {
  RenderShader *r = start();
  EXPECT_EQ(init_stderr_.find("Bug"), std::string::npos) << init_stderr_;
  // Six faces of two triangles with three corners each.
  EXPECT_EQ(r->box_mesh.mesh.index_count, 36);
  EXPECT_EQ(r->box_mesh.mesh.vertex_count, 24) << "welded by normal: four corners per face";
  // Twelve indices a triangle: its own three and nine for its share of the edges, with a quad of
  // six for each edge between two triangles. For the box that is 12 x 3 + 18 x 6 = 144. The
  // shadow's vertices are not shared between triangles, hence 12 x 3 = 36.
  EXPECT_EQ(r->box_mesh.shadow.index_count, 12 * 12);
  EXPECT_EQ(r->box_mesh.shadow.vertex_count, 36);
  // 108 triangles, nine times the plain box's twelve, and the shadow grows by the same factor.
  EXPECT_EQ(r->box_mesh_fine.mesh.index_count, 324);
  EXPECT_EQ(r->box_mesh_fine.shadow.index_count, 12 * 108);
  // Triangles at each level of detail, coarsest first. A sphere has four times as many as at the
  // level before; a half sphere has half of the capsule's count at the same level, such as 576 / 2
  // = 288 at the finest.
  const int spheres[4] = {8, 32, 128, 512};
  const int capsules[4] = {16, 48, 160, 576};
  const int halves[4] = {8, 24, 80, 288};
  for (int l = 0; l < 4; l++) {
    EXPECT_EQ(r->sphere_meshes[l].mesh.index_count, 3 * spheres[l]) << l;
    EXPECT_EQ(r->sphere_meshes[l].shadow.index_count, 12 * spheres[l]) << l;
    EXPECT_EQ(r->capsule_meshes[l].shadow.index_count, 12 * capsules[l]) << l;
    for (int v = 0; v < 4; v++)
      EXPECT_EQ(r->half_sphere_meshes[v][l].shadow.index_count, 12 * halves[l]) << v << " " << l;
  }
  EXPECT_EQ(r->sphere_meshes[0].shadow.vertex_count, 24);
  EXPECT_EQ(r->sphere_meshes[0].shadow.index_count, 96);
  // The dome is open: its second mesh is welded by position, not a shadow volume.
  EXPECT_EQ(r->sky_dome_mesh.mesh.index_count, 3456);
  // The same 1152 triangles in both meshes. A closed shadow would have had 12 x 1152 indices, and
  // the weld shows in the vertex count staying below one per corner.
  EXPECT_EQ(r->sky_dome_mesh.shadow.index_count, 3456);
  EXPECT_LT(r->sky_dome_mesh.shadow.vertex_count, 3456);
  // The drawing meshes keep their welded arrays for later updates; shadows don't.
  EXPECT_NE(r->sphere_meshes[3].mesh.work_arrays[0], nullptr);
  EXPECT_EQ(r->sphere_meshes[3].mesh.reserved, r->sphere_meshes[3].mesh.vertex_count);
  EXPECT_EQ(r->sphere_meshes[3].shadow.work_arrays[0], nullptr);
  // The queues hold pointers into the renderer's own mesh arrays, so addresses are compared: the
  // main entry is the finest level, 3, and the low one is the level below it.
  for (int row = 0; row < 4; row++) {
    EXPECT_EQ(r->queues.meshes.half_main[row], &r->half_sphere_meshes[row][3]) << row;
    EXPECT_EQ(r->queues.meshes.half_low[row], &r->half_sphere_meshes[row][2]) << row;
  }
  const std::vector<std::string> lines = file_lines("data/stats.dat");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(ends_with(lines[0], ",SUCCESS")) << lines[0];
  ASSERT_NE(r->stain_atlas(), nullptr);
  EXPECT_NE(r->stain_atlas()->framebuffer, 0u);
  EXPECT_NE(r->white_texture, 0u);
  // The last patch's v plus the height of one patch row lands on 1, so the rows of patches end at
  // the edge of the atlas and do not run past it.
  EXPECT_FLOAT_EQ(r->stains.patch_uvs[FLOOR_PATCHES - 1].v + 1.0f / FLOOR_PATCH_ROW, 1.0f);
}

TEST_F(ShaderRendererTest, TheChainRunsTheShaderRendererAndStoresItsLineOnce) {
  // Two lines from elsewhere, neither equal to the one this driver produces, so the start below
  // has to append its own as the third and leave these as they were.
  dir_.write_file("data/stats.dat", "STAT_GRF 0;KM4.7,kelm card,LINUX,SUCCESS\nother line\n");
  register_shader_renderers();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(create_renderer());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(dynamic_cast<RenderShader *>(active_renderer), nullptr);
  // The cast above would also succeed for a class derived from RenderShader, so the variant is
  // ruled out on its own.
  EXPECT_EQ(dynamic_cast<RenderShaderRaytrace *>(active_renderer), nullptr);
  EXPECT_EQ(option_value(OPTION_SHADERS), 1);
  // A video-mode change makes a new renderer: the line is in the file already.
  destroy_renderer();
  ASSERT_TRUE(create_renderer());
  const std::vector<std::string> lines = file_lines("data/stats.dat");
  // Still two old lines and one new one after two starts; a second copy would make four.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "other line");
  EXPECT_TRUE(ends_with(lines[2], ",SUCCESS")) << lines[2];
  // With "raytracing" the chain starts the ray-trace variant.
  destroy_renderer();
  // Set while no renderer exists, because the choice between the variants is made in
  // create_renderer.
  set_option(OPTION_RAYTRACING, 1);
  ASSERT_TRUE(create_renderer());
  EXPECT_NE(dynamic_cast<RenderShaderRaytrace *>(active_renderer), nullptr);
  EXPECT_EQ(option_value(OPTION_RAYTRACING), 1);
  EXPECT_EQ(option_value(OPTION_SHADERS), 1);
}

// The two refusals come at different stages: the first at the capability check, stored as
// NOSHADER, the second after that check has passed, when a program fails to compile, stored as
// FAIL. Both have to end with a working RenderBasic and the shaders option off.
TEST_F(ShaderRendererTest, RefusalsFallBackToTheFixedFunctionRenderer) {
  struct Case {
    const char *what;
    bool fake_driver;
    ProgramBodyHook hook;
    const char *outcome;
  };
  // Static, so that the lambda below can use it without a capture, and so that the pointer it
  // gives the renderer stays valid after this function returns.
  static NoFramebufferDriver no_fbo;
  const Case cases[] = {
      {"no framebuffer objects", true, nullptr, ",NOSHADER"},
      {"a basic program that does not compile", false,
       [](int row, const char *) -> const char * { return row == 0 ? "void main() { x }" : nullptr; },
       ",FAIL"},
  };
  for (const Case &c : cases) {
    destroy_renderer();
    // The case before has left the option at 0, and the chain would then have no reason to try the
    // shader renderer.
    set_option(OPTION_SHADERS, 1);
    // Each case starts without the file, so the single line found afterwards is the one this case
    // stored.
    std::remove("data/stats.dat");
    // Registered anew for each case and before the override below; otherwise the second case would
    // still get the first one's driver and stop at NOSHADER without reaching its program.
    register_shader_renderers();
    if (c.fake_driver)
      renderer_factory.make_shader = []() -> Render * {
        auto *r = new RenderShader;
        r->driver = &no_fbo;
        return r;
      };
    // The hook replaces a program's body where it returns text and keeps the built-in one where it
    // returns null; here row 0 gets a body that is not valid GLSL. It is cleared right after the
    // start, so that later renderers compile their own programs.
    program_body_hook = c.hook;
    testing::internal::CaptureStderr();
    create_renderer();
    testing::internal::GetCapturedStderr();
    program_body_hook = nullptr;
    EXPECT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr) << c.what;
    EXPECT_EQ(option_value(OPTION_SHADERS), 0) << c.what;
    const std::vector<std::string> lines = file_lines("data/stats.dat");
    // The refused start stores one line, and the renderer that takes over adds none.
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_TRUE(ends_with(lines[0], c.outcome)) << c.what << ": " << lines[0];
  }
}

TEST_F(ShaderRendererTest, ImmediateQueuedAndTransparentShapesShowInTheirColours) {
  RenderShader *r = start();
  const float pos[3] = {0, 0, 1};
  struct Case {
    const char *what;
    std::function<void()> draw;
    float alpha;
  };
  const Case cases[] = {
      {"at once", [&] {
         r->draw_sphere_now(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 1.0f, nullptr,
                            nullptr, 0);
       }, 1.0f},
      {"queued", [&] {
         r->begin_scene();
         r->draw_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 1.0f, nullptr, nullptr,
                        0);
         // An opaque shape goes to the body queue, and nothing is drawn before end_scene.
         EXPECT_EQ(r->queues.body.count, 1);
         r->end_scene();
       }, 1.0f},
      {"queued half see-through", [&] {
         r->begin_scene();
         r->draw_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 1.0f, nullptr, nullptr,
                        0);
         // The same call with alpha 0.5 lands in the transparent queue: the current colour decides
         // the queue, so it has to be set before the draw.
         EXPECT_EQ(r->queues.transparent.count, 1);
         r->end_scene();
       }, 0.5f},
  };
  for (const Case &c : cases) {
    clear_white();
    set_colour(1, 0, 0, c.alpha);
    c.draw();
    const auto centre = pixel(kWidth / 2, kHeight / 2);
    const auto corner = pixel(4, 4);
    EXPECT_GT(centre[0], 200) << c.what;
    if (c.alpha == 1.0f) {
      EXPECT_LT(centre[1], 30) << c.what;
      EXPECT_LT(centre[2], 30) << c.what;
    } else {
      // An even blend of red over white leaves green near 128; the range from 60 to 200 leaves
      // room for shading.
      EXPECT_GT(centre[1], 60) << c.what << ": the white behind shows through";
      EXPECT_LT(centre[1], 200) << c.what;
    }
    // The queued frames draw the floor over the whole view.
    if (std::string(c.what) == "at once")
      EXPECT_EQ(corner, (std::array<int, 3>{255, 255, 255})) << c.what;
    else
      EXPECT_NE(corner, centre) << c.what;
    // glGetError clears what it reports, so asking once a case ties an error to the shape that
    // raised it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
  }
  // A caster draws nothing at once.
  clear_white();
  r->draw_sphere_now(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_CASTER, 1.0f, nullptr, nullptr, 0);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(ShaderRendererTest, ACapsuleIsStretchedAlongItsAxis) {
  RenderShader *r = start();
  // Lying along x: the axis (third rotation column) is x.
  const float rot[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  const float pos[3] = {0, 0, 1};
  clear_white();
  // Blue on white: both have full blue, so the red channel is the one that tells the capsule from
  // the background.
  set_colour(0, 0, 1, 1);
  r->draw_capsule_now(pos, kZero3, kZero3, rot, DRAW_TYPE_PLAIN, 3.0f, 0.25f, nullptr, nullptr,
                      0);
  // The window spans x -2..2 in 320 pixels: x = 1.5 is pixel 280, y = 0.4 off axis is
  // outside the radius.
  EXPECT_LT(pixel(275, kHeight / 2)[0], 60);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2 + 32)[0], 255);
  // Pixel 315 is x = (315 - 160) / 80 = 1.94. Half the length of 3 plus the radius 0.25 ends at
  // 1.75, pixel 300, so the background has to show here.
  EXPECT_EQ(pixel(315, kHeight / 2)[0], 255);
}

TEST_F(ShaderRendererTest, StampsPaintTheAtlasOnlyWithBloodstainsOn) {
  // The triangle below has its long edge on x + y = 2, which passes through the corner (1, 1), so
  // it covers the whole clip square from -1 to 1 and the atlas centre is sure to be painted.
  RenderShader *r = start();
  // One triangle over the whole atlas, its local coordinates its clip position.
  const StainVertex big[3] = {{{-1, -1, 0}, {0, 0, 0}, {-1, -1, 0}},
                              {{3, -1, 0}, {0, 0, 0}, {3, -1, 0}},
                              {{-1, 3, 0}, {0, 0, 0}, {-1, 3, 0}}};
  auto atlas_centre_red = [&] {
    int w = 0, h = 0;
    const std::string t = texels(r->stain_atlas()->texture, &w, &h);
    // Four bytes a texel, rows of w texels. The cast to unsigned char matters where char is
    // signed: a strong red above 127 would otherwise read as negative.
    return static_cast<unsigned char>(t[(static_cast<size_t>(h / 2) * w + w / 2) * 4]);
  };
  r->stains.pending.assign(big, big + 3);
  set_option(OPTION_BLOODSTAINS, 0);
  // With the option off a flush neither paints nor drops: the three vertices stay pending and
  // could still be painted later.
  r->flush_stains();
  EXPECT_EQ(r->stains.pending.size(), 3u);
  EXPECT_EQ(atlas_centre_red(), 0);

  // The reset empties the pending stamps. The flush after it runs with the option on, so an atlas
  // that stays black shows they were dropped and not just held back.
  r->reset_hair_list();
  EXPECT_TRUE(r->stains.pending.empty());
  set_option(OPTION_BLOODSTAINS, 1);
  r->flush_stains();
  EXPECT_EQ(atlas_centre_red(), 0) << "the dropped stamps were never painted";

  r->stains.pending.assign(big, big + 3);
  r->flush_stains();
  EXPECT_TRUE(r->stains.pending.empty());
  EXPECT_GT(atlas_centre_red(), 30);
  // Painting goes into the atlas framebuffer, which has a size of its own; the window's viewport
  // has to be back afterwards, or everything drawn next would be scaled wrongly.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);

  // Through the facade, as a new game does: transparent black again.
  render_clear_stains();
  EXPECT_EQ(atlas_centre_red(), 0);
  int w = 0, h = 0;
  const std::string t = texels(r->stain_atlas()->texture, &w, &h);
  // Looks at every byte of the atlas, alpha included, where the check above reads a single texel.
  EXPECT_EQ(t.find_first_not_of('\0'), std::string::npos);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderRendererTest, BloodDropsJoinThePoolOrDrawAsSpheres) {
  RenderShader *r = start();
  const double pos[3] = {0, 0, 1};
  const double vel[3] = {0, 0, 0};
  set_option(OPTION_FLUID, 1);
  r->begin_scene();
  for (int i = 0; i < 3; i++) r->draw_blood_drop(pos, vel, i, 0.1f);
  EXPECT_EQ(r->fluid.count, 3);
  // The pass state after the fluid: no program, back faces culled as before.
  r->end_scene();
  // Starts at -1, so that a query that wrote nothing is not taken for program 0.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  set_option(OPTION_FLUID, 0);
  r->begin_scene();
  // The three drops of the last frame are gone by the time a new one has begun, so the pool does
  // not grow from frame to frame.
  EXPECT_EQ(r->fluid.count, 0);
  clear_white();
  set_colour(0, 0, 0, 1);
  r->capture_view();
  r->draw_blood_drop(pos, vel, 0, 0.5f);
  EXPECT_EQ(r->fluid.count, 0);
  EXPECT_LT(pixel(kWidth / 2, kHeight / 2)[0], 100) << "drawn at once as a dark drop";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An OBJ model built in memory: positions, normals, texture coordinates and
// the corners' index triples (position, normal, texture coordinate).
std::unique_ptr<ObjShapeList> model_of(const std::vector<float> &positions,
                                       const std::vector<float> &normals,
                                       const std::vector<float> &texcoords,
                                       const std::vector<std::array<int, 3>> &corners) {
  // The caller owns the model. The slots in the tests hold a bare pointer to it, so it has to live
  // as long as they are used. Indices count from 0, and -1 means the corner has no such value.
  auto m = std::make_unique<ObjShapeList>();
  m->attrib.vertices = positions;
  m->attrib.normals = normals;
  m->attrib.texcoords = texcoords;
  tinyobj::shape_t shape;
  // Three corners in a row make a triangle. The shape's face sizes are left unset, so the mesh is
  // built from the index list alone.
  for (const auto &c : corners) {
    tinyobj::index_t i;
    i.vertex_index = c[0];
    i.normal_index = c[1];
    i.texcoord_index = c[2];
    shape.mesh.indices.push_back(i);
  }
  m->shapes.push_back(shape);
  return m;
}

TEST_F(ShaderRendererTest, CustomMeshesTakeWhatTheModelHas) {
  RenderShader *r = start();
  // Four positions but one normal and one texture coordinate. Corner 0 finds both; corners 1 and 2
  // point past the ends or at -1 and get zeros. Index 9 is past the four positions, which costs
  // the whole second triangle, since a corner without a position cannot be drawn.
  auto model = model_of({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 0, 1}, {0.25f, 0.75f},
                        {{0, 0, 0}, {1, 1, 1}, {2, 2, -1},   // short normal and uv arrays
                         {0, 0, 0}, {1, 0, 0}, {9, 0, 0}});  // a position out of range
  ObjModelSlot slot{.shapes = model.get()};
  r->build_custom_mesh(1, 4, &slot);
  const VertexBuffer &mesh = r->custom_meshes[1][4].mesh;
  ASSERT_EQ(mesh.index_count, 3) << "the triangle with a bad position is left out";
  ASSERT_EQ(mesh.reserved, 3);
  // The three corners left have different positions, so none are merged and welded[0] to welded[2]
  // are the triangle's corners in order.
  const auto *welded = static_cast<const MeshVertex *>(mesh.work_arrays[0]);
  EXPECT_FLOAT_EQ(welded[0].normal[2], 1.0f);
  EXPECT_FLOAT_EQ(welded[0].u, 0.25f);
  EXPECT_FLOAT_EQ(welded[0].v, 0.75f);
  for (int k = 1; k < 3; k++) {
    EXPECT_FLOAT_EQ(welded[k].normal[2], 0.0f) << k;
    EXPECT_FLOAT_EQ(welded[k].u, 0.0f) << k;
  }
  EXPECT_EQ(r->custom_meshes[1][4].shadow.index_count, 3) << "an open mesh's second copy";
  // Fighters 2 and 3 and parts past 20 have no meshes here: nothing happens.
  r->build_custom_mesh(2, 4, &slot);
  // Part 21 is one past the last, for a fighter that does have meshes; the call has to return
  // before it indexes the array.
  r->build_custom_mesh(0, 21, &slot);
  // No model: the part draws nothing.
  ObjModelSlot empty{};
  // This part had a mesh a moment ago. Building it from an empty slot has to clear the counts and
  // the kept arrays too, or the old shape would go on being drawn.
  r->build_custom_mesh(1, 4, &empty);
  EXPECT_EQ(r->custom_meshes[1][4].mesh.index_count, 0);
  EXPECT_EQ(r->custom_meshes[1][4].mesh.work_arrays[0], nullptr);
}

// The seams of a model's texture, as a modelling tool's unwrap makes them: worn
// textured, every corner keeps its own island's texture coordinates (welded into
// one, the triangles of the other island would stretch across the texture between
// them), and corners whose coordinates agree still weld; worn plain, the corners
// weld by position and normal alone, as many vertices as before the texture.
TEST_F(ShaderRendererTest, AModelWornTexturedKeepsEachIslandsCoordinatesAtItsSeams) {
  RenderShader *r = start();
  struct Case {
    const char *what;
    std::vector<float> positions, normals, texcoords;
    std::vector<std::array<int, 3>> corners;  // position, normal, texture coordinate
    int plain, textured;                      // vertices welded
  };
  // In the square, positions 0 and 2 each occur with two texture coordinates, so four vertices
  // become 4 + 2 = 6. In the cap the pole occurs with four and the rim's first corner with two: 5
  // + 3 + 1 = 9. In the mirrored pair each position has a single coordinate, so both counts are 4.
  const Case cases[] = {
      // A square's two triangles, each an island of its own: the diagonal they share
      // lies at (0.4, 0.4) in one and (0.6, 0.6) in the other.
      {"an edge shared by two islands",
       {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
       {0, 0, 1},
       {0, 0, 0.4f, 0, 0.4f, 0.4f, 0.6f, 0.6f, 1, 1, 0.6f, 1},
       {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {0, 0, 3}, {2, 0, 4}, {3, 0, 5}},
       4,
       6},
      // A cap of four triangles about a pole, unwrapped as a ball's is: the pole at the
      // middle of each triangle's column, and the rim's first corner at both ends
      // of the row (u 0 and u 1).
      {"a pole, and the seam where the unwrap closes round",
       {0, 0, 1, 1, 0, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f, 0, -1, 0.5f},
       {0, 0, 1, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0},
       {0.125f, 1, 0.375f, 1, 0.625f, 1, 0.875f, 1, 0, 0.75f, 0.25f, 0.75f, 0.5f, 0.75f, 0.75f, 0.75f, 1, 0.75f},
       {{0, 0, 0}, {1, 1, 4}, {2, 2, 5},
        {0, 0, 1}, {2, 2, 5}, {3, 3, 6},
        {0, 0, 2}, {3, 3, 6}, {4, 4, 7},
        {0, 0, 3}, {4, 4, 7}, {1, 1, 8}},
       5,
       9},
      // Two triangles mirrored across x = 0, sharing the edge on it, both drawn from
      // the same island (a mirror modifier's): the mirrored corners have the same
      // coordinates, and the edge's corners weld textured too.
      {"a mirrored island",
       {0, 0, 0, 0, 1, 0, -1, 0.5f, 0, 1, 0.5f, 0},
       {0, 0, 1},
       {0.5f, 0, 0.5f, 1, 0, 0.5f},
       {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {0, 0, 0}, {3, 0, 2}, {1, 0, 1}},
       4,
       4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto model = model_of(c.positions, c.normals, c.texcoords, c.corners);
    // Both builds go to the same part, so the textured one also has to replace the plain one
    // completely.
    for (const bool textured : {false, true}) {
      SCOPED_TRACE(textured ? "worn textured" : "worn plain");
      ObjModelSlot slot{.shapes = model.get(), .textured = textured};
      r->build_custom_mesh(0, 1, &slot);
      const VertexBuffer &mesh = r->custom_meshes[0][1].mesh;
      ASSERT_EQ(mesh.index_count, static_cast<int>(c.corners.size()));
      EXPECT_EQ(mesh.reserved, textured ? c.textured : c.plain);
      EXPECT_TRUE(r->custom_mesh_built_for(0, 1, slot));
      // The same model with the flag turned over. The shapes pointer alone would say nothing has
      // changed, yet the welds differ, so the flag has to count in the comparison.
      ObjModelSlot worn_otherwise{.shapes = model.get(), .textured = !textured};
      EXPECT_FALSE(r->custom_mesh_built_for(0, 1, worn_otherwise)) << "built again when the slot is worn otherwise";
      const auto *welded = static_cast<const MeshVertex *>(mesh.work_arrays[0]);
      const auto *indices = static_cast<const uint16_t *>(mesh.work_arrays[1]);
      for (size_t i = 0; i < c.corners.size(); i++) {
        // No triangle is left out here, so index i still belongs to corner i, and following it
        // gives the vertex that corner was welded into.
        const MeshVertex &v = welded[indices[i]];
        const int p = c.corners[i][0];
        for (int k = 0; k < 3; k++) EXPECT_EQ(v.pos[k], c.positions[static_cast<size_t>(3 * p + k)]) << i;
        // Worn plain, corners with different texture coordinates share a vertex, which cannot hold
        // them all, so no particular value is expected.
        if (!textured) continue;
        const int t = c.corners[i][2];
        EXPECT_EQ(v.u, c.texcoords[static_cast<size_t>(2 * t)]) << "corner " << i;
        EXPECT_EQ(v.v, c.texcoords[static_cast<size_t>(2 * t + 1)]) << "corner " << i;
      }
    }
  }
}

TEST_F(ShaderRendererTest, ACustomMeshTooLargeForSixteenBitIndicesDrawsNothing) {
  RenderShader *r = start();
  std::vector<float> positions;
  std::vector<std::array<int, 3>> corners;
  // The smallest count that goes over: 21845 triangles have 65535 corners and would still fit the
  // 65536 values of a sixteen-bit index.
  const int triangles = 21846;  // 65538 distinct corners
  for (int i = 0; i < 3 * triangles; i++) {
    // Column i % 256 and row i / 256 give each corner a position of its own, exact as a float, so
    // welding cannot bring the count back under the limit.
    positions.insert(positions.end(), {static_cast<float>(i % 256), static_cast<float>(i / 256), 0});
    corners.push_back({i, -1, -1});
  }
  auto model = model_of(positions, {}, {}, corners);
  ObjModelSlot slot{.shapes = model.get()};
  testing::internal::CaptureStderr();
  r->build_custom_mesh(0, 0, &slot);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Mesh refused: more than 65536 distinct vertices"), std::string::npos) << err;
  // Refused as a whole: both counts are 0, with no part of the mesh left to draw.
  EXPECT_EQ(r->custom_meshes[0][0].mesh.index_count, 0);
  EXPECT_EQ(r->custom_meshes[0][0].mesh.vertex_count, 0);
  // It queues and the pass skips it.
  clear_white();
  set_colour(0, 0, 0, 1);
  r->begin_scene();
  const float pos[3] = {0, 0, 1};
  const float scale[3] = {1, 1, 1};
  r->draw_custom_mesh(0, 0, pos, kIdentity, scale, nullptr, false);
  // Queueing does not look at the mesh's size; the empty mesh is passed over when the queue is
  // drawn.
  EXPECT_EQ(r->queues.environment.count, 1);
  r->end_scene();
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(ShaderRendererTest, UpdatingAMeshMovesItsVertices) {
  RenderShader *r = start();
  std::vector<MeshVertex> t;
  make_capsule_triangles(1, &t);
  MeshPair &hair = r->hair_meshes[0];
  // The count is in triangles, three entries of t each. A capsule serves as the hair's shape here.
  build_mesh_pair(&hair, t.data(), MESH_VERTEX_STRIDE, static_cast<int>(t.size() / 3),
                  MESH_OPEN | MESH_WELD_UV);
  const int vertices = hair.mesh.vertex_count;
  ASSERT_GT(vertices, 0);
  for (MeshVertex &v : t) v.pos[0] += 10.0f;
  // The call takes no length, so t has to keep the size the mesh was built from, and the flags are
  // the same as for the build.
  update_mesh_vertices(&hair.mesh, t.data(), MESH_OPEN | MESH_WELD_UV);
  // Moving every corner by the same amount keeps equal corners equal, so they weld into as many
  // vertices as before.
  EXPECT_EQ(hair.mesh.vertex_count, vertices);
  EXPECT_EQ(hair.mesh.index_count, static_cast<int>(t.size()));
  for (int i = 0; i < vertices; i++)
    ASSERT_GE(hair.mesh.vertex_copy[i * VERTEX_COPY_FLOATS], 9.0f - 1e-5f) << i;
}

}  // namespace

namespace {

TEST_F(ShaderRendererTest, BumpRecordsBindTheBumpTextureFirst) {
  RenderShader *r = start();
  set_option(OPTION_BUMPMAPPING, 1);
  Texture *bump = ui_texture_table[1].texture;
  Texture *colour = ui_texture_table[2].texture;
  // Checked before the table below, which reads the ids through these pointers.
  ASSERT_TRUE(bump && bump->is_loaded() && colour && colour->is_loaded());
  ASSERT_NE(program_roles.bump, 0u);
  struct Case {
    const char *what;
    int type;
    Texture *texture, *bump;
    unsigned program;
    unsigned unit0, unit1;
    int sampler0, sampler1;  // "texture0", "texture1"; -1 not read
  };
  // With a bump map the units are exchanged: the bump texture sits on unit 0 and the colour on
  // unit 1, so the program's texture0 has to hold 1 and its texture1 has to hold 0. A missing
  // colour is replaced by the white texture. Without a bump map the colour is bound to both units,
  // though the program reads unit 0. A plain record binds nothing, whatever textures it carries.
  const Case cases[] = {
      {"bump and colour", DRAW_TYPE_TEXTURED, colour, bump, program_roles.bump, bump->id,
       colour->id, 1, 0},
      {"bump alone", DRAW_TYPE_TEXTURED, nullptr, bump, program_roles.bump, bump->id,
       r->white_texture, 1, 0},
      {"colour alone", DRAW_TYPE_TEXTURED, colour, nullptr, program_roles.textured, colour->id,
       colour->id, 0, -1},
      {"plain", DRAW_TYPE_PLAIN, colour, bump, program_roles.plain, 0, 0, -1, -1},
      {"textured without a texture", DRAW_TYPE_TEXTURED, nullptr, nullptr, program_roles.plain, 0,
       0, -1, -1},
  };
  for (const Case &c : cases) {
    // Both units are emptied, so a binding left by the case before cannot pass for this one's.
    // Unit 0 comes last to leave it active.
    for (int unit : {1, 0}) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    DrawRecord record{};
    record.draw_type = c.type;
    record.texture = c.texture;
    record.bump_texture = c.bump;
    int out = -1;
    EXPECT_EQ(r->use_record_program(record, &out), c.program) << c.what;
    EXPECT_EQ(out, static_cast<int>(c.program)) << c.what;
    GLint bound[2];
    for (int unit : {0, 1}) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[unit]);
    }
    // The loop above ends on unit 1, while the next case and later draws expect unit 0 to be
    // active.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(static_cast<unsigned>(bound[0]), c.unit0) << c.what;
    EXPECT_EQ(static_cast<unsigned>(bound[1]), c.unit1) << c.what;
    const int samplers[2] = {c.sampler0, c.sampler1};
    const char *names[2] = {"texture0", "texture1"};
    for (int i = 0; i < 2; i++) {
      if (samplers[i] < 0) continue;
      GLint value = -1;
      // A sampler uniform holds the number of the texture unit it reads, not a texture's id.
      glGetUniformiv(c.program, glGetUniformLocation(c.program, names[i]), &value);
      EXPECT_EQ(value, samplers[i]) << c.what << " " << names[i];
    }
  }
  glUseProgram(0);
}

TEST_F(ShaderRendererTest, LinesSquaresAndRingsDrawAtOnce) {
  RenderShader *r = start();
  // 80 pixels a unit; the window's centre is (0, 0).
  auto dark = [](int x, int y) { return pixel(x, y)[0] < 128; };
  clear_white();
  // Lighting would change the flat black that dark() looks for. The draws leave it switched on, as
  // the last check of this test shows, so it is put off again around each of them.
  glDisable(GL_LIGHTING);
  r->set_color(0, 0, 0, 1);
  // The band runs from 0.8 to 1 on each side: 76 pixels are 0.95 units, inside it, and 84 are
  // 1.05, just outside.
  r->draw_ground_square(0.0f, 0.0f, 0.5f, 0.0f, 4.0f, 2.0f);  // border 0.2 inside |x|, |y| = 1
  glDisable(GL_LIGHTING);
  EXPECT_TRUE(dark(kWidth / 2, kHeight / 2 + 76)) << "top band";
  EXPECT_TRUE(dark(kWidth / 2 - 76, kHeight / 2)) << "left band";
  EXPECT_FALSE(dark(kWidth / 2, kHeight / 2)) << "the middle stays open";
  EXPECT_FALSE(dark(kWidth / 2 + 84, kHeight / 2)) << "outside";

  clear_white();
  glDisable(GL_LIGHTING);
  r->set_color(0, 0, 0, 1);
  const float centre[3] = {0, 0, 0.5f};
  // The ring reaches from radius 0.5 to 1: pixel offsets 60, 20 and 90 are 0.75, 0.25 and 1.125
  // units, in the ring, in its hole and beyond it.
  r->draw_disk_3d(centre, 32, 1, 0, nullptr, 0.5f, 1.0f, 0.0f, 0.0f);
  glDisable(GL_LIGHTING);
  EXPECT_TRUE(dark(kWidth / 2 + 60, kHeight / 2)) << "inside the ring";
  EXPECT_FALSE(dark(kWidth / 2 + 20, kHeight / 2)) << "the hole";
  EXPECT_FALSE(dark(kWidth / 2 + 90, kHeight / 2)) << "beyond it";
  // Face culling has to be on after the ring, as the closed meshes drawn later rely on that state.
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);

  clear_white();
  glDisable(GL_LIGHTING);
  r->set_color(0, 0, 0, 1);
  const float a[3] = {-1.5f, 0.0f, 0.5f}, b[3] = {1.5f, 0.0f, 0.5f};
  r->draw_line_3d(a, b, 3.0f);
  // 100 pixels are 1.25 units, short of the line's end at 1.5.
  EXPECT_TRUE(dark(kWidth / 2 + 100, kHeight / 2));
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

}  // namespace test_shader_renderer
