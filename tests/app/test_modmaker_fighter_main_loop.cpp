// The mod editor's fighter pages in the real main loop under Xvfb. Alt+M opens the
// editor on a mod that reads both fighters into one table, and the editor's opening
// gives each its own. Presses at the window points where fighter 0's head and one of
// its joints are drawn pick them through the renderer's own unprojection and change
// none of the game's joint states; a second press and a drag move them, and each
// move is in data/mod/modmaker.kmm, in the definition reread from it and in the
// rebuilt fighter. Fighter 1's head moves the other way under the same drag, and a
// density typed for Ziz stays Ziz's. Focusing the grip field switches the hand's
// collision box and leaving it switches it back, the wireframe box drops the filled
// pixels of a read-back frame, and "Free" and "Normal" set the camera mode and the
// field of view. A press that picks a part gives the scene the camera keys only:
// one Escape then closes the editor.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/tab.hpp>
#include <ode/ode.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// The fighters' joint geoms are transforms around an offset shape; ODE marks the
// transform calls deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "app/client_main.h"
#include "geom_points.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "main_loop_script.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/render.h"
#include "scene/camera.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace fs = std::filesystem;

namespace {

// A mod without "player" blocks: both fighters are read into one table, which the
// editor's opening commit splits into one per fighter.
constexpr const char *PLAIN_MOD =
    "version 12\n"
    "   body head\n"
    "      density 0.4000\n";

using Vec3 = std::array<double, 3>;

ModMaker &editor() { return *get_mod_maker(); }
// The tab of a page of the fighter area (the tabs are counted across the areas).
gcn::Tab &fighter_tab(int tab) { return *editor().tabOf(AREA_TABS[AREA_OBJECTS] + tab); }

// The line of the working mod that starts with key inside block ("body head",
// "joint l_knee") under "player fighter"; "" when there is none.
std::string written_line(int fighter, const std::string &block, const std::string &key) {
  std::ifstream in("data/mod/modmaker.kmm");
  std::string line;
  int player = -1;
  std::string current;
  while (std::getline(in, line)) {
    if (sscanf(line.c_str(), "player %d", &player) == 1) continue;
    if (line.rfind("   body ", 0) == 0 || line.rfind("   joint ", 0) == 0) current = line.substr(3);
    if (player == fighter && current == block && line.rfind("      " + key + " ", 0) == 0) return line;
  }
  return "";
}

// The three numbers of the block's "pos" line; NaNs when there is none.
Vec3 written_pos(int fighter, const std::string &block) {
  Vec3 p{NAN, NAN, NAN};
  sscanf(written_line(fighter, block, "pos").c_str(), "      pos %lf %lf %lf", &p[0], &p[1], &p[2]);
  return p;
}

Vec3 to_vec(const float *p) { return {p[0], p[1], p[2]}; }
// Where the shape of a fighter's geom is (a joint's sphere sits inside a transform).
Vec3 geom_pos(dGeomID g) {
  Vec3 p;
  shape_centre(g, p.data());
  return p;
}
Vec3 minus(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

void expect_near(const Vec3 &a, const Vec3 &b, double tolerance, const char *what) {
  for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], tolerance) << what << " axis " << i;
}

// A pointer point in the 3D view: right of the editor's window.
bool beside_editor(int x, int) {
  const gcn::Window &w = editor().window();
  return x > w.getX() + w.getWidth() + 4;
}

void push_button(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// Every joint state of both fighters.
std::array<int, 2 * NUM_JOINTS> joint_states() {
  std::array<int, 2 * NUM_JOINTS> s{};
  for (int f = 0; f < 2; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) s[f * NUM_JOINTS + j] = get_joint_state(f, j);
  }
  return s;
}

// The collision size of a fighter's body geom (box lengths, or the radius and
// length of a sphere or capsule).
Vec3 collision_size(dGeomID g) {
  Vec3 out{};
  switch (dGeomGetClass(g)) {
    case dBoxClass: {
      dVector3 l;
      dGeomBoxGetLengths(g, l);
      out = {l[0], l[1], l[2]};
      break;
    }
    case dSphereClass: out[0] = dGeomSphereGetRadius(g); break;
    case dCapsuleClass: {
      dReal r = 0;
      dReal len = 0;
      dGeomCapsuleGetParams(g, &r, &len);
      out = {r, len, 0};
      break;
    }
    default: break;
  }
  return out;
}
Vec3 sizes_as_built(const float *s, dGeomID g) {
  if (dGeomGetClass(g) == dSphereClass) return {s[0], 0, 0};
  if (dGeomGetClass(g) == dCapsuleClass) return {s[0], s[1], 0};
  return to_vec(s);
}

// Pixels of the rectangle around (x, y) within 24 of colour c on every channel.
int pixels_like(int x, int y, int half, const unsigned char c[3]) {
  const std::vector<unsigned char> px = read_rect(x - half, y - half, 2 * half, 2 * half);
  int n = 0;
  for (size_t i = 0; i + 2 < px.size(); i += 3) {
    bool same = true;
    for (int k = 0; k < 3; k++) same = same && std::abs(px[i + k] - c[k]) <= 24;
    n += same ? 1 : 0;
  }
  return n;
}

// What a drag stage saw.
struct Drag {
  int x = 0;
  int y = 0;
  Vec3 def_before{};
  Vec3 geom_offset{};  // the built geom's position less its definition's
  std::array<int, 2 * NUM_JOINTS> states{};
};

// The position in the live definition of what the editor shows.
Vec3 body_def(int fighter, int part) { return to_vec(get_world_def()->bodies[fighter][part].pos); }
Vec3 joint_def(int fighter, int joint) { return to_vec(get_world_def()->joints[fighter][joint].pos); }

// Four stages: the press that picks geom (done once picked() holds; the game's
// joint states stay as they were), its release, a second press with a motion of
// (dx, dy) while the button is held (done once the position def() gives has
// changed), and the release. d records the press point and the positions before.
void pick_and_drag(std::vector<Stage> *stages, std::shared_ptr<Drag> d, std::function<dGeomID()> geom,
                   std::function<bool()> picked, std::function<Vec3()> def, int dx, int dy) {
  stages->push_back(act_until(
      "a press where the part is drawn picks it",
      [=] {
        ASSERT_TRUE(find_geom_point(geom(), &d->x, &d->y, beside_editor)) << "the part is covered";
        d->states = joint_states();
        push_motion(d->x, d->y);
        push_button(SDL_MOUSEBUTTONDOWN, d->x, d->y);
      },
      [=] { return picked(); }));
  stages->push_back(act_until(
      "the release ends the press",
      [=] {
        EXPECT_EQ(joint_states(), d->states) << "a press in the editor plays no joint";
        push_button(SDL_MOUSEBUTTONUP, d->x, d->y);
      },
      [] { return editor().releaseCount() == 1; }));
  stages->push_back(act_until(
      "a second press and a drag move it",
      [=] {
        d->def_before = def();
        d->geom_offset = minus(geom_pos(geom()), d->def_before);
        push_button(SDL_MOUSEBUTTONDOWN, d->x, d->y);
        push_motion(d->x + dx, d->y + dy);
      },
      [=] { return def() != d->def_before; }));
  stages->push_back(act_until(
      "the release ends the drag", [=] { push_button(SDL_MOUSEBUTTONUP, d->x + dx, d->y + dy); },
      [] { return editor().releaseCount() == 1; }));
}

// The moved part as the file, the reread definition and the rebuilt fighter hold it.
void expect_rebuilt(int fighter, const std::string &block, const Drag &d, const Vec3 &def, dGeomID geom) {
  expect_near(written_pos(fighter, block), def, 1e-5, "the reread definition holds the file");
  expect_near(minus(geom_pos(geom), def), d.geom_offset, 1e-3, "the fighter is rebuilt there");
}

class ModMakerFighterMainLoopTest : public MainLoopTest {};

TEST_F(ModMakerFighterMainLoopTest, PicksDragsAndEditsFightersInTheRebuiltWorld) {
  start_program(std::string(PLAIN_START_CONFIG) + "framerate \"30\"\n");
  fs::create_directories("data/mod");
  {
    std::ofstream("data/mod/kelm_plain.kmm") << PLAIN_MOD;
  }
  script.stages = {escape_to_game()};
  script.stages.push_back(act_until(
      "Alt+M on the player's mod",
      [] {
        snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "kelm_plain.kmm");
        push_key(SDLK_m, KMOD_LALT);
      },
      [] { return isModMakerOpen(); }));
  auto fighter1_before = std::make_shared<Vec3>();
  script.stages.push_back(check("each fighter has its own tables", [fighter1_before] {
    const WorldDef *def = get_world_def();
    EXPECT_NE(def->bodies[0], def->bodies[1]);
    EXPECT_FLOAT_EQ(def->bodies[1][BODY_HEAD].density, 0.4f);
    *fighter1_before = body_def(1, BODY_HEAD);
  }));

  // Fighter 0's head, 50 pixels to the right.
  auto head0 = std::make_shared<Drag>();
  pick_and_drag(
      &script.stages, head0, [] { return players[0].geom[BODY_HEAD]; },
      [] {
        return editor().currentPageGroup() == AREA_FIGHTER && editor().shownBody() == BODY_HEAD &&
               get_local_state()->selected_player == 0;
      },
      [] { return body_def(0, BODY_HEAD); }, 50, 0);
  script.stages.push_back(check("the head moved along the ground by half a unit", [head0] {
    const Vec3 moved = minus(body_def(0, BODY_HEAD), head0->def_before);
    EXPECT_NEAR(std::fabs(moved[0]) + std::fabs(moved[1]), 0.5, 0.011);
    EXPECT_NEAR(moved[2], 0.0, 0.006);
    EXPECT_EQ(editor().area(AREA_FIGHTER).getSelectedTabIndex(), TAB_BODY);
    expect_rebuilt(0, "body head", *head0, body_def(0, BODY_HEAD), players[0].geom[BODY_HEAD]);
  }));

  // Fighter 1's head under the same drag.
  auto head1 = std::make_shared<Drag>();
  pick_and_drag(
      &script.stages, head1, [] { return players[1].geom[BODY_HEAD]; },
      [] { return editor().shownBody() == BODY_HEAD && get_local_state()->selected_player == 1; },
      [] { return body_def(1, BODY_HEAD); }, 50, 0);
  script.stages.push_back(check("fighter 1's head moved the other way", [head0, head1, fighter1_before] {
    EXPECT_EQ(head1->def_before, *fighter1_before) << "fighter 0's drag and the pick left fighter 1 alone";
    const Vec3 moved0 = minus(body_def(0, BODY_HEAD), head0->def_before);
    const Vec3 moved1 = minus(body_def(1, BODY_HEAD), head1->def_before);
    EXPECT_NEAR(moved1[0], -moved0[0], 0.011);
    EXPECT_NEAR(moved1[1], -moved0[1], 0.011);
    EXPECT_NEAR(moved1[2], moved0[2], 0.006);
    EXPECT_TRUE(editor().playerRadio(0, 1)->isSelected());
    expect_rebuilt(1, "body head", *head1, body_def(1, BODY_HEAD), players[1].geom[BODY_HEAD]);
  }));

  // A joint of fighter 0 that the camera shows in front of everything else, 50
  // pixels up.
  auto knee = std::make_shared<Drag>();
  auto joint = std::make_shared<int>(-1);
  script.stages.push_back(check("a joint in plain view", [joint] {
    for (int j : {JOINT_L_KNEE, JOINT_R_KNEE, JOINT_L_ELBOW, JOINT_R_ELBOW, JOINT_L_HIP, JOINT_R_HIP}) {
      int x = 0;
      int y = 0;
      if (find_geom_point(players[0].joint_geom[j], &x, &y, beside_editor)) {
        *joint = j;
        break;
      }
    }
    ASSERT_GE(*joint, 0) << "every joint tried is covered";
  }));
  pick_and_drag(
      &script.stages, knee, [joint] { return players[0].joint_geom[*joint]; },
      [joint] {
        return editor().area(AREA_FIGHTER).getSelectedTabIndex() == TAB_JOINT && editor().shownJoint() == *joint;
      },
      [joint] { return joint_def(0, *joint); }, 0, -50);
  script.stages.push_back(check("the joint rose and both joint pages tick it", [knee, joint] {
    EXPECT_TRUE(editor().jointRadio(*joint)->isSelected());
    EXPECT_TRUE(editor().scoreJointRadio(*joint)->isSelected());
    EXPECT_TRUE(editor().playerRadio(2, 0)->isSelected());
    const Vec3 moved = minus(joint_def(0, *joint), knee->def_before);
    EXPECT_GT(moved[2], 0.0);
    EXPECT_LE(moved[2], 0.506);
    char block[40];
    snprintf(block, sizeof block, "joint %s", joint_definition_table[*joint].name);
    expect_rebuilt(0, block, *knee, joint_def(0, *joint), players[0].joint_geom[*joint]);
  }));

  // A typed edit of Ziz's head reaches only Ziz.
  script.stages.push_back(act_until(
      "the Body tab", [] { click_centre(fighter_tab(TAB_BODY)); },
      [] { return editor().area(AREA_FIGHTER).getSelectedTabIndex() == TAB_BODY; }));
  script.stages.push_back(act_until(
      "Ziz", [] { click_centre(*editor().playerRadio(0, 1)); },
      [] { return editor().playerRadio(0, 1)->isSelected(); }));
  script.stages.push_back(act_until(
      "Ziz's head", [] { click_centre(*editor().bodyButton(0, BODY_HEAD)); },
      [] { return editor().shownBody() == BODY_HEAD; }));
  script.stages.push_back(act_until(
      "a click empties the density field", [] { click_centre(*editor().bodyField(12)); },
      [] { return editor().bodyField(12)->isFocused() && editor().bodyField(12)->getText().empty(); }));
  script.stages.push_back(act_until(
      "a density typed", [] { push_text("0.1234"); },
      [] { return editor().bodyField(12)->getText() == "0.1234"; }));
  script.stages.push_back(act_until(
      "Enter commits", [] { push_key(SDLK_RETURN); },
      [] { return written_line(1, "body head", "density") == "      density 0.1234"; }));
  script.stages.push_back(check("You keeps its head", [] {
    EXPECT_EQ(written_line(0, "body head", "density"), "      density 0.4000");
    EXPECT_FLOAT_EQ(get_world_def()->bodies[0][BODY_HEAD].density, 0.4f);
    EXPECT_FLOAT_EQ(get_world_def()->bodies[1][BODY_HEAD].density, 0.1234f);
  }));

  // The grip field: focus shows the hand's gripping size, leaving it the normal one.
  script.stages.push_back(act_until(
      "Body II", [] { click_centre(fighter_tab(TAB_BODY_FLAGS)); },
      [] { return editor().area(AREA_FIGHTER).getSelectedTabIndex() == TAB_BODY_FLAGS; }));
  script.stages.push_back(act_until(
      "fighter 0's left hand", [] { click_centre(*editor().playerRadio(1, 0)); },
      [] { return editor().playerRadio(1, 0)->isSelected(); }));
  script.stages.push_back(act_until(
      "the left hand", [] { click_centre(*editor().bodyButton(1, BODY_L_HAND)); },
      [] { return editor().shownBody() == BODY_L_HAND && editor().bodyAdvField(4)->isVisible(); }));
  auto hand = [] { return players[0].geom[BODY_L_HAND]; };
  script.stages.push_back(act_until(
      "a click into the grip field",
      [hand] {
        const BodyDef &d = get_world_def()->bodies[0][BODY_L_HAND];
        ASSERT_NE(to_vec(d.sides), to_vec(d.alt_sides)) << "the fixture's hand needs two sizes";
        expect_near(collision_size(hand()), sizes_as_built(d.sides, hand()), 1e-6, "the normal hand");
        click_centre(*editor().bodyAdvField(4));
      },
      [] { return editor().bodyAdvField(4)->isFocused(); }));
  script.stages.push_back(act_until(
      "the hand has its gripping size; a click into the sky leaves the field",
      [hand] {
        const BodyDef &d = get_world_def()->bodies[0][BODY_L_HAND];
        expect_near(collision_size(hand()), sizes_as_built(d.alt_sides, hand()), 1e-6, "the gripping hand");
        const gcn::Window &panel = editor().window();
        const int left = panel.getX() + panel.getWidth();
        push_click(left + (option_value(OPTION_WIDTH) - left) / 2, 10);
      },
      [] { return !editor().bodyAdvField(4)->isFocused(); }));
  script.stages.push_back(check("the hand is back to its normal size", [hand] {
    const BodyDef &d = get_world_def()->bodies[0][BODY_L_HAND];
    expect_near(collision_size(hand()), sizes_as_built(d.sides, hand()), 1e-6, "the normal hand again");
  }));

  // Wireframe: the chest's filled pixels go.
  auto chest = std::make_shared<std::array<int, 2>>();
  auto filled = std::make_shared<int>(0);
  auto colour = std::make_shared<std::array<unsigned char, 3>>();
  script.stages.push_back(act_until(
      "the Misc tab", [] { click_centre(fighter_tab(TAB_MISC)); },
      [] { return editor().area(AREA_FIGHTER).getSelectedTabIndex() == TAB_MISC; }));
  script.stages.push_back(act_until(
      "a filled chest; the wireframe box",
      [chest, filled, colour] {
        int x = 0;
        int y = 0;
        ASSERT_TRUE(find_geom_point(players[0].geom[BODY_CHEST], &x, &y, beside_editor));
        (*chest)[0] = x;
        (*chest)[1] = y;
        const std::vector<unsigned char> c = read_rect(x, y, 1, 1);
        std::copy(c.begin(), c.end(), colour->begin());
        *filled = pixels_like(x, y, 6, colour->data());
        EXPECT_GT(*filled, 72) << "most of the 12 x 12 pixels show the chest";
        click_centre(*editor().wireframe());
      },
      [] { return render_view.wireframe; }));
  script.stages.push_back(act_until(
      "the wireframe frame keeps only lines of the chest",
      [chest, filled, colour] {
        const int lines = pixels_like((*chest)[0], (*chest)[1], 6, colour->data());
        EXPECT_LT(lines, *filled / 2) << "filled " << *filled;
        click_centre(*editor().wireframe());
      },
      [] { return !render_view.wireframe; }));

  // The camera buttons.
  script.stages.push_back(act_until(
      "Free",
      [] {
        render_set_fov(70.0f);
        click_centre(*editor().miscButton(7));
      },
      [] { return get_camera_state()->mode == 3; }));
  script.stages.push_back(act_until(
      "Normal",
      [] {
        EXPECT_FLOAT_EQ(active_renderer->get_fov(), 50.0f);
        render_set_fov(70.0f);
        click_centre(*editor().miscButton(8));
      },
      [] { return get_camera_state()->mode == 0; }));
  // A press into the scene picks a part of fighter 0 (its head, or a joint before
  // it); the scene has the camera keys then, not the game's: one Escape closes the
  // editor.
  auto at = std::make_shared<std::array<int, 2>>();
  script.stages.push_back(act_until(
      "a press where the head is drawn picks",
      [at] {
        EXPECT_FLOAT_EQ(active_renderer->get_fov(), 50.0f);
        LocalState *local = get_local_state();
        local->selected_joint = local->selected_body = -1;
        ASSERT_TRUE(find_geom_point(players[0].geom[BODY_HEAD], &(*at)[0], &(*at)[1], beside_editor));
        push_motion((*at)[0], (*at)[1]);
        push_button(SDL_MOUSEBUTTONDOWN, (*at)[0], (*at)[1]);
      },
      [] { return get_local_state()->selected_joint >= 0 || get_local_state()->selected_body >= 0; }));
  script.stages.push_back(act_until(
      "the release", [at] { push_button(SDL_MOUSEBUTTONUP, (*at)[0], (*at)[1]); },
      [] { return editor().releaseCount() == 1; }));
  script.stages.push_back(act_until(
      "one Escape closes",
      [] {
        EXPECT_TRUE(editor().catcher().isFocused());
        EXPECT_EQ(has_text_focus(), 0);
        push_key(SDLK_ESCAPE);
      },
      [] { return !isModMakerOpen() && current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("the player's mod is back",
                                [] { EXPECT_STREQ(get_local_rules()->mod, "kelm_plain.kmm"); }));
  run_script();
}

}  // namespace
