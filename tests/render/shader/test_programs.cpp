// The GLSL program table under Mesa: the rows and their shared texts, every row
// compiling and linking with every feature on, the probe's choices and messages when
// chosen rows are broken through the body seam, the text-length refusal, failed
// links, the lighting-model selection, and what the programs compute, read back as
// pixels: lighting, floor test, stretch and mirror, the occlusion formulas, texture
// coordinates, the tangent frame, screen effects, stains, blood, shadows, the
// ray-trace background, reflected objects and mirror images.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "options/options.h"
#include "render/gl_test_env.h"
#include "render/shader/programs.h"

namespace {

// Rows whose fragment body the seam replaces with text that does not compile.
std::set<int> broken_rows;

const char *break_rows(int row, const char *) {
  return broken_rows.count(row) ? "this is not glsl;\n" : nullptr;
}

class ProgramTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    broken_rows.clear();
    program_body_hook = break_rows;
  }
  void TearDown() override {
    delete_all_programs();
    program_body_hook = nullptr;
    current_shader_set = &shader_set_table[0];
    GlTest::TearDown();
  }

  static void all_features_on() {
    for (int id : {OPTION_SHADERS, OPTION_SOFTSHADOW, OPTION_FLUID, OPTION_AMBIENTOCCLUSION,
                   OPTION_BUMPMAPPING, OPTION_MOTIONBLUR, OPTION_DEPTHOFFIELD, OPTION_ANAGLYPHIC,
                   OPTION_RAYTRACING})
      set_option(id, 1);
  }

  // Runs compile_all_programs, keeping what it printed on each stream.
  int compile(std::string *out, std::string *err) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = compile_all_programs();
    *err = testing::internal::GetCapturedStderr();
    *out = testing::internal::GetCapturedStdout();
    return result;
  }

  static int row_of(const char *name) {
    for (int i = 0; shader_program_table[i].name; i++)
      if (std::strcmp(shader_program_table[i].name, name) == 0) return i;
    return -1;
  }
};

// The table's rows in order: name, object count, flags, whether the row takes the
// shared ray-trace text, and the row whose fragment and vertex texts it reuses
// (-1: its own).
struct RowShape {
  const char *name;
  int count;
  int flags;
  bool shared;
  int fragment_as, vertex_as;
};

// clang-format off
const RowShape row_shapes[SHADER_PROGRAM_ROWS] = {
    {"sh_diff", 0, 0x1, false, -1, -1}, {"sh_difftex", 0, 0x1, false, -1, -1},
    {"sh_ground", 0, 0x1, false, -1, -1}, {"sh_copy", 0, 0x1, false, -1, -1},
    {"sh_ghost", 0, 0x1, false, -1, -1}, {"sh_simp", 0, 0x1, false, -1, 0},
    {"sh_simptex", 0, 0x1, false, -1, 1}, {"sh_topsimptex", 0, 0x1, false, -1, 1},
    {"sh_simpd", 0, 0x1, false, -1, 0}, {"sh_simpdtex", 0, 0x1, false, -1, 1},
    {"sh_stain", 0, 0x1, false, -1, -1}, {"sh_staincopy", 0, 0x1, false, -1, 3},
    {"sh_ground_ao4", 0, 0x20, false, -1, 2}, {"sh_ground_ao6", 0, 0x40, false, -1, 2},
    {"sh_ground_ao12", 0, 0x80, false, -1, 2}, {"sh_diff_ao4", 0, 0x20, false, -1, 0},
    {"sh_diff_ao6", 0, 0x40, false, -1, 0}, {"sh_diff_ao12", 0, 0x80, false, -1, 0},
    {"sh_difftex_ao4", 0, 0x20, false, -1, 1}, {"sh_difftex_ao6", 0, 0x40, false, -1, 1},
    {"sh_difftex_ao12", 0, 0x80, false, -1, 1}, {"sh_difftex_tcgen", 0, 0x100, false, 1, -1},
    {"sh_difftex_tcgen_ao4", 0, 0x120, false, 18, 21},
    {"sh_difftex_tcgen_ao6", 0, 0x140, false, 19, 21},
    {"sh_difftex_tcgen_ao12", 0, 0x180, false, 20, 21},
    {"sh_difftex_bump", 0, 0x200, false, -1, -1},
    {"sh_difftex_ao4_bump", 0, 0x220, false, -1, 25},
    {"sh_difftex_ao6_bump", 0, 0x240, false, -1, 25},
    {"sh_difftex_ao12_bump", 0, 0x280, false, -1, 25},
    {"sh_difftex_tcgen_bump", 0, 0x300, false, 25, -1},
    {"sh_difftex_tcgen_ao4_bump", 0, 0x320, false, 26, 29},
    {"sh_difftex_tcgen_ao6_bump", 0, 0x340, false, 27, 29},
    {"sh_difftex_tcgen_ao12_bump", 0, 0x380, false, 28, 29},
    {"sh_blood", 0, 0x10, false, -1, -1}, {"sh_blood_1", 0, 0x8, false, -1, 33},
    {"sh_shadow", 0, 0x3, false, -1, -1}, {"sh_shadow_floor", 0, 0x3, false, -1, -1},
    {"sh_combine", 0, 0x4, false, -1, -1}, {"sh_smooth", 0, 0x4, false, -1, 37},
    {"sh_final", 0, 0x4, false, -1, 37}, {"sh_bumpmap", 0, 0x400, false, -1, 37},
    {"sh_depthfilter", 0, 0x800, false, -1, 37}, {"sh_gaussian", 0, 0x800, false, -1, 37},
    {"sh_anaglyph", 0, 0x1000, false, -1, 37}, {"sh_texture", 0, 0x1000, false, -1, 37},
    {"sh_raytrace", 0, 0x2000, true, -1, -1}, {"sh_reflection", 0, 0x2000, true, -1, -1},
    {"sh_capsulereflection", 0, 0x2000, true, 46, -1},
    {"sh_refbackground", 0, 0x2000, true, -1, 0},
    {"sh_diff_ao12_shiny", 0, 0x2000, true, -1, 0},
    {"sh_difftex_ao12_shiny", 0, 0x0, true, -1, 1},
    {"sh_difftexbump_ao12_shiny", 0, 0x0, true, -1, 25},
    {"sh_raytracespheres", 1, 0x2000, true, -1, 0}, {"sh_raytracespheres", 2, 0x2000, true, 52, 0},
    {"sh_raytracespheres", 3, 0x2000, true, 52, 0}, {"sh_raytracespheres", 4, 0x2000, true, 52, 0},
    {"sh_raytracespheres", 5, 0x2000, true, 52, 0}, {"sh_raytracespheres", 6, 0x2000, true, 52, 0},
    {"sh_raytracecylinders", 1, 0x2000, true, -1, 0},
    {"sh_raytracecylinders", 2, 0x2000, true, 58, 0},
    {"sh_raytracecylinders", 3, 0x2000, true, 58, 0},
    {"sh_raytracecylinders", 4, 0x2000, true, 58, 0},
    {"sh_raytraceboxes", 1, 0x2000, true, -1, 0}, {"sh_raytraceboxes", 2, 0x2000, true, 62, 0},
};
// clang-format on

// Rows reuse exactly the texts they are meant to, and the table holds 63 distinct
// texts; the object count of a ray-trace row is its prefix.
TEST(ProgramTable, RowsAndSharedTexts) {
  std::set<std::string> distinct;
  const char *shared = nullptr;
  for (int i = 0; i < SHADER_PROGRAM_ROWS; i++) {
    SCOPED_TRACE(i);
    const RowShape &want = row_shapes[i];
    const ShaderProgram &row = shader_program_table[i];
    EXPECT_STREQ(row.name, want.name);
    EXPECT_EQ(row.flags, want.flags);
    EXPECT_EQ(row.prefix, want.count ? "const int ocount = " + std::to_string(want.count) + ";"
                                     : std::string());
    EXPECT_EQ(row.shared != nullptr, want.shared);
    if (row.shared) {
      if (!shared) shared = row.shared;
      EXPECT_EQ(row.shared, shared);
      distinct.insert(row.shared);
    }
    // Two rows share a text exactly when they name the same source row.
    for (int j = 0; j < i; j++) {
      const int fi = row_shapes[i].fragment_as >= 0 ? row_shapes[i].fragment_as : i;
      const int fj = row_shapes[j].fragment_as >= 0 ? row_shapes[j].fragment_as : j;
      EXPECT_EQ(row.fragment == shader_program_table[j].fragment, fi == fj) << "fragment, row " << j;
      const int vi = row_shapes[i].vertex_as >= 0 ? row_shapes[i].vertex_as : i;
      const int vj = row_shapes[j].vertex_as >= 0 ? row_shapes[j].vertex_as : j;
      EXPECT_EQ(row.vertex == shader_program_table[j].vertex, vi == vj) << "vertex, row " << j;
    }
    distinct.insert(row.fragment);
    distinct.insert(row.vertex);
  }
  EXPECT_EQ(distinct.size(), 63u);
  EXPECT_EQ(shader_program_table[SHADER_PROGRAM_ROWS].name, nullptr);
}

TEST_F(ProgramTest, EveryRowLinksWithEveryFeatureOn) {
  all_features_on();
  std::string out, err;
  ASSERT_EQ(compile(&out, &err), 0) << out << err;
  for (int i = 0; i < SHADER_PROGRAM_ROWS; i++) {
    EXPECT_EQ(shader_program_table[i].linked, 1) << "row " << i << " "
                                                  << shader_program_table[i].name;
    EXPECT_NE(program_handles[i], 0u) << "row " << i;
  }
  EXPECT_EQ(shader_program_table[SHADER_PROGRAM_ROWS].name, nullptr);
  EXPECT_EQ(out, "");  // no compiler log at all: not even a warning
  EXPECT_EQ(option_value(OPTION_SHADERS), 1);
  EXPECT_EQ(option_value(OPTION_RAYTRACING), 1);
  EXPECT_EQ(err,
            "Ambient Occlusion + Bumpmapping supported (level 12 of 12)\n"
            "Motion blur -might- be supported! Attempting to init...\n"
            "Depth of field supported!\n"
            "Anaglyphic rendering supported!\n");
  EXPECT_EQ(shaders_basic_ok, 1);
  EXPECT_EQ(ground_ao_samples, 12);
  EXPECT_EQ(program_roles.plain, program_handles[row_of("sh_diff_ao12")]);
  EXPECT_EQ(program_roles.bump_tcgen, program_handles[row_of("sh_difftex_tcgen_ao12_bump")]);
  EXPECT_EQ(program_roles.ground, program_handles[row_of("sh_ground_ao12")]);
  EXPECT_EQ(program_roles.blood, program_handles[row_of("sh_blood")]);
}

// The probe's answer when chosen rows fail: its stderr lines, the options it
// leaves and the result of compile_all_programs.
struct ProbeCase {
  const char *what;
  std::vector<const char *> broken;  // rows by name; every row of that name
  std::vector<int> features_on;      // every other feature option starts off
  const char *stderr_text;
  std::vector<std::pair<int, int>> options_after;
  int result;
};

const ProbeCase probe_cases[] = {
    {"tcgen ao12 missing: occlusion drops to level 6",
     {"sh_difftex_tcgen_ao12"},
     {OPTION_SHADERS, OPTION_AMBIENTOCCLUSION},
     "Ambient Occlusion supported (level 6 of 12)\n",
     {{OPTION_AMBIENTOCCLUSION, 1}},
     0},
    {"no tcgen bump variant: both off with the single together line",
     {"sh_difftex_tcgen_ao4_bump", "sh_difftex_tcgen_ao6_bump", "sh_difftex_tcgen_ao12_bump"},
     {OPTION_SHADERS, OPTION_AMBIENTOCCLUSION, OPTION_BUMPMAPPING},
     "Ambient Occlusion + Bumpmapping (together) not supported (level 0 of 12) - try enabling 1 "
     "by 1\n",
     {{OPTION_AMBIENTOCCLUSION, 0}, {OPTION_BUMPMAPPING, 0}},
     0},
    {"bump alone without its tcgen row",
     {"sh_difftex_tcgen_bump"},
     {OPTION_SHADERS, OPTION_BUMPMAPPING},
     "Bumpmapping not supported\n",
     {{OPTION_BUMPMAPPING, 0}},
     0},
    {"no occluder row at all",
     {"sh_difftex_tcgen_ao4", "sh_difftex_tcgen_ao6", "sh_difftex_tcgen_ao12"},
     {OPTION_SHADERS, OPTION_AMBIENTOCCLUSION},
     "Ambient Occlusion not supported (level 0 of 12)\n",
     {{OPTION_AMBIENTOCCLUSION, 0}},
     0},
    {"both blood rows broken: fluid off silently",
     {"sh_blood", "sh_blood_1"},
     {OPTION_SHADERS, OPTION_FLUID},
     "",
     {{OPTION_FLUID, 0}},
     0},
    {"a ray-trace row broken: raytracing off silently",
     {"sh_raytraceboxes"},
     {OPTION_SHADERS, OPTION_RAYTRACING},
     "",
     {{OPTION_RAYTRACING, 0}},
     0},
    {"a flags-0 shiny row broken: raytracing stays",
     {"sh_difftex_ao12_shiny"},
     {OPTION_SHADERS, OPTION_RAYTRACING},
     "",
     {{OPTION_RAYTRACING, 1}},
     0},
    {"sh_diff broken: no shaders at all",
     {"sh_diff"},
     {OPTION_SHADERS},
     "Unable to support shaders at all. You might want to try updating your graphics driver if "
     "you have not done so.\n",
     {{OPTION_SHADERS, 0}},
     1},
    {"depth of field broken",
     {"sh_gaussian"},
     {OPTION_SHADERS, OPTION_DEPTHOFFIELD},
     "Depth of field not supported!\n",
     {{OPTION_DEPTHOFFIELD, 0}, {OPTION_SHADERS, 1}},
     0},
    {"motion blur and anaglyph broken",
     {"sh_final", "sh_texture"},
     {OPTION_SHADERS, OPTION_MOTIONBLUR, OPTION_ANAGLYPHIC},
     "Motion Blur not supported!\nAnaglyphic rendering not supported!\n",
     {{OPTION_MOTIONBLUR, 0}, {OPTION_ANAGLYPHIC, 0}},
     0},
};

TEST_F(ProgramTest, ProbeSwitchesOffWhatIsMissing) {
  for (const ProbeCase &c : probe_cases) {
    SCOPED_TRACE(c.what);
    for (int id : {OPTION_SHADERS, OPTION_SOFTSHADOW, OPTION_FLUID, OPTION_AMBIENTOCCLUSION,
                   OPTION_BUMPMAPPING, OPTION_MOTIONBLUR, OPTION_DEPTHOFFIELD, OPTION_ANAGLYPHIC,
                   OPTION_RAYTRACING})
      set_option(id, 0);
    for (int id : c.features_on) set_option(id, 1);
    broken_rows.clear();
    for (const char *name : c.broken)
      for (int i = 0; shader_program_table[i].name; i++)
        if (std::strcmp(shader_program_table[i].name, name) == 0) broken_rows.insert(i);
    ASSERT_FALSE(broken_rows.empty());

    std::string out, err;
    EXPECT_EQ(compile(&out, &err), c.result);
    EXPECT_EQ(err, c.stderr_text);
    for (const auto &[id, value] : c.options_after)
      EXPECT_EQ(option_value(id), value) << option_table[id].name;
    for (int i = 0; i < SHADER_PROGRAM_ROWS; i++) {
      const bool broken = broken_rows.count(i) != 0;
      EXPECT_EQ(shader_program_table[i].linked, broken ? 0 : 1) << "row " << i;
      // A failed row's handle reference is cleared; the others hold their program.
      EXPECT_EQ(shader_program_table[i].handle == nullptr, broken) << "row " << i;
    }
    // Each broken row printed its compiler log and the link failure.
    size_t failures = 0;
    for (size_t at = out.find("failed:\n"); at != std::string::npos;
         at = out.find("failed:\n", at + 1))
      failures++;
    EXPECT_EQ(failures, broken_rows.size()) << out;
    EXPECT_NE(out.find("fragment program: "), std::string::npos) << out;
    delete_all_programs();
  }
}

// The roles the probe chose in the cases above that keep a role: the level 6
// variants (the failed row leaves its role at 0, the fixed pipeline), and the
// cleared depth-of-field roles.
TEST_F(ProgramTest, ProbeRolesFollowTheChosenLevel) {
  set_option(OPTION_SHADERS, 1);
  set_option(OPTION_AMBIENTOCCLUSION, 1);
  set_option(OPTION_BUMPMAPPING, 0);
  set_option(OPTION_SOFTSHADOW, 1);
  set_option(OPTION_DEPTHOFFIELD, 1);
  broken_rows = {row_of("sh_difftex_tcgen_ao12"), row_of("sh_ground_ao12"),
                 row_of("sh_diff_ao6"), row_of("sh_depthfilter")};
  std::string out, err;
  ASSERT_EQ(compile(&out, &err), 0) << err;
  EXPECT_EQ(err,
            "Ambient Occlusion supported (level 6 of 12)\n"
            "Depth of field not supported!\n");
  EXPECT_EQ(program_roles.plain, 0u);  // sh_diff_ao6 failed: taken as it is
  EXPECT_EQ(program_roles.textured, program_handles[row_of("sh_difftex_ao6")]);
  EXPECT_EQ(program_roles.tcgen, program_handles[row_of("sh_difftex_tcgen_ao6")]);
  EXPECT_EQ(program_roles.ground, program_handles[row_of("sh_ground_ao6")]);
  EXPECT_EQ(ground_ao_samples, 6);
  EXPECT_EQ(program_roles.dof_filter, 0u);
  EXPECT_EQ(program_roles.dof_gaussian, 0u);
  EXPECT_EQ(program_roles.simple, program_handles[row_of("sh_simp")]);
  EXPECT_EQ(program_roles.bump, 0u);
}

// A fragment text that does not fit its 16 KB buffer is refused before any GL
// object exists and counts as failed; one that just fits compiles.
TEST_F(ProgramTest, OversizedFragmentTextIsRefused) {
  static std::string body;
  program_body_hook = [](int row, const char *) -> const char * {
    return row == 0 ? body.c_str() : nullptr;
  };
  const std::string main_text = "void main() { gl_FragColor = vec4(1.0); }\n";
  struct {
    size_t length;
    bool refused;
  } cases[] = {{PROGRAM_FRAGMENT_BUFFER - 1, false}, {PROGRAM_FRAGMENT_BUFFER, true},
               {3 * PROGRAM_FRAGMENT_BUFFER, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    body = std::string(c.length - main_text.size(), ' ') + main_text;
    ShaderProgram &row = shader_program_table[0];
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const unsigned program = compile_program(&row);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.refused) {
      EXPECT_EQ(program, 0u);
      EXPECT_EQ(err, "fragment program sh_diff: text longer than 16383 bytes, not compiled\n");
      EXPECT_EQ(row.vertex_shader, 0u);
      EXPECT_EQ(row.fragment_shader, 0u);
    } else {
      EXPECT_NE(program, 0u) << out;
      EXPECT_EQ(err, "");
      glDeleteProgram(program);
      glDeleteShader(row.vertex_shader);
      glDeleteShader(row.fragment_shader);
    }
    EXPECT_EQ(out.find("failed:"), std::string::npos);
  }

  set_option(OPTION_SHADERS, 1);
  body = std::string(PROGRAM_FRAGMENT_BUFFER, ' ');
  std::string out, err;
  EXPECT_NE(compile(&out, &err), 0);
  EXPECT_EQ(shader_program_table[0].linked, 0);
  EXPECT_EQ(shader_program_table[0].handle, nullptr);
  EXPECT_EQ(option_value(OPTION_SHADERS), 0);
}

// A failed link prints "failed:" and leaves no program or shader behind.
TEST_F(ProgramTest, FailedLinkDeletesItsObjects) {
  ShaderProgram &row = shader_program_table[row_of("sh_copy")];
  broken_rows = {row_of("sh_copy")};
  testing::internal::CaptureStdout();
  const unsigned program = compile_program(&row);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(program, 0u);
  EXPECT_EQ(out.rfind("fragment program: sh_copy\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nfailed:\n"), std::string::npos) << out;
  ASSERT_NE(row.vertex_shader, 0u);
  EXPECT_FALSE(glIsShader(row.vertex_shader));
  EXPECT_FALSE(glIsShader(row.fragment_shader));
}

TEST_F(ProgramTest, DeleteAllProgramsReleasesEveryRow) {
  std::string out, err;
  ASSERT_EQ(compile(&out, &err), 0);
  const unsigned diff = program_handles[0];
  const unsigned shader = shader_program_table[0].vertex_shader;
  ASSERT_TRUE(glIsProgram(diff));
  delete_all_programs();
  EXPECT_FALSE(glIsProgram(diff));
  EXPECT_FALSE(glIsShader(shader));
  for (int i = 0; i < SHADER_PROGRAM_ROWS; i++) {
    EXPECT_EQ(shader_program_table[i].linked, 0);
    EXPECT_EQ(program_handles[i], 0u);
  }
  EXPECT_EQ(program_roles.simple, 0u);
}

TEST_F(ProgramTest, LightingModelNamesMatchExactly) {
  const struct {
    const char *name;
    int result;
  } cases[] = {{"default", 0}, {"Default", 1}, {"DEFAULT", 1}, {"", 1}, {"defaults", 1},
               {nullptr, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    ShaderSet marker{"marker", nullptr, nullptr, nullptr};
    current_shader_set = &marker;
    EXPECT_EQ(set_lighting_model(c.name), c.result);
    EXPECT_EQ(current_shader_set, c.result == 0 ? &shader_set_table[0] : &marker);
  }
  EXPECT_STREQ(shader_set_table[0].name, "default");
  EXPECT_EQ(shader_set_table[0].plain, &program_roles.plain);
  EXPECT_EQ(shader_set_table[0].textured, &program_roles.textured);
  EXPECT_EQ(shader_set_table[0].bump, &program_roles.bump);
  EXPECT_EQ(shader_set_table[1].name, nullptr);
}

// ---- pixels drawn by the programs

class ProgramPixelTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::string out, err;
    ASSERT_EQ(compile(&out, &err), 0) << out << err;
    look_down_at_ground(2, 2);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  static void uniform4(unsigned program, const char *name, float x, float y, float z, float w) {
    const GLint at = glGetUniformLocation(program, name);
    ASSERT_GE(at, 0) << name;
    glUniform4f(at, x, y, z, w);
  }
  static void uniform3(unsigned program, const char *name, float x, float y, float z) {
    const GLint at = glGetUniformLocation(program, name);
    ASSERT_GE(at, 0) << name;
    glUniform3f(at, x, y, z);
  }

  // A quad filling the view at height z, its normal given.
  static void quad(float z, float nx, float ny, float nz) {
    glBegin(GL_QUADS);
    glNormal3f(nx, ny, nz);
    glTexCoord2f(0, 0);
    glVertex3f(-2, -2, z);
    glTexCoord2f(1, 0);
    glVertex3f(2, -2, z);
    glTexCoord2f(1, 1);
    glVertex3f(2, 2, z);
    glTexCoord2f(0, 1);
    glVertex3f(-2, 2, z);
    glEnd();
  }

  static void centre_pixel(unsigned char rgba[4]) {
    glFinish();
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  }

  // A w x h texture of the RGBA texels, sampled nearest, bound on texture unit
  // `unit`; unit 0 is active again afterwards.
  static GLuint texel_texture(int unit, int w, int h, const unsigned char *rgba) {
    GLuint texture = 0;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glActiveTexture(GL_TEXTURE0);
    return texture;
  }
  // One texel on unit 0 and one on unit 1.
  static void two_texel_textures(GLuint out[2], const unsigned char *unit0, const unsigned char *unit1) {
    out[0] = texel_texture(0, 1, 1, unit0);
    out[1] = texel_texture(1, 1, 1, unit1);
  }
  // Unbinds the first n units and deletes the n textures.
  static void delete_textures(const GLuint *textures, int n) {
    for (int i = n - 1; i >= 0; i--) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    if (n > 0) glDeleteTextures(n, textures);
  }

  // An RGBA8 target of w x h, its framebuffer bound for drawing.
  struct Target {
    GLuint texture = 0;
    GLuint fbo = 0;
  };
  static Target bind_new_target(int w, int h) {
    Target t;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    return t;
  }
  // Back to the window's framebuffer; the target deleted.
  static void delete_target(const Target &t) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.texture);
  }
};

// sh_diff: the colour times n . lightdir x 0.3 + 0.7; a quad lit head-on is the full
// colour, one the light only grazes 0.7 of it.
TEST_F(ProgramPixelTest, DiffuseQuadFacingAndEdgeOnToTheLight) {
  const unsigned program = program_handles[row_of("sh_diff")];
  const struct {
    float light[3];
    int red;
  } cases[] = {{{0, 0, 1}, 255}, {{1, 0, 0}, 178}, {{0, -1, 0}, 178}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.red);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    uniform4(program, "globalcolor", 1, 0, 0, 1);
    uniform4(program, "konstant", 0, 0, -0.0f, 0);
    uniform3(program, "lightdir", c.light[0], c.light[1], c.light[2]);
    quad(0.5f, 0, 0, 1);
    glUseProgram(0);
    unsigned char px[4];
    centre_pixel(px);
    EXPECT_NEAR(px[0], c.red, 1);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
  }
}

// The floor discard looks at the world height (the texture matrix's model
// position), not at the drawn height the mirror factor makes; the capsule stretch
// moves the upper half up before the model matrix. The simple programs have no
// floor test.
TEST_F(ProgramPixelTest, FragmentsBelowTheFloorAreDiscarded) {
  const struct {
    const char *what;
    const char *row;
    float model_z, quad_z, stretch, mirror;
    bool drawn;
  } cases[] = {
      {"above the floor", "sh_diff", 0.0f, 0.5f, 0, -0.0f, true},
      {"moved below by the model", "sh_diff", -1.0f, 0.5f, 0, -0.0f, false},
      {"drawn below by the mirror", "sh_diff", 0.0f, 0.5f, 0, -2.0f, true},
      {"lifted above by the stretch", "sh_diff", -1.0f, 0.5f, 1.0f, -0.0f, true},
      {"lower half pushed down by the stretch", "sh_diff", 0.9f, -0.5f, 1.0f, -0.0f, false},
      {"occluder variant below", "sh_diff_ao6", -1.0f, 0.5f, 0, -0.0f, false},
      {"simple program below", "sh_simp", -1.0f, 0.5f, 0, -0.0f, true},
      {"simple program with sun below", "sh_simpd", -1.0f, 0.5f, 0, -0.0f, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const unsigned program = program_handles[row_of(c.row)];
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0, 0, c.model_z);
    glMatrixMode(GL_MODELVIEW);
    glUseProgram(program);
    uniform4(program, "globalcolor", 0, 1, 0, 1);
    uniform4(program, "konstant", c.stretch, 0, c.mirror, 0);
    uniform3(program, "lightdir", 0, 0, 1);
    // The simple programs: n . l x 1 + 0; with sun: ambient 1, no sun.
    glUniform4f(glGetUniformLocation(program, "lightfov"), 1, 0, 0, 0);
    glUniform4f(glGetUniformLocation(program, "ambient_color"), 1, 1, 1, 1);
    quad(c.quad_z, 0, 0, 1);
    glUseProgram(0);
    unsigned char px[4];
    centre_pixel(px);
    EXPECT_EQ(px[1], c.drawn ? 255 : 0);
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// sh_anaglyph: red from texture0, blue from texture1, green 0, alpha 1.
TEST_F(ProgramPixelTest, AnaglyphTakesRedAndBlueFromItsTwoTextures) {
  const unsigned char left[4] = {255, 200, 10, 40};
  const unsigned char right[4] = {30, 90, 255, 0};
  GLuint textures[2];
  two_texel_textures(textures, left, right);
  const unsigned program = program_handles[row_of("sh_anaglyph")];
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "texture0"), 0);
  glUniform1i(glGetUniformLocation(program, "texture1"), 1);
  quad(0.5f, 0, 0, 1);
  glUseProgram(0);
  unsigned char px[4];
  centre_pixel(px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[3], 255);
  delete_textures(textures, 2);
}

// ---- the occlusion formulas

struct Vec3 {
  double x, y, z;
};
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalised(Vec3 a) {
  const double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

enum Formula { NO_OCCLUSION, FLOOR_FORMULA, OBJECT_FORMULA, SOFT_FORMULA };

// The darkening one occluder (centre c, radius r) gives the point p of normal n lit
// from l, by the formulas as the programs must compute them.
double darkening(Formula formula, Vec3 c, double r, Vec3 p, Vec3 n, Vec3 l) {
  const Vec3 rp{c.x - p.x, c.y - p.y, c.z - p.z};
  const double d = std::sqrt(dot(rp, rp));
  const double lb = dot(rp, l) / d * 0.5 + 0.5;
  const double nr = dot(n, rp);
  switch (formula) {
    case FLOOR_FORMULA:
      return std::max(lb * (nr + r) * std::pow(1 / (d + r), 3) * r * r * 1.3, 0.0);
    case OBJECT_FORMULA:
      return std::max(lb * (nr + r) * std::pow(1 / (d + 0.6 * r), 3) * r * r * 0.9 - 0.005, 0.0);
    case SOFT_FORMULA: {
      const double m = (std::max(nr + r, 0.0) + std::max(nr - r, 0.0)) / 2;
      return std::max(lb * m * std::pow(1 / (d + r), 3) * r * r * 3.0 - 0.005, 0.0);
    }
    case NO_OCCLUSION:
      break;
  }
  return 0;
}

// One occluder over a quad at height 0.1 (the floor programs: 0), read at the
// window's centre: the object programs draw white x (0.7 + 0.3 n.l - s), the floor
// programs black with alpha s, blended over white. The occluder sits in one named
// slot; a slot past the program's count must not count.
TEST_F(ProgramPixelTest, OccluderFormulasOnTheirRows) {
  const struct {
    const char *row;
    const char *slot;
    Formula formula;
  } cases[] = {
      {"sh_ground_ao4", "occd", FLOOR_FORMULA},
      {"sh_ground_ao6", "occf", FLOOR_FORMULA},
      {"sh_ground_ao12", "occl", FLOOR_FORMULA},
      {"sh_ground_ao4", "occe", NO_OCCLUSION},
      {"sh_diff_ao4", "occa", OBJECT_FORMULA},
      {"sh_diff_ao4", "occe", NO_OCCLUSION},
      {"sh_diff_ao6", "occf", OBJECT_FORMULA},
      {"sh_diff_ao6", "occg", NO_OCCLUSION},
      {"sh_diff_ao12", "occl", OBJECT_FORMULA},
      {"sh_difftex_ao4", "occb", SOFT_FORMULA},
      {"sh_difftex_ao6", "occf", SOFT_FORMULA},
      {"sh_difftex_ao12", "occk", OBJECT_FORMULA},
      {"sh_difftex_tcgen_ao4", "occc", SOFT_FORMULA},
      {"sh_difftex_tcgen_ao6", "occe", SOFT_FORMULA},
      {"sh_difftex_tcgen_ao12", "occa", OBJECT_FORMULA},
      {"sh_difftex_ao4_bump", "occa", SOFT_FORMULA},
      {"sh_difftex_ao12_bump", "occj", SOFT_FORMULA},
      {"sh_difftex_tcgen_ao6_bump", "occf", SOFT_FORMULA},
      {"sh_diff_ao12_shiny", "occh", OBJECT_FORMULA},
      {"sh_difftex_ao12_shiny", "occa", OBJECT_FORMULA},
      {"sh_difftexbump_ao12_shiny", "occl", OBJECT_FORMULA},
  };
  // White textures: a colour map and a flat normal map.
  const unsigned char white[4] = {255, 255, 255, 255};
  const unsigned char flat[4] = {128, 128, 255, 255};
  GLuint textures[2];
  two_texel_textures(textures, white, flat);

  const Vec3 centre{0.0, 0.0, 1.1};
  const double radius = 0.5;
  const Vec3 light = normalised({0.3, 0.2, 1.0});
  const Vec3 up{0, 0, 1};
  // The window's centre pixel in world units (4 x 4 units over 320 x 240 pixels).
  const double px = -2.0 + (kWidth / 2 + 0.5) * 4.0 / kWidth;
  const double py = -2.0 + (kHeight / 2 + 0.5) * 4.0 / kHeight;

  // The formulas must tell apart in this set-up, or the table proves nothing.
  const Vec3 object_point{px, py, 0.1};
  const double object = darkening(OBJECT_FORMULA, centre, radius, object_point, up, light);
  const double soft = darkening(SOFT_FORMULA, centre, radius, object_point, up, light);
  ASSERT_GT(std::fabs(object - soft) * 255, 8);
  ASSERT_GT(object * 255, 8);

  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.slot);
    const unsigned program = program_handles[row_of(c.row)];
    ASSERT_NE(program, 0u);
    const bool ground = std::strncmp(c.row, "sh_ground", 9) == 0;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    // Uniforms keep their values per program: clear every slot, then fill the one.
    for (const char *slot : {"occa", "occb", "occc", "occd", "occe", "occf", "occg", "occh",
                             "occi", "occj", "occk", "occl"})
      glUniform4f(glGetUniformLocation(program, slot), 0, 0, 0, 0);
    const GLint slot = glGetUniformLocation(program, c.slot);
    // A slot past the program's count is not even read.
    EXPECT_EQ(slot < 0, c.formula == NO_OCCLUSION);
    glUniform4f(slot, static_cast<float>(centre.x), static_cast<float>(centre.y),
                static_cast<float>(centre.z), static_cast<float>(radius));
    uniform4(program, "konstant", 0, 0, -0.0f, 0);
    float rotmat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!ground) {
      uniform4(program, "globalcolor", 1, 1, 1, 1);
      uniform3(program, "lightdir", static_cast<float>(light.x), static_cast<float>(light.y),
               static_cast<float>(light.z));
      glUniform4f(glGetUniformLocation(program, "highlightcolor"), 1, 1, 1, 1);
      glUniform1i(glGetUniformLocation(program, "texture0"), 0);
      glUniform1i(glGetUniformLocation(program, "texture1"), 1);
      glUniformMatrix3fv(glGetUniformLocation(program, "rotmat"), 1, GL_FALSE, rotmat);
      const GLint tangent = glGetAttribLocation(program, "tangent");
      if (tangent >= 0) glVertexAttrib3f(tangent, 1, 0, 0);
    } else {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    quad(ground ? 0.0f : 0.1f, 0, 0, 1);
    glUseProgram(0);
    glDisable(GL_BLEND);
    unsigned char got[4];
    centre_pixel(got);

    const Vec3 point{px, py, ground ? 0.0 : 0.1};
    const Vec3 l = ground ? normalised({0, 0.701, 0.701}) : light;
    const double s = darkening(c.formula, centre, radius, point, up, l);
    const double expected = ground ? 255 * (1 - s) : 255 * (0.7 + 0.3 * dot(up, light) - s);
    EXPECT_NEAR(got[0], expected, 2.0);
  }
  glClearColor(0, 0, 0, 0);
  delete_textures(textures, 2);
}

// ---- screen effects, stains and the simple programs, into an RGBA target

struct EffectUniform {
  const char *name;
  int size;  // 1 to 4 floats
  float v[4];
};
struct EffectTexture {
  const char *name;  // the sampler
  unsigned char rgba[4];
};
struct EffectCase {
  const char *what;
  const char *row;
  std::vector<EffectTexture> textures;
  std::vector<EffectUniform> uniforms;
  float colour[4];        // the vertex colour
  float unit0[3], unit1[3];  // texture coordinates held for the whole quad
  double expected[4];     // -1 in red: the fragment is discarded
};

const std::vector<EffectCase> &effect_cases() {
  static const std::vector<EffectCase> cases = {
      {"combine: eight frames weighted 8..1 over 36, the largest alpha",
       "sh_combine",
       {{"s0", {0, 255, 0, 20}}, {"s1", {30, 225, 10, 40}}, {"s2", {60, 195, 20, 60}},
        {"s3", {90, 165, 30, 80}}, {"s4", {120, 135, 40, 100}}, {"s5", {150, 105, 50, 120}},
        {"s6", {180, 75, 60, 140}}, {"s7", {210, 45, 70, 160}}},
       {}, {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0},
       {70.0, 185.0, 23.33, 160}},
      {"smooth: the mean of four samples", "sh_smooth", {{"s0", {40, 80, 120, 200}}}, {},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {40, 80, 120, 200}},
      {"final: sharp towards soft by its alpha squared, alpha doubled",
       "sh_final", {{"s0", {200, 100, 0, 100}}, {"s2", {0, 50, 250, 255}}}, {},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {30.76, 57.69, 211.55, 200}},
      {"depth filter: alpha from the distance to the focus",
       "sh_depthfilter", {{"texture0", {10, 20, 30, 255}}, {"depth_tex", {128, 0, 0, 255}}},
       {{"focus_depth", 1, {0.25f}}, {"fstop", 1, {2.0f}}},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {10, 20, 30, 128.5}},
      {"gaussian, switch 0: colour kept, alpha kept", "sh_gaussian",
       {{"texture0", {60, 120, 180, 200}}},
       {{"FilterSwitch", 1, {0}}, {"WinCoord", 2, {8, 8}}},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {60, 120, 180, 200}},
      {"gaussian, switch 0.5: alpha halved", "sh_gaussian",
       {{"texture0", {60, 120, 180, 200}}},
       {{"FilterSwitch", 1, {0.5f}}, {"WinCoord", 2, {8, 8}}},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {60, 120, 180, 100}},
      {"gaussian, switch 1: weights by alpha, alpha summed too", "sh_gaussian",
       {{"texture0", {60, 120, 180, 200}}},
       {{"FilterSwitch", 1, {1}}, {"WinCoord", 2, {8, 8}}},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {47.06, 94.12, 141.18, 156.86}},
      {"bump map of a flat texture: shade param.w / sqrt(param.z)", "sh_bumpmap",
       {{"texture0", {100, 200, 50, 7}}},
       {{"param", 4, {3, 5, 4, 127.5f}}, {"step", 2, {0.1f, 0.1f}}},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {25, 50, 12.5, 255}},
      {"anaglyph texture: the texel", "sh_texture", {{"texture0", {9, 99, 199, 77}}}, {},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {9, 99, 199, 77}},
      {"stain at rest: both blobs at the centre", "sh_stain", {}, {},
       {1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {69.55, 69.55, 0, 0}},
      {"stain: the second blob one step on, stretched by the velocity", "sh_stain", {}, {},
       {1, 1, 1, 1}, {0, 0, 0.5f}, {1, 0, 0}, {69.55, 2.05, 0, 0}},
      {"stain copy: edge relief and alpha from the atlas", "sh_staincopy",
       {{"texture0", {8, 4, 0, 0}}}, {},
       {0.2f, 0.1f, 0.05f, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {136.09, 68.05, 34.02, 156}},
      {"stain copy: thin atlas is discarded", "sh_staincopy", {{"texture0", {6, 4, 0, 0}}}, {},
       {0.2f, 0.1f, 0.05f, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {-1, 0, 0, 0}},
      {"simple: n.l x lightfov.x + lightfov.y, no floor test", "sh_simp", {},
       {{"globalcolor", 4, {1, 0.5f, 0.25f, 0.75f}}, {"lightdir", 3, {0, 0, 1}},
        {"lightfov", 4, {0.5f, 0.25f, 0, 0}}, {"konstant", 4, {0, 0, -0.0f, 0}}},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {191.25, 95.63, 47.81, 191.25}},
      {"simple with sun: ambient x f plus sun x n.sun", "sh_simpd", {},
       {{"globalcolor", 4, {1, 0.5f, 0.25f, 0.75f}}, {"lightdir", 3, {0, 0, 1}},
        {"lightfov", 4, {0.5f, 0.25f, 0, 0}}, {"konstant", 4, {0, 0, -0.0f, 0}},
        {"ambient_color", 4, {0.5f, 0.5f, 0.5f, 1}}, {"sun_color", 4, {0.4f, 0.2f, 0, 1}},
        {"lightdir_sun", 3, {0, 0.6f, 0.8f}}},
       {1, 1, 1, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {177.23, 68.21, 23.91, 191.25}},
      {"floor mirror: vertex colour under the mirror's alpha, fogged, plus background",
       "sh_copy", {{"texture0", {90, 90, 90, 128}}},
       {{"fogcolor", 4, {0.2f, 0.4f, 0.6f, -1}}, {"backgroundcolor", 4, {0.1f, 0, 0, 0.8f}}},
       {1, 0.5f, 0, 1}, {0.5f, 0.5f, 0}, {0, 0, 0}, {117.70, 81.13, 70.06, 110.58}},
      {"ghost: vertex colour times the eye normal's z", "sh_ghost", {},
       {{"konstant", 4, {0, 0, -0.0f, 0}}},
       {0.5f, 1, 0.25f, 0.6f}, {0.5f, 0.5f, 0}, {0, 0, 0}, {127.5, 255, 63.75, 153}},
  };
  return cases;
}

// Each case draws one quad over an 8 x 8 RGBA target cleared to (0, 0, 0, 0) and
// reads its centre.
TEST_F(ProgramPixelTest, EffectsStainsAndSimplePrograms) {
  const Target target = bind_new_target(8, 8);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
            static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 8, 8);
  glDisable(GL_DEPTH_TEST);

  for (const EffectCase &c : effect_cases()) {
    SCOPED_TRACE(c.what);
    const unsigned program = program_handles[row_of(c.row)];
    ASSERT_NE(program, 0u);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    std::vector<GLuint> textures(c.textures.size());
    for (size_t i = 0; i < c.textures.size(); i++) {
      textures[i] = texel_texture(static_cast<int>(i), 1, 1, c.textures[i].rgba);
      const GLint at = glGetUniformLocation(program, c.textures[i].name);
      ASSERT_GE(at, 0) << c.textures[i].name;
      glUniform1i(at, static_cast<GLint>(i));
    }
    glActiveTexture(GL_TEXTURE0);
    for (const EffectUniform &u : c.uniforms) {
      const GLint at = glGetUniformLocation(program, u.name);
      ASSERT_GE(at, 0) << u.name;
      switch (u.size) {
        case 1: glUniform1fv(at, 1, u.v); break;
        case 2: glUniform2fv(at, 1, u.v); break;
        case 3: glUniform3fv(at, 1, u.v); break;
        default: glUniform4fv(at, 1, u.v); break;
      }
    }
    glColor4fv(c.colour);
    glMultiTexCoord3fv(GL_TEXTURE0, c.unit0);
    glMultiTexCoord3fv(GL_TEXTURE1, c.unit1);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-2, -2, 0.5f);
    glVertex3f(2, -2, 0.5f);
    glVertex3f(2, 2, 0.5f);
    glVertex3f(-2, 2, 0.5f);
    glEnd();
    glUseProgram(0);
    unsigned char got[4];
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    if (c.expected[0] < 0) {
      EXPECT_EQ(got[0] + got[1] + got[2] + got[3], 0);
    } else {
      for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], c.expected[k], 1.5) << "channel " << k;
    }
    delete_textures(textures.data(), static_cast<int>(textures.size()));
  }
  glColor4f(1, 1, 1, 1);
  delete_target(target);
  glViewport(0, 0, kWidth, kHeight);
}

// ---- ray-traced reflections

enum RaytracedObject { SPHERE, CYLINDER_SIDE, CYLINDER_END, BOX };

// Places one object for the reflected ray of the centre pixel (straight up from the
// floor) so that it meets it where a sphere of radius 0.5 around (x, 0, 2) would: a
// sphere; a cylinder lying along y through that centre; an upright cylinder whose
// lower end sphere is that sphere; a box whose lower face is at 1.5 (x = 0 only).
// Every other slot holds an object far below the floor.
void place_object(unsigned program, RaytracedObject kind, int slot, float x,
                  const float colour[4]) {
  auto set = [program](const std::string &name, float a, float b, float c, float d) {
    glUniform4f(glGetUniformLocation(program, name.c_str()), a, b, c, d);
  };
  if (kind == BOX) {
    for (int box = 0; box < 2; box++) {
      const char *names = box == 0 ? "abcdefgh" : "ijklmnop";
      auto vec = [&](int k) { return std::string("s") + names[k]; };
      if (box != slot) {
        set(vec(1), 0, 0, -50, 0.001f);
        continue;
      }
      set(vec(0), colour[0], colour[1], colour[2], colour[3]);
      set(vec(1), x, 0, 2, 1);
      set(vec(2), 0, 0, -1, -1.5f);
      set(vec(3), 0, 0, 1, 2.5f);
      set(vec(4), 1, 0, 0, 0.5f + x);
      set(vec(5), -1, 0, 0, 0.5f - x);
      set(vec(6), 0, 1, 0, 0.5f);
      set(vec(7), 0, -1, 0, 0.5f);
    }
    return;
  }
  for (int k = 0; k < 6; k++) {
    const std::string n = std::to_string(k);
    if (k != slot) {
      set("s" + n, 0, 0, -50, 0.001f);
      set("a" + n, 0, 0, 1, 0);
      continue;
    }
    set("c" + n, colour[0], colour[1], colour[2], colour[3]);
    switch (kind) {
      case SPHERE: set("s" + n, x, 0, 2, 0.5f); break;
      case CYLINDER_SIDE:
        set("s" + n, x, 0, 2, 0.5f);
        set("a" + n, 0, 1, 0, 0.5f);
        break;
      default:
        set("s" + n, x, 0, 2.3f, 0.5f);
        set("a" + n, 0, 0, 1, 0.3f);
        break;
    }
  }
}

// The reflected ray of a mirror floor seen from straight above meets an object: its
// colour by the hit shading, then the floor colour seen along the ray reflected
// again, and the depth 0.1 (1 - 0.1 / (t + 0.1)); a ray that meets nothing leaves
// the fragment out. The object count of each row decides which slots count.
TEST_F(ProgramPixelTest, RaytracedObjectsReflectIntoTheBackground) {
  const struct {
    const char *what;
    int row;
    RaytracedObject kind;
    int slot;
    float x;  // the object's offset from the reflected ray
    bool hit;
  } cases[] = {
      {"one sphere, head on", 52, SPHERE, 0, 0.0f, true},
      {"one sphere, off centre", 52, SPHERE, 0, 0.3f, true},
      {"one sphere, missed", 52, SPHERE, 0, 0.7f, false},
      {"sphere slot 1 beyond a count of 1", 52, SPHERE, 1, 0.0f, false},
      {"sphere slot 1 within a count of 2", 53, SPHERE, 1, 0.3f, true},
      {"sphere slot 5 within a count of 6", 57, SPHERE, 5, 0.3f, true},
      {"cylinder side, head on", 58, CYLINDER_SIDE, 0, 0.0f, true},
      {"cylinder side, off centre", 58, CYLINDER_SIDE, 0, 0.3f, true},
      {"cylinder side, missed", 58, CYLINDER_SIDE, 0, 0.7f, false},
      {"cylinder end, off centre", 58, CYLINDER_END, 0, 0.3f, true},
      {"cylinder slot 3 within a count of 4", 61, CYLINDER_END, 3, 0.0f, true},
      {"cylinder slot 2 beyond a count of 2", 59, CYLINDER_SIDE, 2, 0.0f, false},
      {"box, lower face", 62, BOX, 0, 0.0f, true},
      {"box, missed", 62, BOX, 0, 3.0f, false},
      {"second box beyond a count of 1", 62, BOX, 1, 0.0f, false},
      {"second box within a count of 2", 63, BOX, 1, 0.0f, true},
  };
  const float colour[4] = {1.0f, 0.25f, 0.5f, 1.0f};
  const double floor[3] = {0.2, 0.6, 1.0};
  const double radius = 0.5, height = 2.0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, 0.5, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_ALWAYS);
    const unsigned program = program_handles[c.row];
    ASSERT_NE(program, 0u);
    glUseProgram(program);
    place_object(program, c.kind, c.slot, c.x, colour);
    uniform4(program, "floorcolor", static_cast<float>(floor[0]), static_cast<float>(floor[1]),
             static_cast<float>(floor[2]), 1);
    uniform4(program, "fogcolor", 0, 0, 0, 0);
    uniform4(program, "globalcolor", 1, 1, 1, 0.5f);
    uniform4(program, "konstant", 0, 0, -0.0f, 0);
    quad(0.0f, 0, 0, 1);
    glUseProgram(0);
    glDepthFunc(GL_LESS);
    unsigned char got[4];
    centre_pixel(got);
    float depth = 0;
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (!c.hit) {
      EXPECT_EQ(got[0] + got[1] + got[2], 0);
      EXPECT_EQ(depth, 1.0f);
      continue;
    }
    // The ray leaves the floor straight up (the pixel's few thousandths aside): it
    // meets the sphere below its centre at dz = sqrt(r^2 - x^2).
    const double dz = std::sqrt(radius * radius - c.x * c.x);
    const double t = height - dz;
    const Vec3 n{-c.x / radius, 0, -dz / radius};
    const double cosine = std::clamp(1 + n.z, 0.0, 1.0);  // 1 + n . (0, 0, 1)
    const double fresnel = 0.1 + 0.9 * std::pow(cosine, 4);
    const double light = (1 - fresnel) * (n.z * 0.5 + 0.5);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(got[k], 255 * (colour[k] * light + floor[k] * fresnel), 2.0) << k;
    EXPECT_NEAR(depth, (1 - 0.1 / (t + 0.1)) * 0.1, 0.001);
  }
}

// ---- generated texture coordinates and the tangent frame

// tcgen: u = atan(-r.x, -r.y) / (-2 x 3.142) + 0.5, v = atan(r.z, |r.xy|) / 3.142 +
// 0.5 of r = rotmat x vertex. A rotmat whose only non-zero column is the third
// sends every vertex of a quad at height 0.5 to one direction, so the whole quad
// shows one texel of a 5 x 5 texture whose texels encode their column and row.
TEST_F(ProgramPixelTest, GeneratedTextureCoordinatesFollowTheDirection) {
  unsigned char texels[5 * 5 * 4];
  for (int row = 0; row < 5; row++)
    for (int col = 0; col < 5; col++) {
      unsigned char *t = texels + 4 * (5 * row + col);
      t[0] = static_cast<unsigned char>(50 * col);
      t[1] = static_cast<unsigned char>(50 * row);
      t[2] = 0;
      t[3] = 255;
    }
  // The bump row's flat normal map on unit 1.
  const unsigned char flat[4] = {128, 128, 255, 255};
  const GLuint textures[2] = {texel_texture(0, 5, 5, texels), texel_texture(1, 1, 1, flat)};

  const struct {
    float direction[3];
    int col, row;  // u 0.25 -> column 1, 0.5 -> 2, 0.75 -> 3; v likewise
  } cases[] = {
      {{1, 0, 0}, 3, 2}, {{0, -1, 0}, 2, 2}, {{-1, 0, 0}, 1, 2},
      {{1, 0, 1}, 3, 3}, {{-1, 0, -1}, 1, 1},
  };
  for (const char *name : {"sh_difftex_tcgen", "sh_difftex_tcgen_ao12", "sh_difftex_tcgen_bump"}) {
    const unsigned program = program_handles[row_of(name)];
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(name) + " column " + std::to_string(c.col) + " row " +
                   std::to_string(c.row));
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glUseProgram(program);
      const float rotmat[9] = {0, 0, 0, 0, 0, 0, c.direction[0], c.direction[1], c.direction[2]};
      glUniformMatrix3fv(glGetUniformLocation(program, "rotmat"), 1, GL_FALSE, rotmat);
      uniform4(program, "globalcolor", 1, 1, 1, 1);
      uniform4(program, "highlightcolor", 1, 1, 1, 1);
      uniform4(program, "konstant", 0, 0, -0.0f, 0);
      uniform3(program, "lightdir", 0, 0, 1);
      glUniform1i(glGetUniformLocation(program, "texture0"), 0);
      glUniform1i(glGetUniformLocation(program, "texture1"), 1);
      const GLint tangent = glGetAttribLocation(program, "tangent");
      if (tangent >= 0) glVertexAttrib3f(tangent, 1, 0, 0);
      quad(0.5f, 0, 0, 1);
      glUseProgram(0);
      unsigned char px[4];
      centre_pixel(px);
      EXPECT_NEAR(px[0], 50 * c.col, 1.5);
      EXPECT_NEAR(px[1], 50 * c.row, 1.5);
    }
  }
  delete_textures(textures, 2);
}

// Bump rows: the light taken into the frame (tangent, normal x tangent, normal) of
// the "tangent" attribute lights the normal read from "texture1".
TEST_F(ProgramPixelTest, BumpNormalIsLitInTheTangentFrame) {
  // A normal map tilted fully along the tangent: (1, 0, 0).
  const unsigned char white[4] = {255, 255, 255, 255};
  const unsigned char along_tangent[4] = {255, 128, 128, 255};
  GLuint textures[2];
  two_texel_textures(textures, white, along_tangent);
  const struct {
    float tangent[3], light[3];
    double f;  // n_map . light in the frame x 0.3 + 0.7
  } cases[] = {
      {{1, 0, 0}, {1, 0, 0}, 1.0},   // light along the tangent
      {{1, 0, 0}, {0, 0, 1}, 0.7},   // light along the surface normal
      {{0, 1, 0}, {0, 1, 0}, 1.0},   // the frame turns with the tangent
      {{0, 1, 0}, {1, 0, 0}, 0.7},   // b = n x t = (-1, 0, 0): across the map's normal
      {{1, 0, 0}, {-1, 0, 0}, 0.4},  // light from behind the tilted normal
  };
  for (const char *name : {"sh_difftex_bump", "sh_difftex_tcgen_bump"}) {
    const unsigned program = program_handles[row_of(name)];
    const GLint tangent = glGetAttribLocation(program, "tangent");
    ASSERT_GE(tangent, 0);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(name) + " f " + std::to_string(c.f));
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glUseProgram(program);
      uniform4(program, "globalcolor", 1, 1, 1, 1);
      uniform4(program, "highlightcolor", 1, 1, 1, 1);
      uniform4(program, "konstant", 0, 0, -0.0f, 0);
      uniform3(program, "lightdir", c.light[0], c.light[1], c.light[2]);
      glUniform1i(glGetUniformLocation(program, "texture0"), 0);
      glUniform1i(glGetUniformLocation(program, "texture1"), 1);
      glVertexAttrib3fv(tangent, c.tangent);
      quad(0.5f, 0, 0, 1);
      glUseProgram(0);
      unsigned char px[4];
      centre_pixel(px);
      EXPECT_NEAR(px[0], 255 * c.f, 2.0);
    }
  }
  delete_textures(textures, 2);
}

// ---- shadows

// Both shadow programs slide vertices along "vlightdir" onto the floor: a small
// quad 1 above (or below: the light's z turned) the floor lands 0.5 to the side
// for a light (0.5, 0, 1). The floor shadow moves every vertex and draws the vertex
// colour (no fog here); the shadow volume moves only vertices whose normal faces the
// light and draws transparent black.
TEST_F(ProgramPixelTest, ShadowsFallAlongTheLight) {
  const struct {
    const char *what;
    const char *row;
    float z, normal_z;
    bool at_shadow, at_quad;  // drawn at x = -0.5 / at x = 0
  } cases[] = {
      {"floor shadow from above", "sh_shadow_floor", 1, 1, true, false},
      {"floor shadow from below the floor", "sh_shadow_floor", -1, 1, true, false},
      {"volume, facing the light", "sh_shadow", 1, 1, true, false},
      {"volume, facing away", "sh_shadow", 1, -1, false, true},
  };
  const int shadow_x = static_cast<int>((2.0 - 0.5) / 4.0 * kWidth);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    const unsigned program = program_handles[row_of(c.row)];
    glUseProgram(program);
    uniform4(program, "konstant", 0, 0, -0.0f, 0);
    uniform3(program, "vlightdir", 0.5f, 0, 1);
    glUniform4f(glGetUniformLocation(program, "fogcolor"), 0, 0, 0, 0);
    glColor4f(0.2f, 0.4f, 0.6f, 1);
    glNormal3f(0, 0, c.normal_z);
    glBegin(GL_QUADS);
    glVertex3f(-0.2f, -0.2f, c.z);
    glVertex3f(0.2f, -0.2f, c.z);
    glVertex3f(0.2f, 0.2f, c.z);
    glVertex3f(-0.2f, 0.2f, c.z);
    glEnd();
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
    glFinish();
    unsigned char shadow[4], centre[4];
    glReadPixels(shadow_x, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, shadow);
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    const int drawn_red = std::strcmp(c.row, "sh_shadow") == 0 ? 0 : 51;
    EXPECT_EQ(shadow[0], c.at_shadow ? drawn_red : 255);
    EXPECT_EQ(centre[0], c.at_quad ? drawn_red : 255);
  }
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 0);
}

// ---- blood fluid

// A drop at rest seen head on, radius 0.5 at eye depth 5: its field
// (q / (p^2 + 0.1 q) x 1.2 + q / (p^2 + 0.1 q)) x 0.13 reaches the cut 0.2 at
// p = 1.153 r, so the disc shows to 0.577 and not at 0.65. Near the centre the
// slope is nil: colour = vertex colour x 0.7 x 1.3 x "mirrorcolor", alpha =
// mirrorcolor.a x vertex alpha. The full program adds three linked drops (here of
// radius 0, far off, adding nothing).
TEST_F(ProgramPixelTest, BloodDropAtRestIsARoundDisc) {
  const Target target = bind_new_target(kWidth, kHeight);
  glDisable(GL_DEPTH_TEST);
  const double px_per_unit = kWidth / 4.0;
  for (const char *name : {"sh_blood_1", "sh_blood"}) {
    SCOPED_TRACE(name);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const unsigned program = program_handles[row_of(name)];
    glUseProgram(program);
    uniform3(program, "lightdir", 0.6f, 0, 0.8f);
    uniform4(program, "mirrorcolor", 1, 1, 0.5f, 0.8f);
    glUniform1f(glGetUniformLocation(program, "move"), 0);
    glColor4f(0.5f, 0.2f, 0.1f, 0.5f);
    glMultiTexCoord4f(GL_TEXTURE0, 0, 0, 0, 0.5f);
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3})
      glMultiTexCoord4f(unit, 50, 50, -5, 0);
    glBegin(GL_QUADS);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &k : corners) {
      glNormal3f(k[0], k[1], 0);
      glVertex3f(0, 0, -5);
    }
    glEnd();
    glUseProgram(0);
    glFinish();
    auto pixel_at = [&](double x, unsigned char rgba[4]) {
      glReadPixels(static_cast<int>(kWidth / 2 + x * px_per_unit), kHeight / 2, 1, 1, GL_RGBA,
                   GL_UNSIGNED_BYTE, rgba);
    };
    unsigned char centre[4], inside[4], outside[4];
    pixel_at(0, centre);
    pixel_at(0.55, inside);
    pixel_at(0.62, outside);
    EXPECT_NEAR(centre[0], 255 * 0.5 * 0.91, 3);
    EXPECT_NEAR(centre[1], 255 * 0.2 * 0.91, 3);
    EXPECT_NEAR(centre[2], 255 * 0.1 * 0.91 * 0.5, 3);
    EXPECT_NEAR(centre[3], 255 * 0.8 * 0.5, 1.5);
    EXPECT_GT(inside[3], 0);
    EXPECT_EQ(outside[3], 0);
  }
  glColor4f(1, 1, 1, 1);
  glEnable(GL_DEPTH_TEST);
  delete_target(target);
}

// ---- the background of the ray-trace rows and the Fresnel factor

// Looking straight up the background is the sky texture's centre, doubled; looking
// straight down from 5 above it is the floor colour fogged over the 5 to the floor,
// F = exp(5 x fogcolor.w). A floor seen from above reflects the sky, its alpha the
// Fresnel factor 0.1 (head on); a shiny object's alpha is 1 minus that.
TEST_F(ProgramPixelTest, BackgroundSkyFloorAndFresnel) {
  const Target target = bind_new_target(8, 8);
  glViewport(0, 0, 8, 8);
  const unsigned char sky_texel[4] = {77, 51, 26, 255};
  const GLuint sky = texel_texture(0, 1, 1, sky_texel);

  const struct {
    const char *what;
    const char *row;
    bool look_up;
    double expected[4];
  } cases[] = {
      {"sky straight up", "sh_raytrace", true, {154, 102, 52, 255}},
      {"fogged floor straight down", "sh_raytrace", false, {179.95, 136.88, 93.81, 255}},
      {"the sky reflected by a floor", "sh_refbackground", false, {154, 51, 52, 20.4}},
      {"shiny object seen head on", "sh_diff_ao12_shiny", false, {255, 127.5, 255, 229.5}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, 0.5, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (c.look_up)
      gluLookAt(0, 0, 0, 0, 0, 1, 0, 1, 0);
    else
      gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const unsigned program = program_handles[row_of(c.row)];
    glUseProgram(program);
    // Not every row reads every uniform: a location of -1 sets nothing.
    glUniform4f(glGetUniformLocation(program, "floorcolor"), 0.2f, 0.6f, 1.0f, 1);
    glUniform4f(glGetUniformLocation(program, "fogcolor"), 1, 0.5f, 0, -0.2f);
    glUniform1i(glGetUniformLocation(program, "skytexture"), 0);
    glUniform4f(glGetUniformLocation(program, "globalcolor"), 1, 0.5f, 1, 0.8f);
    glUniform4f(glGetUniformLocation(program, "konstant"), 0, 0, -0.0f, 0);
    glUniform3f(glGetUniformLocation(program, "lightdir"), 0, 0, 1);
    quad(c.look_up ? 5.0f : 0.0f, 0, 0, 1);
    glUseProgram(0);
    unsigned char got[4];
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], c.expected[k], 1.5) << "channel " << k;
  }
  delete_textures(&sky, 1);
  delete_target(target);
  glViewport(0, 0, kWidth, kHeight);
}

// ---- mirror images in a reflecting sphere or capsule

// The point of a reflector of radius r around c that shows p to the eye: the
// normal there bisects the directions to the eye and to p. Found here by bisection
// on the angle in the plane through c, the eye and p (slow and sure).
Vec3 reflection_point(Vec3 c, double r, Vec3 eye, Vec3 p) {
  auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  const Vec3 e1 = normalised(sub(eye, c));
  const Vec3 q = sub(p, c);
  const double along = dot(q, e1);
  const Vec3 e2 = normalised({q.x - e1.x * along, q.y - e1.y * along, q.z - e1.z * along});
  auto mismatch = [&](double a) {
    const Vec3 m{std::cos(a) * e1.x + std::sin(a) * e2.x, std::cos(a) * e1.y + std::sin(a) * e2.y,
                 std::cos(a) * e1.z + std::sin(a) * e2.z};
    const Vec3 x{c.x + r * m.x, c.y + r * m.y, c.z + r * m.z};
    const Vec3 t{-std::sin(a) * e1.x + std::cos(a) * e2.x, -std::sin(a) * e1.y + std::cos(a) * e2.y,
                 -std::sin(a) * e1.z + std::cos(a) * e2.z};
    const Vec3 to_eye = normalised(sub(eye, x)), to_p = normalised(sub(p, x));
    return dot(t, {to_eye.x + to_p.x, to_eye.y + to_p.y, to_eye.z + to_p.z});
  };
  double lo = 0, hi = std::atan2(dot(q, e2), along);  // between the eye's and p's directions
  for (int i = 0; i < 100; i++) {
    const double mid = (lo + hi) / 2;
    if ((mismatch(mid) > 0) == (mismatch(lo) > 0))
      lo = mid;
    else
      hi = mid;
  }
  const double a = (lo + hi) / 2;
  return {c.x + r * (std::cos(a) * e1.x + std::sin(a) * e2.x),
          c.y + r * (std::cos(a) * e1.y + std::sin(a) * e2.y),
          c.z + r * (std::cos(a) * e1.z + std::sin(a) * e2.z)};
}

// A single scene point drawn by the reflection programs lands on the reflector
// where it is mirrored (seen from above through an orthographic view, so its window
// position is the point's x and y). The capsule lies along y through the point's
// own axis position, where its mirror is the sphere's.
TEST_F(ProgramPixelTest, MirrorImagesLandOnTheReflector) {
  const struct {
    const char *row;
    Vec3 p;
  } cases[] = {
      {"sh_reflection", {1.5, 0.0, 1.0}},
      {"sh_reflection", {0.6, 0.8, 2.0}},
      {"sh_reflection", {-1.2, 0.4, -0.3}},
      {"sh_capsulereflection", {1.5, 0.0, 1.0}},
      {"sh_capsulereflection", {-0.9, 0.0, 2.5}},
  };
  const Vec3 eye{0, 0, 5}, centre{0, 0, 0};
  const double radius = 1.0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.p.x) + " " + std::to_string(c.p.y) +
                 " " + std::to_string(c.p.z));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -1.5, 1.5, 0.5, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 1, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    const unsigned program = program_handles[row_of(c.row)];
    glUseProgram(program);
    uniform4(program, "reflectorsphere", 0, 0, 0, static_cast<float>(radius));
    glUniform4f(glGetUniformLocation(program, "capsule"), 0, 1, 0, 1);
    uniform4(program, "globalcolor", 1, 1, 1, 1);
    uniform4(program, "lightfov", 0, 1, 0, 0);
    uniform4(program, "konstant", 0, 0, -0.0f, 0);
    uniform3(program, "lightdir", 0, 0, 1);
    uniform4(program, "floorcolor", 1, 1, 1, 1);
    glBegin(GL_POINTS);
    glNormal3f(0, 0, 1);
    glVertex3d(c.p.x, c.p.y, c.p.z);
    glEnd();
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
    const std::string image = [&] {
      std::string out(kWidth * kHeight * 4, '\0');
      glFinish();
      glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      return out;
    }();
    int found = 0, fx = 0, fy = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++)
        if (image[4 * (y * kWidth + x)] || image[4 * (y * kWidth + x) + 1] ||
            image[4 * (y * kWidth + x) + 2]) {
          found++;
          fx = x;
          fy = y;
        }
    ASSERT_EQ(found, 1);
    const Vec3 want = reflection_point(centre, radius, eye, c.p);
    EXPECT_NEAR(fx + 0.5, (want.x + 2) / 4 * kWidth, 1.0);
    EXPECT_NEAR(fy + 0.5, (want.y + 1.5) / 3 * kHeight, 1.0);
  }
}

}  // namespace
