// The scripts' functions whose work is the scene's: the camera group
// (lua_camera_api.cpp) and the figure and boxed text of the drawing group
// (lua_scene_api.cpp).
#pragma once

// Adds the game API's "camera" group; before the Lua host is made. A second call
// adds nothing more.
void install_camera_lua();
// Adds the scene's drawing functions to the "drawing" group and the camera group.
void install_scene_lua();
