// Every upward table a library below app declares, once: its name as declared and
// its number of entries (function pointers; a single pointer is a table of one).
// The start-up check (hook_check) goes over them, and the tests keep them aside
// and give them back through the same list (tests/support/hook_tables). A table
// added below app gets a line here, lowest library first; an entry added to a
// table, its count raised here (hook_check stops the build until it is).
#pragma once

#include "files/file_notices.h"
#include "files/replay_cache.h"
#include "files/replay_events.h"
#include "match/match_events.h"
#include "net/downloads.h"
#include "net/net_events.h"
#include "net/server_list.h"
#include "options/guest_writes.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/shader/programs.h"
#include "scene/hud.h"
#include "script/chat/chat.h"
#include "sim/events.h"
#include "sim/game_end.h"
#include "world_shader/world_shader.h"

// clang-format off
#define KELMORAD_HOOK_TABLES(X)                 \
  X(guest_write_hooks,           6)             \
  X(game_end_hooks,              2)             \
  X(sim_events,                 10)             \
  X(world_shader_apply_hook,     1)             \
  X(net_events,                  9)             \
  X(downloads_finished_hook,     1)             \
  X(download_checks,             3)             \
  X(server_list_local_qi_hook,   1)             \
  X(file_notice_hook,            1)             \
  X(replay_events,               1)             \
  X(replay_cache_events,         3)             \
  X(renderer_factory,            4)             \
  X(renderer_events,             4)             \
  X(scene_passes,                9)             \
  X(program_body_hook,           1)             \
  X(chat_events,                 2)             \
  X(hud_events,                  1)             \
  X(match_events,                2)
// clang-format on
