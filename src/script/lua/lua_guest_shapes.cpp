// What a script changed of what the game draws, drawn at the scripts' expense
// (lua_guest_shapes.h).
#include "script/lua/lua_guest_shapes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "cosmetics/trails.h"
#include "render/draw_count.h"
#include "script/lua/lua_host.h"
#include "sim/records.h"

namespace {

// Where each marked thing was changed, by its definition's address. A world holds
// 128 objects and four records' tables of 21 bodies and 20 joints; the mod's, the
// built-in and the RPG world's tables are all there are, so 1024 places hold every
// one; past that (never) the oldest at its place gives way.
constexpr int kPlaces = 1024;
struct Place {
  const void *key = nullptr;
  unsigned script = 0;  // the host's load it was changed under (LuaHost::script_serial)
  char where[80] = "";  // "data/script/<file>:<line>:"
};
Place places[kPlaces];

Place *place_of(const void *key, bool add) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(key);
  const int start = static_cast<int>((h >> 3) % kPlaces);
  for (int k = 0; k < kPlaces; k++) {
    Place &p = places[(start + k) % kPlaces];
    if (p.key == key) return &p;
    if (!p.key) {
      if (!add) return nullptr;
      p.key = key;
      return &p;
    }
  }
  if (!add) return nullptr;
  places[start] = Place{};
  places[start].key = key;
  return &places[start];
}

// The thing being drawn with the count on, and the stop due at the next frame.
struct Drawing {
  bool counting = false;
  const void *key = nullptr;
};
Drawing drawing;

struct DueStop {
  bool due = false;
  int passed = 2;  // which figure (lua_budget_draw_figure_text)
  Place place;     // of the thing that passed it
};
DueStop due_stop;

template <typename T>
void hide_charged(T *table, int count) {
  if (!table) return;
  for (int i = 0; i < count; i++) {
    if (table[i].guest_shape == GUEST_SHAPE_CHARGED) table[i].guest_shape = GUEST_SHAPE_HIDDEN;
  }
}

}  // namespace

void lua_note_guest_shape(lua_State *L, GuestShape *mark, const void *key) {
  if (!mark) return;
  *mark = GUEST_SHAPE_CHARGED;
  Place *p = place_of(key, true);
  const LuaHost *host = lua_host_of(L);
  p->script = host ? host->script_serial : 0;
  luaL_where(L, 1);
  snprintf(p->where, sizeof p->where, "%s", lua_tostring(L, -1));
  lua_pop(L, 1);
}

bool lua_guest_shape_begin(LuaHost *host, GuestShape mark, const void *key) {
  if (mark == GUEST_SHAPE_HIDDEN) return false;
  if (mark != GUEST_SHAPE_CHARGED || !host) return true;
  // Drawn for a script's drawing function (draw_kelm): its own count holds it.
  if (render_counting()) return true;
  LuaDrawn left;
  // Outside the game's frames nothing counts; once this frame's drawing is spent,
  // no marked thing is drawn in it.
  if (!lua_budget_frame_draw_left(&host->budget, &left)) return !host->budget.in_frame;
  render_count_begin(left);
  drawing = {true, key};
  return true;
}

void lua_guest_shape_end(LuaHost *host) {
  if (!drawing.counting) return;
  const LuaDrawn asked = render_count_end();
  const void *key = drawing.key;
  drawing = Drawing{};
  if (!host || lua_budget_frame_draw(&host->budget, asked)) return;
  if (due_stop.due) return;
  due_stop.due = true;
  due_stop.passed = host->budget.draw_passed;
  const Place *p = place_of(key, false);
  due_stop.place = p ? *p : Place{};
}

bool lua_guest_shapes_stop_due(LuaHost *host) {
  if (!due_stop.due) return false;
  const DueStop stop = due_stop;
  due_stop = DueStop{};
  char figure[64];
  lua_budget_draw_figure_text(stop.passed, figure, sizeof figure);
  char line[sizeof stop.place.where + 128];
  // The line reads as a raised stop does: "<file>:<line>: script stopped: ...".
  snprintf(line, sizeof line, "%sscript stopped: what it changed in the world %s in one frame", stop.place.where,
           figure);
  fprintf(stderr, "%s\n", line);
  lua_say_stop(line);
  WorldDef *def = get_world_def();
  hide_charged(def->objects, MAX_ENV_OBJECTS);
  for (int r = 0; r < MAX_PLAYERS; r++) {
    hide_charged(def->bodies[r], NUM_BODIES);
    hide_charged(def->joints[r], NUM_JOINTS);
  }
  for (auto &limbs : limb_trails) {
    for (TrailBuffer *t : limbs) {
      if (!t || t->guest_shape != GUEST_SHAPE_CHARGED) continue;
      t->guest_shape = GUEST_SHAPE_HIDDEN;
      t->drop_guest_segments();
    }
  }
  // A script loaded since is not the one that changed it.
  if (host && host->state && stop.place.script == host->script_serial && host->script_serial != 0) {
    lua_unload_script(host);
  }
  return true;
}
