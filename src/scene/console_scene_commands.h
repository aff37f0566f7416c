// The console rows whose work is the scene's: shout (a text in the world, beside
// the camera) and centerprint (the centred message). Their handlers live here and
// are bound to their rows of the console table at start-up (install_scene_console);
// the workers take 8-bit text and are what the Lua API's run_cmd reaches too.
#pragma once

// Online the SHOUT line goes to the game server (the text cut at its first line
// break; nothing when the line cannot be built); otherwise the shout is added now,
// 4 units from the camera toward its target along the camera's side vector, and
// the shout sound plays. The text is cut to the console's argument size.
void console_shout(const char *text);
// Offline the centred message for 3 seconds (medium font, the HUD's text colour,
// one line); online "centerprint %s\n" with the text cut at its first line break;
// any other game type does nothing.
void console_centerprint(const char *text);

// Binds the scene's console rows to their handlers; a second call binds the same
// handlers again.
void install_scene_console();
