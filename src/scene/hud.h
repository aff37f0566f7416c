// The HUD: the 2D layer drawn over the fight on every drawn frame (scores,
// reaction timer, names with belts and ranks, the avatar row of online games, the
// user list, chat, meters, money, downloads, emotes, name labels, debug lines).
// Coordinates are window pixels of push_ortho_2d: origin top left, y down, W and
// H the options "width" and "height". Fonts: 0 large, 1 small, 2 medium.
// Main thread only; every element needs an active renderer.
#pragma once

#include <cstdint>

struct GameState;
struct RuleSet;
struct MatchResult;

// ---- what the HUD tells the GUI ----

// The room's user list (net), the chat's hovered link (script) and the cursor
// (render/cursors) are read and set directly; closing the chat input is the GUI's,
// told through hud_events, which the GUI installs (install_gui) and tests fill with
// recorders. A null entry means "nothing happens". Texts are drawn and measured by
// render/text (the colour of a text is hud_colour_row / hud_colour_alpha at the
// time of the call).
// What lies under the pointer: the mouse handler finds it, the HUD and the markers
// show it.
constexpr int HOVER_NOTHING = 0;
constexpr int HOVER_JOINT = 1;
constexpr int HOVER_HAND = 2;
// What the mouse last saw under the pointer (a HOVER_ value): the mouse handling
// sets it, the selected-joint indicator and the cursor read it.
extern int hover_kind;

struct HudEvents {
  // The return from the chat input screen when a chat link lies under the mouse:
  // closing a screen (the GUI's close_screen, which install_gui fills).
  void (*close_screen)(int id);
};
extern HudEvents hud_events;

// The colour_table row and alpha that the HUD's last colour choice set (a row
// of 0 with a fallback records the fallback).
extern int hud_colour_row;
extern float hud_colour_alpha;
// set_draw_colour_alpha, remembered in hud_colour_row / hud_colour_alpha.
void hud_set_colour(int row, float alpha);
// Row `row`, or `fallback` when row is 0 (set_draw_colour_or_alpha), remembered
// the same way; without alpha, opaque (set_draw_colour_or).
void hud_set_colour_or(int row, int fallback, float alpha);
void hud_set_colour_or(int row, int fallback);

// ---- what the HUD reads of its neighbours ----

// The frame's and the game's highest body and fastest body, written while the
// fighters are drawn; the values are heights (z) and squared speeds.
struct PeakRecord {
  double value;
  int fighter;
  int body;
};
struct PeakTrackers {
  PeakRecord frame_height;
  PeakRecord game_height;
  PeakRecord frame_speed_sq;
  PeakRecord game_speed_sq;
};
// Written by the fighters' drawing (frame values zeroed before each frame's
// fighters, game values at a new game or replay restart); read by the altimeter
// and the speedometer.
extern PeakTrackers peak_trackers;
// Window point of the frame's highest body, set by the scene when "altimeter" is on.
extern double altimeter_screen_pos[2];
// A body's height and squared speed into the frame and game records.
void peak_trackers_update(int fighter, int body, double height, double speed_sq);
void peak_trackers_clear_frame();
void peak_trackers_clear_game();

// ---- state ----

// While set, the avatar heads are not drawn and nothing beside them moves
// outward for a head. Starting an online game clears it; nothing sets it yet, as
// no rule of the game asks to hide the heads.
extern unsigned char avatars_hidden;

// The damage meter's last inspection: kept between frames, zero at start.
struct DamageMeterState {
  int part;
  int fighter;
  float total;
  float recent;
};
extern DamageMeterState damage_meter_state;
// The scoring meter's bar levels, fighters 0 and 1.
extern float scoring_meter_level[2];
// Zeroes the damage meter and both scoring levels (a new game, tests).
void reset_hud_state();

// Bounded rows of the room's user list the HUD shows.
constexpr int HUD_USER_LIST_ROWS = 18;
// The debug lines are formatted into buffers of this size; longer output is cut.
constexpr int HUD_DEBUG_LINE_SIZE = 256;
// Width of a scoring-meter bar in pixels at the threshold.
constexpr float SCORING_BAR_WIDTH = 200.0f;

// ---- entry points ----

// The HUD pass over the scene: every element in its fixed order; the live records
// come from draw_scene. With option "hud" off only the avatar texts and pictures
// and the script's draw2d hook run.
void draw_hud(GameState *gs, RuleSet *rules, MatchResult *result);
// Avatar views of online games (inside render_begin/end_avatar_projection): the
// fighters' heads and their two-colour badges.
void draw_avatar_heads();
void draw_avatar_badges();
// draw_scene's avatar step for a given screen id: with "avatar" on, that screen's
// world active and the game online, the projection with the two passes inside.
void draw_avatar_views(int screen);

// ---- elements, each one step of draw_hud ----

void draw_avatar_texts();
void draw_avatar_icons();
void draw_avatar_clan_icons();
void draw_name_line();
void draw_speedometer();
void draw_debug_overlay(GameState *gs);
void draw_damage_meter(GameState *gs);
void draw_scoring_meter(GameState *gs);
void draw_reaction_timer(GameState *gs, RuleSet *rules);
void draw_ghost_mode_name(GameState *gs);
void draw_money();
void draw_altimeter();
void draw_user_list();
void draw_download_count();
// A score as the HUD shows it: the whole number nearest injury ("%.0f"), "0" for
// one that would print as "-0". The text lives until the next format_message.
const char *score_text(float injury);
// The two scores (score_text of the opponent's injury) unless screen is the scores-hidden one.
void draw_scores_small(int screen);
// "Not Connected" while online, out of a replay and without a connection.
void draw_not_connected();
// With "info" on during a replay: "%s by %s" of fight name and author, or the name alone.
void draw_replay_info();
// With "emote" on: each fighter's emote while its deadline is ahead, fading.
void draw_emotes(const GameState *gs);
// Online: fighters 0 and 1's name labels, fading over 3 s after a click.
void draw_name_labels();

// The belt line under a bout entry's name: the custom belt name from the "Custom"
// threshold on, else the belt of the qi; "Unranked" for a rank below 1. Written
// into out (size bytes, always terminated).
void format_belt_line(const char *belt_name_custom, int qi, int rank, char *out, int size);
