// The types of a chat line, bit values: the chat keeps one per line and picks its
// colour by it; the match flow, mods, replays and the network post their notices
// with them.
#pragma once

enum MsgType : int {
  MSGTYPE_NONE = 0,
  MSGTYPE_SERVER = 1,
  MSGTYPE_URL = 2,
  MSGTYPE_INGAME = 4,  // notices of the game itself: match results, mods, replays
  MSGTYPE_USER = 8,
  MSGTYPE_PLAYER = 16,
  MSGTYPE_WHISPER = 32,
};
