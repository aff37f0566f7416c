#include "scripted_match.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/mods_replays.h"
#include "files/replay_events.h"
#include "match/game_starts.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "sim/util.h"

void install_headless_hooks() {
  replay_events.start_replay_game = start_replay_game;
}

int play_scripted_match(const MatchScript &script, int max_passes) {
  // A game on another mod starts from the preset (and a mod world from the mod's
  // rules): the first start loads the world, the second takes the script's rules,
  // and the current rules get them too, since a mod's own rules win in the second.
  RuleSet *rules = get_local_rules();
  apply_rule_preset(0, rules);
  n_strncpyz(rules->mod, script.mod ? script.mod : "", RULE_TEXT_SIZE);
  start_local_game();
  if (script.adjust_rules) {
    script.adjust_rules(get_local_rules());
    start_local_game();
    script.adjust_rules(get_rules());
  }

  GameState *gs = get_game_state();
  int turns = 0;
  int watched = -1;  // passes this planning phase's preview has run; -1: not planned yet
  // The driver's order: a commit made in the planning phase, the turn sync, then
  // the frame step (or the ghost preview while planning).
  for (int pass = 0; pass < max_passes; pass++) {
    if (gs->ended_by_failure) return -1;
    if (gs->game_over) return turns;
    if (gs->turn_frame == 0 && (gs->game_paused == 1 || gs->ghost_mode != 0)) {
      if (watched < 0) {
        if (script.plan) script.plan(turns);
        if (script.preview_passes > 0) restart_ghost_preview(1);
        watched = 0;
      }
      if (watched < script.preview_passes && gs->ghost_mode != 0) {
        watched++;
      } else {
        turns++;
        commit_turn(0);
        watched = -1;
      }
    }
    sync_online_turn();
    const bool live = gs->ghost_mode == 0;
    // A physics failure ended the match (match/step_frame.h): it has no result.
    if (!step_live_or_preview()) return -1;
    if (live && script.after_frame) script.after_frame(gs->match_frame);
  }
  return gs->game_over && !gs->ended_by_failure ? turns : -1;
}

void start_loaded_replay() {
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 1;
  if (gs->ghost_mode != 0) end_ghost_preview();
  gs->replay_index = 0;
  gs->game_paused = 0;
}

int play_loaded_replay(int max_frames) {
  GameState *gs = get_game_state();
  start_loaded_replay();
  for (int frame = 0; frame < max_frames; frame++) {
    if (gs->game_over) return frame;
    if (!step_frame()) return -1;
  }
  return gs->game_over ? max_frames : -1;
}

namespace {

bool put_le32(FILE *out, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return fwrite(b, 1, sizeof b, out) == sizeof b;
}

// "WORD k;" followed by numbers: writes the P_ twin of a body line. 1 packed, 0 not
// a body line, -1 a write failed.
int pack_line(FILE *out, const char *line) {
  static const struct {
    const char *word;
    int values;
  } body_lines[] = {{"POS ", 63}, {"QAT ", 84}, {"LINVEL ", 63}, {"ANGVEL ", 63}};
  for (const auto &b : body_lines) {
    if (strncmp(line, b.word, strlen(b.word)) != 0) continue;
    const char *semicolon = strchr(line, ';');
    if (!semicolon) return 0;
    double values[84] = {};
    parse_double_list(semicolon + 1, b.values, values);
    const int id = atoi(line + strlen(b.word));
    bool ok = fprintf(out, "P_%s%i;", b.word, id) > 0 && fputc('\0', out) != EOF;
    ok = ok && put_le32(out, static_cast<uint32_t>(b.values + 1));
    for (int i = 0; ok && i < b.values; i++) ok = put_le32(out, static_cast<uint32_t>(double_to_fixed6(values[i])));
    return ok && fputc('\n', out) != EOF ? 1 : -1;
  }
  return 0;
}

}  // namespace

int pack_replay_file(const char *in_path, const char *out_path) {
  FILE *in = fopen(in_path, "rb");
  if (!in) return 1;
  FILE *out = fopen(out_path, "wb");
  if (!out) {
    fclose(in);
    return 1;
  }
  char *line = nullptr;
  size_t capacity = 0;
  bool ok = true;
  while (ok && getline(&line, &capacity, in) > 0) {
    const int packed = pack_line(out, line);
    ok = packed > 0 || (packed == 0 && fputs(line, out) >= 0);
  }
  free(line);
  fclose(in);
  if (fclose(out) != 0) ok = false;
  return ok ? 0 : 1;
}
