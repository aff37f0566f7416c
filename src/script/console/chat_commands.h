// The console commands around the chat and the player's account: clearing and
// sizing the chat, messages (echo, emote; shout and centerprint are the scene's,
// scene/console_scene_commands), chat tabs, the
// remembered account, the buddy list, help, Lua scripts, and the rows that only
// answer "Unknown command. Use /help for help.". Messages go to the chat (type 4).
#pragma once

#include <cstdint>

// Row handlers of console_command_table.
void cmd_clear(const uint16_t *argument);
void cmd_chatlines(const uint16_t *argument);
void cmd_echo(const uint16_t *argument);
void cmd_emote(const uint16_t *argument);
void cmd_unknown(const uint16_t *argument);
void cmd_addtab(const uint16_t *argument);
void cmd_closetab(const uint16_t *argument);
void cmd_rememberme(const uint16_t *argument);
void cmd_forgetme(const uint16_t *argument);
void cmd_addbuddy(const uint16_t *argument);
void cmd_removebuddy(const uint16_t *argument);
void cmd_listbuddy(const uint16_t *argument);
void cmd_help(const uint16_t *argument);
void cmd_fullhelp(const uint16_t *argument);
void cmd_loadscript(const uint16_t *argument);
void cmd_removehooks(const uint16_t *argument);

// Workers with 8-bit text (windows and the Lua API call them too).
void console_emote(const char *text);
void console_addtab(const char *name);
void console_rememberme();
void console_forgetme();
// "set": the 26 rule names "%s[%s]" and 26 visible lines; "full": every row the
// current game type shows, up to the row named GET; anything else prints nothing.
void console_help_list(const char *text);
// Fires the scripts' leave_game hook, then loads "name [argument]" with
// lua_load_script; its result (0 loaded).
int load_script(const char *request);
// load_script; on failure "Error loading script: %s".
void console_loadscript(const char *request);

// Text that goes into a line for the game server ends at its first CR or LF: a
// line break inside it would start a second server line. Cuts text in place.
void cut_at_line_break(char *text);
