// Fills lua_game_hooks (script/lua/lua_game_hooks.h): the scripts' game-control,
// camera, chat, sound and file functions reach the match flow, the screens, the
// scene's camera and the application's chat store, chat input line, sound,
// keyboard, screenshots and room list through it.
#pragma once

void install_lua_game_hooks();
