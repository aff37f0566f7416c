// What a script changes of what the game itself draws: the sides, place, turn,
// visibility and colour of an environment object, the sides and place of a
// fighter's body (and the body-part model fitted to it), the radius and place of a
// joint, the quads of a limb trail. The game's own passes draw them
// frame after frame, after every hook has returned, in every pass of the renderer
// (the lit pass, shadows, mirror image, ghosts), where no drawing function of the
// script counts them: 128 objects scaled across the view, or joints of radius 5,
// would hold each frame for seconds.
//
// So they are drawn at the scripts' expense. Bounding the game's passes instead
// would cut what a mod itself holds (128 objects, each up to the world's largest
// sides): a mod the player chose plays as its maker made it, and only what a
// script changed is held to a script's figures. A setter marks the thing's
// definition (GuestShape, sim/records.h) and keeps the line that changed it; in each
// frame the scene draws a marked thing with the renderer's count on
// (render/draw_count.h), over every pass of the renderer and its draw type, into
// the frame's LUA_FRAME_DRAW_* figures, which it shares with the scripts' drawing
// functions. The first that would pass a figure is not drawn, nor any marked thing
// after it in that frame, and the frame's hooks after it do not run; at the next
// frame (lua_host_new_frame) the script is stopped with the line that changed that
// thing ("<file>:<line>: script stopped: what it changed in the world covered more
// than 32000000 pixels in one frame", in the chat and on stderr), unloaded as after
// a physics failure that followed its setters, and every marked thing of the world
// is hidden (GUEST_SHAPE_HIDDEN: no longer drawn) until the world is built afresh
// from its mod; the built-in fighters' parts, whose tables every game on the
// built-in world shares, take their built-in definitions back at the next world
// (restore_hidden_default_parts). The simulation keeps them as they are: the match
// goes on.
// Main thread only.
#pragma once

#include "sim/records.h"

struct lua_State;
class LuaHost;

// For a setter that changed how a thing is drawn: its definition's mark becomes
// GUEST_SHAPE_CHARGED (one hidden before is drawn again, at the scripts' expense),
// and the calling script's line is kept under key (the definition's address: a
// fighter's record and its ghost share their tables).
void lua_note_guest_shape(lua_State *L, GuestShape *mark, const void *key);

// Around the scene's drawing of one thing with the mark and key of its definition
// (the key of lua_note_guest_shape). Begin answers whether to draw it: a hidden
// one never, a marked one only while this frame's drawing has figures left, and
// then with the renderer's count on; an unmarked one always, uncounted. End
// (after a begin that answered true) counts what the drawing asked; when that
// passed a figure, the primitive that would pass it drew nothing, the frame's
// drawing is spent and the stop of the script that changed the thing is due at the
// next frame. Without a host, or outside the game's frames, nothing is counted.
bool lua_guest_shape_begin(LuaHost *host, GuestShape mark, const void *key);
void lua_guest_shape_end(LuaHost *host);

// The due stop (lua_host_new_frame calls it first): its line said in the chat and
// on stderr, the script unloaded when the thing was that script's change, every
// marked thing of the world hidden. True when a stop was due.
bool lua_guest_shapes_stop_due(LuaHost *host);
