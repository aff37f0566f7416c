#include "app/mouse.h"

#include <SDL.h>
#include <ode/ode.h>

#include <cmath>

#include "app/app_placeholders.h"
#include "script/chat/chat.h"
#include "app/client_main.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "audio/sound.h"
#include "app/window.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "scene/screens.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "script/script.h"
#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "match/joint_actions.h"
#include "match/selection.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/turn_cycle.h"
#include "sim/sound_ids.h"
#include "sim/turns.h"

namespace {

int selection_made = 1;

constexpr int HAND_RIGHT = BODY_R_HAND;  // 11
constexpr int HAND_LEFT = BODY_L_HAND;   // 12
constexpr int PART_JOINT_BASE = NUM_BODIES;  // joint j is part NUM_BODIES + j

constexpr int SOUND_CHANNEL_SELECT = 6;

bool gripping_allowed() { return (get_rules()->flags & RULE_FLAG_NO_GRIP) == 0; }

// Squared distance along the ray to geom, or -1 for a miss.
double ray_hit(dGeomID ray, dGeomID geom, const double from[3]) {
  if (!geom) return -1;
  return collide_distance_sq(ray, geom, from[0], from[1], from[2]);
}

bool is_fighter_index(int f) {
  return f >= 0 && f < get_game_state()->num_players && f < built_fighter_count;
}

void back_to_game() {
  unfocusChatInput(gui_manager(), 0);
  set_current_screen(SCREEN_GAME);
  enable_game_input();
}

// The ghost preview of a newly commanded fighter, in the game's preview mode.
void preview_follows(int fighter) {
  const int mode = get_game_state()->ghost_mode;
  if (mode == 1) {
    end_ghost_preview();
    start_ghost_preview(fighter);
  } else if (mode == 2) {
    start_ghost_preview_all();
  } else {
    start_ghost_preview(fighter);
  }
}

struct Pick {
  int fighter = -1;
  int joint = -1;
  int body = -1;
};

void pick_press(dGeomID ray, int shift_bits, int pressed, const double from[3], int x, int y) {
  GameState *state = get_game_state();
  LocalState *local = get_local_state();
  const bool online = local->game_type == GAME_TYPE_ONLINE;
  const int own = local->own_fighter;
  // Online, moves already sent to the server can no longer change.
  if (online && own >= 0 && own < MAX_PLAYERS && players[own].states_sent) return;
  // The nearest joint of a fighter the user may pick, then a hand in front of it.
  Pick pick;
  double best = PICK_PRESS_BEST;
  for (int f = 0; f < 2; f++) {
    if (f >= state->num_players || f >= built_fighter_count) continue;
    if (f == 0 && !option_value(OPTION_KELM)) continue;
    if (f == 1 && !option_value(OPTION_ZIZ)) continue;
    if (online && own != -1 && f != own) continue;
    if (own != -1 && players[f].disqualified) continue;
    for (int j = 0; j < NUM_JOINTS; j++) {
      const double d = ray_hit(ray, players[f].joint_geom[j], from);
      if (d >= 0 && d < best) {
        best = d;
        pick = Pick{f, j, -1};
        hover_kind = HOVER_JOINT;
      }
    }
    for (int b = 0; b < NUM_BODIES; b++) {
      // Once something is picked, only a hand in front of it takes over.
      if (pick.fighter >= 0 && b != HAND_RIGHT && b != HAND_LEFT) continue;
      const double d = ray_hit(ray, players[f].geom[b], from);
      if (d >= 0 && d < best) {
        best = d;
        pick = Pick{f, -1, b};
      }
    }
  }
  // A click on the background clears the selection offline when the option says so.
  if (pick.fighter < 0) {
    if (!online && option_value(OPTION_BACKGROUNDCLICK) == 1) {
      local->selected_player = -1;
      local->selected_joint = -1;
      selection_made = 0;
    }
    return;
  }
  // A click on a fighter takes the keys back from the chat input.
  unfocusChatInput(gui_manager(), 0);
  if (!online && local->replay_mode != 0) {
    if (local->selected_player != pick.fighter) {
      local->selected_player = pick.fighter;
      set_body_selection(pick.fighter, 0);
    }
    return;
  }
  if (online && own == -1) {
    players[pick.fighter].name_tag.time_ms = local->frame_tick;
    players[pick.fighter].name_tag.x = static_cast<float>(x);
    players[pick.fighter].name_tag.y = static_cast<float>(y);
    lua_hook_spec_select_player(get_lua_host(), pick.fighter, pick.body, pick.joint);
    return;
  }
  selection_made = 1;
  if (pick.fighter != local->selected_player) {
    lua_hook_player_select(get_lua_host(), pick.fighter);
    if (pick.fighter == get_player_select_lock()) return;
    play_sound(SOUND_SET_INTERFACE, SOUND_CHANNEL_SELECT, SOUND_SELECT_PLAYER, 1, 0);
    preview_follows(pick.fighter);
    local->selected_player = pick.fighter;
    joint_mouse_action(shift_bits, pick.fighter, pressed);
    ghost_track_complete = 0;
  } else if (is_turn_running()) {
    ghost_track_complete = 0;
  } else if (pick.body == HAND_RIGHT || pick.body == HAND_LEFT) {
    // The grip follows the hand that the motion before the click selected.
    if (toggle_selected_grip()) ghost_track_complete = 0;
    hover_kind = HOVER_HAND;
  } else if (pick.joint >= 0 && pick.joint == local->selected_joint) {
    joint_mouse_action(shift_bits, pick.fighter, pressed);
    ghost_track_complete = 0;
  }
  local->selected_body = pick.body;
  local->selected_joint = pick.joint;
  local->selected_player = pick.fighter;
  set_body_selection(pick.fighter, pick.body);
}

void pick_motion(dGeomID ray, const double from[3]) {
  const GameState *state = get_game_state();
  LocalState *local = get_local_state();
  const int f = local->selected_player;
  if (!is_fighter_index(f)) return;
  if (local->game_type == GAME_TYPE_ONLINE) {
    const int own = local->own_fighter;
    if (own < 0 || own >= MAX_PLAYERS || players[own].turn_ready == 1) return;
  } else if (state->game_over) {
    return;
  }
  // The joint under the pointer is the one the keys act on.
  double best = PICK_MOTION_BEST;
  for (int j = 0; j < NUM_JOINTS; j++) {
    const double d = ray_hit(ray, players[f].joint_geom[j], from);
    if (d >= 0 && d < best) {
      best = d;
      local->selected_joint = j;
      local->selected_body = -1;
      local->selected_part = j + PART_JOINT_BASE;
      hover_kind = HOVER_JOINT;
      selection_made = 1;
    }
  }
  // Then the hands: the left hand (12) first, so that the right one must be nearer still.
  if (gripping_allowed()) {
    for (const int hand : {HAND_LEFT, HAND_RIGHT}) {
      const double d = ray_hit(ray, players[f].geom[hand], from);
      if (d >= 0 && d < best) {
        best = d;
        local->selected_body = hand;
        local->selected_joint = -1;
        local->selected_part = hand;
        hover_kind = HOVER_HAND;
      }
    }
  }
  // Other bodies only say what lies under the pointer.
  for (int b = 0; b < NUM_BODIES; b++) {
    const double d = ray_hit(ray, players[f].geom[b], from);
    if (d >= 0 && d < best) local->selected_part = b;
  }
  // Nothing under the pointer: nothing selected.
  if (hover_kind == HOVER_NOTHING) {
    local->selected_joint = -1;
    local->selected_body = -1;
    local->selected_part = -1;
  }
}

}  // namespace

void joint_mouse_action(int shift_bits, int, int pressed) {
  if (pressed != 1) return;
  switch (option_value(OPTION_MOUSEBUTTONS)) {
    case 1:
      if (shift_bits & KMOD_SHIFT) {
        joint_cycle_prev();
      } else {
        joint_cycle_next();
      }
      break;
    case 2: joint_toggle_hold_relax(); break;
    default: joint_toggle_fwd_back(); break;
  }
}

void handle_pick(int shift_bits, int pressed, const double ray_from[3], const double ray_to[3],
                 int x, int y) {
  LocalState *local = get_local_state();
  // Online, nothing is picked in a replay, before the bout list is full or after the end.
  const int old_joint = local->selected_joint;
  const int old_body = local->selected_body;
  if (local->game_type == GAME_TYPE_ONLINE &&
      (local->replay_mode != 0 || !enough_bouts() || get_game_state()->game_over)) {
    return;
  }
  // The pick ray is aimed from the eye through the pointer.
  dGeomID ray = get_pick_ray();
  if (!ray) return;
  double dir[3] = {ray_to[0] - ray_from[0], ray_to[1] - ray_from[1], ray_to[2] - ray_from[2]};
  const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // A degenerate ray (both points equal) has no direction and picks nothing.
  if (len > 0) {
    for (double &c : dir) c /= len;
    dGeomRaySet(ray, ray_from[0], ray_from[1], ray_from[2], dir[0], dir[1], dir[2]);
    dGeomRaySetLength(ray, PICK_RAY_LENGTH);
  }
  hover_kind = HOVER_NOTHING;
  if (len > 0) {
    if (pressed) {
      pick_press(ray, shift_bits, pressed, ray_from, x, y);
    } else {
      pick_motion(ray, ray_from);
    }
  }
  // A ray of length 0 touches nothing in the frame's collisions. A new selection
  // sounds, tells the scripts and hands the keys back to the game.
  dGeomRaySetLength(ray, 0);
  if (local->selected_body != old_body) {
    const int body = local->selected_body;
    if (!is_turn_running() && (body == HAND_RIGHT || body == HAND_LEFT) && gripping_allowed()) {
      play_sound(SOUND_SET_INTERFACE, SOUND_CHANNEL_SELECT, SOUND_JOINT_OVER, 0, 0);
    }
    lua_hook_body_select(get_lua_host(), local->selected_player, body);
    back_to_game();
  }
  if (local->selected_joint != old_joint) {
    if (local->selected_joint >= 0 && can_change_selected_joint(false, false)) {
      play_sound(SOUND_SET_INTERFACE, SOUND_CHANNEL_SELECT, SOUND_JOINT_OVER, 0, 0);
    }
    lua_hook_joint_select(get_lua_host(), local->selected_player, local->selected_joint);
    back_to_game();
  }
}

int on_mouse_button(int event, int button, int x, int y) {
  if (event != SDL_MOUSEBUTTONUP) return 0;
  if (button == SDL_BUTTON_LEFT && current_screen() == SCREEN_GAME) {
    const ScrollList *list = chat_current_scroll_list();
    if (list && list->hover_row >= 0 && open_chat_link() == 0) return 0;
  }
  return lua_hook_mouse_button(get_lua_host(), button, 0, x, y);
}

void mouse_button_entry(int event, int button, int x, int y) {
  on_mouse_button(event, button, x, y);
}

void on_mouse_wheel(int dx, int dy) {
  if (dy > 0) {
    if (!lua_hook_mouse_button(get_lua_host(), 4, 1, dx, dy)) joint_set_forward();
  } else if (dy < 0) {
    if (!lua_hook_mouse_button(get_lua_host(), 5, 1, dx, dy)) joint_set_backward();
  }
}

void on_pointer(int shift_bits, int pressed, double ray_from[3], double ray_to[3], int x, int y) {
  const int screen = current_screen();
  if (screen != SCREEN_GAME && screen != SCREEN_CHAT_INPUT) return;
  if (ScrollList *list = chat_current_scroll_list()) list->mouse_move(x, y);
  int consumed = 0;
  if (pressed == 1 || pressed == 2) {
    consumed = lua_hook_mouse_button(get_lua_host(), 1, 1, x, y);
  } else if (get_window() && SDL_GetMouseFocus() == get_window()) {
    consumed = lua_hook_mouse_move(get_lua_host(), x, y);
  }
  if (!consumed) handle_pick(shift_bits, pressed, ray_from, ray_to, x, y);
}

int get_selection_made() { return selection_made; }

void reset_mouse() {
  hover_kind = HOVER_NOTHING;
  selection_made = 1;
  set_player_select_lock(-1);
}
