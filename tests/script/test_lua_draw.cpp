// The scripts' drawing and text functions driven from a Lua state of the test's
// own, drawn for real by the fixed-function renderer into a 1280 x 720 window
// (Xvfb, llvmpipe) and read back as pixels, with the application's text drawers,
// chat store and the scene's drawings as in the game.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "app/font_test_env.h"
#include "script/chat/scroll_list.h"
#include "app/sdl_app.h"
#include "app/sim_events_install.h"
#include "render/text.h"
#include "options/options.h"
#include "render/gl_test_env.h"
#include "render/texture.h"
#include "scene/camera.h"
#include "script/lua_draw_env.h"
#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/message_types.h"
#include "sim/records.h"
#include "support/test_env.h"

namespace {

using lua_draw_test::LuaDrawState;
using Pixel = std::array<int, 3>;

// Window pixels read back; a failed comparison prints their count, not the bytes.
struct Pixels {
  // Four bytes per pixel, with the rows bottom up as glReadPixels delivers them. Two values are
  // equal only if they match byte for byte, so there is no tolerance here; use near() for a colour
  // that may be slightly off.
  std::string rgba;
  bool operator==(const Pixels &) const = default;
};
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as Pixels.
void PrintTo(const Pixels &p, std::ostream *os) { *os << p.rgba.size() / 4 << " pixels"; }

// Fixture for the tests below. A test runs a Lua snippet through run, run_2d or run_3d, which hand
// back the error text, empty on success, and then reads the window back with at, region or frame.
// The window is shared by drawing, reading and blank(), so the order matters: draw, save the
// pixels, and only then ask for a blank reference.
class LuaDrawTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // An ASSERT that fails inside the base SetUp leaves only that function, so without this check
    // the code below would go on with a half-built environment.
    if (HasFatalFailure()) return;
    reset_simulation();
    set_option(OPTION_WIDTH, kWidth);
    set_option(OPTION_HEIGHT, kHeight);
    // Chat drawing is switched on for every test; with the option at 0 draw_chat_messages runs but
    // leaves the window as it was, which the chat test checks by turning it off itself.
    set_option(OPTION_CHAT, 1);
    set_option(OPTION_CHATCACHE, 0);
    chat_init();
    // Owned by the fixture and deleted in TearDown. If SetUp returned early the pointer is still
    // null, and deleting null does nothing.
    lua_ = new LuaDrawState;
    std::filesystem::create_directories("data/script");
    glViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    // The Lua state goes first, while the environment set up by the base class still exists.
    delete lua_;
    lua_ = nullptr;
    FontTest::TearDown();
  }

  std::string run(const std::string &code) { return lua_->run(code); }
  // Runs code inside the HUD's 2D projection on a cleared window.
  std::string run_2d(const std::string &code, float grey = 1.0f) {
    // The clear comes before the script, so the window afterwards holds this call's drawing alone,
    // whatever an earlier call left behind.
    clear(grey);
    push_ortho_2d();
    std::string error = run(code);
    // run reports a script error as a string instead of leaving the function, so the projection is
    // popped after a failing script too.
    pop_ortho_2d();
    return error;
  }
  // Runs code looking straight down at the plane z = 0: world (x, y) at window
  // pixel (640 + 160 x, 360 - 160 y), y from the top.
  std::string run_3d(const std::string &code) {
    clear(1.0f);
    // The arguments are half the visible width and height in world units: 640 / 160 = 4 and 360 /
    // 160 = 2.25. The camera stays in place after the call, and later position queries in the same
    // test depend on that.
    look_down_at_ground(4, 2.25);
    return run(code);
  }
  static void clear(float grey) {
    glClearColor(grey, grey, grey, 1);
    // Depth is cleared along with colour; otherwise the shape of an earlier run_3d call could hide
    // parts of the next one.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The pixel at window (x, y), y from the top.
  static Pixel at(int x, int y) {
    unsigned char p[4] = {};
    glFinish();
    // OpenGL counts rows from the bottom, so y = 0 from the top is row 719.
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // The pixels of a window rectangle, y from the top.
  static Pixels region(int x, int y, int w, int h) {
    // Parentheses select the string constructor that takes a count and a fill byte. The cast makes
    // the whole product size_t. Rows of four-byte pixels need no padding under OpenGL's default
    // pack alignment of 4, so w * h * 4 bytes are enough.
    Pixels out{std::string(static_cast<size_t>(w) * h * 4, '\0')};
    glFinish();
    // glReadPixels takes the lower left corner: for y = 300 and h = 60 that is row 720 - 300 - 60
    // = 360. The rows are not flipped afterwards, which does no harm as long as both sides of a
    // comparison come from here.
    glReadPixels(x, kHeight - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    return out;
  }
  static Pixels frame() { return region(0, 0, kWidth, kHeight); }
  // The same rectangle of a window cleared to grey.
  static Pixels blank(int x, int y, int w, int h, float grey = 1.0f) {
    // This wipes the real window. Pixels that are to be compared with the result must already be
    // stored in a variable, which is why the tests name their regions before calling blank.
    clear(grey);
    return region(x, y, w, h);
  }
  static Pixels blank_frame() { return blank(0, 0, kWidth, kHeight); }
  // Compares channel by channel: each of red, green and blue may differ by up to the tolerance,
  // inclusive.
  static bool near(const Pixel &a, const Pixel &b, int tolerance = 8) {
    for (int i = 0; i < 3; i++)
      if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
  }

  LuaDrawState *lua_ = nullptr;
};

const Pixel kWhite = {255, 255, 255};

// ---- the camera ----

// reset_camera eases the orbit toward the default by its factor, clamped to 0..1
// (a NaN or a word counts as 0).
TEST_F(LuaDrawTest, ResetCameraClampsItsFactor) {
  for (const auto &[call, yaw] : std::vector<std::pair<std::string, float>>{
           {"reset_camera(2)", 45}, {"reset_camera(0.25)", 11.25f}, {"reset_camera(-3)", 0},
           {"reset_camera('x')", 0}, {"reset_camera(0/0)", 0}}) {
    CameraState *cam = get_camera_state();
    // Mode and yaw are set again for each case, so no case starts from the result of the one
    // before. Mode 3 must become 0 even where the factor is 0 and the yaw stays put.
    cam->mode = 3;
    cam->yaw = 0;
    EXPECT_EQ(run(call), "");
    EXPECT_EQ(cam->mode, 0) << call;
    // The full step ends at yaw 45, so a factor of 0.25 from yaw 0 gives 11.25, and a factor of 2
    // stops at 45 instead of going on to 90.
    EXPECT_FLOAT_EQ(cam->yaw, yaw) << call;
  }
  // The loop wrote to the camera through a pointer to shared state, so it is put back before
  // another test uses it.
  reset_camera_state();
}

// ---- 2D ----

TEST_F(LuaDrawTest, AColouredQuadAndATexturedOne) {
  // The texels are 0xRRGGBBAA, upper row first: red and green, then blue and yellow. Four
  // different colours make a flipped or mirrored image show up.
  lua_draw_test::write_tga("data/script/kelm.tga", 2, 2,
                           {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff});
  ASSERT_EQ(run("id = load_texture('kelm.tga')"), "");
  // Ids start at 0, so 0 is a real texture and not a sign of failure.
  ASSERT_EQ(lua_->number("id"), 0);
  // Id 5 is a slot that was not loaded and -1 is no slot at all. Both calls must succeed without
  // raising an error.
  ASSERT_EQ(run_2d("set_color(1, 0, 0, 1) draw_quad(10, 20, 30, 40)\n"
                   "set_color(1, 1, 1, 1) draw_quad(100, 100, 64, 64, id)\n"
                   "draw_quad(300, 100, 64, 64, 5) draw_quad(400, 100, 64, 64, -1)"),
            "");
  // The quad covers x 10 to 39 and y 20 to 59. Were 30 and 40 read as the opposite corner, pixel
  // (38, 58) would be white.
  EXPECT_EQ(at(11, 21), (Pixel{255, 0, 0}));
  EXPECT_EQ(at(38, 58), (Pixel{255, 0, 0}));
  EXPECT_EQ(at(41, 30), kWhite) << "the width is a size, not a corner";
  EXPECT_EQ(at(20, 61), kWhite);
  // The image upright: red, green over blue, yellow.
  EXPECT_TRUE(near(at(116, 116), {255, 0, 0}));
  // Each texel spans 32 pixels, so the samples sit 16 and 48 pixels into the quad, at texel
  // centres. There a filtered texture shows almost the pure colour; near the seams it could show a
  // blend.
  EXPECT_TRUE(near(at(148, 116), {0, 255, 0}));
  EXPECT_TRUE(near(at(116, 148), {0, 0, 255}));
  EXPECT_TRUE(near(at(148, 148), {255, 255, 0}));
  // The square at x = 500 is not drawn on by the script and serves as the untouched reference.
  EXPECT_EQ(region(300, 100, 64, 64), region(500, 100, 64, 64)) << "a free slot draws nothing";
  EXPECT_EQ(region(400, 100, 64, 64), region(500, 100, 64, 64));
}

// A video-mode change rebuilds the renderer and its GL context: the slot's texture
// goes with the old one and comes back from its name under the same id.
TEST_F(LuaDrawTest, AfterAVideoModeChangeTheSameIdDrawsTheSameImage) {
  // These hooks tie the test's own slot table to the renderer's teardown and rebuild, which
  // apply_video_mode(true) triggers below.
  renderer_events.release_texture_slots = [] { texture_slots_release(lua_draw_test::test_slots); };
  renderer_events.reload_texture_slots = [] { texture_slots_reload(lua_draw_test::test_slots); };
  std::filesystem::create_directories("data/script/tutorial");
  lua_draw_test::write_tga("data/script/tutorial/ziz.tga", 2, 2,
                           {0x00ffffff, 0xff00ffff, 0x808080ff, 0x000000ff});
  // The first load takes slot 0, so the image under test gets id 1 and the test can't pass merely
  // because an id defaulted to 0. The path's leading slash is not doubled in the stored name, as
  // the check after the mode change shows.
  ASSERT_EQ(run("load_texture('kelm.tga') id = load_texture('/tutorial/ziz.tga')"), "");
  ASSERT_EQ(lua_->number("id"), 1);
  const std::string draw = "set_color(1, 1, 1, 1) draw_quad(200, 200, 64, 64, id)";
  ASSERT_EQ(run_2d(draw, 0.5f), "");
  // Stored before the mode change, because the old window's contents can't be read afterwards.
  const Pixels before = region(200, 200, 64, 64);
  EXPECT_TRUE(near(at(216, 216), {0, 255, 255}));
  EXPECT_TRUE(near(at(248, 248), {0, 0, 0}));

  apply_video_mode(true);
  ASSERT_NE(active_renderer, nullptr);
  // The viewport belongs to the GL context, so the one set in SetUp is gone with the old context.
  glViewport(0, 0, kWidth, kHeight);
  EXPECT_STREQ(lua_->slots()->names[1], "data/script/tutorial/ziz.tga");
  // This must stop the test on failure, since the next line dereferences the result.
  ASSERT_NE(texture_slots_get(lua_->slots(), 1), nullptr);
  EXPECT_TRUE(texture_slots_get(lua_->slots(), 1)->is_loaded());
  // The Lua global id still holds 1 from before the change. The same script therefore has to
  // produce the same bytes, with no new load_texture call.
  ASSERT_EQ(run_2d(draw, 0.5f), "");
  EXPECT_EQ(region(200, 200, 64, 64), before);
}

// Each call of the lambda starts from a cleared window, draws the same words with a different font
// argument and returns the pixels, so the images differ through the font alone.
TEST_F(LuaDrawTest, TextWithoutAFontIsFontOne) {
  auto text = [&](const std::string &font) {
    EXPECT_EQ(run_2d("set_color(0, 0, 0, 1) draw_text('kelm ziz', 300, 300" + font + ")"), "");
    return region(300, 300, 200, 60);
  };
  const Pixels without = text("");
  // Shows that there is ink at all; without it, the equality with font 1 could hold between two
  // empty regions.
  EXPECT_NE(without, blank(300, 300, 200, 60));
  EXPECT_EQ(without, text(", 1"));
  EXPECT_NE(without, text(", 0"));
  EXPECT_NE(without, text(", 2"));
  const Pixels no_font = text(", 7");
  EXPECT_EQ(no_font, blank(300, 300, 200, 60)) << "no such font: nothing drawn";
}

TEST_F(LuaDrawTest, RightAlignedCentredAndBoxedTextsLandWhereAsked) {
  // Right-aligned 10 pixels from the right edge: ink only in the last 200 columns.
  ASSERT_EQ(run_2d("set_color(0, 0, 0, 1) draw_right_text('kelmko', 10, 100)"), "");
  // Both halves are read before the first blank() call, which would erase the ink the second one
  // needs.
  Pixels left = region(0, 100, kWidth - 200, 40);
  Pixels right = region(kWidth - 200, 100, 200, 40);
  EXPECT_EQ(left, blank(0, 100, kWidth - 200, 40));
  EXPECT_NE(right, blank(kWidth - 200, 100, 200, 40));
  // Centred: ink around the middle column, none in the left third.
  ASSERT_EQ(run_2d("set_color(0, 0, 0, 1) draw_centered_text('divir', 100)"), "");
  left = region(0, 100, 400, 40);
  // The window's middle column is 640, so this strip covers x 580 to 699.
  const Pixels middle = region(kWidth / 2 - 60, 100, 120, 40);
  EXPECT_EQ(left, blank(0, 100, 400, 40));
  EXPECT_NE(middle, blank(kWidth / 2 - 60, 100, 120, 40));
  // Boxed: the words wrap inside a 120-pixel box, one line every 30 pixels.
  ASSERT_EQ(run_2d("set_color(0, 0, 0, 1) draw_boxed_text('kelm ziz kelmko divir kelm ziz', "
                   "50, 400, 120, 200, 30)"),
            "");
  // The first line starts at y = 400 and the line height is 30, so the second takes the rows from
  // 430 to 459.
  const Pixels second_line = region(50, 430, 120, 30);
  // The box ends at x = 50 + 120 = 170; the check begins ten pixels further right and reaches from
  // above the text to the box's lower part.
  right = region(180, 380, 300, 240);
  EXPECT_NE(second_line, blank(50, 430, 120, 30)) << "a second line";
  EXPECT_EQ(right, blank(180, 380, 300, 240)) << "nothing right of the box";
  EXPECT_GT(lua_->number("get_string_length('kelmko', 1)"),
            lua_->number("get_string_length('kelm', 1)"));
  // The measured lengths must be equal: '^03' adds nothing, and 1.9 selects font 1, not 2.
  EXPECT_EQ(lua_->number("get_string_length('^03kelm', 1)"),
            lua_->number("get_string_length('kelm', 1.9)"))
      << "colour codes take no room; the font is converted toward zero";
}

TEST_F(LuaDrawTest, ChatLinesAtTheScriptsPlace) {
  // Three yellow lines in the current tab.
  auto three_lines = [] {
    chat_clear_all();
    for (const char *line : {"kelm joined", "ziz joined", "well played"}) {
      chat_print(line, MSGTYPE_INGAME);
    }
    // The colour is written straight into the stored lines, so that they show up against the black
    // background used below.
    for (ChatLine &line : chat_tabs.lines[chat_current_tab()]) line.colour = 9;  // yellow
  };
  three_lines();
  ASSERT_EQ(chat_current_tab_count(), 3);
  // The list has room for five lines, so three leave it partly filled; the position of its top
  // depends on that further down.
  ASSERT_EQ(chat_visible_lines(), 5);

  // With three lines the valid indices are 0 to 2, so 3 is the first one too high. 2^32 must not
  // wrap round to 0, which would be a valid line, and NaN must not turn into an index either.
  for (const char *index : {"3", "-1", "2^32", "0/0"}) {
    const std::string error = run(std::string("draw_chat_message(") + index + ", 10, 10)");
    EXPECT_TRUE(error.ends_with("message index out of range")) << index << ": " << error;
  }
  // The errors went into the chat as well: the three lines alone again.
  three_lines();
  ASSERT_EQ(run_2d("set_color(1, 1, 1, 1) draw_chat_message(2, 100.7, 200.2)", 0.0f), "");
  // One line is 18 pixels high, so this region holds just the row of the requested message.
  const Pixels line = region(100, 200, 200, 18);
  EXPECT_NE(line, blank(100, 200, 200, 18, 0.0f));

  // Three lines (fewer than the five visible): the top is 720 - 100 - 3 x 18.
  ASSERT_EQ(run_2d("draw_chat_messages(30, 100)", 0.0f), "");
  const ScrollList *list = chat_current_scroll_list();
  EXPECT_EQ(list->x, 30);
  // 720 - 100 - 54 = 566: the block is placed by its lower edge, 100 pixels above the window's
  // bottom, and grows upward with the number of lines.
  EXPECT_EQ(list->top, kHeight - 100 - 3 * 18);
  EXPECT_EQ(list->line_height, 18);
  const Pixels rows = region(30, list->top, 200, 54);
  // The 46 rows directly under the block, inside the 100-pixel margin, must stay black.
  const Pixels below = region(30, list->top + 54, 200, 46);
  EXPECT_NE(rows, blank(30, list->top, 200, 54, 0.0f));
  EXPECT_EQ(below, blank(30, list->top + 54, 200, 46, 0.0f));
  set_option(OPTION_CHAT, 0);
  ASSERT_EQ(run_2d("draw_chat_messages(30, 100)", 0.0f), "");
  const Pixels off = region(30, list->top, 200, 54);
  EXPECT_EQ(off, blank(30, list->top, 200, 54, 0.0f)) << "the chat option is off";
  // Any arguments are accepted here, unlike the functions that check their count.
  EXPECT_EQ(run("draw_chat_input() draw_chat_input(1, 'x', {})"), "");
}

// ---- 3D ----

TEST_F(LuaDrawTest, ASphereAtTheViewCentre) {
  ASSERT_EQ(run_3d("set_color(1, 0, 0, 1) draw_sphere(0, 0, 0, 0.5)"), "");
  const Pixel centre = at(640, 360);
  EXPECT_NE(centre, kWhite);
  // Only the balance of the channels is checked, so the shade that lighting gives the sphere may
  // vary.
  EXPECT_GT(centre[0], centre[1]) << "red";
  // 100 pixels right of the centre is outside the 80-pixel radius.
  EXPECT_EQ(at(640 + 100, 360), kWhite) << "radius 0.5 is 80 pixels";
  EXPECT_EQ(at(10, 10), kWhite);
  // The projection left behind by run_3d is still in force, so world origin maps to the window's
  // centre.
  EXPECT_EQ(lua_->number("select(1, get_screen_pos(0, 0, 0))"), 640);
  EXPECT_EQ(lua_->number("select(2, get_screen_pos(0, 0, 0))"), 360);
}

TEST_F(LuaDrawTest, BoxAndCapsuleCountsAndRotations) {
  // draw_box takes six arguments, or nine with a rotation. Seven and eight are errors, and so are
  // six or nine for draw_capsule, which takes five or eight.
  const std::string seven = run_3d("draw_box(0, 0, 0, 1, 1, 1, 45)");
  const std::string usage =
      "Usage: draw_box( number pos_x, number pos_y, number pos_z, number size_x, number size_y, "
      "number size_z, number rotation_x, rotation_y, rotation_z)";
  EXPECT_TRUE(seven.ends_with(usage)) << seven;
  // The error the script gets is prefixed with the chunk name and line number, while the chat
  // receives the bare usage text.
  EXPECT_TRUE(seven.starts_with("[string \"draw_box(0, 0, 0, 1, 1, 1, 45)\"]:1: ")) << seven;
  ASSERT_EQ(lua_draw_test::chat_lines.size(), 1u);
  EXPECT_EQ(lua_draw_test::chat_lines[0].text, usage) << "the chat line has no position";
  EXPECT_EQ(lua_draw_test::chat_lines[0].type, MSGTYPE_INGAME);
  EXPECT_EQ(lua_draw_test::chat_lines[0].skip_hook, 1);
  const Pixels after_error = frame();
  // The frame was saved on the line above because blank_frame clears the window.
  EXPECT_EQ(after_error, blank_frame()) << "nothing drawn";
  EXPECT_NE(run("draw_box(0, 0, 0, 1, 1, 1, 45, 0)"), "");
  EXPECT_NE(run("draw_capsule(0, 0, 0, 1, 1, 45)"), "");
  EXPECT_NE(run("draw_capsule(0, 0, 0, 1, 1, 45, 0, 0, 0)"), "");

  // A non-table rotation is the identity; a table's r0..r11 turn the box as the
  // same angles in degrees do.
  ASSERT_EQ(run_3d("set_color(0, 0, 1, 1) draw_box(0.5, 0, 0, 2, 0.5, 0.5)"), "");
  // The reference for the unrotated box: along x it reaches from -0.5 to 1.5, which is 560 to 880
  // in window pixels on the plane z = 0.
  const Pixels plain = frame();
  EXPECT_NE(plain, blank_frame());
  ASSERT_EQ(run_3d("set_color(0, 0, 1, 1) draw_box_m(0.5, 0, 0, 2, 0.5, 0.5, 'turned')"), "");
  EXPECT_EQ(frame(), plain);
  ASSERT_EQ(run_3d("set_color(0, 0, 1, 1) draw_box_m(0.5, 0, 0, 2, 0.5, 0.5)"), "");
  EXPECT_EQ(frame(), plain);

  dMatrix3 r;
  // ODE takes radians, hence the factor pi / 180 for the 60 degrees. dMatrix3 holds three rows of
  // four values, the fourth being padding, which is why the table runs to r11.
  dRFromEulerAngles(r, 0.2, 0.4, 60 * 0.017453292519943295);
  std::string table = "{";
  for (int i = 0; i < 12; i++)
    table += "r" + std::to_string(i) + " = " + std::to_string(r[i]) + ", ";
  table += "}";
  // draw_box wants degrees, so the script divides the two radian values by the same factor: 0.2
  // becomes about 11.46 and 0.4 about 22.92.
  ASSERT_EQ(
      run_3d("set_color(0, 0, 1, 1) draw_box(0.5, 0, 0, 2, 0.5, 0.5, 0.2 / 0.017453292519943295, "
             "0.4 / 0.017453292519943295, 60)"),
      "");
  const Pixels turned = frame();
  // Guards the comparison that follows: if the rotation were ignored, both images would match for
  // the wrong reason.
  EXPECT_NE(turned, plain);
  ASSERT_EQ(run_3d("set_color(0, 0, 1, 1) draw_box_m(0.5, 0, 0, 2, 0.5, 0.5, " + table + ")"), "");
  const Pixels from_table = frame();
  int differing = 0;
  // Counts differing bytes, not pixels, over two full frames of 1280 x 720 x 4 = 3,686,400 bytes;
  // a changed pixel may count up to four times.
  for (size_t i = 0; i < turned.rgba.size(); i++) differing += turned.rgba[i] != from_table.rgba[i];
  EXPECT_LT(differing, 64) << "std::to_string keeps six decimals: at most a few edge pixels move";

  ASSERT_EQ(run_3d("set_color(0, 0, 1, 1) draw_capsule(0, 0, 0, 1, 0.25)"), "");
  const Pixels capsule = frame();
  ASSERT_EQ(run_3d("set_color(0, 0, 1, 1) draw_capsule_m(0, 0, 0, 1, 0.25, 7)"), "");
  EXPECT_EQ(frame(), capsule);
  // Only the absence of an error is checked here; no pixels are compared.
  EXPECT_EQ(run_3d("set_color(0, 0, 1, 1) draw_sphere_m(0, 0, 0, 0.5, {r0 = 'x', r5 = {}})"), "")
      << "a field that is not a number reads 0";
}

TEST_F(LuaDrawTest, ScreenPositionsAreWholeAndBodyPositionsFractional) {
  // An empty script: the call is made for the camera it sets up, which the queries below read.
  ASSERT_EQ(run_3d(""), "");
  // 0.0031 x 160 is 0.496, so the exact position is 640.496 and the result loses its fraction.
  EXPECT_EQ(lua_->number("select(1, get_screen_pos(0.0031, 0, 0))"), 640);
  EXPECT_EQ(lua_->number("select(2, get_screen_pos(0, -0.0031, 0))"), 360);
  // The exact position is 639.504. Rounding to the nearest whole number would give 640, so this
  // case separates truncation from rounding.
  EXPECT_EQ(lua_->number("select(1, get_screen_pos(-0.0031, 0, 0))"), 639) << "toward zero";
  int fractional = 0;
  for (int b = 0; b < NUM_BODIES; b++) {
    const std::string call = "get_body_screen_pos(0, " + std::to_string(b) + ")";
    const double x = lua_->number("select(1, " + call + ")");
    const double y = lua_->number("select(2, " + call + ")");
    const dReal *p = dBodyGetPosition(players[0].body[b]);
    // The body's height p[2] plays no part in the expected value: seen from straight above, a body
    // lands at the same pixel whatever its z.
    EXPECT_NEAR(x, 640 + 160 * p[0], 1e-3) << b;
    EXPECT_NEAR(y, 360 - 160 * p[1], 1e-3) << b;
    fractional += (x != std::floor(x) || y != std::floor(y)) ? 1 : 0;
  }
  // Without this the loop could pass for positions that happen to be whole; at least one body has
  // to show a real fraction.
  EXPECT_GT(fractional, 0);
  dVector3 anchor;
  // ODE's function applies to hinge joints only, so joint 4 has to be one.
  dJointGetHingeAnchor(players[1].joint[4], anchor);
  EXPECT_NEAR(lua_->number("select(1, get_joint_screen_pos(1, 4))"), 640 + 160 * anchor[0], 1e-3);
  EXPECT_EQ(lua_->number("select(1, get_window_size())"), kWidth);
  EXPECT_EQ(lua_->number("select(2, get_window_size())"), kHeight);
  // The count is exact here: even one surplus argument gives the usage error.
  EXPECT_NE(run("get_window_size(1)").find("Usage: x, y = get_window_size()"), std::string::npos);
}

TEST_F(LuaDrawTest, RangeChecksCompareUnsigned) {
  struct Case {
    const char *call;
    const char *error;
  };
  // Valid are players 0 and 1, bodies 0 to 20 and joints 0 to 19. Compared as unsigned, a negative
  // index becomes a very large one and fails the same upper bound. 2^32 + 3 is listed because
  // cutting it to 32 bits would give 3, a valid body.
  const Case cases[] = {
      {"get_body_screen_pos(-1, 0)", "player index out of range"},
      {"get_body_screen_pos(2, 0)", "player index out of range"},
      {"get_body_screen_pos(2^32, 0)", "player index out of range"},
      {"get_body_screen_pos(0/0, 0)", "player index out of range"},
      {"get_body_screen_pos(0, 21)", "body index out of range"},
      {"get_body_screen_pos(0, -1)", "body index out of range"},
      {"get_body_screen_pos(1, 2^32 + 3)", "body index out of range"},
      {"get_joint_screen_pos(0, 20)", "joint index out of range"},
      {"get_joint_screen_pos(1, -2^31)", "joint index out of range"},
      {"get_joint_screen_pos(math.huge, 0)", "player index out of range"},
      {"draw_ground_impact(-1)", "player index out of range"},
      {"draw_ground_impact(2^33)", "player index out of range"},
  };
  for (const Case &c : cases) {
    const std::string error = run(c.call);
    EXPECT_TRUE(error.ends_with(c.error)) << c.call << ": " << error;
  }
  // The counterpart with fractions that must pass: 1.9 becomes player 1, 20.5 the last body 20,
  // and -0.5 player 0, since conversion toward zero happens before the range check.
  EXPECT_EQ(run("get_body_screen_pos(1.9, 20.5) get_joint_screen_pos(-0.5, 19)"), "");
}

TEST_F(LuaDrawTest, GroundImpactMarksTheFighterAtItsChest) {
  GameState *gs = get_game_state();
  // An arbitrary frame number that can be recognised again in the marker below.
  gs->match_frame = 42;
  ASSERT_EQ(run("draw_ground_impact(1)"), "");
  const dReal *chest = dBodyGetPosition(players[1].body[2]);
  EXPECT_EQ(gs->dq_position[1][0], chest[0]);
  EXPECT_EQ(gs->dq_position[1][1], chest[1]);
  // x and y come from the chest, but the height is set to zero, which places the mark on the
  // ground.
  EXPECT_EQ(gs->dq_position[1][2], 0.0);
  EXPECT_EQ(get_ground_impact(1)->frame, 42);
  EXPECT_EQ(get_ground_impact(0)->frame, -1) << "every other marker cleared";
}

// Scripts are outside content: every function with too few, too many and wrongly
// typed arguments, NaN, infinities, huge and negative numbers and long texts, with
// and without a renderer. Each call either runs or raises; none crashes or reads
// outside its arrays (the sanitizers watch).
TEST_F(LuaDrawTest, BadArgumentsNeverCrash) {
  // With one line stored, index 0 is valid, so the value 0 in the sweep reaches the drawing code
  // instead of stopping at the range check.
  chat_print("one line", MSGTYPE_INGAME);
  ASSERT_EQ(run("load_texture('kelm.tga')"), "");
  // Each of the 30 functions is called with 0 to 11 arguments, for 21 values and in two forms: 30
  // x 12 x 21 x 2 = 15,120 calls. pcall catches each error so that the sweep goes on, and unpack
  // gets an explicit count so that it passes exactly that many. The long text repeats 12
  // characters 100 times, 1,200 in all. How many calls raise is counted but not asserted.
  const std::string code = R"(
    local names = {
      'set_color', 'draw_quad', 'draw_disk', 'draw_line', 'draw_kelm', 'draw_disk_3d',
      'draw_triangle', 'draw_text', 'draw_text_3d', 'get_string_length', 'draw_right_text',
      'draw_centered_text', 'draw_boxed_text', 'draw_sphere', 'draw_sphere_m', 'draw_box',
      'draw_box_m', 'draw_line_3d', 'draw_capsule', 'draw_capsule_m', 'draw_ground_impact',
      'draw_chat_input', 'draw_chat_messages', 'draw_chat_message', 'get_screen_pos',
      'get_joint_screen_pos', 'get_body_screen_pos', 'get_window_size', 'load_texture',
      'unload_texture' }
    local long = string.rep('W %^99!999~9', 100)
    local values = { 0/0, math.huge, -math.huge, 1e300, -1e300, -1, 2^31, 2^32, -2^31 - 1,
                     2^53, 0, 1, 127, 128, long, '', 'x', {}, { r0 = 0/0, r5 = math.huge },
                     true, print }
    local calls, raised = 0, 0
    for _, name in ipairs(names) do
      local f = _G[name]
      for count = 0, 11 do
        for _, v in ipairs(values) do
          local args = {}
          for i = 1, count do args[i] = v end
          -- a text first, then the value: reaches the readers after the text
          local texted = { long }
          for i = 2, count do texted[i] = v end
          for _, a in ipairs({ args, texted }) do
            calls = calls + 1
            if not pcall(f, unpack(a, 1, count)) then raised = raised + 1 end
          end
        end
      end
    end
    return calls, raised
  )";
  // The script goes through plain run, so the 2D projection is set here; run_2d is not used.
  push_ortho_2d();
  ASSERT_EQ(run(code), "");
  pop_ortho_2d();
  EXPECT_EQ(run("draw_quad(0, 0, 1, 1, 0) set_color(0, 0, 0, 1)"), "") << "the state still works";
  // Without a renderer: arguments are still checked, nothing is drawn.
  destroy_renderer();
  // The same sweep again, now through the paths taken when no renderer exists.
  ASSERT_EQ(run(code), "");
  EXPECT_NE(run("draw_box(1)"), "");
  EXPECT_EQ(run("draw_box(0, 0, 0, 1, 1, 1) load_texture('ziz.tga') draw_quad(0, 0, 1, 1, 1)"), "");
  // With no renderer there is nothing to project with, and the position comes back as 0.
  EXPECT_EQ(lua_->number("select(1, get_screen_pos(1, 2, 3))"), 0);
}

// Every usage text, as the chat shows it, for a call with one argument too few (or
// one too many where the count is exact).
TEST_F(LuaDrawTest, EveryUsageText) {
  struct Case {
    const char *call;
    const char *usage;
  };
  // The texts are compared to the letter, with their uneven spacing and brackets. Changing a usage
  // text in the code means changing it here as well.
  const Case cases[] = {
      {"set_color(1, 1, 1)",
       "Usage: set_color(number red, number green, number blue, number alpha)"},
      {"draw_quad(1, 1, 1)",
       "Usage: draw_quad(number pos_x, number pos_y, number width, number height [, integer "
       "texture_id])"},
      {"draw_disk(1, 1, 1, 1, 1, 1, 1, 1)",
       "Usage: draw_disk(number pos_x, number pos_y, number inner, number outer, integer slices, "
       "integer loops, number start, number sweep, integer blend)"},
      {"draw_line(1, 1, 1, 1)",
       "Usage: draw_line(number pos1_x, number pos1_y,number pos2_x, number pos2_y, number width)"},
      {"draw_kelm(1, 1)", "Usage: draw_kelm(number pos_x, number pos_y, number pos_z)"},
      {"draw_disk_3d(1, 1, 1, 1, 1, 1, 1, 1, 1)",
       "Usage: draw_disk_3d(number pos_x, number pos_y, number pos_z, number inner, number outer, "
       "integer slices, integer loops, number start, number sweep, integer blend)"},
      {"draw_triangle(1, 1, 1, 1, 1, 1, 1, 1)",
       "Usage: draw_triangle(number pos_x1, number pos_y1, number pos_z1,number pos_x2, number "
       "pos_y2, number pos_z2, number pos_x3, number pos_y3, number pos_z3)"},
      {"draw_line_3d(1, 1, 1, 1, 1, 1)",
       "Usage: draw_line(number pos1_x, number pos1_y,number pos1_z, number pos2_x, number "
       "pos2_y,number pos2_z, number width)"},
      {"draw_sphere(1, 1, 1)",
       "Usage: draw_sphere( number pos_x, number pos_y, number pos_z, number radius)"},
      {"draw_box(1, 1, 1, 1, 1)",
       "Usage: draw_box( number pos_x, number pos_y, number pos_z, number size_x, number size_y, "
       "number size_z, number rotation_x, rotation_y, rotation_z)"},
      {"draw_capsule(1, 1, 1, 1)",
       "Usage: draw_capsule( number pos_x, number pos_y, number pos_z, number height, number "
       "radius, number rotation_x, rotation_y, rotation_z)"},
      {"draw_box_m(1, 1, 1, 1, 1, 1, {}, 1)",
       "Usage: draw_box_m( number pos_x, number pos_y, number pos_z, number size_x, number size_y, "
       "number size_z, table matrix_rot)"},
      {"draw_sphere_m(1, 1, 1)",
       "Usage: draw_sphere_m( number pos_x, number pos_y, number pos_z, number radius, table "
       "matrix_rot)"},
      {"draw_capsule_m(1, 1, 1, 1, 1, {}, 1)",
       "Usage: draw_capsule_m( number pos_x, number pos_y, number pos_z, number height, number "
       "radius, table matrix_rot)"},
      {"draw_text('a', 1)",
       "Usage: draw_text(string text, number pos_x, number pos_y [, integer font_type])"},
      {"draw_right_text('a', 1)",
       "Usage: draw_right_text(string text, number pos_x, number pos_y [, integer font_type])"},
      {"draw_centered_text('a')",
       "Usage: draw_centered_text(string text, number pos_y [, integer font_type])"},
      {"draw_boxed_text('a', 1, 1, 1, 1)",
       "Usage: draw_boxed_text(string text, number pos_x, number pos_y, number box_width, number "
       "box_height, number line_height, [, integer font_type])"},
      {"draw_text_3d('a', 1, 1, 1, 1, 1, 1, 1, 1, 1)",
       "Usage: draw_text_3d(string text, number x, number y, number z, number ax, number ay, "
       "number az, integer size, integer font_type)"},
      {"get_string_length('a')", "Usage: get_string_length(string message, number font)"},
      {"draw_chat_messages(1)", "Usage: draw_chat_messages(number pos_x, number pos_y)"},
      {"draw_chat_message(0, 1)",
       "Usage: draw_chat_message(integer index, number pos_x, number pos_y)"},
      {"draw_ground_impact()", "Usage: draw_ground_impact(integer player_index)"},
      {"get_screen_pos(1, 1)", "Usage: x,y,z = get_screen_pos(number x, number y, number z)"},
      {"get_body_screen_pos(0)",
       "Usage: x, y, z = get_body_screen_pos(integer player_index, integer body_index)"},
      {"get_joint_screen_pos(0)",
       "Usage: x, y, z = get_joint_screen_pos(integer player_index, integer joint_index)"},
      {"get_window_size(nil)", "Usage: x, y = get_window_size()"},
      {"load_texture()", "Usage: texid = load_texture(string texture_name)"},
      {"unload_texture()", "Usage: unload_texture(texture id)"},
  };
  // The recorded chat lines are emptied before each case, so the count of exactly one belongs to
  // this call. The script's error is compared by its ending because a position comes before it,
  // whereas the chat text must match in full.
  for (const Case &c : cases) {
    lua_draw_test::chat_lines.clear();
    const std::string error = run(c.call);
    EXPECT_TRUE(error.ends_with(c.usage)) << c.call << ": " << error;
    ASSERT_EQ(lua_draw_test::chat_lines.size(), 1u) << c.call;
    EXPECT_EQ(lua_draw_test::chat_lines[0].text, c.usage);
  }
  // A wrong type is the library's own error, with no chat line.
  lua_draw_test::chat_lines.clear();
  EXPECT_NE(run("draw_quad(1, 'x', 1, 1)")
                .find("bad argument #2 to 'draw_quad' (number expected, got string)"),
            std::string::npos);
  // Lua accepts a number where a string is wanted, so the first argument passes and the complaint
  // is about the fourth.
  EXPECT_NE(run("draw_text(1, 1, 1, 'big')").find("bad argument #4 to 'draw_text'"),
            std::string::npos);
  EXPECT_TRUE(lua_draw_test::chat_lines.empty());
}

}  // namespace
