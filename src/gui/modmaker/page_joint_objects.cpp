// The Joint Objects page: the 16 hinges between environment objects. A row of
// numbered buttons chooses the shown joint object; "Enable", the connected-object
// boxes, "Visible" and ten value fields edit it. Every change goes into the world
// definition and is committed, and the page is filled again from what the rebuilt
// world holds.
#include <guichan/actionevent.hpp>
#include <guichan/keyevent.hpp>
#include <guichan/mouseevent.hpp>

#include <cstdlib>
#include <string>

#include "gui/modmaker/modmaker.h"
#include "gui/modmaker/page_widgets.h"
#include "script/chat/chat.h"
#include "sim/game_state.h"
#include "sim/util.h"

using namespace modmaker;

namespace {

constexpr int BUTTON_WIDTH = 30;
constexpr int BUTTON_HEIGHT = 15;
constexpr int BUTTONS_PER_ROW = 8;
constexpr int LINK_BOXES = 16;  // objects 1..16
constexpr int LINK_BOX_X[4] = {5, 65, 125, 185};
constexpr int FIELD_WIDTH = 63;
constexpr int GAP = 7;
constexpr int LOWER_X = 130;
constexpr int JOINT_FIELDS = 10;

bool link_box_exists(int object) { return object >= 0 && object < LINK_BOXES; }

bool object_made(const WorldDef *def, int object) { return link_box_exists(object) && def->objects[object].defined; }

// The first two made objects a box can join, in *a and *b; false with fewer.
bool first_two_made(const WorldDef *def, int *a, int *b) {
  int found[2] = {-1, -1};
  int n = 0;
  for (int m = 0; m < LINK_BOXES && n < 2; m++) {
    if (def->objects[m].defined) found[n++] = m;
  }
  *a = found[0];
  *b = found[1];
  return n == 2;
}

// The page's one message for a joint it will not write: a mod reader refuses a
// joint of an object that no env_obj line makes, and every line of the joint
// after it with it.
void refuse_joint(const char *why) { chat_print(why, MSGTYPE_INGAME); }

}  // namespace

void ModMaker::buildJointObjectPage() {
  gcn::Container &page = pages[PAGE_JOINT_OBJECTS];
  auto caption = [&](const char *text, int x, int y) { return addCaption(page, text, x, y); };

  for (int n = 0; n < MAX_ENV_JOINTS; n++) {
    jointObjectButtons[n] = make_button(this, num_text(n + 1), "Joint Object", num_text(n));
    jointObjectButtons[n]->setSize(BUTTON_WIDTH, BUTTON_HEIGHT);
    // A pixel down: the first row's frames stay within the page.
    place(page, jointObjectButtons[n].get(), 5 + BUTTON_WIDTH * (n % BUTTONS_PER_ROW),
          1 + BUTTON_HEIGHT * (n / BUTTONS_PER_ROW));
  }

  jointEnableBox = make_box(this, "Enable", "Enable Joint", "", BoxLook::DARK);
  const int box_height = jointEnableBox->getHeight();
  int y = 22 + box_height;
  place(page, jointEnableBox.get(), 5, y);
  y += box_height + GAP;
  caption("Connected Objects", 5, y);
  for (int m = 0; m < LINK_BOXES; m++) {
    jointLinkBoxes[m] = make_box(this, num_text(m + 1), "Connected Objects", num_text(m), BoxLook::DARK);
    place(page, jointLinkBoxes[m].get(), LINK_BOX_X[m % 4], y + box_height * (1 + m / 4));
  }
  y += box_height * (1 + LINK_BOXES / 4);

  for (int k = 0; k < JOINT_FIELDS; k++) {
    jointParamFields[k] = make_field(this, "Joint Param", num_text(k), "0.00", FIELD_WIDTH);
    jointParamFields[k]->setHeight(jointParamFields[k]->getFont()->getHeight() + 4);
  }
  const int field_height = jointParamFields[0]->getHeight();
  // A titled X:, Y:, Z: row, the row row_gap below its title.
  auto xyz = [&](const char *title, int first, int row_gap) {
    y += GAP;
    gcn::Label *t = caption(title, 5, y);
    y += t->getHeight() + row_gap;
    gcn::Label *axes[3] = {newCaption("X:"), newCaption("Y:"), newCaption("Z:")};
    placeFieldRow(page, axes, &jointParamFields[first], 3, y, 0);
    y += field_height;
  };
  xyz("Position", 0, GAP);
  xyz("Axis", 3, 0);

  y += GAP;
  gcn::Label *range = caption("Range", 5, y);
  y += range->getHeight();
  gcn::Label *upper = caption("Upper:", 5, y);
  place(page, jointParamFields[6].get(), 5 + upper->getWidth(), y);
  gcn::Label *lower = caption("Lower:", LOWER_X, y);
  place(page, jointParamFields[7].get(), LOWER_X + lower->getWidth(), y);
  y += field_height;

  y += GAP;
  gcn::Label *strength = caption("Strength", 5, y);
  const int value_x = 15 + strength->getWidth();
  place(page, jointParamFields[8].get(), value_x, y);
  y += field_height + GAP;
  caption("Velocity", 5, y);
  place(page, jointParamFields[9].get(), value_x, y);
  y += field_height + GAP;

  jointVisibleBox = make_box(this, "Visible", "Joint Visible", "", BoxLook::DARK);
  place(page, jointVisibleBox.get(), 5, y);
}

void ModMaker::showJointObject(int n) {
  if (n < 0 || n >= MAX_ENV_JOINTS) n = 0;
  selectedJointObject = n;
  const EnvJointDef &j = get_world_def()->env_joints[n];
  const bool on = j.active != 0;
  get_local_state()->editor_joint = on ? n : -1;
  jointEnableBox->setSelected(on);
  for (auto &box : jointLinkBoxes) box->setSelected(false);
  jointObjectLinks[0] = j.obj_a;
  jointObjectLinks[1] = j.obj_b;
  // A link beyond the boxes (only a hand-written mod makes one) ticks none; it
  // stays as stored until the user picks another object.
  if (on) {
    for (int link : jointObjectLinks) {
      if (link_box_exists(link)) jointLinkBoxes[link]->setSelected(true);
    }
  }
  // The anchor in the editor's frame: a disabled joint object, at (1.0, -0.1, 0),
  // reads 0.00 0.00 0.00.
  const float shown[JOINT_FIELDS] = {static_cast<float>(j.pos[0] - FRAME_X),
                                     j.pos[1] + FRAME_Y,
                                     j.pos[2],
                                     j.axis[0],
                                     j.axis[1],
                                     j.axis[2],
                                     j.range_high,
                                     j.range_low,
                                     j.strength,
                                     j.velocity};
  for (int k = 0; k < JOINT_FIELDS; k++) show_text(jointParamFields[k].get(), "%.2f", static_cast<double>(shown[k]));
  jointVisibleBox->setSelected(j.visible != 0);
}

void ModMaker::applyJointObjectParam(int k, float v) {
  EnvJointDef &j = get_world_def()->env_joints[selectedJointObject];
  switch (k) {
    // A typed anchor is in the editor's frame.
    case 0: j.pos[0] = static_cast<float>(v + FRAME_X); break;
    case 1: j.pos[1] = v - FRAME_Y; break;
    case 2: j.pos[2] = v; break;
    case 3:
    case 4:
    case 5: j.axis[k - 3] = v; break;
    case 6: j.range_high = v; break;
    case 7: j.range_low = v; break;
    case 8: j.strength = v; break;
    case 9: j.velocity = v; break;
    default: break;
  }
}

void ModMaker::jointObjectAction(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  gcn::Widget *source = event.getSource();
  WorldDef *def = get_world_def();
  if (id == "Joint Object") {
    selectedJointObject = atoi(source->getId().c_str());
    resetUnusedObjects();
    showJointObject(selectedJointObject);
    return;
  }
  EnvJointDef &j = def->env_joints[selectedJointObject];
  if (id == "Enable Joint") {
    resetUnusedObjects();
    int a = 0;
    int b = 0;
    const bool enable = jointEnableBox->isSelected();
    if (enable && !first_two_made(def, &a, &b)) {
      // Written, the joint would name an object the mod does not make.
      refuse_joint("A joint object joins two objects: make two on the Objects page first");
      jointEnableBox->setSelected(false);
      return;
    }
    j.active = enable ? 1 : 0;
    if (j.active) {
      j.obj_a = a;
      j.obj_b = b;
      j.visible = 1;
      jointObjectLinks[0] = a;
      jointObjectLinks[1] = b;
    }
    commitModMaker();
    showJointObject(selectedJointObject);
    return;
  }
  if (!j.active) {
    // A box ticked on a joint that is off would show a link the mod does not have.
    if (id == "Connected Objects") {
      refuse_joint("Enable the joint object first: it then joins the first two objects made");
      showJointObject(selectedJointObject);
    }
    return;
  }
  if (id == "Connected Objects") {
    const int m = atoi(source->getId().c_str());
    if (!link_box_exists(m)) return;
    if (jointLinkBoxes[m]->isSelected() && !object_made(def, m)) {
      refuse_joint(format_message("Object %i is not made: enable it on the Objects page to join it", m + 1));
      jointLinkBoxes[m]->setSelected(false);
      return;
    }
    if (jointLinkBoxes[m]->isSelected()) {
      if (link_box_exists(jointObjectLinks[0])) jointLinkBoxes[jointObjectLinks[0]]->setSelected(false);
      jointObjectLinks[0] = jointObjectLinks[1];
      jointObjectLinks[1] = m;
    }
    j.obj_a = jointObjectLinks[0];
    j.obj_b = jointObjectLinks[1];
    jointLinkBoxes[m]->setSelected(true);
  } else if (id == "Joint Visible") {
    j.visible = jointVisibleBox->isSelected() ? 1 : 0;
  } else {
    return;
  }
  commitModMaker();
  showJointObject(selectedJointObject);
}

// ---- fields ----

void ModMaker::jointObjectFocusGained(const gcn::Event &event) {
  gcn::Widget *source = event.getSource();
  if (source->getId() != "Joint Param" || !get_world_def()->env_joints[selectedJointObject].active) return;
  saveAndEmpty(dynamic_cast<TextInputField *>(source));
}

void ModMaker::jointObjectFieldDone(const gcn::Event &event, bool enter) {
  gcn::Widget *source = event.getSource();
  auto *field = dynamic_cast<TextInputField *>(source);
  if (!field || source->getId() != "Joint Param" || !get_world_def()->env_joints[selectedJointObject].active)
    return;
  if (restoreIfEmpty(field)) return;
  const unsigned int caret = field->getCaretPosition();
  applyJointObjectParam(atoi(source->getActionEventId().c_str()), read_field_value(field->getText().c_str()).real);
  if (enter) commitModMakerLocal();
  else commitModMaker();
  showJointObject(selectedJointObject);
  const auto length = static_cast<unsigned int>(field->getText().size());
  field->setCaretPosition(caret < length ? caret : length);
}

void ModMaker::jointObjectFocusLost(const gcn::Event &event) { jointObjectFieldDone(event, false); }
void ModMaker::jointObjectKeyReleased(gcn::KeyEvent &event) { jointObjectFieldDone(event, true); }

void ModMaker::jointObjectWheel(gcn::MouseEvent &event, int d) {
  gcn::Widget *source = event.getSource();
  auto *field = dynamic_cast<TextInputField *>(source);
  if (!field || source->getId() != "Joint Param" || !get_world_def()->env_joints[selectedJointObject].active)
    return;
  restoreIfEmpty(field);
  const float value = read_field_value(field->getText().c_str()).real + wheelStep * static_cast<float>(d);
  applyJointObjectParam(atoi(source->getActionEventId().c_str()), value);
  commitModMakerLocal();
  showJointObject(selectedJointObject);
}
