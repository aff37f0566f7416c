// The listeners of the simulation core's events, each installed by the library that
// answers them.
#include "app/sim_events_install.h"

#include "audio/sound.h"
#include "cosmetics/cosmetics.h"
#include "customs/customs_lines.h"
#include "files/mod_reader.h"
#include "files/replay_cache.h"
#include "match/match_install.h"
#include "render/facade.h"
#include "script/chat/chat.h"
#include "script/lua/lua_guest_shapes.h"
#include "sim/world_writes.h"

// This is the one place the program calls them all, before anything can start a
// game; each install is the library's own and may run again.
void install_sim_events() {
  install_audio_listeners();         // the step's sounds
  install_render_listeners();        // a stain's shape and the stain drawn
  install_replay_cache_listeners();  // what the replay cache records of a frame
  install_customs_listeners();       // a fighter's customisation released
  install_chat();                    // the network's and the files' chat lines
  install_cosmetics_listeners();     // a restored frame's hair; the strands' and trails' marks
  install_match_listeners();         // a restored frame's stains, the games started below
  // Who wrote what the passes draw (options/guest_writes.h): the place of a
  // script's write, and the stores' marks (the models' are render's, above).
  install_guest_write_place();
  install_world_guest_marks();
  install_mod_guest_marks();
}
