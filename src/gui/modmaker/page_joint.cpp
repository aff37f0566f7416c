// The Joint page: 20 radio buttons in a front view of the fighter pick a joint,
// the "You"/"Ziz" pair (the Body page's choice) picks the fighter, and 17 "Joint
// Mod" fields show and take the joint's position, axis, range, motor, radius,
// dismemberment threshold and trigger colour and sound; the trigger's switch,
// group, mask and action sit under them.
#include <cstdio>
#include <cstdlib>

#include "gui/modmaker/modmaker.h"
#include "sim/world_writes.h"
#include "gui/modmaker/page_widgets.h"
#include "sim/game_state.h"

using namespace modmaker;

namespace {

// Lays out the joint figure, the value fields and the trigger controls, shows the selected joint
// in them and writes changes back to the edited fighter's definition. Wheel turns and trigger
// clicks take the same path: change the definition, commit, then show the joint again from what is
// stored. The selected joint is the shared state that ties these steps together; it is set when a
// joint is shown and read when a value is applied. Trigger display and clicks are left to the
// helpers shared with the Body II page, told apart by "Joint" in the action names.
constexpr int JOINT_FIGURE[20][2] = {
    {46, 18}, {46, 40}, {46, 60}, {46, 80},  {66, 40},  {86, 40}, {86, 70},   {26, 40},   {6, 40},    {6, 70},
    {86, 100}, {6, 100}, {56, 100}, {36, 100}, {61, 120}, {31, 120}, {61, 150}, {31, 150}, {61, 180}, {31, 180},
};
// Index of each label in jointLabels. L_XYZ, L_XYZ2 and L_COLOUR are the starts of runs of 3, 3
// and 4 labels, which is why the next name after each is set by an offset: L_XYZ2 is 8, L_VELOCITY
// 11 and L_SOUND 22.
enum JointLabel {
  L_POSITION = 0, L_AXIS, L_RANGE, L_HIGH, L_LOW, L_XYZ, L_XYZ2 = L_XYZ + 3, L_VELOCITY = L_XYZ2 + 3, L_RADIUS,
  L_STRENGTH, L_THRESHOLD, L_GROUP, L_COLLIDE, L_ACTION, L_COLOUR, L_SOUND = L_COLOUR + 4, L_COUNT
};
// The captions must stay in the order of the enum, since each label takes its text by index.
constexpr const char *LABELS[L_COUNT] = {"Position", "Axis", "Range", "High:", "Low:", "X:", "Y:", "Z:", "X:", "Y:",
                                         "Z:", "Velocity", "Radius", "Strength", "Damage Threshold", "Group:",
                                         "Collide with:", "Trigger Action:", "R:", "G:", "B:", "A:",
                                         "Trigger Sound(0 for none):"};
// Fields 12 to 15 are the colour's four channels and field 16 is the sound; these five show whole
// numbers.
constexpr int COLOUR_FIELD = 12;
constexpr int SOUND_FIELD = 16;

}  // namespace

// Radio buttons of the joint figures: no caption, 10 pixels narrower than natural.
static std::unique_ptr<gcn::RadioButton> joint_radio(gcn::ActionListener *editor, const char *group,
                                                     const char *action, int joint) {
  auto radio = make_radio(editor, "", group, action, num_text(joint));
  radio->setWidth(radio->getWidth() - 10);
  return radio;
}

// The group and action are parameters so that a second figure can form a radio group of its own.
// The caller's array owns the 20 radios; the page and the placed list keep plain pointers to them.
void modmaker::add_joint_figure(gcn::Container &page, std::unique_ptr<gcn::RadioButton> *radios,
                                gcn::ActionListener *editor, const char *group, const char *action,
                                std::vector<gcn::Widget *> *placed) {
  for (int j = 0; j < 20; j++) {
    radios[j] = joint_radio(editor, group, action, j);
    page.add(radios[j].get(), JOINT_FIGURE[j][0], JOINT_FIGURE[j][1]);
    placed->push_back(radios[j].get());
  }
}

void ModMaker::buildJointPage() {
  gcn::Container &page = pages[PAGE_JOINT];
  const int area = tabbedAreas[AREA_FIGHTER].getWidth();
  add_joint_figure(page, jointRadios, this, "Joint Mod", "Joint", &placedWidgets);
  for (int i = 0; i < L_COUNT; i++) jointLabels[i] = std::make_unique<gcn::Label>(LABELS[i]);
  for (int f = 0; f < 17; f++) {
    // The default width suits the position and axis fields. The two range fields are 10 narrower
    // because both share a row with their title, and the later tests replace the width for fields
    // 8 and up.
    int width = area / 3 - 20;
    if (f == 6 || f == 7) width = area / 3 - 30;
    if (f >= 8 && f <= 11) width = 120;
    if (f >= COLOUR_FIELD) width = 32;
    jointFields[f] = make_field(this, "Joint Mod", num_text(f), f < COLOUR_FIELD ? "0.00" : "0", width);
  }

  // Right column: name, fighter pair, then the four single values.
  jointNameLabel = std::make_unique<gcn::Label>("");
  jointNameLabel->setWidth(NAME_WIDTH);
  place(page, jointNameLabel.get(), NAME_X, NAME_Y);
  for (int f = 0; f < 2; f++) {
    playerMirrors[1][f] = make_radio(this, f == 0 ? "You" : "Ziz", "Player.Joint", "Player", num_text(f));
    place(page, playerMirrors[1][f].get(), PLAYER_X[f], SELECTOR_Y);
  }
  playerMirrors[1][0]->setSelected(true);
  int y = SELECTOR_Y + playerMirrors[1][0]->getHeight() + 5;
  for (int k = 0; k < 4; k++) {
    // Label L_VELOCITY + k goes with field 8 + k, so velocity, radius, strength and threshold must
    // keep one order in the enum, in showJoint and in applyJointParam.
    place(page, jointLabels[L_VELOCITY + k].get(), NAME_X, y);
    y += jointLabels[L_VELOCITY + k]->getHeight();
    place(page, jointFields[8 + k].get(), NAME_X, y);
    y += jointFields[8 + k]->getHeight() + 5;
  }

  // Left column: position, axis, range.
  const int field_height = jointFields[0]->getHeight();
  y = 200;
  for (int g = 0; g < 2; g++) {
    place(page, jointLabels[L_POSITION + g].get(), 5, y);
    // The row under its title: its fields stand 2 above their labels, so the
    // labels 2 below the title's bottom.
    const int r = y + jointLabels[L_POSITION + g]->getHeight() + 2;
    // Position uses fields 0 to 2 and axis fields 3 to 5, each under its own run of X, Y, Z
    // labels.
    placeFieldRow(page, &jointLabels[g == 0 ? L_XYZ : L_XYZ2], &jointFields[3 * g], 3, r);
    y = r + field_height + 5;
  }
  place(page, jointLabels[L_RANGE].get(), 5, y);
  // x runs along the row, moved on by each label's and field's real width, so a wider font pushes
  // the later items right without an overlap.
  int x = 5 + jointLabels[L_RANGE]->getWidth() + 5;
  place(page, jointLabels[L_HIGH].get(), x, y);
  x += jointLabels[L_HIGH]->getWidth();
  place(page, jointFields[6].get(), x, y - 2);
  x += jointFields[6]->getWidth() + 10;
  place(page, jointLabels[L_LOW].get(), x, y);
  x += jointLabels[L_LOW]->getWidth();
  place(page, jointFields[7].get(), x, y - 2);
  y += field_height + 5;

  // The trigger.
  jointTriggerBox = make_box(this, "Enable Trigger System", "Enable Joint Trigger", "", BoxLook::TRIGGER);
  place(page, jointTriggerBox.get(), 5, y);
  const int group_y = y + jointTriggerBox->getHeight();
  const int mask_y = group_y + jointLabels[L_GROUP]->getHeight() + 7;
  const int action_label_y = mask_y + jointLabels[L_COLLIDE]->getHeight() + 7;
  place(page, jointLabels[L_GROUP].get(), 5, group_y);
  place(page, jointLabels[L_COLLIDE].get(), 5, mask_y);
  place(page, jointLabels[L_ACTION].get(), 5, action_label_y);
  // These names differ from the Body II page's "Id %i" and "Body Mask", so a click here matches
  // nothing when trigger_click is given the body controls. jointTriggerAction has to pass the same
  // patterns.
  placeTriggerGroups(page, area - 12, group_y, mask_y, "Joint Id %i", "Joint Trigger Id", "Joint Mask",
                     BoxLook::TRIGGER, jointGroupRadios, jointMaskBoxes);
  const int action_y = action_label_y + jointLabels[L_ACTION]->getHeight();
  placeTriggerActions(page, action_y, "Joint Act %i", "Joint Trigger Act", BoxLook::TRIGGER, jointActionRadios);
  const int colour_y = action_y + jointActionRadios[0]->getHeight() + 2;
  placeFieldRow(page, &jointLabels[L_COLOUR], &jointFields[COLOUR_FIELD], 4, colour_y, -2, 62);
  const int sound_y = colour_y + field_height + 5;
  place(page, jointLabels[L_SOUND].get(), 5, sound_y);
  place(page, jointFields[SOUND_FIELD].get(), 5 + jointLabels[L_SOUND]->getWidth() + 5, sound_y - 2);
  selectedJoint = 0;
}

// Shows a joint and makes it the selected one. A number out of range is ignored and the earlier
// selection stays.
void ModMaker::showJoint(int joint) {
  if (joint < 0 || joint >= NUM_JOINTS) return;
  selectedJoint = joint;
  get_local_state()->selected_joint = joint;
  WorldDef *def = get_world_def();
  JointDef *table = def->joints[editedFighter()];
  // Covers a fighter without joints and a page that is not built; the selection above has been
  // stored by then.
  if (!table || !jointFields[0]) return;
  JointDef &d = table[joint];
  // Both joint figures show the joint on view, however it was chosen.
  jointRadios[joint]->setSelected(true);
  // Selecting a radio clears the others of its group, so setting one per figure is enough. The
  // score figure may not have been built, hence the test.
  if (scoreJointRadios[joint]) scoreJointRadios[joint]->setSelected(true);
  jointNameLabel->setCaption(d.name ? d.name : "");
  const double k = zizOffset(10);
  // The inverse of cases 0 to 2 in applyJointParam: a stored x equal to FRAME_X reads 0.00, and
  // typing 0 stores FRAME_X again.
  show_text(jointFields[0].get(), "%.2f", static_cast<double>(d.pos[0]) - FRAME_X);
  show_text(jointFields[1].get(), "%.2f", static_cast<double>(d.pos[1]));
  show_text(jointFields[2].get(), "%.2f", static_cast<double>(d.pos[2]) + k);
  for (int i = 0; i < 3; i++) show_text(jointFields[3 + i].get(), "%.2f", static_cast<double>(d.axis[i]));
  // Listed in the order of fields 6 to 9.
  const float reals[4] = {d.range_high, d.range_low, d.velocity, d.radius};
  for (int i = 0; i < 4; i++) show_text(jointFields[6 + i].get(), "%.2f", static_cast<double>(reals[i]));
  show_text(jointFields[10].get(), "%.2f", static_cast<double>(d.strength));
  show_text(jointFields[11].get(), "%i", d.dm_threshold);
  for (int i = 0; i < 4; i++)
    show_text(jointFields[COLOUR_FIELD + i].get(), "%i", colour_byte(d.trigger.trig_color[i]));
  show_text(jointFields[SOUND_FIELD].get(), "%i", d.trigger.trig_sound);
  show_trigger({jointTriggerBox.get(), jointGroupRadios, jointMaskBoxes, jointActionRadios, "Joint Id %i",
                "Joint Mask", "Joint Act %i"},
               d.trigger);
  // The score pages write both fighters alike and show fighter 0's values.
  if (def->joints[0]) {
    show_text(jointScoreFields[0].get(), "%i", def->joints[0][joint].point_hit);
    show_text(jointScoreFields[2].get(), "%i", def->joints[0][joint].point_dm);
  }
}

// Writes one value into the selected joint's definition and nothing more; the commit and the new
// display are the caller's part. Each index uses either the integer or the real reading, never
// both.
void ModMaker::applyJointParam(int index, int integer, float real) {
  JointDef *table = get_world_def()->joints[editedFighter()];
  if (!table) return;
  JointDef &d = table[selectedJoint];
  TriggerDef &t = d.trigger;
  const double v = real;
  switch (index) {
    case 0: DefinitionWriter::set(&d, d.pos, 0, static_cast<float>(v + FRAME_X)); break;
    case 1: DefinitionWriter::set(&d, d.pos, 1, real); break;
    case 2: DefinitionWriter::set(&d, d.pos, 2, static_cast<float>(v - static_cast<double>(zizOffset(10)))); break;
    case 3:
    case 4:
    case 5: d.axis[index - 3] = real; break;
    case 6: d.range_high = real; break;
    case 7: d.range_low = real; break;
    case 8: d.velocity = real; break;
    case 9:
      // A radius of zero or less is ignored, so the field goes back to the stored radius when the
      // joint is next shown.
      if (real > 0.0f) DefinitionWriter::set(&d, d.radius, real);
      break;
    case 10: d.strength = real; break;
    case 11: d.dm_threshold = integer; break;
    case 12:
    case 13:
    case 14:
    // Field 12 is channel 0 and field 15 channel 3; a typed 51 is stored as 0.2.
    case 15: t.trig_color[index - COLOUR_FIELD] = static_cast<float>(integer) / 255.0f; break;
    case SOUND_FIELD:
      // As unsigned, a negative number is far above 7, so this one test admits 0 to 7 only. Other
      // input leaves the stored sound alone.
      if (static_cast<unsigned>(integer) <= 7u) {
        t.trig_sound = static_cast<int8_t>(integer);
      } else {
        jointFields[SOUND_FIELD]->setText(savedFieldText);
      }
      break;
    default: break;
  }
  // Kept in step with the colour after each change, whichever field it came from.
  t.colour_set = colour_set(t);
}

void ModMaker::jointFieldWheel(gcn::MouseEvent &event, int direction) {
  int index = 0;
  FieldValue v{};
  // Sources that are not text fields stop here, before any commit.
  if (!wheelReading(event, direction, &index, &v)) return;
  applyJointParam(index, v.integer, v.real);
  commitModMaker();
  showJoint(selectedJoint);
}

// Returns true when the click belonged to this trigger, even if it changed nothing, and false to
// let the caller try elsewhere.
bool ModMaker::jointTriggerAction(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  JointDef *table = get_world_def()->joints[editedFighter()];
  if (!table || !jointTriggerBox) return false;
  TriggerDef &t = table[selectedJoint].trigger;
  if (id == "Enable Joint Trigger") {
    const bool on = jointTriggerBox->isSelected();
    // A trigger just switched on starts in group 1, which show_trigger needs to find in order to
    // keep the box ticked; an id of 0 is the off state.
    t.trig_id = on ? 1 : 0;
    t.trig_mask = 0;
    t.trig_action = 0;
  } else {
    const int r = trigger_click({jointTriggerBox.get(), jointGroupRadios, jointMaskBoxes, jointActionRadios,
                                 "Joint Id %i", "Joint Mask", "Joint Act %i"},
                                id, &t);
    // Both early results leave without a commit: -1 becomes false, as the id is not ours, and 0
    // becomes true, as the click fell on a trigger that is off.
    if (r <= 0) return r == 0;
  }
  commitModMaker();
  showJoint(selectedJoint);
  return true;
}
