// The scripts' textures: up to 128 images loaded by path, each known to scripts by
// its slot index (0..127). A path loaded twice shares one slot. Across a video-mode
// change the slots keep their indices: the renderer's release drops every texture
// and keeps the paths, its load of textures rebuilds each named slot, so ids held by
// scripts stay valid. One store, made by the application at start-up before the Lua
// host. Main thread only; loading and rebuilding need the renderer's GL context.
#pragma once

struct Texture;

constexpr int TEXTURE_SLOTS = 128;
constexpr int TEXTURE_SLOT_NAME_SIZE = 256;

class TextureSlots {
 public:
  // Every slot free and unnamed (texture_slots_init).
  TextureSlots();
  TextureSlots(const TextureSlots &) = delete;
  TextureSlots &operator=(const TextureSlots &) = delete;

  // Null: the slot is free. A slot whose image did not load still holds a record
  // (an empty texture) and counts as used.
  Texture *textures[TEXTURE_SLOTS];
  // The path each slot was loaded from; empty for a slot never used or unloaded.
  // Kept while the renderer is away so that the slot can be rebuilt.
  char names[TEXTURE_SLOTS][TEXTURE_SLOT_NAME_SIZE];
};

// Every slot free and every name empty (textures held are forgotten, not freed).
void texture_slots_init(TextureSlots *slots);
// The slot of path: a used slot loaded from exactly that path (case counts) wins
// wherever it lies; otherwise the image is read into the first free slot. -1 when
// no slot is free ("Texture slots full\n" on standard error), for a null or empty
// path, and for a path of 256 bytes or more, which a slot's name cannot hold:
// -1 is no slot, so get and unload ignore it. Without a current GL context (no
// window yet) the slot gets an empty record that the first renderer's load of
// textures rebuilds.
int texture_slots_load(TextureSlots *slots, const char *path);
// The texture of slot index; null for a free slot or an index outside 0..127
// (compared as unsigned, so negative indices are outside).
Texture *texture_slots_get(const TextureSlots *slots, int index);
// Deletes the slot's texture, frees the slot and empties its name; an index outside
// 0..127 is ignored.
void texture_slots_unload(TextureSlots *slots, int index);
// Deletes every slot's texture and frees the slots but keeps their names (the
// renderer is going away).
void texture_slots_release(TextureSlots *slots);
// Loads every named slot again from its name into the same slot (a new renderer
// exists); a texture still held is deleted first.
void texture_slots_reload(TextureSlots *slots);

// The scripts' one store, which their drawing functions use: set by the game's
// start-up before the Lua host is made (a test sets its own), null again at the
// end. Null: the drawing functions load nothing and draw no texture.
TextureSlots *script_texture_slots();
void set_script_texture_slots(TextureSlots *slots);
// Each renderer's construction loads the store's named slots again, its release
// deletes their textures (renderer_events): installed by the application's window,
// whose renderers hold them.
void install_texture_slot_renderer_listeners();
// Deletes every slot's texture, frees the slots and empties their names (at exit).
void texture_slots_free(TextureSlots *slots);
