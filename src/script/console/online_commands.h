// The console commands of online play: the server list (list, refresh, search),
// rooms and connections (join, connect, reconnect, disconnect, lobby), requests to
// the game server (spec, enter, pass, login, whisper), and the workers of the
// player pop-up menu, which have no console row. Messages go to the chat (type 4).
#pragma once

#include <cstdint>

// Row handlers of console_command_table.
void cmd_list(const uint16_t *argument);
void cmd_refresh(const uint16_t *argument);
void cmd_search(const uint16_t *argument);
void cmd_join(const uint16_t *argument);
void cmd_connect(const uint16_t *argument);
void cmd_reconnect(const uint16_t *argument);
void cmd_disconnect(const uint16_t *argument);
void cmd_lobby(const uint16_t *argument);
void cmd_spec(const uint16_t *argument);
void cmd_enter(const uint16_t *argument);
void cmd_pass(const uint16_t *argument);
void cmd_login(const uint16_t *argument);
void cmd_whisper(const uint16_t *argument);
// connect's row form: a host (no colon: the port is a word of its own), then
// optionally a port from 1 to 65535 and a lobby address.
bool connect_form(const uint16_t *argument);

// Workers that windows call with 8-bit text.
// /list: the server list fetched beside the frames (the worker's fetch, or the one
// under way), then the listing written where the command's output went (the chat,
// or its redirection's file, kept open until then; at most 4 such files wait, a
// further one is left empty with "The server list is still being fetched").
void console_list();
void console_search(const char *pattern);
void console_join(const char *room);
// "<url port> [lobby address]": resolves the host (IPv4), then joins that game
// server on the port (22000 when none), with a lobby address also its lobby. Text
// out of connect_form's forms gets the usage message and nothing is looked up.
void console_connect(const char *text);
void console_lobby(const char *text);
void console_login(const char *text);
void console_whisper(const char *text);

// Player pop-up menu workers: nothing outside multiplayer (specall and scramble
// ignore the name).
void console_kick(const char *name);
void console_mute(const char *name);
void console_unmute(const char *name);
void console_fspec(const char *name);
void console_fenter(const char *name);
void console_fknock(const char *name);
void console_nudgeup(const char *name);
void console_nudgedown(const char *name);
void console_specall(const char *name);
void console_scramble(const char *name);
// Sent in any game type (offline the failed send runs the lost-contact handling).
void console_op(const char *name);
void console_deop(const char *name);
void console_stats(const char *name);
