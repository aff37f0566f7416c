// The scene frame: the order of one drawn frame, the pass callbacks the renderers
// call back, who is drawn in which pass, and the translucent pass. What a fighter
// or an object looks like is fighter_draw.cpp and environment_draw.cpp.
#include "scene/scene.h"

#include <cstring>

#include "options/options.h"
#include "cosmetics/bool_func.h"
#include "cosmetics/cosmetics.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "cosmetics/trails.h"
#include "render/text.h"
#include "render/draw_colour.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/window_state.h"
#include "scene/environment_draw.h"
#include "scene/fighter_draw.h"
#include "scene/guest_charges.h"
#include "scene/hud.h"
#include "scene/markers.h"
#include "scene/menu_text.h"
#include "scene/screens.h"
#include "scene/shouts.h"
#include "script/draw_hooks.h"
#include "script/lua/lua_guest_shapes.h"
#include "script/script.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "sim/events.h"
#include "sim/records.h"
#include "sim/util.h"

int text_colour_row = TEXT_COLOUR_ROW_DEFAULT;

// ---- the frame ----

namespace {

constexpr float kDimAlpha = 0.15f;  // fighters seen from outside the room's bouts

bool option_on(int id) { return option_value(id) != 0; }

bool match_over() { return is_match_over() != 0; }


void draw_overlay_2d(void (*overlay)()) {
  push_ortho_2d();
  overlay();
  update_mouse_cursor();
  pop_ortho_2d();
}

// Window point of a body's position raised by dz; false without a body.
bool body_window_point(int fighter, int body, float dz, double out[3]) {
  if (fighter < 0 || fighter >= MAX_PLAYERS || body < 0 || body >= NUM_BODIES) return false;
  dBodyID b = players[fighter].body[body];
  if (!b) return false;
  const dReal *p = dBodyGetPosition(b);
  render_project_to_screen(out, static_cast<float>(p[0]), static_cast<float>(p[1]),
                           static_cast<float>(p[2] + dz));
  return true;
}

void draw_state_fighter(GameState *gs, int k, float alpha) {
  draw_fighter_bodies(gs, &players[k], alpha);
  draw_fighter_joints(gs, &players[k], k, 0, alpha);
}

void draw_plain_fighter(GameState *gs, int k, float alpha) {
  draw_fighter_bodies(gs, &players[k], alpha);
  draw_fighter_joints_plain(gs, &players[k], 0, alpha);
}

// The player records the scene draws: the game's num_players held to the record
// array (the fighters, then their ghost copies), not sim's fighter_count, which
// stops at the two fighters.
int drawn_record_count(const GameState *gs) {
  return gs->num_players < MAX_PLAYERS ? gs->num_players : MAX_PLAYERS;
}

bool visible(int k) { return is_record_visible(&players[k]); }

// The room's own fighter, or -1 when the local player has no bout (or an index
// that names no fighter of this game).
int own_bout_fighter(const GameState *gs) {
  const int own = find_own_bout_index();
  return own >= 0 && own < drawn_record_count(gs) ? own : -1;
}

}  // namespace

void draw_scene(RuleSet *rules, MatchResult *result) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  const bool over = match_over();

  // Effects advance on every display call, also the draw-suppressed second one.
  if (option_on(OPTION_PARTICLES)) {
    const double speed = current_replay_speed();
    if ((gs->game_paused == GAME_RUNNING && gs->ghost_mode == 0 && (!over || speed != 0.0)) ||
        gs->flame_preview == 1 || gs->match_frame == 0)
      update_flames();
  }
  if (option_on(OPTION_HAIR) && !over && gs->game_paused == GAME_RUNNING && gs->ghost_mode == 0) {
    if (option_on(OPTION_KELM) && hair_object(0)) hair_object(0)->update(0);
    if (option_on(OPTION_ZIZ) && hair_object(1)) hair_object(1)->update(0);
  }
  if (render_is_suppressed()) return;

  refresh_chat_cache();
  const int screen = current_screen();
  const ScreenRow *row = screen_row(screen);
  void (*overlay)() = row ? row->draw_overlay : nullptr;
  const bool world_active = row && row->runs_game != 0;
  // What the renderer's passes read of the screen: the same row.
  render_view.screen = screen;
  render_view.world_active = row && row->runs_game == 1;
  // Headless (no renderer, as in the driver's own runs) nothing can be drawn: the
  // camera still follows the game so that it stands where a window would show it.
  if (!active_renderer) {
    if (world_active) update_camera_focus(gs, 0.97f);
    return;
  }
  set_draw_colour(COLOUR_BLUE);
  if (!world_active) {
    if (overlay) draw_overlay_2d(overlay);
    return;
  }

  update_camera_focus(gs, 0.97f);
  if (window_is_minimized()) return;

  active_renderer->begin_scene();
  if (option_on(OPTION_GRIP)) {
    if (over)
      draw_cached_grip_markers(gs->match_frame);
    else
      draw_grip_markers(gs);
  }
  if (option_on(OPTION_ALTIMETER)) {
    double p[3];
    if (body_window_point(peak_trackers.frame_height.fighter, peak_trackers.frame_height.body,
                          0.0f, p)) {
      altimeter_screen_pos[0] = p[0];
      altimeter_screen_pos[1] = p[1];
    }
  }
  for (int k = 0; k < MAX_FIGHTERS; k++) {
    Emote &e = players[k].emote;
    if (e.text[0] == '\0') continue;
    double p[3];
    if (body_window_point(k, BODY_HEAD, 0.5f, p)) {
      e.anchor[0] = static_cast<float>(p[0]);
      e.anchor[1] = static_cast<float>(p[1]);
      e.anchor[2] = static_cast<float>(p[2]);
    }
  }
  if (option_on(OPTION_BLOOD) && option_on(OPTION_FLUID)) draw_blood_drops();
  draw_translucent_pass(gs);
  if (camera_mode() == CAMERA_MODE_FREE_ORBIT_MARKED) draw_orbit_marker();
  lua_hook_draw3d(get_lua_host());
  active_renderer->end_scene();

  if (option_on(OPTION_SHOUT)) draw_shouts();
  draw_keyframe_path(gs);
  if (overlay) {
    draw_overlay_2d(overlay);
    return;
  }
  if (option_on(OPTION_AVATAR) && ls->game_type == GAME_TYPE_ONLINE) {
    render_begin_avatar_projection();
    draw_avatar_heads();
    draw_avatar_badges();
    render_end_avatar_projection();
  }
  draw_hud(gs, rules, result);
}

// ---- pass callbacks ----

void draw_fighters_and_objects(GameState *gs) {
  const LocalState *ls = get_local_state();
  set_draw_colour_alpha(text_colour_row, 1.0f);
  peak_trackers_clear_frame();
  compute_solid_objects();
  const int n = drawn_record_count(gs);

  if (ls->replay_mode != 0) {
    draw_shadow_casters(gs, n);
    for (int k = 0; k < n; k++)
      if (visible(k)) draw_plain_fighter(gs, k, 1.0f);
    draw_solid_objects(true);
    return;
  }
  if (ls->game_type == GAME_TYPE_LOCAL) {
    draw_shadow_casters(gs, n);
    for (int k = 0; k < n; k++)
      if (visible(k)) draw_state_fighter(gs, k, 1.0f);
    draw_solid_objects(true);
    return;
  }
  if (ls->game_type != GAME_TYPE_ONLINE) return;

  const int bouts = ls->num_bouts;
  if (bouts <= 0) {
    // Nobody of this room fights: the fighters are faint and cast no shadow.
    draw_solid_object_shadows();
    draw_solid_objects(false);
    for (int k = 0; k < n; k++)
      if (visible(k)) draw_state_fighter(gs, k, kDimAlpha);
  } else if (bouts < n) {
    draw_shadow_casters(gs, bouts);
    draw_solid_objects(false);
    for (int k = 0; k < n; k++)
      if (visible(k)) draw_state_fighter(gs, k, k < bouts ? 1.0f : kDimAlpha);
  } else {
    draw_shadow_casters(gs, n);
    draw_solid_objects(true);
    const int own = own_bout_fighter(gs);
    if (own < 0) {
      for (int k = 0; k < n; k++)
        if (visible(k)) draw_state_fighter(gs, k, 1.0f);
    } else {
      draw_state_fighter(gs, own, 1.0f);
      for (int k = 0; k < n; k++)
        if (k != own && visible(k)) draw_plain_fighter(gs, k, 1.0f);
    }
  }
}

// Reads the mod editor's selection while offline and draws nothing with it: the
// editor's own page shows which object is selected, and a marker drawn here would
// cover the very object being placed.
void selected_object_pose(GameState *) {}

// The quads scripts added to the trails are drawn at the scripts' expense, those
// past the frame's figures freed (lua_guest_shapes.h).
static void charge_guest_trails() {
  LuaHost *host = get_lua_host();
  for (auto &limbs : limb_trails) {
    for (TrailBuffer *t : limbs) {
      if (!t || !guest_mark_live(t->guest_mark) || !t->enabled || !t->shown) continue;
      if (lua_guest_shape_begin(host, t->guest_mark)) {
        t->count_guest_segments();
        lua_guest_shape_end(host);
      } else {
        t->drop_guest_segments();
      }
    }
  }
}

void draw_trails_and_particles() {
  if (option_on(OPTION_TRAILS)) {
    charge_guest_trails();
    draw_trails();
  }
  if (option_on(OPTION_PARTICLES)) draw_flames();
}

// A body-part model in the fighter's pass, charged for what a script's change adds
// to it (guest_charges.h).
static bool charge_model_in_pass(int fighter, int part, const float position[3], const float rotation[12],
                                 const float scale[3]) {
  return charge_body_model(fighter, part, position, rotation, scale, nullptr, false);
}

void draw_players_hair_and_models(int models, int hair) {
  // The two values index the two-entry strategy array, so they are kept to 0 or 1.
  // The pass's own choice goes down as the index alone: the options stay the
  // player's, which the charges read as they are and as they were.
  const int hair_on = option_on(OPTION_HAIR) && hair != 0 ? 1 : 0;
  const int obj_on = option_on(OPTION_OBJ) && models != 0 ? 1 : 0;

  const GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  const int n = drawn_record_count(gs);
  auto draw = [&](int k, float alpha) {
    if (BoolFunc *f = bool_funcs[hair_on]) {
      if (!hair_on || charge_hair(k)) f->draw_hair(k, alpha);
    }
    if (BoolFunc *f = bool_funcs[obj_on]) f->draw_objects(k, alpha, charge_model_in_pass);
  };
  if (ls->game_type != GAME_TYPE_ONLINE || ls->num_bouts <= 0) {
    // Offline (and replays) by the side options; online without bouts faint.
    const float alpha = ls->game_type == GAME_TYPE_ONLINE ? kDimAlpha : 1.0f;
    for (int k = 0; k < n; k++) {
      const bool side_on = option_on(k == 0 ? OPTION_KELM : OPTION_ZIZ);
      if (side_on) draw(k, alpha);
    }
  } else if (ls->num_bouts < n) {
    for (int k = 0; k < n; k++)
      if (visible(k)) draw(k, k < ls->num_bouts ? 1.0f : kDimAlpha);
  } else {
    const int own = own_bout_fighter(gs);
    if (own >= 0) draw(own, 1.0f);
    for (int k = 0; k < n; k++)
      if (k != own && visible(k)) draw(k, 1.0f);
  }
}

void draw_translucent_pass(GameState *gs) {
  const WorldDef *def = get_world_def();
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    if (env_joints[j] && env_joints[j]->joint && def->env_joints[j].visible)
      draw_env_joint_marker(j);
  }
  if (gs->ghost_mode == 0) {
    draw_translucent_objects();
    return;
  }
  update_ghost_fade();
  if (gs->ghost_mode == 2) {
    if (option_on(OPTION_KELM)) draw_fighter_ghost(0, fighter_ghost_colour(0), ghost_position, ghost_alpha);
    if (option_on(OPTION_ZIZ)) draw_fighter_ghost(1, fighter_ghost_colour(1), ghost_position, ghost_alpha);
  } else if (gs->ghost_mode == 1) {
    const int sp = get_local_state()->selected_player;
    if ((sp == 0 && option_on(OPTION_KELM)) || (sp == 1 && option_on(OPTION_ZIZ)))
      draw_fighter_ghost(sp, fighter_ghost_colour(sp), ghost_position, ghost_alpha);
  } else {
    return;
  }
  draw_translucent_objects();
  draw_env_object_ghosts(ghost_position, ghost_alpha);
}

// ---- the renderer's side ----

void register_scene_with_renderer() {
  ScenePasses &p = scene_passes;
  p.fighters_and_objects = draw_fighters_and_objects;
  p.selected_object_pose = selected_object_pose;
  p.trails_and_particles = draw_trails_and_particles;
  p.players_hair_and_models = draw_players_hair_and_models;
  p.ground_texture = draw_ground_texture;
  p.dojo = draw_dojo;
  p.dq_markers = draw_dq_markers;
  p.blood_drops = draw_blood_drops;
  p.screen_text_colours = use_screen_text_colours;
  render_view.eye = camera_position();
  render_view.target = camera_target();
}

namespace {

// Every program that draws the scene has it registered before its first renderer.
[[maybe_unused]] const bool registered_with_renderer = (register_scene_with_renderer(), true);

}  // namespace
