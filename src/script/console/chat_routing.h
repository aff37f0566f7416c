// Where a line typed in the chat input goes: a slash line to the console, then to
// the scripts' command hook, then (online) to the game server without its slash;
// any other line to the game server as said in the room or whispered in a whisper
// tab. Offline, a line nothing takes is answered in the chat. Main thread only.
#pragma once

// tab is the current chat tab's index (0 the main tab); line is UTF-8 as typed.
void submit_chat_line(int tab, const char *line);
