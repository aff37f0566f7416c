// What the match flow registers below itself at start-up: its console rows
// (reset, loadmod, zoomplayer, loadreplay, runopener) and its Lua functions. The
// application calls install_match once every library below has been set up; a
// second call registers the same again.
#pragma once

void install_match();
