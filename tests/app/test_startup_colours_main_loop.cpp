// The start-up world-shader preset writes the text and chat colours of colour_table
// rows 77..94 before the first frame; the HUD draws a whisper line in the preset's
// msg_whisper colour (0.1, 0.1, 0.5), which the built-in row (black) does not have.
// Read back from the frame the HUD drew into, in the real main loop under Xvfb.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "script/chat/chat.h"
#include "main_loop_script.h"
#include "options/options.h"
#include "sim/game_state.h"
#include "world_shader/world_shader.h"
#include "sim/colour.h"
#include "sim/message_types.h"

namespace {

// Pixels of the frame in the whisper colour's hue: red and green alike, blue well
// above them. The chat text is drawn at alpha 0.9 over the scene, so on the white
// background (0.1, 0.1, 0.5) shows as about (48, 48, 140); the built-in black row
// would give greys.
int whisper_blue_pixels() {
  const std::vector<unsigned char> px = read_rect(0, 0, 1280, 720);
  int n = 0;
  for (size_t i = 0; i + 2 < px.size(); i += 3)
    n += std::abs(px[i] - px[i + 1]) <= 3 && px[i + 2] >= px[i] + 80;
  return n;
}

class StartupColoursMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
  }
};

TEST_F(StartupColoursMainLoopTest, ThePresetsWhisperColourShowsInTheHudText) {
  int before = -1;
  script.stages = {
      escape_to_game(),
      {"the preset wrote the row before the first frame; no whisper colour on screen yet",
       [&](int) {
         for (int i = 0; i < 3; i++)
           EXPECT_EQ(colour_table[86].rgba[i], gui_colour_defaults[86 - 77][i]) << i;
         before = whisper_blue_pixels();
         chat_print("kelmko whispers: ziz moves first", MSGTYPE_WHISPER);
         return true;
       }},
      {"the whisper line is drawn in the preset's colour",
       [&](int) { return whisper_blue_pixels() > before + 50; }},
  };
  run_script();
  EXPECT_TRUE(script.finished);
}

// The start-up preset's sky on the shader renderer at 1280 x 720, over a new match
// in planning: the top rows show the sky dome, the background colour the preset
// gives (its sky texture holds half of it, the dome doubles it), and each column
// runs from it down over the horizon into the fogged floor without a hard edge. The
// dome showed half the background instead, a flat grey band over the top 105 rows
// with a step of half the scale at its lower edge.
class ShaderSkyMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"1\"\nautosave \"0\"\n");
  }
};

TEST_F(ShaderSkyMainLoopTest, TheSkyIsTheBackgroundAndMeetsTheFloorWithoutAnEdge) {
  constexpr int kRows = 320;          // the sky, the horizon and the far floor
  constexpr int kColumns[] = {200, 1080};  // beside the fighters and the scores
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"a few frames", [](int f) { return f >= 3; }},
      check("the top rows read back", [&] {
        ASSERT_EQ(option_value(OPTION_SHADERS), 1) << "the shader renderer draws";
        ASSERT_EQ(world_shader.sky_on, 1);
        ASSERT_EQ(world_shader.sky_blend_power, 0.0f);
        int want[3];
        for (int i = 0; i < 3; i++) {
          want[i] = std::min(255, 2 * static_cast<int>(0.5f * world_shader.background_color[i] * 255.0f));
        }
        const std::vector<unsigned char> px = read_rect(0, 0, 1280, kRows);
        auto at = [&](int x, int y, int c) {
          return static_cast<int>(px[(static_cast<size_t>(y) * 1280 + x) * 3 + c]);
        };
        for (int x : kColumns) {
          for (int y = 0; y < 60; y++) {
            for (int c = 0; c < 3; c++) EXPECT_NEAR(at(x, y, c), want[c], 4) << x << "," << y;
          }
          int step = 0;
          int step_at = 0;
          for (int y = 1; y < kRows; y++) {
            for (int c = 0; c < 3; c++) {
              const int d = std::abs(at(x, y, c) - at(x, y - 1, c));
              if (d > step) {
                step = d;
                step_at = y;
              }
            }
          }
          EXPECT_LE(step, 8) << "column " << x << ": a step between rows " << step_at - 1 << " and " << step_at;
        }
      }),
  };
  run_script();
}

}  // namespace
