// What a script's change adds to a fighter's body-part models and hair, charged
// before they are drawn (script/lua/lua_guest_shapes.h, lua_guest_charge).
//
// A fighter's models and hair are the player's, drawn as they are, however large;
// a script is charged only for what its own change adds to them, thing by thing:
// the model it loaded on a part (less what is certainly no longer drawn of the
// model the player had there, render_custom_mesh_gone: its vertices, not the
// pixels its reach and area bound from above), the sides it gave a body a fitted
// model takes (the model at the new sides less the model at the sides the body
// had), "obj" or "hair" switched on from off (everything the pass draws),
// "hairquality" from 0 to 1 (the finer hair's every pass less the plain tubes), a
// strand it set (the strand less the strand as it was). What it was comes from the
// record each mark keeps (options/guest_writes.h); a write that left a thing as it
// was made no mark and costs nothing. Both sides are measured by the renderer's
// own count of the drawing (render_custom_mesh_ask, render_hair_strand_ask) from
// the very pose, nodes and matrices the drawing is given, so that what the player
// had and still draws cancels exactly; near the eye a model counts
// no more than the renderer's own triangles of it can fill in each pass, and the
// same model as it was (a body scaled under it) is counted with it over the very
// same boxes of them (render_custom_mesh_change), so that the difference is of like
// figures.
// Main thread, in the passes.
#pragma once

// Before body part `part` of fighter record `fighter`'s model is drawn at the
// position, rotation and scale given: in the fighter's pass (box_sides null), or in
// a ghost frame's (ghost true, box_sides the frame's box sides). True to draw it;
// false leaves it out, the stop of the script that changed it due.
bool charge_body_model(int fighter, int part, const float position[3], const float rotation[12],
                       const float scale[3], const float *box_sides, bool ghost);

// Before fighter's hair is drawn whole: true to draw it, as charge_body_model.
bool charge_hair(int fighter);
