// Scene markers and figure previews.
#include "scene/markers.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include "options/options.h"
#include "render/draw_colour.h"
#include "render/facade.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "keyframes/keyframes.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "sim/body_forces.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/joint_choice.h"
#include "sim/records.h"
#include "sim/rpg.h"

// Angle in degrees, kept between frames; it advances per drawn indicator, not by elapsed time.
float joint_indicator_spin = 0.0f;

namespace {


const double ZERO3[3] = {0.0, 0.0, 0.0};
// ODE's rotation layout: three rows of four, the fourth number of each row being padding.
const double IDENTITY[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

Texture *empty_texture() { return ui_texture_table[UI_TEXTURE_EMPTY].texture; }

// Sets no colour, so callers choose one first; the floats are widened because the ODE-style call
// takes doubles.
void sphere_at(const float p[3], float radius) {
  const double pos[3] = {p[0], p[1], p[2]};
  render_draw_sphere_ode(pos, ZERO3, ZERO3, IDENTITY, 0, radius, empty_texture(), empty_texture(),
                         0);
}

}  // namespace

void draw_orbit_marker() {
  const float *t = get_camera_state()->target;
  set_draw_colour(COLOUR_BLUE);
  sphere_at(t, 0.05f);
  glBegin(GL_LINES);
  glVertex3f(t[0], t[1], t[2]);
  glVertex3f(t[0], t[1], 0.3f);
  glVertex3f(t[0] + 0.8f, t[1], t[2]);
  glVertex3f(t[0] - 0.8f, t[1], t[2]);
  glVertex3f(t[0], t[1] + 0.8f, t[2]);
  glVertex3f(t[0], t[1] - 0.8f, t[2]);
  glEnd();
}

void draw_keyframe_path(GameState *gs) {
  if (!option_value(OPTION_KEYFRAMES)) return;
  render_capture_view();
  render_begin_sprites();
  set_draw_colour(COLOUR_DARK_BLUE);
  for (int i = 0; i < CAMERA_KEYFRAME_SLOTS; i++) {
    // Past slot 0 a frame of 0 ends the walk, which is how a free slot reads.
    if (i > 0 && camera_keyframes[i].frame == 0) break;
    const float *p = camera_keyframes[i].position;
    render_draw_sphere_at(p[0], p[1], p[2], 0.1f);
  }
  // Steps over even frames only, which halves the spheres drawn; the larger black one therefore
  // appears when match_frame is even.
  for (int f = 0; f < CAMERA_TRACK_FRAMES - 1; f += 2) {
    float target[3];
    float eye[3];
    if (camera_track_frame(f, target, eye) != 0) continue;
    const bool now = f == gs->match_frame;
    set_draw_colour(now ? COLOUR_BLACK : COLOUR_DARK_RED);
    render_draw_sphere_at(eye[0], eye[1], eye[2], now ? 0.2f : 0.05f);
  }
  render_end_sprites();
}

// Both tables are locals that scale_body_definitions fills before the drawing reads them.
void draw_scaled_figure(float x, float y, float z) {
  BodyDef bodies[BODY_TABLE_ROWS];
  JointDef joints[JOINT_TABLE_ROWS];
  scale_body_definitions(bodies, joints, x, y, z);
  draw_body_definitions(bodies, joints);
}

// Works from definitions alone, with no live ODE bodies, so every part is drawn unrotated at its
// defined position.
void draw_body_definitions(const BodyDef *bodies, const JointDef *joints) {
  if (!bodies || !joints) return;
  set_draw_colour(COLOUR_GREY);
  for (int j = 0; j < NUM_JOINTS; j++) sphere_at(joints[j].pos, joints[j].radius);
  for (int b = 0; b < NUM_BODIES; b++) {
    const BodyDef &d = bodies[b];
    const double pos[3] = {d.pos[0], d.pos[1], d.pos[2]};
    // The shape decides how sides is read: sides[0] is a sphere's radius, a box uses all three,
    // and the capsule call takes sides[1] ahead of sides[0].
    switch (d.shape) {
      case 0:
        sphere_at(d.pos, d.sides[0]);
        break;
      case 1: {
        const double sides[3] = {d.sides[0], d.sides[1], d.sides[2]};
        render_draw_box_ode(pos, ZERO3, ZERO3, IDENTITY, sides, 0, empty_texture(), empty_texture(),
                            0);
        break;
      }
      case 2:
        render_draw_capsule_ode(pos, ZERO3, ZERO3, IDENTITY, 0, d.sides[1], d.sides[0],
                                empty_texture(), empty_texture(), 0);
        break;
      default:
        break;  // no other shape has a preview
    }
  }
}

void draw_selected_joint_indicator() {
  if (current_screen() != SCREEN_GAME || !can_change_selected_joint(false, false)) return;
  if (hover_kind != HOVER_JOINT) return;
  const LocalState *ls = get_local_state();
  const int f = ls->selected_player;
  const int j = ls->selected_joint;
  // Checked before either index reaches the joint and body tables; a selection out of range draws
  // nothing.
  if (f < 0 || f >= MAX_PLAYERS || j < 0 || j >= NUM_JOINTS) return;
  const Player *p = get_player(f);
  const int b = joint_to_body(j);
  const JointDef *defs = get_world_def()->joints[f];
  // ODE's calls below dereference these handles, so a missing joint, geom or body must return
  // first.
  if (!p->joint[j] || !p->joint_geom[j] || b < 0 || b >= NUM_BODIES || !p->body[b] || !defs) return;
  dVector3 anchor;
  dJointGetHingeAnchor(p->joint[j], anchor);
  const double pos[3] = {anchor[0], anchor[1], anchor[2]};
  const dReal *r = dBodyGetRotation(p->body[b]);
  double rot[12];
  // Copied element by element because dReal can be float or double, depending on how ODE is built.
  for (int k = 0; k < 12; k++) rot[k] = r[k];
    // The joint's sphere sits in a geom transform, ODE's only way to offset it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  dGeomID sphere = dGeomTransformGetGeom(p->joint_geom[j]);
#pragma GCC diagnostic pop
  // Prefers the radius of the live sphere and falls back to the definition's. The class test comes
  // first because dGeomSphereGetRadius accepts only spheres.
  const float radius = sphere && dGeomGetClass(sphere) == dSphereClass
                           ? static_cast<float>(dGeomSphereGetRadius(sphere))
                           : defs[j].radius.get();
  // A quarter larger than the joint, so that it shows around it: radius 0.08 gives 0.1.
  render_draw_joint_indicator(pos, rot, defs[j].axis, joint_indicator_spin, 1.25f * radius);
  joint_indicator_spin += 4.0f;
  // At 4 degrees a draw, a turn takes 90 draws: 356 becomes 360, which wraps to 0.
  if (joint_indicator_spin >= 360.0f) joint_indicator_spin -= 360.0f;
}

void draw_fighter_custom_meshes(int fighter, float alpha) {
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || !active_renderer) return;
  const Player *p = get_player(fighter);
  for (int b = 0; b < NUM_BODIES; b++) {
    // Bodies without a loaded model, or without a live body and geom to place it by, are skipped.
    if (p->customs.object_loaded[b] == 0 || !p->body[b] || !p->geom[b]) continue;
    const ObjModelSlot &slot = p->customs.models[b];
    const dReal *bp = dBodyGetPosition(p->body[b]);
    // Position comes from the body but rotation from the geom, which ODE lets differ from its
    // body's by an offset.
    const dReal *gr = dGeomGetRotation(p->geom[b]);
    const float pos[3] = {static_cast<float>(bp[0]), static_cast<float>(bp[1]),
                          static_cast<float>(bp[2])};
    float rot[12];
    for (int k = 0; k < 12; k++) rot[k] = static_cast<float>(gr[k]);
    // A model that is not dynamic keeps this scale of 1; a dynamic one is stretched to its geom's
    // current size.
    float sizes[3] = {1.0f, 1.0f, 1.0f};
    if (slot.dynamic) {
      dGeomID g = p->geom[b];
      switch (dGeomGetClass(g)) {
        case dCapsuleClass: {
          dReal radius = 0, length = 0;
          dGeomCapsuleGetParams(g, &radius, &length);
          // The model's y axis runs along the capsule: radius 0.1 and length 0.4 give 0.1, 0.4,
          // 0.1. ODE's length leaves out the round caps.
          sizes[0] = sizes[2] = static_cast<float>(radius);
          sizes[1] = static_cast<float>(length);
          break;
        }
        case dSphereClass:
          sizes[0] = sizes[1] = sizes[2] = static_cast<float>(dGeomSphereGetRadius(g));
          break;
        case dBoxClass: {
          dVector3 sides;
          dGeomBoxGetLengths(g, sides);
          // ODE reports full side lengths, not half extents.
          for (int k = 0; k < 3; k++) sizes[k] = static_cast<float>(sides[k]);
          break;
        }
        default:
          break;
      }
    }
    float rgb[3];
    get_colour_rgb(slot.colorid, rgb);
    // The two alphas multiply, so a model at 0.5 on a fighter faded to 0.5 is drawn at 0.25.
    render_set_color(rgb[0], rgb[1], rgb[2], slot.alpha * alpha);
    render_draw_custom_mesh(fighter, b, pos, rot, sizes,
                            active_renderer->object_textures[fighter][b], false);
  }
}
