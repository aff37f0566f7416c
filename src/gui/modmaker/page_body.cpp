// The Body page: a figure of 21 buttons picks a body part, the "You"/"Ziz" pair
// picks the fighter, and 17 "Body Mod" fields show and take the part's position,
// rotation, force, scale, density and thrust in the fighter's live definition.
// refreshBody also fills the Body II page and the body score field.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "gui/modmaker/modmaker.h"
#include "sim/world_writes.h"
#include "gui/modmaker/page_widgets.h"
#include "sim/game_state.h"
#include "sim/grips.h"

using namespace modmaker;

namespace {

// Lays out the body figure and the part fields, shows a part's definition in them and writes
// changed values back. On the way out, values pass from the definition through frame and unit
// conversions to text; the apply step runs the inverse conversions. A wheel turn goes full circle:
// the field's text is read and stepped, applied to the definition, committed, and the page is
// filled again, so the fields end up showing what is stored. The selected part and the edited
// fighter are shared with the Body II page, whose wheel handler and figure builder live here too.
struct FigureButton {
  int w, h, x, y;
};
// The body figure, by body part; the fighter's right side on the right.
// clang-format off
constexpr FigureButton BODY_FIGURE[21] = {
  {20, 20, 45, 5},   {40, 20, 35, 30},  {60, 20, 25, 50},  {40, 20, 35, 70},  {20, 20, 45, 90},
  {30, 20, 75, 30},  {20, 30, 85, 50},  {10, 30, 90, 80},  {30, 20, 5, 30},   {20, 30, 5, 50},
  {10, 30, 10, 80},  {20, 20, 85, 110}, {20, 20, 5, 110},  {20, 20, 60, 110}, {20, 20, 30, 110},
  {20, 30, 60, 130}, {20, 30, 30, 130}, {20, 30, 30, 160}, {20, 30, 60, 160}, {30, 10, 60, 190},
  {30, 10, 20, 190},
};
// clang-format on
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double DEG_TO_RAD = 0.017453292519943295;
// Also the split between the field kinds: 0 to 12 are reals, 13 is the one integer, and 14 to 16
// are the thrust vector.
constexpr int FIELD_THRUST_FRAMES = 13;

// A typed real in double precision, as read_field_value reads it (no number,
// infinities, NaNs and values beyond float range read 0).
double read_double(const std::string &text) {
  // strtod gives 0 when no number leads the text, and the range test keeps the later narrowing to
  // float from overflowing on text such as 1e300.
  const double v = strtod(text.c_str(), nullptr);
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX ? v : 0.0;
}

}  // namespace

// Shared by both body pages. The caller's array owns the 21 buttons, while the page and the placed
// list hold plain pointers, so the array must have room for 21 and outlive their use. The button's
// id carries the part number; the action name is the same for the whole figure.
void modmaker::add_body_figure(gcn::Container &page, std::unique_ptr<gcn::Button> *buttons,
                               gcn::ActionListener *editor, const char *action, std::vector<gcn::Widget *> *placed) {
  for (int i = 0; i < 21; i++) {
    auto b = std::make_unique<gcn::Button>(i == 0 ? "O" : "");
    b->setSize(BODY_FIGURE[i].w, BODY_FIGURE[i].h);
    b->setActionEventId(action);
    b->setId(num_text(i));
    b->addActionListener(editor);
    page.add(b.get(), BODY_FIGURE[i].x, BODY_FIGURE[i].y);
    placed->push_back(b.get());
    // Moving the unique_ptr leaves the button at its address, so the pointers handed out just
    // above stay valid.
    buttons[i] = std::move(b);
  }
}

void ModMaker::buildBodyPage() {
  gcn::Container &page = pages[PAGE_BODY];
  const int field_width = tabbedAreas[AREA_FIGHTER].getWidth() / 3 - 20;
  add_body_figure(page, bodyButtons[0], this, "Body", &placedWidgets);
  for (int f = 0; f < 2; f++) {
    playerRadios[f] = make_radio(this, f == 0 ? "You" : "Ziz", "Player", "Player", num_text(f));
    place(page, playerRadios[f].get(), PLAYER_X[f], SELECTOR_Y);
  }
  playerRadios[0]->setSelected(true);

  const char *captions[22] = {"X:", "Y:", "Z:", "X:", "Y:", "Z:", "X:", "Y:", "Z:", "X:", "Y:",
                              "Z:", "Position", "Rotation", "Force", "Scale", "", "Density",
                              "Thrust Frames:", "X:", "Y:", "Z:"};
  // Labels 0 to 11 are X, Y, Z triples for position, rotation, force and scale; 12 to 15 are their
  // titles, 16 is the part name, 17 and 18 title density and thrust frames, and 19 to 21 label the
  // thrust.
  for (int i = 0; i < 22; i++) bodyLabels[i] = std::make_unique<gcn::Label>(captions[i]);
  const BodyDef *base = get_world_def()->bodies[0];
  bodyLabels[16]->setCaption(base && base[0].name ? base[0].name : "");
  bodyLabels[16]->adjustSize();
  // The width is fixed after adjustSize because a refresh changes the caption without resizing the
  // label.
  bodyLabels[16]->setWidth(NAME_WIDTH);

  // The number given to each field is the index that applyBodyField switches on, so the two must
  // be changed together.
  for (int i = 0; i < 17; i++) bodyFields[i] = make_field(this, "Body Mod", num_text(i), "0.00", field_width);
  for (int i = 9; i <= 12; i++) bodyFields[i]->setWidth(100);

  place(page, bodyLabels[16].get(), NAME_X, NAME_Y);
  place(page, bodyLabels[15].get(), 120, 50);
  for (int i = 0; i < 3; i++) {
    place(page, bodyLabels[9 + i].get(), 120, 70 + 30 * i);
    place(page, bodyFields[9 + i].get(), 140, 70 + 30 * i);
  }
  place(page, bodyLabels[17].get(), 120, 160);
  place(page, bodyFields[12].get(), 120, 180);

  int y = 200;
  // Group g takes title 12 + g and the labels and fields from 3 * g: rotation (g = 1) uses title
  // 13 and items 3 to 5. Scale is left out, as it was placed beside the figure above.
  for (int g = 0; g < 3; g++) {
    place(page, bodyLabels[12 + g].get(), 5, y);
    // The row under its title: its fields stand 2 above their labels, so the
    // labels 2 below the title's bottom.
    const int r = y + bodyLabels[12 + g]->getHeight() + 2;
    placeFieldRow(page, &bodyLabels[3 * g], &bodyFields[3 * g], 3, r);
    y = r + bodyFields[3 * g]->getHeight() + 5;
  }
  place(page, bodyLabels[18].get(), 5, y);
  place(page, bodyFields[FIELD_THRUST_FRAMES].get(), 5 + bodyLabels[18]->getWidth(), y - 2);
  placeFieldRow(page, &bodyLabels[19], &bodyFields[14], 3, y + bodyFields[FIELD_THRUST_FRAMES]->getHeight() + 5);
  selectedBody = 0;
}

void ModMaker::selectFighter(int fighter) {
  // A third or fourth fighter has no button: none is ticked, and the pages edit
  // fighter 0's definitions (editedFighter), which the extra fighters are built from.
  for (int f = 0; f < 2; f++) {
    // The pairs on the three pages are separate radio groups, so a click on one does not move the
    // others; each is set here. The null test covers pages that have not been built.
    gcn::RadioButton *pair[3] = {playerRadios[f].get(), playerMirrors[0][f].get(), playerMirrors[1][f].get()};
    for (gcn::RadioButton *radio : pair) {
      if (radio) radio->setSelected(f == fighter);
    }
  }
}

// The z shift between shown and stored values, nonzero just for fighter 1 in mods up to
// max_version. A stored z of 0.40 then shows as 0.45, and a typed 0.45 is stored as 0.40 again.
float ModMaker::zizOffset(int max_version) const {
  return editedFighter() == 1 && get_local_state()->mod_version <= max_version ? 0.05f : 0.0f;
}

void ModMaker::refreshBody(int part) {
  if (part < 0 || part >= NUM_BODIES) return;
  // The selection is recorded before the table and field tests, so it changes even when there is
  // nothing to show yet.
  selectedBody = part;
  get_local_state()->selected_body = part;
  WorldDef *def = get_world_def();
  BodyDef *table = def->bodies[editedFighter()];
  if (!table || !bodyFields[0]) return;
  BodyDef &d = table[part];
  for (gcn::Label *name : {bodyLabels[16].get(), bodyNameMirror.get()}) {
    if (name) name->setCaption(d.name ? d.name : "");
  }
  const double k = zizOffset(10);
  show_text(bodyFields[0].get(), "%.2f", static_cast<double>(d.pos[0]) - FRAME_X);
  show_text(bodyFields[1].get(), "%.2f", static_cast<double>(d.pos[1]));
  show_text(bodyFields[2].get(), "%.2f", static_cast<double>(d.pos[2]) + k);
  for (int i = 0; i < 3; i++) {
    show_text(bodyFields[3 + i].get(), "%.2f", static_cast<double>(d.rot[i]) * RAD_TO_DEG);
    show_text(bodyFields[6 + i].get(), "%.2f", static_cast<double>(d.force[i]));
    show_text(bodyFields[9 + i].get(), "%.2f", static_cast<double>(d.sides[i]));
  }
  show_text(bodyFields[12].get(), "%.4f", static_cast<double>(d.density));
  // A thrust without frames is no thrust: the definition itself loses it.
  if (d.thrust_frames < 1) {
    d.thrust_frames = 0;
    for (float &t : d.thrust) t = 0.0f;
  }
  show_text(bodyFields[FIELD_THRUST_FRAMES].get(), "%i", d.thrust_frames);
  for (int i = 0; i < 3; i++) show_text(bodyFields[14 + i].get(), "%.2f", static_cast<double>(d.thrust[i]));

  fillBodyFlags(d);
  // The score is read from fighter 0 whichever fighter is being edited.
  if (bodyScoreFields[0] && def->bodies[0]) show_text(bodyScoreFields[0].get(), "%i", def->bodies[0][part].point_hit);
}

// Changes the definition only; the wheel handler commits and refreshes afterwards. The part index
// is not tested here, since refreshBody stores none outside 0 to NUM_BODIES - 1.
void ModMaker::applyBodyField(int index, int integer, float real) {
  BodyDef *table = get_world_def()->bodies[editedFighter()];
  if (!table || index < 0 || index > 16) return;
  BodyDef &d = table[selectedBody];
  const double v = real;
  switch (index) {
    case 0: DefinitionWriter::set(&d, d.pos, 0, static_cast<float>(v + FRAME_X)); break;
    case 1: DefinitionWriter::set(&d, d.pos, 1, real); break;
    case 2: DefinitionWriter::set(&d, d.pos, 2, static_cast<float>(v - static_cast<double>(zizOffset(10)))); break;
    case 3:
    case 4:
    // The field holds degrees and the definition radians: 90 is stored as about 1.5708.
    case 5: DefinitionWriter::set(&d, d.rot, static_cast<size_t>(index - 3), static_cast<float>(v * DEG_TO_RAD)); break;
    case 6:
    case 7:
    case 8: d.force[index - 6] = real; break;
    case 9:
    case 10:
    case 11:
      // A scale of zero or less is dropped and the old side stays. Stepping 0.05 down by 0.10
      // gives -0.05, so the next refresh shows 0.05 again.
      if (real > 0.0f) DefinitionWriter::set(&d, d.sides, static_cast<size_t>(index - 9), real);
      break;
    case 12: d.density = real; break;
    case FIELD_THRUST_FRAMES: d.thrust_frames = integer; break;
    // The test at the top leaves just 14 to 16 for this case, which keeps the subscript within 0
    // to 2.
    default: d.thrust[index - 14] = real; break;
  }
}

// Both readings are stepped because the field's index decides later which one is used. The real
// moves by step times direction, the integer by direction alone: "12" with step 0.1 and direction
// -1 gives 11.9 and 11.
FieldValue modmaker::wheel_value(TextInputField *field, float step, int direction) {
  const std::string &text = field->getText();
  const float product = step * static_cast<float>(direction);
  FieldValue v;
  v.real = static_cast<float>(read_double(text) + static_cast<double>(product));
  v.integer = saturating_add(read_field_value(text.c_str()).integer, direction);
  return v;
}

bool ModMaker::wheelReading(gcn::MouseEvent &event, int direction, int *index, FieldValue *value) {
  auto *field = dynamic_cast<TextInputField *>(event.getSource());
  if (!field) return false;
  *index = atoi(field->getActionEventId().c_str());
  // An empty field would read as 0 and the step would count from there, so its text is put back
  // before it is read.
  restoreIfEmpty(field);
  *value = wheel_value(field, wheelStep, direction);
  return true;
}

void ModMaker::wheelBodyField(gcn::MouseEvent &event, int direction) {
  int index = 0;
  FieldValue v{};
  if (!wheelReading(event, direction, &index, &v)) return;
  // Apply, commit, refresh: the refresh comes last so that a rejected or converted value is
  // replaced by the stored one.
  applyBodyField(index, v.integer, v.real);
  commitModMaker();
  refreshBody(selectedBody);
}

void ModMaker::wheelBodyAdvField(gcn::MouseEvent &event, int direction) {
  int index = 0;
  FieldValue v{};
  if (!wheelReading(event, direction, &index, &v)) return;
  applyBodyAdvField(index, v.integer, v.real);
  commitModMaker();
  if (index > 3) toggle_hand_shape(editedFighter(), selectedBody);
  refreshBody(selectedBody);
}
