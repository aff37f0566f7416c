// Scripts drawing in the real main loop at 1280 x 720 under Xvfb: the program's own
// host (which ran the game directory's startup.lua when it was made) loads a script
// whose draw3d and draw2d hooks draw a sphere among the fighters and a coloured and
// a textured quad over the HUD; and the fight school's first lesson, started by
// clicking through the menus, runs data/script/tutorial/tutorial6.lua, whose quad
// shows. The pixels are read back from the frame the hooks drew into.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main_loop_script.h"
#include "script/lua_draw_env.h"
#include "script/script.h"

extern "C" {
#include <lua.h>
}

namespace {

using Rgb = std::array<int, 3>;

// The pixel at window point (x, y), y down.
Rgb pixel(int x, int y) {
  const std::vector<unsigned char> p = read_rect(x, y, 1, 1);
  return {p[0], p[1], p[2]};
}

bool near(const Rgb &a, const Rgb &b, int tolerance = 8) {
  for (size_t i = 0; i < 3; i++)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

// A global of the program's host as a number (0 when it is not one); *type gets
// its Lua type.
double lua_global(const char *name, int *type = nullptr) {
  lua_State *L = get_lua_host()->state;
  lua_getglobal(L, name);
  const double value = lua_tonumber(L, -1);
  if (type) *type = lua_type(L, -1);
  lua_pop(L, 1);
  return value;
}
double lua_number(const char *name) { return lua_global(name); }
bool lua_function_defined(const char *name) {
  int type = LUA_TNONE;
  lua_global(name, &type);
  return type == LUA_TFUNCTION;
}

void set_lua_boolean(const char *name, bool value) {
  lua_State *L = get_lua_host()->state;
  lua_pushboolean(L, value ? 1 : 0);
  lua_setglobal(L, name);
}

void write_script(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

class ScriptDrawMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
  }
};

// The sphere stands in front of the fighters, on the camera's side of the ring; its
// centre's window point is taken in the same draw3d call. `shown` false keeps the
// hooks running (and the point measured) without drawing.
constexpr const char *kDrawScript = R"lua(
shown = true
texture = load_texture("kelm.tga")
set_event_hook("draw3d", function()
  sphere_x, sphere_y = get_screen_pos(0, -2, 1)
  if shown then
    set_color(1, 0, 0, 1)
    draw_sphere(0, -2, 1, 0.4)
  end
  frames3d = (frames3d or 0) + 1
end)
set_event_hook("draw2d", function()
  if shown then
    set_color(1, 0, 1, 1)
    draw_quad(100, 150, 60, 40)
    set_color(1, 1, 1, 1)
    draw_quad(300, 150, 64, 64, texture)
  end
  frames2d = (frames2d or 0) + 1
end)
)lua";

TEST_F(ScriptDrawMainLoopTest, DrawHooksDrawASphereAndQuadsInTheSceneFrame) {
  lua_draw_test::write_tga("data/script/kelm.tga", 2, 2,
                           {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff});
  write_script("data/script/draw.lua", kDrawScript);
  int frames = 0;
  script.stages = {
      escape_to_game(),
      {"the program's host ran the game directory's startup.lua; a script sets its hooks",
       [&](int) {
         EXPECT_TRUE(lua_function_defined("remove_hooks"));
         EXPECT_TRUE(lua_function_defined("add_hook"));
         EXPECT_EQ(lua_load_script(get_lua_host(), "draw.lua"), 0);
         EXPECT_EQ(lua_number("texture"), 0);
         return true;
       }},
      {"the hooks drew in this frame: the sphere at its point, the quads at theirs",
       [&](int) {
         frames = static_cast<int>(lua_number("frames2d"));
         if (frames == 0) return false;
         EXPECT_EQ(lua_number("frames3d"), frames) << "both hooks fire once a drawn frame";
         const int x = static_cast<int>(lua_number("sphere_x"));
         const int y = static_cast<int>(lua_number("sphere_y"));
         EXPECT_GT(x, 100);
         EXPECT_LT(x, 1180);
         EXPECT_GT(y, 100);
         EXPECT_LT(y, 620);
         const Rgb sphere = pixel(x, y);
         EXPECT_GT(sphere[0], 2 * sphere[1] + 20) << "red: " << sphere[0] << " " << sphere[1];
         EXPECT_GT(sphere[0], 2 * sphere[2] + 20);
         EXPECT_EQ(pixel(101, 151), (Rgb{255, 0, 255}));
         EXPECT_EQ(pixel(158, 188), (Rgb{255, 0, 255}));
         // The image upright: red, green over blue, yellow.
         EXPECT_TRUE(near(pixel(316, 166), {255, 0, 0}));
         EXPECT_TRUE(near(pixel(348, 166), {0, 255, 0}));
         EXPECT_TRUE(near(pixel(316, 198), {0, 0, 255}));
         EXPECT_TRUE(near(pixel(348, 198), {255, 255, 0}));
         set_lua_boolean("shown", false);
         return true;
       }},
      {"with the drawing off the same points show the scene",
       [&](int) {
         if (lua_number("frames2d") == frames) return false;
         const Rgb sphere = pixel(static_cast<int>(lua_number("sphere_x")),
                                  static_cast<int>(lua_number("sphere_y")));
         EXPECT_FALSE(sphere[0] > 2 * sphere[1] + 20 && sphere[0] > 2 * sphere[2] + 20)
             << sphere[0] << " " << sphere[1] << " " << sphere[2];
         EXPECT_NE(pixel(101, 151), (Rgb{255, 0, 255}));
         EXPECT_FALSE(near(pixel(316, 166), {255, 0, 0}));
         return true;
       }},
  };
  run_script();
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
}

// The lesson's script as a tutorial would start: its own draw2d hook.
constexpr const char *kTutorialScript = R"lua(
set_event_hook("draw2d", function()
  set_color(0, 1, 1, 1)
  draw_quad(200, 300, 80, 50)
  lesson_frames = (lesson_frames or 0) + 1
end)
)lua";

TEST_F(ScriptDrawMainLoopTest, TheFirstLessonFromTheMenusDrawsItsQuad) {
  write_script("data/script/tutorial/tutorial6.lua", kTutorialScript);
  script.stages = {
      escape_to_game(),
      {"no lesson yet: nothing cyan where its quad goes",
       [&](int) {
         EXPECT_NE(pixel(240, 325), (Rgb{0, 255, 255}));
         return true;
       }},
      escape_to("Escape in the game opens the main menu", 16),
      click_button("Fight School opens the school menu", 16, 2, 21),
      click_button_until("Kelmorad Tutorial starts the lesson's script", 21, 0,
                         [] { return lua_number("lesson_frames") > 0; }),
      {"its quad is in the frame",
       [&](int) {
         EXPECT_EQ(pixel(201, 301), (Rgb{0, 255, 255}));
         EXPECT_EQ(pixel(278, 348), (Rgb{0, 255, 255}));
         EXPECT_EQ(pixel(240, 325), (Rgb{0, 255, 255}));
         return true;
       }},
  };
  run_script();
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
}

}  // namespace
