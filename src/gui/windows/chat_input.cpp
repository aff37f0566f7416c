/*
 * Runs the chat strip: keys and clicks come in, and lines and tab choices go out to the chat
 * store, the routing and the history. keyPressed leads to pasting, history recall or completion,
 * while action turns button ids back into tab numbers. Tab state is read from the store;
 * layoutTabs copies it to the widgets, called from the container's logic step and through the
 * chat_events hook, which finds the newest strip in live_strip. Completion gathers candidates in a
 * Matches list, picks the source by the line's form, and then rewrites the field or prints the
 * candidates.
 */
#include "gui/windows/chat_input.h"

#include <SDL.h>
#include <guichan/actionevent.hpp>
#include <guichan/key.hpp>
#include <guichan/widgets/container.hpp>
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/screens.h"
#include "gui/windows/command_list.h"
#include "script/chat/chat.h"
#include "net/user_list.h"
#include "options/options.h"
#include "script/console/chat_routing.h"
#include "script/console/console.h"
#include "script/console/history.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/message_types.h"
#include "sim/rules.h"
#include "sim/util.h"

namespace {

constexpr int TAB_FONT_SLOT = 1;
constexpr int STRIP_HEIGHT = 56;
constexpr int STRIP_WIDTH_MARGIN = 200;
constexpr int STRIP_LEFT = 5;
constexpr int STRIP_BOTTOM_MARGIN = 24;
constexpr int FIELD_WIDTH = 500;
constexpr int TAB_WIDTH = 100;
// Measured inside the container: the field sits at y 0 and the tab row starts below it.
constexpr int TAB_ROW_Y = 26;
constexpr int TAB_GAP = 2;
constexpr int CLOSE_WIDTH = 20;
// The chat tab states whose tab cannot be closed: the game-server tab and a lobby
// room tab.
constexpr int TAB_STATE_GAME_SERVER = 1;
constexpr int TAB_STATE_LOBBY_ROOM = 3;

const gcn::Color TAB_COLOUR(255, 255, 255, 50);
const gcn::Color SELECTED_TAB_COLOUR(150, 150, 150, 150);

// The strip whose widgets follow the record; the newest one built.
ChatInput *live_strip = nullptr;

// The store may report a change while no strip exists, so a null live_strip is a normal case here
// and nothing is done.
void relayout_chat_strip() {
  if (live_strip) live_strip->layoutTabs();
}

bool closable(int tab) {
  const int state = chat_tab_state(tab);
  return state != TAB_STATE_GAME_SERVER && state != TAB_STATE_LOBBY_ROOM;
}

void chat_message(const char *text) {
  chat_print(text, MSGTYPE_INGAME);
}

// ---- completion ----

enum class Kind { COMMAND, RULE, OPTION, MOD, PLAYER };

constexpr int NAME_SLOT = 32;     // command, rule, option and mod matches: 31 bytes
constexpr int PLAYER_SLOT = 256;  // player matches: 255 bytes
constexpr int MOD_MATCHES = 200;
constexpr int MOD_NAME_MIN = 3;
constexpr size_t COMPLETED_LINE_BYTES = 255;
constexpr size_t NAME_LISTING_LIMIT = 200;
constexpr size_t PLAYER_LISTING_LIMIT = 255;

// Never offered, whatever their case: the console's chat command and the web
// verbs are not for typing.
bool never_offered(const char *name) {
  return strcasecmp(name, "chat") == 0 || strcasecmp(name, "GET") == 0 || strcasecmp(name, "POST") == 0;
}

// One candidate list with two bounds: limit is the number of names kept, and slot is the byte size
// a name must fit, counting a terminator, so a slot of 32 keeps at most 31 bytes.
struct Matches {
  std::vector<std::string> names;
  size_t limit;
  int slot;

  // Adds a candidate that matches the prefix; false once the list is full.
  bool offer(const char *candidate, const std::string &prefix) {
    if (names.size() >= limit) return false;
    // An empty prefix compares zero bytes and so matches every candidate. A mismatch returns true
    // because the caller should go on to the next name.
    if (strncasecmp(candidate, prefix.c_str(), prefix.size()) != 0) return true;
    if (never_offered(candidate)) return true;
    names.emplace_back(candidate, strnlen(candidate, static_cast<size_t>(slot - 1)));
    // The name that fills the list already returns false, which lets the caller stop without
    // offering one more.
    return names.size() < limit;
  }
};

void match_commands(Matches &m, const std::string &prefix) {
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if (!m.offer(row->name, prefix)) return;
  }
  for (const RoomCommand *row = room_command_table; row->name; row++) {
    if (!m.offer(row->name, prefix)) return;
  }
}

// The keys of the game rules the settings list, in their order.
void match_rules(Matches &m, const std::string &prefix) {
  for (const RuleSpec &rule : rule_specs) {
    // A rule without a label is skipped before it is offered, so it cannot end the loop.
    if (rule.label && !m.offer(rule.name, prefix)) return;
  }
}

void match_options(Matches &m, const std::string &prefix) {
  for (const Option *row = option_table; row->name; row++) {
    if (!m.offer(row->name, prefix)) return;
  }
}

// False when the directory does not open.
bool match_mods(Matches &m, const std::string &prefix) {
  DirList *dir = dir_open("data/mod");
  if (!dir) return false;
  bool opened = false;
  while (struct dirent *entry = dir_read(dir)) {
    opened = true;
    // The minimum of 3 bytes drops "." and "..", along with other names that short.
    if (strlen(entry->d_name) < MOD_NAME_MIN) continue;
    if (!m.offer(entry->d_name, prefix)) break;
  }
  dir_close(dir);
  // An open directory always yields "." and "..".
  return opened;
}

// A room name without its clan tag: what follows its first '}', ')' or ']'.
const char *without_tag(const char *name) {
  const char *tag_end = strpbrk(name, "})]");
  return tag_end ? tag_end + 1 : name;
}

// False when the room has nobody.
bool match_players(Matches &m, const std::string &prefix) {
  const LocalState *local = get_local_state();
  // The counts are clamped to the list sizes, so neither a negative nor an oversized count can
  // index outside the lists.
  const int fighters = std::clamp(local->num_bouts, 0, BOUT_LIST_SIZE);
  const int spectators = std::clamp(local->num_spectators, 0, USER_LIST_NAMES);
  if (fighters == 0 && spectators == 0) return false;
  for (int i = 0; i < fighters; i++) {
    const Bout *bout = get_bout(i);
    if (!bout) break;
    // Copied with a bound, so a name that fills its buffer without a terminator is not read past
    // the end. The string must outlive the offer call, since without_tag returns a pointer into
    // it.
    const std::string name(bout->name, strnlen(bout->name, PLAYER_SLOT - 1));
    // A full list still returns true: the result tells whether the room has people, not whether a
    // name matched.
    if (!m.offer(without_tag(name.c_str()), prefix)) return true;
  }
  const UserList *lists = global_object<UserList>(SLOT_TAB_USERS);
  if (!lists) return true;
  for (int i = 0; i < spectators; i++) {
    const std::string name(lists[0].names[i], strnlen(lists[0].names[i], USER_NAME_SIZE - 1));
    if (!m.offer(without_tag(name.c_str()), prefix)) return true;
  }
  return true;
}

bool starts_with(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// ---- the strip ----

ChatInput::ChatInput(gcn::Container *top)
    : WindowShell(top), container_(*this), unread_font_(TAB_FONT_SLOT), tab_font_(TAB_FONT_SLOT) {
  container_.setDimension(
      gcn::Rectangle(0, 0, option_value(OPTION_WIDTH) - STRIP_WIDTH_MARGIN, STRIP_HEIGHT));
  container_.setBaseColor(gcn::Color(0, 0, 200, 0));
  container_.setOpaque(false);
  unread_font_.setColor(gcn::Color(255, 0, 0, 255));
  tab_font_.setMarkupFonts(true);

  field_.setActionEventId("chatinput");
  field_.addActionListener(this);
  field_.addKeyListener(this);
  field_.adjustSize();
  field_.setWidth(FIELD_WIDTH);
  field_.setBaseColor(gcn::Color(0, 0, 0, 191));
  field_.setBackgroundColor(gcn::Color(255, 255, 255, 100));
  container_.add(&field_, 0, 0);

  char id[24];
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    gcn::Button &tab = tabs_[i];
    tab.setCaption("main");
    snprintf(id, sizeof id, "tab%i", i);
    tab.setActionEventId(id);
    tab.addActionListener(this);
    tab.setAlignment(gcn::Graphics::LEFT);
    tab.setFont(&tab_font_);
    tab.adjustSize();
    tab.setWidth(TAB_WIDTH);
    tab.setFocusable(false);
    tab.setBaseColor(TAB_COLOUR);
    // Tabs and close buttons start hidden; the layoutTabs call at the end of the constructor shows
    // those the store lists.
    tab.setVisible(false);
    container_.add(&tab, TAB_GAP, TAB_ROW_Y);
  }
  // After the tabs, so that each asterisk draws over its tab's right end.
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    KMButton &close = closes_[i];
    char caption[32];
    // Formats to "~3^08*", and the hover caption to "~3^07*". The font set below has markup fonts
    // switched on.
    snprintf(caption, sizeof caption, "~%i^%02i*", 3, 8);
    close.setCaption(caption);
    snprintf(caption, sizeof caption, "~%i^%02i*", 3, 7);
    close.setHoverCaption(caption);
    snprintf(id, sizeof id, "close%i", i);
    close.setActionEventId(id);
    close.addActionListener(this);
    close.setFocusable(false);
    close.setFont(&tab_font_);
    close.setWidth(CLOSE_WIDTH);
    close.setVisible(false);
    container_.add(&close, TAB_GAP, TAB_ROW_Y);
  }
  // Set once the widgets are built, because from here on a store change can call layoutTabs on
  // this strip.
  live_strip = this;
  layoutTabs();
}

ChatInput::~ChatInput() {
  // A newer strip may have taken over live_strip already; clearing it unconditionally would cut
  // that one off from store changes.
  if (live_strip == this) live_strip = nullptr;
  // The container is a member, so it must leave top_ before it is destroyed. The parent check
  // covers a strip that was never opened or is closed.
  if (container_.getParent() == top_) top_->remove(&container_);
}

void ChatInput::Strip::logic() {
  // Laid out before the base class runs its own logic step, so the buttons match the store by
  // then.
  owner_.layoutTabs();
  gcn::Container::logic();
}

void ChatInput::showField(bool focus) {
  field_.setVisible(true);
  // Focus needs the strip inside a GUI.
  if (focus && field_._getFocusHandler()) field_.requestFocus();
}

void ChatInput::open() {
  if (open_) return;
  // Added before showField, which can request focus only once the field has a focus handler. With
  // a height option of 768 the container's top is 768 - 56 - 24 = 688.
  top_->add(&container_, STRIP_LEFT,
            option_value(OPTION_HEIGHT) - container_.getHeight() - STRIP_BOTTOM_MARGIN);
  showField(true);
  open_ = true;
}

void ChatInput::close() {
  if (!open_) return;
  open_ = false;
  top_->remove(&container_);
}

bool ChatInput::isInputFocused() const { return field_.isFocused(); }

void ChatInput::hideInput() {
  if (open_) field_.setVisible(false);
}

void ChatInput::focusInput() {
  if (!open_) return;
  showField(true);
  field_.setCaretPosition(1);
}

void ChatInput::submit() {
  // A copy is taken, and the field is cleared after the routing has run, so text that the routing
  // might put into the field does not survive a submit.
  const std::string line = field_.getText();
  submitLine(line.c_str());
  field_.setText("");
  field_.setVisible(false);
  history_index_ = 0;
}

void ChatInput::submitLine(const char *line) {
  // The routing sees the line before the history does.
  submit_chat_line(chat_current_tab(), line);
  history_add(line);
}

void ChatInput::setInputText(const char *text) {
  showField(true);
  field_.setText(text ? text : "");
  field_.setCaretPosition(static_cast<unsigned>(field_.getText().size()));
}

void ChatInput::pasteText(const char *text) {
  if (!text) return;
  std::string copy = field_.getText();
  // string::insert throws when the position lies past the end, so the caret is clamped to the
  // text's length.
  const size_t caret = std::min<size_t>(field_.getCaretPosition(), copy.size());
  // Inserted, never overwriting: under SDL2 Ctrl+V types no character of its own,
  // so the character after the caret is the player's.
  copy.insert(caret, text);
  char lines[CHAT_PASTE_LINES][WRAP_LINE_SIZE];
  const int n = wrap_lines(copy.c_str(), CHAT_PASTE_WIDTH, lines, CHAT_PASTE_LINES);
  if (n <= 1) {
    showField(true);
    field_.setText(lines[0]);
    // Places the caret right behind the pasted part: pasting "xyz" into "ab" at caret 1 gives
    // "axyzb" with the caret at 4.
    field_.setCaretPosition(static_cast<unsigned>(caret + strlen(text)));
    return;
  }
  for (int i = 0; i < n; i++) submitLine(lines[i]);
  submit_chat_input();
}

void ChatInput::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  char name[24];
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    // Builds the same id strings as the constructor, so the formats in both places must stay
    // equal. The id "tab3" selects tab 3 in the store first and then marks its button.
    snprintf(name, sizeof name, "tab%i", i);
    if (id == name) {
      chat_select_tab(i);
      select_chat_tab_widget(i);
      return;
    }
    snprintf(name, sizeof name, "close%i", i);
    if (id == name) {
      // Checked here as well as in layoutTabs, so a close event for the game-server or a lobby
      // room tab does nothing.
      if (closable(i)) close_chat_tab(i);
      return;
    }
  }
}

void ChatInput::keyPressed(gcn::KeyEvent &event) {
  const int key = event.getKey().getValue();
  const bool paste = (key == 'v' && (event.isControlPressed() || event.isMetaPressed())) || key == 22;
  if (paste && SDL_HasClipboardText()) {
    char *text = SDL_GetClipboardText();
    pasteText(text);
    // SDL allocates the clipboard text and the caller has to release it with SDL_free.
    SDL_free(text);
    return;
  }
  char entry[256];
  switch (key) {
    case gcn::Key::TAB:
      completeChatInput();
      // An unconsumed Tab would let the GUI move the focus on to another widget.
      event.consume();
      return;
    case gcn::Key::UP:
      // Up reads at the index and steps afterwards: from 0 it shows the newest entry and leaves
      // the index at 1. The step stops at CHAT_HISTORY_LAST.
      history_newest(entry, sizeof entry, history_index_);
      setInputText(entry);
      history_index_ = std::min(history_index_ + 1, CHAT_HISTORY_LAST);
      return;
    case gcn::Key::DOWN:
      history_index_ = std::max(history_index_ - 1, 0);
      history_newest(entry, sizeof entry, history_index_);
      setInputText(entry);
      return;
    default: return;
  }
}

void ChatInput::layoutTabs() {
  int x = TAB_GAP;
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    gcn::Button &tab = tabs_[i];
    KMButton &close = closes_[i];
    const bool shown = chat_tab_shown(i) != 0;
    tab.setVisible(shown);
    if (!shown) {
      // A hidden tab takes its close button with it and does not advance x, so the shown tabs
      // close up without holes.
      close.setVisible(false);
      continue;
    }
    // The caption is set and the button resized only on a difference, since this runs every frame.
    if (tab.getCaption() != chat_tab_button_caption(i)) {
      tab.setCaption(chat_tab_button_caption(i));
      tab.adjustSize();
    }
    tab.setFont(chat_tab_unread(i) ? &unread_font_ : &tab_font_);
    tab.setBaseColor(i == selected_chat_tab_widget() ? SELECTED_TAB_COLOUR : TAB_COLOUR);
    tab.setPosition(x, TAB_ROW_Y);
    // The game-server and lobby tabs have no close button.
    const bool with_close = chat_tab_close_shown(i) && closable(i);
    close.setVisible(with_close);
    // Right-aligned inside its tab: a tab 100 wide at x 2 puts its close button, 20 wide, at 82,
    // and the next tab starts at 104.
    if (with_close) close.setPosition(x + tab.getWidth() - close.getWidth(), TAB_ROW_Y);
    x += tab.getWidth() + TAB_GAP;
  }
}

// Tab completion. T is the field's text and c the caret. The word W is the run of
// non-blank bytes right before the caret, from s. A slash line completes command
// names for its first word, rule keys after "set", option names after "opt", mod
// files after "lm", "loadmod" and "set mod"; everything else, and whatever of
// those finds nothing, completes the names of the people in the room.
void ChatInput::completeChatInput() {
  const std::string text = field_.getText();
  if (text.empty() || text.size() > CHAT_COMPLETE_MAX) return;
  const size_t caret = std::min<size_t>(field_.getCaretPosition(), text.size());
  const std::string tail = text.substr(caret, COMPLETED_LINE_BYTES);
  size_t s = caret;
  while (s > 0 && text[s - 1] != ' ') s--;
  const std::string word = text.substr(s, caret - s);
  const bool preceded = !word.empty() && s > 0;

  Kind kind = Kind::PLAYER;
  std::string prefix = word;
  size_t start = s;
  Matches names{{}, 0, NAME_SLOT};
  bool found = false;
  if (text[0] == '/') {
    int blanks = 0;
    // Counts the blanks after the slash up to the word's start, which gives the argument position.
    // For "/set ti" with the caret at the end, s is 5 and blanks is 1, so "ti" is completed as a
    // rule key.
    for (size_t i = 1; i <= s && i < text.size(); i++) blanks += text[i] == ' ' ? 1 : 0;
    const std::string after = text.substr(1);
    // The tables are finite, so their matches need no cap; the mod branches lower it again.
    names.limit = SIZE_MAX;
    if (blanks == 0 && word.size() >= 2) {
      kind = Kind::COMMAND;
      // The slash is part of the word but not of the command name, so it is cut from the prefix,
      // and start moves past it to keep it in the line.
      prefix = word.substr(1);
      start = s + 1;
      match_commands(names, prefix);
    } else if (blanks == 1 && s > 3 && starts_with(after, "set")) {
      kind = Kind::RULE;
      match_rules(names, prefix);
    } else if (blanks == 1 && s > 3 && starts_with(after, "opt")) {
      kind = Kind::OPTION;
      match_options(names, prefix);
    } else if (blanks == 1 && s > 3 && (starts_with(after, "lm") || starts_with(after, "loadmod"))) {
      kind = Kind::MOD;
      names.limit = MOD_MATCHES;
      match_mods(names, prefix);
    } else if (blanks == 2 && s > 4 && starts_with(after, "set mod")) {
      // A mod file here is the third word: in "/set mod ab" s is 9 and two blanks precede the
      // word.
      kind = Kind::MOD;
      names.limit = MOD_MATCHES;
      match_mods(names, prefix);
    }
    found = !names.names.empty();
  }
  Matches players{{}, CHAT_COMPLETE_PLAYERS, PLAYER_SLOT};
  if (!found) {
    kind = Kind::PLAYER;
    if (!match_players(players, prefix)) return;
  }
  const std::vector<std::string> &matches = kind == Kind::PLAYER ? players.names : names.names;
  if (matches.empty()) return;

  if (matches.size() == 1) {
    const std::string &m = matches[0];
    std::string line = text.substr(0, start) + m;
    size_t new_caret = line.size();
    if (kind != Kind::PLAYER) {
      // If "hotseat" is the one match for "/hot", the line becomes "/hotseat " and the caret goes
      // to 9, behind the blank, ready for a parameter.
      line += " " + tail;
      new_caret++;
    } else if (preceded) {
      line += tail;
    } else {
      // A name that opens the line is written as an address: "bo" matching just "Bob" gives "Bob:
      // " with the caret at 5.
      line += ": ";
      new_caret += 2;
    }
    if (line.size() > COMPLETED_LINE_BYTES) line.resize(COMPLETED_LINE_BYTES);
    field_.setText(line);
    // Clamped because the cut to 255 bytes may have shortened the line below the computed caret.
    field_.setCaretPosition(static_cast<unsigned>(std::min(new_caret, line.size())));
    return;
  }

  std::string listing = std::to_string(matches.size());
  if (kind == Kind::PLAYER) {
    // Whole names only: the listing ends with the last name that fits.
    for (const std::string &m : matches) {
      // The added 1 is the blank that follows the name.
      if (listing.size() + m.size() + 1 > PLAYER_LISTING_LIMIT) break;
      listing += m + " ";
    }
  } else {
    listing += " ";
    for (const std::string &m : matches) {
      // Tested before adding, so a listing of up to 200 bytes can still take one name of 31 bytes
      // and a blank, 232 in total.
      if (listing.size() > NAME_LISTING_LIMIT) break;
      listing += m + " ";
    }
  }
  chat_message(listing.c_str());
}

void install_chat_strip() { chat_events.tab_buttons_changed = relayout_chat_strip; }
