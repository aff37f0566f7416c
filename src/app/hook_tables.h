// Every upward table a library below app declares, once: its name as declared and
// its number of entries (function pointers; a single pointer is a table of one).
// The start-up check (hook_check) goes over them, and the tests keep them aside
// and give them back through the same list (tests/support/hook_tables). A table
// added below app gets a line here, lowest library first; an entry added to a
// table, its count raised here (hook_check stops the build until it is).
#pragma once

#include "cosmetics/apply_customs.h"
#include "cosmetics/cosmetics.h"
#include "files/replay_cache.h"
#include "files/replay_hooks.h"
#include "match/match_hooks.h"
#include "net/downloads.h"
#include "net/net_hooks.h"
#include "net/server_list.h"
#include "render/render.h"
#include "render/shader/programs.h"
#include "scene/fighter_draw.h"
#include "scene/hud.h"
#include "scene/overlays.h"
#include "scene/shouts.h"
#include "script/chat/chat.h"
#include "sim/hooks.h"
#include "world_shader/world_shader.h"

// clang-format off
#define KELMORAD_HOOK_TABLES(X)                 \
  X(sim_hooks,                  11)             \
  X(world_shader_apply_hook,     1)             \
  X(net_hooks,                   7)             \
  X(downloads_finished_hook,     1)             \
  X(server_list_local_qi_hook,   1)             \
  X(replay_hooks,                1)             \
  X(replay_cache_hooks,          3)             \
  X(render_hooks,                4)             \
  X(scene_passes,                9)             \
  X(program_body_hook,           1)             \
  X(chat_events,                 2)             \
  X(hud_seam,                    1)             \
  X(match_hooks,                 2)
// clang-format on
