// The top of the program: the command-line scan and usage text, the long-lived
// objects in global_objects (created in a fixed order, destroyed in a fixed order),
// the hand-over to the application's main loop, and the small records of the
// client core (account buffers, room name, current screen) with their accessors.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "files/command_line.h"
#include "render/app_callbacks.h"
#include "sim/global_objects.h"
#include "sim/version.h"

class ConfigStore;
struct FileList;
class Hair;
class LobbyConnection;
class LuaHost;
class PeriodicWorker;
class ScrollList;
class ServerBrowser;
class ServerConnection;
class TextLineBuffer;
class TextureSlots;
class UserList;

// The version shown by the usage text and the window title: sim/version.h.

// How the application reaches the game: render/app_callbacks.h.
extern AppCallbacks app_callbacks;

// ---- global objects: sim/global_objects.h ----

constexpr int LOBBY_CONNECTIONS = 4;  // one per lobby chat tab 0..3
constexpr int CHAT_LINE_BUFFER_LINES = 32;


// ---- program entry ----

// The whole life of the program: scan, create, main loop, shut down. Returns 0;
// "-help", "-h" or "--help" ends the process with the usage text and status 1 instead.
int client_main(int argc, char **argv);
// Runs entry(argc, argv) inside main's handler of the widget library's exception:
// a caught gcn::Exception prints "GuiChan has crashed: <message>" on stderr. 0.
int run_guarded(int (*entry)(int, char **), int argc, char **argv);

// Scans argv[1..argc-1]: ".rpl" and ".kmm" names, option names (compared from the
// second character) and their values. Returns 1 when "-help", "-h" or "--help" was met (the
// scan stops there), else 0.
int scan_arguments(int argc, char **argv);
// 1 when the last scan_arguments set option id (its value or a count), else 0.
int option_given_on_command_line(int id);
// The usage text: version, contact line, usage line and one line per option.
void write_usage(FILE *out);
// The usage text on stdout, then exit status 1.
[[noreturn]] void print_usage();

// The application's side of every table the lower libraries declare (sounds,
// match, network, GUI, console, replays, the scene's screens and HUD, fonts, the
// scripts' drawing, game and fighter calls): what create_global_objects installs
// first, and what a benchmark installs to draw the game's own frame.
void install_game_hooks();

// Everything the main loop needs, created in dependency order: the core's hooks,
// the settings, the network objects, the file lists, then the physics engine and
// the game state with its first world.
void create_global_objects();
// Frees what create_global_objects made after the main loop, users before what
// they use, and empties every slot; the physics engine stays open.
void destroy_global_objects();
// The application's init callback, once the window and the audio device are open:
// the first replay, then sound on and, with option "music", the music of the
// user's folder, once (also when the replay folder is missing).
void start_replays_and_sound();

// The physics engine's plain messages go nowhere.
void ignore_ode_message(int num, const char *format, va_list args);
// The last of the creation: plain engine messages go to ignore_ode_message; errors
// and internal errors keep the printing handlers of the engine's start-up.
void install_ode_handlers();
// The download queue's completion hook.
void on_downloads_finished(int customs, int finished, int flames);
// Closes the game-server connection at exit.
void disconnect_at_exit();

// ---- client-core records ----

// The account and the room name: net/account.h; the whisper target:
// net_whisper_target (net/services.h).

// One joint's state of fighter 0 or 1 at the end of the last turn; 0 out of range.
int get_last_turn_joint_state(int fighter, int joint);
float get_fade_override();


UserList *get_tab_user_lists();
// Entry i of the eight tab user lists; null out of range.
UserList *get_tab_user_list(int i);
ServerBrowser *get_server_browser();
ConfigStore *get_config_store();
TextLineBuffer *get_chat_line_buffer();
ScrollList *get_menu_list();
LobbyConnection *get_lobby_connection(int i);

// chat_print of text as MSGTYPE_INGAME.
void chat_print_ingame(const char *text);
