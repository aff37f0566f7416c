// The game on the shader renderer, through the real main loop under Xvfb: the
// renderer chosen at start-up is RenderShader, its capability line is stored once,
// the fighters show where they stand (pixels read back, then again with fighter 0
// moved away), Ctrl+F7 records an animation of the frames drawn, and the console's
// /povshot and /clearblood reach the exporter and the stain atlas.
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/chat.h"
#include "app/chat_lines.h"
#include "app/main_loop_script.h"
#include "app/sdl_app.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/shader/shader.h"
#include "script/console/chat_routing.h"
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

// The window box of 24 x 24 pixels around fighter 0's chest, as drawn last.
std::vector<unsigned char> chest_box() {
  const dReal *p = dBodyGetPosition(players[0].body[2]);
  double at[3];
  render_project_to_screen(at, static_cast<float>(p[0]), static_cast<float>(p[1]),
                           static_cast<float>(p[2]));
  return read_rect(static_cast<int>(at[0]) - 12, static_cast<int>(at[1]) - 12, 24, 24);
}

void move_fighter(int fighter, double dx) {
  for (dBodyID b : players[fighter].body) {
    if (!b) continue;
    const dReal *p = dBodyGetPosition(b);
    dBodySetPosition(b, p[0] + dx, p[1], p[2]);
  }
}

class ShaderMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"800\"\nheight \"600\"\nshaders \"1\"\nraytracing \"0\"\nautosave \"0\"\n");
    mkdir("raytrace", 0755);
  }
};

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
  };
  run_script();

  const std::string animation = read_file("raytrace/animation.pov");
  EXPECT_EQ(animation.rfind("#include \"glossy.inc\"\n#switch (frame_number)\n#case (1)\n", 0), 0u);
  EXPECT_GE(count_of(animation, "#case ("), 3);
  EXPECT_EQ(count_of(animation, "#case ("), count_of(animation, "#break\n\n"));
  EXPECT_EQ(animation.substr(animation.size() - 5), "#end\n");
  EXPECT_EQ(count_of(animation, "Camera("), count_of(animation, "#case ("));
  const std::string scene = read_file("raytrace/kelm.pov");
  EXPECT_EQ(count_of(scene, "Blood ("), 256);
  EXPECT_EQ(count_of(scene, "Joint ("), 40);
  EXPECT_FALSE(std::ifstream("kelm.pov").good());
  const std::string stats = read_file("data/stats.dat");
  EXPECT_EQ(count_of(stats, ",SUCCESS\n"), 1) << stats;
  EXPECT_EQ(program_stderr_.find("Error: Maximum number"), std::string::npos);
}

}  // namespace
