// Mod texts the editor's tests start from, written as the game's own writer
// writes them.
#pragma once

// Two environment objects, a box and a sphere, joined by one object joint, and
// a match length the editor's rules page can change.
constexpr const char *STATIC_ARENA_MOD =
    "#!/usr/bin/kelmorad\n"
    "version 12\n"
    "gamerule\n"
    "   matchframes 700\n"
    "env_obj 1\n"
    "   shape box\n"
    "   pos 1.50 0.00 0.50\n"
    "   sides 0.40 0.40 0.40\n"
    "   mass 1.0000\n"
    "env_obj 2\n"
    "   shape sphere\n"
    "   pos 0.50 0.00 1.00\n"
    "   sides 0.30 0.00 0.00\n"
    "env_obj_joint 1 1 2\n"
    "   pos 1.00 0.00 0.75\n";
