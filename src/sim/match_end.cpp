/*
 * Decides when a match ends and records who won in the shared game state. The offline path lets
 * contact triggers go first, then gathers time-up and disqualification decisions in a
 * PendingResult and records just the last one. The online path applies announced losses and
 * results when their frame numbers equal the match frame. Both record through set_match_result,
 * and game_over then keeps the offline check from deciding again.
 */
#include "sim/match_end.h"

#include <cmath>

#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/events.h"
#include "sim/records.h"
#include "sim/rules.h"

static constexpr int DQ_GROUND_FAULT = 1;
static constexpr int DQ_BY_TEAMMATE = 3;

// A list entry names a fighter only when that fighter plays: a server line may
// carry any number.
static bool is_playing_fighter(int i) { return i >= 0 && i < fighter_count(); }

// A non-zero dojosize turns disqualification on even when the rule flag is clear.
static bool disqualification_rules() {
  const RuleSet *r = get_rules();
  return (r->flags & RULE_FLAG_DISQUALIFICATION) != 0 || r->dojosize != 0;
}

void set_match_result(int type, const int *winners, const int *losers) {
  GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  const int fighters = fighter_count();

  for (int i = 0; i < MAX_FIGHTERS; i++) {
    gs->winners[i] = -1;
    gs->losers[i] = -1;
  }
  for (int i = 0; i < fighters; i++) {
    players[i].dq_state[0] = 0;
    players[i].dq_state[2] = 0;
  }
  for (int i = 0; winners && i < MAX_FIGHTERS; i++) {
    const int w = winners[i];
    if (!is_playing_fighter(w)) continue;
    // The stored lists are indexed by fighter, whatever the input order: winners {1, -1} leaves
    // winners[0] at -1 and sets winners[1] to 1.
    gs->winners[w] = w;
    // Only matches played here count; replays and online results are someone else's.
    if (ls->game_type == GAME_TYPE_LOCAL && ls->replay_mode == 0) gs->wins[w]++;
  }
  for (int i = 0; losers && i < MAX_FIGHTERS; i++) {
    const int l = losers[i];
    if (is_playing_fighter(l)) gs->losers[l] = l;
  }
  gs->result_type = type;
  gs->game_over = 1;
  gs->result_frame = gs->match_frame;
  gs->draw = type == RESULT_DRAW ? 1 : 0;
  gs->winner_bits = 0;
  // One bit per winner: fighters 0 and 1 winning together give 3, fighter 1 alone gives 2.
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    if (gs->winners[i] == i) gs->winner_bits |= 1 << i;
  }
  keep_match_scores(gs);
  SIM_EVENT(result_decided, gs);
}

int kept_result_winner(const GameState *gs, int i) {
  return i >= 0 && i < MAX_FIGHTERS && (gs->winner_bits & (1 << i)) != 0 ? 1 : 0;
}

void forget_kept_result(GameState *gs) {
  gs->draw = 0;
  gs->winner_bits = 0;
  gs->scores_kept = 0;
}

void keep_match_scores(GameState *gs) {
  for (int i = 0; i < MAX_FIGHTERS; i++) gs->kept_scores[i] = players[i].score;
  gs->scores_kept = 1;
}

float match_score(const GameState *gs, int i) {
  if (i < 0 || i >= MAX_FIGHTERS) return 0;
  return gs->scores_kept ? gs->kept_scores[i] : players[i].score;
}

// A result decided during one check, recorded once at its end: a later decision of
// the same check replaces an earlier one without the earlier one counting a win.
struct PendingResult {
  bool decided = false;
  int type = RESULT_SCORE;
  int winners[MAX_FIGHTERS] = {-1, -1};
  int losers[MAX_FIGHTERS] = {-1, -1};

  // Clears both lists so that nothing of a replaced decision survives: a time-up win in winners[0]
  // would otherwise stand beside a later disqualification win in winners[1].
  void decide(int result_type) {
    decided = true;
    type = result_type;
    for (int i = 0; i < MAX_FIGHTERS; i++) {
      winners[i] = -1;
      losers[i] = -1;
    }
  }
};

// Time up: the integer parts of the scores decide (truncated toward zero, so -0.9
// and 0.3 tie); a tie goes to the draw rule.
static void decide_by_score(PendingResult *result) {
  const int n = fighter_count();
  bool tied = true;
  for (int i = 1; i < n; i++) {
    // Every score is compared with fighter 0's: 12.9 and 12.1 both cut to 12 and tie. A lone
    // fighter counts as tied.
    if (std::trunc(players[i].score) != std::trunc(players[0].score)) tied = false;
  }
  if (tied) {
    const int drawwinner = get_rules()->drawwinner;
    // drawwinner counts fighters from 1, so 2 names fighter 1; that result lists no loser.
    if (drawwinner == 1 || drawwinner == 2) {
      result->decide(RESULT_SCORE);
      result->winners[0] = drawwinner - 1;
    } else {
      result->decide(RESULT_DRAW);
    }
    return;
  }
  if (n != 2) return;
  const int winner = players[1].score > players[0].score ? 1 : 0;
  result->decide(RESULT_SCORE);
  result->winners[0] = winner;
  result->losers[0] = 1 - winner;
}

static void drop_selection(int fighter) {
  LocalState *ls = get_local_state();
  if (ls->selected_player == fighter) ls->selected_player = -1;
}

// The losers entry doubles as the mark that a fighter is already handled: check_match_end passes
// over one that has it, and disqualify_teams counts only teams with such a fighter.
static void mark_loser(int fighter) {
  GameState *gs = get_game_state();
  gs->losers[fighter] = fighter;
  gs->winners[fighter] = -1;
  relax_joints(fighter);
}

static bool team_is_marked(int team, const int *marked_teams, int marked) {
  for (int k = 0; k < marked; k++) {
    if (marked_teams[k] == team) return true;
  }
  return false;
}

// A disqualified fighter takes its team down with it. Returns the fighters newly
// disqualified here, and decides the match when at most one team is left.
static int disqualify_teams(PendingResult *result) {
  const GameState *gs = get_game_state();
  const int n = fighter_count();
  int marked_teams[MAX_FIGHTERS];
  int marked = 0;
  for (int i = 0; i < n; i++) {
    const Player *p = &players[i];
    if (gs->losers[i] == -1 || p->disqualified == 0) continue;
    if (!team_is_marked(p->team, marked_teams, marked)) marked_teams[marked++] = p->team;
  }
  int added = 0;
  for (int i = 0; i < n; i++) {
    Player *p = &players[i];
    if (p->disqualified != 0 || !team_is_marked(p->team, marked_teams, marked)) continue;
    // A value of its own keeps teammates out of the ground-fault loops of later checks, which look
    // for 1.
    p->disqualified = DQ_BY_TEAMMATE;
    added++;
    mark_loser(i);
  }
  // With two teams one marked team is enough (1 >= 1). When both are marked, every fighter is a
  // loser and there is no winner.
  if (marked >= gs->num_teams - 1) {
    result->decide(RESULT_DISQUALIFIED);
    for (int i = 0; i < n; i++) {
      if (team_is_marked(players[i].team, marked_teams, marked)) {
        result->losers[i] = i;
      } else {
        result->winners[i] = i;
      }
    }
  }
  return added;
}

int check_match_end() {
  GameState *gs = get_game_state();
  // The result is recorded once: checking again would count the win again.
  if (gs->game_over) {
    gs->turn_frame = 0;
    return gs->game_over;
  }
  const RuleSet *rules = get_rules();
  const int n = fighter_count();
  const bool dq_rules = disqualification_rules();

  int disqualified = 0;
  if (dq_rules) {
    for (int i = 0; i < n; i++) {
      // Counts earlier ground faults too, not just new ones, since the total is held against the
      // fighter count below.
      if (players[i].disqualified == DQ_GROUND_FAULT) disqualified++;
    }
  }

  PendingResult result;
  if (gs->match_frame >= rules->matchframes) decide_by_score(&result);

  if (dq_rules) {
    for (int i = 0; i < n; i++) {
      if (players[i].disqualified != DQ_GROUND_FAULT || gs->losers[i] != -1) continue;
      mark_ground_impact(gs, i, &players[i]);
      drop_selection(i);
      mark_loser(i);
    }
    // Runs after the loop above because it reads the losers entries set there; it returns just the
    // newly added teammates, which the count above lacks.
    if (gs->num_teams >= 2) disqualified += disqualify_teams(&result);
    // Ends the match once at most one fighter is left: of two, one out gives 1 >= 1, and with both
    // out neither wins.
    if (disqualified >= n - 1) {
      result.decide(RESULT_DISQUALIFIED);
      for (int i = 0; i < n; i++) {
        if (players[i].disqualified == 0) {
          result.winners[i] = i;
        } else {
          result.losers[i] = i;
        }
      }
    }
  }

  if (result.decided) set_match_result(result.type, result.winners, result.losers);
  if (gs->game_over == 1) gs->turn_frame = 0;
  return gs->game_over;
}

int apply_server_result() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  const MatchResult *mr = get_match_result();
  const int n = fighter_count();

  if (disqualification_rules()) {
    for (int i = 0; i < n; i++) {
      // Equality, not a lower bound: a loss is applied only in a call made at its own frame.
      if (mr->lost_flag[i] != 1 || mr->lost_frame[i] != gs->match_frame) continue;
      for (int k = 0; k < 3; k++) gs->dq_position[i][k] = mr->lost_position[i][k];
      mark_ground_impact(gs, i, &players[i]);
      players[i].disqualified = mr->lost_flag[i];
      relax_joints(i);
      drop_selection(i);
      gs->losers[i] = i;
    }
  }
  if (!mr->win_pending || mr->win_frame != gs->match_frame) return 0;
  // The announced points first: the result keeps the scores it ends with.
  for (int i = 0; i < n; i++) {
    players[i].injury = static_cast<float>(mr->injury[i]);
    players[i].score = static_cast<float>(mr->score[i]);
  }
  set_match_result(mr->win_type, mr->winners, mr->losers);
  gs->result_kind = mr->win_value;
  ls->games_started++;
  return 1;
}

int check_match_end_after_triggers() {
  GameState *gs = get_game_state();
  // A non-zero answer skips the time and disqualification tests of this frame, even if time is up.
  if (check_triggers()) {
    if (gs->game_over) gs->turn_frame = 0;
    return gs->game_over;
  }
  return check_match_end();
}
