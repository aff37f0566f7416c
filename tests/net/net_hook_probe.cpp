#include "net_hook_probe.h"

namespace {

NetHookProbe *probe;

void print_tab(int tab, const char *text, int type) {
  probe->chat.push_back(std::to_string(tab) + " " + std::to_string(type) + " " + text);
}
int probe_main_tab() { return probe->main_tab; }
int probe_current_tab() { return probe->current_tab; }
void caption(int tab, const char *text) { probe->tabs.push_back(std::to_string(tab) + " caption " + text); }
void state(int tab, int s) { probe->tabs.push_back(std::to_string(tab) + " state " + std::to_string(s)); }
int open_tab(int id, const char *name) {
  probe->tabs.push_back("open " + std::to_string(id) + " " + name);
  return 1;
}
void set_main(int tab) {
  probe->main_tab = tab;
  probe->tabs.push_back("main " + std::to_string(tab));
}
void room(const char *name) { probe->room_name = name; }
const char *probe_user() { return probe->user.c_str(); }
const char *probe_password() { return probe->password.c_str(); }
void set_user(const char *name) { probe->user = name; }
void leave_room() { probe->room_games++; }
void online_game() { probe->online_games++; }

}  // namespace

NetHookProbe::NetHookProbe() {
  kept_.keep_and_clear(net_hooks);
  probe = this;
  NetHooks &h = net_hooks;
  h.chat_print_tab = print_tab;
  h.chat_main_tab = probe_main_tab;
  h.chat_current_tab = probe_current_tab;
  h.set_chat_tab_caption = caption;
  h.chat_set_tab_state = state;
  h.chat_open_whisper_tab = open_tab;
  h.chat_set_main_tab = set_main;
  h.set_room_name = room;
  h.login_user = probe_user;
  h.login_password = probe_password;
  h.set_login_user = set_user;
  h.leave_room_game = leave_room;
  h.start_online_game = online_game;
}

NetHookProbe::~NetHookProbe() {
  kept_.restore();
  probe = nullptr;
}
