// Flames stand-in until the particle layer drives them: no contexts, no textures,
// nothing stepped. See flames.h.
#include "cosmetics/flames.h"

particles::Context *flame_context(int) { return nullptr; }
Texture *flame_texture(int) { return nullptr; }
bool flames_stepped() { return false; }
void load_flame_texture(int) {}
