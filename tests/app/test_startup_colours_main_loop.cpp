// The start-up world-shader preset writes the text and chat colours of colour_table
// rows 77..94 before the first frame; the HUD draws a whisper line in the preset's
// msg_whisper colour (0.1, 0.1, 0.5), which the built-in row (black) does not have.
// Read back from the frame the HUD drew into, in the real main loop under Xvfb.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "script/chat/chat.h"
#include "main_loop_script.h"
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

}  // namespace
