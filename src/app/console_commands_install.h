// The console's chat, account, content and music commands bound to the
// application: command_hooks pointed at the chat store, the chat strip's tab
// buttons, the pending log-in pair, the camera and the scene's shouts and centred
// message, a file list of the console's own and the music player.
#pragma once

// Every entry is set. Calling it again changes nothing.
void install_command_hooks();
// The `music` command over the music player: sub-commands in their order, with
// their aliases; up to eight words are read, each cut at 511 bytes.
void music_console_command(const char *text);
