// The account and room record.
#include "net/account.h"

#include <cstring>

#include "net/net_events.h"
#include "sim/util.h"
#include "sim/world.h"

namespace {

char login_user[LOGIN_FIELD_SIZE];
char login_password[LOGIN_FIELD_SIZE];
char pending_login_user[LOGIN_FIELD_SIZE];
char pending_login_password[LOGIN_FIELD_SIZE];
char room_name[ROOM_NAME_SIZE];
char user_folder_name[ROOM_NAME_SIZE];

// Every text setter: bounded, terminated, a null text changes nothing.
void set_text(char *dst, const char *src, int size) {
  // Size is the whole array, terminator included, so a 40-character login name keeps its first 31
  // characters.
  if (src) n_strncpyz(dst, src, size);
}

}  // namespace

void ensure_player_name() {
  if (login_user[0] == '\0') n_strncpyz(login_user, fighter_slots[1].name, LOGIN_FIELD_SIZE);
}

const char *local_player_name() { return login_user[0] != '\0' ? login_user : fighter_slots[0].name; }

// The getters hand out the record's own buffer, not a copy, so a pointer kept by a caller shows
// whatever a later setter or forget_account writes there.
const char *get_login_user() { return login_user; }
void set_login_user(const char *name) { set_text(login_user, name, LOGIN_FIELD_SIZE); }
const char *get_login_password() { return login_password; }
void set_login_password(const char *password) {
  set_text(login_password, password, LOGIN_FIELD_SIZE);
}
const char *get_pending_login_user() { return pending_login_user; }
void set_pending_login_user(const char *name) {
  set_text(pending_login_user, name, LOGIN_FIELD_SIZE);
}
const char *get_pending_login_password() { return pending_login_password; }
void set_pending_login_password(const char *password) {
  set_text(pending_login_password, password, LOGIN_FIELD_SIZE);
}

const char *get_user_folder_name() {
  char clan[ROOM_NAME_SIZE];
  // Split anew on each call so the result follows the current login_user; the clan part is
  // dropped, and the next call overwrites the returned buffer.
  split_player_name(login_user, ROOM_NAME_SIZE, clan, user_folder_name);
  return user_folder_name;
}

void set_room_name(const char *name) {
  if (!name) return;
  n_strncpyz(room_name, name, ROOM_NAME_SIZE);
  // Told after the copy, so listeners get the text as stored and cut; a null name has returned
  // above and tells nothing.
  NET_EVENT(room_name_changed, room_name);
}

const char *get_room_name() { return room_name; }

void forget_account() {
  for (char *text : {login_user, login_password, pending_login_user, pending_login_password}) {
    // explicit_bzero is not optimised away as a plain memset may be, so the passwords really leave
    // memory. The loop sees only pointers, hence the size by name.
    explicit_bzero(text, LOGIN_FIELD_SIZE);
  }
  explicit_bzero(room_name, sizeof room_name);
  explicit_bzero(user_folder_name, sizeof user_folder_name);
}
