// The mod editor's world pages in the real main loop under Xvfb: Alt+M opens the
// editor on the player's mod, object 9 is chosen, enabled and raised through typed
// text and a wheel notch, a joint object hinges objects 1 and 2 and the dismember
// threshold is set on "Adv "; each edit is in data/mod/modmaker.kmm, and the
// rebuilt world, reread from it, holds and plays it. A notch at the "Thrust
// Frames:" floor stays 0, and a notch on the object number selects another object
// and writes nothing, before one Escape closes the editor from that field.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/tab.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/client_main.h"
#include "gui/modmaker/modmaker.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *HINGE_ARENA =
    "version 12\n"
    "env_obj 1\n"
    "   shape box\n"
    "   pos 1.00 1.00 0.50\n"
    "   sides 0.30 0.30 0.30\n"
    "env_obj 2\n"
    "   shape box\n"
    "   pos 1.50 1.00 0.50\n"
    "   sides 0.30 0.30 0.30\n";

std::string working_mod() {
  std::ifstream in("data/mod/modmaker.kmm", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool mod_holds(const char *text) { return working_mod().find(text) != std::string::npos; }

gcn::Widget &editor_widget(const char *id, const char *action) {
  gcn::Widget *w = get_mod_maker()->placedWidget(id, action);
  EXPECT_NE(w, nullptr) << id << " / " << action;
  return w ? *w : get_mod_maker()->window();
}

TextInputField &editor_field(const char *id, const char *action) {
  return dynamic_cast<TextInputField &>(editor_widget(id, action));
}

// Three stages: a click empties the field, the text is typed, Enter commits
// until done holds.
void type_into(std::vector<Stage> *stages, const char *id, const char *action, const char *text,
               std::function<bool()> done) {
  const std::string field_id = id;
  const std::string event_id = action;
  const std::string typed = text;
  auto field = [=]() -> TextInputField & { return editor_field(field_id.c_str(), event_id.c_str()); };
  stages->push_back(act_until(
      "a click empties the field", [=] { click_centre(field()); },
      [=] { return field().getText().empty(); }));
  stages->push_back(act_until(
      "the value is typed", [=] { push_text(typed.c_str()); }, [=] { return field().getText() == typed; }));
  stages->push_back(act_until("Enter commits", [] { push_key(SDLK_RETURN); }, done));
}

// Three stages: the field gets the focus (a click, unless it has it: the editor
// hears a field's wheel only while the field has the focus); the pointer is moved
// for real over it (a wheel event carries no position: the input reads the
// pointer's own, and a pushed motion leaves it where it is); one notch, dy up
// (> 0) or down, then done holds. before runs in the frame of the notch, before
// it.
void notch_on(std::vector<Stage> *stages, const char *id, const char *action, int nth, int dy,
              std::function<void()> before, std::function<bool()> done) {
  const std::string field_id = id;
  const std::string event_id = action;
  auto field = [=]() -> gcn::Widget & {
    gcn::Widget *w = get_mod_maker()->placedWidget(field_id, event_id, nth);
    EXPECT_NE(w, nullptr) << field_id << " / " << event_id;
    return w ? *w : get_mod_maker()->window();
  };
  stages->push_back(act_until(
      "the field has the focus",
      [=] {
        if (!field().isFocused()) click_centre(field());
      },
      [=] { return field().isFocused(); }));
  auto at = std::make_shared<std::pair<int, int>>();
  stages->push_back(act_until(
      "the pointer over the field",
      [=] {
        field().getAbsolutePosition(at->first, at->second);
        at->first += field().getWidth() / 2;
        at->second += field().getHeight() / 2;
        SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), at->first, at->second);
      },
      [=] {
        int x = -1;
        int y = -1;
        SDL_GetMouseState(&x, &y);
        return x == at->first && y == at->second;
      }));
  stages->push_back(act_until(
      "one wheel notch",
      [=] {
        before();
        push_wheel(dy);
      },
      done));
}

// The env_obj block of object number n in the working mod, its head line included.
std::string object_block(int n) {
  const std::string text = working_mod();
  const std::string head = "env_obj " + std::to_string(n) + "\n";
  const size_t start = text.find(head);
  if (start == std::string::npos) return "";
  size_t end = start + head.size();
  while (end < text.size() && text[end] == ' ') {
    const size_t next = text.find('\n', end);
    end = next == std::string::npos ? text.size() : next + 1;
  }
  return text.substr(start, end - start);
}

class ModMakerWorldMainLoopTest : public MainLoopTest {};

TEST_F(ModMakerWorldMainLoopTest, ObjectsJointObjectsAndAdvancedRulesEditTheRebuiltWorld) {
  start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\nframerate \"30\"\n");
  fs::create_directories("data/mod");
  {
    std::ofstream("data/mod/kelm_hinge.kmm") << HINGE_ARENA;
  }
  script.stages = {escape_to_game()};
  script.stages.push_back(act_until(
      "Alt+M on the player's mod",
      [] {
        snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "kelm_hinge.kmm");
        push_key(SDLK_m, KMOD_LALT);
      },
      [] { return isModMakerOpen(); }));
  script.stages.push_back(act_until(
      "the Objects tab", [] { click_centre(*get_mod_maker()->tabOf(TAB_OBJECTS)); },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_OBJECTS; }));
  type_into(&script.stages, "Object", "Object", "9", [] { return get_mod_maker()->shownObject() == 8; });
  script.stages.push_back(act_until(
      "Enable writes object 9", [] { click_centre(editor_widget("", "Enable")); },
      [] { return mod_holds("env_obj 9\n   shape box\n   pos 1.00 -0.10 0.25\n"); }));
  type_into(&script.stages, "Param", "2", "1.5", [] { return mod_holds("   pos 1.00 -0.10 1.50\n"); });
  script.stages.push_back(check("the rebuilt world holds the raised object", [] {
    const EnvObjectDef &o = get_world_def()->objects[8];
    EXPECT_TRUE(o.defined);
    EXPECT_DOUBLE_EQ(o.pos[2], 1.5);
    EXPECT_EQ(editor_field("Param", "2").getText(), "1.50");
  }));
  // A notch up on Position Z commits 0.5 more: the mod is rewritten and the world
  // rebuilt from it.
  notch_on(&script.stages, "Param", "2", 0, 1, [] {}, [] { return mod_holds("   pos 1.00 -0.10 2.00\n"); });
  script.stages.push_back(act_until(
      "the rebuilt world holds the stepped object; the Joint Objects tab",
      [] {
        EXPECT_DOUBLE_EQ(get_world_def()->objects[8].pos[2], 2.0);
        EXPECT_EQ(editor_field("Param", "2").getText(), "2.00");
        click_centre(*get_mod_maker()->tabOf(TAB_JOINT_OBJECTS));
      },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_JOINT_OBJECTS; }));
  script.stages.push_back(act_until(
      "Enable Joint hinges objects 1 and 2", [] { click_centre(editor_widget("", "Enable Joint")); },
      [] { return mod_holds("env_obj_joint 1 1 2\n") && get_world_def()->env_joints[0].active; }));
  type_into(&script.stages, "Joint Param", "9", "1.5", [] { return mod_holds("   velocity 1.50\n"); });
  script.stages.push_back({"the hinged world plays on", [](int f) { return f >= 100; }});
  script.stages.push_back(act_until(
      "the Adv tab", [] { click_centre(*get_mod_maker()->tabOf(TAB_ADVANCED)); },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_ADVANCED; }));
  type_into(&script.stages, "Advance Text", "15", "55", [] { return mod_holds("   dismemberthreshold 55\n"); });
  script.stages.push_back(check("the game plays the threshold", [] {
    EXPECT_EQ(get_rules()->dismemberthreshold, 55);
    EXPECT_TRUE(get_world_def()->env_joints[0].active);
  }));
  // "Thrust Frames:" of object 9 shows 0; a notch down there stays 0 (the focus
  // emptied the field, the notch's commit fills it again).
  notch_on(
      &script.stages, "Advance Text", "2", 0, -1, [] {},
      [] { return editor_field("Advance Text", "2").getText() == "0"; });
  script.stages.push_back(check("the thrust frames stay 0", [] {
    EXPECT_EQ(get_world_def()->objects[8].thrust_frames, 0);
    const std::string block = object_block(9);
    EXPECT_NE(block.find("   pos 1.00 -0.10 2.00\n"), std::string::npos) << block;
    EXPECT_EQ(block.find("thrust"), std::string::npos) << block;
  }));
  // A notch down on the object number shows object 8 and writes nothing.
  auto before_selection = std::make_shared<std::string>();
  notch_on(
      &script.stages, "Object", "Object", 1, -1, [before_selection] { *before_selection = working_mod(); },
      [] { return get_mod_maker()->shownObject() == 7; });
  script.stages.push_back(check("the selection wrote nothing", [before_selection] {
    EXPECT_EQ(editor_field("Object", "Object").getText(), "8");
    EXPECT_FALSE(before_selection->empty());
    EXPECT_EQ(working_mod(), *before_selection);
  }));
  script.stages.push_back(act_until(
      "one Escape closes the editor from the number field", [] { push_key(SDLK_ESCAPE); },
      [] { return !isModMakerOpen() && current_screen() == SCREEN_GAME; }));
  script.stages.push_back({"the player's mod is back", [](int) {
                             EXPECT_STREQ(get_local_rules()->mod, "kelm_hinge.kmm");
                             return true;
                           }});
  run_script();
}

}  // namespace
