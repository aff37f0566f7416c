// Per-fighter texture tables and their loaders. The body-part models' calls of
// fighter_textures.h are model_slots.cpp's (the slots' writes, the refusals, a
// stop's put-back) and model_folders.cpp's (a fighter's folder read beside the
// frames and kept).
//
// Names that reach a path from outside (icon and clan names, folders passed by
// scripts) are checked with is_safe_path before any path is formed; a refused name
// fails exactly like a missing file. The file policy then opens the formed path
// beneath the game folder, so a link in a player's folder leads out of it to
// nothing.
//
// Fighter, body and joint numbers come from scripts and the console: any outside
// 0..1, 0..20 and 0..19 gives 1 with nothing read or changed.
#include "render/fighter_textures.h"

#include <cstdio>
#include <cstring>

#include "render/bump.h"
#include "render/model_slots.h"
#include "render/texture.h"
#include "sim/records.h"
#include "sim/util.h"

Texture *head_frame_textures[RENDER_FIGHTERS][HEAD_FRAMES];
Texture *body_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
Texture *body_bump_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
Texture *object_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
Texture *joint_textures[RENDER_FIGHTERS][RENDER_JOINTS];
Texture *joint_bump_textures[RENDER_FIGHTERS][RENDER_JOINTS];
Texture *two_tone_textures[RENDER_FIGHTERS];
Texture *icon_textures[RENDER_FIGHTERS];
Texture *clan_icon_textures[RENDER_FIGHTERS];
Texture *ground_textures[RENDER_FIGHTERS];
Texture *dq_textures[RENDER_FIGHTERS];
Texture *hair_textures[RENDER_FIGHTERS];

namespace fighter_slots {

bool fighter_ok(int fighter) { return fighter >= 0 && fighter < RENDER_FIGHTERS; }
bool body_ok(int body) { return body >= 0 && body < RENDER_BODY_PARTS; }

// The reports of the refusals before a file is tried; printed nowhere.
int refuse_slot(LoadStatus *status, const char *what, int index, int fighter) {
  return load_failed(status, nullptr, "no %s %i of fighter %i", what, index, fighter);
}

}  // namespace fighter_slots

using fighter_slots::body_ok;
using fighter_slots::fighter_ok;
using fighter_slots::refuse_slot;

namespace {

constexpr int kFootLeft = 19;
constexpr int kFootRight = 20;

bool joint_ok(int joint) { return joint >= 0 && joint < RENDER_JOINTS; }

// A folder argument: relative, no "..", sub-folders allowed.
bool dir_ok(const char *dir) { return dir && is_safe_path_with_dirs(dir); }
bool name_ok(const char *name) { return name && is_safe_path(name, 0); }

int result_of(bool loaded) { return loaded ? 0 : 1; }

// The reports of the refusals before a texture's file is tried; printed nowhere.
int refuse_texture(LoadStatus *status, int fighter) {
  return load_failed(status, nullptr, "no texture of fighter %i", fighter);
}
int refuse_name(LoadStatus *status, const char *dir, const char *name) {
  return load_failed(status, nullptr, "refusing texture %s/%s", dir ? dir : "", name ? name : "");
}

// load_exact of "<dir>/<format of name>" into texture, read as who; 1 on any
// refusal.
int load_exact_formatted(Texture *texture, int fighter, const char *dir, const char *format,
                         const char *name, FileGuest who, LoadStatus *status) {
  if (!texture) return refuse_texture(status, fighter);
  if (!dir_ok(dir)) return refuse_name(status, dir, name);
  char request[TEXTURE_NAME_SIZE];
  const int n = snprintf(request, sizeof request, format, name);
  if (n < 0 || n >= static_cast<int>(sizeof request)) return refuse_name(status, dir, name);
  return result_of(texture->load_exact(dir, request, 0, status, who));
}

int unload(Texture *texture) {
  if (!texture) return 1;
  texture->invalidate();
  return 0;
}

int body_shape(int fighter, int body) { return fighter_slots::live_body(fighter, body).shape; }

void clear_published_textures() {
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (Texture *&t : head_frame_textures[f]) t = nullptr;
    for (int b = 0; b < RENDER_BODY_PARTS; b++)
      body_textures[f][b] = body_bump_textures[f][b] = object_textures[f][b] = nullptr;
    for (int j = 0; j < RENDER_JOINTS; j++) joint_textures[f][j] = joint_bump_textures[f][j] = nullptr;
    two_tone_textures[f] = icon_textures[f] = clan_icon_textures[f] = nullptr;
    ground_textures[f] = dq_textures[f] = hair_textures[f] = nullptr;
  }
}

}  // namespace

void publish_renderer_textures(Render *renderer) {
  if (!renderer) {
    // The renderer is gone and its textures with it: the tables hold no pointer to
    // them (a script's look call or an export then finds no texture, as before the
    // first renderer). The capsule rows are plain numbers and stay.
    clear_published_textures();
    return;
  }
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (int k = 0; k < HEAD_FRAMES; k++) head_frame_textures[f][k] = renderer->head_frames[f][k];
    for (int b = 0; b < RENDER_BODY_PARTS; b++) {
      body_textures[f][b] = renderer->body_textures[f][b];
      body_bump_textures[f][b] = renderer->body_bump_textures[f][b];
      object_textures[f][b] = renderer->object_textures[f][b];
    }
    for (int j = 0; j < RENDER_JOINTS; j++) {
      joint_textures[f][j] = renderer->joint_textures[f][j];
      joint_bump_textures[f][j] = renderer->joint_bump_textures[f][j];
    }
    two_tone_textures[f] = renderer->two_tone_textures[f];
    icon_textures[f] = renderer->icon_textures[f];
    clan_icon_textures[f] = renderer->clan_icon_textures[f];
    ground_textures[f] = renderer->ground_textures[f];
    dq_textures[f] = renderer->dq_textures[f];
    hair_textures[f] = renderer->hair_textures[f];
  }
  static_assert(CAP_TABLE_SIZE == kCapsuleRowLength, "capsule rows mirror the cap tables");
  const float *rows[6] = {renderer->cap_x,      renderer->cap_y,      renderer->cap_z,
                          renderer->cap_next_x, renderer->cap_next_y, renderer->cap_next_z};
  for (int r = 0; r < 6; r++) memcpy(capsule_rows[r], rows[r], sizeof capsule_rows[r]);
}

// ---- body parts and joints ----

int render_load_body_texture(int fighter, int body, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !body_ok(body)) return refuse_slot(status, "body part", body, fighter);
  return load_exact_formatted(body_textures[fighter][body], fighter, dir, "%s",
                              body_definition_table[body].name, who, status);
}

int render_unload_body_texture(int fighter, int body) {
  if (!fighter_ok(fighter) || !body_ok(body)) return 1;
  return unload(body_textures[fighter][body]);
}

int render_set_body_gradient(int fighter, int body, const float a[3], const float b[3]) {
  if (!fighter_ok(fighter) || !body_ok(body)) return 1;
  Texture *texture = body_textures[fighter][body];
  if (!texture) return 1;
  const bool foot = body == kFootLeft || body == kFootRight;
  // The foot layout is the box layout's variant; a foot takes it whatever its shape.
  texture->make_gradient(a, b, foot ? 1 : body_shape(fighter, body), foot);
  return 0;
}

int render_load_body_bump(int fighter, int body, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !body_ok(body)) return refuse_slot(status, "body part", body, fighter);
  return load_exact_formatted(body_bump_textures[fighter][body], fighter, dir, "%s_bump",
                              body_definition_table[body].name, who, status);
}

int render_unload_body_bump(int fighter, int body) {
  if (!fighter_ok(fighter) || !body_ok(body)) return 1;
  return unload(body_bump_textures[fighter][body]);
}

int render_load_joint_texture(int fighter, int joint, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return refuse_slot(status, "joint", joint, fighter);
  return load_exact_formatted(joint_textures[fighter][joint], fighter, dir, "j_%s",
                              joint_definition_table[joint].name, who, status);
}

int render_unload_joint_texture(int fighter, int joint) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return 1;
  return unload(joint_textures[fighter][joint]);
}

int render_load_joint_bump(int fighter, int joint, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return refuse_slot(status, "joint", joint, fighter);
  return load_exact_formatted(joint_bump_textures[fighter][joint], fighter, dir, "j_%s_bump",
                              joint_definition_table[joint].name, who, status);
}

int render_unload_joint_bump(int fighter, int joint) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return 1;
  return unload(joint_bump_textures[fighter][joint]);
}

void render_set_two_tone_texture(int fighter, const float a[3], const float b[3]) {
  if (!fighter_ok(fighter) || !two_tone_textures[fighter]) return;
  two_tone_textures[fighter]->make_two_tone(a, b);
}

// ---- icons and floor textures ----

int render_load_icon(int fighter, const char *name, const char *dir, LoadStatus *status) {
  if (!fighter_ok(fighter) || !icon_textures[fighter]) return refuse_texture(status, fighter);
  if (!name_ok(name) || !dir_ok(dir)) return refuse_name(status, dir, name);
  char folder[TEXTURE_NAME_SIZE];
  const int n = snprintf(folder, sizeof folder, "%s/%s", dir, name);
  if (n < 0 || n >= static_cast<int>(sizeof folder)) return refuse_name(status, dir, name);
  return result_of(icon_textures[fighter]->load(folder, "icon", 0, status, FILE_GUEST_READER));
}

int render_load_clan_icon(int fighter, const char *clan, const char *dir, LoadStatus *status) {
  if (!fighter_ok(fighter) || !clan_icon_textures[fighter]) return refuse_texture(status, fighter);
  if (!name_ok(clan) || !dir_ok(dir)) return refuse_name(status, dir, clan);
  char folder[TEXTURE_NAME_SIZE];
  const int n = snprintf(folder, sizeof folder, "%s/clanicon_", dir);
  if (n < 0 || n >= static_cast<int>(sizeof folder)) return refuse_name(status, dir, clan);
  return result_of(clan_icon_textures[fighter]->load(folder, clan, 0, status, FILE_GUEST_READER));
}

int render_load_ground_texture(int fighter, const char *dir, const char *name, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !ground_textures[fighter]) return refuse_texture(status, fighter);
  if (!dir_ok(dir) || !name_ok(name)) return refuse_name(status, dir, name);
  return result_of(ground_textures[fighter]->load(dir, name, 1, status, who));
}

int render_load_dq_texture(int fighter, const char *dir, const char *name, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !dq_textures[fighter]) return refuse_texture(status, fighter);
  if (!dir_ok(dir) || !name_ok(name)) return refuse_name(status, dir, name);
  return result_of(dq_textures[fighter]->load(dir, name, 0, status, who));
}

void player_base_name(const char *player_name, char *out) {
  char clan[PLAYER_BASE_NAME_SIZE];
  split_player_name(player_name, PLAYER_BASE_NAME_SIZE, clan, out);
}
