// Placeholder of the text overlay, screen copies and chat cache: see text_overlay.h.
#include "render/text_overlay.h"

void text_overlay_create() {}
void text_overlay_destroy() {}
void create_chat_cache() {}
void destroy_chat_cache() {}
void create_screen_textures() {}
void destroy_screen_textures() {}
