// An offline game played through the real main loop under the X display, with
// pushed SDL events (keys, clicks, the wheel) between frames (main_loop_script.h).
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// The fighters' geoms are transforms around an offset shape; ODE marks the
// transform calls deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "app/client_main.h"
#include "cosmetics/bool_func.h"
#include "cosmetics/effects.h"
#include "cosmetics/flames.h"
#include "cosmetics/hair.h"
#include "app/driver.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "gui/gui.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/render.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/world.h"
#include "geom_points.h"
#include "shape_centre.h"
#include "main_loop_script.h"

namespace {

constexpr int MATCH_FRAMES = 20;
constexpr int TURN_FRAMES = 10;

// The window position of fighter 0's joint as the last frame drew it; its depth in
// out[2] (smaller is nearer the camera).
void project_joint(int joint, double out[3]) {
  double at[3];
  shape_centre(players[0].joint_geom[joint], at);
  render_project_to_screen(out, static_cast<float>(at[0]), static_cast<float>(at[1]),
                           static_cast<float>(at[2]));
}

// A window point whose pick ray meets fighter 0's joint before any other joint or
// hand of the fighters, searched outward from the joint's projection; false when
// every point near it is covered.
bool find_clear_point(int joint, int *x, int *y) {
  double centre[3];
  project_joint(joint, centre);
  dGeomID ray = dCreateRay(nullptr, 100);
  bool found = false;
  for (int r = 0; r <= 40 && !found; r += 2) {
    for (int dy = -r; dy <= r && !found; dy += 2) {
      for (int dx = -r; dx <= r && !found; dx += 2) {
        if (std::abs(dx) != r && std::abs(dy) != r) continue;  // the ring of radius r only
        const int px = static_cast<int>(centre[0]) + dx;
        const int py = static_cast<int>(centre[1]) + dy;
        double from[3];
        double to[3];
        render_unproject_ray(from, to, static_cast<float>(px), static_cast<float>(py));
        const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
        dGeomRaySet(ray, from[0], from[1], from[2], d[0], d[1], d[2]);
        const double own = ray_hit(ray, players[0].joint_geom[joint]);
        if (own < 0) continue;
        bool clear = true;
        for (int f = 0; f < 2 && clear; f++) {
          for (int j = 0; j < NUM_JOINTS && clear; j++) {
            if (f == 0 && j == joint) continue;
            const double other = ray_hit(ray, players[f].joint_geom[j]);
            if (other >= 0 && other <= own + 0.05) clear = false;
          }
          for (int b : {11, 12}) {
            const double other = ray_hit(ray, players[f].geom[b]);
            if (other >= 0 && other <= own + 0.05) clear = false;
          }
        }
        if (clear) {
          *x = px;
          *y = py;
          found = true;
        }
      }
    }
  }
  dGeomDestroy(ray);
  return found;
}


bool planning_a_live_turn() {
  const GameState *g = get_game_state();
  return !turn_running() && g->game_over == 0 && get_local_state()->replay_mode == 0;
}

struct Pixel {
  int r, g, b;
};

// The colour the frame being drawn has at window point (x, y) (y down), read from
// the back buffer before the frame is swapped.
Pixel read_back(int x, int y) {
  int w = 0;
  int h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  unsigned char px[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return {px[0], px[1], px[2]};
}

std::string base_config() {
  return std::string("width \"1280\"\nheight \"720\"\nshaders \"0\"\n") +
         "autosave \"0\"\nmousebuttons \"3\"\nrememberrules \"1\"\n" + "matchframes \"" +
         std::to_string(MATCH_FRAMES) + "\"\n" + "turnframes \"" + std::to_string(TURN_FRAMES) +
         "\"\n";
}

class EndToEndTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(base_config());
  }
  // Shuts the program down and starts it again from a configuration with the
  // extra lines, as a player who edited default.cfg between two runs.
  void restart_with(const std::string &extra_lines) { restart_program(base_config() + extra_lines); }
};

}  // namespace

TEST_F(EndToEndTest, AnOfflineMatchFromTheFirstClickToTheNextGame) {
  ASSERT_EQ(option_value(OPTION_MOUSEBUTTONS), 3);
  ASSERT_EQ(option_value(OPTION_WIDTH), 1280);
  ASSERT_EQ(option_value(OPTION_HEIGHT), 720);
  int elbow = -1;
  int elbow_x = 0;
  int elbow_y = 0;
  int frame_before_turn = 0;
  bool turn_seen_running = false;
  int space_block_start = 0;
  GameState *g = get_game_state();
  LocalState *local = get_local_state();

  auto click_elbow = [&] {
    ASSERT_TRUE(find_clear_point(elbow, &elbow_x, &elbow_y)) << "the elbow is covered";
    push_click(elbow_x, elbow_y);
  };

  script.stages = {
      escape_to_game(),
      {"a local game waits for the first turn",
       [&](int) { return planning_a_live_turn() && g->match_frame == 0; }},
      {"a click on the nearer elbow selects it",
       [&](int f) {
         // The camera settles first.
         if (f < 30) return false;
         if (f == 30) {
           double r[3];
           double l[3];
           project_joint(JOINT_R_ELBOW, r);
           project_joint(JOINT_L_ELBOW, l);
           elbow = r[2] < l[2] ? JOINT_R_ELBOW : JOINT_L_ELBOW;
           EXPECT_GT(g->num_players, 1);
           click_elbow();
           return false;
         }
         return local->selected_player == 0 && local->selected_joint == elbow;
       }},
      hold_every_joint("'c' until every joint holds"),
      {"a click on the selected elbow turns it forward",
       [&](int f) {
         if (f == 0) {
           click_elbow();
           return false;
         }
         return get_joint_state(0, elbow) == 1;
       }},
      {"the wheel down turns it back",
       [&](int f) {
         if (f == 0) {
           EXPECT_EQ(local->selected_joint, elbow);
           push_wheel(-1);
           return false;
         }
         return get_joint_state(0, elbow) == 2;
       }},
      {"the wheel up turns it forward",
       [&](int f) {
         if (f == 0) {
           push_wheel(1);
           return false;
         }
         return get_joint_state(0, elbow) == 1;
       }},
      {"'x' holds it",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_x);
           return false;
         }
         return get_joint_state(0, elbow) == 3;
       }},
      {"space runs the turn and planning returns",
       [&](int f) {
         if (f == 0) {
           frame_before_turn = g->match_frame;
           push_key(SDLK_SPACE);
           return false;
         }
         if (turn_running()) turn_seen_running = true;
         if (!(planning_a_live_turn() && g->match_frame > frame_before_turn)) return false;
         EXPECT_TRUE(turn_seen_running);
         EXPECT_EQ(g->match_frame, frame_before_turn + TURN_FRAMES);
         EXPECT_EQ(g->game_over, 0);
         // The choice went into the hinge motor: no choice pending, the motor holds.
         EXPECT_EQ(get_joint_move(0, elbow), 0);
         EXPECT_EQ(get_joint_state(0, elbow), 3);
         return true;
       }},
      {"space to the end of the match",
       [&](int f) {
         if (g->game_over == 1) return true;
         if (!turn_running() && f % 2 == 0) push_key(SDLK_SPACE);
         return false;
       }},
      {"the draw is announced",
       [&](int) {
         const CenterMessage *m = get_center_message();
         if (strcmp(m->lines[0], "DRAW!") != 0) return false;
         EXPECT_EQ(g->game_over, 1);
         EXPECT_EQ(g->result_type, 1);
         EXPECT_EQ(m->colour_row, 16);
         EXPECT_GE(g->match_frame, MATCH_FRAMES);
         return true;
       }},
      {"space at once replays the match from frame 0",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_SPACE);
           space_block_start = game_clock_ms;
           return false;
         }
         if (local->replay_mode != 1) return false;
         EXPECT_LT(g->match_frame, TURN_FRAMES);
         return true;
       }},
      {"space within three seconds does nothing",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_SPACE);
           return false;
         }
         if (f < 3) return false;
         EXPECT_LT(game_clock_ms - space_block_start, 3000);
         // Still the replay: no new game started.
         EXPECT_EQ(local->replay_mode, 1);
         return true;
       }},
      {"three seconds pass", [&](int) { return game_clock_ms - space_block_start > 3100; }},
      {"space then starts a new local game",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_SPACE);
           return false;
         }
         return planning_a_live_turn() && g->match_frame == 0;
       }},
  };

  run_script();
}

// Fighters 0 and 1 wear the default folders the build draws, custom/kelm and
// custom/ziz, as the game's own new-game step loads them: the chests keep the team
// colours, and with "bumpmapping" on the renderer lights the bodies through their
// bump maps, which the plain path of "bumpmapping" 0 does not.
TEST_F(EndToEndTest, FightersWearTheirCustomFoldersBumpLitOrPlain) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::copy(fs::path(KELMORAD_GAME_DIR) / "custom", fs::path(dir_.path()) / "custom",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << "copying the customisation folders: " << ec.message();

  struct Seen {
    bool drawn = false;
    bool bump_mapping = false;
    std::string stomach_bump;
    Pixel chest[2] = {};
    Pixel stomach = {};
    Pixel joint = {};  // no bump map: drawn the same either way
  };
  auto play = [&](Seen *seen) {
    script.stages = {
        escape_to_game(),
        {"a local game waits for the first turn",
         [&](int) { return planning_a_live_turn() && get_game_state()->match_frame == 0; }},
        {"the settled frame shows the fighters",
         [&](int f) {
           if (f < 30) return false;
           const RenderBasic *basic = dynamic_cast<const RenderBasic *>(active_renderer);
           EXPECT_NE(basic, nullptr);
           seen->bump_mapping = basic && basic->bump_mapping;
           const Texture *bump = body_bump_textures[0][BODY_STOMACH];
           seen->stomach_bump = bump && bump->is_loaded() ? bump->name : "";
           int x = 0;
           int y = 0;
           for (int fighter = 0; fighter < 2; fighter++) {
             EXPECT_TRUE(find_geom_point(players[fighter].geom[BODY_CHEST], &x, &y)) << fighter;
             seen->chest[fighter] = read_back(x, y);
           }
           EXPECT_TRUE(find_geom_point(players[0].geom[BODY_STOMACH], &x, &y));
           seen->stomach = read_back(x, y);
           EXPECT_TRUE(find_geom_point(players[0].joint_geom[JOINT_ABS], &x, &y));
           seen->joint = read_back(x, y);
           seen->drawn = true;
           return true;
         }},
    };
    run_script();
  };

  Seen bumped;
  play(&bumped);
  restart_with("bumpmapping \"0\"\n");
  Seen plain;
  play(&plain);

  ASSERT_TRUE(bumped.drawn && plain.drawn);
  EXPECT_TRUE(bumped.bump_mapping);
  EXPECT_FALSE(plain.bump_mapping);
  // The bump maps are loaded either way; only the renderer's choice differs.
  EXPECT_EQ(bumped.stomach_bump, "custom/kelm/stomach_bump");
  EXPECT_EQ(plain.stomach_bump, "custom/kelm/stomach_bump");
  for (const Seen *s : {&bumped, &plain}) {
    SCOPED_TRACE(s == &bumped ? "bump-lit" : "plain");
    const Pixel &red = s->chest[0];
    const Pixel &blue = s->chest[1];
    EXPECT_GT(red.r, red.g + 40) << red.r << " " << red.g << " " << red.b;
    EXPECT_GT(red.r, red.b + 40) << red.r << " " << red.g << " " << red.b;
    EXPECT_GT(blue.b, blue.r + 40) << blue.r << " " << blue.g << " " << blue.b;
    EXPECT_GE(blue.b, blue.g) << blue.r << " " << blue.g << " " << blue.b;
  }
  const Pixel &a = bumped.stomach;
  const Pixel &b = plain.stomach;
  const int difference = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  EXPECT_GT(difference, 48) << "bump-lit " << a.r << " " << a.g << " " << a.b << ", plain " << b.r
                            << " " << b.g << " " << b.b;
  // A joint has no bump map: both runs draw it alike, so the stomach's change is the
  // bump path's and not a different view or light.
  const Pixel &ja = bumped.joint;
  const Pixel &jb = plain.joint;
  EXPECT_LE(std::abs(ja.r - jb.r) + std::abs(ja.g - jb.g) + std::abs(ja.b - jb.b), 12)
      << ja.r << " " << ja.g << " " << ja.b << " / " << jb.r << " " << jb.g << " " << jb.b;
}

namespace {

// An uncompressed 32-bit TGA of side x side pixels, all of one colour.
std::string solid_tga(int side, int r, int g, int b, int a) {
  std::string file(18, '\0');
  file[2] = 2;
  file[12] = static_cast<char>(side);
  file[14] = static_cast<char>(side);
  file[16] = 32;
  file[17] = 8;  // eight bits of alpha
  for (int i = 0; i < side * side; i++) {
    for (int c : {b, g, r, a}) file.push_back(static_cast<char>(c));
  }
  return file;
}

// A cube of side 2 around the origin with normals and texture coordinates, and its
// material beside it.
const char kCubeObj[] =
    "mtllib HEAD.mtl\n"
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
    "usemtl skin\n"
    "f 1/1/1 4/4/1 3/3/1 2/2/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 1/1/3 2/2/3 6/3/3 5/4/3\n"
    "f 4/1/4 8/2/4 7/3/4 3/4/4\nf 1/1/5 5/2/5 8/3/5 4/4/5\nf 2/1/6 3/2/6 7/3/6 6/4/6\n";
const char kCubeMtl[] = "newmtl skin\nKa 1 1 1\nKd 1 1 1\n";

// Fighter 0's folder as a player would fill it: the head replaced by a green
// textured cube fitted to it, a purple flame on the groin, yellow hair.
void write_kelm_folder(const TempGameDir &dir) {
  ASSERT_TRUE(dir.write_file("custom/kelm/HEAD.obj", kCubeObj));
  ASSERT_TRUE(dir.write_file("custom/kelm/HEAD.mtl", kCubeMtl));
  ASSERT_TRUE(dir.write_file("custom/kelm/head_obj.tga", solid_tga(8, 0, 255, 0, 255)));
  ASSERT_TRUE(dir.write_file("custom/kelm/flame.tga", solid_tga(16, 255, 255, 255, 255)));
  ASSERT_TRUE(dir.write_file("custom/kelm/hair.tga", solid_tga(8, 255, 255, 255, 255)));
  std::string item;
  // Object id 1, white, opaque, textured, fitted, replacing the head.
  item += "OBJ0 0; 1 1 255 1 1 1 0\n";
  // A purple flame on the groin (body 4) that stays where it is born, so the frame
  // shows it in one place: the full time step, no damping, drawn additively, never
  // sunk; purple at birth and at death, each particle living 25 frames, 30 born a
  // frame, 0.2 wide; no velocity, gravity or jitter.
  int flame[52] = {4, 100, 100, 1, 0, 255, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0,
                   0, 25, 0, 0, 100, 20, 0, 20};
  item += "FLAME0 0;";
  for (int v : flame) item += " " + std::to_string(v);
  item += "\n";
  // Eight rigid strands around the crown, yellow.
  for (int i = 0; i < 8; i++) {
    const int hair[16] = {1, 1, 45 * i, 60, 20, 10, 6, 25, 15, 10, 40, 30, 9, 0, 100, 50};
    item += "HAIR" + std::to_string(i) + " 0;";
    for (int v : hair) item += " " + std::to_string(v);
    item += "\n";
  }
  ASSERT_TRUE(dir.write_file("custom/kelm/item.dat", item));
}

// Pixels of the frame being drawn that are clearly green, yellow and purple.
struct ColourCounts {
  int green = 0, yellow = 0, purple = 0;
};

ColourCounts count_colours() {
  int w = 0;
  int h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  const std::vector<unsigned char> px = read_rect(0, 0, w, h);
  ColourCounts c;
  for (size_t i = 0; i + 2 < px.size(); i += 3) {
    const int r = px[i], g = px[i + 1], b = px[i + 2];
    if (g > r + 60 && g > b + 60) c.green++;
    if (r > b + 60 && g > b + 60 && std::abs(r - g) < 50) c.yellow++;
    if (r > g + 60 && b > g + 60 && std::abs(r - b) < 60) c.purple++;
  }
  return c;
}

}  // namespace

// A new game of the program applies fighter 0's folder: its frame shows the model
// that replaces the head, the flames on the groin and the hair; switching option
// "obj", "particles" or "hair" off takes exactly that colour out of the next frame.
TEST_F(EndToEndTest, AFightersFolderShowsItsModelFlamesAndHair) {
  write_kelm_folder(dir_);
  restart_with("");
  // The program's main makes the object switch; the test runs the loop without it.
  create_bool_funcs();
  ColourCounts all{};
  ColourCounts without[3]{};
  const int options[3] = {OPTION_OBJ, OPTION_PARTICLES, OPTION_HAIR};

  script.stages = {
      escape_to_game(),
      {"a local game waits for the first turn",
       [&](int) { return planning_a_live_turn() && get_game_state()->match_frame == 0; }},
      {"fighter 0 wears its folder",
       [&](int f) {
         // The camera settles, the flames grow, the folders' models are read.
         if (f < 40 || folders_pending()) return false;
         EXPECT_STREQ(players[0].custom_name, "kelm");
         EXPECT_NE(players[0].customs.models[BODY_HEAD].shapes, nullptr);
         EXPECT_TRUE(players[0].customs.models[BODY_HEAD].partless);
         EXPECT_EQ(hair_object(0)->mode(), HAIR_MODE_ACTIVE);
         EXPECT_TRUE(flame_texture(0) && flame_texture(0)->is_loaded());
         EXPECT_TRUE(object_textures[0][BODY_HEAD]->is_loaded());
         all = count_colours();
         return true;
       }},
  };
  for (int k = 0; k < 3; k++) {
    script.stages.push_back({"one option off for a frame", [&, k](int f) {
                               if (f == 0) {
                                 set_option(options[k], 0);
                                 return false;
                               }
                               without[k] = count_colours();
                               set_option(options[k], 1);
                               return true;
                             }});
  }
  run_script();
  destroy_bool_funcs();

  EXPECT_GT(all.green, 200) << "the head's model";
  EXPECT_GT(all.purple, 200) << "the flames";
  EXPECT_GT(all.yellow, 100) << "the hair";
  EXPECT_LT(without[0].green, all.green / 10) << "obj off";
  EXPECT_LT(without[1].purple, all.purple / 10) << "particles off";
  EXPECT_LT(without[2].yellow, all.yellow / 10) << "hair off";
  // Each switch takes out its own colour only.
  EXPECT_GT(without[0].purple, all.purple / 2);
  EXPECT_GT(without[1].green, all.green / 2);
  EXPECT_GT(without[2].green, all.green / 2);
  EXPECT_EQ(program_stderr_.find("failed to load custom/kelm"), std::string::npos) << program_stderr_;
}
