// The object switch: see bool_func.h.
#include "cosmetics/bool_func.h"

#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/render.h"
#include "sim/colour.h"
#include "sim/mem_object.h"
#include "sim/records.h"

BoolFunc *bool_funcs[2];

namespace {

// The body shape of a geom's class (-1: none a model fits to).
int geom_shape(dGeomID geom) {
  // A null geom takes the default branch without ODE being asked for its class.
  switch (geom ? dGeomGetClass(geom) : -1) {
    case dSphereClass: return SHAPE_SPHERE;
    case dCapsuleClass: return SHAPE_CAPSULE;
    case dBoxClass: return SHAPE_BOX;
    default: return -1;
  }
}

}  // namespace

void model_fitted_scale(dGeomID geom, const float box_sides[3], float scale[3]) {
  // A sphere fills only the first entry and a capsule the first two; shape_model_scale spreads
  // them over the axes by shape, so a capsule of radius 0.5 and length 2 scales a model by (0.5,
  // 0.5, 2). The ones remain for a geom of no known class.
  float sides[3] = {1, 1, 1};
  const int shape = geom_shape(geom);
  if (shape == SHAPE_CAPSULE) {
    dReal radius = 0, length = 0;
    dGeomCapsuleGetParams(geom, &radius, &length);
    sides[0] = static_cast<float>(radius);
    sides[1] = static_cast<float>(length);
  } else if (shape == SHAPE_SPHERE) {
    sides[0] = static_cast<float>(dGeomSphereGetRadius(geom));
  } else if (shape == SHAPE_BOX && box_sides) {
    for (int i = 0; i < 3; i++) sides[i] = box_sides[i];
  } else if (shape == SHAPE_BOX) {
    dVector3 lengths;
    dGeomBoxGetLengths(geom, lengths);
    for (int i = 0; i < 3; i++) sides[i] = static_cast<float>(lengths[i]);
  }
  shape_model_scale(shape, sides, scale);
}

void model_scale_at_sides(dGeomID geom, const float sides[3], float scale[3]) {
  shape_model_scale(geom_shape(geom), sides, scale);
}

void BoolFuncDisable::draw_objects(int, float, ModelGate) {}
void BoolFuncDisable::draw_hair(int, float) {}
void BoolFuncDisable::draw_body_part(const BodyPartDrawers &draw, Player *, int, int,
                                     float *position, float *rotation, const float *sizes,
                                     dGeomID geom) {
  // The model drawer is not called here, so a part whose model would replace it still shows its
  // plain shape while the option is off.
  if (draw.part) draw.part(geom, position, rotation, sizes);
}

namespace {

// The colour a mod gives body part k of the fighter's body definitions, while shown.
const TriggerDef *definition_colour(const Player *p, int part) {
  // The result points into the world definition rather than to a copy, and null means that no mod
  // colour applies. The fighter's index is checked because it selects the row of bodies.
  const WorldDef *def = get_world_def();
  const int r = p->fighter_index;
  if (!def || r < 0 || r >= MAX_PLAYERS || !def->bodies[r]) return nullptr;
  const TriggerDef *t = &def->bodies[r][part].trigger;
  return t->colour_shown ? t : nullptr;
}

}  // namespace

void BoolFuncEnable::draw_objects(int fighter, float alpha, ModelGate gate) {
  if (fighter < 0 || fighter >= MAX_PLAYERS || !active_renderer) return;
  const Player *p = &players[fighter];
  for (int k = 0; k < NUM_BODIES; k++) {
    // The body and geom are tested before ODE is asked for their pose, since a model can be set
    // for a part that does not exist at the moment.
    if (p->customs.object_loaded[k] == 0 || !p->body[k] || !p->geom[k]) continue;
    const ObjModelSlot &slot = p->customs.models[k];
    const dReal *r = dGeomGetRotation(p->geom[k]);
    const dReal *at = dBodyGetPosition(p->body[k]);
    float rotation[12];
    // ODE keeps a rotation as 3 rows of 4 values, hence 12, in dReal, which can be double; the
    // renderer takes floats.
    for (int i = 0; i < 12; i++) rotation[i] = static_cast<float>(r[i]);
    const float position[3] = {static_cast<float>(at[0]), static_cast<float>(at[1]),
                               static_cast<float>(at[2])};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    // Only a dynamic slot follows the size of its part; any other model is drawn at scale 1. With
    // null box sides, a box is measured from its geom.
    if (slot.dynamic) model_fitted_scale(p->geom[k], nullptr, scale);
    // Asked once the scale is final, because the gate is given the drawn size, and before any
    // colour is set for the part.
    if (gate && !gate(fighter, k, position, rotation, scale)) continue;

    float colour[3];
    get_colour_rgb(slot.colorid, colour);
    // Starts as the plain colour, which stays in use when the bruise option is off or the bruise
    // is 0.001 or less.
    float shown[3] = {colour[0], colour[1], colour[2]};
    const float impact = p->bruise[k];
    if (option_value(OPTION_BRUISE) != 0 && impact > 0.001f) {
      float bruise[3] = {1.0f, 0.0f, 0.0f};
      if (p->customs.bruise_colour != 0) get_colour_rgb(p->customs.bruise_colour, bruise);
      rgb_blend(bruise, colour, shown, impact);
    }
    render_set_color(shown[0], shown[1], shown[2], slot.alpha * alpha);
    // A shown mod colour replaces the colour just set, and mixes with the unbruised one: a mod
    // channel of 1.0 over a slot channel of 0.5 gives 0.7 + 0.15 = 0.85.
    if (const TriggerDef *t = definition_colour(p, k)) {
      render_set_color(0.7f * t->trig_color[0] + 0.3f * colour[0],
                       0.7f * t->trig_color[1] + 0.3f * colour[1],
                       0.7f * t->trig_color[2] + 0.3f * colour[2], slot.alpha * t->trig_color[3]);
    }
    // The texture sets cover only RENDER_FIGHTERS fighters, while this pass accepts any index
    // below MAX_PLAYERS; the others are drawn with a null texture instead of reading past the
    // array.
    Texture *texture =
        fighter < RENDER_FIGHTERS ? active_renderer->object_textures[fighter][k] : nullptr;
    render_draw_custom_mesh(fighter, k, position, rotation, scale, texture, false);
  }
}

void BoolFuncEnable::draw_hair(int fighter, float alpha) {
  Hair *hair = hair_object(fighter);
  HairSlot *slots = fighter_hair_slots(fighter);
  // A hair never laid out (no strand with a render style at the last new game,
  // nor the hair editor opened) has no nodes of its own: its enabled strands
  // would run from the head to the world's origin. Such a fighter has no hair.
  if (!hair || hair->mode() == 0 || !slots || !active_renderer) return;
  HairHeadRotation rotation;
  HairHeadPosition position;
  float radius = 0.0f;
  // The radius is an output the call asks for; drawing the hair needs only the head's rotation and
  // position.
  hair_head_frame(fighter, rotation.m, position.v, &radius);
  render_draw_hair(hair->nodes(), slots, players[fighter].customs.hair_colour, fighter,
                   hair->segments_per_hair(), hair->hair_count(), alpha, position, rotation);
}

void BoolFuncEnable::draw_body_part(const BodyPartDrawers &draw, Player *player, int fighter,
                                    int part, float *position, float *rotation,
                                    const float *sizes, dGeomID geom) {
  // Drawn before the test below, so the model appears whether or not it hides the plain part. No
  // gate is asked on this path.
  if (draw.model) draw.model(player, fighter, part, position, rotation, sizes);
  // A part whose model is still being read from its folder draws as without one.
  if (player && part >= 0 && part < NUM_BODIES && player->customs.models[part].partless &&
      !render_custom_object_pending(fighter, part))
    return;
  if (draw.part) draw.part(geom, position, rotation, sizes);
}

void create_bool_funcs() {
  // The order matters: callers index the array with the option's value, so 0 must be the strategy
  // that disables.
  bool_funcs[0] = mem_new<BoolFuncDisable>(ALLOC_GLOBAL_OBJECTS);
  bool_funcs[1] = mem_new<BoolFuncEnable>(ALLOC_GLOBAL_OBJECTS);
}

void destroy_bool_funcs() {
  // Taken by reference so that the null lands in the array itself; the allocation tag is the same
  // one used at creation.
  for (BoolFunc *&f : bool_funcs) {
    mem_delete(f, ALLOC_GLOBAL_OBJECTS);
    f = nullptr;
  }
}
