// Placeholder bodies so the table links; the online commands replace this file.
#include "script/console/online_commands.h"

void cmd_list(const uint16_t *) {}
void cmd_refresh(const uint16_t *) {}
void cmd_search(const uint16_t *) {}
void cmd_join(const uint16_t *) {}
void cmd_connect(const uint16_t *) {}
void cmd_reconnect(const uint16_t *) {}
void cmd_disconnect(const uint16_t *) {}
void cmd_lobby(const uint16_t *) {}
void cmd_spec(const uint16_t *) {}
void cmd_enter(const uint16_t *) {}
void cmd_pass(const uint16_t *) {}
void cmd_login(const uint16_t *) {}
void cmd_whisper(const uint16_t *) {}
void console_list() {}
void console_search(const char *) {}
void console_join(const char *) {}
void console_lobby(const char *) {}
void console_login(const char *) {}
void console_whisper(const char *) {}
void console_kick(const char *) {}
void console_mute(const char *) {}
void console_unmute(const char *) {}
void console_fspec(const char *) {}
void console_fenter(const char *) {}
void console_fknock(const char *) {}
void console_nudgeup(const char *) {}
void console_nudgedown(const char *) {}
void console_specall(const char *) {}
void console_scramble(const char *) {}
void console_op(const char *) {}
void console_deop(const char *) {}
void console_stats(const char *) {}
