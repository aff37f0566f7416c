// The GUI inside the real main loop under Xvfb: the manager the program keeps,
// rebuilt for a new video mode, and hideDisplay's message for an id without a
// window, reached the way the replay loader reaches it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/container.hpp>

#include <string>

#include "app/sdl_app.h"
#include "gui/gui_manager.h"
#include "main_loop_script.h"
#include "options/options.h"
#include "sim/match/match_hooks.h"

namespace {

class GuiMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"800\"\nheight \"600\"\nshaders \"0\"\nautosave \"0\"\n");
  }
};

TEST_F(GuiMainLoopTest, HidingADisplayWithoutAWindowSaysSoAndANewModeGetsANewGui) {
  GuiManager *first = nullptr;
  script.stages = {
      {"the program keeps one GUI sized for its window",
       [&](int) {
         first = get_gui_manager();
         EXPECT_NE(first, nullptr);
         EXPECT_EQ(first->getTop()->getWidth(), 800);
         EXPECT_EQ(first->getTop()->getHeight(), 600);
         match_hooks.hide_display(13);
         return true;
       }},
      {"a new video mode rebuilds it for the new size",
       [&](int f) {
         if (f == 0) {
           request_video_mode(640, 480);
           return false;
         }
         GuiManager *now = get_gui_manager();
         EXPECT_NE(now, nullptr);
         return now && now->getTop()->getWidth() == 640 && now->getTop()->getHeight() == 480;
       }},
  };
  run_script();
  EXPECT_NE(program_stderr_.find("no such display 13\n"), std::string::npos) << program_stderr_;
}

}  // namespace
