// Small 3D drawings that show what is otherwise invisible: the free orbital
// camera's centre, the recorded camera keyframes and track, the spinning ring
// around a selected joint, a grey figure from body and joint definitions, and a
// fighter's custom body-part meshes. World coordinates, drawn through the
// renderer facade inside the renderer's scene. Main thread only.
#pragma once

struct BodyDef;
struct GameState;
struct JointDef;

// Angle of the selected-joint indicator in degrees, 0 <= angle < 360.
extern float joint_indicator_spin;

// The camera target as a small blue sphere with a plumb line to z 0.3 and a cross
// of two 1.6-long lines through it (camera mode 5).
void draw_orbit_marker();
// With option "keyframes" on: dark blue spheres at the stored keyframes' eyes
// (slot 0 always, then while a slot's frame is not 0), and the camera track's eye
// at every even frame, black and larger at gs->match_frame, else small dark red.
void draw_keyframe_path(GameState *gs);
// The compiled-in figure scaled by the three factors, in grey.
void draw_scaled_figure(float x, float y, float z);
// 20 joint spheres and 21 bodies of the definitions (sphere, box or capsule; other
// shapes are not drawn), in grey with the identity rotation.
void draw_body_definitions(const BodyDef *bodies, const JointDef *joints);
// The ring around the selected joint while the mouse is over it and the player may
// change it; each drawing turns it by 4 degrees.
void draw_selected_joint_indicator();
// Fighter i's custom body-part meshes at its bodies, the slots' alpha times alpha.
// Only fighters 0 and 1 carry mesh textures: other fighters draw none.
void draw_fighter_custom_meshes(int fighter, float alpha);
