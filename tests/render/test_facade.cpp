// The renderer facade: the choice of renderer with its fallbacks, the frame
// driver, and that every forwarder reaches its own operation with its arguments
// in the operation's order (physics doubles rounded to the nearest float).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "obj_model/obj_model.h"
#include "render/app_callbacks.h"
#include "options/options.h"
#include "render/draw_colour.h"
#include "render/draw_count.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/fonts.h"
#include "render/gl_test_env.h"
#include "render/shader/shader.h"
#include "render/texture.h"
#include "render/window_state.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/records.h"

namespace {

// ---- renderer choice ----

// What happened during one create_renderer, in order: "make S", "publish S",
// "init S", "delete S" (R ray-trace, S shader, B basic).
std::vector<std::string> events;

// Decides, for one create_renderer, which kinds of ChainRender report failure. A flag set for a
// kind makes every init() of that kind fail, so a basic renderer that is tried twice fails twice.
struct ChainSetup {
  bool raytrace_fails;
  bool shader_fails;
  bool basic_fails;
  bool failure_clears_shaders;  // what a failing shader-class init does to "shaders"
};
// The makers take no arguments, so ChainRender::init() reads the current case from this global. It
// has to be filled before create_renderer runs, because init() is called inside it.
ChainSetup chain;

// A renderer that overrides only its start and end and writes each step to events. Its one-letter
// kind picks both the text of the entries and the flag of chain that decides whether init()
// succeeds, so one class can play all three candidates.
class ChainRender : public Render {
 public:
  // Logging in the constructor separates the making of a candidate from its publishing and its
  // init(). The expected lists can then demand that "publish" falls between the two.
  explicit ChainRender(char kind) : kind_(kind) { events.push_back(std::string("make ") + kind); }
  // The entry is written before release(), while kind_ and the derived object still exist. Once
  // the base destructor runs, virtual calls would reach the base class's versions instead of these
  // overrides.
  ~ChainRender() override {
    events.push_back(std::string("delete ") + kind_);
    release();
  }
  // The entry comes first, so a failed attempt is visible in events as well. Kind 'R' reads
  // raytrace_fails, 'S' reads shader_fails and any other kind reads basic_fails.
  bool init() override {
    events.push_back(std::string("init ") + kind_);
    bool fails = kind_ == 'R' ? chain.raytrace_fails
                              : (kind_ == 'S' ? chain.shader_fails : chain.basic_fails);
    // Only a failing 'R' or 'S' may clear "shaders". With {1, 1} and a ray tracer that clears it,
    // the chain must skip 'S' and go on to 'B'; with the option kept, 'S' comes next. The basic
    // renderer leaves the option as it found it.
    if (fails && kind_ != 'B' && chain.failure_clears_shaders)
      set_option(OPTION_SHADERS, 0);
    return !fails;
  }
  // Appears in events when a working renderer is destroyed. The expected lists have no "deinit"
  // between a failed "init" and its "delete", so a candidate that never started must be deleted
  // without it.
  void deinit() override { events.push_back(std::string("deinit ") + kind_); }
  char kind() const { return kind_; }

 private:
  char kind_;
};

// Replaces all three makers and the publish hook together. The casts make the deduced return type
// of each lambda Render * rather than ChainRender *.
void use_chain_renderers() {
  renderer_factory.make_raytrace = [] { return static_cast<Render *>(new ChainRender('R')); };
  renderer_factory.make_shader = [] { return static_cast<Render *>(new ChainRender('S')); };
  renderer_factory.make_basic = [] { return static_cast<Render *>(new ChainRender('B')); };
  // The static_cast is valid only because all three makers above build a ChainRender. If one real
  // maker were left in place, this would read kind_ from an object of another class.
  renderer_factory.publish = [](Render *r) {
    events.push_back(std::string("publish ") + static_cast<ChainRender *>(r)->kind());
  };
}

// One row of the chain table: the two options before the call, the failures to play, the exact
// event list, the kind left active, what create_renderer returns and the value "shaders" has
// afterwards. "raytracing" has no such column because it must stay as it was set.
struct ChainCase {
  int shaders, raytracing;
  ChainSetup setup;
  std::vector<std::string> expected;
  char final_class;
  bool result;
  int shaders_after;
};

using CreateRendererTest = GlTest;

// Compares whole event lists, so an extra, missing or reordered step fails. The last two rows show
// when the basic renderer gets a second try: as first choice it is made, deleted and made again,
// but as the fallback of a failed 'S' it is tried once and stays. In both rows the result is
// false, yet a renderer remains active.
TEST_F(CreateRendererTest, FallbackChainTriesEachCandidateInOrder) {
  // clang-format off
  const std::vector<ChainCase> cases = {
    // "shaders" off: RenderBasic, whatever "raytracing" says.
    {0, 0, {false, false, false, false}, {"make B", "publish B", "init B"}, 'B', true, 0},
    {0, 1, {false, false, false, false}, {"make B", "publish B", "init B"}, 'B', true, 0},
    // shader renderer alone, and its fallback.
    {1, 0, {false, false, false, false}, {"make S", "publish S", "init S"}, 'S', true, 1},
    {1, 0, {false, true, false, true},
     {"make S", "publish S", "init S", "delete S", "make B", "publish B", "init B"}, 'B', true, 0},
    // ray tracer first; when its failure keeps "shaders", the shader renderer is next.
    {1, 1, {false, false, false, false}, {"make R", "publish R", "init R"}, 'R', true, 1},
    {1, 1, {true, false, false, false},
     {"make R", "publish R", "init R", "delete R", "make S", "publish S", "init S"}, 'S', true, 1},
    {1, 1, {true, true, false, false},
     {"make R", "publish R", "init R", "delete R", "make S", "publish S", "init S", "delete S",
      "make B", "publish B", "init B"}, 'B', true, 1},
    // a ray tracer that cleared "shaders" goes straight to RenderBasic.
    {1, 1, {true, false, false, true},
     {"make R", "publish R", "init R", "delete R", "make B", "publish B", "init B"}, 'B', true, 0},
    // RenderBasic failing is tried once more and then stays.
    {0, 0, {false, false, true, false},
     {"make B", "publish B", "init B", "delete B", "make B", "publish B", "init B"}, 'B', false, 0},
    {1, 0, {false, true, true, true},
     {"make S", "publish S", "init S", "delete S", "make B", "publish B", "init B"}, 'B', false, 0},
  };
  // clang-format on
  for (size_t i = 0; i < cases.size(); i++) {
    const ChainCase &c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    // Set again for every case, since a failing init() in the case before may have cleared
    // "shaders".
    set_option(OPTION_SHADERS, c.shaders);
    set_option(OPTION_RAYTRACING, c.raytracing);
    chain = c.setup;
    use_chain_renderers();
    // The "deinit" and "delete" entries of the previous case are still in the list at this point.
    events.clear();
    EXPECT_EQ(create_renderer(), c.result);
    EXPECT_EQ(events, c.expected);
    // Fatal, because the next check reads through the pointer. It holds for the failing cases too:
    // create_renderer may return false but must not leave the pointer null.
    ASSERT_NE(active_renderer, nullptr);
    EXPECT_EQ(static_cast<ChainRender *>(active_renderer)->kind(), c.final_class);
    // Tells a fallback that cleared the option from one that kept it. Both shader kinds failing
    // without clearing ends at 'B' with "shaders" still 1, so the option alone does not say which
    // renderer is running.
    EXPECT_EQ(option_value(OPTION_SHADERS), c.shaders_after);
    EXPECT_EQ(option_value(OPTION_RAYTRACING), c.raytracing);

    events.clear();
    // Destroying runs deinit() before the delete and resets active_renderer, which leaves the next
    // case to start with no renderer.
    destroy_renderer();
    EXPECT_EQ(active_renderer, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{std::string("deinit ") + c.final_class,
                                                std::string("delete ") + c.final_class}));
  }
}

// Uses the real makers in place of the logging ones. With "raytracing" at 1 both casts must
// succeed, as the ray tracer is itself a RenderShader; with 0 only the first may. A silent
// fallback to another class would fail one of the two checks.
TEST_F(CreateRendererTest, RealShaderRenderersStartUnderTheTestDriver) {
  register_shader_renderers();
  for (int raytracing : {0, 1}) {
    set_option(OPTION_SHADERS, 1);
    set_option(OPTION_RAYTRACING, raytracing);
    // The text written during start-up is captured and dropped, so it plays no part in the result.
    // The capture has to be closed in the same round, since googletest allows one stderr capture
    // at a time and the next round opens another.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(create_renderer());
    testing::internal::GetCapturedStderr();
    EXPECT_NE(dynamic_cast<RenderShader *>(active_renderer), nullptr);
    EXPECT_EQ(dynamic_cast<RenderShaderRaytrace *>(active_renderer) != nullptr, raytracing == 1);
    EXPECT_EQ(option_value(OPTION_SHADERS), 1);
    destroy_renderer();
  }
}

// Before the shader library registers its classes a shader request has no
// candidate but RenderBasic, and "shaders" is left as it was.
TEST_F(CreateRendererTest, KindsWithoutAMakerAreSkipped) {
  // Both makers are null, so neither value of "raytracing" leaves a shader candidate to construct.
  // The skip is not a failure: create_renderer returns true and the option keeps its 1.
  register_renderer_makers(nullptr, nullptr);
  for (int raytracing : {0, 1}) {
    set_option(OPTION_SHADERS, 1);
    set_option(OPTION_RAYTRACING, raytracing);
    EXPECT_TRUE(create_renderer());
    EXPECT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
    EXPECT_EQ(option_value(OPTION_SHADERS), 1);
    destroy_renderer();
  }
}

// Covers the three states render_clear_stains can meet: no renderer, a shader renderer whose two
// stain lists it empties, and a basic renderer, where the call must return and leave the renderer
// in place.
TEST_F(CreateRendererTest, ClearingStainsReachesOnlyAShaderRenderer) {
  register_shader_renderers();
  render_clear_stains();  // no renderer: nothing to clear
  set_option(OPTION_SHADERS, 1);
  world_shader_apply_preset();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(create_renderer());
  testing::internal::GetCapturedStderr();
  auto *shader = dynamic_cast<RenderShader *>(active_renderer);
  ASSERT_NE(shader, nullptr);
  // Both lists are given entries first, so that finding them empty after the call proves they were
  // cleared and had not simply been empty from the start.
  shader->stains.pending.resize(3);
  shader->stains.patches.resize(6);
  render_clear_stains();
  EXPECT_TRUE(shader->stains.pending.empty());
  EXPECT_TRUE(shader->stains.patches.empty());
  destroy_renderer();
  set_option(OPTION_SHADERS, 0);
  ASSERT_TRUE(create_renderer());
  render_clear_stains();
  EXPECT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
}

// The second round matters as much as the first: destroy_renderer nulls the texture and font
// pointers, so the next create_renderer has to load everything again rather than rely on what an
// earlier renderer left.
TEST_F(CreateRendererTest, EachRendererLoadsTheInterfaceTexturesAndFonts) {
  use_game_fonts();
  for (int round = 0; round < 2; round++) {
    ASSERT_TRUE(create_renderer());
    for (const GlyphCache &slot : font_slots) {
      // Slots without a path have no font to open and are passed over. After destroy_renderer the
      // check has no such condition: every slot, with or without a path, must hold null.
      if (slot.path) EXPECT_NE(slot.font, nullptr) << "slot " << slot.index;
    }
    for (int row = 0; row < 6; row++) {
      EXPECT_TRUE(ui_texture_loaded(row)) << ui_texture_table[row].name;
      // The stored name keeps the double slash that comes from joining folder and file name. The
      // comparison is on text, so a tidied path would fail even though it names the same file.
      EXPECT_EQ(std::string(ui_texture_table[row].texture->name),
                std::string("data/textures//") + ui_texture_table[row].name);
    }
    // The empty row does own a texture object but still counts as not loaded, so a non-null
    // texture pointer is no substitute for ui_texture_loaded.
    EXPECT_NE(ui_texture_table[UI_TEXTURE_EMPTY].texture, nullptr);
    EXPECT_FALSE(ui_texture_loaded(UI_TEXTURE_EMPTY));
    // Indexes on either side of the table, -1 and UI_TEXTURE_ROWS, must give false instead of
    // reading beyond it.
    EXPECT_FALSE(ui_texture_loaded(-1));
    EXPECT_FALSE(ui_texture_loaded(UI_TEXTURE_ROWS));
    // The fighters' textures are published for the customisation code; once the
    // renderer is gone, its tables point at nothing it freed.
    EXPECT_EQ(body_textures[1][BODY_HEAD], active_renderer->body_textures[1][BODY_HEAD]);
    // The published tables hold the same pointers as the renderer, as the check above shows for
    // one head texture. If they were not reset here they would point at freed textures until the
    // next renderer was made.
    destroy_renderer();
    for (const UiTextureRow &row : ui_texture_table) EXPECT_EQ(row.texture, nullptr);
    EXPECT_EQ(body_textures[1][BODY_HEAD], nullptr);
    EXPECT_EQ(hair_textures[0], nullptr);
    EXPECT_EQ(joint_bump_textures[1][RENDER_JOINTS - 1], nullptr);
    for (const GlyphCache &slot : font_slots) EXPECT_EQ(slot.font, nullptr) << "slot " << slot.index;
  }
}

// A missing interface texture is not a reason to fall back: create_renderer still returns true.
// The file has to be removed before that call, because the textures are loaded during it.
TEST_F(CreateRendererTest, MissingInterfaceTexturesAreReportedAndLeftMagenta) {
  std::filesystem::remove(std::filesystem::path("data/textures/logo.tga"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(create_renderer());
  std::string err = testing::internal::GetCapturedStderr();
  // The whole text is compared, not searched, so this also proves that nothing else was reported,
  // such as a second missing texture.
  EXPECT_EQ(err, "failed to load texture data/textures//logo\n");
  EXPECT_FALSE(ui_texture_loaded(1));
  // The row keeps a texture object even though its file could not be loaded, so code that draws it
  // needs no null check. Red 1, green 0 and blue 1 make the tint magenta.
  const float *tint = ui_texture_table[1].texture->tint;
  EXPECT_EQ(tint[0], 1.0f);
  EXPECT_EQ(tint[1], 0.0f);
  EXPECT_EQ(tint[2], 1.0f);
}

using CreateRendererDeathTest = GlTest;

TEST_F(CreateRendererDeathTest, FontsThatFailEndTheProcess) {
  // No font files in the test's game folder, and SDL_ttf not started: none opens.
  renderer_opens_fonts(true);
  // googletest runs the statement in a child process, so the exit does not end the test program.
  // The child must end with code 1 and its stderr must match the text; returning from
  // create_renderer, even with false, would fail.
  EXPECT_EXIT(create_renderer(), testing::ExitedWithCode(1), "Failed to load fonts");
}

TEST_F(CreateRendererDeathTest, FacadeCallWithoutRendererIsCaught) {
  // The death check below means something only if no renderer is active, so this precondition is
  // tested first and stops the test if it does not hold.
  ASSERT_EQ(active_renderer, nullptr);
  // Runs in a child process too. The call has to kill it, and the message on stderr must contain
  // "active_renderer", so a crash without that text does not pass.
  EXPECT_DEATH(render_set_color(1, 1, 1, 1), "active_renderer");
}

// ---- a renderer that records every operation ----

// Log of one render_frame: the renderer's begin/end, the frame timer and each
// display call with its argument and whether drawing was suppressed.
std::vector<std::string> frame_log;

// The frame clock watched through the game state: while armed, "timer" is logged
// at the first record after the clock wrote a frame delta over the -1 put there.
bool frame_clock_armed;
// Called before each entry of the frame log. While frame_delta is still -1 the clock has not run;
// at the first entry after it has, "timer" goes in ahead of that entry and the watch disarms
// itself, so it is logged at most once per arming. In a normal frame begin_frame still sees -1,
// and the display call then finds the new value.
void note_frame_clock() {
  if (!frame_clock_armed || get_game_state()->frame_delta == -1) return;
  frame_log.push_back("timer");
  frame_clock_armed = false;
}

// One operation with all its arguments flattened into a single list of doubles. Widening a float
// to double is exact, so the comparison with == needs no tolerance, and a changed order or number
// of arguments makes two calls differ.
struct Call {
  std::string op;
  std::vector<double> args;
  bool operator==(const Call &o) const { return op == o.op && args == o.args; }
};
// Every operation of RecordingRender except init() appends here in the order it arrives. Tests
// clear it just before the part they want to check.
std::vector<Call> calls;

// A pointer with its length and element type, as a bare pointer carries neither. It lets float and
// double arrays pass through one add().
struct Arr {
  const void *p;
  int n;
  bool is_double;
};
// The overload sets the type flag from the pointer's type. The caller vouches for the count: add()
// reads exactly n elements.
Arr A(const float *p, int n) { return {p, n, false}; }
Arr A(const double *p, int n) { return {p, n, true}; }

// Appends the elements one by one, not the address, so a forwarder may hand over a converted copy.
// The doubles {1, 2, 3} and the floats {1, 2, 3} give the same three entries, which is what lets
// the physics forms be checked against float constants.
void add(std::vector<double> &v, Arr a) {
  for (int i = 0; i < a.n; i++)
    v.push_back(a.is_double ? static_cast<const double *>(a.p)[i]
                            : static_cast<const float *>(a.p)[i]);
}
// Takes floats, ints and bools through implicit conversion, so true is stored as 1. An int 0 lands
// here and not in the pointer overload, because by then it is a variable and no longer a null
// pointer constant.
void add(std::vector<double> &v, double x) { v.push_back(x); }
// Compares identity: the address is stored and the object is not read. The conversion to double is
// exact for addresses below 2^53, and a null pointer is stored as 0 on the usual platforms.
void add(std::vector<double> &v, const void *p) {
  v.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(p)));
}
// The two hair types are passed by value, so their contents are recorded: 3 values for the
// position and 9 for the rotation.
void add(std::vector<double> &v, HairHeadPosition p) { add(v, A(p.v, 3)); }
void add(std::vector<double> &v, HairHeadRotation r) { add(v, A(r.m, 9)); }

// Builds both the expected and the recorded calls, so both sides go through the same conversions.
// The fold over the comma operator evaluates from left to right, which keeps the entries in
// argument order.
template <class... Args>
Call make_call(const char *op, Args... args) {
  Call c{op, {}};
  (add(c.args, args), ...);
  return c;
}

// Used by the overrides of RecordingRender. It converts arrays at once, so the log stays valid
// after a forwarder's temporary float copies are gone.
template <class... Args>
void rec(const char *op, Args... args) {
  calls.push_back(make_call(op, args...));
}

// Its operations only write to the log. Each override fixes how many elements its array arguments
// have, such as 3 for a point and 12 for a rotation, and lists the arguments in the order of the
// operation, which may differ from that of the facade function.
class RecordingRender : public Render {
 public:
  ~RecordingRender() override { release(); }
  // Succeeds at once, so create_renderer keeps this renderer on the first try.
  bool init() override { return true; }
  void set_fov(float d) override { rec("set_fov", d); }
  void init_gl() override { rec("init_gl"); }
  // Writes to both logs: calls for the forwarding tests, frame_log for the frame driver. The clock
  // is looked at before the own entry is added, so a clock that had already run would show as
  // "timer" before "begin_frame".
  void begin_frame() override {
    rec("begin_frame");
    note_frame_clock();
    frame_log.push_back("begin_frame");
  }
  void end_frame() override {
    rec("end_frame");
    note_frame_clock();
    frame_log.push_back("end_frame");
  }
  // All 12 values of the rotation are recorded, including the fourth of each row, so a conversion
  // that skipped those would be noticed.
  void draw_capsule(const float *p, const float *l, const float *a, const float *r, int t,
                    float len, float rad, Texture *x, Texture *b, int s) override {
    rec("draw_capsule", A(p, 3), A(l, 3), A(a, 3), A(r, 12), t, len, rad, x, b, s);
  }
  void draw_box(const float *p, const float *l, const float *a, const float *r, const float *sd,
                int t, Texture *x, Texture *b, int s) override {
    rec("draw_box", A(p, 3), A(l, 3), A(a, 3), A(r, 12), A(sd, 3), t, x, b, s);
  }
  void draw_sphere(const float *p, const float *l, const float *a, const float *r, int t,
                   float rad, Texture *x, Texture *b, int s) override {
    rec("draw_sphere", A(p, 3), A(l, 3), A(a, 3), A(r, 12), t, rad, x, b, s);
  }
  void draw_capsule_now(const float *p, const float *l, const float *a, const float *r, int t,
                        float len, float rad, Texture *x, Texture *b, int s) override {
    rec("draw_capsule_now", A(p, 3), A(l, 3), A(a, 3), A(r, 12), t, len, rad, x, b, s);
  }
  void draw_box_now(const float *p, const float *l, const float *a, const float *r,
                    const float *sd, int t, Texture *x, Texture *b, int s) override {
    rec("draw_box_now", A(p, 3), A(l, 3), A(a, 3), A(r, 12), A(sd, 3), t, x, b, s);
  }
  void draw_sphere_now(const float *p, const float *l, const float *a, const float *r, int t,
                       float rad, Texture *x, Texture *b, int s) override {
    rec("draw_sphere_now", A(p, 3), A(l, 3), A(a, 3), A(r, 12), t, rad, x, b, s);
  }
  void draw_line_3d(const float *a, const float *b, float w) override {
    rec("draw_line_3d", A(a, 3), A(b, 3), w);
  }
  void draw_half_sphere(const float *p, const float *r, int t, int cap, Texture *x, float rad,
                        Texture *b) override {
    rec("draw_half_sphere", A(p, 3), A(r, 12), t, cap, x, rad, b);
  }
  void draw_ground_square(float x, float y, float z, float a, float w, float s) override {
    rec("draw_ground_square", x, y, z, a, w, s);
  }
  void draw_disk_3d(const float *p, int sl, int lo, int ad, Texture *x, float i, float o,
                    float st, float sw) override {
    rec("draw_disk_3d", A(p, 3), sl, lo, ad, x, i, o, st, sw);
  }
  void add_floor_stain(const float *p, const float *v, const float *c, const float *r,
                       float s) override {
    rec("add_floor_stain", A(p, 3), A(v, 3), A(c, 3), A(r, 16), s);
  }
  // Records the address that was passed and leaves the buffer untouched, so a caller finds its old
  // contents there.
  void get_random_values(float *out) override { rec("get_random_values", out); }
  void draw_drop_sphere(const double *p, const double *v, int d, float r) override {
    rec("draw_drop_sphere", A(p, 3), A(v, 3), d, r);
  }
  void draw_blood_drop(const double *p, const double *v, int d, float r) override {
    rec("draw_blood_drop", A(p, 3), A(v, 3), d, r);
  }
  void begin_sprites() override { rec("begin_sprites"); }
  void end_sprites() override { rec("end_sprites"); }
  void draw_disk(int sl, int lo, int ad, float x, float y, float i, float o, float st,
                 float sw) override {
    rec("draw_disk", sl, lo, ad, x, y, i, o, st, sw);
  }
  void draw_cylinder_shadowed(const float *p, const float *r, float l, float rad) override {
    rec("draw_cylinder_shadowed", A(p, 3), A(r, 12), l, rad);
  }
  void flush_stains() override { rec("flush_stains"); }
  void capture_view() override { rec("capture_view"); }
  void draw_sphere_at(float x, float y, float z, float s) override {
    rec("draw_sphere_at", x, y, z, s);
  }
  void push_transform(const float *p, const float *r) override {
    rec("push_transform", A(p, 3), A(r, 12));
  }
  void set_material(float r, float g, float b, float a) override {
    rec("set_material", r, g, b, a);
  }
  void set_material_alpha(float r, float g, float b, float a) override {
    rec("set_material_alpha", r, g, b, a);
  }
  void set_material_shiny(float r, float g, float b, float a) override {
    rec("set_material_shiny", r, g, b, a);
  }
  void draw_triangle_at(const float *p, const float *r, const float *a, const float *b,
                        const float *c, int f) override {
    rec("draw_triangle_at", A(p, 3), A(r, 12), A(a, 3), A(b, 3), A(c, 3), f);
  }
  void draw_triangle(const float *a, const float *b, const float *c) override {
    rec("draw_triangle", A(a, 3), A(b, 3), A(c, 3));
  }
  void set_clear_color(float r, float g, float b) override { rec("set_clear_color", r, g, b); }
  void set_avatar_view(const float *o, const float *s, const float *t) override {
    rec("set_avatar_view", A(o, 2), A(s, 2), A(t, 3));
  }
  void set_avatar_view_look_at(const float *o, const float *s, const float *e,
                               const float *t) override {
    rec("set_avatar_view_look_at", A(o, 2), A(s, 2), A(e, 3), A(t, 3));
  }
  void set_avatar_view_d(const double *o, const double *s, const double *t) override {
    rec("set_avatar_view_d", A(o, 2), A(s, 2), A(t, 3));
  }
  void begin_avatar_projection() override { rec("begin_avatar_projection"); }
  void end_avatar_projection() override { rec("end_avatar_projection"); }
  void draw_rect_outline(float a, float b, float c, float d) override {
    rec("draw_rect_outline", a, b, c, d);
  }
  void draw_framed_box(float a, float b, float c, float d) override {
    rec("draw_framed_box", a, b, c, d);
  }
  void draw_quad(float a, float b, float c, float d) override { rec("draw_quad", a, b, c, d); }
  void draw_line(float a, float b, float c, float d, float w) override {
    rec("draw_line", a, b, c, d, w);
  }
  void draw_joint_indicator(const double *p, const double *r, const float *ax, float an,
                            float rad) override {
    rec("draw_joint_indicator", A(p, 3), A(r, 12), A(ax, 3), an, rad);
  }
  void set_color_rgb(float r, float g, float b) override { rec("set_color_rgb", r, g, b); }
  void set_color(float r, float g, float b, float a) override { rec("set_color", r, g, b, a); }
  void set_color_keep_alpha(float r, float g, float b) override {
    rec("set_color_keep_alpha", r, g, b);
  }
  // The outputs are not written. The return value 7 is there to be recognised: the forwarding test
  // expects it back, which proves that the facade passes the operation's result on.
  int project_to_screen(double *out, float x, float y, float z) override {
    rec("project_to_screen", static_cast<const void *>(out), x, y, z);
    return 7;
  }
  void unproject_ray(double *n, double *f, float x, float y) override {
    rec("unproject_ray", static_cast<const void *>(n), static_cast<const void *>(f), x, y);
  }
  void draw_hair_strand(const HairNode *n, const HairSlot *s, int c, int f, int i, float a,
                        HairHeadPosition p, HairHeadRotation r) override {
    rec("draw_hair_strand", n, s, c, f, i, a, p, r);
  }
  // The number of hairs is the last entry here, while render_draw_hair takes it in sixth place.
  // The different values 12 and 16 in the forwarding table would expose a mix-up with nps.
  void draw_hair(const HairNode *n, const HairSlot *s, int c, int f, int nps, float a,
                 HairHeadPosition p, HairHeadRotation r, int count) override {
    rec("draw_hair", n, s, c, f, nps, a, p, r, count);
  }
  void reset_hair_list() override { rec("reset_hair_list"); }
  void build_custom_mesh(int f, int part, ObjModelSlot *m) override {
    rec("build_custom_mesh", f, part, m);
  }
  void draw_custom_mesh(int f, int part, const float *p, const float *r, const float *s,
                        Texture *x, bool t) override {
    rec("draw_custom_mesh", f, part, A(p, 3), A(r, 12), A(s, 3), x, t);
  }
  void draw_env_capsule(const float *p, const float *l, const float *a, const float *r, int t,
                        float len, float rad, Texture *x, Texture *b, bool tr, int s) override {
    rec("draw_env_capsule", A(p, 3), A(l, 3), A(a, 3), A(r, 12), t, len, rad, x, b, tr, s);
  }
  void draw_env_box(const float *p, const float *l, const float *a, const float *r,
                    const float *sd, int t, Texture *x, Texture *b, bool tr, int s) override {
    rec("draw_env_box", A(p, 3), A(l, 3), A(a, 3), A(r, 12), A(sd, 3), t, x, b, tr, s);
  }
  void draw_env_sphere(const float *p, const float *l, const float *a, const float *r, int t,
                       float rad, Texture *x, Texture *b, bool tr, int s) override {
    rec("draw_env_sphere", A(p, 3), A(l, 3), A(a, 3), A(r, 12), t, rad, x, b, tr, s);
  }
  void draw_env_half_sphere(const float *p, const float *r, int t, int cap, Texture *x, float rad,
                            Texture *b, bool tr) override {
    rec("draw_env_half_sphere", A(p, 3), A(r, 12), t, cap, x, rad, b, tr);
  }
};

class FacadeTest : public GlTest {
 protected:
  // A fatal failure inside the base SetUp only returns from that function, so it has to be asked
  // about before a renderer is made. Only make_basic is replaced, hence these tests depend on
  // create_renderer ending at the basic choice, as it does with "shaders" at 0.
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    renderer_factory.make_basic = [] { return static_cast<Render *>(new RecordingRender); };
    ASSERT_TRUE(create_renderer());
    // Drops whatever operations were recorded while the renderer was being created, so that the
    // tests can count from zero.
    calls.clear();
  }
};

// Arguments with distinct values, every one exactly representable as a float.
const float P[3] = {1, 2, 3}, L[3] = {4, 5, 6}, V[3] = {7, 8, 9}, S[3] = {22, 23, 24};
const float R[12] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
const float C[3] = {0.25f, 0.5f, 0.75f}, Q[3] = {31, 32, 33};
const float RND[16] = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
const float O2[2] = {60, 61}, Z2[2] = {62, 63};
// The same numbers as the float arrays, held as doubles. A physics form called with DP can
// therefore be expected to record A(P, 3).
const double DP[3] = {1, 2, 3}, DL[3] = {4, 5, 6}, DV[3] = {7, 8, 9}, DS[3] = {22, 23, 24};
const double DR[12] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
const double DO2[2] = {60, 61}, DZ2[2] = {62, 63};
// Only their addresses matter to the recording. Having two of them reveals a forwarder that swaps
// its two texture arguments.
Texture tex_a, tex_b;
Texture *const TX = &tex_a;
Texture *const BX = &tex_b;

// The call is a plain function pointer, so its lambda cannot capture anything. Whatever a case
// uses must be a global or a static local.
struct ForwardCase {
  void (*call)();
  Call expected;
};

TEST_F(FacadeTest, EveryForwarderReachesItsOperationWithArgumentsInOrder) {
  // Static so that the lambdas without captures can name them. They serve as recognisable
  // addresses and need no meaningful contents.
  static double out3[3], far3[3];
  static float out16[16];
  // Not real hair data: the addresses of the two double arrays are borrowed as pointers of the
  // right type. RecordingRender records them without following them, and code that read a node
  // through them would be wrong.
  static const HairNode *const nodes = reinterpret_cast<const HairNode *>(&out3);
  static const HairSlot *const slots = reinterpret_cast<const HairSlot *>(&far3);
  static ObjModelSlot model_slot{};
  static ObjModelSlot *const model = &model_slot;
  static const HairHeadPosition hp = {{70, 71, 72}};
  static const HairHeadRotation hr = {{80, 81, 82, 83, 84, 85, 86, 87, 88}};
  // clang-format off
  const std::vector<ForwardCase> cases = {
    {[] { render_set_fov(55); }, make_call("set_fov", 55.0)},
    {[] { render_init_gl(); }, make_call("init_gl")},
    {[] { render_draw_capsule(P, L, V, R, 2, 0.5f, 0.25f, TX, BX, 1); },
     make_call("draw_capsule", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.5, 0.25, TX, BX, 1)},
    {[] { render_draw_box(P, L, V, R, S, 1, TX, BX, 0); },
     make_call("draw_box", A(P, 3), A(L, 3), A(V, 3), A(R, 12), A(S, 3), 1, TX, BX, 0)},
    {[] { render_draw_sphere(P, L, V, R, 2, 0.75f, TX, BX, 1); },
     make_call("draw_sphere", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.75, TX, BX, 1)},
    {[] { render_draw_capsule_now(P, L, V, R, 2, 0.5f, 0.25f, TX, BX, 1); },
     make_call("draw_capsule_now", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.5, 0.25, TX, BX, 1)},
    {[] { render_draw_box_now(P, L, V, R, S, 1, TX, BX, 0); },
     make_call("draw_box_now", A(P, 3), A(L, 3), A(V, 3), A(R, 12), A(S, 3), 1, TX, BX, 0)},
    {[] { render_draw_sphere_now(P, L, V, R, 2, 0.75f, TX, BX, 1); },
     make_call("draw_sphere_now", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.75, TX, BX, 1)},
    {[] { render_draw_line_3d(P, L, 3); }, make_call("draw_line_3d", A(P, 3), A(L, 3), 3.0)},
    {[] { render_draw_half_sphere(P, R, 2, 3, TX, 0.5f, BX); },
     make_call("draw_half_sphere", A(P, 3), A(R, 12), 2, 3, TX, 0.5, BX)},
    {[] { render_draw_ground_square(1, 2, 3, 4, 5, 6); },
     make_call("draw_ground_square", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0)},
    {[] { render_draw_disk_3d(P, 16, 2, 1, 0.25f, 0.5f, 90, 180); },
     make_call("draw_disk_3d", A(P, 3), 16, 2, 1, static_cast<const void *>(nullptr), 0.25, 0.5,
               90.0, 180.0)},
    {[] { render_draw_disk_3d_textured(P, 16, 2, 0, TX, 0.25f, 0.5f, 90, 180); },
     make_call("draw_disk_3d", A(P, 3), 16, 2, 0, TX, 0.25, 0.5, 90.0, 180.0)},
    {[] { render_add_floor_stain(P, L, C, RND, 0.5f); },
     make_call("add_floor_stain", A(P, 3), A(L, 3), A(C, 3), A(RND, 16), 0.5)},
    {[] { render_get_random_values(out16); }, make_call("get_random_values", out16)},
    {[] { render_draw_drop_sphere(DP, DL, 5, 0.125f); },
     make_call("draw_drop_sphere", A(DP, 3), A(DL, 3), 5, 0.125)},
    {[] { render_draw_blood_drop(DP, DL, 6, 0.25f); },
     make_call("draw_blood_drop", A(DP, 3), A(DL, 3), 6, 0.25)},
    {[] { render_begin_sprites(); }, make_call("begin_sprites")},
    {[] { render_end_sprites(); }, make_call("end_sprites")},
    {[] { render_draw_disk(20, 3, 1, 10, 11, 2, 4, 45, 270); },
     make_call("draw_disk", 20, 3, 1, 10.0, 11.0, 2.0, 4.0, 45.0, 270.0)},
    {[] { render_draw_cylinder_shadowed(P, R, 2, 0.5f); },
     make_call("draw_cylinder_shadowed", A(P, 3), A(R, 12), 2.0, 0.5)},
    {[] { render_flush_stains(); }, make_call("flush_stains")},
    {[] { render_capture_view(); }, make_call("capture_view")},
    {[] { render_draw_sphere_at(1, 2, 3, 4); }, make_call("draw_sphere_at", 1.0, 2.0, 3.0, 4.0)},
    {[] { render_push_transform(P, R); }, make_call("push_transform", A(P, 3), A(R, 12))},
    {[] { render_set_material(0.5f, 0.25f, 1, 0.75f); },
     make_call("set_material", 0.5, 0.25, 1.0, 0.75)},
    {[] { render_set_material_alpha(0.5f, 0.25f, 1, 0.75f); },
     make_call("set_material_alpha", 0.5, 0.25, 1.0, 0.75)},
    {[] { render_set_material_shiny(0.5f, 0.25f, 1, 0.75f); },
     make_call("set_material_shiny", 0.5, 0.25, 1.0, 0.75)},
    {[] { render_draw_triangle_at(P, R, L, V, S, 1); },
     make_call("draw_triangle_at", A(P, 3), A(R, 12), A(L, 3), A(V, 3), A(S, 3), 1)},
    {[] { render_draw_triangle(P, L, V); },
     make_call("draw_triangle", A(P, 3), A(L, 3), A(V, 3))},
    {[] { render_set_clear_color(0.25f, 0.5f, 0.75f); },
     make_call("set_clear_color", 0.25, 0.5, 0.75)},
    {[] { render_set_clear_color_v(C); }, make_call("set_clear_color", 0.25, 0.5, 0.75)},
    {[] { render_set_avatar_view(O2, Z2, P); },
     make_call("set_avatar_view", A(O2, 2), A(Z2, 2), A(P, 3))},
    {[] { render_set_avatar_view_look_at(O2, Z2, L, P); },
     make_call("set_avatar_view_look_at", A(O2, 2), A(Z2, 2), A(L, 3), A(P, 3))},
    {[] { render_set_avatar_view_d(DO2, DZ2, DP); },
     make_call("set_avatar_view_d", A(DO2, 2), A(DZ2, 2), A(DP, 3))},
    {[] { render_begin_avatar_projection(); }, make_call("begin_avatar_projection")},
    {[] { render_end_avatar_projection(); }, make_call("end_avatar_projection")},
    {[] { render_draw_rect_outline(1, 2, 3, 4); },
     make_call("draw_rect_outline", 1.0, 2.0, 3.0, 4.0)},
    {[] { render_draw_framed_box(1, 2, 3, 4); }, make_call("draw_framed_box", 1.0, 2.0, 3.0, 4.0)},
    {[] { render_draw_quad(1, 2, 3, 4); }, make_call("draw_quad", 1.0, 2.0, 3.0, 4.0)},
    {[] { render_draw_line(1, 2, 3, 4, 5); }, make_call("draw_line", 1.0, 2.0, 3.0, 4.0, 5.0)},
    {[] { render_draw_joint_indicator(DP, DR, P, 30, 0.5f); },
     make_call("draw_joint_indicator", A(DP, 3), A(DR, 12), A(P, 3), 30.0, 0.5)},
    {[] { render_set_color_rgb(0.25f, 0.5f, 0.75f); },
     make_call("set_color_rgb", 0.25, 0.5, 0.75)},
    {[] { render_set_color(0.25f, 0.5f, 0.75f, 1); },
     make_call("set_color", 0.25, 0.5, 0.75, 1.0)},
    {[] { render_set_color_keep_alpha(0.25f, 0.5f, 0.75f); },
     make_call("set_color_keep_alpha", 0.25, 0.5, 0.75)},
    {[] { EXPECT_EQ(render_project_to_screen(out3, 1, 2, 3), 7); },
     make_call("project_to_screen", static_cast<const void *>(out3), 1.0, 2.0, 3.0)},
    {[] { render_unproject_ray(out3, far3, 5, 6); },
     make_call("unproject_ray", static_cast<const void *>(out3), static_cast<const void *>(far3),
               5.0, 6.0)},
    {[] { render_draw_hair_strand(nodes, slots, 4, 1, 9, 0.5f, hp, hr); },
     make_call("draw_hair_strand", nodes, slots, 4, 1, 9, 0.5, hp, hr)},
    // The hair count comes sixth to the facade and last to the operation.
    {[] { render_draw_hair(nodes, slots, 4, 1, 12, 16, 0.5f, hp, hr); },
     make_call("draw_hair", nodes, slots, 4, 1, 12, 0.5, hp, hr, 16)},
    {[] { render_reset_hair_list(); }, make_call("reset_hair_list")},
    {[] { render_build_custom_mesh(1, 20, model); },
     make_call("build_custom_mesh", 1, 20, static_cast<const void *>(model))},
    {[] { render_draw_custom_mesh(1, 20, P, R, S, TX, true); },
     make_call("draw_custom_mesh", 1, 20, A(P, 3), A(R, 12), A(S, 3), TX, true)},
    {[] { render_draw_env_capsule(P, L, V, R, 2, 0.5f, 0.25f, TX, BX, true, 1); },
     make_call("draw_env_capsule", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.5, 0.25, TX, BX,
               true, 1)},
    {[] { render_draw_env_box(P, L, V, R, S, 1, TX, BX, false, 1); },
     make_call("draw_env_box", A(P, 3), A(L, 3), A(V, 3), A(R, 12), A(S, 3), 1, TX, BX, false, 1)},
    {[] { render_draw_env_sphere(P, L, V, R, 2, 0.75f, TX, BX, true, 0); },
     make_call("draw_env_sphere", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.75, TX, BX, true, 0)},
    {[] { render_draw_env_half_sphere(P, R, 2, 1, TX, 0.5f, BX, true); },
     make_call("draw_env_half_sphere", A(P, 3), A(R, 12), 2, 1, TX, 0.5, BX, true)},
    // The physics forms: the same operations, every double converted.
    {[] { render_draw_box_ode(DP, DL, DV, DR, DS, 1, TX, BX, 1); },
     make_call("draw_box", A(P, 3), A(L, 3), A(V, 3), A(R, 12), A(S, 3), 1, TX, BX, 1)},
    {[] { render_draw_capsule_ode(DP, DL, DV, DR, 2, 0.5f, 0.25f, TX, BX, 0); },
     make_call("draw_capsule", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.5, 0.25, TX, BX, 0)},
    {[] { render_draw_sphere_ode(DP, DL, DV, DR, 0, 0.75f, TX, BX, 1); },
     make_call("draw_sphere", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 0, 0.75, TX, BX, 1)},
    {[] { render_draw_box_now_ode(DP, DL, DV, DR, DS, 1, TX, BX, 1); },
     make_call("draw_box_now", A(P, 3), A(L, 3), A(V, 3), A(R, 12), A(S, 3), 1, TX, BX, 1)},
    {[] { render_draw_capsule_now_ode(DP, DL, DV, DR, 2, 0.5f, 0.25f, TX, BX, 0); },
     make_call("draw_capsule_now", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.5, 0.25, TX, BX, 0)},
    {[] { render_draw_sphere_now_ode(DP, DL, DV, DR, 0, 0.75f, TX, BX, 1); },
     make_call("draw_sphere_now", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 0, 0.75, TX, BX, 1)},
    {[] { render_draw_env_box_ode(DP, DL, DV, DR, DS, 1, TX, BX, true, 1); },
     make_call("draw_env_box", A(P, 3), A(L, 3), A(V, 3), A(R, 12), A(S, 3), 1, TX, BX, true, 1)},
    {[] { render_draw_env_capsule_ode(DP, DL, DV, DR, 2, 0.5f, 0.25f, TX, BX, false, 0); },
     make_call("draw_env_capsule", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 2, 0.5, 0.25, TX, BX,
               false, 0)},
    {[] { render_draw_env_sphere_ode(DP, DL, DV, DR, 0, 0.75f, TX, BX, true, 1); },
     make_call("draw_env_sphere", A(P, 3), A(L, 3), A(V, 3), A(R, 12), 0, 0.75, TX, BX, true, 1)},
    {[] { render_draw_half_sphere_ode(DP, DR, 2, 3, TX, 0.5f, BX); },
     make_call("draw_half_sphere", A(P, 3), A(R, 12), 2, 3, TX, 0.5, BX)},
    {[] { render_draw_env_half_sphere_ode(DP, DR, 2, 3, TX, 0.5f, BX, true); },
     make_call("draw_env_half_sphere", A(P, 3), A(R, 12), 2, 3, TX, 0.5, BX, true)},
    {[] { render_draw_triangle_at_ode(DP, DR, L, V, S, 0); },
     make_call("draw_triangle_at", A(P, 3), A(R, 12), A(L, 3), A(V, 3), A(S, 3), 0)},
    {[] { render_draw_cylinder_shadowed_ode(DP, DR, 2, 0.5f); },
     make_call("draw_cylinder_shadowed", A(P, 3), A(R, 12), 2.0, 0.5)},
    {[] { render_draw_line_3d_d(DP, DL); }, make_call("draw_line_3d", A(P, 3), A(L, 3), 1.0)},
    {[] { render_add_floor_stain_d(DP, DL, C, RND, 0.5f); },
     make_call("add_floor_stain", A(P, 3), A(L, 3), A(C, 3), A(RND, 16), 0.5)},
  };
  // clang-format on
  for (size_t i = 0; i < cases.size(); i++) {
    // The index and the name of the operation go into every failure message, since the cases share
    // the same few checks below.
    SCOPED_TRACE("case " + std::to_string(i) + " (" + cases[i].expected.op + ")");
    calls.clear();
    cases[i].call();
    // A forwarder must reach the renderer exactly once; none or two calls both fail. The check is
    // fatal because calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    // Name and arguments are compared apart, so a failure shows whether the wrong operation was
    // reached or the right one with wrong arguments.
    EXPECT_EQ(calls[0].op, cases[i].expected.op);
    EXPECT_EQ(calls[0].args, cases[i].expected.args);
  }
}

// The stain is dropped in the facade, before the renderer sees it, for the float and the double
// form alike. It is not kept for later: after the window returns, one new stain gives exactly one
// call.
TEST_F(FacadeTest, NoFloorStainReachesTheRendererWhileTheWindowIsMinimised) {
  const float pos[3] = {1, 2, 3}, vel[3] = {0, 0, -1}, colour[3] = {1, 0, 0};
  const double pos_d[3] = {1, 2, 3}, vel_d[3] = {0, 0, -1};
  float random[16] = {};
  set_window_minimized(1);
  calls.clear();
  render_add_floor_stain(pos, vel, colour, random, 0.5f);
  render_add_floor_stain_d(pos_d, vel_d, colour, random, 0.5f);
  EXPECT_TRUE(calls.empty());
  // Shown again, the next stain is drawn.
  set_window_minimized(0);
  render_add_floor_stain(pos, vel, colour, random, 0.5f);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "add_floor_stain");
}

TEST_F(FacadeTest, PhysicsFormsRoundEveryDoubleToTheNearestFloat) {
  // 1 + 3/4 of a float step lies nearer 1 + one step than 1 (truncation would give 1).
  const double step = std::ldexp(1.0, -23);
  // A float step just above 1 is 2^-23. The value up lies 0.75 of a step above 1, so 1 + step is
  // nearer, at 0.25 of a step. The value down lies 0.25 of a step beyond -1, so -1 is nearer.
  // Using both catches truncation as well as rounding that always moves away from zero.
  const double up = 1.0 + 0.75 * step, down = -(1.0 + 0.25 * step);
  const float up_f = static_cast<float>(1.0 + step), down_f = -1.0f;
  double pos[3] = {up, down, 0.1}, lin[3] = {up, up, up}, ang[3] = {down, down, down};
  double rot[12], sides[3] = {up, down, up};
  for (double &r : rot) r = up;
  rot[3] = down;  // the unused fourth value of each row is converted too
  rot[7] = 0.1;
  rot[11] = up;
  render_draw_box_ode(pos, lin, ang, rot, sides, 0, nullptr, nullptr, 0);
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<double> &a = calls[0].args;
  // Position, linear and angular values take 3 entries each, the rotation 12 and the sides 3; the
  // last 4 are the type, the two textures and the final int. The rotation therefore starts at
  // index 9 and the sides at 21, which the checks below rely on.
  ASSERT_EQ(a.size(), 3u + 3 + 3 + 12 + 3 + 4);
  EXPECT_EQ(a[0], up_f);
  EXPECT_EQ(a[1], down_f);
  // 0.1 has no exact float, so the recorded double must equal 0.1f widened and not the double 0.1.
  // This shows that the value really passed through a float.
  EXPECT_EQ(a[2], 0.1f);
  for (int i = 3; i < 6; i++) EXPECT_EQ(a[i], up_f);
  for (int i = 6; i < 9; i++) EXPECT_EQ(a[i], down_f);
  EXPECT_EQ(a[9 + 3], down_f);
  EXPECT_EQ(a[9 + 7], 0.1f);
  EXPECT_EQ(a[9 + 11], up_f);
  EXPECT_EQ(a[21], up_f);
  EXPECT_EQ(a[22], down_f);
  EXPECT_EQ(a[23], up_f);
}

// ---- the frame driver ----

void log_display(int no_draw) {
  // Must come before the display's own entry, so that a clock which ran since the last entry is
  // logged ahead of it.
  note_frame_clock();
  // Suppression is asked for at the moment of the call, because render_frame switches it within
  // the frame and has it off again on return.
  frame_log.push_back("display " + std::to_string(no_draw) +
                      (render_is_suppressed() ? " suppressed" : ""));
}

// At framerate 30 the display runs twice per frame and the second run is suppressed, so it
// advances without drawing; at 60 it runs once. A minimised window loses begin_frame and end_frame
// but keeps the clock and the same number of display calls.
TEST_F(FacadeTest, FrameRunsTheDisplayOnceOrTwiceAndSkipsDrawingWhenMinimised) {
  struct FrameCase {
    int framerate;
    bool minimised;
    std::vector<std::string> expected;
  };
  // clang-format off
  const std::vector<FrameCase> cases = {
    {30, false, {"begin_frame", "timer", "display 0", "display 0 suppressed", "end_frame"}},
    {60, false, {"begin_frame", "timer", "display 0", "end_frame"}},
    {30, true,  {"timer", "display 0", "display 0 suppressed"}},
    {60, true,  {"timer", "display 0"}},
  };
  // clang-format on
  AppCallbacks callbacks = {};
  callbacks.display = log_display;
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE("case " + std::to_string(i));
    const FrameCase &c = cases[i];
    set_option(OPTION_FRAMERATE, c.framerate);
    set_window_minimized(c.minimised);
    // A marker that match_frame does not take here. If it is still -5 after the frame,
    // render_frame did not record a drawn frame, which is what a minimised window requires.
    active_renderer->set_drawn_frame(-5);
    // A different number for each case, 42 to 45, so a value left over from the case before cannot
    // pass as the new one.
    get_game_state()->match_frame = 42 + static_cast<int>(i);
    // The -1 has to be in place before the watch is armed and the frame runs, since
    // note_frame_clock takes any other value as proof that the clock has written.
    get_game_state()->frame_delta = -1;
    frame_clock_armed = true;
    frame_log.clear();
    render_frame(1, 1, &callbacks, 0);
    frame_clock_armed = false;
    set_window_minimized(0);
    EXPECT_EQ(frame_log, c.expected);
    EXPECT_EQ(active_renderer->get_drawn_frame(), c.minimised ? -5 : 42 + static_cast<int>(i));
    // Even after a suppressed second run, drawing must be enabled again, or everything drawn after
    // the frame would be lost.
    EXPECT_FALSE(render_is_suppressed());
  }
}

TEST_F(FacadeTest, FramePassesNoDrawAndToleratesMissingDisplay) {
  set_option(OPTION_FRAMERATE, 60);
  AppCallbacks callbacks = {};
  callbacks.display = log_display;
  frame_log.clear();
  render_frame(0, 0, &callbacks, 1);
  // The last argument of render_frame reaches the display as its no_draw value, while begin_frame
  // and end_frame still run. There is no "timer" entry because the watch is not armed in this
  // test.
  EXPECT_EQ(frame_log, (std::vector<std::string>{"begin_frame", "display 1", "end_frame"}));
  callbacks.display = nullptr;
  calls.clear();
  render_frame(0, 0, &callbacks, 0);
  // Both a callback table without a display and no table at all must be accepted. Each of the two
  // frames then records its begin and end, which makes the 4 calls.
  render_frame(0, 0, nullptr, 0);
  EXPECT_EQ(calls.size(), 4u) << "begin and end of both frames still run";
}

// ---- renderer colours from the table ----

TEST_F(FacadeTest, ColourSettersReadTheTableThroughTheFacade) {
  set_draw_colour(2);
  set_draw_colour_alpha(4, 0.5f);
  set_draw_colour_rgb(10);
  // Index 0 stands for "no colour given" in the two-index forms: (0, 8) takes row 8, the grey,
  // whereas (2, 8) keeps row 2, the red.
  set_draw_colour_or(0, 8);
  set_draw_colour_or(2, 8);
  set_draw_colour_or_alpha(0, 4, 0.25f);
  set_draw_colour(500);  // outside the table: row 0, white
  set_draw_colour(-1);
  const float rgb[3] = {0.25f, 0.5f, 0.75f}, rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  apply_rgb_colour(rgb);
  set_draw_rgba(rgba);
  // The null pointers add no call at all: the twelve setters above give only ten entries in the
  // expected list, and the colour set before them stays in force.
  apply_rgb_colour(nullptr);
  set_draw_rgba(nullptr);
  const std::vector<Call> expected = {
      make_call("set_color", 1.0, 0.0, 0.0, 1.0),
      make_call("set_color", 0.0, 0.0, 1.0, 0.5),
      make_call("set_color_keep_alpha", 0.0, 1.0, 0.0),
      make_call("set_color", 0.5, 0.5, 0.5, 1.0),
      make_call("set_color", 1.0, 0.0, 0.0, 1.0),
      make_call("set_color", 0.0, 0.0, 1.0, 0.25),
      make_call("set_color", 1.0, 1.0, 1.0, 1.0),
      make_call("set_color", 1.0, 1.0, 1.0, 1.0),
      make_call("set_color", 0.25, 0.5, 0.75, 1.0),
      make_call("set_color", 0.1f, 0.2f, 0.3f, 0.4f),
  };
  // Compares the complete list, so order and number count too. The last entry is written with 0.1f
  // and the like because the double 0.1 would differ from the widened float.
  EXPECT_EQ(calls, expected);
}

// While counting is on (a script's drawing, or the scene around what a script
// changed), each shape counts itself by its draw type before it reaches the
// renderer, and a body-part model as a surface: the sphere of its farthest vertex
// times its largest scale, in each pass as many times as its triangles can lie over
// one pixel (here, with the eye inside its reach, every triangle), and its corners
// in each pass; past the allowance nothing reaches the renderer. Identity matrices:
// the window is the square -1..1.
TEST_F(FacadeTest, WhileCountingShapesCountByTypeAndAModelAsASurfaceOfItsTriangles) {
  // glLoadIdentity acts on the matrix selected last, so projection and modelview each need their
  // own pair of calls.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float at[3] = {0, 0, 0}, turn[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // As obj_model_load measures it: its farthest vertex 0.5 out, one triangle; and
  // one of 9000 triangles.
  ObjShapeList model, crowd;
  model.reach = crowd.reach = 0.5;
  model.triangles = 1;
  model.area = 0.01;
  crowd.triangles = 9000;
  crowd.area = 9000 * 0.1;
  // The players are global, so the two slots are saved here and put back before the first check.
  // Other tests then do not see the models of this one.
  const ObjModelSlot kept[2] = {players[0].customs.models[2], players[0].customs.models[4]};
  ModelSlotWriter::set_shapes(&players[0].customs, 2, &model, render_model_measure(&model));
  ModelSlotWriter::set_shapes(&players[0].customs, 4, &crowd, render_model_measure(&crowd));
  // Opens a new allowance for every draw and returns what that draw alone used. The third number
  // limits the pixels; it is 2^40, written with LL since the shift would overflow an int, so that
  // even the crowd model stays within it.
  auto counted = [](const std::function<void()> &draw) {
    render_count_begin({100, 100000, 1LL << 40});
    draw();
    return render_count_end();
  };
  // The largest scale is 0.5, and 0.5 times the model's reach of 0.5 gives 0.25, the radius of the
  // spheres drawn below. That is why the model's pixels can be compared with those of the plain
  // sphere.
  const float half[3] = {0.5f, 0.25f, 0.5f};
  const RenderDrawn plain = counted([&] { render_draw_sphere(at, at, at, turn, 0, 0.25f, nullptr, nullptr, 0); });
  const RenderDrawn textured = counted([&] { render_draw_sphere(at, at, at, turn, 2, 0.25f, nullptr, nullptr, 0); });
  const RenderDrawn shadow = counted([&] { render_draw_sphere(at, at, at, turn, 1, 0.25f, nullptr, nullptr, 0); });
  const RenderDrawn mesh = counted([&] { render_draw_custom_mesh(0, 2, at, turn, half, nullptr, false); });
  const RenderDrawn bare = counted([&] { render_draw_custom_mesh(0, 3, at, turn, half, nullptr, false); });
  const RenderDrawn many = counted([&] { render_draw_custom_mesh(0, 4, at, turn, half, nullptr, false); });
  // Restored straight after the last draw that needs the models and before any check, using the
  // saved measure along with the shapes.
  ModelSlotWriter::set_shapes(&players[0].customs, 2, kept[0].shapes, kept[0].measure);
  ModelSlotWriter::set_shapes(&players[0].customs, 4, kept[1].shapes, kept[1].measure);
  EXPECT_GT(plain.pixels, 0);
  EXPECT_EQ(plain.vertices, RENDER_COUNT_SHAPE_VERTICES);
  EXPECT_EQ(textured.pixels, RENDER_COUNT_TEXTURED_WEIGHT * plain.pixels);
  // Its planar shadow, drawn once along the fixed light: not the shape's place.
  EXPECT_GT(shadow.pixels, 0);
  EXPECT_NE(shadow.pixels, plain.pixels);
  // 0.5 out, scaled by at most 0.5: the sphere of radius 0.25, one layer.
  EXPECT_EQ(mesh.pixels, plain.pixels);
  // One triangle has 3 corners, counted once for each pass. For the crowd below it is 3 * 9000, or
  // 27000, per pass.
  EXPECT_EQ(mesh.vertices, 3 * SHAPE_COVER_BASIC_DRAWS);
  // 9000 layers of the same sphere.
  EXPECT_EQ(many.pixels, 9000 * plain.pixels);
  EXPECT_EQ(many.vertices, 3 * 9000 * SHAPE_COVER_BASIC_DRAWS);
  // No model: nothing to draw, nothing counted.
  EXPECT_EQ(bare.pixels, 0);
  // All six draws were forwarded, including the one for part 3, which counted nothing. A model
  // that is absent costs no allowance, but the call itself still reaches the renderer.
  EXPECT_EQ(calls.size(), 6u);
  // Past the allowance nothing is drawn; counting off, everything is.
  calls.clear();
  // The allowance is one pixel less than this very sphere was measured to need, so the smallest
  // possible excess is enough to hold back the whole shape.
  render_count_begin({100, 100000, plain.pixels - 1});
  render_draw_sphere(at, at, at, turn, 0, 0.25f, nullptr, nullptr, 0);
  render_count_end();
  EXPECT_TRUE(calls.empty());
  // With counting ended the limit no longer applies, and even a sphere of radius 1e6 goes through.
  render_draw_sphere(at, at, at, turn, 0, 1e6f, nullptr, nullptr, 0);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
