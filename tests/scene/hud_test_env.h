// The fixture of the HUD, menu-text and marker tests: a GL window with a renderer
// that records its 2D and marker drawings (with the colour current at each) and
// opens the game's real font slots, the text drawers' observer (render/text.h)
// recording every text asked for and every 2D projection change, and recorders in
// the HUD's seam for the user list, the hover state and the cursor.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "options/options.h"
#include "render/cursors.h"
#include "render/facade.h"
#include "render/fonts.h"
#include "render/gl_test_env.h"
#include "render/text.h"
#include "gui/gui.h"
#include "net/user_list.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "script/chat/chat.h"
#include "script/chat/chat_line.h"
#include "script/chat/scroll_list.h"
#include "sim/global_objects.h"
#include "support/hook_tables.h"

// Everything here lives in its own namespace: other scene tests have recorders of
// the same names.
namespace hud_test {

struct TextCall {
  char kind;  // as TextDrawCall: 'l' at x, 'r' right-aligned (x = margin), 'c' centred, 'a'
              // centred shifted by x, 's' small, 'w' 16-bit at x, 'W' 16-bit right-aligned, 'C'
              // 16-bit centred
  std::string text;
  int font;
  float x, y;
  int row;
  float alpha;
};

struct DrawCall {
  std::string op;  // "disk", "outline", "quad", "sphere_at", "sphere", "box", "capsule",
                   // "indicator", "mesh"
  std::vector<float> args;
  float colour[4];
};

inline std::vector<TextCall> text_calls;
inline std::vector<DrawCall> draw_calls;
inline std::vector<int> cursor_shapes;
inline std::vector<std::string> user_rows;
// The 2D projection's changes in order: 1 push_ortho_2d, 0 pop_ortho_2d.
inline std::vector<int> ortho_calls;
// The game room's user list the HUD reads (global object slot 10), filled from
// user_rows as the game server's lines fill it: each row copied as it stands, up to
// the record's 32 bytes (a full row holds no terminator).
inline UserList test_room_users;
inline void fill_room_users() {
  test_room_users.clear();
  for (size_t i = 0; i < user_rows.size() && i < USER_LIST_NAMES; i++)
    strncpy(test_room_users.names[i], user_rows[i].c_str(), USER_NAME_SIZE);
}

// A link line printed into the current chat tab with the pointer over its text
// (on), or the pointer over no line of the tab.
inline void hover_chat_link(bool on) {
  const int tab = chat_current_tab();
  ScrollList &list = *chat_tab_scroll_list(tab);
  list.hover_row = -1;
  if (!on) return;
  chat_print("see http://kelm.invalid/x", 8);
  const ChatTab &t = chat_tabs.tabs[tab];
  list.hover_row = t.head - t.first - list.first;  // the row whose ring slot is the newest line
  list.hover_x = CHAT_LIST_X;
}

inline std::string narrow(const uint16_t *t) {
  std::string s;
  for (; t && *t; t++) s += static_cast<char>(*t);
  return s;
}

inline void record_text(char kind, const std::string &text, int font, float x, float y) {
  text_calls.push_back({kind, text, font, x, y, hud_colour_row, hud_colour_alpha});
}

inline void record_draw(const char *op, std::initializer_list<float> args) {
  DrawCall c{op, args, {}};
  for (int i = 0; i < 4; i++) c.colour[i] = current_colour[i];
  draw_calls.push_back(c);
}

class RecordingRender : public Render {
 public:
  ~RecordingRender() override { release(); }
  bool init() override { return true; }
  void draw_disk(int slices, int loops, int additive, float x, float y, float inner, float outer,
                 float start, float sweep) override {
    record_draw("disk",
                {float(slices), float(loops), float(additive), x, y, inner, outer, start, sweep});
  }
  void draw_rect_outline(float x1, float y1, float x2, float y2) override {
    record_draw("outline", {x1, y1, x2, y2});
  }
  void draw_quad(float x1, float y1, float x2, float y2) override {
    record_draw("quad", {x1, y1, x2, y2});
  }
  void draw_sphere_at(float x, float y, float z, float size) override {
    record_draw("sphere_at", {x, y, z, size});
  }
  void draw_sphere(const float pos[3], const float[3], const float[3], const float[12], int type,
                   float radius, Texture *, Texture *, int) override {
    record_draw("sphere", {pos[0], pos[1], pos[2], float(type), radius});
  }
  void draw_box(const float pos[3], const float[3], const float[3], const float[12],
                const float sides[3], int type, Texture *, Texture *, int) override {
    record_draw("box", {pos[0], pos[1], pos[2], sides[0], sides[1], sides[2], float(type)});
  }
  void draw_capsule(const float pos[3], const float[3], const float[3], const float[12], int type,
                    float length, float radius, Texture *, Texture *, int) override {
    record_draw("capsule", {pos[0], pos[1], pos[2], float(type), length, radius});
  }
  void draw_sphere_now(const float pos[3], const float[3], const float[3], const float[12],
                       int type, float radius, Texture *, Texture *, int) override {
    record_draw("sphere_now", {pos[0], pos[1], pos[2], float(type), radius});
  }
  void draw_capsule_now(const float pos[3], const float[3], const float[3], const float[12],
                        int type, float length, float radius, Texture *, Texture *, int) override {
    record_draw("capsule_now", {pos[0], pos[1], pos[2], float(type), length, radius});
  }
  void draw_joint_indicator(const double pos[3], const double[12], const float axis[3], float angle,
                            float radius) override {
    record_draw("indicator", {float(pos[0]), float(pos[1]), float(pos[2]), axis[0], axis[1],
                              axis[2], angle, radius});
  }
  void draw_custom_mesh(int fighter, int part, const float pos[3], const float[12],
                        const float scale[3], Texture *, bool) override {
    record_draw("mesh", {float(fighter), float(part), pos[0], pos[1], pos[2], scale[0], scale[1],
                         scale[2]});
  }
};

inline Render *make_recording_render() { return new RecordingRender(); }

// The 2D texts the drawers are asked for (the scene's 3D texts are the shout tests').
inline void record_text_call(const TextDrawCall &c) {
  if (c.kind == '3') return;
  record_text(c.kind, c.text ? std::string(c.text) : narrow(c.text_w), c.slot, c.x, c.y);
}

// The width of a 16-bit text in a font slot, as the text box measures it.
inline int width_w(int font, const std::string &text) {
  std::vector<uint16_t> w(text.begin(), text.end());
  w.push_back(0);
  return text_width_w(font, w.data());
}

inline void install_hud_recorders() {
  hud_events = {};
  text_draw_observer = record_text_call;
  ortho_2d_observer = [](int push) { ortho_calls.push_back(push); };
  cursor_shape_observer = [](int shape) { cursor_shapes.push_back(shape); };
  hud_events.close_screen = close_screen;
}

class HudTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    kept_.keep(hud_events);
    // No screen table: only the game itself is a screen.
    register_screen_rows(nullptr, 0);
    use_game_fonts();
    if (HasFatalFailure()) return;
    renderer_factory.make_raytrace = make_recording_render;
    renderer_factory.make_shader = make_recording_render;
    renderer_factory.make_basic = make_recording_render;
    renderer_factory.publish = [](Render *) {};
    ASSERT_TRUE(create_renderer());
    ASSERT_NE(font_slots[FONT_SMALL].font, nullptr);
    reset_options();
    set_option(OPTION_WIDTH, 800);
    set_option(OPTION_HEIGHT, 600);
    install_hud_recorders();
    reset_hud_state();
    text_calls.clear();
    draw_calls.clear();
    cursor_shapes.clear();
    ortho_calls.clear();
    user_rows.clear();
    fill_room_users();
    kept_room_users_ = global_objects[SLOT_ROOM_USERS];
    global_objects[SLOT_ROOM_USERS] = &test_room_users;
    hover_kind = HOVER_NOTHING;
    hover_chat_link(false);
  }
  void TearDown() override {
    text_draw_observer = nullptr;
    ortho_2d_observer = nullptr;
    hover_chat_link(false);
    global_objects[SLOT_ROOM_USERS] = kept_room_users_;
    cursor_shape_observer = nullptr;
    kept_.restore();
    register_screen_rows(nullptr, 0);
    set_current_screen(SCREEN_GAME);
    game_input_enabled = 1;
    reset_options();
    GlTest::TearDown();
  }

  // The recorded texts equal to `text`.
  static std::vector<TextCall> texts(const std::string &text) {
    std::vector<TextCall> out;
    for (const TextCall &c : text_calls) {
      if (c.text == text) out.push_back(c);
    }
    return out;
  }
  // The draws of a text the HUD outlines (the names and scores): eight in white or
  // black one pixel around it, then the text itself twice. Returns the text's own
  // draws, the last of each group of ten; a group that is not so fails the test.
  static std::vector<TextCall> outlined_texts(const std::string &text) {
    const std::vector<TextCall> all = texts(text);
    EXPECT_EQ(all.size() % 10, 0u) << text;
    std::vector<TextCall> faces;
    for (size_t g = 0; g + 10 <= all.size(); g += 10) {
      const TextCall &face = all[g + 9];
      EXPECT_EQ(all[g + 8].x, face.x) << text;
      EXPECT_EQ(all[g + 8].y, face.y) << text;
      EXPECT_EQ(all[g + 8].row, face.row) << text;
      int around = 0;
      for (size_t i = g; i < g + 8; i++) {
        const TextCall &o = all[i];
        EXPECT_TRUE(o.row == 1 || o.row == 7) << text << ": outline in row " << o.row;
        EXPECT_EQ(o.font, face.font) << text;
        EXPECT_EQ(o.kind, face.kind) << text;
        const float dx = o.x - face.x;
        const float dy = o.y - face.y;
        if (dx >= -1.0f && dx <= 1.0f && dy >= -1.0f && dy <= 1.0f && (dx != 0.0f || dy != 0.0f)) around++;
      }
      EXPECT_EQ(around, 8) << text << ": the outline's eight draws around the text";
      faces.push_back(face);
    }
    return faces;
  }
  static std::vector<DrawCall> draws(const std::string &op) {
    std::vector<DrawCall> out;
    for (const DrawCall &c : draw_calls) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }

  HookTables kept_;
  void *kept_room_users_ = nullptr;  // the room's list before the test's
};

}  // namespace hud_test
