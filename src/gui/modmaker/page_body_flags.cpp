// The Body II page: the shown body part's flags, its trigger (group, collision
// mask, action, colour, sound) and, for the hands, the gripping size. It edits the
// Body page's selection: the figure, fighter pair and part name are shown here too.
#include <cstdio>
#include <cstdlib>

#include "gui/modmaker/modmaker.h"
#include "gui/modmaker/page_widgets.h"
#include "sim/game_state.h"

using namespace modmaker;

namespace {

// Builds the second body page, shows the selected part's flags and trigger in its boxes, radios
// and fields, and turns clicks and values back into definition changes. The trigger helpers for
// showing, clicking and placing work on a bundle of controls, so the Joint page uses them as well.
// A click is matched by its action name, written to the definition, committed, and followed by a
// refresh of both body pages; a click on a trigger that is switched off is undone without a
// commit. The page must be built after the Body page, whose name label it copies.
constexpr const char *FLAG_CAPTIONS[5] = {"Shield", "Weapon", "Static", "No Grip", "No DQ"};
// The bit each box shows, and what a ticked box adds: a weapon is always a shield.
constexpr int FLAG_SHOWN[5] = {2, 4, 8, 16, 32};
constexpr int FLAG_ADDED[5] = {2, 6, 8, 16, 32};
constexpr int FLAGS_X = 120;
constexpr int FLAGS_Y = 50;
constexpr int TRIGGER_Y = 210;
constexpr int COLOUR_FIELD_WIDTH = 32;
// Fields 0 to 3 hold the colour, 4 to 6 the grip size and 7 the sound.
constexpr int SOUND_FIELD = 7;
constexpr int HANDS[2] = {11, 12};

}  // namespace

// Whether a trigger is on is not stored apart: it counts as on when its trig_id equals one of the
// four groups. An id outside them shows the trigger as off, with its radios and masks cleared,
// though the definition keeps its values.
void modmaker::show_trigger(const TriggerControls &c, const TriggerDef &t) {
  c.box->setSelected(false);
  for (int g = 0; g < 4; g++) {
    if (t.trig_id == TRIGGER_GROUPS[g]) {
      c.box->setSelected(true);
      c.groups[g]->setSelected(true);
      break;
    }
  }
  for (int m = 0; m < 4; m++) c.masks[m]->setSelected((t.trig_mask & TRIGGER_GROUPS[m]) != 0);
  if (c.box->isSelected()) {
    // A hand-written action past the four radios selects none of them.
    for (int a = 0; a < 4; a++) c.actions[a]->setSelected(a == t.trig_action);
  } else {
    for (int i = 0; i < 4; i++) {
      c.groups[i]->setSelected(false);
      c.masks[i]->setSelected(false);
      c.actions[i]->setSelected(false);
    }
  }
}

// Returns -1 when the id belongs to none of these controls, 0 when the trigger is off and nothing
// was written, and 1 when the definition changed and the caller has to commit it.
int modmaker::trigger_click(const TriggerControls &c, const std::string &id, TriggerDef *t) {
  int group = -1;
  int action = -1;
  char name[32];
  for (int i = 0; i < 4; i++) {
    // The control's number is found by rebuilding the names: with the pattern "Id %i", the id "Id
    // 2" matches at i = 2. The patterns must therefore equal those the controls were built with.
    snprintf(name, sizeof name, c.group_action, i);
    if (id == name && group < 0) group = i;
    snprintf(name, sizeof name, c.act_action, i);
    if (id == name && action < 0) action = i;
  }
  const bool mask = id == c.mask_action;
  if (group < 0 && action < 0 && !mask) return -1;
  // The clicked control has already changed its own look by now, so with the trigger off all
  // twelve are cleared to match the definition.
  if (!c.box->isSelected()) {
    for (int i = 0; i < 4; i++) {
      c.groups[i]->setSelected(false);
      c.masks[i]->setSelected(false);
      c.actions[i]->setSelected(false);
    }
    return 0;
  }
  if (group >= 0) {
    t->trig_id = TRIGGER_GROUPS[group];
  } else if (mask) {
    // The mask boxes share one action name, so the click does not tell which box changed; the mask
    // is put together anew from all four.
    t->trig_mask = 0;
    for (int m = 0; m < 4; m++) {
      if (c.masks[m]->isSelected()) t->trig_mask |= TRIGGER_GROUPS[m];
    }
  } else {
    t->trig_action = action;
  }
  return 1;
}

void ModMaker::buildBodyFlagsPage() {
  gcn::Container &page = pages[PAGE_BODY_FLAGS];
  const int area_width = tabbedAreas[AREA_OBJECTS].getWidth();
  add_body_figure(page, bodyButtons[1], this, "Body", &placedWidgets);
  for (int f = 0; f < 2; f++) {
    // The pair has its own radio group but the same "Player" action as the Body page's pair. A
    // click on either names the same action, and selectFighter keeps the pairs alike.
    playerMirrors[0][f] = make_radio(this, f == 0 ? "You" : "Ziz", "Player.BodyII", "Player", num_text(f));
    place(page, playerMirrors[0][f].get(), PLAYER_X[f], SELECTOR_Y);
  }
  playerMirrors[0][0]->setSelected(true);
  // Reads the label made by buildBodyPage, which must have run before.
  bodyNameMirror = std::make_unique<gcn::Label>(bodyLabels[16]->getCaption());
  bodyNameMirror->setWidth(NAME_WIDTH);
  place(page, bodyNameMirror.get(), NAME_X, NAME_Y);

  int y = FLAGS_Y;
  for (int i = 0; i < 5; i++) {
    bodyFlagBoxes[i] = make_box(this, FLAG_CAPTIONS[i], "Body Flag", num_text(i), BoxLook::DARK);
    place(page, bodyFlagBoxes[i].get(), FLAGS_X, y);
    y += bodyFlagBoxes[i]->getHeight();
  }

  bodyTriggerBox = make_box(this, "Enable Trigger System", "Enable Body Trigger", "", BoxLook::TRIGGER);
  place(page, bodyTriggerBox.get(), 5, TRIGGER_Y);
  const char *captions[4] = {"Group:", "Collide with:", "Trigger Action:", "Trigger Sound(0 for none):"};
  for (int i = 0; i < 4; i++) triggerLabels[i] = std::make_unique<gcn::Label>(captions[i]);
  const int group_y = TRIGGER_Y + bodyTriggerBox->getHeight();
  const int mask_y = group_y + triggerLabels[0]->getHeight() + 7;
  const int action_label_y = mask_y + triggerLabels[1]->getHeight() + 7;
  place(page, triggerLabels[0].get(), 5, group_y);
  place(page, triggerLabels[1].get(), 5, mask_y);
  place(page, triggerLabels[2].get(), 5, action_label_y);

  placeTriggerGroups(page, area_width - 12, group_y, mask_y, "Id %i", "Body Trigger Id", "Body Mask",
                     BoxLook::TRIGGER, bodyGroupRadios, bodyMaskBoxes);
  const int action_y = action_label_y + triggerLabels[2]->getHeight();
  placeTriggerActions(page, action_y, "Act %i", "Body Trigger Act", BoxLook::TRIGGER, bodyActionRadios);

  const char *colours[4] = {"R:", "G:", "B:", "A:"};
  for (int i = 0; i < 4; i++) colourLabels[i] = std::make_unique<gcn::Label>(colours[i]);
  const int colour_y = action_y + colourLabels[0]->getHeight() + 7;
  const int grip_width = tabbedAreas[AREA_FIGHTER].getWidth() / 3 - 20;
  for (int i = 0; i < 8; i++) {
    // The grip sizes are reals and get the wider fields; the colours and the sound are whole
    // numbers in narrow ones.
    const bool grip = i >= 4 && i <= 6;
    bodyAdvFields[i] = make_field(this, "Badv Mod", num_text(i), grip ? "0.00" : "0",
                                  grip ? grip_width : COLOUR_FIELD_WIDTH, !grip);
  }
  for (int i = 0; i < 4; i++) {
    // The columns start 62 apart, at x = 5, 67, 129 and 191.
    place(page, colourLabels[i].get(), 5 + 62 * i, colour_y);
    // Each field directly right of its own label ("G:" is wider than "R:").
    place(page, bodyAdvFields[i].get(), colourLabels[i]->getWidth() + 5 + 62 * i, colour_y - 1);
  }
  const int field_height = bodyAdvFields[0]->getHeight();
  const int sound_y = colour_y + field_height + 5;
  place(page, triggerLabels[3].get(), 5, sound_y);
  place(page, bodyAdvFields[SOUND_FIELD].get(), 5 + triggerLabels[3]->getWidth() + 10, sound_y - 1);

  const char *grip[4] = {"Grip Size", "X:", "Y:", "Z:"};
  for (int i = 0; i < 4; i++) gripLabels[i] = std::make_unique<gcn::Label>(grip[i]);
  const int grip_y = sound_y + field_height + 5;
  place(page, gripLabels[0].get(), 5, grip_y);
  const int row = grip_y + gripLabels[0]->getHeight() + 5;
  int x = 5;
  for (int i = 0; i < 3; i++) {
    place(page, gripLabels[1 + i].get(), x, row);
    x += gripLabels[1 + i]->getWidth();
    place(page, bodyAdvFields[4 + i].get(), x, row - 2);
    x += bodyAdvFields[4 + i]->getWidth();
  }
}

// Fills the caller's arrays with four group radios and four mask boxes, each box straight below
// its radio. The radios get numbered action names, the boxes one common name, which is what
// trigger_click expects.
void ModMaker::placeTriggerGroups(gcn::Container &page, int right, int group_y, int mask_y,
                                  const char *group_action, const char *group, const char *mask_action, BoxLook look,
                                  std::unique_ptr<gcn::RadioButton> *groups, std::unique_ptr<gcn::CheckBox> *masks) {
  int x[4];
  for (int g = 0; g < 4; g++) {
    const std::string caption = num_text(TRIGGER_GROUPS[g]);
    char action[24];
    snprintf(action, sizeof action, group_action, g);
    groups[g] = make_radio(this, caption, group, action, "", look);
    masks[g] = make_box(this, caption, mask_action, "", look);
  }
  // "1" leftmost.
  for (int g = 3; g >= 0; g--) {
    // Laid out from the right edge inwards, so the widths must be known first. With right = 200
    // and radios 30 wide, x becomes 170, 138, 106 and 74 for g = 3 down to 0.
    x[g] = right - groups[g]->getWidth();
    right = x[g] - 2;
  }
  for (int g = 0; g < 4; g++) {
    place(page, groups[g].get(), x[g], group_y);
    place(page, masks[g].get(), x[g], mask_y);
  }
}

void ModMaker::placeTriggerActions(gcn::Container &page, int y, const char *act_action, const char *group,
                                   BoxLook look, std::unique_ptr<gcn::RadioButton> *actions) {
  const char *captions[4] = {"None", "You", "Ziz", "Draw"};
  int x = 5;
  for (int a = 0; a < 4; a++) {
    char action[24];
    // The number in the name is the value trigger_click stores as trig_action, so the order of the
    // captions fixes their meaning.
    snprintf(action, sizeof action, act_action, a);
    actions[a] = make_radio(this, captions[a], group, action, num_text(a), look);
    place(page, actions[a].get(), x, y);
    x += actions[a]->getWidth() + 4;
  }
}

void ModMaker::fillBodyFlags(BodyDef &d) {
  // refreshBody calls this at its end, also when the Body II page has not been built.
  if (!bodyTriggerBox) return;
  for (int i = 0; i < 5; i++) bodyFlagBoxes[i]->setSelected((d.flag & FLAG_SHOWN[i]) != 0);
  show_trigger({bodyTriggerBox.get(), bodyGroupRadios, bodyMaskBoxes, bodyActionRadios, "Id %i", "Body Mask", "Act %i"},
               d.trigger);
  for (int i = 0; i < 4; i++) show_text(bodyAdvFields[i].get(), "%i", colour_byte(d.trigger.trig_color[i]));
  show_text(bodyAdvFields[SOUND_FIELD].get(), "%i", d.trigger.trig_sound);
  // Tests the selection, not d, so refreshBody has to store the new part before it calls here.
  const bool hand = selectedBody == HANDS[0] || selectedBody == HANDS[1];
  for (auto &label : gripLabels) label->setVisible(hand);
  for (int i = 0; i < 3; i++) {
    bodyAdvFields[4 + i]->setVisible(hand);
    show_text(bodyAdvFields[4 + i].get(), "%.2f", static_cast<double>(d.alt_sides[i]));
  }
}

void ModMaker::applyBodyAdvField(int index, int integer, float real) {
  BodyDef *table = get_world_def()->bodies[editedFighter()];
  if (!table) return;
  BodyDef &d = table[selectedBody];
  TriggerDef &t = d.trigger;
  if (index >= 0 && index <= 3) {
    // Bytes become fractions: 255 is stored as 1.0 and 51 as 0.2.
    t.trig_color[index] = static_cast<float>(integer) / 255.0f;
  } else if (index >= 4 && index <= 6) {
    if (real > 0.0f) {
      d.alt_sides[index - 4] = real;
    } else if (bodyAdvFields[index]) {
      bodyAdvFields[index]->setText(savedFieldText);
    }
  } else if (index == SOUND_FIELD) {
    // The cast folds both bounds into one test: -1 becomes a huge unsigned number and fails, as 8
    // does, so 0 to 7 pass and fit int8_t.
    if (static_cast<unsigned>(integer) <= 7u) {
      t.trig_sound = static_cast<int8_t>(integer);
    } else if (bodyAdvFields[index]) {
      bodyAdvFields[index]->setText(savedFieldText);
    }
  }
  // Derived from the trigger, so it is worked out again after each change made here.
  t.colour_set = colour_set(t);
}

// Returns true when the action was dealt with here, so that the caller can tell it from an id of
// another page.
bool ModMaker::bodyFlagsAction(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  BodyDef *table = get_world_def()->bodies[editedFighter()];
  if (!table || !bodyTriggerBox) return false;
  BodyDef &d = table[selectedBody];
  if (id == "Body Flag") {
    d.flag = 0;
    for (int i = 0; i < 5; i++) {
      // Weapon adds 6, which is 4 + 2. Ticking it alone makes the flag 6, and the refresh below
      // then shows Shield ticked too; Shield cannot be unticked while Weapon stays ticked.
      if (bodyFlagBoxes[i]->isSelected()) d.flag |= FLAG_ADDED[i];
    }
  } else if (id == "Enable Body Trigger") {
    // Switching on starts from group 1 with no mask and no action; switching off sets all three to
    // 0, so earlier choices are not kept.
    d.trigger.trig_id = bodyTriggerBox->isSelected() ? 1 : 0;
    d.trigger.trig_mask = 0;
    d.trigger.trig_action = 0;
  } else {
    const int r = trigger_click(
        {bodyTriggerBox.get(), bodyGroupRadios, bodyMaskBoxes, bodyActionRadios, "Id %i", "Body Mask", "Act %i"}, id,
        &d.trigger);
    if (r < 0) return false;
    // The click was ours but changed nothing, so there is no rebuild to ask for.
    if (r == 0) return true;
  }
  commitModMaker();
  refreshBody(selectedBody);
  return true;
}
