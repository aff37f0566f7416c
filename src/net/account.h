// The player's account as the client holds it while it runs: the log-in pair the
// game server's log-in lines send, the pair a console log-in waits to confirm, the
// game room's name, and the user folder derived from the login name. Plain records,
// read by the net services, the console, the game flow, the windows and the
// customisations alike. Main thread only.
#pragma once

constexpr int LOGIN_FIELD_SIZE = 32;  // 31 characters and the terminator
constexpr int ROOM_NAME_SIZE = 256;   // 255 characters and the terminator

// Fills the empty login user with the second fighter's built-in name, "ziz".
void ensure_player_name();

// The name the local player's fighter 0 plays under offline (a local start, a saved
// replay): the login user, or fighter 0's built-in name ("kelm") while there is none.
const char *local_player_name();

// The setters copy bounded and always terminate; a null text changes nothing.
const char *get_login_user();
void set_login_user(const char *name);
const char *get_login_password();
void set_login_password(const char *password);
const char *get_pending_login_user();
void set_pending_login_user(const char *name);
const char *get_pending_login_password();
void set_pending_login_password(const char *password);
// The lower-case login user without a clan tag, rebuilt by each call.
const char *get_user_folder_name();
// Copies the room name and tells net_events.room_name_changed (the chat's tab 0
// takes it as its caption).
void set_room_name(const char *name);
const char *get_room_name();
// Every record here emptied, as a fresh start has them (no event is told: the
// program is ending). net_forget_session calls it.
void forget_account();
