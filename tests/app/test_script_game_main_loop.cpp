// A script driving the real game under Xvfb: typed into the chat strip as
// "/ls driver.lua", its enter_freeze hook steps three turns with step_game, its
// camera hook places the camera itself, and its draw2d hook marks fighter 0's head
// with a red quad at get_body_screen_pos (taken in draw3d, under the scene's
// projection), read back there from the frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "main_loop_script.h"
#include "scene/camera.h"
#include "scene/screens.h"
#include "script/script.h"
#include "sim/game_state.h"

extern "C" {
#include <lua.h>
}

namespace {

constexpr const char *kDriver = R"lua(
turns = 0
set_event_hook("enter_freeze", function()
  turns = turns + 1
  if turns <= 3 then
    last_frame = get_world_state().match_frame
    step_game()
  end
end)
set_event_hook("camera", function()
  set_camera_lookat(0.5, 0, 1.2)
  set_camera_pos(0.5, -5, 2.2)
  camera_frames = (camera_frames or 0) + 1
  return 1
end)
set_event_hook("draw3d", function()
  head_x, head_y = get_body_screen_pos(0, 0)
end)
set_event_hook("draw2d", function()
  set_color(1, 0, 0, 1)
  draw_quad(head_x - 6, head_y - 6, 12, 12)
  frames2d = (frames2d or 0) + 1
end)
step_game()
)lua";

class ScriptGameMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

// Types a chat line and sends it with Return: the strip opens, takes the text a
// frame later, and sends it on the next Return.
Stage type_line(const char *name, const char *line) {
  return {name, [line](int f) {
            if (f == 0) push_key(SDLK_RETURN);
            if (f == 2) push_text(line);
            if (f == 4) push_key(SDLK_RETURN);
            return f >= 5 && current_screen() == SCREEN_GAME;
          }};
}

TEST_F(ScriptGameMainLoopTest, AScriptLoadedWithLsStepsTurnsMovesTheCameraAndDraws) {
  mkdir("data", 0755);
  mkdir("data/script", 0755);
  std::ofstream("data/script/driver.lua") << kDriver;
  int frame_at_load = 0;
  script.stages = {
      escape_to_game(),
      {"the game is frozen at its first turn",
       [&](int) {
         frame_at_load = get_game_state()->match_frame;
         return true;
       }},
      type_line("/ls driver.lua typed into the chat strip", "/ls driver.lua"),
      {"the hooks step three turns: each freeze commits the next",
       [&](int) { return lua_number("turns") >= 4; }},
      {"the camera is the script's, the head marked in red",
       [&](int) {
         EXPECT_GT(get_game_state()->match_frame, frame_at_load);
         EXPECT_GT(lua_number("last_frame"), frame_at_load);
         EXPECT_GT(lua_number("camera_frames"), 0);
         const float *eye = camera_position();
         EXPECT_FLOAT_EQ(eye[0], 0.5f);
         EXPECT_FLOAT_EQ(eye[1], -5.0f);
         EXPECT_FLOAT_EQ(camera_target()[2], 1.2f);
         if (lua_number("frames2d") < 1) return false;
         const int x = static_cast<int>(std::lround(lua_number("head_x")));
         const int y = static_cast<int>(std::lround(lua_number("head_y")));
         EXPECT_GT(x, 10);
         EXPECT_LT(x, 790);
         EXPECT_GT(y, 10);
         EXPECT_LT(y, 590);
         const std::vector<unsigned char> p = read_rect(x, y, 1, 1);
         EXPECT_EQ(p[0], 255);
         EXPECT_EQ(p[1], 0);
         EXPECT_EQ(p[2], 0);
         return true;
       }},
  };
  run_script();
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
}

}  // namespace
