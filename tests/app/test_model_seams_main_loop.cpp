// A model worn textured is drawn as painted across the seams of its texture, in the
// shader renderer and the ray tracer, through the real main loop under Xvfb: a
// sheet of two islands before each offline fighter's chest, its texture plain green
// only in the atlas between the islands. Welded by position and normal alone, the
// corners of the seam the islands share took one island's coordinates, and the
// other island's triangles beside it stretched across the green: 5 551 green
// pixels in each renderer at 800 x 600, 1 384 in the test's window (none in the
// fixed-function renderer, which draws every corner as the file gives it); since,
// none. The same sheet put on by a typed
// /obj, plain and then textured again, and both sheets put on again by a new
// renderer after a new video mode, are built again for how they are worn.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cosmetics/bool_func.h"
#include "main_loop_script.h"
#include "render/fighter_textures.h"
#include "render/render.h"
#include "render/texture.h"
#include "render/window_state.h"
#include "sim/records.h"
#include "support/player_folders.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_model_seams_main_loop {

namespace {

// The atlas across u: the left island's picture blue, the right island's red, and
// plain green only between them, away from both (so that no filtering of an island's
// own texels reaches it).
constexpr double LEFT_ISLAND[2] = {0.05, 0.2};
constexpr double RIGHT_ISLAND[2] = {0.8, 0.95};
constexpr double GREEN_FROM = 0.3, GREEN_TO = 0.7;

// A 64 x 64 TGA of the atlas: each column by its u.
std::string atlas_tga() {
  constexpr int side = 64;
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = b[14] = static_cast<char>(side);
  b[16] = 32;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      const double u = (x + 0.5) / side;
      const bool green = u > GREEN_FROM && u < GREEN_TO;
      const bool left = u < 0.5;
      // Blue, green, red, alpha.
      const char pixel[4] = {static_cast<char>(!green && left ? 255 : 0), static_cast<char>(green ? 255 : 0),
                             static_cast<char>(!green && !left ? 255 : 0), static_cast<char>(255)};
      b.append(pixel, 4);
    }
  }
  return b;
}

// A sheet of 1.2 m by 1.2 m, columns x rows squares, upright in the y-z plane `out`
// along x from its part and facing away from it, as a modelling tool exports it:
// each position once, the left half of the columns one island of the texture and
// the right half another, so that the middle column's corners have one position
// and normal and two texture coordinates.
std::string two_island_sheet(double out, int columns = 4, int rows = 4) {
  std::string v, vt, f;
  char line[160];
  for (int r = 0; r <= rows; r++)
    for (int c = 0; c <= columns; c++) {
      snprintf(line, sizeof line, "v %.3f %.6f %.6f\n", out, 1.2 * c / columns - 0.6, 1.2 * r / rows - 0.6);
      v += line;
    }
  // Texture coordinates by island, column and row: island 0 the columns 0 to half,
  // island 1 the columns half to the last.
  const int half = columns / 2;
  for (int island = 0; island < 2; island++) {
    const double *span = island == 0 ? LEFT_ISLAND : RIGHT_ISLAND;
    for (int r = 0; r <= rows; r++)
      for (int k = 0; k <= half; k++) {
        snprintf(line, sizeof line, "vt %.6f %.6f\n", span[0] + (span[1] - span[0]) * k / half,
                 0.05 + 0.9 * r / rows);
        vt += line;
      }
  }
  auto texcoord = [&](int island, int c, int r) {
    return 1 + island * (half + 1) * (rows + 1) + r * (half + 1) + (c - island * half);
  };
  auto position = [columns](int c, int r) { return 1 + r * (columns + 1) + c; };
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      const int island = c < half ? 0 : 1;
      int corners[4][2] = {{c, r}, {c + 1, r}, {c + 1, r + 1}, {c, r + 1}};
      // Counter-clockwise seen from out along x.
      if (out < 0) std::swap(corners[1], corners[3]);
      std::string face = "f";
      for (const auto &corner : corners) {
        snprintf(line, sizeof line, " %d/%d/1", position(corner[0], corner[1]), texcoord(island, corner[0], corner[1]));
        face += line;
      }
      f += face + "\n";
    }
  }
  return std::string("o sheet\n") + v + vt + (out < 0 ? "vn -1 0 0\n" : "vn 1 0 0\n") + "s off\n" + f;
}

// A small window: the sheets fill a third of it.
constexpr int WIDTH = 400, HEIGHT = 300;

// Pixels of the frame being drawn, in all: plainly green (the atlas between the
// islands), and of either island's colour.
struct Counted {
  int green = 0, blue = 0, red = 0;
};
Counted count_colours() {
  const std::vector<unsigned char> px = read_rect(0, 0, WIDTH, HEIGHT);
  Counted n;
  for (size_t i = 0; i + 2 < px.size(); i += 3) {
    const int r = px[i], g = px[i + 1], b = px[i + 2];
    n.green += g > 90 && g > 2 * r && g > 2 * b ? 1 : 0;
    n.blue += b > 90 && b > 2 * r && b > 2 * g ? 1 : 0;
    n.red += r > 90 && r > 2 * g && r > 2 * b ? 1 : 0;
  }
  return n;
}

// At most this many plainly green pixels: the islands' own edges, mipmapped, may
// blend a little toward the atlas between them (none do here); a seam stretched
// across it filled 1 230 to 1 384 in this window.
constexpr int MOST_GREEN = 100;
// At least this many of each island's colour: the sheets are drawn textured.
constexpr int LEAST_ISLAND = 2500;

// The offline fighters' folders, kelm and ziz (fighters 0 and 1), each with the
// sheet before the chest on the side the camera sees at a game's start (kelm's
// left, ziz's right), worn textured.
class ModelSeamsMainLoopTest : public MainLoopTest, public ::testing::WithParamInterface<const char *> {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    for (const auto &[name, out] : {std::pair{"kelm", 0.4}, std::pair{"ziz", -0.4}}) {
      const std::string folder = std::string("custom/") + name + "/";
      ASSERT_TRUE(dir_.write_file(folder + "CHEST.obj", two_island_sheet(out)));
      ASSERT_TRUE(dir_.write_file(folder + "chest_obj.tga", atlas_tga()));
      // The chest's model: white, opaque, textured, as it is, the chest drawn too.
      ASSERT_TRUE(dir_.write_file(folder + "item.dat", "OBJ2 0; 1 1 255 1 0 0 1\n"));
    }
    create_bool_funcs();
    start_program("width \"" + std::to_string(WIDTH) + "\"\nheight \"" + std::to_string(HEIGHT) +
                  "\"\nautosave \"0\"\n" + GetParam());
  }
  void TearDown() override {
    MainLoopTest::TearDown();
    destroy_bool_funcs();
  }
};

bool chest_texture_loaded(int fighter) {
  const Texture *texture = active_renderer->object_textures[fighter][BODY_CHEST];
  return texture && texture->loaded;
}

// A frame's colours, checked: at most MOST_GREEN plainly green, the islands drawn.
Stage drawn_as_painted(const char *name) {
  return check(name, [] {
    const Counted n = count_colours();
    EXPECT_LE(n.green, MOST_GREEN);
    EXPECT_GE(n.blue, LEAST_ISLAND);
    EXPECT_GE(n.red, LEAST_ISLAND);
  });
}

}  // namespace

TEST_P(ModelSeamsMainLoopTest, ATexturedModelIsDrawnAsPaintedAcrossItsSeams) {
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"both sheets on, textured",
       [](int f) { return f >= 3 && !folders_pending() && models_on() == 2 && chest_texture_loaded(0) &&
                          chest_texture_loaded(1); }},
      drawn_as_painted("the folders' sheets drawn as painted"),
      type_line("kelm's sheet put on plain by /obj", "/obj load custom/kelm/CHEST.obj 0 2 1 255 0",
                [] { return !chest_texture_loaded(0) && !folders_pending(); }),
      check("its mesh built for it plain", [] {
        const ObjModelSlot &slot = get_player(0)->customs.models[BODY_CHEST];
        EXPECT_FALSE(slot.textured);
        EXPECT_TRUE(active_renderer->custom_mesh_built_for(0, BODY_CHEST, slot));
      }),
      type_line("and textured again", "/obj load custom/kelm/CHEST.obj 0 2 1 255 1",
                [] { return chest_texture_loaded(0) && !folders_pending(); }),
      {"drawn", [](int f) { return f >= 2; }},
      drawn_as_painted("kelm's sheet drawn as painted again"),
      // A new renderer: kelm's folder read again (the /obj forgot the folder kept),
      // ziz's kept model put on again, each mesh built anew for how it is worn.
      act_until("a new video mode, the sheets on again", [] { request_video_mode(WIDTH, HEIGHT); },
                [] {
                  return !get_pending_video_mode()->flag && !folders_pending() && models_on() == 2 &&
                         chest_texture_loaded(0) && chest_texture_loaded(1);
                }),
      {"drawn", [](int f) { return f >= 2; }},
      drawn_as_painted("both sheets drawn as painted by the new renderer"),
  };
  run_script();
  EXPECT_TRUE(script.finished);
}

INSTANTIATE_TEST_SUITE_P(ShadedRenderers, ModelSeamsMainLoopTest,
                         ::testing::Values("shaders \"1\"\n", "shaders \"1\"\nraytracing \"1\"\n"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.index == 0 ? "Shader" : "RayTracer");
                         });

}  // namespace test_model_seams_main_loop
