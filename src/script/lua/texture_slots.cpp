// The scripts' texture slots.
#include "script/lua/texture_slots.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "render/render.h"
#include "render/texture.h"
#include "sim/file_policy.h"

namespace {

bool index_in_range(int index) { return static_cast<unsigned>(index) < TEXTURE_SLOTS; }

// GL textures need the window's GL context: scripts may load before the window
// exists (startup.lua), and the store is freed after it has gone.
bool have_gl_context() { return SDL_GL_GetCurrentContext() != nullptr; }

// A texture read from path, a script's name: opened through the file policy, so
// a link swapped in after the script's check leads nowhere. Without a GL context
// the record stays empty (id 0) until texture_slots_reload rebuilds it for the
// first renderer.
Texture *make_texture(const char *path) {
  Texture *texture = new Texture;
  if (!have_gl_context()) return texture;
  char file[TEXTURE_NAME_SIZE];
  if (texture_file_path(file, path)) {
    texture->init_from_file(file_policy_fopen(FILE_GUEST_SCRIPT, file, "rb"), file);
  } else {
    texture->init();
  }
  return texture;
}

// The GL name goes with its context: without one only the record is left to delete.
void delete_texture(Texture *&texture) {
  if (!texture) return;
  if (texture->id && have_gl_context()) texture->destroy();
  delete texture;
  texture = nullptr;
}

}  // namespace

TextureSlots::TextureSlots() { texture_slots_init(this); }

void texture_slots_init(TextureSlots *slots) {
  if (!slots) return;
  for (Texture *&t : slots->textures) t = nullptr;
  memset(slots->names, 0, sizeof slots->names);
}

int texture_slots_load(TextureSlots *slots, const char *path) {
  if (!slots || !path || !path[0]) return -1;
  // A name field holds 255 characters and its terminator; a longer path could
  // neither be kept nor matched again.
  if (strnlen(path, TEXTURE_SLOT_NAME_SIZE) >= static_cast<size_t>(TEXTURE_SLOT_NAME_SIZE))
    return -1;
  int free_slot = -1;
  for (int i = 0; i < TEXTURE_SLOTS; i++) {
    if (!slots->textures[i]) {
      if (free_slot < 0) free_slot = i;
      continue;
    }
    if (strcmp(slots->names[i], path) == 0) return i;
  }
  if (free_slot < 0) {
    // 0 would name a slot that holds another image: a full store gives no slot.
    fputs("Texture slots full\n", stderr);
    return -1;
  }
  slots->textures[free_slot] = make_texture(path);
  snprintf(slots->names[free_slot], TEXTURE_SLOT_NAME_SIZE, "%s", path);
  return free_slot;
}

Texture *texture_slots_get(const TextureSlots *slots, int index) {
  if (!slots || !index_in_range(index)) return nullptr;
  return slots->textures[index];
}

void texture_slots_unload(TextureSlots *slots, int index) {
  if (!slots || !index_in_range(index)) return;
  delete_texture(slots->textures[index]);
  slots->names[index][0] = '\0';
}

void texture_slots_release(TextureSlots *slots) {
  if (!slots) return;
  for (Texture *&t : slots->textures) delete_texture(t);
}

void texture_slots_reload(TextureSlots *slots) {
  if (!slots) return;
  for (int i = 0; i < TEXTURE_SLOTS; i++) {
    if (!slots->names[i][0]) continue;
    delete_texture(slots->textures[i]);
    slots->textures[i] = make_texture(slots->names[i]);
  }
}

void texture_slots_free(TextureSlots *slots) {
  texture_slots_release(slots);
  texture_slots_init(slots);
}

namespace {
TextureSlots *the_script_slots = nullptr;
}  // namespace

TextureSlots *script_texture_slots() { return the_script_slots; }
void set_script_texture_slots(TextureSlots *slots) { the_script_slots = slots; }

namespace {
void reload_script_slots() {
  if (TextureSlots *slots = script_texture_slots()) texture_slots_reload(slots);
}
void release_script_slots() {
  if (TextureSlots *slots = script_texture_slots()) texture_slots_release(slots);
}
}  // namespace

void install_texture_slot_renderer_listeners() {
  renderer_events.reload_texture_slots = reload_script_slots;
  renderer_events.release_texture_slots = release_script_slots;
}
