// The HUD pass and its elements.
#include "scene/hud.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "net/user_list.h"
#include "options/options.h"
#include "cosmetics/belts.h"
#include "files/replay_cache.h"
#include "render/glyph.h"
#include "sim/bout.h"
#include "net/online_status.h"
#include "net/services.h"
#include "render/draw_colour.h"
#include "render/facade.h"
#include "render/text.h"
#include "render/text_overlay.h"
#include "render/texture.h"
#include "scene/menu_text.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "scene/shouts.h"
#include "script/chat/chat.h"
#include "script/draw_hooks.h"
#include "script/script.h"
#include "sim/body_forces.h"
#include "sim/breaks.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/ghosts.h"
#include "sim/events.h"
#include "sim/joint_choice.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/util.h"

// Draws the flat layer over the fight and the small avatar views in the corners. draw_hud enters
// an orthographic projection, runs the elements one after another and leaves it again; the
// elements decide for themselves, from options, screen and game state, whether they have something
// to show. draw_avatar_views is a separate pass, since heads and badges are solid shapes under
// their own projection. Colours set through the hud_set_colour family are remembered in
// hud_colour_row and hud_colour_alpha, which outlined reads back. The peak trackers are filled
// through peak_trackers_update and shown by the altimeter and speedometer, while the meters carry
// state from one frame to the next.
HudEvents hud_events;
int hover_kind = HOVER_NOTHING;
// Row and alpha of the last HUD colour set. outlined has to change colour for its edge and
// restores the caller's from here, so code that sets a draw colour by another route must update
// both by hand, as draw_icons does.
int hud_colour_row = 0;
float hud_colour_alpha = 1.0f;
// Holds the last valid selection and its sums, so the damage meter goes on showing them after the
// selection is gone.
DamageMeterState damage_meter_state;
// Bar level per fighter in impact units, not pixels. It outlives the frame because
// draw_scoring_meter lets it sink gradually.
float scoring_meter_level[2];
PeakTrackers peak_trackers;
unsigned char avatars_hidden;
// HUD position of the altimeter text. It is only read here, so a position set after the HUD pass
// shows one frame late.
double altimeter_screen_pos[2];

namespace {

// Bounds the part index of frame_damage and frame_impact; draw_damage_meter checks selected_part
// against it before indexing.
constexpr int CACHED_PARTS = NUM_BODIES + NUM_JOINTS;  // 41 damage / impact values
constexpr int CACHED_FIGHTERS = 2;
constexpr int CUSTOM_BELT_ROW = 3;  // "Custom": the qi from which BELTNAME shows
constexpr int BELT_LINE_SIZE = 320;

float window_w() { return static_cast<float>(option_value(OPTION_WIDTH)); }
float window_h() { return static_cast<float>(option_value(OPTION_HEIGHT)); }
bool on(int option) { return option_value(option) != 0; }

int frame_tick() { return get_local_state()->frame_tick; }

// ---- text ----

void text_at(int font, const char *text, float x, float y) { draw_string(font, text, x, y); }
void text_right(int font, const char *text, float margin, float y) {
  draw_string_right(font, text, margin, y);
}
// draw_string_centered takes the text before the font, the reverse of its siblings; this wrapper
// gives the callers here one order.
void text_centered(int font, const char *text, float y) { draw_string_centered(text, font, y); }
void text_small(const char *text, float x, float y) { draw_small_string(text, 0, x, y); }

// A fighter's HUD text colour, or its default colour; opaque.
void fighter_text_colour(const Player *p) { hud_set_colour_or(p->customs.hud_colour[0], p->hud_colour_index); }
// A fighter's HUD text colour, or its team colour (names and labels).
void fighter_name_colour(const Player *p, float alpha) {
  hud_set_colour_or(p->customs.hud_colour[0], p->colour_index, alpha);
}

// WCAG's relative luminance of a colour-table row.
double row_luminance(int row) {
  const float *rgb = get_colour(row);
  double l[3];
  for (int i = 0; i < 3; i++) {
    // Clamped because the formula is defined for 0 to 1 only, and a negative base would make pow
    // return NaN.
    const double c = rgb[i] < 0.0f ? 0.0 : rgb[i] > 1.0f ? 1.0 : rgb[i];
    // Undoes the sRGB curve: a straight line near black, a power above it. A grey of 0.5 becomes
    // about 0.214, and as the weights below sum to 1, that is also its luminance.
    l[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

// The names and scores in the top corners stand on whatever the renderer draws
// there: a white sky, the shader renderer's black band. A one-pixel outline in
// white or black, whichever stands further from the text's own colour, keeps them
// readable on both. The text is drawn last, in the colour set before the call, and
// twice: the big font's glyphs fade toward their lower rows, where the outline
// beneath would otherwise show through and pale them.
void outlined(int font, const char *text, float x, float y, bool right) {
  // Both are saved first, because hud_set_colour below overwrites them with the edge colour.
  const int row = hud_colour_row;
  const float alpha = hud_colour_alpha;
  const double l = row_luminance(row);
  // The two sides are the contrast ratios against white and against black; they meet at a
  // luminance of about 0.18. Pure blue (0.072) has 8.6 against white and 2.4 against black, so it
  // gets a white edge; pure red (0.213) has 4.0 and 5.3, so it gets a black one.
  const int edge = (1.05 / (l + 0.05)) >= ((l + 0.05) / 0.05) ? COLOUR_WHITE : COLOUR_BLACK;
  hud_set_colour(edge, alpha);
  for (int dy = -1; dy <= 1; dy++) {
    for (int dx = -1; dx <= 1; dx++) {
      if (dx == 0 && dy == 0) continue;
      if (right) {
        // For right-aligned text x is a margin from the right edge and grows leftward, so dx is
        // subtracted to move the copy the same way on screen as in the other branch.
        text_right(font, text, x - static_cast<float>(dx), y + static_cast<float>(dy));
      } else {
        text_at(font, text, x + static_cast<float>(dx), y + static_cast<float>(dy));
      }
    }
  }
  hud_set_colour(row, alpha);
  for (int pass = 0; pass < 2; pass++) {
    if (right) {
      text_right(font, text, x, y);
    } else {
      text_at(font, text, x, y);
    }
  }
}

// A client id of 0 marks an empty bout slot.
bool bout_present(int i) { return get_bout(i)->client_id != 0; }

// A bout entry's nick, bounded: the entry comes from the game server.
const char *bout_nick(int i) {
  // One buffer serves every call, so the result holds only until the next bout_nick. Draw or copy
  // one nick before asking for another.
  static char nick[sizeof(Bout::name)];
  n_strncpyz(nick, get_bout(i)->name, sizeof nick);
  return nick;
}

// Used for spacing as well as drawing: hiding the avatars also lets the icons, badge and text
// close up toward the window edge.
bool avatar_head_shown(const Player *p) { return p->customs.avatar != 0 && avatars_hidden == 0; }

// The fade of a name label: 1 until two seconds after the click, then e^(-6 s).
float name_label_alpha(int click) { return fade_out_curve(click + 2000, 1.0f, 1.0f); }

void draw_chat() {
  // The cached ways of drawing, 1 to 3, do not consult OPTION_CHAT here; only the direct drawing
  // in the default case does.
  switch (option_value(OPTION_CHATCACHE)) {
    case 2:
      text_overlay_draw();
      break;
    case 3:
      draw_chat_cache();
      break;
    case 1:
      draw_screen_textures();
      break;
    default:
      if (on(OPTION_CHAT)) draw_chat_lines(chat_left(), 1);
      break;
  }
}

// The pictures beside a fighter's head (avatar, icon, clan icon) move its badge
// and text outward by one 32-pixel slot each.
int pictures_beside_head(const Player *p, bool count_badges) {
  // The text passes count_badges true, as it stands outside the badge; the badge passes false, as
  // it must not push itself. A badge counts only when both its tones are set, the same test
  // draw_avatar_badges makes.
  int k = 0;
  if (avatar_head_shown(p)) k++;
  if (p->customs.icon_loaded) k++;
  if (p->customs.clan_icon_loaded) k++;
  if (count_badges && p->customs.two_tone[0] != 0 && p->customs.two_tone[1] != 0) k++;
  return k;
}

// Icons exist for fighters 0 and 1 only; a renderer without them draws nothing.
Texture *fighter_icon(int fighter, bool clan) {
  if (!active_renderer || fighter < 0 || fighter >= RENDER_FIGHTERS) return nullptr;
  return clan ? active_renderer->clan_icon_textures[fighter]
              : active_renderer->icon_textures[fighter];
}

void draw_icons(bool clan) {
  if (get_game_state()->num_players > 2) return;
  set_draw_colour(COLOUR_WHITE);
  // set_draw_colour does not touch the remembered colour, so the pair is brought in line here.
  hud_colour_row = COLOUR_WHITE;
  hud_colour_alpha = 1.0f;
  for (int i = 0; i < 2; i++) {
    const Player *p = get_player(i);
    const int loaded = clan ? p->customs.clan_icon_loaded : p->customs.icon_loaded;
    if (!loaded) continue;
    // Fighter 0 stands at the right edge and fighter 1 at the left, so outward, toward the middle,
    // has opposite signs. In a window 1280 wide with avatar and icon shown, fighter 0's clan icon
    // lands at 1280 - 30 - 30 - 30 = 1190 and fighter 1's at 5 + 30 + 30 = 65.
    const float out = i == 0 ? -30.0f : 30.0f;
    float x = i == 0 ? window_w() - 30.0f : 5.0f;
    if (avatar_head_shown(p)) x += out;
    if (clan && p->customs.icon_loaded) x += out;
    Texture *t = fighter_icon(i, clan);
    if (t) t->draw_2d(x, 115.0f, 0.2f, 0.2f);
  }
}

}  // namespace

// ---- the HUD elements, also offered on their own ----

const char *score_text(float injury) {
  // A negative zero, or a score a little below zero (a game server's frame, a
  // script), would print as "-0".
  const char *text = format_message("%.0f", static_cast<double>(injury));
  return strcmp(text, "-0") == 0 ? "0" : text;
}

void draw_scores_small(int screen) {
  if (!on(OPTION_SCORE) || screen == SCREEN_SCORES_HIDDEN) return;
  const Player *p0 = get_player(0);
  const Player *p1 = get_player(1);
  // A fighter's score is the injury of the other one: the right corner shows fighter 1's injury in
  // fighter 0's colour, and the left corner the reverse.
  fighter_text_colour(p0);
  outlined(FONT_BIG, score_text(p1->injury), 10.0f, 0.0f, true);
  fighter_text_colour(p1);
  outlined(FONT_BIG, score_text(p0->injury), 10.0f, 0.0f, false);
}

void draw_not_connected() {
  const LocalState *ls = get_local_state();
  if (ls->game_type != GAME_TYPE_ONLINE || ls->replay_mode != 0 || net_is_connected()) return;
  hud_set_colour(text_colour_row, 0.7f);
  text_centered(FONT_MEDIUM, "Not Connected", 300.0f);
}

void draw_replay_info() {
  const LocalState *ls = get_local_state();
  if (!on(OPTION_INFO) || ls->replay_mode == 0) return;
  const char *line = nullptr;
  // An author without a fight name leaves line null, and nothing is drawn; a fight name without an
  // author is shown alone.
  if (ls->replay_author[0] != '\0') {
    if (ls->fight_name[0] != '\0')
      line = format_message("%s by %s", ls->fight_name, ls->replay_author);
  } else if (ls->fight_name[0] != '\0') {
    line = ls->fight_name;
  }
  if (!line) return;
  hud_set_colour(text_colour_row, 0.9f);
  text_centered(FONT_SMALL, line, 60.0f);
}

void draw_emotes(const GameState *gs) {
  if (!on(OPTION_EMOTE)) return;
  const int now = frame_tick();
  for (int i = 0; i < gs->num_players && i < MAX_PLAYERS; i++) {
    const Player *p = get_player(i);
    const Emote &e = p->emote;
    // Time left until the emote ends, which also drives its fade: with a display_ms of 4000 and
    // 1000 left, the alpha is 0.8 * 1000 / 4000 = 0.2.
    const long long left = static_cast<long long>(e.deadline) - now;  // no int overflow
    if (e.text[0] == '\0' || left <= 0) continue;
    // A zero duration would divide by zero: such an emote shows at the full 0.8.
    const float alpha = e.display_ms > 0
                            ? 0.8f * static_cast<float>(left) / static_cast<float>(e.display_ms)
                            : 0.8f;
    hud_set_colour_or(p->customs.hud_colour[2], e.colour, alpha);
    char text[sizeof e.text + 1];
    n_strncpyz(text, e.text, sizeof text);  // the record's text may fill all 32 bytes
    text_at(FONT_MEDIUM, text, e.anchor[0], e.anchor[1]);
  }
}

void draw_name_labels() {
  if (get_local_state()->game_type != GAME_TYPE_ONLINE) return;
  const int now = frame_tick();
  for (int i = 0; i < 2; i++) {
    const Player *p = get_player(i);
    const int t = p->name_tag.time_ms;
    // A time of 0 or less means there is no label. The cut at 3000 ms comes one second into the
    // fade, when e^(-6) has brought the alpha to about 0.002, so the label does not visibly jump
    // away. The subtraction is widened so that it cannot overflow.
    if (t <= 0 || static_cast<long long>(now) - t >= 3000) continue;
    fighter_name_colour(p, name_label_alpha(t));
    text_at(FONT_MEDIUM, bout_nick(i), p->name_tag.x, p->name_tag.y);
  }
}

// ---- colours ----

namespace {

void remember_hud_colour(int row, float alpha) {
  hud_colour_row = row;
  hud_colour_alpha = alpha;
}

}  // namespace

void hud_set_colour(int row, float alpha) {
  remember_hud_colour(row, alpha);
  set_draw_colour_alpha(row, alpha);
}

void hud_set_colour_or(int row, int fallback, float alpha) {
  // colour_or must settle on the same row as the draw call below; otherwise outlined would pick
  // its edge for, and then restore, a colour other than the one in use.
  remember_hud_colour(colour_or(row, fallback), alpha);
  set_draw_colour_or_alpha(row, fallback, alpha);
}

void hud_set_colour_or(int row, int fallback) {
  remember_hud_colour(colour_or(row, fallback), 1.0f);
  set_draw_colour_or(row, fallback);
}

// ---- peaks ----

void peak_trackers_update(int fighter, int body, double height, double speed_sq) {
  // Comparisons are strict, so on a tie the first holder stays, and a NaN from the physics
  // compares false and is dropped. Speeds stay squared here, which keeps the order and saves a
  // root for each body; draw_speedometer takes the root.
  PeakTrackers &t = peak_trackers;
  if (height > t.frame_height.value) t.frame_height = {height, fighter, body};
  if (height > t.game_height.value) t.game_height = {height, fighter, body};
  if (speed_sq > t.frame_speed_sq.value) t.frame_speed_sq = {speed_sq, fighter, body};
  if (speed_sq > t.game_speed_sq.value) t.game_speed_sq = {speed_sq, fighter, body};
}

// Belongs after the HUD has read the peaks and before the next frame's bodies report theirs.
// Anywhere between those two it would wipe peaks not yet shown.
void peak_trackers_clear_frame() {
  peak_trackers.frame_height = {};
  peak_trackers.frame_speed_sq = {};
}

void peak_trackers_clear_game() {
  peak_trackers.game_height = {};
  peak_trackers.game_speed_sq = {};
}

// Leaves the peak trackers alone; they have their own clearing functions for the frame and the
// game.
void reset_hud_state() {
  damage_meter_state = {};
  scoring_meter_level[0] = scoring_meter_level[1] = 0.0f;
}

// ---- elements ----

void format_belt_line(const char *belt_name_custom, int qi, int rank, char *out, int size) {
  if (!out || size <= 0) return;
  const char *belt = belt_for_qi(qi, nullptr);
  // A custom name counts only once the fighter's qi reaches the threshold of the custom row; below
  // that the stock belt name is used. This test comes first, so the unranked wording applies to
  // stock names only.
  if (belt_name_custom && belt_name_custom[0] != '\0' && qi >= belt_qi_threshold(CUSTOM_BELT_ROW)) {
    snprintf(out, static_cast<size_t>(size), "%s Belt, Rank %i", belt_name_custom, rank);
  } else if (rank < 1) {
    snprintf(out, static_cast<size_t>(size), "%s Belt, Unranked", belt);
  } else {
    snprintf(out, static_cast<size_t>(size), "%s Belt, Rank %i", belt, rank);
  }
}

void draw_name_line() {
  if (!on(OPTION_NAME)) return;
  const LocalState *ls = get_local_state();
  const Player *p0 = get_player(0);
  const Player *p1 = get_player(1);
  // Local games, and the time while a win is pending, take the names from the fighter records;
  // otherwise names and belts come from the bout entries.
  if (ls->game_type == GAME_TYPE_LOCAL || get_match_result()->win_pending) {
    fighter_name_colour(p0, 1.0f);
    outlined(FONT_MEDIUM, p0->name, 8.0f, 50.0f, true);
    fighter_name_colour(p1, 1.0f);
    outlined(FONT_MEDIUM, p1->name, 8.0f, 50.0f, false);
    return;
  }
  char line[BELT_LINE_SIZE];
  if (bout_present(0)) {
    const Bout *b = get_bout(0);
    fighter_name_colour(p0, 1.0f);
    outlined(FONT_MEDIUM, bout_nick(0), 8.0f, 50.0f, true);
    format_belt_line(p0->customs.BELTNAME, b->member.qi, b->member.rank, line, sizeof line);
    // outlined ends with the caller's colour set again, so the belt line and stars take the
    // fighter's colour without setting it anew.
    text_right(FONT_SMALL, line, 8.0f, 80.0f);
    text_right(FONT_SMALL, belt_stars(b->member.streak), 8.0f, 100.0f);
  }
  fighter_name_colour(p1, 1.0f);
  // Only fighter 1's side announces an empty slot; without a bout, fighter 0's corner stays blank.
  if (bout_present(1)) {
    const Bout *b = get_bout(1);
    outlined(FONT_MEDIUM, bout_nick(1), 6.0f, 50.0f, false);
    format_belt_line(p1->customs.BELTNAME, b->member.qi, b->member.rank, line, sizeof line);
    text_small(line, 11.0f, 80.0f);
    text_small(belt_stars(b->member.streak), 11.0f, 100.0f);
  } else {
    outlined(FONT_MEDIUM, "Waiting..", 6.0f, 50.0f, false);
  }
}

void draw_user_list() {
  const UserList *list = get_game_user_list();
  if (!list) return;
  // The loop indexes names by HUD row, so the build fails if the HUD ever asks for more rows than
  // the list holds.
  static_assert(HUD_USER_LIST_ROWS <= USER_LIST_NAMES);
  for (int i = 0; i < HUD_USER_LIST_ROWS; i++) {
    const char *row = list->names[i];
    // The first empty name ends the list; names after a gap would not be shown.
    if (row[0] == '\0') break;
    char name[33];
    n_strncpyz(name, row, sizeof name);  // a row holds 32 characters, maybe unterminated
    hud_set_colour(COLOUR_BLACK, 0.9f);
    text_right(FONT_SMALL, name, 8.0f, 155.0f + 25.0f * static_cast<float>(i));
  }
}

void draw_reaction_timer(GameState *gs, RuleSet *rules) {
  const LocalState *ls = get_local_state();
  const int screen = current_screen();
  if (!on(OPTION_TIMER) || (screen != SCREEN_GAME && screen != SCREEN_CHAT_INPUT)) return;
  // The timer belongs to the choosing phase of a live bout: not while a turn plays out, in a
  // replay or in a local game, nor with too few bouts.
  if (gs->turn_frame != 0 || ls->replay_mode != 0 || ls->game_type == GAME_TYPE_LOCAL || !enough_bouts()) return;
  // Without a reaction time there is no deadline to show (and nothing to divide by).
  if (rules->reactiontime <= 0) return;
  // Share of the reaction time still left, the rule being in seconds and the ticks in
  // milliseconds. With a reactiontime of 10 and 2500 ms to go, t is 0.25. The difference is taken
  // in long long so that it cannot overflow.
  const float t = static_cast<float>(static_cast<long long>(ls->turn_timeout) - ls->frame_tick) /
                  (static_cast<float>(rules->reactiontime) * 1000.0f);
  if (!(t > 0.0f)) return;
  // The ring grows more solid as time runs out: alpha is 0.1 with the full time left, 0.775 at a t
  // of 0.25, and nears 1 at the deadline.
  const float alpha = 1.0f - 0.9f * t;
  const float cx = window_w() / 2.0f;
  const Player *p0 = get_player(0);
  const Player *p1 = get_player(1);
  if (p0->ready != 1) {
    hud_set_colour_or(p0->customs.time_colour, COLOUR_DARK_RED, alpha);
    // The two arcs start half a turn apart and shrink with t, at 0.25 to 45 degrees each. For t up
    // to 1 neither passes 180 degrees, so they do not overlap. A fighter's arc goes as soon as
    // that fighter is ready.
    render_draw_disk(32, 2, 0, cx, 42.0f, 20.0f, 40.0f, 180.0f, -180.0f * t);
  }
  if (p1->ready != 1) {
    hud_set_colour_or(p1->customs.time_colour, COLOUR_DARK_BLUE, alpha);
    render_draw_disk(32, 2, 0, cx, 42.0f, 20.0f, 40.0f, 0.0f, -180.0f * t);
  }
}

void draw_debug_overlay(GameState *gs) {
  if (!on(OPTION_DEBUG)) return;
  hud_set_colour(COLOUR_BLACK, 1.0f);
  char line[HUD_DEBUG_LINE_SIZE];
  for (int i = 0; i < 2; i++) {
    snprintf(line, sizeof line, "player %i realtime_mussle_frame %i enabled %i", i,
             get_player(i)->rtghost_frame, is_muscle_frame_due(i));
    text_small(line, 10.0f, 400.0f - 20.0f * static_cast<float>(i));
  }
  snprintf(line, sizeof line, "frame %i rt_ghost %i rt_ghost_dirty %i", gs->match_frame,
           gs->rt_ghost, gs->ghost_restart);
  text_small(line, 10.0f, 360.0f);
  snprintf(line, sizeof line, "ghost_cache_state %i", ghost_track_complete);
  text_small(line, 10.0f, 340.0f);

  const LocalState *ls = get_local_state();
  const int f = ls->selected_player;
  const int j = ls->selected_joint;
  // The lines below index by selected fighter and joint, so both are checked first; with nothing
  // selected, only the general lines above appear.
  if (f < 0 || f >= gs->num_players || f >= MAX_PLAYERS || j < 0 || j >= NUM_JOINTS) return;
  const Player *p = get_player(f);
  text_small("DEBUG: '/opt debug 0' to exit", 10.0f, 320.0f);
  // Zeroed so that the line below prints defined numbers even if the call leaves the array
  // untouched.
  float feedback[3] = {0, 0, 0};
  joint_feedback_force(f, j, feedback);
  snprintf(line, sizeof line, "tot fmx%.2f vl%.2f jf%.2f %.2f %.2f<t%.2f rpg(e=%i sp=%i st=%i)\n",
           static_cast<double>(joint_def_strength(f, j)),
           static_cast<double>(joint_def_velocity(f, j)), static_cast<double>(feedback[0]),
           static_cast<double>(feedback[1]), static_cast<double>(feedback[2]),
           static_cast<double>(joint_dismember_threshold(f, j, 0.0)), p->rpg[1], p->rpg[0],
           p->rpg[2]);
  text_small(line, 10.0f, 300.0f);
  const JointDef *defs = get_world_def()->joints[f];
  if (defs) {
    snprintf(line, sizeof line, "axis %.2f %.2f %.2f", static_cast<double>(defs[j].axis[0]),
             static_cast<double>(defs[j].axis[1]), static_cast<double>(defs[j].axis[2]));
    text_small(line, 10.0f, 280.0f);
  }
  dJointID hinge = p->joint[j];
  if (!hinge) return;  // a fighter record without a built world
  snprintf(line, sizeof line, "hinge angle %f rate %f", dJointGetHingeAngle(hinge),
           dJointGetHingeAngleRate(hinge));
  text_small(line, 10.0f, 260.0f);
  // These are the hinge motor's settings in ODE, the speed it aims for and the most torque it may
  // use, not the measured motion; the measured rate is on the line before.
  snprintf(line, sizeof line, "vel %.2f fmax %.2f\n", dJointGetHingeParam(hinge, dParamVel),
           dJointGetHingeParam(hinge, dParamFMax));
  text_small(line, 10.0f, 240.0f);
  snprintf(line, sizeof line, "Lo %.2f Hi %.2f\n", dJointGetHingeParam(hinge, dParamLoStop),
           dJointGetHingeParam(hinge, dParamHiStop));
  text_small(line, 10.0f, 220.0f);
  // ODE fills this during a world step, so the values are those of the last step. f1 and t1 are
  // the force and torque the joint put on its first body.
  const dJointFeedback &fb = p->joint_feedback[j];
  snprintf(line, sizeof line, "jfb F %.1f %.1f %.1f T %.1f %.1f %.1f", fb.f1[0], fb.f1[1], fb.f1[2],
           fb.t1[0], fb.t1[1], fb.t1[2]);
  text_small(line, 10.0f, 200.0f);
  const int b = joint_to_body(j);
  // joint_to_body's result is checked before it indexes the body array, and a null body ends the
  // listing, since the ODE calls below need a real one.
  if (b < 0 || b >= NUM_BODIES || !p->body[b]) return;
  const dReal *lv = dBodyGetLinearVel(p->body[b]);
  const dReal *av = dBodyGetAngularVel(p->body[b]);
  const char *name = body_enum_name(b);
  snprintf(line, sizeof line, "%s lvel %.3f %.3f %.3f avel %.3f %.3f %.3f", name, lv[0], lv[1],
           lv[2], av[0], av[1], av[2]);
  text_small(line, 10.0f, 180.0f);
  const dReal *pos = dBodyGetPosition(p->body[b]);
  snprintf(line, sizeof line, "%s pos %.2f %.2f %2f", name, pos[0], pos[1], pos[2]);
  text_small(line, 10.0f, 160.0f);
  dMass mass;
  dBodyGetMass(p->body[b], &mass);
  snprintf(line, sizeof line, "%s mass %f", name, mass.mass);
  text_small(line, 10.0f, 140.0f);
}

void draw_altimeter() {
  if (!on(OPTION_ALTIMETER)) return;
  hud_set_colour(text_colour_row, 0.8f);
  // The first number is the highest point reached by a body this frame, the second the highest of
  // the game.
  text_at(FONT_MEDIUM,
          format_message("%.2f %.2f", peak_trackers.frame_height.value,
                         peak_trackers.game_height.value),
          static_cast<float>(altimeter_screen_pos[0]), static_cast<float>(altimeter_screen_pos[1]));
}

void draw_speedometer() {
  if (!on(OPTION_SPEEDOMETER)) return;
  const float h = window_h();
  const PeakRecord &game = peak_trackers.game_speed_sq;
  const PeakRecord &frame = peak_trackers.frame_speed_sq;
  // The holder's index comes from the drawing; an index outside the records
  // falls back to fighter 0's colours.
  const auto holder = [](int f) { return get_player(f >= 0 && f < MAX_PLAYERS ? f : 0); };
  fighter_text_colour(holder(game.fighter));
  // The tracker holds the speed squared, so 25 shows as 5.00. The guard keeps a negative value
  // away from sqrt, which would give NaN.
  text_right(FONT_MEDIUM, format_message("%.2f", std::sqrt(game.value > 0 ? game.value : 0.0)),
             0.0f, h - 120.0f);
  fighter_text_colour(holder(frame.fighter));
  text_right(FONT_MEDIUM, format_message("%.2f", std::sqrt(frame.value > 0 ? frame.value : 0.0)),
             0.0f, h - 100.0f);
}

void draw_damage_meter(GameState *gs) {
  if (!on(OPTION_DAMAGEMETER)) return;
  const LocalState *ls = get_local_state();
  const int f = ls->selected_player;
  const int p = ls->selected_part;
  // With a valid selection the sums are rebuilt from the first frame at every draw, so moving the
  // match frame back needs no special handling. Without one this block is skipped and the last
  // sums stay.
  if (f >= 0 && f < gs->num_players && p >= 0 && p < CACHED_PARTS) {
    DamageMeterState &s = damage_meter_state;
    s.part = p;
    s.fighter = f;
    s.total = 0.0f;
    s.recent = 0.0f;
    // The cache holds fighters 0 and 1 and frames 0..4197: other fighters read
    // 0, and the sums stop at the cache's end.
    if (f < CACHED_FIGHTERS) {
      const int n = gs->match_frame;
      for (int k = 0; k < n; k++) {
        const ReplayCacheFrame *c = replay_cache_frame(k);
        if (!c) break;
        // A null frame marks the end of the cache and stops the sum, while an unused frame is only
        // a gap and is stepped over.
        if (!c->used) continue;
        s.total += c->frame_damage[f][p];
        // The last ten frames before the current one: at match frame 50 these are 40 to 49. At
        // frame 6 the bound is -4, so recent equals total.
        if (k >= n - 10) s.recent += c->frame_damage[f][p];
      }
    }
  }
  const int holder = damage_meter_state.fighter >= 0 && damage_meter_state.fighter < MAX_PLAYERS
                         ? damage_meter_state.fighter
                         : 0;
  fighter_text_colour(get_player(holder));
  const float h = window_h();
  text_right(FONT_MEDIUM, format_message("%.2f", static_cast<double>(damage_meter_state.total)),
             0.0f, h - 160.0f);
  text_right(FONT_MEDIUM, format_message("%.2f", static_cast<double>(damage_meter_state.recent)),
             0.0f, h - 140.0f);
}

void draw_scoring_meter(GameState *gs) {
  if (!on(OPTION_SCORINGMETER) || !replay_cache_frame(0)) return;
  const float threshold = static_cast<float>(get_rules()->pointthreshold);
  // The threshold is the divisor for the bar, so zero or less leaves nothing to draw. Written this
  // way round, the test would reject a NaN too.
  if (!(threshold > 0.0f)) return;
  const LocalState *ls = get_local_state();
  const int match_over = is_match_over();
  const float w = window_w();
  for (int i = 0; i < 2; i++) {
    float &level = scoring_meter_level[i];
    const ReplayCacheFrame *c = replay_cache_frame(gs->match_frame);
    if (!match_over && c && c->used) {
      float m = 0.0f;
      for (int k = 0; k < CACHED_PARTS; k++) m = std::fmax(m, c->frame_impact[i][k]);
      // A frame without impact leaves the level as it was, so the bar sinks through the decay
      // below instead of dropping to nothing at once.
      if (m > 0.0f) level = m;
    }
    // Capped so that the bar cannot outgrow its outline. The cap is stored, so the decay also
    // starts from the threshold, not from the higher impact.
    if (level > threshold) level = threshold;
    fighter_text_colour(get_player(i));
    const float bar = SCORING_BAR_WIDTH * level / threshold;
    // The bars grow from the window edges inward: at half the threshold, fighter 0's covers the
    // right half of its outline and fighter 1's the left half.
    if (i == 0) {
      render_draw_rect_outline(w, 0.0f, w - SCORING_BAR_WIDTH, 5.0f);
      render_draw_quad(w, 0.0f, w - bar, 5.0f);
    } else {
      render_draw_rect_outline(SCORING_BAR_WIDTH, 0.0f, 0.0f, 5.0f);
      render_draw_quad(bar, 0.0f, 0.0f, 5.0f);
    }
    // The level loses a tenth per draw once the match frame has moved on from the drawn one, the
    // match is over or a replay runs: 100, 90, 81. When the match is over nothing refills it, so
    // the bar runs out.
    if (gs->match_frame != active_renderer->get_drawn_frame() || match_over ||
        ls->replay_mode != 0) {
      level *= 0.9f;
    }
  }
}

void draw_ghost_mode_name(GameState *gs) {
  if (!on(OPTION_EQUIPMENT)) return;
  const int m = gs->ghost_mode_index;
  // Mode 0 is not named on the HUD; the upper bound keeps the index inside ghost_mode_table.
  if (m <= 0 || m >= GHOST_MODE_COUNT) return;
  hud_set_colour(text_colour_row, 0.6f);
  text_right(FONT_SMALL, ghost_mode_table[m].name, 10.0f, window_h() - 25.0f);
}

void draw_money() {
  const MoneyRecord *money = get_money_record();
  if (!on(OPTION_MONEY) || !money->set || get_local_state()->game_type != GAME_TYPE_ONLINE) return;
  hud_set_colour(text_colour_row, 0.6f);
  text_at(FONT_SMALL, format_message("KC %i", money->amount), 10.0f, window_h() - 25.0f);
}

void draw_download_count() {
  if (!on(OPTION_DL)) return;
  const int n = downloads_busy_count();
  if (n == 0) return;
  hud_set_colour(text_colour_row, 0.6f);
  text_right(FONT_SMALL, format_message("%i DL", n), 8.0f, window_h() - 25.0f);
}

// ---- the avatar row ----

void draw_avatar_texts() {
  const GameState *gs = get_game_state();
  if (gs->num_players > 2 || get_local_state()->num_bouts < gs->num_players) return;
  hud_set_colour(text_colour_row, 1.0f);
  for (int i = 0; i < 2; i++) {
    const Player *p = get_player(i);
    if (p->customs.TEXT[0] == '\0') continue;
    char text[sizeof p->customs.TEXT];
    n_strncpyz(text, p->customs.TEXT, sizeof text);
    // A margin from the fighter's own side of the window. With avatar, icon and badge present it
    // is 8 + 3 * 32 = 104, which clears all three.
    const float margin = 8.0f + 32.0f * static_cast<float>(pictures_beside_head(p, true));
    if (i == 0) {
      text_right(FONT_SMALL, text, margin, 116.0f);
    } else {
      text_at(FONT_SMALL, text, margin, 116.0f);
    }
  }
}

void draw_avatar_icons() { draw_icons(false); }
void draw_avatar_clan_icons() { draw_icons(true); }

void draw_avatar_heads() {
  if (avatars_hidden) return;
  const GameState *gs = get_game_state();
  const float w = window_w();
  const float a = gs->num_players <= 2 ? 142.0f : 32.0f;
  const float b = get_match_result()->win_pending ? 64.0f : 80.0f;
  // Even fighters stand at the right edge, odd ones at the left. Fighters 0 and 1 move from 142 to
  // 32 when more than two play.
  const float origins[MAX_PLAYERS][2] = {{w - 32.0f, a}, {0.0f, a}, {w - 32.0f, b}, {0.0f, b}};
  const float t = static_cast<float>(frame_tick());
  // A slow sway, with the tick in milliseconds: this angle repeats about every 21 seconds and the
  // next about every 31, so the heads do not fall into an obvious loop.
  const float u = 0.13f * std::sin(0.0003f * t);
  const float v = 0.05f * std::cos(0.0002f * t);
  const float pi = static_cast<float>(M_PI);
  // tan times cos is the sine, so this is 0.405 * sin(sin(a)): a smooth turn between about -0.34
  // and 0.34 radians that repeats every 20 seconds.
  const float wv =
      0.54f * 0.75f * std::sin(std::tan(pi * 0.0001f * t) * std::cos(pi * 0.0001f * t));
  set_draw_colour(COLOUR_WHITE);
  for (int i = 0; i < gs->num_players && i < MAX_PLAYERS; i++) {
    const Player *p = get_player(i);
    render_set_color(1.0f, 1.0f, 1.0f, 0.0f);
    if (!p->customs.avatar) continue;
    const float head[3] = {0.0f, 0.0f, i < 2 ? 10.0f : 0.0f};
    const float size[2] = {32.0f, 32.0f};
    render_set_avatar_view(origins[i], size, head);
    // Both pushes are popped before the sphere is drawn, so the shift, scale and turn affect the
    // UI texture only.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -0.25f);
    glScalef(1.4f, 1.0f, 1.4f);
    glPushMatrix();
    glRotatef(270.0f, 1.0f, 0.0f, 0.0f);
    draw_ui_texture_3d(5, false, 1.0f, 0.0f, 0.0f);
    glPopMatrix();
    glPopMatrix();
    float colour[3];
    get_colour_rgb(p->customs.BODCOL[0], colour);
    const float bruise = p->bruise[BODY_HEAD];
    if (bruise > 0.001f) {
      const float red[3] = {1.0f, 0.0f, 0.0f};
      // A copy of the body colour, because rgb_blend writes its result into colour, which would
      // otherwise be its input as well.
      const float base[3] = {colour[0], colour[1], colour[2]};
      rgb_blend(red, base, colour, bruise);
    }
    apply_rgb_colour(colour);
    const bool even = i % 2 == 0;
    dMatrix3 rot;
    // The signs are mirrored between even and odd fighters, so the heads at the two window edges
    // turn opposite ways.
    dRFromEulerAngles(rot, u, even ? v : -v, even ? wv : -wv);
    const double pos[3] = {head[0], head[1], head[2]};
    const double zero[3] = {0.0, 0.0, 0.0};
    // Fighters 2 and 3 have no texture set: their heads are drawn untextured.
    Texture *tex = nullptr;
    Texture *bump = nullptr;
    if (i < RENDER_FIGHTERS && active_renderer) {
      // The texture set follows the record's fighter_index, which may differ from its place i; an
      // index outside the sets falls back to i, which was checked just above.
      const int set =
          p->fighter_index >= 0 && p->fighter_index < RENDER_FIGHTERS ? p->fighter_index : i;
      tex = active_renderer->body_textures[set][0];
      bump = active_renderer->body_bump_textures[set][0];
    }
    // The textured type is used only when the texture is loaded; otherwise the head shows its
    // plain, perhaps bruised, colour.
    const int type = tex && tex->is_loaded() ? 2 : 0;
    render_draw_sphere_now_ode(pos, zero, zero, rot, type, 1.0f, tex, bump, 0);
  }
}

void draw_avatar_badges() {
  const GameState *gs = get_game_state();
  if (gs->num_players > 2 || !active_renderer) return;
  set_draw_colour(COLOUR_WHITE);
  const float s = 0.1f * std::sin(0.001f * static_cast<float>(frame_tick()));
  const float w = window_w();
  for (int i = 0; i < 2; i++) {
    const Player *p = get_player(i);
    if (p->customs.two_tone[0] == 0 || p->customs.two_tone[1] == 0) continue;
    const float step = i == 0 ? -32.0f : 32.0f;
    const float origin[2] = {
        (i == 0 ? w - 32.0f : 0.0f) + step * static_cast<float>(pictures_beside_head(p, false)),
        142.0f};
    const float size[2] = {32.0f, 32.0f};
    const float look[3] = {0.0f, 0.0f, 1.0f};
    render_set_avatar_view(origin, size, look);
    dMatrix3 rot;
    // About a quarter turn, plus a sway of up to 0.1 radians that is mirrored between the two
    // sides.
    dRFromEulerAngles(rot, 0.0, 1.57 + (i == 0 ? s : -s), 0.0);
    const double point[3] = {0.0, 0.0, 1.0};
    render_draw_capsule_now_ode(point, point, point, rot, 2, 1.0f, 0.5f,
                                active_renderer->two_tone_textures[i],
                                ui_texture_table[UI_TEXTURE_EMPTY].texture, 0);
  }
}

void draw_avatar_views(int screen) {
  if (!on(OPTION_AVATAR)) return;
  const ScreenRow *row = screen_row(screen);
  // An unknown screen has no row and is treated like one that runs no game. Returning here, before
  // the projection begins, keeps begin and end paired.
  if (!row || !row->runs_game || get_local_state()->game_type != GAME_TYPE_ONLINE) return;
  render_begin_avatar_projection();
  draw_avatar_heads();
  draw_avatar_badges();
  render_end_avatar_projection();
}

// ---- the pass ----

void draw_hud(GameState *gs, RuleSet *rules, MatchResult *result) {
  const int screen = current_screen();
  push_ortho_2d();
  LuaHost *host = get_lua_host();
  // Stands before the OPTION_HUD test, so the avatar texts and icons stay on screen when the rest
  // of the HUD is switched off.
  if (on(OPTION_AVATAR) && (screen == SCREEN_GAME || screen == SCREEN_CHAT_INPUT) &&
      get_local_state()->game_type == GAME_TYPE_ONLINE) {
    draw_avatar_texts();
    draw_avatar_icons();
    draw_avatar_clan_icons();
  }
  if (!on(OPTION_HUD)) {
    // Scripts still get their 2D hook with the HUD off. This early way out must pop the projection
    // itself, or the push above would stay unmatched.
    lua_hook_draw2d(host);
    pop_ortho_2d();
    return;
  }
  draw_debug_overlay(gs);
  draw_scores_small(screen);
  draw_reaction_timer(gs, rules);
  draw_not_connected();
  if (on(OPTION_TEXT)) {
    draw_replay_info();
    draw_joint_state_line(gs);
    draw_status_prompt(gs, result);
    draw_name_line();
    draw_user_list();
    draw_center_message();
  }
  draw_chat();
  draw_altimeter();
  draw_speedometer();
  draw_damage_meter(gs);
  draw_scoring_meter(gs);
  draw_ghost_mode_name(gs);
  draw_money();
  draw_download_count();
  draw_emotes(gs);
  draw_name_labels();
  // Runs after the built-in elements, so what scripts draw lies over them; the cursor is updated
  // after the hook, while the 2D projection is still in force.
  lua_hook_draw2d(host);
  update_mouse_cursor();
  pop_ortho_2d();
}
