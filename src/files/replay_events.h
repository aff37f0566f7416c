// Upward calls of the replay layer. This library sits below the renderer, the
// cosmetics, the scene, the match flow and the application (the fuzz
// harnesses link it with the simulation and the network code only), so what it needs of
// them reaches it through this table: the match flow answers a replay's game start
// (install_match_listeners); tests fill it with their own functions. A null entry means "nothing happens" (or the
// default its comment names). The chat goes through file_notice_hook (file_notices.h).
#pragma once

struct RuleSet;

struct ReplayEvents {
  // (The customisation records are cleared before a replay is read, and its
  // customisation lines and camera keyframes read, by the customs and keyframes
  // libraries directly.)
  // The match flow: a replay's NEWGAME line starts its game with these rules, the
  // recording kept (the frames that follow fill the slots it plays).
  void (*start_replay_game)(RuleSet *rules);
};

extern ReplayEvents replay_events;
