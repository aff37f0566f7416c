// The mod editor, "Mod Maker (Alt + M)": a window over the running game whose
// eleven pages, in three tabbed areas stacked on one spot, edit the live world
// definition and the local rules. Every completed edit is committed: the whole mod
// is written to data/mod/modmaker.kmm, read back, the world rebuilt from it and a
// new game started, and the pages refilled from what the file now holds.
//
// The editor is not a widget but the listener of its widgets, and the window of
// screen 35 to the GUI manager, which builds one with its windows (and again after
// every video-mode change) and toggles it as a DisplayWindow; the rest of the game
// reaches it through openModMaker, closeModMaker and isModMakerOpen below.
//
// The shell lives in modmaker.cpp (lifecycle, commits), dispatch.cpp (the listener
// operations) and one file per page or page group (page_*.cpp, scene_pick.cpp);
// page_widgets.h holds the builders the pages share. The constructor builds every
// page.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/focuslistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/mouselistener.hpp>
#include <guichan/rectangle.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/radiobutton.hpp>
#include <guichan/widgets/slider.hpp>
#include <guichan/widgets/tabbedarea.hpp>
#include <guichan/widgets/window.hpp>

#include <memory>
#include <string>
#include <vector>

#include "gui/kmscrollarea.h"
#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/textinput/text_input.h"
#include "gui/truetypefont.h"
#include "gui/windows/display_window.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace modmaker {
struct TriggerControls;
enum class BoxLook;
}

// The editor's "Wireframe Mode" check box is render_view.wireframe (render/render.h,
// no widget library there): while set, the renderers draw the scene passes with
// polygons as lines.

constexpr int MODMAKER_PAGES = 11;
constexpr int MODMAKER_AREAS = 3;
constexpr int MODMAKER_TEXT_SIZE = 256;  // saved field text, mod names, the message
// The window's caption and colour while editing (testing: no caption, alpha 0).
constexpr const char *MODMAKER_CAPTION = "Mod Maker (Alt + M)";
inline const gcn::Color MODMAKER_WINDOW_COLOUR{255, 255, 255, 200};

// Pages in construction order (the page containers' order).
enum ModMakerPage {
  PAGE_OBJECTS = 0,
  PAGE_JOINT_OBJECTS,
  PAGE_RULES,
  PAGE_ADVANCED,
  PAGE_BODY,
  PAGE_JOINT,
  PAGE_BODY_FLAGS,
  PAGE_MISC,
  PAGE_CONSOLE,
  PAGE_BODY_SCORE,
  PAGE_JOINT_SCORE,
};

// The three tabbed areas and the tab index of each page in its area.
enum ModMakerArea { AREA_OBJECTS = 0, AREA_FIGHTER = 1, AREA_SCORE = 2 };
enum ObjectAreaTab { TAB_OBJECTS = 0, TAB_JOINT_OBJECTS = 1, TAB_RULES = 2, TAB_ADVANCED = 3 };
enum FighterAreaTab { TAB_BODY = 0, TAB_BODY_FLAGS = 1, TAB_JOINT = 2, TAB_MISC = 3, TAB_CONSOLE = 4 };
enum ScoreAreaTab { TAB_BODY_SCORE = 0, TAB_JOINT_SCORE = 1 };
constexpr int AREA_TABS[MODMAKER_AREAS] = {4, 5, 2};

// The Rules page's value fields ("Mod Rule", action event ids "0".."10").
enum RuleField {
  RULE_FIELD_MATCHFRAMES = 0,
  RULE_FIELD_TURNFRAMES,
  RULE_FIELD_DISTANCE,
  RULE_FIELD_HEIGHT,
  RULE_FIELD_ROTATION,
  RULE_FIELD_DOJOSIZE,
  RULE_FIELD_REACTIONTIME,
  RULE_FIELD_GRAVITY_X,
  RULE_FIELD_GRAVITY_Y,
  RULE_FIELD_GRAVITY_Z,
  RULE_FIELD_DQTIMEOUT,
  RULE_FIELDS,
};
// The Rules page's check boxes.
enum RuleBox { RULE_BOX_DISMEMBER = 0, RULE_BOX_FRACTURE, RULE_BOX_DQ, RULE_BOX_NOGRIP,
               RULE_BOX_INSTANT_DQ, RULE_BOXES };

// The base colour of every editor text field: white at alpha 100.
const gcn::Color &editor_field_colour();

// A field's text read as the editor reads every typed value: the leading decimal
// integer (strtol) and the leading real (strtod, narrowed to float), 0 without a
// leading number. Infinities, NaNs and reals beyond float range read as no number
// (0), as the mod reader reads them, so the writer never writes what it refuses.
struct FieldValue {
  int integer;
  float real;
};
FieldValue read_field_value(const char *text);

// The environment-object defaults of unused objects and of the copy clipboard, and
// the joint-object defaults; reset_unused_objects gives them to every disabled
// record of def and leaves enabled ones alone.
void env_object_defaults(EnvObjectDef *obj);
void env_joint_defaults(EnvJointDef *joint);
void reset_unused_objects(WorldDef *def);
// Turns off every enabled joint object that names an object no env_obj line makes
// (one taken away on the Objects page after the joint was made), or the same
// object twice, with one chat line for each: a mod reader refuses such a joint and
// every line of it. Returns how many it turned off.
int drop_joints_of_missing_objects(WorldDef *def);
// An object's parameters from src to dst: everything but whether it exists, where
// it stands, whether it is drawn, its trigger sound and the trigger's run-time
// bytes (sound played, colour shown, whether a trigger colour is set).
void copyObjectParams(EnvObjectDef *dst, const EnvObjectDef *src);
// Every rule value from src to dst except maxcontacts (dst keeps its own); dst's
// numplayers becomes 2. Texts are copied whole (256 bytes).
void copy_rules(RuleSet *dst, const RuleSet *src);
// The turn list as the Rules page shows it: "%i", then ",%i" for each further value
// up to the count, stopping at the first value below 1, at most 511 characters.
void format_turn_frames(const RuleSet *rules, char *out, int size);
// The mod name with its control characters removed (a line feed in a written value
// would start a new mod statement), cut to size - 1 bytes.
void strip_control_chars(const char *in, char *out, int size);

class ModMaker : public DisplayWindow,
                 public gcn::ActionListener,
                 public gcn::KeyListener,
                 public gcn::FocusListener,
                 public gcn::MouseListener,
                 public TextListener {
 public:
  // top: the GUI's top container; the editor adds its window and scene catcher
  // there while open. The editor starts closed.
  explicit ModMaker(gcn::Container *top);
  // An open editor (a video-mode change rebuilds the GUI) gives the player's rules
  // back, clears its selections and leaves the top container; nothing is reloaded.
  ~ModMaker() override;
  ModMaker(const ModMaker &) = delete;
  ModMaker &operator=(const ModMaker &) = delete;

  bool isModMakerOpen() const { return editorOpen; }
  // Opens the editor on the working mod (recreated from "classic" when neither the
  // local rules' mod nor modmaker.kmm opens); on an open editor only brings every
  // area back to its first tab and clears the selections and the mouse grab.
  void openModMaker();
  // Closes an open editor and gives the player's rules back; nothing when closed.
  void closeModMaker();
  // DisplayWindow, for the manager's toggling: opening a closed editor, closing it,
  // whether it is open.
  void open() override {
    if (!editorOpen) openModMaker();
  }
  void close() override { closeModMaker(); }
  bool isOpen() const override { return editorOpen; }
  void resetUnusedObjects();
  // Write, reread, rebuild and restart: commitModMaker restarts with the editor's
  // game start (rules unchanged: the world is kept), commitModMakerLocal with a
  // whole new local game.
  void commitModMaker();
  void commitModMakerLocal();

  // ---- listener operations (dispatch.cpp) ----
  void action(const gcn::ActionEvent &event) override;
  void focusGained(const gcn::Event &event) override;
  void focusLost(const gcn::Event &event) override;
  void keyPressed(gcn::KeyEvent &event) override;
  void keyReleased(gcn::KeyEvent &event) override;
  void mousePressed(gcn::MouseEvent &event) override;
  void mouseReleased(gcn::MouseEvent &event) override;
  void mouseDragged(gcn::MouseEvent &event) override;
  void mouseWheelMovedUp(gcn::MouseEvent &event) override;
  void mouseWheelMovedDown(gcn::MouseEvent &event) override;
  // Text typed into the invisible scene catcher is dropped as it arrives (the GUI
  // hands text on after the keys of a frame, so emptying at the key is not enough).
  void textInput(TextEvent &event) override;

  // ---- Rules page (page_rules.cpp) ----
  void buildRulesPage();
  void applyRulesPage();
  void showRules();

  // ---- for tests and the page files ----
  gcn::Window &window() { return editorWindow; }
  gcn::TabbedArea &area(int i) { return tabbedAreas[i]; }
  gcn::Container &page(int i) { return pages[i]; }
  TextInputField &catcher() { return sceneCatcher; }
  TextInputField &nameField() { return modNameField; }
  TextInputBox &console() { return consoleBox; }
  gcn::Button &exportBtn() { return exportButton; }
  gcn::Button &testBtn() { return testButton; }
  gcn::Button &editBtn() { return editButton; }
  gcn::Button &nextPageBtn() { return nextPageButton; }
  TextInputField *ruleField(int i) { return ruleFields[i].get(); }
  gcn::CheckBox *ruleBox(int i) { return ruleBoxes[i].get(); }
  gcn::RadioButton *dojoRadio(int i) { return dojoRadios[i].get(); }
  gcn::RadioButton *drawWinnerRadio(int i) { return drawWinnerRadios[i].get(); }
  gcn::RadioButton *sumoRadio(int i) { return sumoRadios[i].get(); }
  gcn::Tab *tabOf(int tab_order) { return pageTabs[tab_order]; }
  const EnvObjectDef &clipboard() const { return objectClipboard; }
  int currentPageGroup() const { return pageGroup; }
  int releaseCount() const { return clickCount; }
  // The nth widget (counted from 0) the editor placed with this widget id and action
  // event id (an empty id matches any); null when there is none.
  gcn::Widget *placedWidget(const std::string &id, const std::string &action_id, int nth = 0);
  int shownObject() const { return selectedObject; }
  int shownJointObject() const { return selectedJointObject; }
  // The rectangle in window coordinates of the first widget of the editor with this
  // widget id and action event id (an empty id matches any); false when none.
  bool widgetRect(const std::string &id, const std::string &action_id, gcn::Rectangle *out);
  // Fighter, score and Misc pages (figure 0: Body, 1: Body II).
  TextInputField *bodyField(int i) { return bodyFields[i].get(); }
  TextInputField *bodyAdvField(int i) { return bodyAdvFields[i].get(); }
  TextInputField *jointField(int i) { return jointFields[i].get(); }
  gcn::Button *bodyButton(int figure, int part) { return bodyButtons[figure][part].get(); }
  gcn::RadioButton *playerRadio(int page, int fighter) {
    return page == 0 ? playerRadios[fighter].get() : playerMirrors[page - 1][fighter].get();
  }
  gcn::CheckBox *bodyFlagBox(int i) { return bodyFlagBoxes[i].get(); }
  gcn::CheckBox *bodyTrigger() { return bodyTriggerBox.get(); }
  gcn::RadioButton *bodyGroup(int i) { return bodyGroupRadios[i].get(); }
  gcn::CheckBox *bodyMask(int i) { return bodyMaskBoxes[i].get(); }
  gcn::RadioButton *bodyAction(int i) { return bodyActionRadios[i].get(); }
  gcn::Label *gripLabel(int i) { return gripLabels[i].get(); }
  gcn::RadioButton *jointRadio(int i) { return jointRadios[i].get(); }
  gcn::CheckBox *jointTrigger() { return jointTriggerBox.get(); }
  gcn::CheckBox *jointMask(int i) { return jointMaskBoxes[i].get(); }
  gcn::RadioButton *jointAction(int i) { return jointActionRadios[i].get(); }
  gcn::Button *scoreBodyButton(int i) { return scoreBodyButtons[i].get(); }
  gcn::RadioButton *scoreJointRadio(int i) { return scoreJointRadios[i].get(); }
  TextInputField *bodyScoreField(int i) { return bodyScoreFields[i].get(); }
  TextInputField *jointScoreField(int i) { return jointScoreFields[i].get(); }
  gcn::Label *bodyScoreLabel() { return bodyScoreLabels[0].get(); }
  gcn::Label *jointScoreLabel() { return jointScoreLabels[0].get(); }
  gcn::Button *miscButton(int i) { return miscButtons[i].get(); }
  gcn::CheckBox *wireframe() { return wireframeBox.get(); }
  gcn::Slider *translucency() { return translucencySlider.get(); }
  TextInputField *message() { return messageField.get(); }
  int shownBody() const { return selectedBody; }
  int shownJoint() const { return selectedJoint; }

 private:
  // ---- shell helpers (modmaker.cpp) ----
  void commit(bool local);
  void sizePages();
  // The editor's widget that has the keyboard (a field, the scene catcher), or null.
  gcn::Widget *focusedWidget();
  // Takes the keyboard from the editor's focused widget as a click elsewhere does:
  // its focus-lost step runs (a field's value applied and committed).
  void takeFocusedEdit();
  // Forgets the editor's focused widget without running its focus-lost step (the
  // editor deleted open), and gives the game its keys back.
  void releaseFocus();
  void updateConsole();
  // The local rules back from the opening's backup, with the world they belong to.
  void restoreRules();
  void selectFirstTabs();
  void showArea(int group);
  int editedFighter() const;
  // Adds the editor as each listener kind only when it is not one already.
  void listenTo(gcn::Widget *w, bool key, bool mouse, bool focus);
  // Adds a page widget to its page at (x, y) and to the widgets widgetRect finds.
  void place(gcn::Container &on, gcn::Widget *w, int x, int y);
  void stopListening(gcn::Widget *w, bool key, bool mouse, bool focus);

  // ---- dispatch helpers (dispatch.cpp) ----
  bool isEditorField(gcn::Widget *w) const;
  bool areaVisible(int i) { return tabbedAreas[i].isVisible(); }
  void saveAndEmpty(TextInputField *field);
  // An emptied field gets savedFieldText back: true when it was empty.
  bool restoreIfEmpty(TextInputField *field);
  void scoreFieldDone(TextInputField *field);
  void fighterFieldDone(TextInputField *field, bool enter);
  void wheel(gcn::MouseEvent &event, int direction);
  void setCameraKey(int key, bool shift);
  void clearCameraKey(int key);
  void testMode();
  void editMode();
  void exportMod();

  // ---- page builders and operations of the later pages ----
  // Objects and "Adv " object half (page_objects.cpp)
  void buildObjectsPage();
  void buildAdvancedPage();
  void showEnvObject(int index);
  void objectsAction(const gcn::ActionEvent &event);
  void objectFieldFocusGained(const gcn::Event &event);
  void objectFieldFocusLost(const gcn::Event &event);
  void objectFieldEnter(gcn::KeyEvent &event);
  void objectFieldWheel(gcn::MouseEvent &event, int direction);
  void advancedAction(const gcn::ActionEvent &event);
  void advancedFieldFocusGained(const gcn::Event &event);
  void advancedFieldFocusLost(const gcn::Event &event);
  void advancedFieldEnter(gcn::KeyEvent &event);
  void advancedFieldWheel(gcn::MouseEvent &event, int direction);
  // Joint Objects (page_joint_objects.cpp)
  void buildJointObjectPage();
  void showJointObject(int index);
  void jointObjectAction(const gcn::ActionEvent &event);
  void jointObjectFocusGained(const gcn::Event &event);
  void jointObjectFocusLost(const gcn::Event &event);
  void jointObjectKeyReleased(gcn::KeyEvent &event);
  void jointObjectWheel(gcn::MouseEvent &event, int direction);
  // Writers of one field's value into the selected record; a field number out of
  // range stores nothing.
  void applyObjectParam(int index, int integer, float real);
  void applyAdvancedParam(int index, int integer, float real);
  void applyJointObjectParam(int index, float value);
  // The shared steps of the object and "Adv " field handlers.
  bool objectFieldTakes(gcn::Widget *source) const;
  void objectNumberDone(TextInputField *field, int step);
  void objectFieldDone(const gcn::Event &event, bool enter);
  void jointObjectFieldDone(const gcn::Event &event, bool enter);
  // The Objects page's trigger controls.
  modmaker::TriggerControls objectTrigger();
  // Page building shared by the pages: a caption kept by the editor (made, or
  // made and placed); the "Environment Object " line with object number field
  // which (0 Objects, 1 "Adv ") at y 2; a title line and below it X:, Y:, Z: with
  // each field right after its label, advancing *y by two lines.
  gcn::Label *newCaption(const char *text);
  gcn::Label *addCaption(gcn::Container &page, const char *text, int x, int y);
  void placeObjectNumber(gcn::Container &page, int which);
  void placeTitledXyz(gcn::Container &page, const char *title, std::unique_ptr<TextInputField> *fields, int line,
                      int *y);
  // count label-field pairs on the line at y from x 5: each field directly right
  // of its label and field_dy below the label's top; each label 2 pixels after
  // the field before it, or with pitch > 0 at 5 + pitch × its number. labels are
  // label pointers or owners.
  template <class LabelPtr>
  void placeFieldRow(gcn::Container &page, const LabelPtr *labels, const std::unique_ptr<TextInputField> *fields,
                     int count, int y, int field_dy = -2, int pitch = 0) {
    int x = 5;
    for (int k = 0; k < count; k++) {
      gcn::Label *label = &*labels[k];
      if (pitch > 0) x = 5 + pitch * k;
      place(page, label, x, y);
      x += label->getWidth();
      place(page, fields[k].get(), x, y + field_dy);
      x += fields[k]->getWidth() + 2;
    }
  }
  // Body, Body II (page_body.cpp)
  void buildBodyPage();
  void buildBodyFlagsPage();
  void refreshBody(int part);
  void applyBodyField(int index, int integer, float real);
  void wheelBodyField(gcn::MouseEvent &event, int direction);
  void applyBodyAdvField(int index, int integer, float real);
  void wheelBodyAdvField(gcn::MouseEvent &event, int direction);
  // "Body Flag" and the body-trigger buttons; true when the event was theirs.
  bool bodyFlagsAction(const gcn::ActionEvent &event);
  // Joint (page_joint.cpp)
  void buildJointPage();
  void showJoint(int joint);
  void applyJointParam(int index, int integer, float real);
  void jointFieldWheel(gcn::MouseEvent &event, int direction);
  // The joint-trigger buttons; true when the event was theirs.
  bool jointTriggerAction(const gcn::ActionEvent &event);
  // Misc and Console (page_misc.cpp, page_console.cpp)
  void buildMiscPage();
  void buildConsolePage();
  // The Misc page's buttons and boxes; true when the event was theirs.
  bool miscAction(const gcn::ActionEvent &event);
  // Body Score, Joint Score (page_scores.cpp)
  void buildBodyScorePage();
  void buildJointScorePage();
  // Scene picking and dragging (scene_pick.cpp): mousePressed and mouseDragged.
  // The fighter pair's copies follow the one clicked (fighter 0 or 1).
  void selectFighter(int fighter);
  // The fighter the pages edit and the Ziz height offset for its positions
  // (0.05 for fighter 1 when the mod's version is at most max_version, else 0).
  float zizOffset(int max_version) const;
  void fillBodyFlags(BodyDef &d);
  // The trigger group radios and mask boxes of a page, right-aligned at right on
  // the rows group_y and mask_y, 2 pixels apart, each mask under its group
  // (group_action: "Id %i" / "Joint Id %i"); made and placed in group order.
  void placeTriggerGroups(gcn::Container &page, int right, int group_y, int mask_y, const char *group_action,
                          const char *group, const char *mask_action, modmaker::BoxLook look,
                          std::unique_ptr<gcn::RadioButton> *groups, std::unique_ptr<gcn::CheckBox> *masks);
  // The four trigger action radios of a page ("None", "You", "Ziz", "Draw") on the
  // row y from x 5, 4 pixels apart (act_action: "Act %i" / "Joint Act %i").
  void placeTriggerActions(gcn::Container &page, int y, const char *act_action, const char *group,
                           modmaker::BoxLook look, std::unique_ptr<gcn::RadioButton> *actions);
  // A wheel notch on the focused field of event: its field number and the stepped
  // reading (an emptied field gets its saved text back first); false without one.
  bool wheelReading(gcn::MouseEvent &event, int direction, int *index, FieldValue *value);
  // Misc: one fighter's editable body and joint values onto the other's; every
  // position of one fighter onto the other's, z less (or plus) the Ziz offset; the
  // whole-mod reset.
  void copyFighterDefinitions(int from, int to);
  void copyPositionsYouToZiz();
  void copyPositionsZizToYou();
  void resetMod();

  // ---- members ----
  // Declared first, so deleted last: every widget below lies inside it.
  KMWindow editorWindow;
  gcn::Container *topContainer;
  gcn::Container pages[MODMAKER_PAGES];
  gcn::Tab *pageTabs[MODMAKER_PAGES] = {};
  TextInputField modNameField;
  gcn::Button exportButton;
  gcn::Button testButton;
  gcn::Button editButton;
  gcn::Button nextPageButton;
  gcn::TabbedArea tabbedAreas[MODMAKER_AREAS];
  TextInputField sceneCatcher;
  TrueTypeFont catcherFont;

  // Rules page
  std::unique_ptr<gcn::Label> ruleLabels[17];
  std::unique_ptr<TextInputField> ruleFields[RULE_FIELDS];
  std::unique_ptr<gcn::CheckBox> ruleBoxes[RULE_BOXES];
  std::unique_ptr<gcn::RadioButton> dojoRadios[2];
  std::unique_ptr<gcn::RadioButton> drawWinnerRadios[3];
  std::unique_ptr<gcn::RadioButton> sumoRadios[2];
  // Console page: the mod reader's messages after each commit, in a view the size
  // of the page (the box grows with its longest line).
  TextInputBox consoleBox;
  KMScrollArea consoleView;

  // Widgets of the other pages that the shell and the Rules page reach.
  // "Adv ": fields 9..17 are the rule half; the "Player Position" pair (You, Ziz);
  // the mod-upgrade button.
  std::unique_ptr<TextInputField> advancedFields[18];
  std::unique_ptr<gcn::RadioButton> positionRadios[2];
  std::unique_ptr<gcn::Button> upgradeModButton;
  // Objects page and the "Adv " object half: the object number (Objects, Adv ),
  // the 19 "Param" fields, the boxes and radio groups; captions are kept in
  // pageCaptions.
  std::unique_ptr<TextInputField> objectNumberFields[2];
  std::unique_ptr<TextInputField> objectParamFields[19];
  std::unique_ptr<gcn::CheckBox> objectEnableBox;
  std::unique_ptr<gcn::CheckBox> objectVisibleBox;
  std::unique_ptr<gcn::RadioButton> shapeRadios[3];
  std::unique_ptr<gcn::CheckBox> triggerBox;
  std::unique_ptr<gcn::RadioButton> triggerIdRadios[4];
  std::unique_ptr<gcn::CheckBox> triggerMaskBoxes[4];
  std::unique_ptr<gcn::RadioButton> triggerActRadios[4];
  std::unique_ptr<gcn::Button> copyButtons[3];
  std::unique_ptr<gcn::CheckBox> flagBoxes[3];
  // Joint Objects page.
  std::unique_ptr<gcn::Button> jointObjectButtons[MAX_ENV_JOINTS];
  std::unique_ptr<gcn::CheckBox> jointEnableBox;
  std::unique_ptr<gcn::CheckBox> jointLinkBoxes[16];
  std::unique_ptr<TextInputField> jointParamFields[10];
  std::unique_ptr<gcn::CheckBox> jointVisibleBox;
  std::vector<std::unique_ptr<gcn::Widget>> pageCaptions;
  // Body: the fighter pair (You, Ziz). Body II: the grip captions and fields 4..6.
  std::unique_ptr<gcn::RadioButton> playerRadios[2];
  std::unique_ptr<gcn::Label> gripLabels[4];
  std::unique_ptr<TextInputField> bodyAdvFields[8];
  // Misc: the mod message field ("Message").
  std::unique_ptr<TextInputField> messageField;
  // Score pages: label 0 is the caption above the per-part value field; fields are
  // "Scoring Multiplier", "Point Threshold" and (joints) "Point Dismember".
  std::unique_ptr<gcn::Label> bodyScoreLabels[2];
  std::unique_ptr<TextInputField> bodyScoreFields[2];
  std::unique_ptr<gcn::Label> jointScoreLabels[3];
  std::unique_ptr<TextInputField> jointScoreFields[3];

  // Body and Body II: the figure, fighter pair and part name exist once per page that
  // shows them (a widget has one parent in the widget library); every copy shows the
  // same selection. [0] is the Body page's, [1] Body II's; the Joint page has its
  // own fighter pair in playerMirrors[1], Body II's is playerMirrors[0].
  std::unique_ptr<gcn::Button> bodyButtons[2][21];
  std::unique_ptr<gcn::RadioButton> playerMirrors[2][2];
  std::unique_ptr<gcn::Label> bodyLabels[22];
  std::unique_ptr<gcn::Label> bodyNameMirror;
  std::unique_ptr<TextInputField> bodyFields[17];
  std::unique_ptr<gcn::CheckBox> bodyFlagBoxes[5];
  std::unique_ptr<gcn::CheckBox> bodyTriggerBox;
  std::unique_ptr<gcn::Label> triggerLabels[4];
  std::unique_ptr<gcn::RadioButton> bodyGroupRadios[4];
  std::unique_ptr<gcn::CheckBox> bodyMaskBoxes[4];
  std::unique_ptr<gcn::RadioButton> bodyActionRadios[4];
  std::unique_ptr<gcn::Label> colourLabels[4];
  // Joint page.
  std::unique_ptr<gcn::RadioButton> jointRadios[20];
  std::unique_ptr<gcn::Label> jointNameLabel;
  std::unique_ptr<gcn::Label> jointLabels[24];
  std::unique_ptr<TextInputField> jointFields[17];
  std::unique_ptr<gcn::CheckBox> jointTriggerBox;
  std::unique_ptr<gcn::RadioButton> jointGroupRadios[4];
  std::unique_ptr<gcn::CheckBox> jointMaskBoxes[4];
  std::unique_ptr<gcn::RadioButton> jointActionRadios[4];
  // Score pages: the figures and the captions past the first.
  std::unique_ptr<gcn::Button> scoreBodyButtons[21];
  std::unique_ptr<gcn::RadioButton> scoreJointRadios[20];
  std::unique_ptr<gcn::Label> scoreCaptions[5];
  // Misc page.
  std::unique_ptr<gcn::Button> miscButtons[9];
  std::unique_ptr<gcn::CheckBox> wireframeBox;
  std::unique_ptr<gcn::Label> miscLabels[7];
  std::unique_ptr<gcn::Slider> translucencySlider;

  std::vector<gcn::Widget *> placedWidgets;  // not owned: every widget place() added
  EnvObjectDef objectClipboard;
  std::unique_ptr<RuleSet> rulesBackup;
  // The world the backed-up rules were last played on (sim/rules.h): given back with
  // them, so that the next local game plays them as they were, not as rules come
  // from the working mod's world.
  char rulesWorldBackup[RULE_TEXT_SIZE] = "";
  bool editorOpen = false;
  char currentModName[MODMAKER_TEXT_SIZE];
  char savedFieldText[MODMAKER_TEXT_SIZE] = "";
  int jointObjectLinks[2] = {0, 1};
  int savedScreen = 0;
  int selectedObject = 0;
  int selectedJointObject = 0;
  int selectedBody = 0;
  int selectedJoint = 0;
  int pageGroup = 0;
  const float wheelStep = 0.5f;
  uint8_t selectionChanged = 0;
  struct SavedCamera {
    float target[3];
    float angles[3];
    float distance;
    float height_offset;
    float base_height;
  } savedCamera = {};
  int dragAnchor[2] = {0, 0};
  int pickedFighter = -1;
  int pickedObject = -1;
  int pickedJointObject = -1;
  int clickCount = 0;
  unsigned int lastReleaseTime = 0;
};

// The clock the double click is measured by (SDL_GetTicks; tests step their own).
extern unsigned int (*modmaker_ticks)();
// The pick ray through a window point: near (depth 0) and far (depth 1) points
// (render_unproject_ray; tests without a window aim their own rays).
extern void (*modmaker_unproject)(double near_point[3], double far_point[3], float x, float y);

// The GUI manager's editor (null without a GUI).
ModMaker *get_mod_maker();
void openModMaker();
void closeModMaker();
bool isModMakerOpen();
