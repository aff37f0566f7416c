#include "app/client_main.h"

#include <guichan/exception.hpp>
#include <ode/ode.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_placeholders.h"
#include "app/console_window_commands.h"
#include "app/driver.h"
#include "app/heap_release.h"
#include "app/keyboard.h"
#include "app/mouse.h"
#include "audio/music.h"
#include "app/online_config.h"
#include "net/account.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "gui/settings.h"
#include "app/sim_events_install.h"
#include "audio/sound.h"
#include "cosmetics/cosmetics.h"
#include "customs/customs_files.h"
#include "files/file_lists.h"
#include "files/mods_replays.h"
#include "gui/gui_install.h"
#include "match/match_install.h"
#include "match/replay_select.h"
#include "match/server_commands.h"
#include "gui/gui.h"
#include "net/dispatch.h"
#include "net/room_moves.h"
#include "net/services.h"
#include "net/web.h"
#include "scene/scene.h"
#include "scene/scene_install.h"
#include "script/chat/chat.h"
#include "script/console/content_commands.h"
#include "script/console/history.h"
#include "script/script.h"
#include "sim/game_end.h"
#include "sim/game_state.h"
#include "sim/last_moves.h"
#include "sim/mem_object.h"
#include "sim/number_lists.h"
#include "sim/ode_setup.h"
#include "sim/util.h"
#include "sim/world.h"

// The second line of the usage text. The game names no person and no web address
// on the command line; problems go to the project, wherever it is kept.
static constexpr char USAGE_CONTACT_LINE[] =
    "Report problems to the kelmorad project's issue tracker";

AppCallbacks app_callbacks;

// Client-core records and long-lived objects kept outside global_objects, in blocks
// by what they serve.
static float fade_override = -1.0f;


// -- the screens, the input and the window --

// -- work of a library below --

// ---- program entry ----

int run_guarded(int (*entry)(int, char **), int argc, char **argv) {
  // The widget library reports its failures by throwing; nothing of ours does.
  try {
    entry(argc, argv);
  } catch (const gcn::Exception &e) {
    fprintf(stderr, "GuiChan has crashed: %s\n", e.getMessage().c_str());
  }
  return 0;
}

static bool ends_with(const char *text, size_t length, const char *suffix) {
  size_t n = strlen(suffix);
  return length >= n && memcmp(text + length - n, suffix, n) == 0;
}

// The options the last scan set, so that the start-up can say when it overrides one.
static bool option_given[OPTION_COUNT];

int option_given_on_command_line(int id) {
  return id >= 0 && id < OPTION_COUNT && option_given[id] ? 1 : 0;
}

int scan_arguments(int argc, char **argv) {
  clear_command_line_names();
  for (bool &given : option_given) given = false;
  startup_noop();
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!arg) continue;
    size_t length = strlen(arg);
    if (length > 4 && ends_with(arg, length, ".rpl")) {
      command_line_replay_count++;
      n_strncpyz(command_line_replay, arg, COMMAND_LINE_NAME_SIZE);
    } else if (length > 4 && ends_with(arg, length, ".kmm")) {
      fprintf(stderr, "Using mod %s\n", arg);
      n_strncpyz(command_line_mod, arg, COMMAND_LINE_NAME_SIZE);
    } else if (strcmp(arg, "-help") == 0 || strcmp(arg, "-h") == 0 ||
               strcmp(arg, "--help") == 0) {
      return 1;
    } else if (length > 0) {
      // The first character (normally the dash) is not examined. The value of a
      // kind-1 option is not consumed: it is scanned again in its own turn.
      int row = find_option(arg + 1);
      if (row < 0) continue;
      if (option_table[row].kind == 1) {
        // An option without its value changes nothing.
        if (i + 1 < argc && argv[i + 1]) {
          set_option(row, leading_int(argv[i + 1]));
          option_given[row] = true;
        }
      } else {
        set_option(row, option_value(row) + 1);
        option_given[row] = true;
      }
    }
  }
  return 0;
}

void write_usage(FILE *out) {
  fprintf(out, "%s\n%s\n\n", KELMORAD_VERSION_TEXT, USAGE_CONTACT_LINE);
  fputs("Usage: kelmorad [options] [<replay.rpl>]\n\nOptions:\n", out);
  print_option_usage(out);
}

void print_usage() {
  write_usage(stdout);
  exit(1);
}

int client_main(int argc, char **argv) {
  if (scan_arguments(argc, argv)) print_usage();
  create_global_objects();
  // The online hosts; without the file the game stays with addresses that never
  // resolve.
  load_online_config(ONLINE_CONFIG_PATH);
  // The application's life; it returns when the main loop has ended.
  start_main_loop(argc, argv, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT),
                  &app_callbacks);
  destroy_global_objects();
  // What the game state's start-up allocated, then the physics engine itself,
  // once, after the last world is gone.
  free_game_state();
  ode_shutdown();
  return 0;
}

// ---- creation and shutdown ----

static void worker_refresh_servers(void *browser) {
  static_cast<ServerBrowser *>(browser)->refresh();
}
static void worker_idle(void *) {}
static int worker_keep_running(void *browser) {
  return static_cast<ServerBrowser *>(browser)->is_refreshing();
}

void ignore_ode_message(int, const char *, va_list) {}

// The engine's errors and internal errors keep the handlers installed when it was
// started (sim/ode_setup), which print the message, save the settings and the
// history and end the game naming what was played: a physics failure must never end
// the game without a word or lose the player's files. Its plain messages
// (degenerate contacts and the like) go nowhere.
void install_ode_handlers() { dSetMessageHandler(ignore_ode_message); }

static void init_hud_messages() {
  chat_init();
  clear_center_message();
}

static void layout_message_tabs() { chat_update_metrics(); }

void start_replays_and_sound() {
  sound_and_music_started = 0;
  init_replay_list();
  // A missing replay folder ends the replay start-up before its sound step; the
  // game still gets its sound and music.
  if (!sound_and_music_started) start_sound_and_music();
}

void install_game_hooks() {
  // Every library installs its own listeners and registrations. The core's events
  // go in first: everything after may start a game.
  install_sim_events();
  install_cosmetics();
  install_scene();
  install_match();
  install_gui();
  install_window_console();
}

void create_global_objects() {
  const int tag = ALLOC_GLOBAL_OBJECTS;
  // Before any thread and any model: what the game frees goes back to the system as
  // it is freed (app/heap_release.h).
  fix_heap_thresholds();
  // A run of the game begins: its end is nobody's yet and nothing of it is written.
  reset_game_end();

  // The web requests' library is set up once for the run, before any thread
  // starts; a failure shows when a log-in is tried.
  web_services_start();

  install_game_hooks();
  // The game server's lines and the room's moves.
  install_game_server_commands();
  install_room_move_commands();
  app_callbacks = AppCallbacks{};
  app_callbacks.init = start_replays_and_sound;
  app_callbacks.display = display_callback;
  app_callbacks.key = on_key;
  app_callbacks.mouse_button = mouse_button_entry;
  app_callbacks.mouse_wheel = on_mouse_wheel;
  app_callbacks.mouse_motion = on_pointer;

  // The chat input line, the menu list, the settings store and its file.
  TextLineBuffer *line = mem_new<TextLineBuffer>(tag);
  line->init(CHAT_LINE_BUFFER_LINES);
  global_objects[SLOT_CHAT_LINE] = line;
  global_objects[SLOT_MENU_LIST] = mem_new<ScrollList>(tag);
  ConfigStore *config = mem_new<ConfigStore>(tag);
  global_objects[SLOT_CONFIG] = config;
  config->read("default.cfg");  // a missing file only prints its message
  // The history with it: both are the player's before anything can end the game
  // (the first world's build below may fail in the physics), which writes them back.
  history_load();

  load_buddies();

  // The server browser before its worker, which refreshes through it.
  ServerBrowser *browser = mem_new<ServerBrowser>(tag);
  global_objects[SLOT_SERVER_BROWSER] = browser;
  browser->register_handlers();

  // The worker refreshes the server list once per start; a stop request ends the
  // fetch within its next pass.
  mem_delete(global_object<PeriodicWorker>(SLOT_WORKER), tag);
  PeriodicWorker *worker = mem_new<PeriodicWorker>(tag);
  worker->init(worker_refresh_servers, worker_idle, worker_keep_running, browser, 1);
  global_objects[SLOT_WORKER] = worker;
  browser->set_stop_check(worker_stop_requested, worker);
  browser->update_local_qi();

  // The game-server connection; the lobby endpoints are read into it.
  ServerConnection *connection = mem_new<ServerConnection>(tag);
  global_objects[SLOT_SERVER_CONNECTION] = connection;
  lobby_endpoints_init(connection);

  // The fighters' hair and the user lists of the chat tabs and the room.
  global_objects[SLOT_HAIR] = mem_new_array<Hair>(HAIR_OBJECTS, tag);
  global_objects[SLOT_TAB_USERS] = mem_new_array<UserList>(TAB_USER_LISTS, tag);
  global_objects[SLOT_ROOM_USERS] = mem_new<UserList>(tag);

  create_downloader();
  downloads_finished_hook = on_downloads_finished;

  create_lobby_links();

  // The replay, script, mod, shader and GUI file lists start empty; a scan fills them.
  for (int i = 0; i < FILE_LIST_SLOTS; i++) {
    FileList *list = nullptr;
    file_list_create(&list);
    global_objects[i] = list;
  }

  // The game state builds the first world: the physics engine starts first.
  ode_startup();

  // The texture slots exist before the game state, whose first world loads textures.
  set_script_texture_slots(mem_new<TextureSlots>(tag));
  init_game_state();
  set_lua_host(mem_new<LuaHost>(tag));

  init_hud_messages();
  layout_message_tabs();

  // From here on the engine's plain messages are silent; its errors still print.
  install_ode_handlers();
}

// The window's GL context has to be released while SDL's video subsystem still
// runs, so it belongs to the main loop's own shutdown, which has ended before this
// list starts; nothing here touches SDL or GL.
void destroy_global_objects() {
  const int tag = ALLOC_GLOBAL_OBJECTS;

  // A server-list fetch still running ends first: it reads the buddy list and
  // fills the browser.
  if (PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER)) worker->stop();

  // The server hears the game leave before anything it could still call is freed.
  ServerConnection *connection = get_server_connection();
  if (connection && connection->is_connected()) server_connection_quit(connection);

  // Downloads stop, and the chat history is written while the chat still exists,
  // unless another path that ended the game has written it (sim/game_end.h).
  destroy_downloader();
  write_end_file(EndFile::HISTORY, END_RECORDS_WAIT_SECONDS);
  disconnect_at_exit();

  mem_delete_array(global_object<Hair>(SLOT_HAIR), HAIR_OBJECTS, tag);
  global_objects[SLOT_HAIR] = nullptr;
  if (LuaHost *host = get_lua_host()) {
    lua_host_close(host);
    set_lua_host(nullptr);
    mem_delete(host, tag);
  }
  if (TextureSlots *slots = script_texture_slots()) {
    texture_slots_free(slots);
    set_script_texture_slots(nullptr);
    mem_delete(slots, tag);
  }

  if (TextLineBuffer *line = get_chat_line_buffer()) line->release();
  mem_delete(get_chat_line_buffer(), tag);
  global_objects[SLOT_CHAT_LINE] = nullptr;
  mem_delete(get_menu_list(), tag);
  global_objects[SLOT_MENU_LIST] = nullptr;

  destroy_lobby_links();

  clear_turn_alert_flag();
  clear_buddies();

  // Every slot is emptied after its object is gone, so that nothing can reach
  // a freed object through it.
  mem_delete(get_config_store(), tag);
  global_objects[SLOT_CONFIG] = nullptr;
  mem_delete(global_object<PeriodicWorker>(SLOT_WORKER), tag);
  global_objects[SLOT_WORKER] = nullptr;
  mem_delete(get_server_browser(), tag);
  global_objects[SLOT_SERVER_BROWSER] = nullptr;
  if (connection) connection->close();
  lobby_endpoints_init(nullptr);
  mem_delete(connection, tag);
  global_objects[SLOT_SERVER_CONNECTION] = nullptr;
  mem_delete_array(get_tab_user_lists(), TAB_USER_LISTS, tag);
  global_objects[SLOT_TAB_USERS] = nullptr;
  mem_delete(get_game_user_list(), tag);
  global_objects[SLOT_ROOM_USERS] = nullptr;
  for (int i = 0; i < FILE_LIST_SLOTS; i++) {
    FileList *list = slot_file_list(i);
    file_list_destroy(&list);
    global_objects[i] = nullptr;
  }

  // The world and the buffers the game state allocated go last: the objects above
  // may still touch them while they are freed.
  destroy_world();
  free_sound_events();
  free_replay_cache();
  free_speech_track();
  // Nothing makes a web request any more.
  web_services_stop();
  net_forget_session();
}

void on_downloads_finished(int customs, int finished, int flames) {
  if (finished) chat_print("Download complete", MSGTYPE_INGAME);
  if (customs) {
    reload_listed_customs(0);
    load_user_gui_textures();
    load_user_sounds();
    // The player's own item.dat may have come with them.
    if (ServerBrowser *browser = get_server_browser()) browser->update_local_qi();
  }
  if (flames) {
    chat_print("Download of flames cache complete", MSGTYPE_INGAME);
    apply_pending_flames();
  }
}

void disconnect_at_exit() { net_disconnect(); }

// ---- client-core records ----

int get_last_turn_joint_state(int fighter, int joint) { return get_last_moves_entry(fighter, joint); }
float get_fade_override() { return fade_override; }

// -- the screens, the input and the window --


// -- the global objects --

UserList *get_tab_user_lists() { return global_object<UserList>(SLOT_TAB_USERS); }

UserList *get_tab_user_list(int i) {
  UserList *lists = get_tab_user_lists();
  if (!lists || i < 0 || i >= TAB_USER_LISTS) return nullptr;
  return &lists[i];
}

ServerBrowser *get_server_browser() { return global_object<ServerBrowser>(SLOT_SERVER_BROWSER); }
ConfigStore *get_config_store() { return global_object<ConfigStore>(SLOT_CONFIG); }
TextLineBuffer *get_chat_line_buffer() { return global_object<TextLineBuffer>(SLOT_CHAT_LINE); }
ScrollList *get_menu_list() { return global_object<ScrollList>(SLOT_MENU_LIST); }

LobbyConnection *get_lobby_connection(int i) { return lobby_link(i); }

void chat_print_ingame(const char *text) { chat_print(text, MSGTYPE_INGAME); }

