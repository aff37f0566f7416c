// The mod editor's shell: construction, opening and closing, the rules backup, the
// defaults of unused objects and the two commits.
#include "gui/modmaker/modmaker.h"
#include "sim/world_writes.h"

#include <SDL.h>
#include <guichan/focushandler.hpp>
#include <guichan/widgets/tab.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/mod_reader.h"
#include "files/mod_writer.h"
#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "gui/textinput/text_listeners.h"
#include "gui/windows/file_browser.h"
#include "options/options.h"
#include "scene/camera.h"
#include "script/chat/chat.h"
#include "script/chat/chat_line.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/number_lists.h"
#include "match/game_starts.h"
#include "match/new_game.h"
#include "sim/util.h"

namespace {

// Every editor text field's base colour.
const gcn::Color EDITOR_FIELD_COLOUR(255, 255, 255, 100);
const gcn::Color BUTTON_COLOUR(170, 170, 170, 170);
const gcn::Color INVISIBLE(0, 0, 0, 0);

constexpr int PAGE_WIDTH = 250;
constexpr int PAGE_HEIGHT = 520;
// The mod name field stands 5 below the pages and the buttons 5 below the field
// (the pages' own 520 pixels would cover a field at 460 and the buttons at 465).
constexpr int BELOW_GAP = 5;
constexpr int BUTTON_GAP = 12;
constexpr int CATCHER_FONT_SLOT = 1;
constexpr const char *WORKING_MOD = "modmaker.kmm";
constexpr const char *WORKING_MOD_PATH = "data/mod/modmaker";  // the writer adds ".kmm"


bool working_mod_exists() {
  return file_exists(data_file_path(format_message("data/mod/%s", WORKING_MOD), 0)) != 0;
}

void clear_editor_selections(LocalState *local) {
  local->editor_object = -1;
  local->editor_joint = -1;
}

}  // namespace

const gcn::Color &editor_field_colour() { return EDITOR_FIELD_COLOUR; }

// ---- free helpers ----

FieldValue read_field_value(const char *text) {
  FieldValue v = {0, 0.0f};
  // As the mod reader reads numbers: the integer saturated; a real beyond float
  // range, an infinity or a NaN is no number.
  read_saturated_int(text, 10, &v.integer);
  double d = 0.0;
  if (read_finite_real(text, REAL_WITHIN_FLOAT, &d)) v.real = static_cast<float>(d);
  return v;
}

void env_object_defaults(EnvObjectDef *obj) {
  const double pos[3] = {1.0, static_cast<double>(-0.1f), 0.25};
  const double sides[3] = {0.5, 0.5, 0.5};
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  DefinitionWriter::set(obj, obj->flag, 0);
  DefinitionWriter::set(obj, obj->pos, pos);
  obj->recv_pos[0] = 0.0;
  obj->recv_pos[1] = 0.0;
  obj->recv_pos[2] = 0.25;
  obj->shape = 1;
  DefinitionWriter::set(obj, obj->sides, sides);
  DefinitionWriter::set(obj, obj->mass, 0.1);
  DefinitionWriter::set(obj, obj->color, colour);
  DefinitionWriter::set(obj, obj->visible, 1);
  obj->material = 1;
  DefinitionWriter::set(obj, obj->bounce, static_cast<double>(0.1f));
  obj->trigger = TriggerDef{};
}

void env_joint_defaults(EnvJointDef *joint) {
  *joint = EnvJointDef{};
  joint->obj_a = 0;
  joint->obj_b = 1;
  joint->pos[0] = 1.0f;
  joint->pos[1] = -0.1f;
}

void reset_unused_objects(WorldDef *def) {
  for (EnvObjectDef &obj : def->objects) {
    if (!obj.defined) env_object_defaults(&obj);
  }
  for (EnvJointDef &joint : def->env_joints) {
    if (!joint.active) env_joint_defaults(&joint);
  }
}

int drop_joints_of_missing_objects(WorldDef *def) {
  // Objects 1..17 can be joined (the mod's numbers, 0..16 here).
  constexpr int JOINABLE = 17;
  auto made = [def](int o) { return o >= 0 && o < JOINABLE && def->objects[o].defined; };
  int dropped = 0;
  for (int n = 0; n < MAX_ENV_JOINTS; n++) {
    EnvJointDef &j = def->env_joints[n];
    if (!j.active || (made(j.obj_a) && made(j.obj_b) && j.obj_a != j.obj_b)) continue;
    j.active = 0;
    dropped++;
    chat_print(format_message("Joint object %i is off: it joined an object that is no longer made", n + 1),
               MSGTYPE_INGAME);
  }
  return dropped;
}

void copy_rules(RuleSet *dst, const RuleSet *src) {
  if (dst == src) {
    dst->numplayers = 2;
    return;
  }
  const int maxcontacts = dst->maxcontacts;
  *dst = *src;
  dst->maxcontacts = maxcontacts;
  dst->numplayers = 2;
}

void format_turn_frames(const RuleSet *rules, char *out, int size) {
  if (size <= 0) return;
  int len = snprintf(out, static_cast<size_t>(size), "%i", rules->turnframes[0]);
  int count = rules->turnframes_count;
  if (count > RULE_TURNFRAMES_MAX) count = RULE_TURNFRAMES_MAX;
  for (int i = 1; i < count && len < size - 1; i++) {
    if (rules->turnframes[i] < 1) break;
    char item[16];
    const int n = snprintf(item, sizeof item, ",%i", rules->turnframes[i]);
    // A value that does not fit whole is left out with everything after it.
    if (len + n > size - 1) break;
    memcpy(out + len, item, static_cast<size_t>(n) + 1);
    len += n;
  }
}

void strip_control_chars(const char *in, char *out, int size) {
  if (size <= 0) return;
  int n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(in); *p && n < size - 1; p++) {
    if (*p < 0x20 || *p == 0x7f) continue;
    out[n++] = static_cast<char>(*p);
  }
  out[n] = '\0';
}

// ---- construction ----

ModMaker::ModMaker(gcn::Container *top)
    : editorWindow(MODMAKER_CAPTION), topContainer(top), catcherFont(CATCHER_FONT_SLOT) {
  n_strncpyz(currentModName, get_local_rules()->mod, sizeof currentModName);

  editorWindow.setBaseColor(MODMAKER_WINDOW_COLOUR);

  sceneCatcher.setSize(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
  sceneCatcher.setBaseColor(INVISIBLE);
  sceneCatcher.setBackgroundColor(INVISIBLE);
  sceneCatcher.setForegroundColor(INVISIBLE);
  catcherFont.setColor(INVISIBLE);
  sceneCatcher.setFont(&catcherFont);

  sizePages();
  gcn::TabbedArea &objects = tabbedAreas[AREA_OBJECTS];
  buildObjectsPage();
  objects.addTab("Objects", &pages[PAGE_OBJECTS]);
  buildJointObjectPage();
  objects.addTab("Joint Objects", &pages[PAGE_JOINT_OBJECTS]);
  buildRulesPage();
  objects.addTab("Rules", &pages[PAGE_RULES]);
  buildAdvancedPage();
  objects.addTab("Adv ", &pages[PAGE_ADVANCED]);
  objects.setFocusable(false);
  editorWindow.add(&objects, 0, 0);

  gcn::TabbedArea &fighter = tabbedAreas[AREA_FIGHTER];
  fighter.setSize(objects.getWidth(), objects.getHeight());
  fighter.setVisible(false);
  buildBodyPage();
  fighter.addTab("Body", &pages[PAGE_BODY]);
  buildBodyFlagsPage();
  fighter.addTab("Body II", &pages[PAGE_BODY_FLAGS]);
  buildJointPage();
  fighter.addTab("Joint", &pages[PAGE_JOINT]);
  buildMiscPage();
  fighter.addTab("Misc", &pages[PAGE_MISC]);
  buildConsolePage();
  fighter.addTab("Console", &pages[PAGE_CONSOLE]);
  fighter.setFocusable(false);
  editorWindow.add(&fighter, 0, 0);

  gcn::TabbedArea &score = tabbedAreas[AREA_SCORE];
  score.setSize(objects.getWidth(), objects.getHeight());
  score.setVisible(false);
  buildBodyScorePage();
  score.addTab("Body Score", &pages[PAGE_BODY_SCORE]);
  buildJointScorePage();
  score.addTab("Joint Score", &pages[PAGE_JOINT_SCORE]);
  score.setFocusable(false);
  editorWindow.add(&score, 0, 0);

  modNameField.setText(currentModName);
  modNameField.setId("modName");
  modNameField.setActionEventId("modName");
  modNameField.addFocusListener(this);
  // As high as its font: a field made empty has no height until it is sized.
  modNameField.adjustSize();
  modNameField.setBaseColor(EDITOR_FIELD_COLOUR);

  gcn::Button *buttons[] = {&exportButton, &testButton, &editButton, &nextPageButton};
  const char *captions[] = {"Export", "Test", "Edit", "Next Page"};
  for (int i = 0; i < 4; i++) {
    gcn::Button *b = buttons[i];
    b->setCaption(captions[i]);
    b->adjustSize();
    b->setActionEventId(captions[i]);
    b->addActionListener(this);
    b->setBaseColor(BUTTON_COLOUR);
  }

  // The pages as high as the window leaves them room above the name field and the
  // buttons, at most their own 520 (at 960 x 540 less), every page whole below its
  // area's tabs.
  const gcn::Tab *tab = objects.getSelectedTab();
  const int tab_bar = tab ? tab->getHeight() : 0;
  const int below = BELOW_GAP + modNameField.getHeight() + BELOW_GAP + exportButton.getHeight();
  const int room = option_value(OPTION_HEIGHT) - static_cast<int>(editorWindow.getTitleBarHeight()) -
                   2 * static_cast<int>(editorWindow.getPadding()) - tab_bar - 2 - below - WINDOW_MARGIN;
  const int page_height = std::clamp(room, 0, PAGE_HEIGHT);
  for (gcn::Container &p : pages) p.setSize(PAGE_WIDTH, page_height);
  for (gcn::TabbedArea &area : tabbedAreas) fit_tabbed_area(area, PAGE_WIDTH, page_height);
  consoleView.setSize(PAGE_WIDTH, page_height - consoleView.getY());

  modNameField.setWidth(PAGE_WIDTH - 10);
  const int field_y = objects.getHeight() + BELOW_GAP;
  editorWindow.add(&modNameField, 5, field_y);
  int x = 5;
  const int y = field_y + modNameField.getHeight() + BELOW_GAP;
  for (gcn::Button *b : buttons) {
    editorWindow.add(b, x, y);
    x += b->getWidth() + BUTTON_GAP;
  }
  fit_window(editorWindow);

  rulesBackup = std::make_unique<RuleSet>();
  memset(rulesBackup.get(), 0, sizeof(RuleSet));
  DefinitionWriter::clear(&objectClipboard);
  env_object_defaults(&objectClipboard);
  objectClipboard.defined = 1;
}

ModMaker::~ModMaker() {
  if (!editorOpen) return;
  // A video-mode change deletes an open editor: the player's rules come back and
  // the scene stops drawing editor selections. The world stays as it is.
  LocalState *local = get_local_state();
  clear_editor_selections(local);
  restoreRules();
  releaseFocus();
  camera_drag = 0;
  set_chat_left(CHAT_LIST_X);
  if (topContainer) {
    topContainer->remove(&sceneCatcher);
    topContainer->remove(&editorWindow);
  }
  editorOpen = false;
}

void ModMaker::sizePages() {
  tabbedAreas[AREA_OBJECTS].setSize(PAGE_WIDTH, PAGE_HEIGHT);
  for (gcn::Container &p : pages) {
    p.setSize(PAGE_WIDTH, PAGE_HEIGHT);
    p.setOpaque(true);
  }
}

// ---- opening and closing ----

void ModMaker::openModMaker() {
  LocalState *local = get_local_state();
  if (!editorOpen) {
    sceneCatcher.setSize(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
    clear_editor_selections(local);
    topContainer->add(&sceneCatcher, 0, 0);
    topContainer->add(&editorWindow, 0, 0);
    editorOpen = true;
    // The chat beside the panel while it stands over the window's left side: the
    // editor's own messages (an export, a refused joint, the reader's errors) are
    // read there.
    set_chat_left(editorWindow.getWidth() + 2 * static_cast<int>(editorWindow.getFrameSize()) + CHAT_LIST_X);

    RuleSet *L = get_local_rules();
    RuleSet *M = get_mod_rules();
    // Taken at every opening, before anything changes the local rules, so closing
    // always has the player's own rules to give back.
    copy_rules(rulesBackup.get(), L);
    n_strncpyz(rulesWorldBackup, local_rules_world(), sizeof rulesWorldBackup);
    resetUnusedObjects();

    // The built-in world has no file to open, and a working mod that is not there
    // yet is made below: neither is a failed file worth a line in the chat.
    if (is_builtin_mod(L->mod) || open_mod_editor(L->mod) != 0) {
      if (!working_mod_exists() || open_mod_editor(WORKING_MOD) != 0) {
        // No working mod: make one from the classic world.
        reload_world_with_mod("classic");
        start_local_game();
        save_mod(get_world_def(), WORKING_MOD_PATH);
        reload_world_with_mod(WORKING_MOD);
        resetUnusedObjects();
        applyRulesPage();
      }
      n_strncpyz(L->mod, WORKING_MOD, sizeof L->mod);
    }
    start_local_game();
    n_strncpyz(currentModName, L->mod, sizeof currentModName);
    reload_world_with_mod(L->mod);
    modNameField.setText(currentModName);
    copy_rules(L, M);
    end_ghost_preview();

    // The pages show the records the mod leaves out with the editor's defaults, as
    // after every commit.
    resetUnusedObjects();
    showEnvObject(0);
    showJointObject(0);
    refreshBody(0);
    showJoint(0);
    showRules();

    savedScreen = current_screen();
    listenTo(&editorWindow, true, false, false);
    listenTo(&sceneCatcher, true, true, true);
    clickCount = 0;

    // The grip sizes show only for the hands (the Body II page shows them again).
    for (auto &label : gripLabels) {
      if (label) label->setVisible(false);
    }
    for (int i = 4; i <= 6; i++) {
      if (bodyAdvFields[i]) bodyAdvFields[i]->setVisible(false);
    }

    applyRulesPage();
    commitModMakerLocal();

    if (messageField) messageField->setText(finish_world_definition()->message);
    if (upgradeModButton) upgradeModButton->setVisible(local->mod_version <= 11);
  }

  selectFirstTabs();
  if (messageField) messageField->setWidth(tabbedAreas[AREA_OBJECTS].getWidth() - 10);
  if (SDL_SetRelativeMouseMode(SDL_FALSE) != 0) fprintf(stderr, "Failed to unset GrabInput\n");
  camera_drag = 0;
  local->selected_joint = -1;
  local->selected_body = -1;
  clear_editor_selections(local);
}

void ModMaker::restoreRules() {
  copy_rules(get_local_rules(), rulesBackup.get());
  set_local_rules_world(rulesWorldBackup);
}

void ModMaker::selectFirstTabs() {
  int slot = 0;
  for (int a = 0; a < MODMAKER_AREAS; a++) {
    gcn::TabbedArea &area = tabbedAreas[a];
    const int tabs = AREA_TABS[a];
    for (int t = 0; t < tabs && slot < MODMAKER_PAGES; t++) {
      area.setSelectedTab(static_cast<unsigned int>(t));
      pageTabs[slot++] = area.getSelectedTab();
    }
    if (tabs > 0) area.setSelectedTab(0u);
  }
}

void ModMaker::closeModMaker() {
  if (!editorOpen) return;
  // A field that has the keys gives them up first, which takes its edit as leaving
  // it does: Escape and Alt+M close the editor from inside a field too.
  takeFocusedEdit();
  LocalState *local = get_local_state();
  clear_editor_selections(local);
  releaseFocus();
  topContainer->remove(&sceneCatcher);
  set_current_screen(savedScreen);
  editorOpen = false;
  set_chat_left(CHAT_LIST_X);
  topContainer->remove(&editorWindow);
  restore_previous_screen();

  // A replay keeps playing what it plays: no reload, no game, no rules change.
  if (local->replay_mode == 0) {
    start_ghost_preview_for(0);
    RuleSet *L = get_local_rules();
    open_mod(L->mod);
    reload_world_with_mod(L->mod);
    start_local_game();
    restoreRules();
  }

  stopListening(&editorWindow, true, false, false);
  stopListening(&sceneCatcher, true, true, true);
  clickCount = 0;
}

gcn::Widget *ModMaker::focusedWidget() {
  gcn::FocusHandler *focus = editorWindow._getFocusHandler();
  if (!focus) focus = sceneCatcher._getFocusHandler();
  gcn::Widget *focused = focus ? focus->getFocused() : nullptr;
  if (!focused) return nullptr;
  bool ours = focused == &sceneCatcher;
  for (gcn::Widget *w = focused; w && !ours; w = w->getParent()) ours = w == &editorWindow;
  return ours ? focused : nullptr;
}

void ModMaker::takeFocusedEdit() {
  gcn::Widget *focused = focusedWidget();
  if (focused && focused->_getFocusHandler()) focused->_getFocusHandler()->focusNone();
}

// The widget library drops the focus of a removed widget without telling its focus
// listeners, so a field focused at closing would leave the game's keys switched off.
void ModMaker::releaseFocus() {
  gcn::Widget *focused = focusedWidget();
  if (!focused) return;
  stopListening(focused, true, true, false);
  remove_text_listener(focused, this);
  set_text_focus(0);
}

void ModMaker::resetUnusedObjects() { reset_unused_objects(get_world_def()); }

// ---- listener registration ----

void ModMaker::listenTo(gcn::Widget *w, bool key, bool mouse, bool focus) {
  // The widget library appends a listener however often it is added, and a
  // listener added twice hears each event twice.
  auto has = [this](const auto &list) {
    for (auto *l : list) {
      if (l == this) return true;
    }
    return false;
  };
  if (key && !has(w->_getKeyListeners())) w->addKeyListener(this);
  if (mouse && !has(w->_getMouseListeners())) w->addMouseListener(this);
  if (focus && !has(w->_getFocusListeners())) w->addFocusListener(this);
}

void ModMaker::stopListening(gcn::Widget *w, bool key, bool mouse, bool focus) {
  if (key) w->removeKeyListener(this);
  if (mouse) w->removeMouseListener(this);
  if (focus) w->removeFocusListener(this);
}

// ---- commits ----

void ModMaker::commitModMaker() { commit(false); }
void ModMaker::commitModMakerLocal() { commit(true); }

void ModMaker::commit(bool local) {
  CameraState *cam = get_camera_state();
  SavedCamera &saved = savedCamera;
  memcpy(saved.target, cam->target, sizeof saved.target);
  saved.angles[0] = cam->yaw;
  saved.angles[1] = cam->pitch;
  saved.angles[2] = cam->spare_angle;
  saved.distance = cam->distance;
  saved.height_offset = cam->height_offset;
  saved.base_height = cam->base_height;

  drop_joints_of_missing_objects(get_world_def());
  resetUnusedObjects();
  applyRulesPage();
  // The file gets a 0-frame match or reaction time replaced; the test game starts
  // from the local rules and must play what the file says.
  apply_saved_rule_defaults(get_local_rules());
  save_mod(get_world_def(), WORKING_MOD_PATH);
  open_mod(WORKING_MOD);
  n_strncpyz(get_local_rules()->mod, WORKING_MOD, RULE_TEXT_SIZE);
  reload_world_with_mod(WORKING_MOD);
  if (local) {
    start_local_game();
  } else {
    start_editor_game();
  }
  end_ghost_preview();
  // The rebuilt definition holds zeros where the file has no object or joint
  // object; the pages show those records with the editor's defaults, which the
  // editor's frame shows as its origin (0.00 0.00).
  resetUnusedObjects();

  memcpy(cam->target, saved.target, sizeof saved.target);
  cam->yaw = saved.angles[0];
  cam->pitch = saved.angles[1];
  cam->spare_angle = saved.angles[2];
  cam->distance = saved.distance;
  cam->height_offset = saved.height_offset;
  cam->base_height = saved.base_height;
  update_camera_focus(get_game_state(), 0.0f);

  showRules();
  updateConsole();
}

void ModMaker::updateConsole() {
  ModErrorLog *log = get_mod_error_log();
  if (!log->log_changed) return;
  consoleBox.setText(log->log);
  const gcn::TabbedArea &fighter = tabbedAreas[AREA_FIGHTER];
  if (consoleBox.getWidth() < fighter.getWidth())
    consoleBox.setSize(fighter.getWidth(), fighter.getHeight() - 100);
  if (consoleBox.getHeight() < fighter.getHeight()) consoleBox.setHeight(fighter.getHeight() - 100);
  log->log_changed = 0;
}

// ---- areas ----

void ModMaker::showArea(int group) {
  for (int i = 0; i < MODMAKER_AREAS; i++) tabbedAreas[i].setVisible(i == group);
}

int ModMaker::editedFighter() const {
  return playerRadios[1] && playerRadios[1]->isSelected() ? 1 : 0;
}

void ModMaker::place(gcn::Container &on, gcn::Widget *w, int x, int y) {
  on.add(w, x, y);
  placedWidgets.push_back(w);
}

bool ModMaker::widgetRect(const std::string &id, const std::string &action_id, gcn::Rectangle *out) {
  gcn::Widget *own[] = {&modNameField, &exportButton, &testButton, &editButton, &nextPageButton,
                        &sceneCatcher};
  auto matches = [&](gcn::Widget *w) {
    return (id.empty() || w->getId() == id) && (action_id.empty() || w->getActionEventId() == action_id);
  };
  gcn::Widget *found = nullptr;
  for (gcn::Widget *w : own) {
    if (!found && matches(w)) found = w;
  }
  for (gcn::Widget *w : placedWidgets) {
    if (!found && matches(w)) found = w;
  }
  if (!found) return false;
  int x = 0;
  int y = 0;
  found->getAbsolutePosition(x, y);
  *out = gcn::Rectangle(x, y, found->getWidth(), found->getHeight());
  return true;
}

// ---- the manager's editor ----

ModMaker *get_mod_maker() {
  GuiManager *gui = gui_manager();
  return gui ? gui->windowAs<ModMaker>(SCREEN_MOD_EDITOR) : nullptr;
}

void openModMaker() {
  if (ModMaker *m = get_mod_maker()) m->openModMaker();
}

void closeModMaker() {
  if (ModMaker *m = get_mod_maker()) m->closeModMaker();
}

bool isModMakerOpen() {
  const ModMaker *m = get_mod_maker();
  return m && m->isModMakerOpen();
}
