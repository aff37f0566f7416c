// The console's chat, account and content commands bound to the
// application: command_hooks pointed at the chat store, the chat strip's tab
// buttons, the pending log-in pair, the camera and the scene's shouts and centred
// message, a file list of the console's own.
#pragma once

// Every entry is set. Calling it again changes nothing.
void install_command_hooks();

