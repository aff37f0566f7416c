// The Objects page: the 128 environment objects of the live world definition, one
// shown at a time (number, existence, position, size, rotation, colour, shape,
// mass, visibility, trigger), with the parameter copy, paste and duplicate. Every
// change goes into the world definition and is committed; the page is then filled
// again from what the rebuilt world holds. The "Adv " page shows the same object
// (page_advanced.cpp); both share the handlers of the object number field and the
// showing of an object, which live here.
#include <guichan/actionevent.hpp>
#include <guichan/keyevent.hpp>
#include <guichan/mouseevent.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/modmaker/modmaker.h"
#include "sim/world_writes.h"
#include "gui/modmaker/page_widgets.h"
#include "sim/game_state.h"
#include "sim/util.h"

using namespace modmaker;

namespace {

constexpr int PAGE_WIDTH = 250;
constexpr int FIELD_WIDTH = 63;
constexpr int COLOUR_FIELD_WIDTH = 32;
constexpr int COLOUR_PAIR_STEP = 62;
constexpr int MASS_FIELD_WIDTH = 80;
constexpr int VISIBLE_X = 175;
constexpr int GROUP_RIGHT_MARGIN = 12;
constexpr int COPY_X = 6;
constexpr int PASTE_GAP = 12;
constexpr int DUPLICATE_GAP = 13;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
constexpr float MIN_SPHERE_RADIUS = 0.01f;

// The "Param" fields by number.
enum ParamField {
  PARAM_POS = 0,
  PARAM_SIDES = 3,
  PARAM_ROT = 6,
  PARAM_COLOR = 9,
  PARAM_MASS = 13,
  PARAM_TRIG_COLOR = 14,
  PARAM_TRIG_SOUND = 18,
  PARAM_FIELDS = 19,
};

// |i| capped at 255; the reading is an int already, and INT_MIN (whose absolute
// value an int cannot hold) caps like any other big number.
int capped_abs(int i) {
  if (i == INT_MIN) return 255;
  const int a = i < 0 ? -i : i;
  return a > 255 ? 255 : a;
}

int wrap_object(int n) {
  if (n > MAX_ENV_OBJECTS - 1) return 0;
  if (n < 0) return MAX_ENV_OBJECTS - 1;
  return n;
}

}  // namespace

void copyObjectParams(EnvObjectDef *dst, const EnvObjectDef *src) {
  DefinitionWriter::set(dst, dst->flag, src->flag);
  memcpy(dst->recv_pos, src->recv_pos, sizeof dst->recv_pos);
  memcpy(dst->recv_quat, src->recv_quat, sizeof dst->recv_quat);
  memcpy(dst->recv_linvel, src->recv_linvel, sizeof dst->recv_linvel);
  memcpy(dst->recv_angvel, src->recv_angvel, sizeof dst->recv_angvel);
  dst->shape = src->shape;
  DefinitionWriter::set(dst, dst->sides, src->sides.get());
  DefinitionWriter::set(dst, dst->mass, src->mass);
  DefinitionWriter::set(dst, dst->color, src->color.get());
  dst->material = src->material;
  DefinitionWriter::set(dst, dst->rot, src->rot.get());
  DefinitionWriter::set(dst, dst->force, src->force.get());
  dst->thrust_frames = src->thrust_frames;
  memcpy(dst->thrust, src->thrust, sizeof dst->thrust);
  DefinitionWriter::set(dst, dst->bounce, src->bounce);
  dst->friction = src->friction;
  dst->trigger.trig_id = src->trigger.trig_id;
  dst->trigger.trig_mask = src->trigger.trig_mask;
  dst->trigger.trig_action = src->trigger.trig_action;
  memcpy(dst->trigger.trig_color, src->trigger.trig_color, sizeof dst->trigger.trig_color);
}

gcn::Widget *ModMaker::placedWidget(const std::string &id, const std::string &action_id, int nth) {
  for (gcn::Widget *w : placedWidgets) {
    if ((!id.empty() && w->getId() != id) || (!action_id.empty() && w->getActionEventId() != action_id))
      continue;
    if (nth-- == 0) return w;
  }
  return nullptr;
}

// ---- building ----

gcn::Label *ModMaker::newCaption(const char *text) {
  pageCaptions.push_back(std::make_unique<gcn::Label>(text));
  return static_cast<gcn::Label *>(pageCaptions.back().get());
}

gcn::Label *ModMaker::addCaption(gcn::Container &page, const char *text, int x, int y) {
  gcn::Label *label = newCaption(text);
  place(page, label, x, y);
  return label;
}

void ModMaker::placeObjectNumber(gcn::Container &page, int which) {
  gcn::Label *label = addCaption(page, "Environment Object ", 5, 2);
  objectNumberFields[which] = make_field(this, "Object", "Object", "1", 30);
  place(page, objectNumberFields[which].get(), 5 + label->getWidth(), 0);
}

void ModMaker::placeTitledXyz(gcn::Container &page, const char *title, std::unique_ptr<TextInputField> *fields,
                              int line, int *y) {
  *y += line;
  addCaption(page, title, 5, *y);
  *y += line;
  gcn::Label *axes[3] = {newCaption("X:"), newCaption("Y:"), newCaption("Z:")};
  placeFieldRow(page, axes, fields, 3, *y);
}

void ModMaker::buildObjectsPage() {
  gcn::Container &page = pages[PAGE_OBJECTS];
  auto caption = [&](const char *text, int x, int y) { return x + addCaption(page, text, x, y)->getWidth(); };

  for (int k = 0; k < PARAM_FIELDS; k++) {
    const bool colour = (k >= PARAM_COLOR && k < PARAM_MASS) || k >= PARAM_TRIG_COLOR;
    const int width = k == PARAM_MASS ? MASS_FIELD_WIDTH : colour ? COLOUR_FIELD_WIDTH : FIELD_WIDTH;
    const char *text = colour ? "0" : k == PARAM_MASS ? "0.0000" : "0.00";
    objectParamFields[k] = make_field(this, "Param", num_text(k), text, width);
  }
  const int line = objectParamFields[0]->getHeight() + 2;

  int y = 2;
  int x = 0;
  placeObjectNumber(page, 0);
  objectEnableBox = make_box(this, "Enable", "Enable", "", BoxLook::DARK);
  // At the right edge of the line, but never over the number field: with a wide
  // font the box would take the clicks meant for the field.
  gcn::Widget *number = objectNumberFields[0].get();
  const int enable_x = PAGE_WIDTH - objectEnableBox->getWidth() - 5;
  const int after_number = number->getX() + number->getWidth() + 4;
  place(page, objectEnableBox.get(), enable_x > after_number ? enable_x : after_number, y);

  auto xyz_row = [&](const char *title, int first) {
    placeTitledXyz(page, title, &objectParamFields[first], line, &y);
  };
  // R:, G:, B:, A: pairs 62 pixels apart.
  auto colour_row = [&](int first) {
    gcn::Label *names[4] = {newCaption("R:"), newCaption("G:"), newCaption("B:"), newCaption("A:")};
    placeFieldRow(page, names, &objectParamFields[first], 4, y, -2, COLOUR_PAIR_STEP);
  };
  xyz_row("Position", PARAM_POS);
  xyz_row("Scale", PARAM_SIDES);
  xyz_row("Rotation", PARAM_ROT);
  y += line;
  caption("Color", 5, y);
  y += line;
  colour_row(PARAM_COLOR);

  y += line;
  const char *shapes[] = {"Sphere", "Box", "Cylinder"};
  x = 5;
  for (int i = 0; i < 3; i++) {
    shapeRadios[i] = make_radio(this, shapes[i], "type", "Shape", num_text(i), BoxLook::DARK);
    place(page, shapeRadios[i].get(), x, y);
    x += shapeRadios[i]->getWidth() + 10;
  }
  shapeRadios[1]->setSelected(true);

  y += line;
  x = caption("Mass:", 5, y);
  place(page, objectParamFields[PARAM_MASS].get(), x, y - 2);
  objectVisibleBox = make_box(this, "Visible", "Visible", "", BoxLook::DARK);
  objectVisibleBox->setSelected(true);
  place(page, objectVisibleBox.get(), VISIBLE_X, y);

  y += line;
  triggerBox = make_box(this, "Enable Trigger System", "Enable Trigger", "", BoxLook::DARK);
  place(page, triggerBox.get(), 5, y);

  y += line;
  caption("Group:", 5, y);
  caption("Collide with:", 5, y + line);
  placeTriggerGroups(page, PAGE_WIDTH - GROUP_RIGHT_MARGIN, y, y + line, "Id %i", "Trigger Id", "Mask", BoxLook::DARK,
                     triggerIdRadios, triggerMaskBoxes);
  y += line;

  y += line;
  caption("Trigger Action:", 5, y);
  y += line;
  placeTriggerActions(page, y, "Act %i", "Trigger Act", BoxLook::DARK, triggerActRadios);

  y += line;
  colour_row(PARAM_TRIG_COLOR);
  y += line;
  x = caption("Trigger Sound(0 for none):", 5, y);
  place(page, objectParamFields[PARAM_TRIG_SOUND].get(), x, y - 2);

  y += line + 4;
  const char *copies[] = {"Copy Param", "Paste", "Duplicate"};
  const int copy_ids[] = {0, 1, 3};
  const int gaps[] = {0, PASTE_GAP, DUPLICATE_GAP};
  x = COPY_X;
  for (int i = 0; i < 3; i++) {
    x += gaps[i];
    const std::string n = num_text(copy_ids[i]);
    copyButtons[i] = make_button(this, copies[i], "Copy " + n, n);
    place(page, copyButtons[i].get(), x, y);
    x += copyButtons[i]->getWidth();
  }
}

// ---- showing ----

modmaker::TriggerControls ModMaker::objectTrigger() {
  return {triggerBox.get(), triggerIdRadios, triggerMaskBoxes, triggerActRadios, "Id %i", "Mask", "Act %i"};
}

void ModMaker::showEnvObject(int index) {
  index = wrap_object(index);
  selectedObject = index;
  const EnvObjectDef &o = get_world_def()->objects[index];
  const bool on = o.defined != 0;
  for (auto &field : objectNumberFields) show_text(field.get(), "%i", index + 1);
  get_local_state()->editor_object = on ? index : -1;

  objectEnableBox->setSelected(on);
  objectVisibleBox->setSelected(on && o.visible != 0);

  // The position in the editor's frame (y shifted in single precision, as stored).
  show_text(objectParamFields[PARAM_POS].get(), "%.2f", o.pos[0] - FRAME_X);
  show_text(objectParamFields[PARAM_POS + 1].get(), "%.2f", static_cast<float>(o.pos[1] + FRAME_Y));
  show_text(objectParamFields[PARAM_POS + 2].get(), "%.2f", o.pos[2]);
  // The scale shows a sphere's radius and a cylinder's two sizes at least 0.01;
  // the definition keeps what it holds.
  double sides[3] = {o.sides[0], o.sides[1], o.sides[2]};
  if ((o.shape == 0 || o.shape == 2) && sides[0] < MIN_SPHERE_RADIUS) sides[0] = MIN_SPHERE_RADIUS;
  if (o.shape == 2 && sides[1] < MIN_SPHERE_RADIUS) sides[1] = MIN_SPHERE_RADIUS;
  for (int i = 0; i < 3; i++) {
    show_text(objectParamFields[PARAM_SIDES + i].get(), "%.2f", sides[i]);
    show_text(objectParamFields[PARAM_ROT + i].get(), "%.2f", o.rot[i] * DEGREES_PER_RADIAN);
  }
  for (int i = 0; i < 4; i++) {
    show_text(objectParamFields[PARAM_COLOR + i].get(), "%i", colour_byte(o.color[i]));
    show_text(objectParamFields[PARAM_TRIG_COLOR + i].get(), "%i", colour_byte(o.trigger.trig_color[i]));
  }
  show_text(objectParamFields[PARAM_MASS].get(), "%.4f", o.mass > 0.0 ? o.mass.get() : 0.0001);
  for (int i = 0; i < 3; i++) shapeRadios[i]->setSelected(o.shape == i);

  show_trigger(objectTrigger(), o.trigger);
  show_text(objectParamFields[PARAM_TRIG_SOUND].get(), "%i", o.trigger.trig_sound);

  // The "Adv " object half.
  if (!advancedFields[0]) return;
  show_text(advancedFields[0].get(), "%.2f", o.bounce.get());
  show_text(advancedFields[1].get(), "%.2f", o.friction);
  const bool thrust = o.thrust_frames >= 1;
  show_text(advancedFields[2].get(), "%i", thrust ? o.thrust_frames : 0);
  for (int i = 0; i < 3; i++) {
    show_text(advancedFields[3 + i].get(), "%.2f", thrust ? o.thrust[i] : 0.0f);
    show_text(advancedFields[6 + i].get(), "%.2f", o.force[i]);
  }
  const int bits[3] = {6, 8, 16};
  for (int i = 0; i < 3; i++) {
    if (flagBoxes[i]) flagBoxes[i]->setSelected(on && (o.flag & bits[i]) != 0);
  }
}

// ---- applying ----

void ModMaker::applyObjectParam(int k, int i, float v) {
  EnvObjectDef &o = get_world_def()->objects[selectedObject];
  const int a = capped_abs(i);
  if (k >= PARAM_POS && k < PARAM_SIDES) {
    // A typed position is in the editor's frame; x and y are stored in single
    // precision.
    const int axis = k - PARAM_POS;
    if (axis == 0) DefinitionWriter::set(&o, o.pos, 0, static_cast<float>(v + static_cast<float>(FRAME_X)));
    else if (axis == 1) DefinitionWriter::set(&o, o.pos, 1, static_cast<float>(v - FRAME_Y));
    else DefinitionWriter::set(&o, o.pos, 2, v);
  } else if (k >= PARAM_SIDES && k < PARAM_ROT) {
    if (v > 0.0f) DefinitionWriter::set(&o, o.sides, static_cast<size_t>(k - PARAM_SIDES), v);
  } else if (k >= PARAM_ROT && k < PARAM_COLOR) {
    DefinitionWriter::set(&o, o.rot, static_cast<size_t>(k - PARAM_ROT), v * RADIANS_PER_DEGREE);
  } else if (k >= PARAM_COLOR && k < PARAM_MASS) {
    DefinitionWriter::set(&o, o.color, static_cast<size_t>(k - PARAM_COLOR), static_cast<float>(a) / 255.0f);
  } else if (k == PARAM_MASS) {
    if (v > 0.0f) DefinitionWriter::set(&o, o.mass, v);
  } else if (k >= PARAM_TRIG_COLOR && k < PARAM_TRIG_SOUND) {
    o.trigger.trig_color[k - PARAM_TRIG_COLOR] = static_cast<float>(a) / 255.0f;
  } else if (k == PARAM_TRIG_SOUND) {
    if (a <= 7) o.trigger.trig_sound = static_cast<int8_t>(a);
  }
  if (o.shape == 0 && o.sides[0] < MIN_SPHERE_RADIUS) DefinitionWriter::set(&o, o.sides, 0, MIN_SPHERE_RADIUS);
  o.trigger.colour_set = colour_set(o.trigger);
}

// ---- field handlers ----

// A field of the shown object's own values reacts only while the object exists;
// the object numbers and the rule fields of "Adv " always do.
bool ModMaker::objectFieldTakes(gcn::Widget *source) const {
  const std::string &id = source->getId();
  if (id == "Object") return true;
  const int k = atoi(source->getActionEventId().c_str());
  if (id == "Advance Text" && k >= 9) return true;
  if (id != "Param" && id != "Advance Text") return false;
  return get_world_def()->objects[selectedObject].defined != 0;
}

// The object number field after Return (step is 0: the typed number stands) or a
// wheel notch (step is +1 or -1); the number wraps round the object range.
void ModMaker::objectNumberDone(TextInputField *field, int step) {
  if (restoreIfEmpty(field) && step == 0) return;
  const int n = saturating_add(read_field_value(field->getText().c_str()).integer, step);
  selectedObject = wrap_object(saturating_add(n, -1));
  resetUnusedObjects();
  showEnvObject(selectedObject);
}

void ModMaker::objectFieldFocusGained(const gcn::Event &event) {
  gcn::Widget *source = event.getSource();
  if (!objectFieldTakes(source)) return;
  saveAndEmpty(dynamic_cast<TextInputField *>(source));
}

void ModMaker::objectFieldDone(const gcn::Event &event, bool enter) {
  gcn::Widget *source = event.getSource();
  auto *field = dynamic_cast<TextInputField *>(source);
  if (!field || !objectFieldTakes(source)) return;
  const std::string &id = source->getId();
  if (id == "Object") {
    objectNumberDone(field, 0);
    return;
  }
  if (restoreIfEmpty(field)) return;
  const int k = atoi(source->getActionEventId().c_str());
  const FieldValue v = read_field_value(field->getText().c_str());
  if (id == "Param") {
    applyObjectParam(k, v.integer, v.real);
    commitModMaker();
  } else {
    // The rule fields take effect inside the commit.
    if (k <= 8) applyAdvancedParam(k, v.integer, v.real);
    if (enter) commitModMakerLocal();
    else commitModMaker();
  }
  showEnvObject(selectedObject);
}

void ModMaker::objectFieldFocusLost(const gcn::Event &event) { objectFieldDone(event, false); }
void ModMaker::objectFieldEnter(gcn::KeyEvent &event) { objectFieldDone(event, true); }

// The "Param" fields commit through the editor's game start, the "Adv " object
// fields through a local game; the rule fields take no wheel.
void ModMaker::objectFieldWheel(gcn::MouseEvent &event, int d) {
  gcn::Widget *source = event.getSource();
  auto *field = dynamic_cast<TextInputField *>(source);
  if (!field || !objectFieldTakes(source)) return;
  const std::string &id = source->getId();
  if (id == "Object") {
    objectNumberDone(field, d);
    return;
  }
  const int k = atoi(source->getActionEventId().c_str());
  if (id == "Advance Text" && k >= 9) return;
  restoreIfEmpty(field);
  const FieldValue v = read_field_value(field->getText().c_str());
  const int integer = saturating_add(v.integer, d);
  const float real = v.real + wheelStep * static_cast<float>(d);
  if (id == "Param") {
    applyObjectParam(k, integer, real);
    commitModMaker();
  } else {
    applyAdvancedParam(k, integer, real);
    commitModMakerLocal();
  }
  showEnvObject(selectedObject);
}

// ---- actions ----

void ModMaker::objectsAction(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  WorldDef *def = get_world_def();
  EnvObjectDef &o = def->objects[selectedObject];
  if (id == "Enable") {
    resetUnusedObjects();
    o.defined = objectEnableBox->isSelected() ? 1 : 0;
    commitModMaker();
    showEnvObject(selectedObject);
    return;
  }
  if (!o.defined) return;
  if (id == "Visible" || id == "Shape") {
    if (id == "Visible") DefinitionWriter::set(&o, o.visible, objectVisibleBox->isSelected() ? 1 : 0);
    else o.shape = static_cast<uint8_t>(atoi(event.getSource()->getId().c_str()));
  } else if (id == "Copy 0") {
    copyObjectParams(&objectClipboard, &o);
    return;
  } else if (id == "Copy 1") {
    copyObjectParams(&o, &objectClipboard);
    // The pasted trigger colour is written only when the object knows it has one.
    o.trigger.colour_set = colour_set(o.trigger);
  } else if (id == "Copy 3") {
    int j = 0;
    while (j < MAX_ENV_OBJECTS && def->objects[j].defined) j++;
    if (j == MAX_ENV_OBJECTS) return;
    EnvObjectDef &copy = def->objects[j];
    copy.defined = 1;
    copyObjectParams(&copy, &o);
    DefinitionWriter::set(&copy, copy.pos, o.pos.get());
    copy.trigger.colour_set = colour_set(copy.trigger);
    selectedObject = j;
  } else if (id == "Enable Trigger") {
    const bool on = triggerBox->isSelected();
    o.trigger.trig_id = on ? 1 : 0;
    o.trigger.trig_mask = 0;
    o.trigger.trig_action = 0;
  } else if (trigger_click(objectTrigger(), id, &o.trigger) <= 0) {
    // Group, mask and action act only while the trigger box is ticked.
    return;
  }
  commitModMaker();
  showEnvObject(selectedObject);
}
