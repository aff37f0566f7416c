// Scene drawing: the order of one drawn frame, the pass callbacks the renderers
// call back, and who is drawn in which pass. What a fighter, a ghost or an object
// looks like is scene/fighter_draw.h and scene/environment_draw.h; the HUD is
// scene/hud.h, the camera scene/camera.h and keyframes/keyframes.h.
#pragma once

#include "scene/camera.h"
#include "keyframes/keyframes.h"
#include "scene/overlays.h"
#include "sim/game_state.h"
#include "sim/rules.h"

// ---- text colour ----

constexpr int TEXT_COLOUR_ROW_DEFAULT = 77;  // colour_table "text"
constexpr int TEXT_COLOUR_ROW_MENU = 81;     // colour_table "menu_text"
// The colour_table row of HUD text; the menu drawing switches it to the menu row
// and back.
extern int text_colour_row;

// ---- centred message, chat lines, screen overlays ----
// scene/overlays.h.


// ---- camera ----
// The camera record, its modes, its smart focus and its status texts:
// scene/camera.h. The keyframe store and the camera track: keyframes/keyframes.h.

// ---- drawing ----

// One drawn frame: effects advanced, camera placed, the 3D world between the
// renderer's begin_scene and end_scene, then shouts, keyframe path and the HUD or
// the screen's overlay. Called once per display call by the display callback.
void draw_scene(RuleSet *rules, MatchResult *result);

// Scene passes the renderers call back from their own begin_scene / end_scene.
// Each recomputes what it needs, so a renderer may call one twice in a frame.
void draw_fighters_and_objects(GameState *gs);
void selected_object_pose(GameState *gs);
void draw_trails_and_particles();
// Hair and custom models of the visible fighters; a 0 argument switches that pass off.
void draw_players_hair_and_models(int models, int hair);
void draw_ground_texture();
void draw_dojo(const RuleSet *rules);
void draw_dq_markers(GameState *gs);
void draw_blood_drops();
// Environment-joint markers, ghosts and translucent objects, after the scene pass.
void draw_translucent_pass(GameState *gs);

// Gives the renderer the passes above and the two text colour sets (scene_passes)
// and the camera's eye and target as its view (render_view, whose screen fields
// draw_scene fills each frame). Runs when the scene is loaded; again changes nothing.
void register_scene_with_renderer();

class LuaHost;
void draw_screen_overlay();
void refresh_chat_cache();
void update_mouse_cursor();
