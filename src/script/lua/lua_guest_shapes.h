// What a script changes of what the game itself draws, drawn at the scripts'
// expense. The game's own passes draw the world's definitions (an environment
// object, a fighter's body or joint), the body-part models, the hair, the trails,
// in the passes the options give them, frame after frame, after every hook has
// returned, in every pass of the renderer (the lit pass, shadows, mirror image,
// ghosts), where no drawing function of the script counts them: 128 objects scaled
// across the view, joints of radius 5, a model of 9000 window-sized triangles on
// every body part or hair tubes of 3 m would hold each frame for seconds.
//
// Bounding the game's passes instead would cut what a mod or a player's
// customisation itself holds: those play as their makers made them, and only what
// a script changed is held to a script's figures. Who changed what is a property
// of the data (options/guest_writes.h): while a script's call runs, the one place
// each of those stores is written marks the thing it changes, whatever binding or
// console line carried the write, with the script's file and line. In each frame
// the scene draws a marked thing with the renderer's count on
// (render/draw_count.h), over every pass of the renderer and its draw type, into
// the frame's LUA_FRAME_DRAW_* figures, which it shares with the scripts' drawing
// functions. The first that would pass a figure is not drawn, nor any marked thing
// after it in that frame, and the frame's hooks after it do not run; at the next
// frame (lua_host_new_frame) the script is stopped with the line of the change
// ("<file>:<line>: script stopped: what it changed in the world covered more than
// 32000000 pixels in one frame", in the chat and on stderr), unloaded as after a
// physics failure that followed its setters, and everything scripts changed is put
// back as it was before (guest_writes_restore): the definitions its mod or the game
// gave them, applied to the running match, the fighter's own models, hair and the
// options as the player had them, the trails without a script's quads. The next
// game on the same mod plays and looks as the mod made it.
// Main thread only.
#pragma once

#include "options/guest_writes.h"
#include "render/draw_count.h"

class LuaHost;

// Around the scene's drawing of one thing with its mark. Begin answers whether to
// draw it: a thing a script changed (a live mark) only while this frame's drawing
// has figures left, and then with the renderer's count on; any other always,
// uncounted. End (after a begin that answered true) counts what the drawing asked;
// when that passed a figure, the primitive that would pass it drew nothing, the
// frame's drawing is spent and the stop of the script that changed the thing is due
// at the next frame. Without a host, or outside the game's frames, nothing is
// counted.
bool lua_guest_shape_begin(LuaHost *host, GuestMark mark);
void lua_guest_shape_end(LuaHost *host);

// For a thing the scene measures before it draws it (a body-part model, a
// fighter's hair): what the change under mark adds to what the game would draw
// anyway (the thing as it is, less the thing as the player or the game had it,
// each measured by the renderer's count under the same matrices), taken from this
// frame's figures. True to draw it: the game's thing, a change that adds nothing,
// one drawn inside a script's drawing function (whose own count holds it), or
// outside the game's frames; else while the frame's drawing has room for what it
// adds. False (not drawn) once this frame's drawing is spent, or when what it adds
// would pass a figure, whose stop is then due at the next frame.
bool lua_guest_charge(LuaHost *host, GuestMark mark, const RenderDrawn &added);

// The due stop (lua_host_new_frame calls it first): its line said in the chat and
// on stderr, everything scripts changed put back, the script unloaded when the
// thing was that script's change. True when a stop was due.
bool lua_guest_shapes_stop_due(LuaHost *host);

// Fills guest_write_hooks.place: the calling script's own line (the nearest line of
// its code on the stack of the thread that called the game's function, through
// pcall too) and the load of the host that ran it.
void install_guest_write_place();
