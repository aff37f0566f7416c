// Every replay the game ships and the replay tests read, made from scripted offline
// matches played headless and written with the game's own replay writer (see
// tests/replays/README): make_replays writes them into the tree, and the tests make
// them again to see that the game still plays them bit for bit.
#pragma once

// Writes the shipped replays into replay_dir (demo.rpl, the start-up demo, and
// system/kelmshop.rpl, the shop scene) and the fixtures into fixture_dir; both
// folders (and replay_dir/system) must exist. Runs with the source folder as the
// working folder, where data/mod holds the mods the fixtures use. `written`, when
// not null, is called after each file with its path. 0 done, 1 when a match did
// not end or a file could not be written (said on stderr).
int write_replay_set(const char *replay_dir, const char *fixture_dir, void (*written)(const char *path) = nullptr);
