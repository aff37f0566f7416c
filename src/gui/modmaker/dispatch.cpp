// The mod editor's listener operations: every event of the editor's widgets comes
// here and is routed by the visible tabbed area, the selected tab of the object
// area and the source's widget id (fields) or action event id (buttons). The field
// protocol, the camera keys, the window buttons and the double-click count of the
// scene catcher are handled here; what an event does on a page is the page's.
#include <SDL.h>
#include <guichan/actionevent.hpp>
#include <guichan/focushandler.hpp>
#include <guichan/key.hpp>
#include <guichan/keyevent.hpp>
#include <guichan/mouseevent.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/mod_reader.h"
#include "files/mod_writer.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui/textinput/text_listeners.h"
#include "scene/camera.h"
#include "sim/grips.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/util.h"

namespace {

constexpr const char *EXPORT_FOLDER = "player exported mods/";
const gcn::Color WINDOW_TESTING(255, 255, 255, 0);

// The camera key pair of a key value: the unshifted bit; the shifted one is six
// places up. Letters count whatever their case: the input back end sends a letter
// typed with Shift as its lower-case value with the Shift flag, so Shift alone
// decides which bit of the pair a key sets.
int camera_key_bit(int key) {
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  switch (key) {
    case 'w':
    case gcn::Key::UP: return CAMERA_KEY_W;
    case 's':
    case gcn::Key::DOWN: return CAMERA_KEY_S;
    case 'a':
    case gcn::Key::LEFT: return CAMERA_KEY_A;
    case 'd':
    case gcn::Key::RIGHT: return CAMERA_KEY_D;
    case 'q': return CAMERA_KEY_Q;
    case 'e': return CAMERA_KEY_E;
    default: return 0;
  }
}
constexpr int CAMERA_SHIFT = 6;

void drop_focus(gcn::Widget *source) {
  if (source && source->_getFocusHandler()) source->_getFocusHandler()->focusNone();
}

int source_number(gcn::Widget *source) { return atoi(source->getId().c_str()); }

}  // namespace

// ---- field protocol ----

bool ModMaker::isEditorField(gcn::Widget *w) const {
  if (!w || w == &sceneCatcher) return false;
  return dynamic_cast<gcn::TextField *>(w) != nullptr || dynamic_cast<gcn::TextBox *>(w) != nullptr;
}

void ModMaker::saveAndEmpty(TextInputField *field) {
  if (!field) return;
  snprintf(savedFieldText, sizeof savedFieldText, "%s", field->getText().c_str());
  field->setText("");
}

bool ModMaker::restoreIfEmpty(TextInputField *field) {
  if (!field || !field->getText().empty()) return false;
  field->setText(savedFieldText);
  return true;
}

// A completed edit of a score field; the Joint Score page is the one on view when
// the score area's selected tab is not the first.
void ModMaker::scoreFieldDone(TextInputField *field) {
  const std::string &id = field->getId();
  const bool joints = tabbedAreas[AREA_SCORE].getSelectedTabIndex() != TAB_BODY_SCORE;
  const bool known = id == "Scoring Multiplier" || id == "Point Threshold" || (joints && id == "Point Dismember");
  if (!known || restoreIfEmpty(field)) return;
  const int value = read_field_value(field->getText().c_str()).integer;
  WorldDef *def = get_world_def();
  if (id == "Point Threshold") {
    applyRulesPage();
  } else {
    for (int f = 0; f < 2; f++) {
      if (joints && def->joints[f]) {
        JointDef &j = def->joints[f][selectedJoint];
        (id == "Scoring Multiplier" ? j.point_hit : j.point_dm) = value;
      } else if (!joints && def->bodies[f]) {
        def->bodies[f][selectedBody].point_hit = value;
      }
    }
  }
  commitModMakerLocal();
}

// A completed edit of a fighter-page field (focus lost, or Enter when enter).
void ModMaker::fighterFieldDone(TextInputField *field, bool enter) {
  const std::string &id = field->getId();
  const int index = atoi(field->getActionEventId().c_str());
  if (id == "Body Mod" || id == "Joint Mod") {
    if (restoreIfEmpty(field)) return;
    const FieldValue v = read_field_value(field->getText().c_str());
    if (id == "Body Mod") {
      applyBodyField(index, v.integer, v.real);
      commitModMaker();
      refreshBody(selectedBody);
    } else {
      applyJointParam(index, v.integer, v.real);
      commitModMaker();
      showJoint(selectedJoint);
    }
  } else if (id == "Badv Mod") {
    // The hand shows its gripping size while its grip field is edited.
    const bool grip = index >= 4;
    if (grip && !enter) toggle_hand_shape(editedFighter(), selectedBody);
    if (restoreIfEmpty(field)) return;
    const FieldValue v = read_field_value(field->getText().c_str());
    applyBodyAdvField(index, v.integer, v.real);
    commitModMaker();
    if (grip && enter) toggle_hand_shape(editedFighter(), selectedBody);
    refreshBody(selectedBody);
  }
}

void ModMaker::focusGained(const gcn::Event &event) {
  gcn::Widget *source = event.getSource();
  // The scene catcher takes clicks and the camera keys, never the game's keys: with
  // it focused Escape and Alt+M still close the editor. The fields take every key.
  if (source != &sceneCatcher) set_text_focus(1);
  if (source->getId() == "modName" || source == messageField.get()) return;
  listenTo(source, true, true, false);
  add_text_listener(source, this);
  editorWindow.removeKeyListener(this);

  auto *field = dynamic_cast<TextInputField *>(source);
  const std::string &id = source->getId();
  if (id == "Mod Rule") {
    saveAndEmpty(field);
  } else if (areaVisible(AREA_SCORE)) {
    const bool joints = tabbedAreas[AREA_SCORE].getSelectedTabIndex() != TAB_BODY_SCORE;
    if (id == "Scoring Multiplier" || id == "Point Threshold" || (joints && id == "Point Dismember"))
      saveAndEmpty(field);
  } else if (areaVisible(AREA_FIGHTER)) {
    if (id == "Body Mod" || id == "Joint Mod") {
      saveAndEmpty(field);
    } else if (id == "Badv Mod") {
      saveAndEmpty(field);
      if (atoi(source->getActionEventId().c_str()) >= 4) toggle_hand_shape(editedFighter(), selectedBody);
    }
  } else {
    switch (tabbedAreas[AREA_OBJECTS].getSelectedTabIndex()) {
      case TAB_OBJECTS: objectFieldFocusGained(event); break;
      case TAB_JOINT_OBJECTS: jointObjectFocusGained(event); break;
      case TAB_ADVANCED: advancedFieldFocusGained(event); break;
      default: break;
    }
  }
}

void ModMaker::focusLost(const gcn::Event &event) {
  set_text_focus(0);
  gcn::Widget *source = event.getSource();
  auto *field = dynamic_cast<TextInputField *>(source);
  if (source->getId() == "modName") {
    strip_control_chars(modNameField.getText().c_str(), currentModName, sizeof currentModName);
    return;
  }
  if (source == messageField.get()) {
    // The message is written as one line: no control character may end it early.
    strip_control_chars(messageField->getText().c_str(), get_mod_reader_state()->message,
                        MODMAKER_TEXT_SIZE);
    commitModMakerLocal();
    return;
  }
  // The library's removal drops every registration of the listener.
  stopListening(source, true, true, false);
  remove_text_listener(source, this);
  listenTo(&editorWindow, true, false, false);

  const std::string &id = source->getId();
  if (id == "Mod Rule") {
    if (!restoreIfEmpty(field)) commitModMakerLocal();
  } else if (areaVisible(AREA_SCORE)) {
    if (field) scoreFieldDone(field);
  } else if (!areaVisible(AREA_FIGHTER)) {
    switch (tabbedAreas[AREA_OBJECTS].getSelectedTabIndex()) {
      case TAB_OBJECTS: objectFieldFocusLost(event); break;
      case TAB_JOINT_OBJECTS: jointObjectFocusLost(event); break;
      case TAB_ADVANCED: advancedFieldFocusLost(event); break;
      default: break;
    }
  } else if (field) {
    fighterFieldDone(field, false);
  }
}

// ---- keys ----

void ModMaker::setCameraKey(int key, bool shift) {
  const int bit = camera_key_bit(key);
  if (!bit) return;
  if (shift) {
    camera_keys = (camera_keys & ~bit) | (bit << CAMERA_SHIFT);
  } else {
    camera_keys |= bit;
  }
}

void ModMaker::clearCameraKey(int key) {
  const int bit = camera_key_bit(key);
  if (bit) camera_keys &= ~(bit | (bit << CAMERA_SHIFT));
}

void ModMaker::keyReleased(gcn::KeyEvent &event) {
  const int key = event.getKey().getValue();
  clearCameraKey(key);
  gcn::Widget *source = event.getSource();
  if (key == gcn::Key::ESCAPE) {
    drop_focus(source);
    return;
  }
  if (key != gcn::Key::ENTER) return;
  auto *field = dynamic_cast<TextInputField *>(source);
  const std::string &id = source->getId();
  if (id == "modName") {
    drop_focus(source);
  } else if (id == "Mod Rule") {
    if (!restoreIfEmpty(field)) commitModMakerLocal();
  } else if (areaVisible(AREA_SCORE)) {
    if (field) scoreFieldDone(field);
  } else if (!areaVisible(AREA_FIGHTER)) {
    switch (tabbedAreas[AREA_OBJECTS].getSelectedTabIndex()) {
      case TAB_OBJECTS: objectFieldEnter(event); break;
      case TAB_JOINT_OBJECTS: jointObjectKeyReleased(event); break;
      case TAB_ADVANCED: advancedFieldEnter(event); break;
      default: break;
    }
  } else if (field) {
    fighterFieldDone(field, true);
  }
}

void ModMaker::keyPressed(gcn::KeyEvent &event) {
  gcn::FocusHandler *focus = editorWindow._getFocusHandler();
  gcn::Widget *focused = focus ? focus->getFocused() : nullptr;
  if (focused == &consoleBox) {
    const gcn::TabbedArea &fighter = tabbedAreas[AREA_FIGHTER];
    if (consoleBox.getWidth() < fighter.getWidth())
      consoleBox.setSize(fighter.getWidth(), fighter.getHeight() - 100);
    if (consoleBox.getHeight() < fighter.getHeight()) consoleBox.setHeight(fighter.getHeight() - 100);
    return;
  }
  if (isEditorField(focused)) return;
  setCameraKey(event.getKey().getValue(), event.isShiftPressed());
  sceneCatcher.setText("");
}

void ModMaker::textInput(TextEvent &event) {
  // The catcher's own listener inserted the text first; it never stays.
  if (event.getSource() == &sceneCatcher) sceneCatcher.setText("");
}

// ---- mouse ----

void ModMaker::mouseReleased(gcn::MouseEvent &event) {
  SDL_ShowCursor(1);
  gcn::Widget *source = event.getSource();
  if (event.getButton() != gcn::MouseEvent::LEFT || areaVisible(AREA_SCORE) || isEditorField(source)) {
    clickCount = -1;
    return;
  }
  if (source != &sceneCatcher) return;
  selectionChanged = 0;
  clickCount++;
  lastReleaseTime = modmaker_ticks();
  camera_drag = 0;
}

void ModMaker::wheel(gcn::MouseEvent &event, int d) {
  if (areaVisible(AREA_SCORE)) return;
  if (areaVisible(AREA_FIGHTER)) {
    const std::string &id = event.getSource()->getId();
    if (id == "Body Mod") wheelBodyField(event, d);
    else if (id == "Joint Mod") jointFieldWheel(event, d);
    else if (id == "Badv Mod") wheelBodyAdvField(event, d);
    return;
  }
  switch (tabbedAreas[AREA_OBJECTS].getSelectedTabIndex()) {
    case TAB_OBJECTS: objectFieldWheel(event, d); break;
    case TAB_JOINT_OBJECTS: jointObjectWheel(event, d); break;
    case TAB_ADVANCED: advancedFieldWheel(event, d); break;
    default: break;
  }
}

void ModMaker::mouseWheelMovedUp(gcn::MouseEvent &event) { wheel(event, 1); }
void ModMaker::mouseWheelMovedDown(gcn::MouseEvent &event) { wheel(event, -1); }

// ---- buttons ----

void ModMaker::testMode() {
  gcn::TabbedArea &current = tabbedAreas[pageGroup];
  if (current.isVisible()) {
    get_local_state()->editor_object = -1;
    get_local_state()->editor_joint = -1;
    nextPageButton.setVisible(false);
    savedScreen = current_screen();
    drop_focus(&editorWindow);
    current.setVisible(false);
    editorWindow.setBaseColor(WINDOW_TESTING);
    editorWindow.setCaption("");
    sceneCatcher.setVisible(false);
    restore_previous_screen();
  }
  commitModMakerLocal();
  enable_game_input();
  start_ghost_preview_for(0);
  drop_focus(&editorWindow);
}

void ModMaker::editMode() {
  gcn::TabbedArea &current = tabbedAreas[pageGroup];
  if (!current.isVisible()) {
    nextPageButton.setVisible(true);
    set_current_screen(savedScreen);
    current.setVisible(true);
    editorWindow.setBaseColor(MODMAKER_WINDOW_COLOUR);
    editorWindow.setCaption(MODMAKER_CAPTION);
    sceneCatcher.setVisible(true);
  }
  disable_game_input();
  commitModMakerLocal();
}

void ModMaker::exportMod() {
  if (modNameField.getText().empty()) modNameField.setText("Untitled");
  strip_control_chars(modNameField.getText().c_str(), currentModName, sizeof currentModName);
  const char *path = format_message("%s%s", EXPORT_FOLDER, currentModName);
  // The typed name becomes a file name in the export folder and nothing else; a
  // refused one reports as a file that cannot be made.
  if (!is_safe_path(currentModName, 0) || !currentModName[0]) {
    mod_error("Unable to open %s %s\n", path, strerror(ENOENT));
    return;
  }
  create_parent_dirs(path);
  export_mod_changes(get_world_def(), path);
}

void ModMaker::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  gcn::Widget *source = event.getSource();
  if (id == "Next Page") {
    pageGroup = pageGroup >= AREA_SCORE ? AREA_OBJECTS : pageGroup + 1;
    showArea(pageGroup);
    return;
  }
  if (id == "Edit") {
    editMode();
    return;
  }
  if (id == "Test") {
    testMode();
    return;
  }
  if (id == "Export") {
    exportMod();
    return;
  }
  if (areaVisible(AREA_SCORE)) {
    if (id == "Point Body") {
      const int part = source_number(source);
      refreshBody(part);
      selectedBody = part;
    } else if (id == "Point Joint") {
      const int joint = source_number(source);
      showJoint(joint);
      selectedJoint = joint;
    }
    return;
  }
  if (areaVisible(AREA_FIGHTER)) {
    if (id == "Player") {
      selectFighter(source_number(source));
      refreshBody(selectedBody);
      showJoint(selectedJoint);
    } else if (id == "Body") {
      const int part = source_number(source);
      refreshBody(part);
      selectedBody = part;
    } else if (id == "Joint") {
      const int joint = source_number(source);
      showJoint(joint);
      selectedJoint = joint;
    } else if (!bodyFlagsAction(event) && !miscAction(event)) {
      jointTriggerAction(event);
    }
    return;
  }
  switch (tabbedAreas[AREA_OBJECTS].getSelectedTabIndex()) {
    case TAB_OBJECTS: objectsAction(event); return;
    case TAB_JOINT_OBJECTS: jointObjectAction(event); return;
    default: break;
  }
  if (id == "Mod Rule") {
    commitModMakerLocal();
  } else if (tabbedAreas[AREA_OBJECTS].getSelectedTabIndex() == TAB_ADVANCED) {
    advancedAction(event);
  }
}
