// Every replay the game ships and the replay tests read, made from scripted offline
// matches played headless and written with the game's own replay writer (see
// tests/replays/README): make_replays writes them into the tree, and the tests make
// them again to see that the game still plays them bit for bit.
#pragma once

// Writes the shipped replays into replay_dir (demo.rpl, the start-up demo, and
// system/kelmshop.rpl, the shop scene) and the fixtures into fixture_dir; both
// folders (and replay_dir/system) must exist. Runs in a game folder whose data/mod
// holds the mods the matches play (lay_out_replay_set_mods). `written`, when
// not null, is called after each file with its path. 0 done, 1 when a match did
// not end or a file could not be written (said on stderr).
int write_replay_set(const char *replay_dir, const char *fixture_dir, void (*written)(const char *path) = nullptr);

// Copies the mods the set's matches play into data/mod of the working folder: the
// shipped ones (data/mod of the source tree at source_dir) and the fixtures' own
// (tests/replays/mods, which the game does not ship). False when a copy failed.
bool lay_out_replay_set_mods(const char *source_dir);
