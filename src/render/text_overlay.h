// Text overlay, screen copies and chat cache, placeholder. The real module (the
// overlay surface uploaded as a texture, the three screen-copy textures and the
// chat cache's framebuffer) replaces this file. Until then a renderer creates and
// frees nothing here; the chat is drawn directly whatever "chatcache" says.
#pragma once

// Each renderer's constructor calls the three creators in this order, and
// Render::release the three destroyers.
void text_overlay_create();
void text_overlay_destroy();
void create_chat_cache();
void destroy_chat_cache();
void create_screen_textures();
void destroy_screen_textures();
