// The scripts' appearance functions, above all for the shop and customisation
// scripts: the colour rows of a fighter's customisation record, body gradients and
// textures, joint colours and highlights, limb trails and hair. Changes act on the
// fighter's record and are drawn from the next frame; nothing is saved to the
// customisation files. Colours are colour_table rows 0..129.
//
// Trails, hair objects and texture sets exist for fighters 0 and 1 only (and the
// trails and textures only while a renderer exists): for any other fighter, or
// without them, those rows check their arguments and do nothing.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include <cstdio>

#include "cosmetics/apply_customs.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "customs/hair_params.h"
#include "cosmetics/trails.h"
#include "render/fighter_textures.h"
#include "render/texture.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_fighter_args.h"
#include "sim/colour.h"
#include "sim/records.h"
#include "sim/util.h"

namespace {

using namespace lua_args;

// The highlight rows of indicate_joint: on, and off again.
constexpr int kHighlightOn = 11;
constexpr int kHighlightOff = COLOUR_HOLD;
// The torso: BREAST, CHEST, R_PECS, L_PECS. The head and the torso keep their own
// colours when a gradient is laid over the rest.
constexpr int kTorso[] = {BODY_BREAST, BODY_CHEST, BODY_R_PECS, BODY_L_PECS};
bool keeps_gradient(int body) {
  if (body == BODY_HEAD) return true;
  for (int torso : kTorso) {
    if (body == torso) return true;
  }
  return false;
}

// The shop's pictures, read as the script's (the script names the picture).
constexpr const char *kScriptTextureDir = "customise/data/script";
constexpr const char *kHeadTextureDir = "data/script/customise";

void check_colour(lua_State *L, int colour) {
  if (!below(colour, COLOUR_TABLE_ROWS)) lua_usage_error(L, "color index out of range");
}

// player and colour, both checked: the shape of most rows here.
struct ColourArgs {
  int player, colour;
};
ColourArgs read_player_colour(lua_State *L, const char *usage) {
  if (lua_gettop(L) < 2) lua_usage_error(L, usage);
  const ColourArgs a = {check_int(L, 1), check_int(L, 2)};
  check_player(L, a.player);
  check_colour(L, a.colour);
  return a;
}

CustomsRecord &customs_of(int player) { return players[player].customs; }

// The fighter's trail of a limb; null for fighters without trails or before the
// renderer made them.
TrailBuffer *trail_of(int player, int limb) {
  if (player < 0 || player >= TRAIL_FIGHTERS || limb < 0 || limb >= TRAIL_LIMBS) return nullptr;
  return limb_trails[player][limb];
}

void show_trail(TrailBuffer *t, bool shown, const float rgb[3]) {
  if (!t) return;
  t->shown = shown;
  t->recolour(rgb[0], rgb[1], rgb[2]);
}

// ---- customisation colours ----

int l_set_blood_color(lua_State *L) {
  const ColourArgs a = read_player_colour(L, "Usage: set_blood_color(integer player, integer color)");
  customs_of(a.player).blood_colour = a.colour;
  return 0;
}

int l_set_ground_impact_color(lua_State *L) {
  const ColourArgs a =
      read_player_colour(L, "Usage: set_ground_impact_color(integer player, integer color)");
  customs_of(a.player).impact_colour = a.colour;
  return 0;
}

int l_set_timex_color(lua_State *L) {
  const ColourArgs a = read_player_colour(L, "Usage: set_timex_color(integer player, integer color)");
  customs_of(a.player).time_colour = a.colour;
  return 0;
}

int l_set_ghost_color(lua_State *L) {
  const ColourArgs a = read_player_colour(L, "Usage: set_ghost_color(integer player, integer color)");
  // The ghost copy follows the fighters; a game with a full set of four fighter
  // records has none.
  const int record = record_fighter_count() + a.player;
  if (record < MAX_PLAYERS) customs_of(record).ghost_colour = a.colour;
  return 0;
}

int l_set_torso_color(lua_State *L) {
  const ColourArgs a = read_player_colour(L, "Usage: set_torso_color(integer player, integer color)");
  for (int body : kTorso) customs_of(a.player).BODCOL[body] = a.colour;
  return 0;
}

int l_set_body_color(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(
        L, "Usage: set_body_color(integer player, integer body_index, integer color)");
  const int player = check_int(L, 1), body = check_int(L, 2), colour = check_int(L, 3);
  check_player(L, player);
  check_body(L, body);
  check_colour(L, colour);
  customs_of(player).BODCOL[body] = colour;
  return 0;
}

int l_set_hair_color(lua_State *L) {
  const ColourArgs a = read_player_colour(L, "Usage: set_hair_color(integer player, integer color)");
  CustomsRecord &c = customs_of(a.player);
  for (const HairSlot &slot : c.hair) {
    if (hair_slot_enabled(&slot)) {
      c.hair_colour = a.colour;
      break;
    }
  }
  return 0;
}

// ---- joint colours ----

void set_joint_colours(int *row, int colour) {
  for (int j = 0; j < NUM_JOINTS; j++) row[j] = colour;
}

int l_set_joint_force_color(lua_State *L) {
  const ColourArgs a =
      read_player_colour(L, "Usage: set_joint_force_color(integer player, integer color)");
  set_joint_colours(customs_of(a.player).FORCOL, a.colour);
  return 0;
}

int l_set_joint_relax_color(lua_State *L) {
  const ColourArgs a =
      read_player_colour(L, "Usage: set_joint_relax_color(integer player, integer color)");
  set_joint_colours(customs_of(a.player).RELCOL, a.colour);
  return 0;
}

int l_set_joint_color(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L, "Usage: set_joint_color(integer player, integer relax, integer force)");
  const int player = check_int(L, 1), relax = check_int(L, 2), force = check_int(L, 3);
  check_player(L, player);
  check_colour(L, relax);
  check_colour(L, force);
  set_joint_colours(customs_of(player).RELCOL, relax);
  set_joint_colours(customs_of(player).FORCOL, force);
  return 0;
}

// set_selected_joint_force_color and _relax_color: one entry of the 21 the record
// holds, so index 20 (kept unused by the game) is accepted too.
int set_selected_joint_colour(lua_State *L, const char *usage, bool force) {
  if (lua_gettop(L) < 3) return lua_usage_error(L, usage);
  const int player = check_int(L, 1), joint = check_int(L, 2), colour = check_int(L, 3);
  check_player(L, player);
  if (!below(joint, CUSTOMS_JOINT_COLOURS)) return lua_usage_error(L, "joint index out of range");
  check_colour(L, colour);
  (force ? customs_of(player).FORCOL : customs_of(player).RELCOL)[joint] = colour;
  return 0;
}

int l_set_selected_joint_force_color(lua_State *L) {
  return set_selected_joint_colour(
      L, "Usage: set_selected_joint_force_color(integer player, integer joint, integer color)",
      true);
}

int l_set_selected_joint_relax_color(lua_State *L) {
  return set_selected_joint_colour(
      L, "Usage: set_selected_joint_relax_color(integer player, integer joint, integer color)",
      false);
}

int l_get_joint_color(lua_State *L) {
  const auto [player, joint] = read_player_index(
      L, "Usage: table = get_joint_color(integer player, integer joint)", INDEX_JOINT);
  lua_newtable(L);
  lua_newtable(L);
  set_number(L, "relax", customs_of(player).RELCOL[joint]);
  set_number(L, "force", customs_of(player).FORCOL[joint]);
  lua_setfield(L, -2, "joint");
  return 1;
}

int l_indicate_joint(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(
        L, "Usage: set_joint_color(integer player, integer joint, int indicate)\n");
  const int player = check_int(L, 1), joint = check_int(L, 2), indicate = check_int(L, 3);
  check_player(L, player);
  check_joint(L, joint);
  get_colour_rgb(indicate != 0 ? kHighlightOn : kHighlightOff, players[player].joint_highlight[joint]);
  return 0;
}

// ---- gradients ----

void set_gradient_side(int player, int colour, bool primary) {
  CustomsRecord &c = customs_of(player);
  for (int b = 0; b < NUM_BODIES; b++) {
    if (!keeps_gradient(b)) (primary ? c.GRADCOL1 : c.GRADCOL2)[b] = colour;
  }
  load_player_textures(player);
}

int l_set_gradient_primary_color(lua_State *L) {
  const ColourArgs a =
      read_player_colour(L, "Usage: set_gradient_primary_color(integer player, integer color)");
  set_gradient_side(a.player, a.colour, true);
  return 0;
}

int l_set_gradient_secondary_color(lua_State *L) {
  const ColourArgs a =
      read_player_colour(L, "Usage: set_gradient_secondary_color(integer player, integer color)");
  set_gradient_side(a.player, a.colour, false);
  return 0;
}

int l_set_gradient_color(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(
        L, "Usage: set_gradient_color(number player, number color1, number color2)");
  const int player = check_int(L, 1), first = check_int(L, 2), second = check_int(L, 3);
  check_player(L, player);
  check_colour(L, first);
  check_colour(L, second);
  CustomsRecord &c = customs_of(player);
  if (first == c.GRADCOL1[BODY_HEAD] && second == c.GRADCOL2[BODY_HEAD]) return 0;
  float a[3], b[3];
  get_colour_rgb(first, a);
  get_colour_rgb(second, b);
  for (int body = 0; body < NUM_BODIES; body++) {
    if (keeps_gradient(body)) continue;
    c.GRADCOL1[body] = first;
    c.GRADCOL2[body] = second;
    float *tint = players[player].body_tint[body];
    tint[0] = tint[1] = tint[2] = 1.0f;
    render_set_body_gradient(player, body, a, b);
    if (first == second) get_colour_rgb(first, tint);
  }
  return 0;
}

// ---- textures ----

int l_set_body_texture(lua_State *L) {
  if (lua_gettop(L) < 2)
    return lua_usage_error(L,
                           "Usage: set_body_texture(int body, int number) where body=bodyparts "
                           "and number=texture number");
  const int body = check_int(L, 1), number = check_int(L, 2);
  check_body(L, body);
  // Fighter 0 wears what the shop shows.
  char name[64];
  const int n = snprintf(name, sizeof name, "%s%i", body_definition_table[body].name, number);
  Texture *texture = body_textures[0][body];
  if (texture && n > 0 && n < static_cast<int>(sizeof name) && is_safe_path(name, 0) &&
      texture->load(kScriptTextureDir, name, 0, nullptr, FILE_GUEST_SCRIPT))
    return 0;
  lua_pushinteger(L, number);
  return 1;
}

int l_get_head_info(lua_State *L) {
  const int body = check_int(L, 1);
  check_body(L, body);
  lua_pushinteger(L, render_load_body_texture(0, body, kHeadTextureDir, FILE_GUEST_SCRIPT) == 1 ? 0 : body);
  return 1;
}

// ---- the shop ----

void set_trail_fields(lua_State *L, const char *limb, int player, int index) {
  float rgba[4] = {1, 1, 1, 1};
  const TrailBuffer *t = trail_of(player, index);
  if (t && t->enabled && !t->texture) {
    float root[4];
    t->get_colours(rgba, root);
  }
  static const char *const channels[4] = {"r", "g", "b", "a"};
  for (int i = 0; i < 4; i++) {
    char key[16];
    snprintf(key, sizeof key, "%s_trail_%s", limb, channels[i]);
    set_number(L, key, rgba[i]);
  }
}

int l_set_kelmshop(lua_State *L) {
  const int player = read_player(L, "Usage: set_kelmshop(integer player)");
  const CustomsRecord &c = customs_of(player);
  lua_newtable(L);
  set_integer(L, "blood_color", c.blood_colour);
  set_integer(L, "torso_color", c.BODCOL[BODY_BREAST]);
  set_integer(L, "ghost_color", c.ghost_colour);
  set_integer(L, "impact_color", c.impact_colour);
  set_integer(L, "grad_sec_color", c.GRADCOL2[BODY_HEAD]);
  set_integer(L, "grad_pri_color", c.GRADCOL1[BODY_HEAD]);
  // The record's limb order is left arm, right arm, left leg, right leg.
  static const char *const limbs[TRAIL_LIMBS] = {"lh", "rh", "ll", "rl"};
  for (int i = 0; i < TRAIL_LIMBS; i++) set_trail_fields(L, limbs[i], player, i);
  return 1;
}

int l_uninit_kelmshop(lua_State *) {
  restore_trail_settings();
  return 0;
}

// ---- trails ----

int l_set_trail_color(lua_State *L) {
  const ColourArgs a = read_player_colour(L, "Usage: set_trail_color(integer player, integer color)");
  float rgb[3];
  get_colour_rgb(a.colour, rgb);
  for (int i = 0; i < TRAIL_LIMBS; i++) show_trail(trail_of(a.player, i), a.colour != 0, rgb);
  return 0;
}

void check_trail_part(lua_State *L, int part) {
  if (!below(part, TRAIL_LIMBS)) lua_usage_error(L, "trails part out of range");
}

int l_set_separate_trail_color(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(
        L, "Usage: set_separate_trail_color(integer player, integer bodypart, integer color)");
  const int player = check_int(L, 1), part = check_int(L, 2), colour = check_int(L, 3);
  check_player(L, player);
  check_trail_part(L, part);
  check_colour(L, colour);
  float rgb[3];
  get_colour_rgb(colour, rgb);
  show_trail(trail_of(player, part), colour != 0, rgb);
  return 0;
}

int l_set_separate_trail_color_2(lua_State *L) {
  if (lua_gettop(L) < 6)
    return lua_usage_error(L,
                           "Usage: set_separate_trail_color_2(integer player, integer bodypart, "
                           "integer r, integer g, integer b, integer a)");
  const int player = check_int(L, 1), part = check_int(L, 2);
  float rgb[3];
  const bool finite = read_finite(L, 3, rgb, 3);
  check_float(L, 6);  // read, and not used
  // The trail keeps its colour.
  if (!finite)
    return lua_usage_error(L,
                           "Usage: set_separate_trail_color_2(integer player, integer bodypart, "
                           "integer r, integer g, integer b, integer a)");
  check_player(L, player);
  check_trail_part(L, part);
  show_trail(trail_of(player, part), true, rgb);
  return 0;
}

int l_add_trail_particle(lua_State *L) {
  if (lua_gettop(L) < 8)
    return lua_usage_error(L,
                           "Usage: add_trail_particle(integer player, integer emitter_id, number "
                           "pt1_x, number pt1_y, number pt1_z, number pt2_x, number pt2_y, "
                           "number pt2_z)");
  const int player = check_int(L, 1), emitter = check_int(L, 2);
  float tip[3], root[3];
  const bool tip_finite = read_finite(L, 3, tip, 3);
  const bool finite = read_finite(L, 6, root, 3) && tip_finite;
  // The trail keeps its segments and draws them every frame.
  if (!finite)
    return lua_usage_error(L,
                           "Usage: add_trail_particle(integer player, integer emitter_id, number "
                           "pt1_x, number pt1_y, number pt1_z, number pt2_x, number pt2_y, "
                           "number pt2_z)");
  check_player(L, player);
  if (!below(emitter, TRAIL_LIMBS)) return lua_usage_error(L, "Emitter index out of range");
  // The quad is the script's, drawn in every frame of its life at the scripts'
  // expense (the trail marks it, lua_guest_shapes.h).
  if (TrailBuffer *t = trail_of(player, emitter)) t->add_segment(tip, root);
  return 0;
}

// ---- hair ----

int l_set_hair_settings(lua_State *L) {
  constexpr int kArgs = 2 + HAIR_PARAMS;
  if (lua_gettop(L) < kArgs)
    return lua_usage_error(L,
                           "Usage: set_hair_settings(int player, int hair, int enable, int 0|1, "
                           "int x, int y, int ang, int seg, int slice, int radIn, int radOut, int "
                           "base, int start, int end, int colorid, int texMode, int bend, int "
                           "stiff)");
  const int player = check_int(L, 1), hair = check_int(L, 2);
  int values[HAIR_PARAMS];
  for (int i = 0; i < HAIR_PARAMS; i++) values[i] = check_int(L, 3 + i);
  check_player(L, player);
  if (!below(hair, HAIR_STRANDS)) return lua_usage_error(L, "hair index out of range");
  // Stored as given: the hair code reads the converted values and bounds its own
  // loops, as for values that arrive in HAIR lines; the strand is the script's
  // (hair_set_param marks it), drawn at the scripts' expense whatever its radius.
  HairSlot *slot = &customs_of(player).hair[hair];
  for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(slot, i, values[i]);
  return 0;
}

int l_reset_hair(lua_State *L) {
  const int player = read_player(L, "Usage: reset_hair(integer player)");
  if (Hair *hair = hair_object(player)) hair->reset();
  return 0;
}

// ---- the colour table ----

int l_get_color_info(lua_State *L) {
  if (lua_gettop(L) < 1)
    return lua_usage_error(L, "Usage: color_table = get_color_info(integer color_index)");
  const int colour = check_int(L, 1);
  check_colour(L, colour);
  char name[COLOUR_NAME_SIZE];
  get_colour_name(colour, name);
  float rgb[3];
  get_colour_rgb(colour, rgb);
  lua_newtable(L);
  set_string(L, "name", name);
  set_number(L, "r", rgb[0]);
  set_number(L, "g", rgb[1]);
  set_number(L, "b", rgb[2]);
  return 1;
}

int l_nothing(lua_State *) { return 0; }

}  // namespace

const luaL_Reg lua_fighter_look_rows[] = {
    {"get_customs", l_nothing},
    {"get_head_info", l_get_head_info},
    {"get_color_info", l_get_color_info},
    {"set_blood_color", l_set_blood_color},
    {"set_kelmshop", l_set_kelmshop},
    {"uninit_kelmshop", l_uninit_kelmshop},
    {"set_joint_color", l_set_joint_color},
    {"get_joint_color", l_get_joint_color},
    {"set_joint_relax_color", l_set_joint_relax_color},
    {"set_joint_force_color", l_set_joint_force_color},
    {"set_selected_joint_force_color", l_set_selected_joint_force_color},
    {"set_selected_joint_relax_color", l_set_selected_joint_relax_color},
    {"set_body_color", l_set_body_color},
    {"set_torso_color", l_set_torso_color},
    {"set_ghost_color", l_set_ghost_color},
    {"set_ground_impact_color", l_set_ground_impact_color},
    {"set_gradient_color", l_set_gradient_color},
    {"set_gradient_primary_color", l_set_gradient_primary_color},
    {"set_gradient_secondary_color", l_set_gradient_secondary_color},
    {"indicate_joint", l_indicate_joint},
    {"set_decal", l_nothing},
    {"set_timex_color", l_set_timex_color},
    {"set_trail_color", l_set_trail_color},
    {"set_separate_trail_color", l_set_separate_trail_color},
    {"set_separate_trail_color_2", l_set_separate_trail_color_2},
    {"set_hair_color", l_set_hair_color},
    {"set_hair_settings", l_set_hair_settings},
    {"reset_hair", l_reset_hair},
    {"add_trail_particle", l_add_trail_particle},
    {"set_body_texture", l_set_body_texture},
    {nullptr, nullptr},
};
