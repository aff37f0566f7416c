// The Misc page: resetting the mod or a fighter to the built-in definitions,
// removing every environment object, making one fighter's definitions the other's,
// the free or normal camera, wireframe drawing, the editor's translucency and the
// mod's message ("Message", stored when it loses focus).
#include <guichan/widgets/tab.hpp>

#include <cstring>

#include "files/mod_reader.h"
#include "gui/modmaker/modmaker.h"
#include "sim/world_writes.h"
#include "gui/modmaker/page_widgets.h"
#include "render/render.h"
#include "scene/camera.h"
#include "match/new_game.h"
#include "sim/rules.h"

using namespace modmaker;

namespace {

// The values index both miscButtons and MISC_CAPTIONS, so a new button needs its caption row at
// the same position, and MISC_BUTTONS must stay last because it serves as the count.
enum MiscButton {
  MISC_RESET_MOD = 0,
  MISC_RESET_BOTH,
  MISC_RESET_YOU,
  MISC_RESET_ZIZ,
  MISC_REMOVE_OBJECTS,
  MISC_COPY_YOU,
  MISC_COPY_ZIZ,
  MISC_FREE,
  MISC_NORMAL,
  MISC_BUTTONS
};
// Caption and action event id of each button.
constexpr const char *MISC_CAPTIONS[MISC_BUTTONS][2] = {
    {"Reset Mod", "Reset Mod"}, {" All ", "Reset Both"}, {"You", "Reset You"}, {"Ziz", "Reset Ziz"},
    {"Remove All Objects", "Remove All Objects"}, {"You", "You"}, {"Ziz", "Ziz"}, {"Free", "Free"},
    {"Normal", "Normal"},
};
constexpr const char *MISC_LABELS[7] = {"Reset everything to default", "Reset player mod",
                                        "Removes everything except players", "Set a player mod as standard",
                                        "Camera Mode", "Window Translucency", "Message of the day"};
// Paired by index with MISC_LABELS; buildMiscPage sets the controls of each section by literal y
// values, so moving a label means moving its controls too.
constexpr int LABEL_Y[7] = {5, 60, 115, 170, 225, 305, 350};
constexpr int TRANSLUCENT_RGB[3] = {128, 128, 144};

// A fighter's whole body and joint tables back to the built-in definitions.
void reset_fighter(WorldDef *def, int fighter) {
  // The base tables take no fighter number, so both fighters receive identical rows, positions
  // included. For fighter 1 the caller has to shift the positions afterwards.
  DefinitionWriter::copy_rows(def->bodies[fighter], get_base_body_definitions(), BODY_TABLE_ROWS);
  DefinitionWriter::copy_rows(def->joints[fighter], get_base_joint_definitions(), JOINT_TABLE_ROWS);
}

}  // namespace

void ModMaker::buildMiscPage() {
  gcn::Container &page = pages[PAGE_MISC];
  // Half the width of the fighter area, used as the page's centre line: widgets are centred on it,
  // and the two-button rows meet at it.
  const int w = tabbedAreas[AREA_FIGHTER].getWidth() / 2;
  auto centre = [&](gcn::Widget *widget, int y) { place(page, widget, w - widget->getWidth() / 2, y); };
  for (int i = 0; i < 7; i++) {
    miscLabels[i] = std::make_unique<gcn::Label>(MISC_LABELS[i]);
    centre(miscLabels[i].get(), LABEL_Y[i]);
  }
  // The creation loop below runs to MISC_BUTTONS, so a member array of another size stops the
  // build instead of being overrun or left partly empty.
  static_assert(MISC_BUTTONS == sizeof miscButtons / sizeof miscButtons[0], "one member per button");
  for (int i = 0; i < MISC_BUTTONS; i++)
    miscButtons[i] = make_button(this, MISC_CAPTIONS[i][0], MISC_CAPTIONS[i][1], "");
  gcn::Button *all = miscButtons[MISC_RESET_BOTH].get();
  centre(miscButtons[MISC_RESET_MOD].get(), 25);
  centre(all, 80);
  // You and Ziz sit flush against the sides of All, so All must already be placed when its x is
  // read. With All at x 100 and 40 wide, Ziz starts at 140.
  place(page, miscButtons[MISC_RESET_YOU].get(), all->getX() - miscButtons[MISC_RESET_YOU]->getWidth(), 80);
  place(page, miscButtons[MISC_RESET_ZIZ].get(), all->getX() + all->getWidth(), 80);
  centre(miscButtons[MISC_REMOVE_OBJECTS].get(), 135);
  place(page, miscButtons[MISC_COPY_YOU].get(), w - miscButtons[MISC_COPY_YOU]->getWidth(), 190);
  place(page, miscButtons[MISC_COPY_ZIZ].get(), w, 190);
  place(page, miscButtons[MISC_FREE].get(), w - miscButtons[MISC_FREE]->getWidth(), 245);
  place(page, miscButtons[MISC_NORMAL].get(), w, 245);

  wireframeBox = make_box(this, "Wireframe Mode", "Wireframe Mode", "");
  centre(wireframeBox.get(), 280);
  translucencySlider = std::make_unique<gcn::Slider>(0.0, 1.0);
  translucencySlider->setValue(1.0);
  // The size has to be set before centre() reads the width, and the message field below takes its
  // own width from it.
  translucencySlider->setSize(200, 15);
  translucencySlider->setActionEventId("Translucent");
  translucencySlider->addActionListener(this);
  centre(translucencySlider.get(), 325);
  messageField = make_field(this, "Message", "Message", "", translucencySlider->getWidth());
  place(page, messageField.get(), 4, 370);
}

// Copies values between the existing tables without committing. Positions arrive unshifted, so
// callers follow with one of the copyPositions methods and then commit.
void ModMaker::copyFighterDefinitions(int from, int to) {
  WorldDef *def = get_world_def();
  // All four tables are checked before the first write, so a missing one leaves both fighters
  // untouched rather than half copied.
  if (!def->bodies[from] || !def->bodies[to] || !def->joints[from] || !def->joints[to]) return;
  for (int j = 0; j < NUM_BODIES; j++) {
    const BodyDef &s = def->bodies[from][j];
    BodyDef &d = def->bodies[to][j];
    DefinitionWriter::set(&d, d.pos, s.pos.get());
    DefinitionWriter::set(&d, d.rot, s.rot.get());
    DefinitionWriter::set(&d, d.sides, s.sides.get());
    memcpy(d.force, s.force, sizeof d.force);
    d.density = s.density;
    d.thrust_frames = s.thrust_frames;
    memcpy(d.thrust, s.thrust, sizeof d.thrust);
    d.flag = s.flag;
    // Of the trigger, the id, mask and action are carried over here.
    d.trigger.trig_id = s.trigger.trig_id;
    d.trigger.trig_mask = s.trigger.trig_mask;
    d.trigger.trig_action = s.trigger.trig_action;
  }
  for (int k = 0; k < NUM_JOINTS; k++) {
    const JointDef &s = def->joints[from][k];
    JointDef &d = def->joints[to][k];
    DefinitionWriter::set(&d, d.pos, s.pos.get());
    memcpy(d.axis, s.axis, sizeof d.axis);
    DefinitionWriter::set(&d, d.radius, s.radius);
    d.range_high = s.range_high;
    d.range_low = s.range_low;
    d.strength = s.strength;
    d.velocity = s.velocity;
    d.dm_threshold = s.dm_threshold;
  }
}

// Every position of fighter from onto fighter to, z moved by dz.
static void copy_positions(WorldDef *def, int from, int to, float dz) {
  if (!def->bodies[from] || !def->bodies[to] || !def->joints[from] || !def->joints[to]) return;
  for (int j = 0; j < NUM_BODIES; j++) {
    const float *s = def->bodies[from][j].pos;
    // x and y pass through unchanged, so this is a shift along z and not a mirroring: z 0.5 with
    // dz -2 gives -1.5.
    const float moved[3] = {s[0], s[1], s[2] + dz};
    BodyDef *d = &def->bodies[to][j];
    DefinitionWriter::set(d, d->pos, moved);
  }
  for (int k = 0; k < NUM_JOINTS; k++) {
    const float *s = def->joints[from][k].pos;
    const float moved[3] = {s[0], s[1], s[2] + dz};
    JointDef *d = &def->joints[to][k];
    DefinitionWriter::set(d, d->pos, moved);
  }
}

// The offset is negative in this direction and positive in the other, so with an equal offset the
// two methods undo each other's shift.
void ModMaker::copyPositionsYouToZiz() { copy_positions(get_world_def(), 0, 1, -zizOffset(10)); }
void ModMaker::copyPositionsZizToYou() { copy_positions(get_world_def(), 1, 0, zizOffset(10)); }

void ModMaker::resetMod() {
  WorldDef *mod = get_mod_world_def();
  DefinitionWriter::copy(mod, *get_world_def());
  reload_world_with_mod("classic");
  RuleSet *rules[2] = {get_local_rules(), get_mod_rules()};
  for (RuleSet *r : rules) {
    // The preset goes in first and the start poses are zeroed after it, so the zeros stand
    // whatever the preset wrote. Local and mod rules get the same treatment.
    apply_rule_preset(0, r);
    for (int f = 0; f < 2; f++) {
      for (int i = 0; i < 3; i++) {
        r->engageplayerpos[f][i] = 0.0f;
        r->engageplayerrot[f][i] = 0;
      }
    }
  }
  // The pages show the cleared start poses before the commit gathers them: shown
  // first, the "Adv " fields would hand the old pose of their fighter back.
  showRules();
  // At the first commit both fighters hold the same positions; the z shift follows and needs the
  // second commit to take effect.
  copyFighterDefinitions(0, 1);
  commitModMakerLocal();
  copyPositionsYouToZiz();
  commitModMakerLocal();
}

// Returns true when the event id belongs to this page and false otherwise, so the caller can tell
// whether it was handled. The definition edits end in a commit, while the camera, wireframe and
// translucency branches need none.
bool ModMaker::miscAction(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  WorldDef *def = get_world_def();
  if (id == "Reset Mod") {
    resetMod();
  } else if (id == "Reset Both" || id == "Reset You" || id == "Reset Ziz") {
    // Each test excludes the opposite single reset, so "Reset Both" passes the two of them.
    if (id != "Reset Ziz") reset_fighter(def, 0);
    if (id != "Reset You") {
      // Fighter 0 is reset before this in the "Reset Both" case, so the positions copied next are
      // the built-in ones. For "Reset Ziz" they come from fighter 0 as it currently stands.
      reset_fighter(def, 1);
      copyPositionsYouToZiz();
    }
    commitModMakerLocal();
  } else if (id == "Remove All Objects") {
    // Clearing the flags is enough to drop the objects and joints; their other values stay in the
    // slots.
    for (EnvObjectDef &obj : def->objects) obj.defined = 0;
    for (EnvJointDef &joint : def->env_joints) joint.active = 0;
    commitModMakerLocal();
  } else if (id == "You" || id == "Ziz") {
    const int from = id == "You" ? 0 : 1;
    // The full copy must precede the position copy, since it would otherwise overwrite the shifted
    // positions with the source's own. 1 - from picks the other fighter: 0 gives 1, 1 gives 0.
    copyFighterDefinitions(from, 1 - from);
    if (from == 0) {
      copyPositionsYouToZiz();
    } else {
      copyPositionsZizToYou();
    }
    commitModMakerLocal();
  } else if (id == "Free") {
    editor_free_camera();
  } else if (id == "Normal") {
    editor_normal_camera();
  } else if (id == "Wireframe Mode") {
    render_view.wireframe = wireframeBox->isSelected();
  } else if (id == "Translucent") {
    // The cast truncates: the slider at 0.5 gives 127.5 and so alpha 127, at 1.0 it gives 255.
    const int alpha = static_cast<int>(translucencySlider->getValue() * 255.0);
    const gcn::Color colour(TRANSLUCENT_RGB[0], TRANSLUCENT_RGB[1], TRANSLUCENT_RGB[2], alpha);
    for (gcn::TabbedArea &area : tabbedAreas) area.setBaseColor(colour);
    for (gcn::Container &p : pages) p.setBaseColor(colour);
    for (gcn::Tab *tab : pageTabs) {
      // An entry of pageTabs can be null and is skipped.
      if (tab) tab->setBaseColor(colour);
    }
  } else {
    return false;
  }
  return true;
}
