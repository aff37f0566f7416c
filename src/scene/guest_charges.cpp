// What a script's change adds to a fighter's models and hair (guest_charges.h).
#include "scene/guest_charges.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "cosmetics/bool_func.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "script/lua/lua_guest_shapes.h"
#include "script/script.h"
#include "sim/records.h"
#include "sim/world_writes.h"

namespace {

// What now asks beyond was, figure by figure.
RenderDrawn beyond(const RenderDrawn &now, const RenderDrawn &was) {
  return {std::max(0LL, now.calls - was.calls), std::max(0LL, now.vertices - was.vertices),
          std::max(0LL, now.pixels - was.pixels)};
}

// Added with a saturation: a sum past a figure is all the charge needs.
void add_to(RenderDrawn *sum, const RenderDrawn &more) {
  for (auto field : {&RenderDrawn::calls, &RenderDrawn::vertices, &RenderDrawn::pixels})
    sum->*field = more.*field > LLONG_MAX - sum->*field ? LLONG_MAX : sum->*field + more.*field;
}

bool adds(const RenderDrawn &d) { return d.calls > 0 || d.vertices > 0 || d.pixels > 0; }

// The first of the marks a script holds, or none.
GuestMark first_live(std::initializer_list<GuestMark> marks) {
  for (GuestMark m : marks) {
    if (guest_mark_live(m)) return m;
  }
  return GUEST_MARK_NONE;
}

// The scale a fitted model would have on the body at the sides the body had before
// a script changed them: the geom's own scale (the pose's, or a ghost frame's box
// sides) when it stands at the sides its definition gives now, and that scale at
// the sides the definition had. A geom at other sides (a gripping hand's, which no
// script writes) keeps its own.
void fitted_scale_as_was(dGeomID geom, const float *box_sides, const BodyDef *now, const BodyDef *was,
                         float scale[3]) {
  model_fitted_scale(geom, box_sides, scale);
  if (!now || !was || now == was) return;
  float at_now[3];
  model_scale_at_sides(geom, now->sides, at_now);
  if (!std::equal(at_now, at_now + 3, scale)) return;
  model_scale_at_sides(geom, was->sides, scale);
}

}  // namespace

bool charge_body_model(int fighter, int part, const float position[3], const float rotation[12],
                       const float scale[3], const float *box_sides, bool ghost) {
  if (fighter < 0 || fighter >= MAX_PLAYERS || part < 0 || part >= NUM_BODIES) return true;
  const Player *p = &players[fighter];
  const ObjModelSlot &slot = p->customs.models[part];
  const int r = p->fighter_index;
  const BodyDef *body = world_body_def(r, part);
  const GuestMark obj = option_guest_mark(OPTION_OBJ);
  const GuestMark body_mark = body ? body->guest_mark : GUEST_MARK_NONE;
  const GuestMark changed = first_live({slot.guest_mark, body_mark, obj});
  if (changed == GUEST_MARK_NONE) return true;

  // What the slot draws now less what it drew; a slot without shapes draws
  // nothing. The model the slot holds drawn as it was (a body scaled under it) is
  // counted alike with it, over the renderer's triangles where they count; a model
  // a script replaced is gone, known by its measure alone, and counted as what is
  // certainly no longer drawn of it (its vertices, none of its pixels), so that the
  // replacement pays at least what it adds.
  const bool obj_was_on = option_value_as_was(OPTION_OBJ) != 0;
  const ModelAsWas model = model_slot_as_was(fighter, part);
  const bool was_drawn = obj_was_on && model.on && (!ghost || model.ghosted);
  float scale_was[3] = {1.0f, 1.0f, 1.0f};
  if (was_drawn && model.dynamic)
    fitted_scale_as_was(p->geom[part], box_sides, body, world_body_as_was(r, part), scale_was);
  // The change named at a stop: "obj" switched on, else the model loaded, else the
  // body scaled.
  const GuestMark mark = obj_was_on ? changed : obj;
  if (slot.shapes && was_drawn && model.measure.serial != 0 && model.measure.serial == slot.measure.get().serial)
    return lua_guest_charge(get_lua_host(), mark,
                            render_custom_mesh_change(fighter, part, slot.measure, position, rotation, scale, scale_was));
  const RenderDrawn now =
      slot.shapes ? render_custom_mesh_ask(fighter, part, slot.measure, position, rotation, scale) : RenderDrawn{};
  const RenderDrawn was =
      was_drawn ? render_custom_mesh_gone(model.measure, position, rotation, scale_was) : RenderDrawn{};
  return lua_guest_charge(get_lua_host(), mark, beyond(now, was));
}

bool charge_hair(int fighter) {
  const HairSlot *own = fighter_hair_slots(fighter);
  const Hair *object = hair_object(fighter);
  // A hair never laid out is not drawn (BoolFuncEnable::draw_hair): nothing to pay.
  if (!own || !object || object->mode() == 0) return true;
  const GuestMark hair = option_guest_mark(OPTION_HAIR), quality = option_guest_mark(OPTION_HAIRQUALITY);
  GuestMark strand = GUEST_MARK_NONE;
  for (int i = 0; i < HAIR_STRANDS && strand == GUEST_MARK_NONE; i++) strand = first_live({hair_slot_mark(&own[i])});
  if (first_live({strand, hair, quality}) == GUEST_MARK_NONE) return true;

  RenderDrawn now[HAIR_STRANDS], was[HAIR_STRANDS];
  hair_strand_asks(fighter, own, render_hair_finer(fighter, option_value(OPTION_HAIRQUALITY)), now);
  const bool hair_was_on = option_value_as_was(OPTION_HAIR) != 0;
  if (hair_was_on) {
    HairSlot strands_was[HAIR_STRANDS];
    for (int i = 0; i < HAIR_STRANDS; i++)
      HairWriter::copy(&strands_was[i], *guest_as_was(hair_slot_mark(&own[i]), &own[i]));
    hair_strand_asks(fighter, strands_was, render_hair_finer(fighter, option_value_as_was(OPTION_HAIRQUALITY)), was);
  } else {
    for (RenderDrawn &w : was) w = RenderDrawn{};
  }
  RenderDrawn added;
  // The change named at a stop: "hair" switched on, else the first strand that
  // adds, else "hairquality".
  GuestMark mark = hair_was_on ? GUEST_MARK_NONE : hair;
  for (int i = 0; i < HAIR_STRANDS; i++) {
    const RenderDrawn more = beyond(now[i], was[i]);
    add_to(&added, more);
    if (mark == GUEST_MARK_NONE && adds(more)) mark = first_live({hair_slot_mark(&own[i])});
  }
  if (mark == GUEST_MARK_NONE) mark = first_live({quality, strand, hair});
  return lua_guest_charge(get_lua_host(), mark, added);
}
