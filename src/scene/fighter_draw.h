// Drawing the fighters: body parts in their colours and textures, joints in their
// motor-state colours and shapes, the shadow-caster pass, grip markers and the
// ghosts of the ghost preview; and the family of operations that draw one physics
// geom through the renderer by its class (the environment drawing uses them too).
// Everything goes through the renderer facade; main thread only, with a renderer.
#pragma once

#include <ode/ode.h>

#include "sim/game_state.h"
#include "sim/records.h"

// The peak trackers the bodies fill while drawn are the HUD's (scene/hud.h).

struct Texture;

// ---- one geom through the renderer ----
// Sphere, box and capped cylinder use their own slot; a geom transform draws the
// sphere it holds at that sphere's world pose; any other class draws nothing.

// The geom at its own pose, with its body's velocities (zero without a body).
void draw_textured_geom(dGeomID geom, int type, Texture *texture, Texture *bump, int shine);
// The same with every size multiplied by scale.
void draw_scaled_geom(dGeomID geom, int type, Texture *texture, Texture *bump, int shine,
                      float scale);
// draw_scaled_geom plain: type 0, the empty texture twice, shine 0.
void draw_scaled_geom_plain(dGeomID geom, float scale);
// As draw_scaled_geom through the environment slots.
void draw_env_geom(dGeomID geom, int type, Texture *texture, Texture *bump, bool transparent,
                   int shine, float scale);
// The geom's shape at a given pose: zero velocities, type 0, untextured, shine 0.
void draw_geom_at(dGeomID geom, const float position[3], const float rotation[12]);
// As draw_geom_at, but a box takes the given sides and a geom transform draws nothing.
void draw_body_geom(dGeomID geom, const float position[3], const float rotation[12],
                    const float sides[3]);

// The texture every untextured shape is given: the never-loaded UI texture row.
Texture *empty_texture();
// Fighter 0 or 1's texture of a body part or joint (null for other records or
// when no renderer exists).
Texture *fighter_body_texture(int record, int part);
Texture *fighter_body_bump(int record, int part);
Texture *fighter_joint_texture(int record, int joint);
Texture *fighter_joint_bump(int record, int joint);
// A texture that exists and is loaded; null counts as not loaded.
bool texture_ready(const Texture *texture);

// ---- fighters ----

// Records 0 and fighter 1 follow options "kelm" / "ziz"; ghost copies always pass.
bool is_record_visible(const Player *p);
bool is_record_hidden(const Player *p);
// True when the head camera of this record is active (its head and neck are not drawn).
bool head_camera_hides(const Player *p);

// The colour of body part i of p (current colour set), alpha a.
void set_body_colour(const Player *p, int part, float alpha);
// rgb of the body colour's row (the plain colour: no bruise, no trigger tint).
void draw_body_colour_rgb(const Player *p, int part, float rgb[3]);

void draw_fighter_bodies(GameState *gs, Player *p, float alpha);
// A non-zero type draws every part with that type and the empty texture twice,
// without updating the peak trackers.
void draw_fighter_bodies_alt(GameState *gs, Player *p, int type, float alpha);
// Joints in the state style: shapes and colours of fighter's planned joint states.
void draw_fighter_joints(GameState *gs, Player *p, int fighter, int type, float alpha);
// Joints in the plain style: replay colours, break colours.
void draw_fighter_joints_plain(GameState *gs, Player *p, int type, float alpha);
// Shadow casters of records 0..count-1 and of every visible environment object.
void draw_shadow_casters(GameState *gs, int count);
void draw_grip_markers(GameState *gs);
// The grips the replay cache holds for frame; nothing for a frame it does not hold.
void draw_cached_grip_markers(int frame);

void draw_fighter_outline(const Player *p, int type, float alpha);
void draw_fighter_bodies_colour(const Player *p, int colour, int type, float alpha);
void draw_fighter_joints_colour(const Player *p, int colour, int type, float alpha);
void draw_joints_colour(const Player *p, int colour, int type, float alpha);
void draw_geom_colour(dGeomID geom, int colour, int type, float alpha);
void draw_geom_opaque(dGeomID geom, int colour, int type);
void draw_joint_flash(const Player *p);

// ---- ghosts ----

extern float ghost_position;  // fractional ghost-cache frame drawn this frame
extern float ghost_alpha;     // alpha of the ghosts this frame
void update_ghost_fade();
// The fighter's ghost colour row, or its team colour when that is 0.
int fighter_ghost_colour(int fighter);
void draw_fighter_ghost(int fighter, int colour, float position, float alpha);
void draw_env_object_ghosts(float position, float alpha);
// A body part's custom model (the model pass of the fighters and their ghosts).
void draw_body_part_model(Player *p, int fighter, int part, const float position[3],
                          const float rotation[12], const float sides[3]);
