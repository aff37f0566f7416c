// The Rules page: the mod's "gamerule" block (match and turn lengths, engage
// distance, height and rotation, dojo, reaction time, gravity, the rule switches,
// disqualification, the winner of a draw, classic or sumo). applyRulesPage gathers
// every rule value the editor shows (this page, the rule half of "Adv " and the
// point threshold of the score pages) into the local rules before each commit;
// showRules fills them back from the mod rules after it.
#include <cstring>

#include "gui/modmaker/modmaker.h"
#include "gui/modmaker/page_widgets.h"

using namespace modmaker;

namespace {

// Rows of the page, top to bottom; -1: no field on the caption's row.
struct RuleRow {
  const char *caption;
  int field;
};

// clang-format off
constexpr RuleRow RULE_ROWS[] = {
  {"Match Frame",                  RULE_FIELD_MATCHFRAMES},
  {"Turn Frame",                   RULE_FIELD_TURNFRAMES},
  {"Distance",                     RULE_FIELD_DISTANCE},
  {"Height",                       RULE_FIELD_HEIGHT},
  {"Rotation",                     RULE_FIELD_ROTATION},
  {"Dojo Size",                    RULE_FIELD_DOJOSIZE},
  {"Reaction Time",                RULE_FIELD_REACTIONTIME},
  {"Gravity",                      RULE_FIELD_GRAVITY_X},
  {"Dismember",                    -1},
  {"Fracture",                     -1},
  {"Disqualification(DQ)",         -1},
  {"No Gripping",                  -1},
  {"Instant DQ outside dojo",      -1},
  {"Frames till DQ",               RULE_FIELD_DQTIMEOUT},
  {"Dojo Type",                    -1},
  {"Winner on Draw",               -1},
  {"Exemption from dq and damage", -1},
};
// clang-format on
constexpr int RULE_CAPTIONS = sizeof RULE_ROWS / sizeof RULE_ROWS[0];
static_assert(RULE_CAPTIONS == 17, "one label member per caption");

// The rows of the check boxes (by RuleBox) and the rule flag bit of each of the
// first four; the fifth is dqflag.
constexpr int BOX_ROW[RULE_BOXES] = {8, 9, 10, 11, 12};
constexpr int BOX_FLAG[RULE_BOXES - 1] = {2, 8, 1, 4};
constexpr int DOJO_ROW = 14;
constexpr int DRAW_WINNER_ROW = 16;
constexpr int SUMO_ROW = 18;

constexpr int CAPTION_X = 5;
constexpr int FIELD_X = 120;
constexpr int BOX_X = 180;
constexpr int FIRST_CAPTION_Y = 8;

constexpr const char *DOJO_GROUP = "Dojo";
constexpr const char *DRAW_WINNER_GROUP = "DrawWinner";
constexpr const char *SUMO_GROUP = "Sumo";

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

FieldValue field_value(const TextInputField *field) {
  return read_field_value(field ? field->getText().c_str() : "");
}

void set_score_caption(gcn::Label *label, int pointthreshold) {
  if (!label) return;
  label->setCaption(pointthreshold > 0 ? "Points" : "Scoring Multiplier");
  label->adjustSize();
}

}  // namespace

void ModMaker::buildRulesPage() {
  gcn::Container &page = pages[PAGE_RULES];
  const int area_width = tabbedAreas[AREA_OBJECTS].getWidth();
  int row_height = 0;
  for (int f = 0; f < RULE_FIELDS; f++) {
    ruleFields[f] = make_field(this, "Mod Rule", num_text(f), "", 0);
    row_height = ruleFields[f]->getHeight();
  }

  auto caption_y = [&](int row) { return FIRST_CAPTION_Y + row * row_height; };
  for (int row = 0; row < RULE_CAPTIONS; row++) {
    ruleLabels[row] = std::make_unique<gcn::Label>(RULE_ROWS[row].caption);
    // The last caption stands on the row above its own two buttons, below the draw
    // winner's buttons (which take the row after "Winner on Draw").
    const int shown_row = row == RULE_CAPTIONS - 1 ? SUMO_ROW - 1 : row;
    place(page, ruleLabels[row].get(), CAPTION_X, caption_y(shown_row));
    const int f = RULE_ROWS[row].field;
    if (f < 0) continue;
    TextInputField *field = ruleFields[f].get();
    const int field_y = caption_y(shown_row) - 2;
    if (f == RULE_FIELD_GRAVITY_X) {
      const int third = (area_width - 129) / 3;
      for (int i = 0; i < 3; i++) {
        ruleFields[f + i]->setWidth(third);
        place(page, ruleFields[f + i].get(), FIELD_X + i * third, field_y);
      }
      continue;
    }
    field->setWidth(area_width - (f == RULE_FIELD_DQTIMEOUT ? 130 : 129));
    place(page, field, FIELD_X, field_y);
  }

  for (int b = 0; b < RULE_BOXES; b++) {
    ruleBoxes[b] = make_box(this, " ", "Mod Rule", "", BoxLook::DARK);
    place(page, ruleBoxes[b].get(), BOX_X, caption_y(BOX_ROW[b]));
  }

  auto radio = [this](const char *caption, const char *group, bool selected) {
    auto made = make_radio(this, caption, group, "Mod Rule", "", BoxLook::TRIGGER);
    if (selected) made->setSelected(true);
    return made;
  };
  dojoRadios[0] = radio("Square", DOJO_GROUP, true);
  dojoRadios[1] = radio("Circle", DOJO_GROUP, false);
  place(page, dojoRadios[0].get(), 96, caption_y(DOJO_ROW));
  place(page, dojoRadios[1].get(), 96 + dojoRadios[0]->getWidth() + 10, caption_y(DOJO_ROW));

  const char *winners[] = {"None", "You", "Ziz"};
  int x = CAPTION_X;
  for (int i = 0; i < 3; i++) {
    drawWinnerRadios[i] = radio(winners[i], DRAW_WINNER_GROUP, i == 0);
    place(page, drawWinnerRadios[i].get(), x, caption_y(DRAW_WINNER_ROW));
    x += drawWinnerRadios[i]->getWidth() + 30;
  }

  sumoRadios[0] = radio("Classic (Hands, feet)", SUMO_GROUP, true);
  sumoRadios[1] = radio("Sumo   (Plus wrist)", SUMO_GROUP, false);
  place(page, sumoRadios[0].get(), CAPTION_X, caption_y(SUMO_ROW));
  place(page, sumoRadios[1].get(), CAPTION_X, caption_y(SUMO_ROW + 1));
}

void ModMaker::applyRulesPage() {
  RuleSet *r = get_local_rules();
  auto integer = [this](int f) { return field_value(ruleFields[f].get()).integer; };
  r->matchframes = integer(RULE_FIELD_MATCHFRAMES);
  r->engagedistance = integer(RULE_FIELD_DISTANCE);
  r->engageheight = integer(RULE_FIELD_HEIGHT);
  r->engagerotation = integer(RULE_FIELD_ROTATION);
  r->dojosize = integer(RULE_FIELD_DOJOSIZE);
  r->reactiontime = integer(RULE_FIELD_REACTIONTIME);
  for (int i = 0; i < 3; i++) r->gravity[i] = field_value(ruleFields[RULE_FIELD_GRAVITY_X + i].get()).real;

  r->dojotype = dojoRadios[0]->isSelected() ? 0 : 1;
  // Only the four switches of the page survive: a hand-written mod's other bits go.
  int flags = 0;
  for (int b = 0; b < RULE_BOXES - 1; b++) {
    if (ruleBoxes[b]->isSelected()) flags |= BOX_FLAG[b];
  }
  r->flags = flags;
  const bool instant_dq = ruleBoxes[RULE_BOX_INSTANT_DQ]->isSelected();
  r->dqflag = instant_dq ? 1 : 0;
  parse_turnframes(ruleFields[RULE_FIELD_TURNFRAMES]->getText().c_str(), r);

  for (int i = 0; i < 3; i++) {
    if (drawWinnerRadios[i]->isSelected()) r->drawwinner = i;
  }
  for (int i = 0; i < 2; i++) {
    if (sumoRadios[i]->isSelected()) r->sumo = i;
  }
  r->dqtimeout = instant_dq ? 0 : integer(RULE_FIELD_DQTIMEOUT);

  // The rule half of "Adv ": the start pose of the fighter its pair shows.
  const int f = positionRadios[1] && positionRadios[1]->isSelected() ? 1 : 0;
  for (int i = 0; i < 3; i++) {
    if (advancedFields[9 + i]) r->engageplayerpos[f][i] = field_value(advancedFields[9 + i].get()).real;
    if (advancedFields[12 + i]) r->engageplayerrot[f][i] = field_value(advancedFields[12 + i].get()).integer;
  }
  if (advancedFields[15]) r->dismemberthreshold = field_value(advancedFields[15].get()).integer;
  if (advancedFields[16]) r->fracturethreshold = field_value(advancedFields[16].get()).integer;

  // The point threshold of the page on view.
  TextInputField *threshold = advancedFields[17].get();
  if (pageGroup == AREA_SCORE) {
    const bool joints = tabbedAreas[AREA_SCORE].getSelectedTabIndex() == TAB_JOINT_SCORE;
    threshold = joints ? jointScoreFields[1].get() : bodyScoreFields[1].get();
  }
  if (threshold) r->pointthreshold = field_value(threshold).integer;

  bool differ = false;
  for (int i = 0; i < 3; i++) differ = differ || r->engageplayerpos[0][i] != r->engageplayerpos[1][i];
  r->engage_explicit = differ ? 1 : 0;

  set_score_caption(bodyScoreLabels[0].get(), r->pointthreshold);
  set_score_caption(jointScoreLabels[0].get(), r->pointthreshold);

  copy_rules(get_mod_rules(), r);
}

void ModMaker::showRules() {
  const RuleSet *m = get_mod_rules();
  show_text(ruleFields[RULE_FIELD_MATCHFRAMES].get(), "%i", m->matchframes);
  show_text(ruleFields[RULE_FIELD_DISTANCE].get(), "%i", m->engagedistance);
  show_text(ruleFields[RULE_FIELD_HEIGHT].get(), "%i", m->engageheight);
  show_text(ruleFields[RULE_FIELD_ROTATION].get(), "%i", m->engagerotation);
  show_text(ruleFields[RULE_FIELD_DOJOSIZE].get(), "%i", m->dojosize);
  show_text(ruleFields[RULE_FIELD_REACTIONTIME].get(), "%i", m->reactiontime);
  show_text(ruleFields[RULE_FIELD_DQTIMEOUT].get(), "%i", m->dqtimeout);
  for (int i = 0; i < 3; i++)
    show_text(ruleFields[RULE_FIELD_GRAVITY_X + i].get(), "%.2f", static_cast<double>(m->gravity[i]));

  char turns[512];
  format_turn_frames(m, turns, sizeof turns);
  ruleFields[RULE_FIELD_TURNFRAMES]->setText(turns);

  // A dojo type without a button (only a hand-written mod holds one) selects
  // neither, rather than passing for a square or a circle; the next commit then
  // stores a circle, as it does for any page without "Square" selected.
  dojoRadios[0]->setSelected(m->dojotype == 0);
  dojoRadios[1]->setSelected(m->dojotype == 1);

  for (int b = 0; b < RULE_BOXES - 1; b++) ruleBoxes[b]->setSelected((m->flags & BOX_FLAG[b]) != 0);
  ruleBoxes[RULE_BOX_INSTANT_DQ]->setSelected(m->dqflag != 0);

  drawWinnerRadios[clamp_int(m->drawwinner, 0, 2)]->setSelected(true);
  sumoRadios[clamp_int(m->sumo, 0, 1)]->setSelected(true);

  const int f = positionRadios[1] && positionRadios[1]->isSelected() ? 1 : 0;
  for (int i = 0; i < 3; i++) {
    show_text(advancedFields[9 + i].get(), "%.2f", static_cast<double>(m->engageplayerpos[f][i]));
    show_text(advancedFields[12 + i].get(), "%i", m->engageplayerrot[f][i]);
  }
  show_text(advancedFields[15].get(), "%i", m->dismemberthreshold);
  show_text(advancedFields[16].get(), "%i", m->fracturethreshold);
  show_text(advancedFields[17].get(), "%i", m->pointthreshold);

  set_score_caption(bodyScoreLabels[0].get(), m->pointthreshold);
  set_score_caption(jointScoreLabels[0].get(), m->pointthreshold);
  show_text(bodyScoreFields[1].get(), "%i", m->pointthreshold);
  show_text(jointScoreFields[1].get(), "%i", m->pointthreshold);
}
