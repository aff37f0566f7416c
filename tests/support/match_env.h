// The match flow's test fixture: a fresh simulation in a temporary game directory
// (SimTest), with the state the match flow keeps beside it put back too: the
// playback state, the upward tables, a fresh probe scripting host
// (support/hook_probe.h, stopped at the end), the camera and its
// keyframes, the centred message and the HUD's peaks, the rule records and the
// loaded mod, the ghost preview's choice and flags, the options, the mod reader,
// and the replay cache and tracks (freed).
// Headless: no window, no renderer, no audio device.
#pragma once

#include "files/file_notices.h"
#include "files/replay_cache.h"
#include "files/replay_events.h"
#include "files/replay_tracks.h"
#include "sim/events.h"
#include "match/match_events.h"
#include "script/chat/chat.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

// Everything the fixture resets, callable on its own by fixtures with another base.
void reset_match_state();

// A match started the way a local new game starts one: offline rules (preset 0),
// everything of the last match cleared (grips, blood, objects, impacts), fighters
// reset and placed, forces applied, frozen for the first planning phase with
// fighter 0 selected.
void start_local_match();

// The five tables the match flow calls upward through, and the chat store's seam
// and the files' notices (the tests watch the chat, support/chat_watch.h), kept
// aside and emptied by save_and_clear (the match state reset too), given back by
// restore.
struct MatchHookTables {
  HookTables kept;

  void save_and_clear();
  void restore();
};

class MatchTest : public SimTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  MatchHookTables saved_hooks_;
};
