// Flames: fighters 0 and 1 each wear up to five emitters (flame slots 0..4 of their
// customisation record), each tied to one body part. Every displayed frame a slot
// emits particles from its body's shape, gives them size, colour, velocity and age
// from its parameters, applies the forces it asks for, and moves and kills them, on
// the game's particle layer (cosmetics/particles/particles.h). update_flames and
// draw_flames (cosmetics/effects.h) are the scene's two calls.
//
// Ten contexts, context fighter * 5 + slot, and one flame texture per fighter live
// as long as the renderer object: its constructor creates them
// (create_flame_systems) and its release deletes them, so a video-mode change drops
// every live particle. Main thread only.
#pragma once

struct Texture;
namespace particles {
class Context;
}

constexpr int FLAME_FIGHTERS = 2;
constexpr int FLAME_SLOTS = 5;
constexpr int FLAME_CONTEXTS = FLAME_FIGHTERS * FLAME_SLOTS;

// Context fighter * FLAME_SLOTS + slot; null outside 0..9 and while none exist.
particles::Context *flame_context(int index);
// Fighter 0's or 1's flame texture; null for another fighter or while none exist.
Texture *flame_texture(int fighter);
// True once a slot passed its entry test in the latest update_flames; the drawing
// draws nothing while it is false.
bool flames_stepped();

// The fighter's flame picture: "custom/<name>/flame", else "custom/ziz/flame", else
// "failed to load custom/ziz/flame.tga\n" on stderr and the texture stays empty.
// Fighters other than 0 and 1 do nothing.
void load_flame_texture(int fighter);
