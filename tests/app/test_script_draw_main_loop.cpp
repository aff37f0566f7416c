// Scripts drawing in the real main loop at 1280 x 720 under Xvfb: the program's own
// host (which ran the game directory's startup.lua when it was made) loads a script
// whose draw3d and draw2d hooks draw a sphere among the fighters and a coloured and
// a textured quad over the HUD; and the fight school's first lesson, started by
// clicking through the menus, runs data/script/tutorial/tutorial6.lua, whose quad
// shows. The pixels are read back from the frame the hooks drew into. Then every
// lesson the game ships, walked through with the keys and clicks its texts name at
// both window sizes: its box never over a fighter, and what its texts say the game
// does, the game does; and the challenge's turn line, readable above the fighters.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/sdl_app.h"
#include "render/text.h"
#include "geom_points.h"
#include "gui/screens.h"
#include "main_loop_script.h"
#include "options/options.h"
#include "render/facade.h"
#include "script/lua_draw_env.h"
#include "match/game_starts.h"
#include "match/replay_select.h"
#include "script/console/console.h"
#include "render/draw_count.h"
#include "render/fonts.h"
#include "render/glyph.h"
#include "render/render.h"
#include "script/lua/lua_budget.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/joint_choice.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "world_shader/world_shader.h"
#include "scene/camera.h"

extern "C" {
#include <lauxlib.h>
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

// What each drawing function counts into the frame's drawing (the budget's
// LUA_FRAME_DRAW_* figures), drawn by a hook in the real frame at 1280 x 720: the
// draw calls, the vertices and the window pixels, clipped to the window, weighted
// for textures and for 3D shapes (drawn in every pass of a renderer).
// The budget's clocks standing still while a test counts what hooks draw: only the
// drawing's count can stop a hook then, however slowly a busy machine draws (a disc
// of 255 rings takes a loaded machine's sanitised build past the frame's half
// second).
long long still_us() { return 0; }
struct StillBudgetClocks {
  StillBudgetClocks() { lua_set_budget_clocks(still_us, still_us, still_us); }
  ~StillBudgetClocks() { lua_set_budget_clocks(nullptr, nullptr, nullptr); }
};

struct DrawCost {
  const char *name;
  const char *hook;
  const char *body;   // the hook's drawing
  LuaDrawn expected;  // pixels -1: more than none and within the window's weight; -3: a
                      // line of length 500 and width 3, at least what the smoothed line
                      // covers, (500 + 1) x (3 + 1), and at most twice that
};

TEST_F(ScriptDrawMainLoopTest, EachDrawingFunctionCountsWhatItAsksOfTheDriver) {
  const StillBudgetClocks still;
  lua_draw_test::write_tga("data/script/kelm.tga", 64, 32, std::vector<uint32_t>(64 * 32, 0xff0000ff));
  constexpr long long kWindow = 1280 * 720;
  // The glyphs of 'kelm' in the small font: each its texture's size.
  static long long glyphs = 0;
  // The fixed-function renderer's passes over a shape's place, each the window.
  constexpr long long kShape = SHAPE_COVER_BASIC_DRAWS * kWindow;
  // clang-format off
  const DrawCost costs[] = {
      {"a quad",                      "draw2d", "draw_quad(100, 100, 200, 50)",                    {1, 4, 200 * 50}},
      {"a quad half off the window",  "draw2d", "draw_quad(-100, -50, 200, 100)",                  {1, 4, 100 * 50}},
      {"a quad off the window",       "draw2d", "draw_quad(2000, 100, 50, 50)",                    {1, 4, 0}},
      {"a quad of negative sides",    "draw2d", "draw_quad(300, 300, -100, -100)",                 {1, 4, 100 * 100}},
      {"the window's quad",           "draw2d", "draw_quad(0, 0, 1280, 720)",                      {1, 4, kWindow}},
      {"a quad past the window",      "draw2d", "draw_quad(-1e30, -1e30, 2e30, 2e30)",             {1, 4, kWindow}},
      {"a textured quad",             "draw2d", "draw_quad(0, 0, 64, 32, TEXTURE)",                {1, 4, RENDER_COUNT_TEXTURED_WEIGHT * 64 * 32}},
      {"two quads",                   "draw2d", "draw_quad(0, 0, 10, 10) draw_quad(0, 0, 10, 10)", {2, 8, 200}},
      {"a line",                      "draw2d", "draw_line(100, 100, 400, 500, 3)",                {1, 2, -3}},
      {"a disc",                      "draw2d", "draw_disk(200, 200, 0, 20, 16, 3, 0, 360, 0)",    {3, 2 * 17 * 3 + 2, 40 * 40}},
      {"a disc past its slices",      "draw2d", "draw_disk(200, 200, 0, 20, 1e6, 1e6, 0, 360, 0)", {255, 2 * 256 * 255 + 2, 40 * 40}},
      {"a text",                      "draw2d", "draw_text('kelm', 10, 10)",                       {4, 16, -2}},
      {"a sphere around the eye",     "draw3d", "draw_sphere(EYE.x, EYE.y, EYE.z, 1)",             {1, RENDER_COUNT_SHAPE_VERTICES, kShape}},
      {"a sphere behind the eye",     "draw3d", "draw_sphere(BEHIND.x, BEHIND.y, BEHIND.z, 1)",    {1, RENDER_COUNT_SHAPE_VERTICES, 0}},
      {"a box made huge by its table", "draw3d", "draw_box_m(0, 0, 1, 1, 1, 1, {r0 = 1e4, r5 = 1e4, r10 = 1e4})",
                                                                                                   {1, RENDER_COUNT_SHAPE_VERTICES, kShape}},
      {"a sphere among the fighters", "draw3d", "draw_sphere(0, -2, 1, 0.4)",                      {1, RENDER_COUNT_SHAPE_VERTICES, -1}},
      {"the figure",                  "draw3d", "draw_kelm(100, 100, 100)",                        {41, 41 * RENDER_COUNT_SHAPE_VERTICES, -1}},
  };
  // clang-format on
  write_script("data/script/cost.lua", "TEXTURE = load_texture('kelm.tga')\n");
  std::vector<std::string> scripts;
  scripts.reserve(std::size(costs));
  script.stages = {escape_to_game(),
                   check("the texture loads", [] {
                     ASSERT_EQ(lua_load_script(get_lua_host(), "cost.lua"), 0);
                     ASSERT_EQ(lua_number("TEXTURE"), 0);
                     glyphs = 0;
                     for (char c : std::string("kelm")) {
                       const Glyph *g = get_glyph(FONT_SMALL, c);
                       glyphs += static_cast<long long>(g->tex_width) * g->tex_height;
                     }
                   })};
  for (const DrawCost &c : costs) {
    const DrawCost *row = &c;
    // The hook looks at the camera first: the eye, and a point behind it.
    scripts.push_back(std::string("set_event_hook('") + c.hook +
                      "', function()\n"
                      "  local camera = get_camera_info()\n"
                      "  local e, t = camera.pos, camera.lookat\n"
                      "  EYE, BEHIND = e, {x = 2 * e.x - t.x, y = 2 * e.y - t.y, z = 2 * e.z - t.z}\n"
                      "  " + c.body + "\n"
                      "  DREW = (DREW or 0) + 1\n"
                      "end)\n"
                      "DREW = 0\n");
    const std::string *text = &scripts.back();
    script.stages.push_back({c.name, [row, text](int f) {
                               if (f == 0) {
                                 write_script("data/script/row.lua", *text);
                                 EXPECT_EQ(lua_load_script(get_lua_host(), "row.lua"), 0);
                                 return false;
                               }
                               if (lua_number("DREW") < 1) return false;
                               const LuaDrawn &drawn = get_lua_host()->budget.drawn;
                               EXPECT_EQ(drawn.calls, row->expected.calls) << row->name;
                               EXPECT_EQ(drawn.vertices, row->expected.vertices) << row->name;
                               if (row->expected.pixels == -2) {
                                 EXPECT_EQ(drawn.pixels, RENDER_COUNT_TEXTURED_WEIGHT * glyphs) << row->name;
                               } else if (row->expected.pixels == -3) {
                                 EXPECT_GE(drawn.pixels, 501 * 4) << row->name;
                                 EXPECT_LE(drawn.pixels, 2 * 501 * 4) << row->name;
                               } else if (row->expected.pixels == -1) {
                                 EXPECT_GT(drawn.pixels, 0) << row->name;
                                 EXPECT_LT(drawn.pixels, row->expected.calls * kShape) << row->name;
                               } else {
                                 EXPECT_EQ(drawn.pixels, row->expected.pixels) << row->name;
                               }
                               return true;
                             }});
  }
  run_script();
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
}

// The figure at its own size, drawn by a draw3d hook over a new match from the
// default camera, in the shader renderer with sharp shadows under a sun low behind
// the fighters: the shadow volumes reach past the eye, but each shape counts only
// what its passes can cover of the window, so the figure draws every frame, well
// inside the frame's figures. (Counted as the whole window in each pass, its 41
// shapes passed the frame's pixels and the hook was stopped.)
TEST_F(ScriptDrawMainLoopTest, TheFigureUnderALowSunWithSharpShadowsIsNotStopped) {
  const StillBudgetClocks still;
  restart_program("width \"1280\"\nheight \"720\"\nshaders \"1\"\nautosave \"0\"\n");
  static LuaDrawn most;
  most = LuaDrawn{};
  static double frames_at_start = 0;
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      check("a low sun and the hook", [] {
        ASSERT_EQ(option_value(OPTION_SHADERS), 1) << "the shader renderer draws";
        world_shader.sharp_shadow = 1;
        // 5 degrees over the horizon, from the side the default camera looks from.
        const float *eye = camera_position(), *target = camera_target();
        const double dx = eye[0] - target[0], dy = eye[1] - target[1];
        const double d = std::hypot(dx, dy);
        ASSERT_GT(d, 0.5);
        const double up = std::sin(5.0 * M_PI / 180.0), level = std::cos(5.0 * M_PI / 180.0);
        world_shader.sun_light_dir[0] = static_cast<float>(-dx / d * level);
        world_shader.sun_light_dir[1] = static_cast<float>(-dy / d * level);
        world_shader.sun_light_dir[2] = static_cast<float>(up);
        write_script("data/script/figure.lua",
                     "DREW = 0\n"
                     "set_event_hook('draw3d', function() draw_kelm(1, 1, 1) DREW = DREW + 1 end)\n");
        ASSERT_EQ(lua_load_script(get_lua_host(), "figure.lua"), 0);
        frames_at_start = lua_number("DREW");
      }),
      {"the figure draws frame after frame",
       [](int) {
         if (get_lua_host()->budget.drawing_spent) {
           ADD_FAILURE() << "the figure's drawing was stopped";
           return true;
         }
         const LuaDrawn &drawn = get_lua_host()->budget.drawn;
         if (drawn.calls > 0) {
           most.calls = std::max(most.calls, drawn.calls);
           most.pixels = std::max(most.pixels, drawn.pixels);
         }
         return lua_number("DREW") >= frames_at_start + 5;
       }},
      check("never stopped, well inside the frame's figures", [] {
        EXPECT_FALSE(get_lua_host()->budget.drawing_spent);
        EXPECT_EQ(most.calls, 41) << "every joint and body of the figure";
        EXPECT_GT(most.pixels, 0);
        EXPECT_LT(most.pixels, LUA_FRAME_DRAW_PIXELS / 2);
      }),
  };
  run_script();
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
  EXPECT_EQ(program_stderr_.find("its drawing"), std::string::npos) << program_stderr_;
}

// What the game's own scripts draw in a frame at the largest window of the test's
// display (1920 x 1080): the shop's panel, each lesson's box and the challenge's
// line (2D drawing, which counts the same under either renderer), at most a tenth of
// each of the frame's figures.
TEST_F(ScriptDrawMainLoopTest, TheShippedScriptsDrawWellInsideTheFramesFigures) {
  const StillBudgetClocks still;
  restart_program("width \"1920\"\nheight \"1080\"\nshaders \"0\"\nautosave \"0\"\n");
  std::filesystem::copy(std::filesystem::path(KELMORAD_GAME_DIR) / "data/script", "data/script",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_directories("replay/system");
  std::filesystem::copy_file(std::filesystem::path(KELMORAD_GAME_DIR) / "replay/system/kelmshop.rpl",
                             "replay/system/kelmshop.rpl", std::filesystem::copy_options::overwrite_existing);
  static LuaDrawn most;
  most = LuaDrawn{};
  auto watched = [](const char *name, std::function<void()> start) {
    return Stage{name, [start](int f) {
                   if (f == 0) {
                     start();
                     return false;
                   }
                   const LuaDrawn &drawn = get_lua_host()->budget.drawn;
                   most.calls = std::max(most.calls, drawn.calls);
                   most.vertices = std::max(most.vertices, drawn.vertices);
                   most.pixels = std::max(most.pixels, drawn.pixels);
                   return f >= 8;
                 }};
  };
  script.stages = {
      escape_to_game(),
      watched("the shop", [] { play_shop_replay(SHOP_SCRIPT); }),
      watched("the first fight", [] { EXPECT_EQ(start_script_game("tutorial/tutorial1.lua"), 0); }),
      watched("joints", [] { EXPECT_EQ(start_script_game("/tutorial/tutorial6.lua"), 0); }),
      watched("hold and relax", [] { EXPECT_EQ(start_script_game("/tutorial/tutorial7.lua"), 0); }),
      watched("grips and turns", [] { EXPECT_EQ(start_script_game("/tutorial/tutorial8.lua"), 0); }),
      watched("the challenge", [] { console_run_command("ls /tutorial/fight_ziz_v01.lua"); }),
  };
  run_script();
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
  EXPECT_GT(most.calls, 0);
  EXPECT_LE(most.calls, LUA_FRAME_DRAW_CALLS / 10);
  EXPECT_LE(most.vertices, LUA_FRAME_DRAW_VERTICES / 10);
  EXPECT_LE(most.pixels, LUA_FRAME_DRAW_PIXELS / 10);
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

// ---- the fight school's lessons ----

// A window rectangle, y down.
struct Rect {
  double left, top, right, bottom;
};

bool overlaps(const Rect &a, const Rect &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What a fighter covers in the frame: the corners of every body's and joint's
// axis-aligned box, projected through the scene's view (a shape lies inside its box,
// its picture inside the corners' rectangle).
Rect fighter_rect(int fighter) {
  Rect r{1e9, 1e9, -1e9, -1e9};
  auto cover = [&r](dGeomID g) {
    if (!g) return;
    dReal box[6];
    dGeomGetAABB(g, box);
    for (int i = 0; i < 8; i++) {
      double p[3];
      const dReal x = box[(i & 1) ? 1 : 0], y = box[(i & 2) ? 3 : 2], z = box[(i & 4) ? 5 : 4];
      render_project_to_screen(p, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
      r.left = std::min(r.left, p[0]);
      r.right = std::max(r.right, p[0]);
      r.top = std::min(r.top, p[1]);
      r.bottom = std::max(r.bottom, p[1]);
    }
  };
  for (dGeomID g : players[fighter].geom) cover(g);
  for (dGeomID g : players[fighter].joint_geom) cover(g);
  return r;
}

// Every quad a script draws is noted (x, y, w, h) in quads_drawn, through the
// drawing function the lessons call; the test empties the list each frame.
constexpr const char *kNoteQuads = R"lua(
if drawn_quad == nil then
  drawn_quad = draw_quad
  draw_quad = function(x, y, w, h, ...)
    table.insert(quads_drawn, { x, y, w, h })
    return drawn_quad(x, y, w, h, ...)
  end
end
quads_drawn = {}
)lua";

void run_lua(const char *chunk) {
  lua_State *L = get_lua_host()->state;
  ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
}

// The quads noted since the last call, which empties the list.
std::vector<Rect> take_quads() {
  lua_State *L = get_lua_host()->state;
  std::vector<Rect> quads;
  lua_getglobal(L, "quads_drawn");
  const int n = lua_istable(L, -1) ? static_cast<int>(lua_objlen(L, -1)) : 0;
  for (int i = 1; i <= n; i++) {
    lua_rawgeti(L, -1, i);
    double v[4];
    for (int k = 0; k < 4; k++) {
      lua_rawgeti(L, -1, k + 1);
      v[k] = lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    quads.push_back({v[0], v[1], v[0] + v[2], v[1] + v[3]});
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_setglobal(L, "quads_drawn");
  return quads;
}

std::string lua_text(const char *name) {
  lua_State *L = get_lua_host()->state;
  lua_getglobal(L, name);
  const char *text = lua_tostring(L, -1);
  std::string value = text ? text : "";
  lua_pop(L, 1);
  return value;
}

// The glyphs of the frame being drawn, noted as the text drawer asks for them.
struct Glyph {
  int code;
  float x, y;
};
std::vector<Glyph> frame_glyphs;

std::string without_spaces(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

// The characters drawn inside r, row by row and left to right, without spaces.
std::string glyphs_in(const Rect &r) {
  std::vector<Glyph> in;
  for (const Glyph &g : frame_glyphs) {
    if (g.code != ' ' && g.x >= r.left && g.x < r.right && g.y >= r.top && g.y < r.bottom) in.push_back(g);
  }
  std::stable_sort(in.begin(), in.end(), [](const Glyph &a, const Glyph &b) {
    return std::lround(a.y) != std::lround(b.y) ? a.y < b.y : a.x < b.x;
  });
  std::string text;
  for (const Glyph &g : in) text += static_cast<char>(g.code);
  return text;
}

// Where a text was drawn this frame: the top of the first row of glyphs that spell
// it (spaces aside); -1 when no row does.
float row_showing(const std::string &text) {
  const std::string wanted = without_spaces(text);
  std::vector<float> rows;
  for (const Glyph &g : frame_glyphs) {
    if (std::find(rows.begin(), rows.end(), g.y) == rows.end()) rows.push_back(g.y);
  }
  for (float y : rows) {
    if (glyphs_in({0, y, 1e9, y + 0.5}).find(wanted) != std::string::npos) return y;
  }
  return -1;
}

// A window point that shows one of kelm's joints.
bool point_at_kelm_joint(int *joint, int *x, int *y) {
  for (int j : {JOINT_R_SHOULDER, JOINT_L_SHOULDER, JOINT_CHEST, JOINT_ABS, JOINT_R_ELBOW, JOINT_L_ELBOW}) {
    if (find_geom_point(players[0].joint_geom[j], x, y)) {
      *joint = j;
      return true;
    }
  }
  return false;
}

// A window point that shows one of kelm's hands.
bool point_at_kelm_hand(int *hand, int *x, int *y) {
  for (int b : {BODY_R_HAND, BODY_L_HAND}) {
    if (find_geom_point(players[0].geom[b], x, y)) {
      *hand = b;
      return true;
    }
  }
  return false;
}

bool joint_moves(int joint) {
  const int state = get_joint_state(0, joint);
  return state == MOTOR_FWD || state == MOTOR_BACK;
}

bool every_joint_relaxes() {
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (get_joint_state(0, j) != MOTOR_RELAX) return false;
  }
  return true;
}

// Whether kelm's hand is set to grip, as the lessons ask it.
bool hand_grips(int hand) {
  run_lua(("hand_grip = get_grip_info(0, " + std::to_string(hand) + ")").c_str());
  return lua_number("hand_grip") != 0;
}

bool step_is(int step) { return lua_number("lesson_step") == step; }

bool text_says(const char *claim) { return lua_text("lesson_text").find(claim) != std::string::npos; }

class LessonMainLoopTest : public ScriptDrawMainLoopTest {
 protected:
  void SetUp() override {
    ScriptDrawMainLoopTest::SetUp();
    // The game's own lessons.
    std::filesystem::copy(std::filesystem::path(KELMORAD_GAME_DIR) / "data/script", "data/script",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    frame_glyphs.clear();
    glyph_draw_observer = [](int, int code, float x, float y, float z, int) {
      if (z == 0) frame_glyphs.push_back({code, x, y});
    };
  }
  void TearDown() override {
    glyph_draw_observer = nullptr;
    ScriptDrawMainLoopTest::TearDown();
  }

 public:
  // This frame's lesson box, checked: the one quad the lesson drew, inside the
  // window, clear of both fighters, showing its heading and the whole of the text
  // on hand. Called every frame of a lesson.
  void check_box() {
    const std::vector<Rect> quads = take_quads();
    if (lua_number("lesson_frames") == 0) return;  // not a lesson's frame yet
    const int width = option_value(OPTION_WIDTH);
    const int height = option_value(OPTION_HEIGHT);
    boxes_checked_++;
    ASSERT_EQ(quads.size(), 1u) << "the lesson draws one box a frame";
    const Rect box = quads[0];
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, width);
    EXPECT_LE(box.bottom, height);
    for (int f = 0; f < 2; f++) {
      const Rect fighter = fighter_rect(f);
      EXPECT_FALSE(overlaps(box, fighter))
          << "fighter " << f << " at " << fighter.left << "," << fighter.top << " - " << fighter.right << ","
          << fighter.bottom << " under the box at " << box.left << "," << box.top << " - " << box.right << ","
          << box.bottom << " (" << width << " x " << height << ", step " << lua_number("lesson_step") << ")";
    }
    // The box is drawn where it was asked for: dark behind the text.
    const std::vector<unsigned char> corner =
        read_rect(static_cast<int>(box.left) + 2, static_cast<int>(box.top) + 2, 1, 1);
    EXPECT_LT(corner[0] + corner[1] + corner[2], 3 * 80);
    // The heading's row, then the text, none of it cut off, nothing of it beside the
    // box.
    const std::string shown = glyphs_in(box);
    EXPECT_EQ(glyphs_in({0, box.top, static_cast<double>(width), box.bottom}), shown);
    const std::string text = without_spaces(lua_text("lesson_text"));
    EXPECT_GT(text.size(), 20u);
    EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), text.size())), text);
  }

  // A stage whose frames each check the box first.
  Stage boxed(const char *name, std::function<bool(int)> run) {
    return {name, [this, run](int f) {
              check_box();
              const bool done = run(f);
              frame_glyphs.clear();
              return done;
            }};
  }

  // A lesson opened from its screen, or by open(): its first step on show.
  Stage open_lesson(const char *name, int screen, std::function<void()> open = nullptr) {
    return {name, [this, screen, open](int f) {
              if (f == 0) {
                run_lua(kNoteQuads);
                if (open) {
                  open();
                } else {
                  open_screen(screen);
                }
                take_quads();
                frame_glyphs.clear();
                return false;
              }
              if (lua_number("lesson_step") != 1 || lua_number("lesson_frames") < 2) {
                take_quads();
                frame_glyphs.clear();
                return false;
              }
              check_box();
              frame_glyphs.clear();
              return true;
            }};
  }

  // A step the player takes: in the stage's first frame the lesson's text makes the
  // claim (when there is one) and act() does what it says; from the next frame the
  // stage waits for done().
  Stage step(const char *name, const char *claim, std::function<void()> act, std::function<bool()> done) {
    return boxed(name, [claim, act, done](int f) {
      if (f > 0) return done();
      if (claim) EXPECT_TRUE(text_says(claim)) << lua_text("lesson_text");
      act();
      return false;
    });
  }

  // The pointer moved to where() puts it, and two frames for the game to pick there.
  Stage point(const char *name, std::function<void(int *x, int *y)> where) {
    return boxed(name, [where](int f) {
      if (f == 0) {
        int x = 0;
        int y = 0;
        where(&x, &y);
        push_motion(x, y);
      }
      return f >= 2;
    });
  }

  // Space for each planning phase until the lesson reaches step (one past its last
  // once it is complete).
  Stage play_turns_until_step(const char *name, int step) {
    return boxed(name, [step](int f) {
      if (lua_number("lesson_step") >= step) return true;
      if (f % 2 == 0 && !turn_running() && !get_game_state()->game_over) push_key(SDLK_SPACE);
      return false;
    });
  }

  int boxes_checked_ = 0;
};

// Each lesson of the fight school, at 1280 x 720 and then at 960 x 540: the steps
// the player takes with the keys and the mouse the lesson names, up to its last
// (which only plays turns to the match's end, as the headless walk of the shipped
// scripts does), each claim its text makes checked in the game, and the box
// checked in every frame clear of both fighters, through turns in which they move
// and kelm falls.
TEST_F(LessonMainLoopTest, EveryLessonSaysWhatTheGameShowsAndItsBoxHidesNoFighter) {
  int joint = -1;
  int hand = -1;
  int x = 0;
  int y = 0;
  int before = 0;
  bool pressed = false;
  auto lessons = [&] {
    auto space = [] { push_key(SDLK_SPACE); };
    auto kelm_joint = [&](int *px, int *py) { EXPECT_TRUE(point_at_kelm_joint(&joint, px, py)); };
    auto kelm_hand = [&](int *px, int *py) { EXPECT_TRUE(point_at_kelm_hand(&hand, px, py)); };
    auto click_kelm_hand = [&] {
      EXPECT_TRUE(find_geom_point(players[0].geom[hand], &x, &y));
      push_click(x, y);
    };
    return std::vector<Stage>{
        // ---- First fight ----
        open_lesson("the first fight", 9),
        step("a click on one of kelm's joints changes it", "click one of kelm's joints to change it",
             [&] {
               EXPECT_FALSE(turn_running()) << "the game is frozen while you plan";
               EXPECT_TRUE(point_at_kelm_joint(&joint, &x, &y));
               push_click(x, y);
             },
             [&] { return step_is(2) && joint_moves(joint); }),
        step("Space plays the turn", "press Space: the turn plays", space,
             [] { return step_is(3) && get_game_state()->match_frame > 0; }),
        // Its last step points to the next lesson in the main menu.
        step("the last step names Fight School in the main menu",
             "Fight School in the main menu teaches the rest.", [] {}, [] { return true; }),
        escape_to("Escape opens the main menu", 16),
        click_button("which has Fight School", 16, 2, 21),
        // ---- Joints ----
        open_lesson("Joints, the next lesson there", 23,
                    [] {
                      int bx = 0;
                      int by = 0;
                      menu_button_point(21, 0, &bx, &by);  // Kelmorad Tutorial
                      push_click(bx, by);
                    }),
        point("the pointer at the window's edge, where nothing is",
              [](int *px, int *py) { *px = 2, *py = option_value(OPTION_HEIGHT) / 2; }),
        step("pointing at a joint shows its state and name at the bottom",
             "its state and name show at the bottom of the screen",
             [&] {
               EXPECT_TRUE(point_at_kelm_joint(&joint, &x, &y));
               push_motion(x, y);
             },
             [&] {
               if (!step_is(2)) return false;
               const std::string line =
                   std::string(joint_state_caption(get_joint_state(0, joint), joint)) + " " + joint_display_name(joint);
               const float row = row_showing(line);
               if (row < 0) return false;
               EXPECT_GT(row, 0.75f * static_cast<float>(option_value(OPTION_HEIGHT))) << line;
               return true;
             }),
        step("Z while pointing at it makes it contract or extend", "or press Z while pointing at it",
             [] { push_key(SDLK_z); },
             [&] {
               // The ghost shows where kelm will end up.
               return step_is(3) && joint_moves(joint) && get_game_state()->ghost_mode != 0;
             }),
        step("and so does a click on it", nullptr,
             [&] {
               before = get_joint_state(0, joint);
               push_click(x, y);
             },
             [&] { return joint_moves(joint) && get_joint_state(0, joint) != before; }),
        step("Space plays the turn", "Press Space to play the turn", space,
             [] { return step_is(4) && get_game_state()->match_frame > 0; }),
        // ---- Hold and relax ----
        open_lesson("Hold and relax", 24),
        step("C makes every joint of kelm hold", "Press C to make every joint of kelm hold",
             [] { push_key(SDLK_c); }, [] { return step_is(2) && all_joints_hold(0); }),
        point("the pointer on one of kelm's joints", kelm_joint),
        step("X on it relaxes it", "Point at a joint and press X: it relaxes. X again holds it.",
             [] { push_key(SDLK_x); },
             [&] { return step_is(3) && get_joint_state(0, joint) == MOTOR_RELAX; }),
        step("X again holds it", nullptr, [] { push_key(SDLK_x); },
             [&] { return get_joint_state(0, joint) == MOTOR_HOLD; }),
        step("and once more relaxes it", nullptr, [] { push_key(SDLK_x); },
             [&] { return get_joint_state(0, joint) == MOTOR_RELAX; }),
        step("Space plays the turn", "Press Space to play the turn", space, [] { return step_is(4); }),
        step("once the turn has played, C again relaxes every joint", "Press C again: every joint relaxes.",
             [&] { pressed = false; },
             [&] {
               if (!pressed && !turn_running()) {
                 push_key(SDLK_c);
                 pressed = true;
               }
               return pressed && every_joint_relaxes();
             }),
        play_turns_until_step("two more turns and kelm falls", 5),
        // ---- Grips and turns ----
        open_lesson("Grips and turns", 25),
        point("the pointer on one of kelm's hands", kelm_hand),
        step("a click on it makes it grip", "Click one of kelm's hands (or press V for both)", click_kelm_hand,
             [&] { return step_is(2) && hand_grips(hand); }),
        step("a second click lets go", nullptr, click_kelm_hand, [&] { return !hand_grips(hand); }),
        step("V sets both hands to grip", nullptr, [] { push_key(SDLK_v); },
             [] { return hand_grips(BODY_R_HAND) && hand_grips(BODY_L_HAND); }),
        step("Space plays the turn", "then press Space to play the turn", space, [] { return step_is(3); }),
        play_turns_until_step("two more turns", 4),
        // ---- Challenge Ziz: no box, a line with the turn ----
        act_until("Challenge Ziz", [] { EXPECT_TRUE(open_screen(SCREEN_CHALLENGE)); },
                  [] {
                    frame_glyphs.clear();
                    return lua_number("challenge_frames") > 2;
                  }),
        {"its turn line shows above both fighters", [](int) {
                        const float row = row_showing("Challenge Ziz - turn");
                        frame_glyphs.clear();
                        if (row < 0) return false;
                        constexpr float kLineHeight = 20;
                        for (int f = 0; f < 2; f++) EXPECT_LT(row + kLineHeight, fighter_rect(f).top) << f;
                        // Dark on the sky behind it, where a white line would not show.
                        const int width = option_value(OPTION_WIDTH);
                        const std::vector<unsigned char> band =
                            read_rect(width / 4, static_cast<int>(row), width / 2, static_cast<int>(kLineHeight));
                        int dark = 0;
                        for (size_t k = 0; k + 2 < band.size(); k += 3) dark += band[k] + band[k + 1] + band[k + 2] < 3 * 100;
                        EXPECT_GT(dark, 150);
                        return true;
                      }},
    };
  };
  script.stages = {escape_to_game()};
  for (const Stage &s : lessons()) script.stages.push_back(s);
  script.stages.push_back({"a window of 960 x 540", [](int f) {
                             if (f == 0) request_video_mode(960, 540);
                             return f > 0 && option_value(OPTION_WIDTH) == 960 && current_screen() == SCREEN_GAME;
                           }});
  for (const Stage &s : lessons()) script.stages.push_back(s);
  run_script();
  EXPECT_GT(boxes_checked_, 50);
  EXPECT_EQ(program_stderr_.find("Lua script error"), std::string::npos) << program_stderr_;
}

}  // namespace
