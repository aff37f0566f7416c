// What a script changed of what the game draws, drawn at the scripts' expense
// (lua_guest_shapes.h).
#include "script/lua/lua_guest_shapes.h"

#include <cstdio>

#include "render/draw_count.h"
#include "script/lua/lua_budget.h"
#include "script/lua/lua_host.h"

namespace {

// The thing being drawn with the count on, and the stop due at the next frame.
struct Drawing {
  bool counting = false;
  GuestMark mark = GUEST_MARK_NONE;
};
Drawing drawing;

struct DueStop {
  bool due = false;
  int passed = 2;                     // which figure (lua_budget_draw_figure_text)
  char where[GUEST_PLACE_SIZE] = "";  // of the change that passed it
  unsigned script = 0;                // the host's load that made it
};
DueStop due_stop;

void guest_place(char *where, size_t size, unsigned *script) {
  lua_State *L = lua_budget_api_caller();
  lua_script_place(L, 0, where, size);
  const LuaHost *host = L ? lua_host_of(L) : nullptr;
  *script = host ? host->script_serial : 0;
}

}  // namespace

bool lua_guest_shape_begin(LuaHost *host, GuestMark mark) {
  if (!host || !guest_mark_live(mark)) return true;
  // Drawn for a script's drawing function (draw_kelm): its own count holds it.
  if (render_counting()) return true;
  LuaDrawn left;
  // Outside the game's frames nothing counts; once this frame's drawing is spent,
  // no marked thing is drawn in it.
  if (!lua_budget_frame_draw_left(&host->budget, &left)) return !host->budget.in_frame;
  render_count_begin(left);
  drawing = {true, mark};
  return true;
}

namespace {

// The frame's drawing took what the change under mark asked but for a figure it
// passed: the stop of the script that made it is due at the next frame (the first
// such change of the frame names it).
void stop_due_for(const LuaHost *host, GuestMark mark) {
  if (due_stop.due) return;
  due_stop.due = true;
  due_stop.passed = host->budget.draw_passed;
  guest_mark_place(mark, due_stop.where, sizeof due_stop.where, &due_stop.script);
}

}  // namespace

void lua_guest_shape_end(LuaHost *host) {
  if (!drawing.counting) return;
  const LuaDrawn asked = render_count_end();
  const GuestMark mark = drawing.mark;
  drawing = Drawing{};
  if (!host || lua_budget_frame_draw(&host->budget, asked)) return;
  stop_due_for(host, mark);
}

bool lua_guest_charge(LuaHost *host, GuestMark mark, const RenderDrawn &added) {
  if (!host || !guest_mark_live(mark) || render_counting()) return true;
  // What adds nothing is drawn as the game's, whatever the frame has left.
  if (added.calls <= 0 && added.vertices <= 0 && added.pixels <= 0) return true;
  LuaDrawn left;
  if (!lua_budget_frame_draw_left(&host->budget, &left)) return !host->budget.in_frame;
  if (lua_budget_frame_draw(&host->budget, added)) return true;
  stop_due_for(host, mark);
  return false;
}

bool lua_guest_shapes_stop_due(LuaHost *host) {
  if (!due_stop.due) return false;
  const DueStop stop = due_stop;
  due_stop = DueStop{};
  char figure[64];
  lua_budget_draw_figure_text(stop.passed, figure, sizeof figure);
  char line[sizeof stop.where + 128];
  // The line reads as a raised stop does: "<file>:<line>: script stopped: ...".
  snprintf(line, sizeof line, "%s%sscript stopped: what it changed in the world %s in one frame", stop.where,
           stop.where[0] ? " " : "", figure);
  fprintf(stderr, "%s\n", line);
  lua_say_stop(line);
  // What scripts changed is put back either way; the script that changed it is
  // unloaded (which puts it back first), and one loaded since stays.
  if (host && host->state && stop.script == host->script_serial && host->script_serial != 0) {
    lua_unload_script(host);
  } else {
    guest_writes_restore();
  }
  return true;
}

void install_guest_write_place() { guest_write_hooks.place = guest_place; }
