// The "Adv " page. Its upper half edits the shown environment object's bounce,
// friction, thrust, constant force and behaviour flags (fields 0..8, the "Flag"
// boxes); its lower half, "Gamerules", the fighters' engage position and rotation
// and the dismember, fracture and point thresholds (fields 9..17), which take
// effect through applyRulesPage inside every commit, and the upgrade of a mod
// written in an older format. The object number and the field protocol are shared
// with the Objects page (page_objects.cpp).
#include <guichan/actionevent.hpp>
#include <guichan/mouseevent.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "gui/modmaker/modmaker.h"
#include "sim/world_writes.h"
#include "gui/modmaker/page_widgets.h"
#include "sim/game_state.h"
#include "sim/placement.h"

using namespace modmaker;

namespace {

constexpr int VALUE_FIELD_X = 120;
constexpr int VALUE_FIELD_WIDTH = 125;
constexpr int VECTOR_FIELD_WIDTH = 53;
constexpr int FLAG_X[3] = {5, 95, 165};
constexpr int FLAG_BITS[3] = {6, 8, 16};  // weapon (two bits), static, no grip
constexpr int RULE_AXIS_X[3] = {5, 88, 171};
constexpr int THRESHOLD_FIELD_X = 150;
constexpr int THRESHOLD_FIELD_WIDTH = 90;
constexpr int FIRST_RULE_FIELD = 9;
constexpr int ADV_FIELDS = 18;
constexpr int UPGRADED_MOD_VERSION = 12;
// What an upgrade lifts the second fighter by, as the older placement left it.
constexpr float UPGRADE_LIFT = 0.05f;
const gcn::Color UPGRADE_COLOUR(170, 170, 170, 170);

}  // namespace

void ModMaker::buildAdvancedPage() {
  gcn::Container &page = pages[PAGE_ADVANCED];
  auto caption = [&](const char *text, int x, int y) { return x + addCaption(page, text, x, y)->getWidth(); };
  for (int k = 0; k < ADV_FIELDS; k++) {
    int width = VECTOR_FIELD_WIDTH;
    if (k <= 2) width = VALUE_FIELD_WIDTH;
    if (k >= 15) width = THRESHOLD_FIELD_WIDTH;
    advancedFields[k] = make_field(this, "Advance Text", num_text(k), "", width);
  }
  const int line = advancedFields[0]->getHeight() + 2;

  int y = 2;
  placeObjectNumber(page, 1);

  const char *values[] = {"Bounce:", "Friction:", "Thrust Frames:"};
  for (int k = 0; k < 3; k++) {
    y += line;
    caption(values[k], 5, y);
    place(page, advancedFields[k].get(), VALUE_FIELD_X, y - 2);
  }
  const char *axes[] = {"X:", "Y:", "Z:"};
  placeTitledXyz(page, "Thrust", &advancedFields[3], line, &y);
  placeTitledXyz(page, "Force", &advancedFields[6], line, &y);

  y += line;
  const char *flags[] = {"Weapon", "Static", "No Grip"};
  for (int i = 0; i < 3; i++) {
    flagBoxes[i] = make_box(this, flags[i], "Flag", num_text(i), BoxLook::DARK);
    place(page, flagBoxes[i].get(), FLAG_X[i], y);
  }

  // The rule half.
  y += line + 8;
  caption("Gamerules", 5, y);
  y += line;
  caption("Player Position", 5, y);
  positionRadios[0] = make_radio(this, "You", "Adv Rule 0", "Adv Rule", "0", BoxLook::DARK);
  positionRadios[1] = make_radio(this, "Ziz", "Adv Rule 0", "Adv Rule", "1", BoxLook::DARK);
  positionRadios[0]->setSelected(true);
  place(page, positionRadios[0].get(), 115, y);
  place(page, positionRadios[1].get(), positionRadios[0]->getWidth() + 125, y);
  auto rule_row = [&](int first) {
    y += line;
    for (int i = 0; i < 3; i++) {
      const int at = caption(axes[i], RULE_AXIS_X[i], y);
      place(page, advancedFields[first + i].get(), at, y - 2);
    }
  };
  rule_row(FIRST_RULE_FIELD);
  y += line;
  caption("Player Rotation", 5, y);
  rule_row(12);
  y += line + 4;
  caption("Threshold Settings", 5, y);
  const char *thresholds[] = {"Dismember:", "Fracture:", "Damage to Score:"};
  for (int i = 0; i < 3; i++) {
    y += line;
    caption(thresholds[i], 5, y);
    place(page, advancedFields[15 + i].get(), THRESHOLD_FIELD_X, y - 2);
  }
  y += line + 4;
  upgradeModButton = make_button(this, "Upgrade Mod", "Upgrade Mod", "");
  upgradeModButton->setBaseColor(UPGRADE_COLOUR);
  place(page, upgradeModButton.get(), 5, y);
}

void ModMaker::applyAdvancedParam(int k, int i, float v) {
  EnvObjectDef &o = get_world_def()->objects[selectedObject];
  switch (k) {
    case 0: DefinitionWriter::set(&o, o.bounce, v); break;
    case 1: o.friction = v; break;
    case 2: o.thrust_frames = std::max(i, 0); break;
    case 3:
    case 4:
    case 5: o.thrust[k - 3] = v; break;
    case 6:
    case 7:
    case 8: DefinitionWriter::set(&o, o.force, static_cast<size_t>(k - 6), v); break;
    default: break;
  }
}

void ModMaker::advancedFieldFocusGained(const gcn::Event &event) { objectFieldFocusGained(event); }
void ModMaker::advancedFieldFocusLost(const gcn::Event &event) { objectFieldDone(event, false); }
void ModMaker::advancedFieldEnter(gcn::KeyEvent &event) { objectFieldDone(event, true); }

void ModMaker::advancedFieldWheel(gcn::MouseEvent &event, int d) { objectFieldWheel(event, d); }

void ModMaker::advancedAction(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  WorldDef *def = get_world_def();
  if (id == "Flag") {
    // Whole flags from the three boxes: other bits a mod brought in go.
    int flag = 0;
    for (int i = 0; i < 3; i++) {
      if (flagBoxes[i]->isSelected()) flag += FLAG_BITS[i];
    }
    EnvObjectDef &o = def->objects[selectedObject];
    DefinitionWriter::set(&o, o.flag, flag);
    commitModMaker();
    showEnvObject(selectedObject);
  } else if (id == "Adv Rule") {
    // Only shows the chosen fighter's start pose; the next commit takes it.
    const int f = atoi(event.getSource()->getId().c_str()) == 1 ? 1 : 0;
    const RuleSet *r = get_local_rules();
    for (int i = 0; i < 3; i++) {
      show_text(advancedFields[FIRST_RULE_FIELD + i].get(), "%.2f", r->engageplayerpos[f][i]);
      show_text(advancedFields[12 + i].get(), "%i", r->engageplayerrot[f][i]);
    }
  } else if (id == "Upgrade Mod") {
    if (def->bodies[1]) {
      for (BodyDef *b = def->bodies[1]; b < def->bodies[1] + NUM_BODIES; b++)
        DefinitionWriter::set(b, b->pos, 2, b->pos[2] + UPGRADE_LIFT);
    }
    if (def->joints[1]) {
      for (JointDef *j = def->joints[1]; j < def->joints[1] + NUM_JOINTS; j++)
        DefinitionWriter::set(j, j->pos, 2, j->pos[2] + UPGRADE_LIFT);
    }
    set_mod_version(UPGRADED_MOD_VERSION);
    commitModMaker();
    upgradeModButton->setVisible(get_local_state()->mod_version < UPGRADED_MOD_VERSION);
  }
}
