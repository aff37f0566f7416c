// The per-frame driver: display_callback, the connects under way, the game-server
// poll, the bruise fade, the replay speed and the match-over flag.
#include "app/driver.h"

#include <SDL.h>

#include "app/app_placeholders.h"
#include "app/client_main.h"
#include "options/options.h"
#include "gui/gui.h"
#include "scene/screens.h"
#include "sim/bout.h"
#include "net/dispatch.h"
#include "net/services.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "match/playback.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"

namespace {

// The counters count modulo their period: the program may run for months, and
// the pattern of calls is the same as with an ever-growing count.
int link_counter;
int list_repeat_counter;
int poll_counter;

// The game-server reader's dispatch state: the row and integer of a block line's
// text, kept until its block is handed over.
NetReader server_reader;

// The game server's lines, read in place; static so that a poll allocates nothing.
char line_buffer[SERVER_LINE_SIZE];

int sdl_ticks() { return static_cast<int>(SDL_GetTicks()); }

// The lobby connections and the downloads are polled on every fifth frame, the
// first one included: they need far less than the frame rate.
void service_links() {
  if (link_counter == 0) {
    poll_lobby_links();
    pumpDownloads();
  }
  link_counter = (link_counter + 1) % DRIVER_LINK_PERIOD;
}

// Counts one held scroll request; true on every tenth count. Both requests share
// the one counter.
bool list_repeat_due() {
  list_repeat_counter = (list_repeat_counter + 1) % DRIVER_LIST_REPEAT_PERIOD;
  return list_repeat_counter == 0;
}

// The menu list of an open GUI screen repeats its held scrolling until it
// reaches an end.
void serve_menu_scrolling() {
  if (current_screen() == SCREEN_GAME) return;
  ScrollList *list = get_menu_list();
  if (!list) return;
  if (list->scroll_up_request) {
    if (list_repeat_due()) list->cursor_step_up();
    if (list->selected_line() <= 0) list->scroll_up_request = 0;
  }
  if (list->scroll_down_request) {
    if (list_repeat_due()) list->cursor_step_down();
    if (list->selected_line() >= list->count - 1) list->scroll_down_request = 0;
  }
}

// A screen id outside the table (none is ever set) counts as a screen that does
// not run the game: the safe reading of a row that does not exist.
bool screen_runs_game() {
  const ScreenRow *row = screen_row(current_screen());
  return row && row->runs_game != 0;
}

}  // namespace

bool step_game() { return post_match_replay_tick() || step_live_or_preview(); }

namespace {

// While the free camera records, frames 0, 10, 20 ... get a keyframe.
void record_camera_keyframe(const GameState *gs) {
  if (free_cam_state != 2) return;
  if (gs->match_frame == 0 || gs->match_frame % 10 == 0) {
    set_camera_keyframe(gs->match_frame, camera_target(), camera_position());
  }
}

}  // namespace

int (*driver_clock)() = nullptr;

void net_poll() {
  ServerConnection *connection = get_server_connection();
  LocalState *ls = get_local_state();

  poll_counter++;
  if (poll_counter >= NET_POLL_PERIOD) {
    if (connection) {
      // A handler may close the connection on purpose: only a read that fails on
      // a live connection is a loss.
      for (int i = 0; i < NET_POLL_READS && connection->is_connected(); i++) {
        const int got = net_read_and_dispatch(connection, line_buffer, &server_reader);
        if (got == 0) continue;
        // A failed read has already closed the connection. Left alone, the loss
        // would go unannounced and the bout list would stay: the driver stops
        // polling a closed connection, so no PING would ever fail.
        if (got < 0) {
          poll_counter = 0;
          net_lost_contact();
          return;
        }
        break;
      }
    }
    poll_counter = 0;
  }

  if (ls->ping_deadline < ls->frame_tick) {
    if (net_send_line("PING\n") < 0) net_lost_contact();
    net_reset_ping_timer();
  }
}


void display_callback(int) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();

  // Everything in this frame reads the same clock value.
  ls->frame_tick = driver_clock ? driver_clock() : sdl_ticks();
  // Joins and connects under way move on without waiting: the frame never waits
  // for a peer.
  net_advance_connects(0);
  service_links();
  serve_menu_scrolling();
  // An open game-server connection is read whatever game runs: one made before the
  // game went online (by the start-up script, say) gets its greeting, which takes
  // the game online, and its PINGs.
  if (net_is_connected()) net_poll();
  // Online the game never waits behind a screen: the server sets the pace.
  if (!(ls->game_type == GAME_TYPE_ONLINE && net_is_connected()) && !screen_runs_game()) {
    draw_screen_overlay();
    return;
  }
  // The server's turn and the READY deadline are settled before the frame runs.
  sync_online_turn();
  check_ready_timeout();
  // A physics failure in the step has ended what was played already (the match
  // flow, match/step_frame.h); the frame goes on and draws where it stood.
  (void)step_game();
  // Online, while the bout list is short of the game's fighters, the reaction timer
  // starts again every frame: no turn can run out before everyone is there.
  if (ls->game_type == GAME_TYPE_ONLINE && ls->num_bouts < gs->num_players) start_reaction_timer();
  // The scene is drawn from the frame just stepped; bruises fade and the camera
  // keyframe is taken after it, so they show from the next frame on.
  draw_scene(get_rules(), get_match_result());
  fade_bruises(gs);
  record_camera_keyframe(gs);
}

void reset_driver() {
  link_counter = 0;
  list_repeat_counter = 0;
  poll_counter = 0;
  reset_playback_state();
  server_reader = NetReader{};
}
