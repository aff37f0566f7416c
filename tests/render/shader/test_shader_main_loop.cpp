// The game on the shader renderer, through the real main loop under Xvfb: the
// renderer chosen at start-up is RenderShader, its capability line is stored once
// over two starts, a weak driver falls back to the fixed-function renderer,
// the fighters show where they stand (pixels read back, then again with fighter 0
// moved away), Ctrl+F7 records an animation of the frames drawn, and the console's
// /povshot and /clearblood reach the exporter and the stain atlas, and the passes
// (mirror, floor shadow, fog, stains, fluid, hair loaded with /lp) show in the game:
// with sharp shadows each fighter's silhouette lies on the floor beside it, and
// none without. The credits show their logo and text within their first frames in
// each renderer, on frames as slow as the ray tracer's.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "app/chat_lines.h"
#include "app/main_loop_script.h"
#include "app/sdl_app.h"
#include "cosmetics/bool_func.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "gui/gui_manager.h"
#include "gui/windows/credits.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "scene/overlays.h"
#include "scene/screens.h"
#include "world_shader/world_shader.h"
#include "script/console/chat_routing.h"
#include "script/console/console.h"
#include "sim/blood.h"
#include "sim/records.h"

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The window box of side x side pixels around a body of fighter 0, as drawn last.
std::vector<unsigned char> box_around(int body, int side) {
  const dReal *p = dBodyGetPosition(players[0].body[body]);
  double at[3];
  render_project_to_screen(at, static_cast<float>(p[0]), static_cast<float>(p[1]),
                           static_cast<float>(p[2]));
  return read_rect(static_cast<int>(at[0]) - side / 2, static_cast<int>(at[1]) - side / 2, side,
                   side);
}

// The box of 24 x 24 pixels around fighter 0's chest.
std::vector<unsigned char> chest_box() { return box_around(2, 24); }

void move_fighter(int fighter, double dx) {
  for (dBodyID b : players[fighter].body) {
    if (!b) continue;
    const dReal *p = dBodyGetPosition(b);
    dBodySetPosition(b, p[0] + dx, p[1], p[2]);
  }
}

const char kConfig[] =
    "width \"800\"\nheight \"600\"\nshaders \"1\"\nraytracing \"0\"\nautosave \"0\"\n";

// The number of different colours in RGB pixels.
int distinct_colours(const std::vector<unsigned char> &rgb) {
  std::vector<int> seen;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int c = rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
  }
  return static_cast<int>(seen.size());
}

class ShaderMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(kConfig);
    mkdir("raytrace", 0755);
  }
};

// A driver the shader renderer cannot serve: Mesa told to offer no framebuffer
// objects.
class WeakDriverMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    const char *before = getenv("MESA_EXTENSION_OVERRIDE");
    if (before) saved_override_ = before;
    had_override_ = before != nullptr;
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_object", 1);
    MainLoopTest::SetUp();
    start_program(kConfig);
  }
  void TearDown() override {
    MainLoopTest::TearDown();
    if (had_override_)
      setenv("MESA_EXTENSION_OVERRIDE", saved_override_.c_str(), 1);
    else
      unsetenv("MESA_EXTENSION_OVERRIDE");
  }
  std::string saved_override_;
  bool had_override_ = false;
};

TEST_F(WeakDriverMainLoopTest, TheGameFallsBackToTheFixedFunctionRendererAndDraws) {
  std::vector<unsigned char> chest;
  script.stages = {
      {"the fixed-function renderer runs the game",
       [&](int) {
         EXPECT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
         EXPECT_EQ(dynamic_cast<RenderShader *>(active_renderer), nullptr);
         EXPECT_EQ(option_value(OPTION_SHADERS), 0);
         return true;
       }},
      escape_to_game(),
      {"the fighter is drawn",
       [&](int f) {
         if (f < 5) return false;
         chest = chest_box();
         return true;
       }},
  };
  run_script();
  EXPECT_GT(distinct_colours(chest), 8);
  const std::string stats = read_file("data/stats.dat");
  EXPECT_EQ(count_of(stats, ",NOSHADER\n"), 1) << stats;
  EXPECT_EQ(count_of(stats, "\n"), 1) << stats;
  EXPECT_NE(program_stderr_.find("GL_EXT_framebuffer_object not supported. Abort.\n"),
            std::string::npos);
}

// Submits a console line in one frame; done() then says when it took effect.
bool chat_holds(const std::string &text) {
  for (const std::string &l : chat_tab_lines(0))
    if (l == text) return true;
  return false;
}

TEST_F(ShaderMainLoopTest, TheFightIsDrawnExportedAndCaptured) {
  std::vector<unsigned char> with_fighter;
  RenderShader *shader = nullptr;
  script.stages = {
      {"the shader renderer runs the game",
       [&](int) {
         shader = dynamic_cast<RenderShader *>(active_renderer);
         EXPECT_NE(shader, nullptr);
         return true;
       }},
      escape_to_game(),
      {"the fighters' shapes are queued and drawn",
       [&](int) {
         if (!shader) return true;
         EXPECT_GE(shader->queues.body.count, 2 * (NUM_BODIES + NUM_JOINTS));
         with_fighter = chest_box();
         move_fighter(0, 50.0);
         return true;
       }},
      {"with fighter 0 moved away its place looks different",
       [&](int) {
         const std::vector<unsigned char> without = chest_box();
         int changed = 0;
         for (size_t i = 0; i + 2 < without.size(); i += 3) {
           const int d = std::abs(without[i] - with_fighter[i]) +
                         std::abs(without[i + 1] - with_fighter[i + 1]) +
                         std::abs(without[i + 2] - with_fighter[i + 2]);
           changed += d > 30;
         }
         EXPECT_GT(changed, 24 * 24 / 3);
         move_fighter(0, -50.0);
         return true;
       }},
      {"ctrl-F7 starts the capture",
       [](int f) {
         if (f == 0) push_key(SDLK_F7, KMOD_LCTRL);
         return pov_capture_active() != 0;
       }},
      {"three frames are captured", [](int) { return pov_capture_frames() >= 3; }},
      {"ctrl-F7 again ends it",
       [](int f) {
         if (f == 0) push_key(SDLK_F7, KMOD_LCTRL);
         return pov_capture_active() == 0;
       }},
      check("the animation holds one case a frame",
            [] {
              const std::string animation = read_file("raytrace/animation.pov");
              EXPECT_EQ(animation.rfind("#include \"glossy.inc\"\n#switch (frame_number)\n#case (1)\n", 0), 0u);
              EXPECT_GE(count_of(animation, "#case ("), 3);
              EXPECT_EQ(count_of(animation, "#case ("), count_of(animation, "#break\n\n"));
              EXPECT_EQ(animation.substr(animation.size() - 5), "#end\n");
              EXPECT_EQ(count_of(animation, "Camera("), count_of(animation, "#case ("));
            }),
      type_line("/povshot writes a scene", "/povshot kelm.pov",
                  [] { return chat_holds("saved file to raytrace/kelm.pov"); }),
      type_line("a name that leaves the folder is refused", "/povshot ../kelm.pov",
                  [] { return chat_holds("unable to create file raytrace/../kelm.pov"); }),
      {"stamps wait for the floor pass",
       [&](int) {
         if (!shader) return true;
         const StainVertex stamp = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
         shader->stains.pending.assign(3, stamp);
         shader->stains.patches.resize(6);
         return true;
       }},
      type_line("/clearblood empties the stains", "/clearblood",
                  [&] { return !shader || (shader->stains.patches.empty() && shader->stains.pending.empty()); }),
      {"a capture is still running when the game quits",
       [](int f) {
         if (f == 0) push_key(SDLK_F7, KMOD_LCTRL);
         return pov_capture_active() != 0 && pov_capture_frames() >= 2;
       }},
  };
  run_script();

  // The quit finished the running capture and put it in place.
  const std::string animation = read_file("raytrace/animation.pov");
  EXPECT_GE(count_of(animation, "#case ("), 2);
  EXPECT_EQ(animation.substr(animation.size() - 5), "#end\n");
  EXPECT_FALSE(std::ifstream("raytrace/animation.pov.tmp").good());
  const std::string scene = read_file("raytrace/kelm.pov");
  EXPECT_EQ(count_of(scene, "Blood ("), 256);
  EXPECT_EQ(count_of(scene, "Joint ("), 40);
  EXPECT_FALSE(std::ifstream("kelm.pov").good());
  const std::string stats = read_file("data/stats.dat");
  EXPECT_EQ(count_of(stats, ",SUCCESS\n"), 1) << stats;
  EXPECT_EQ(program_stderr_.find("Error: Maximum number"), std::string::npos);
}

// Two starts of the program: both draw a shaded frame on the shader renderer, and
// data/stats.dat keeps the one line the first stored.
class ShaderRestartMainLoopTest : public ShaderMainLoopTest {};

TEST_F(ShaderRestartMainLoopTest, TwoStartsDrawShadedAndKeepOneStatLine) {
  int shades[2] = {0, 0};
  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start == 0 ? "first start" : "second start");
    if (start == 1) {
      restart_program(kConfig);
      script = Script{};
    }
    script.stages = {
        {"the shader renderer runs the game",
         [&](int) {
           EXPECT_NE(dynamic_cast<RenderShader *>(active_renderer), nullptr);
           return true;
         }},
        escape_to_game(),
        {"the fighter is lit in shades",
         [&](int f) {
           if (f < 5) return false;
           shades[start] = distinct_colours(chest_box());
           return true;
         }},
    };
    run_script();
  }
  EXPECT_GT(shades[0], 8);
  EXPECT_GT(shades[1], 8);
  const std::string stats = read_file("data/stats.dat");
  EXPECT_EQ(count_of(stats, ",SUCCESS\n"), 1) << stats;
  EXPECT_EQ(count_of(stats, "\n"), 1) << stats;
}

// The window pixel of a world point in the frame drawn last (black outside it).
std::vector<unsigned char> pixel_of(float x, float y, float z) {
  double at[3];
  render_project_to_screen(at, x, y, z);
  std::vector<unsigned char> p = read_rect(static_cast<int>(at[0]), static_cast<int>(at[1]), 1, 1);
  if (p.size() < 3) p.assign(3, 0);
  return p;
}

// Whether a world point shows in the window, a margin inside its edges.
bool in_window(float x, float y, float z) {
  double at[3];
  render_project_to_screen(at, x, y, z);
  const int w = option_value(OPTION_WIDTH), h = option_value(OPTION_HEIGHT);
  return at[0] > 12 && at[0] < w - 12 && at[1] > 12 && at[1] < h - 12;
}

int difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
  int d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) d += std::abs(a[i] - b[i]);
  return d;
}

// A player's item.dat with 16 thick, rigid green strands spread around the head
// (raw values in the hair parameter order: enabled, render_style, position_x,
// position_y, angle, segments, slices, radius_start, radius_end, the three segment
// lengths, colorid, texture_mode, blender, stiffness).
std::string green_hair_item_dat() {
  std::string text;
  for (int k = 0; k < 16; k++) {
    const int raw[16] = {1, 1, 45 * (k % 8), 60 * (k / 8) + 30, 0, 6, 6, 40, 25, 10, 25, 20,
                         10, 0, 0, 100};
    text += "HAIR" + std::to_string(k) + " 0;";
    for (int v : raw) text += " " + std::to_string(v);
    text += "\n";
  }
  return text;
}

// Pixels of an RGB block that are plainly green, as only the hair is here.
int green_pixels(const std::vector<unsigned char> &rgb) {
  int n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    n += rgb[i + 1] > rgb[i] + 50 && rgb[i + 1] > rgb[i + 2] + 50;
  return n;
}

// The shader renderer's records of fighter 0's hair tubes in the body queue.
int hair_records(const RenderShader *shader) {
  int n = 0;
  const MeshPair *first = &shader->hair_meshes[0];
  const MeshPair *last = first + HAIR_STRANDS_PER_FIGHTER;
  for (int i = 0; i < shader->queues.body.count; i++) {
    const MeshPair *m = shader->queues.body.records[i].mesh_main;
    n += m >= first && m < last;
  }
  return n;
}

// The world shader of these checks: a grey sun from the side, sharp shadows, a
// mirror, the fog a few units out.
void passes_world() {
  set_background(WORLD_SHADER_MIRROR_COLOR, 0.7f, 0.7f, 0.7f);
  set_background(WORLD_SHADER_AMBIENT_COLOR, 0.6f, 0.6f, 0.6f);
  set_background(WORLD_SHADER_FOG_DISTANCE, 1000.0f, 0, 0);
  set_background(WORLD_SHADER_SUN_LIGHT_DIR, -1.0f, 0.0f, 1.0f);
  for (int id = 0; id < WORLD_SHADER_FIRST_GUI; id++) {
    const char *name = world_shader_setting_table[id].name;
    if (std::string(name) == "sharp_shadow") set_background(id, 1, 0, 0);
    if (std::string(name) == "sunshine_color") set_background(id, 0.5f, 0.5f, 0.5f);
    if (std::string(name) == "floor_color") set_background(id, 0.8f, 0.8f, 0.8f);
  }
  render_apply_world_shader();
}

// The floor around both fighters seen through the window in the frame drawn last:
// points 0.1 apart on the floor, each kept when it shows (no body of either fighter
// stands in front of it, translucent ones included, and it lies clear of the HUD's
// lines at the window's top and bottom), and which of them are in shadow: darker
// than the median of the seen points (the lit floor, most of them) by more than
// `darker` in the sum of their channels.
struct FloorShade {
  int seen = 0;
  std::vector<std::array<float, 2>> dark;  // floor points in shadow
};

constexpr float kFloorStep = 0.1f;
constexpr int kHudRows = 100;

FloorShade floor_shade(const float sun[3], int darker) {
  // The fighters' bodies as discs on the screen (a little wider than the widest
  // body), and how far their shadows reach from them on the floor.
  struct Disc {
    double x, y, r;
  };
  std::vector<Disc> discs;
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f}, top = 0;
  for (int f = 0; f < 2; f++)
    for (dBodyID b : players[f].body) {
      if (!b) continue;
      const dReal *p = dBodyGetPosition(b);
      const float x = static_cast<float>(p[0]), y = static_cast<float>(p[1]),
                  z = static_cast<float>(p[2]);
      double c[3], e[3];
      render_project_to_screen(c, x, y, z);
      render_project_to_screen(e, x, y, z + 0.35f);
      discs.push_back({c[0], c[1], std::hypot(e[0] - c[0], e[1] - c[1])});
      lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
      hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
      top = std::max(top, z);
    }
  for (int i = 0; i < 2; i++) {
    const float reach = -sun[i] / sun[2] * top;
    lo[i] = std::min(lo[i], lo[i] + reach) - 0.5f;
    hi[i] = std::max(hi[i], hi[i] + reach) + 0.5f;
  }
  const int w = option_value(OPTION_WIDTH), h = option_value(OPTION_HEIGHT);
  const std::vector<unsigned char> rgb = read_rect(0, 0, w, h);
  struct Seen {
    float x, y;
    int brightness;
  };
  std::vector<Seen> seen;
  for (float x = lo[0]; x <= hi[0]; x += kFloorStep)
    for (float y = lo[1]; y <= hi[1]; y += kFloorStep) {
      double at[3];
      render_project_to_screen(at, x, y, 0.0f);
      const int px = static_cast<int>(at[0]), py = static_cast<int>(at[1]);
      if (px < 0 || py < kHudRows || px >= w || py >= h - kHudRows / 2) continue;
      const bool hidden = std::any_of(discs.begin(), discs.end(), [&](const Disc &d) {
        return std::hypot(at[0] - d.x, at[1] - d.y) < d.r;
      });
      if (hidden) continue;
      const unsigned char *c = &rgb[(static_cast<size_t>(py) * w + px) * 3];
      seen.push_back({x, y, c[0] + c[1] + c[2]});
    }
  FloorShade out;
  out.seen = static_cast<int>(seen.size());
  if (seen.empty()) return out;
  std::vector<int> b;
  for (const Seen &s : seen) b.push_back(s.brightness);
  std::nth_element(b.begin(), b.begin() + b.size() / 2, b.end());
  const int lit = b[b.size() / 2];
  for (const Seen &s : seen)
    if (s.brightness < lit - darker) out.dark.push_back({s.x, s.y});
  return out;
}

// How many of the dark floor points lie within `near` of where a body of the
// fighters (0, 1, or -1 for both) throws its shadow: its centre moved along the sun
// down to the floor.
int dark_near_shadows(const FloorShade &shade, const float sun[3], float near, int fighter) {
  std::vector<std::array<float, 2>> points;
  for (int f = 0; f < 2; f++) {
    if (fighter >= 0 && f != fighter) continue;
    for (dBodyID b : players[f].body) {
      if (!b) continue;
      const dReal *p = dBodyGetPosition(b);
      const float t = static_cast<float>(p[2]) / sun[2];
      points.push_back({static_cast<float>(p[0]) - sun[0] * t, static_cast<float>(p[1]) - sun[1] * t});
    }
  }
  int n = 0;
  for (const auto &d : shade.dark)
    n += std::any_of(points.begin(), points.end(), [&](const std::array<float, 2> &q) {
      return std::hypot(d[0] - q[0], d[1] - q[1]) < near;
    });
  return n;
}

class ShaderPassesMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(
        "width \"800\"\nheight \"600\"\nshaders \"1\"\nraytracing \"0\"\nreflection \"1\"\n"
        "fluid \"1\"\nbloodstains \"1\"\nsoftshadow \"1\"\nhairquality \"1\"\nhair \"1\"\n"
        "autosave \"0\"\n");
  }
};

TEST_F(ShaderPassesMainLoopTest, TheGameShowsMirrorShadowFogStainsFluidAndTracedShapes) {
  RenderShader *shader = nullptr;
  std::vector<unsigned char> mirrored, unmirrored, floor_before, chest_shader, hair_box;
  FloorShade silhouette;
  int saved_ao_samples = 0;
  float head[3] = {0, 0, 0};
  script.stages = {
      {"the shader renderer runs with its passes",
       [&](int) {
         shader = dynamic_cast<RenderShader *>(active_renderer);
         EXPECT_NE(shader, nullptr);
         EXPECT_EQ(dynamic_cast<RenderShaderRaytrace *>(active_renderer), nullptr);
         passes_world();
         return true;
       }},
      escape_to_game(),
      {"the fighters stand in the mirror and cast shadows",
       [&](int f) {
         if (!shader) return true;
         if (f < 2) return false;
         EXPECT_GT(shader->mirrored_records, NUM_BODIES);
         // A body part of fighter 0 whose mirror point, shadow and lit floor show.
         bool found = false;
         for (int b = 0; b < NUM_BODIES && !found; b++) {
           if (!players[0].body[b]) continue;
           const dReal *p = dBodyGetPosition(players[0].body[b]);
           const float x = static_cast<float>(p[0]), y = static_cast<float>(p[1]),
                       z = static_cast<float>(p[2]);
           if (z < 0.4f || !in_window(x, y, -z) || !in_window(x + z, y, 0) ||
               !in_window(x - z, y, 0))
             continue;
           head[0] = x, head[1] = y, head[2] = z;
           found = true;
         }
         EXPECT_TRUE(found) << "a body part whose mirror and shadow are in sight";
         mirrored = pixel_of(head[0], head[1], -head[2]);
         // The sun at (-1, 0, 1): the part's shadow falls z towards +x; as far the
         // other way the floor is lit.
         const std::vector<unsigned char> shade = pixel_of(head[0] + head[2], head[1], 0.0f);
         const std::vector<unsigned char> lit = pixel_of(head[0] - head[2], head[1], 0.0f);
         EXPECT_LT(shade[0] + shade[1] + shade[2] + 45, lit[0] + lit[1] + lit[2]);
         set_option(OPTION_REFLECTION, 0);
         return true;
       }},
      {"without the mirror the floor below the head changes",
       [&](int f) {
         if (f < 1) return false;
         unmirrored = pixel_of(head[0], head[1], -head[2]);
         EXPECT_GT(difference(mirrored, unmirrored), 20);
         set_option(OPTION_REFLECTION, 1);
         floor_before = pixel_of(1.5f, -1.0f, 0.0f);
         return true;
       }},
      {"each fighter throws a silhouette of its size on the floor, away from the sun",
       [&](int f) {
         if (f == 0) {
           // A sun behind the camera's left shoulder throws the shadows back and to
           // the side, in sight. No mirror image below the floor and no soft
           // darkening of the casters (a feature of its own) for these two frames:
           // only the sharp shadows darken the floor.
           set_background(WORLD_SHADER_SUN_LIGHT_DIR, 0.6f, 0.48f, 0.64f);
           set_option(OPTION_REFLECTION, 0);
           saved_ao_samples = ground_ao_samples;
           ground_ao_samples = 0;
           GLint stencil_bits = 0;
           glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
           EXPECT_GE(stencil_bits, 8) << "the shadows count in an 8-bit stencil buffer";
           return false;
         }
         silhouette = floor_shade(world_shader.sun_light_dir, 100);
         world_shader.sharp_shadow = 0;
         return true;
       }},
      {"without sharp shadows the floor is even",
       [&](int f) {
         if (f < 1) return false;
         const float *sun = world_shader.sun_light_dir;
         const FloorShade even = floor_shade(sun, 100);
         const float cell = kFloorStep * kFloorStep;
         EXPECT_GT(silhouette.seen, 1000);
         // Two standing fighters, each about 2 units tall and half a unit wide, the
         // sun 40 degrees up: one to two square units of shadow each, most of it in
         // sight.
         const float area = static_cast<float>(silhouette.dark.size()) * cell;
         EXPECT_GT(area, 1.0f);
         EXPECT_LT(area, 6.0f);
         for (int fighter = 0; fighter < 2; fighter++) {
           EXPECT_GT(dark_near_shadows(silhouette, sun, 0.3f, fighter) * cell, 0.4f) << fighter;
         }
         // Nothing dark away from the bodies' shadow points: a silhouette, not a
         // smudge.
         const int dark = static_cast<int>(silhouette.dark.size());
         EXPECT_GT(dark_near_shadows(silhouette, sun, 0.45f, -1), dark * 9 / 10);
         EXPECT_EQ(even.dark.size(), 0u) << "no shadow when off";
         world_shader.sharp_shadow = 1;
         ground_ao_samples = saved_ao_samples;
         set_option(OPTION_REFLECTION, 1);
         set_background(WORLD_SHADER_SUN_LIGHT_DIR, -1.0f, 0.0f, 1.0f);
         return true;
       }},
      {"a stain and blood fluid show on the floor",
       [&](int f) {
         if (!shader) return true;
         if (f == 0) {
           const float at[3] = {1.5f, -1.0f, 0.0f}, vel[3] = {0, 0, -2}, red[3] = {0.9f, 0, 0};
           float rnd[16];
           render_get_random_values(rnd);
           render_add_floor_stain(at, vel, red, rnd, 0.3f);
           return false;
         }
         if (f < 3) return false;
         EXPECT_FALSE(shader->stains.cells.empty());
         const std::vector<unsigned char> stained = pixel_of(1.5f, -1.0f, 0.0f);
         EXPECT_GT(stained[0], stained[1] + 20) << "red-dominant floor";
         EXPECT_GT(difference(stained, floor_before), 30);
         return true;
       }},
      {"blood thrown from the head flies as fluid",
       [&](int f) {
         if (!shader) return true;
         if (f == 0) {
           const double at[3] = {head[0], head[1], head[2]}, up[3] = {0, 0, 1};
           for (int i = 0; i < 12; i++) spawn_blood_drop(0, 0, at, up, 2.0, 1.0);
           return false;
         }
         if (shader->fluid.count == 0) return false;
         EXPECT_EQ(shader->fluid_vertex_end, 6 * shader->fluid.count);
         return true;
       }},
      {"the far floor is fogged into the background",
       [&](int f) {
         if (f == 0) {
           set_background(WORLD_SHADER_FOG_DISTANCE, 6.0f, 0, 0);
           return false;
         }
         const float *bg = world_shader.background_color;
         // 40 units out along the view on the floor.
         float far_at[2] = {head[0], head[1]};
         if (render_view.eye && render_view.target) {
           const float dx = render_view.target[0] - render_view.eye[0];
           const float dy = render_view.target[1] - render_view.eye[1];
           const float l = std::sqrt(dx * dx + dy * dy);
           if (l > 0) {
             far_at[0] = render_view.eye[0] + 40.0f * dx / l;
             far_at[1] = render_view.eye[1] + 40.0f * dy / l;
           }
         }
         EXPECT_TRUE(in_window(far_at[0], far_at[1], 0.0f));
         const std::vector<unsigned char> far = pixel_of(far_at[0], far_at[1], 0.0f);
         int d = 0;
         for (int i = 0; i < 3 && i < static_cast<int>(far.size()); i++)
           d += std::abs(far[i] - static_cast<int>(bg[i] * 255.0f));
         EXPECT_LT(d, 40);
         chest_shader = chest_box();
         set_background(WORLD_SHADER_FOG_DISTANCE, 1000.0f, 0, 0);
         EXPECT_TRUE(dir_.write_file("custom/divir/item.dat", green_hair_item_dat()));
         return true;
       }},
      type_line("/lp gives fighter 0 the player's hair", "/lp 0 divir",
                [] { return hair_object(0) && hair_object(0)->mode() == HAIR_MODE_ACTIVE; }),
      {"the hair is drawn as tubes around fighter 0's head",
       [&](int f) {
         if (!shader) return true;
         if (f < 2) return false;
         EXPECT_EQ(hair_records(shader), 16);
         EXPECT_GE(shader->hair_extrusions, 16);
         hair_box = box_around(0, 48);
         set_option(OPTION_HAIR, 0);
         return true;
       }},
      {"without the hair no green shows there",
       [&](int f) {
         if (!shader) return true;
         if (f < 1) return false;
         EXPECT_EQ(hair_records(shader), 0);
         const std::vector<unsigned char> bare = box_around(0, 48);
         EXPECT_GT(green_pixels(hair_box), 48 * 48 / 8);
         EXPECT_EQ(green_pixels(bare), 0);
         set_option(OPTION_HAIR, 1);
         return true;
       }},
  };
  // The program's main makes the hair and object switch; the test runs the loop
  // without it.
  create_bool_funcs();
  run_script();
  destroy_bool_funcs();
  EXPECT_EQ(program_stderr_.find("Error: Maximum number"), std::string::npos);

  // The same fight on the ray-traced renderer: its body shapes are mirrors.
  restart_program(
      "width \"800\"\nheight \"600\"\nshaders \"1\"\nraytracing \"1\"\nreflection \"1\"\n"
      "autosave \"0\"\n");
  RenderShaderRaytrace *traced = nullptr;
  script = Script{};
  script.stages = {
      {"the ray-traced renderer runs the game",
       [&](int) {
         traced = dynamic_cast<RenderShaderRaytrace *>(active_renderer);
         EXPECT_NE(traced, nullptr);
         EXPECT_EQ(option_value(OPTION_RAYTRACING), 1);
         passes_world();
         return true;
       }},
      escape_to_game(),
      {"its fighters are mirrors over the fogged floor",
       [&](int f) {
         if (!traced) return true;
         if (f < 2) return false;
         EXPECT_GT(traced->objects.count, NUM_BODIES);
         int reflective = 0;
         for (int i = 0; i < traced->queues.body.count; i++)
           reflective += traced->queues.body.records[i].occluder_flag == 1;
         EXPECT_GT(reflective, NUM_BODIES);
         EXPECT_GT(traced->mirrored_records, NUM_BODIES);
         EXPECT_GT(traced->overlay_records, NUM_BODIES);
         const std::vector<unsigned char> chest = chest_box();
         EXPECT_GT(difference(chest, chest_shader), 24 * 24 * 3 * 5) << "unlike the lit frame";
         return true;
       }},
      // A mod's fighters, not a script's: what a script changes is drawn at its own
      // expense and stopped long before, while the bound holds whoever made the work.
      {"a mod's joints of radius 5 fill the view with mirrors: the frames go on, traced "
       "within their allowances",
       [&](int f) {
         if (!traced) return true;
         if (f == 0) {
           std::ofstream mod("data/mod/kelm_large_joints.kmm");
           for (int p = 0; p < 2; p++) {
             mod << "player " << p << "\n";
             for (int j = 0; j < NUM_JOINTS; j++) mod << "   joint " << joint_definition_table[j].name << "\n      radius 5\n";
           }
           mod.close();
           console_run_command("lm kelm_large_joints.kmm");
           return false;
         }
         if (f < 3) return false;
         const double window = 800.0 * 600.0;
         EXPECT_GT(traced->traced.refused, 0);
         EXPECT_GT(traced->reflected.refused, 0);
         EXPECT_LE(traced->traced.used, RAYTRACE_TRACED_WINDOWS * window);
         EXPECT_LE(traced->reflected.used, RAYTRACE_REFLECTED_WINDOWS * window);
         EXPECT_GT(traced->traced_batches, 0);
         return true;
       }},
  };
  run_script();
}

}  // namespace

namespace {

// The renderers by their options: the fixed-function renderer, the shader renderer
// and the ray tracer.
struct RendererRow {
  const char *name;
  const char *shaders;
  const char *raytracing;
};
const RendererRow RENDERER_ROWS[] = {{"fixed-function", "0", "0"}, {"shader", "1", "0"}, {"ray tracer", "1", "1"}};

void PrintTo(const RendererRow &row, std::ostream *out) { *out << row.name; }

class CreditsMainLoopTest : public MainLoopTest, public ::testing::WithParamInterface<RendererRow> {};

// A rectangle of a screenshot, RGB, row by row from the top (empty when it does not
// fit in the picture).
std::vector<unsigned char> screenshot_rect(const std::string &path, int x, int y, int w, int h) {
  SDL_Surface *loaded = SDL_LoadBMP(path.c_str());
  if (!loaded) return {};
  SDL_Surface *shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  if (!shot) return {};
  std::vector<unsigned char> rect;
  if (x >= 0 && y >= 0 && x + w <= shot->w && y + h <= shot->h) {
    for (int j = y; j < y + h; j++) {
      const unsigned char *row = static_cast<unsigned char *>(shot->pixels) + j * shot->pitch + x * 3;
      rect.insert(rect.end(), row, row + w * 3);
    }
  }
  SDL_FreeSurface(shot);
  return rect;
}

int pixels_changed(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
  int changed = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    int d = 0;
    for (size_t c = 0; c < 3; c++) d = std::max(d, std::abs(a[i + c] - b[i + c]));
    changed += d > 24 ? 1 : 0;
  }
  return changed;
}

}  // namespace

// The credits on frames slowed to one a second (two display passes of half a
// second; the ray tracer draws two a second on a real machine): within their first
// 24 frames the logo has risen into the window and moves with the scroll, and the
// title is drawn over the scene in the picture the player sees (a screenshot, taken
// after the GUI). Counted in frames, their pace left both below the window for over
// a hundred frames.
TEST_P(CreditsMainLoopTest, TheLogoAndTheTitleShowWithinTheFirstSlowFrames) {
  const RendererRow row = GetParam();
  constexpr int W = 640;
  constexpr int H = 480;
  constexpr int FIRST_FRAMES = 24;
  constexpr int LOGO_X = W / 2 - 40;
  start_program(std::string("width \"640\"\nheight \"480\"\nshaders \"") + row.shaders + "\"\nraytracing \"" +
                row.raytracing + "\"\nautosave \"0\"\n");
  std::vector<unsigned char> logo_before;
  int logo_y_before = 0;
  int credits_frame = 0;
  gcn::Rectangle title;
  std::vector<unsigned char> title_under_gui;
  // The same rows left of the title, where the GUI draws nothing.
  std::vector<unsigned char> beside_under_gui;
  script.stages = {
      escape_to_game(),
      escape_to("Escape opens the main menu", SCREEN_MAIN_MENU),
      check("the renderer and slow frames",
            [&] {
              const bool shader = dynamic_cast<RenderShader *>(active_renderer) != nullptr;
              const bool traced = dynamic_cast<RenderShaderRaytrace *>(active_renderer) != nullptr;
              EXPECT_EQ(shader, row.shaders[0] == '1');
              EXPECT_EQ(traced, row.raytracing[0] == '1');
              game_clock_step_ms = 500;
            }),
      click_button("Credits", SCREEN_MAIN_MENU, 5, SCREEN_CREDITS),
      {"the logo in the window",
       [&](int f) {
         credits_frame = f;
         logo_y_before = static_cast<int>(credits_scroll()) - 100;
         if (logo_y_before > H - 60) return false;
         logo_before = read_rect(LOGO_X, logo_y_before, 60, 40);
         return true;
       }},
      {"the title's top rows in the window, a screenshot asked for",
       [&](int f) {
         const gcn::TextBox &block = gui_manager()->windowAs<Credits>(SCREEN_CREDITS)->block(0);
         credits_frame++;
         if (block.getY() > H - 30 || f == 0) return false;
         title = gcn::Rectangle(block.getX(), block.getY(), block.getWidth(), H - block.getY());
         title_under_gui = read_rect(title.x, title.y, title.width, title.height);
         beside_under_gui = read_rect(0, title.y, title.x, title.height);
         save_screenshot();
         return true;
       }},
      check("the logo rose with the scroll, the title is in the picture",
            [&] {
              EXPECT_LE(credits_frame, FIRST_FRAMES);
              const int y = static_cast<int>(credits_scroll()) - 100;
              EXPECT_LT(y, logo_y_before - 40) << "the logo moved past its own place";
              const double followed = mean_difference(logo_before, read_rect(LOGO_X, y, 60, 40));
              const double stayed = mean_difference(logo_before, read_rect(LOGO_X, logo_y_before, 60, 40));
              EXPECT_LT(followed, stayed) << "the logo is not where the scroll put it";
              std::string shot;
              for (const auto &e : std::filesystem::directory_iterator("screenshots")) shot = e.path().string();
              ASSERT_FALSE(shot.empty());
              const std::vector<unsigned char> seen = screenshot_rect(shot, title.x, title.y, title.width, title.height);
              ASSERT_EQ(seen.size(), title_under_gui.size());
              EXPECT_GT(pixels_changed(seen, title_under_gui), title.width * title.height / 20)
                  << "the title is not drawn over the scene";
              const std::vector<unsigned char> beside = screenshot_rect(shot, 0, title.y, title.x, title.height);
              EXPECT_LT(pixels_changed(beside, beside_under_gui), title.x * title.height / 100)
                  << "the picture changed after the scene where the GUI draws nothing";
            }),
  };
  run_script();
}

INSTANTIATE_TEST_SUITE_P(EachRenderer, CreditsMainLoopTest, ::testing::ValuesIn(RENDERER_ROWS),
                         [](const ::testing::TestParamInfo<RendererRow> &info) {
                           return std::string(info.param.raytracing[0] == '1' ? "RayTracer"
                                              : info.param.shaders[0] == '1' ? "Shader"
                                                                               : "FixedFunction");
                         });
