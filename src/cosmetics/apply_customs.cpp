// Applying customisation records to the fighters.
//
// Choices worth knowing:
// - Only fighters 0 and 1 take part: they alone own renderer texture sets, received
//   records, trails, flames and hair, and sound set 2 is the interface's, so a
//   third fighter must not load one.
// - A fighter's folder is "custom/<base name>" only when the base name passes
//   is_safe_path; otherwise nothing is read from it or written to it (a received
//   record is not stored, item.dat is not read, so the record stays cleared) and
//   the defaults apply.
// - Every file of a player's folder is read through the file policy
//   (FILE_GUEST_READER): the name comes from a game server, a replay, a room or a
//   typed line, and a file there that leads out of the game folder (a link, even
//   one swapped in after a check) reads as a missing one, with the default that a
//   missing one gives. The game's own default folders ("custom/kelm",
//   "custom/kelmko") and "data/textures" are read as the game's (FILE_GAME_ITSELF).
// - A custom body texture that fails falls back to the default folder's texture of
//   that part for every part, not only the head, so a missing file never leaves a
//   part without the default look.
// - The texture counter counts textures that loaded, joints included (a joint
//   texture that fails to load is not counted).
// - Every fighter shows the clan icon of the logged-in account, not its own clan's.
#include "cosmetics/apply_customs.h"

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "cosmetics/cosmetics.h"
#include "customs/customs_files.h"
#include "customs/customs_lines.h"
#include "cosmetics/effects.h"
#include "cosmetics/flames.h"
#include "cosmetics/hair.h"
#include "cosmetics/trails.h"
#include "files/replay_cache.h"
#include "net/account.h"
#include "net/services.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/texture.h"
#include "sim/colour.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "sim/world.h"

// The fighter's base name, or null when it may not become a folder name.
const char *safe_base_name(int fighter) {
  const char *name = get_player(fighter)->custom_name;
  if (memchr(name, '\0', NAME_SIZE) == nullptr || !is_safe_path(name, 0)) return nullptr;
  return name;
}

int customs_hair_mode(const HairSlot slots[HAIR_STRANDS]) {
  for (int i = 0; i < HAIR_STRANDS; i++)
    if (hair_slot_enabled(&slots[i]) != 0 && hair_slot_int(&slots[i], HAIR_RENDER_STYLE) != 0)
      return HAIR_MODE_ACTIVE;
  return 0;
}

namespace {

constexpr int kFolderSize = NAME_SIZE + 8;  // "custom/" and the terminator

bool fighter_ok(int fighter) { return fighter >= 0 && fighter < MAX_FIGHTERS; }

// "custom/<base name>" into folder; null when the name is refused.
const char *player_folder(int fighter, char folder[kFolderSize]) {
  const char *name = safe_base_name(fighter);
  if (!name) return nullptr;
  snprintf(folder, kFolderSize, "custom/%s", name);
  return folder;
}

const char *default_folder(const CustomsRecord &c) {
  return c.GENDER == 1 ? "custom/kelmko" : "custom/kelm";
}

bool online_connected() { return net_is_connected() != 0; }

// The ghost copy of fighter i, or null when the game has none for it.
Player *ghost_copy(int fighter) {
  const int record = fighter + get_game_state()->num_players;
  return record >= 0 && record < MAX_PLAYERS ? &players[record] : nullptr;
}

void ghost_takes_ghost_colour(int fighter) {
  Player *ghost = ghost_copy(fighter);
  if (ghost) ghost->customs.ghost_colour = get_player(fighter)->customs.ghost_colour;
}

// A file of a player's folder that opens as the file policy reads: one that leads
// out of the game folder is missing.
bool player_file_opens(const char *path) {
  FILE *file = file_policy_fopen(FILE_GUEST_READER, path, "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

// The fighter's item.dat into its record. A missing file or a refused name leaves
// the record cleared, which selects every default.
void load_record_file(int fighter) {
  CustomsRecord *rec = &get_player(fighter)->customs;
  char path[NAME_SIZE + 32];
  if (player_customs_path(fighter, path, sizeof path))
    load_customs(path, rec);
  else
    clear_customs_record(rec);
}

// Online: the record the server sent for the fighter replaces its own and, when
// anything arrived, is stored as its item.dat for the reading that follows. The
// copy frees the shapes of the models the fighter wore.
void take_received_record(int fighter) {
  if (!incoming_customs(fighter)) return;
  CustomsRecord *rec = &get_player(fighter)->customs;
  copy_incoming_customs(fighter, rec);
  if (rec->flags == 1) save_player_customs(fighter);
}

void load_joint_textures(int fighter, const char *folder) {
  Player *p = get_player(fighter);
  const CustomsRecord &c = p->customs;
  for (int j = 0; j < CUSTOMS_JOINTS; j++) {
    if (c.BMAPJOINT[j] == 1)
      render_unload_joint_bump(fighter, j);
    else
      render_load_joint_bump(fighter, j, folder, FILE_GUEST_READER);
    if (c.TEXJOINT[j] == 1)
      render_unload_joint_texture(fighter, j);
    else if (render_load_joint_texture(fighter, j, folder, FILE_GUEST_READER) == 0)
      p->num_textures++;
  }
}

// The player's own floor texture unless the default is chosen.
void load_ground_texture(int fighter) {
  char folder[kFolderSize];
  const char *dir = player_folder(fighter, folder);
  if (get_player(fighter)->customs.TEXGROUND == 0 && dir)
    render_load_ground_texture(fighter, dir, "ground", FILE_GUEST_READER);
}

// One model per body part with an object id, read beside the frames.
void load_models(int fighter) { render_load_custom_objects(fighter); }

// The fighter's sound set from its folder with its GENDER's defaults. A refused
// name still loads the defaults: the set must hold the game's samples, never the
// last fighter's, whose folder this one may not read.
void load_sound_set(int fighter) {
  load_custom_sound(fighter, safe_base_name(fighter), get_player(fighter)->customs.GENDER);
}

// The flame picture; the flame textures belong to the renderer.
void load_flames(int fighter) {
  if (active_renderer && fighter < FLAME_FIGHTERS) load_flame_texture(fighter);
}

// Lays the hair out again, active only when a strand asks to be drawn.
void init_hair(int fighter) {
  Hair *hair = hair_object(fighter);
  if (hair) hair->init(fighter, customs_hair_mode(get_player(fighter)->customs.hair));
}

}  // namespace

void set_player_body(int fighter, int body) {
  if (!fighter_ok(fighter) || body < 0 || body >= CUSTOMS_BODY_PARTS || !active_renderer) return;
  Player *p = get_player(fighter);
  const CustomsRecord &c = p->customs;
  char folder[kFolderSize];
  const char *dir = player_folder(fighter, folder);

  if (c.BMAPBODY[body] != 0)
    render_unload_body_bump(fighter, body);
  else
    render_load_body_bump(fighter, body, dir, FILE_GUEST_READER);

  const char *defaults = default_folder(c);
  if (c.TEXBODY[body] == 0 && render_load_body_texture(fighter, body, dir, FILE_GUEST_READER) == 0) {
    p->num_textures++;
    return;
  }
  if (body == BODY_HEAD) {
    if (render_load_body_texture(fighter, body, defaults, FILE_GAME_ITSELF) != 0)
      fprintf(stderr, "set_player_body - corrupt default %s texture\n", fighter_slots[fighter].name);
    else
      p->num_textures++;
    return;
  }
  // Not counted: a gradient may paint over it.
  render_load_body_texture(fighter, body, defaults, FILE_GAME_ITSELF);
  // The chest pieces are drawn in the fighter's colour instead.
  const bool chest_piece = body == BODY_BREAST || body == BODY_CHEST || body == BODY_R_PECS ||
                           body == BODY_L_PECS;
  if ((c.GRADCOL1[body] != 0 || c.GRADCOL2[body] != 0) && !chest_piece) {
    float a[3], b[3];
    get_colour_rgb(c.GRADCOL1[body], a);
    get_colour_rgb(c.GRADCOL2[body], b);
    render_set_body_gradient(fighter, body, a, b);
  }
}

void load_player_textures(int fighter) {
  if (!fighter_ok(fighter) || !active_renderer) return;
  get_player(fighter)->num_textures = 0;
  for (int b = 0; b < CUSTOMS_BODY_PARTS; b++) set_player_body(fighter, b);
  char folder[kFolderSize];
  load_joint_textures(fighter, player_folder(fighter, folder));
}

void load_player_icons(int fighter) {
  if (!fighter_ok(fighter) || !active_renderer) return;
  CustomsRecord &c = get_player(fighter)->customs;
  if (c.two_tone[0] != 0 && c.two_tone[1] != 0) {
    float a[3], b[3];
    get_colour_rgb(c.two_tone[0], a);
    get_colour_rgb(c.two_tone[1], b);
    render_set_two_tone_texture(fighter, a, b);
  }
  const char *name = safe_base_name(fighter);
  c.icon_loaded = name && render_load_icon(fighter, name, "custom") == 0 ? 1 : 0;

  char clan[NAME_SIZE];
  char base[NAME_SIZE];
  split_clan_tag(get_login_user(), NAME_SIZE, clan, base);
  c.clan_icon_loaded = render_load_clan_icon(fighter, clan, "custom") == 0 ? 1 : 0;
}

void load_player_dq_texture(int fighter) {
  if (!fighter_ok(fighter) || !active_renderer) return;
  char folder[kFolderSize];
  const char *dir = player_folder(fighter, folder);
  if (dir) render_load_dq_texture(fighter, dir, "dq", FILE_GUEST_READER);
}

void apply_player_customs(int fighter) {
  if (!fighter_ok(fighter)) return;
  // The player's own customisation, also when a script's call asks for it (a
  // script's new game, its load of a player): the game's, not the script's.
  const GuestGameWork game;
  load_record_file(fighter);
  ghost_takes_ghost_colour(fighter);
  if (active_renderer) {
    load_player_textures(fighter);
    load_player_icons(fighter);
    load_player_dq_texture(fighter);
  }
  apply_trail_customs(fighter);
  load_flames(fighter);
  if (active_renderer) load_ground_texture(fighter);
  load_sound_set(fighter);
  init_hair(fighter);
  if (active_renderer) load_models(fighter);
}

void load_player_customs(int fighter, const char *name) {
  if (!fighter_ok(fighter) || !name) return;
  Player *p = get_player(fighter);
  p->colour_index = p->hud_colour_index = fighter_slots[fighter].colour_index;
  // The current name may be passed: naming a fighter after itself changes nothing.
  assign_player_name(fighter, name);
  apply_player_customs(fighter);
  // Frames cached before the hair was laid out again hold the old strands.
  if (hair_slot_enabled(&p->customs.hair[0]) != 0 && get_local_state()->replay_mode != 0)
    clear_replay_cache();
}

void apply_all_customs(int online) {
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    if (online == 1)
      take_received_record(i);
    else if (players[0].customs.GENDER == 1)
      set_player_name(i, fighter_slots[i + 2].name);
    apply_player_customs(i);
    Player *ghost = ghost_copy(i);
    if (ghost) {
      ghost->customs.ghost_colour = players[i].customs.ghost_colour;
      ghost->customs.time_colour = players[i].customs.time_colour;
    }
  }
  clear_incoming_customs();
}

void reload_listed_customs(int force) {
  const int n = fighter_count();
  if (!online_connected()) {
    for (int i = 0; i < n; i++) load_player_customs(i, players[i].name);
    return;
  }
  if (!force) return;
  // Everything but the sound set, the name and the colours, floors before the
  // effects.
  for (int i = 0; i < n; i++) {
    load_record_file(i);
    ghost_takes_ghost_colour(i);
    if (active_renderer) {
      load_player_textures(i);
      load_player_icons(i);
      load_player_dq_texture(i);
      load_ground_texture(i);
    }
    apply_trail_customs(i);
    load_flames(i);
    init_hair(i);
    if (active_renderer) load_models(i);
  }
}

void load_player_gui_textures(const char *folder) {
  if (!active_renderer) return;
  // Texture::load reads the lower-cased path, so the test for the file does too.
  char own[kFolderSize] = "";
  if (folder && folder[0] && strnlen(folder, NAME_SIZE) < NAME_SIZE && is_safe_path(folder, 0)) {
    snprintf(own, sizeof own, "custom/%s", folder);
    ascii_to_lower(own);
  }
  for (UiTextureRow &row : ui_texture_table) {
    if (!row.name || !row.texture) continue;
    char path[kFolderSize + 32];
    const bool from_own =
        own[0] && snprintf(path, sizeof path, "%s/%s.tga", own, row.name) < static_cast<int>(sizeof path) &&
        player_file_opens(ascii_to_lower(path));
    if (from_own) {
      row.texture->load(own, row.name, 0, nullptr, FILE_GUEST_READER);
    } else {
      row.texture->load("data/textures", row.name, 0);
    }
  }
}

void load_user_gui_textures() {
  load_player_gui_textures(get_user_folder_name());
}
