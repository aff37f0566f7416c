/*
 * Builds the log-in panel once and takes one account through it, from the two text fields to the
 * stored log-in. login() either hands the pair to the game server's log-in at once or starts a web
 * request, whose end pollLogin() collects in a later frame. Both ways meet in loggedIn(), which
 * stores the pair, closes the window and moves on to the next screen. logging_in_ marks a request
 * under way and login_done_ an account already taken; login() does nothing while either is set.
 */
#include "gui/windows/login.h"

#include <guichan/actionevent.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cosmetics/apply_customs.h"
#include "gui/gui_colours.h"
#include "gui/screens.h"
#include "net/account.h"
#include "net/connection.h"
#include "net/login.h"
#include "net/signup.h"
#include "options/options.h"
#include "script/console/online_commands.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/util.h"

namespace {

const gcn::Color WHITE(255, 255, 255, 255);
const gcn::Color FIELD_BACK(24, 24, 24, 255);
const gcn::Color BUTTON_BASE(0, 0, 0, 50);

// The x that centres w in the panel: a label 100 wide lands at 350 / 2 - 50 = 125. The widget must
// already have its final width, so labels are sized before they are added.
int centred(const gcn::Widget &w) { return LOGIN_PANEL_WIDTH / 2 - w.getWidth() / 2; }

}  // namespace

// A null buffer or a size below 1 leaves out untouched; a longer address is cut to size - 1
// characters and still terminated.
void lost_password_url(char *out, int size) {
  if (!out || size < 1) return;
  snprintf(out, static_cast<size_t>(size), "http://%s/login.php?do=lostpw", net_online_config()->forum_host);
}

void set_account_label(gcn::Label &label, const char *caption, gcn::Font *font) {
  label.setCaption(caption);
  // The font goes in before adjustSize(), which measures the caption in the font the label has at
  // that moment.
  label.setFont(font);
  label.adjustSize();
}

void add_account_panel(gcn::Container *top, gcn::Container *panel) {
  const double w = option_value(OPTION_WIDTH);
  const double h = option_value(OPTION_HEIGHT);
  // The halves are taken in floating point and cut to whole pixels: a 350 x 450 panel on a 1024 x
  // 768 screen goes to (337, 159).
  top->add(panel, static_cast<int>(w / 2 - panel->getWidth() / 2.0),
           static_cast<int>(h / 2 - panel->getHeight() / 2.0));
}

// The view keeps a pointer to the box, so box_ has to stay declared before view_: it is then built
// first and destroyed last.
AccountMessage::AccountMessage() : view_(&box_) {}

void AccountMessage::place(gcn::Container *panel, gcn::Font *font, int x, int y) {
  box_.setFont(font);
  box_.setBackgroundColor(GUI_CLEAR);
  box_.setEditable(false);
  box_.setEnabled(false);
  box_.setOpaque(false);
  box_.setText("");
  // The bar on the panel's grey: a white marker on a darker track, white arrows.
  view_.setOpaque(false);
  view_.setTrackColor(gcn::Color(0, 0, 0, 96));
  view_.setMarkerColor(gcn::Color(255, 255, 255, 255));
  view_.setForegroundColor(gcn::Color(255, 255, 255, 255));
  // The height follows the font, so the view shows whole rows; bottom() is only meaningful once
  // this has run and the view has its place in the panel.
  view_.setSize(ACCOUNT_MESSAGE_WIDTH, ACCOUNT_MESSAGE_ROWS * font->getHeight());
  panel->add(&view_, x, y);
}

// The library's box splits the text into rows at its line breaks and takes their
// size whenever the text is set.
void AccountMessage::setText(const std::string &text) {
  box_.setText(text);
  // Without this, a new message would open at the place the previous one had been scrolled to.
  view_.setVerticalScrollAmount(0);
  view_.setHorizontalScrollAmount(0);
}

// Everything is created, sized and placed here, but the panel joins the top container only in
// open().
Login::Login(gcn::Container *top) : WindowShell(top), big_font_(2), font_(1), password_font_(1) {
  for (TrueTypeFont *f : {&big_font_, &font_, &password_font_}) f->setColor(WHITE);
  password_font_.setPassword(true);

  const auto label = set_account_label;
  label(user_label_, "USERNAME:", &big_font_);
  label(password_label_, "PASSWORD:", &big_font_);
  label(forgot_label_, "Forgot your password?", &font_);
  label(no_account_label_, "Don't have an account?", &font_);

  auto button = [this](gcn::Button &b, const char *caption, const char *id, gcn::Font *font) {
    b.setCaption(caption);
    b.setActionEventId(id);
    b.setFont(font);
    b.adjustSize();
    b.setBaseColor(BUTTON_BASE);
    b.addActionListener(this);
  };
  button(register_, "register", "register", &font_);
  button(remind_, "remind me", "remindme", &font_);
  button(cancel_, "cancel", "cancel", &big_font_);
  button(login_, "login", "login", &big_font_);
  // The two buttons at the bottom get one width, that of "cancel"; this must follow the
  // adjustSize() calls above, which would undo it.
  login_.setWidth(cancel_.getWidth());

  for (TextInputField *field : {&user_, &password_}) {
    field->setFont(&font_);
    // Sizes the field from the plain font; the fixed widths set below come after it so that they
    // hold.
    field->adjustSize();
    field->setBackgroundColor(FIELD_BACK);
    field->setFrameSize(1);
    field->setBaseColor(GUI_DARK_RED);
    field->setForegroundColor(WHITE);
  }
  user_.setWidth(280);
  // Only the drawing font differs from the name field's: the field holds the real text, and the
  // "Show" box swaps this font for the plain one.
  password_.setFont(&password_font_);
  password_.setWidth(210);

  remember_.setCaption("Remember me");
  remember_.setSelected(true);
  show_.setCaption("Show");
  show_.setActionEventId("show");
  show_.setSelected(false);
  show_.addActionListener(this);
  for (gcn::CheckBox *box : {&remember_, &show_}) {
    box->setFont(&font_);
    box->adjustSize();
    box->setBackgroundColor(FIELD_BACK);
    box->setForegroundColor(WHITE);
  }

  panel_.add(&user_label_, centred(user_label_), 160);
  panel_.add(&user_, 40, 190);
  panel_.add(&no_account_label_, 40, 222);
  panel_.add(&register_, 255, 218);
  panel_.add(&password_label_, centred(password_label_), 250);
  panel_.add(&password_, 40, 280);
  panel_.add(&show_, 255, 280);
  panel_.add(&forgot_label_, 40, 312);
  panel_.add(&remind_, 238, 308);
  panel_.add(&remember_, 40, 333);
  message_.place(&panel_, &font_, 40, 355);
  // The buttons hang from the message view, whose height depends on the font: with rows 14 high
  // the view ends at 355 + 42 = 397 and the buttons start at 401.
  const int buttons_y = message_.bottom() + ACCOUNT_MESSAGE_GAP;
  panel_.add(&cancel_, 80, buttons_y);
  panel_.add(&login_, 220, buttons_y);
  panel_.setDimension(gcn::Rectangle(0, 0, LOGIN_PANEL_WIDTH, LOGIN_PANEL_HEIGHT));
  panel_.setOpaque(true);
  panel_.setBaseColor(gcn::Color(255, 255, 255, 0));
  panel_.setBackgroundColor(GUI_CLEAR);
}

// The panel is a member and dies with the window, so the top container must let go of it first or
// it would keep a pointer to a destroyed widget.
Login::~Login() {
  if (panel_.getParent() == top_) top_->remove(&panel_);
}

void Login::open() {
  if (open_) return;
  add_account_panel(top_, &panel_);
  user_.requestFocus();
  open_ = true;
  // Each opening allows a new log-in; without this, login() would ignore its button after the
  // first success.
  login_done_ = false;
  // No account file is the first run's normal state, not a failure to report at
  // every opening: only a file that is there is read.
  if (access(LOGIN_FILE_PATH, F_OK) != 0) return;
  char user[LOGIN_ACCOUNT_SIZE];
  char password[LOGIN_ACCOUNT_SIZE];
  // The two buffers are filled by load_login() and read only when it returns 0; on any other
  // result the fields keep the text they had.
  if (load_login(user, password) == 0) {
    user_.setText(user);
    password_.setText(password);
    memset(password, 0, sizeof password);
  }
}

void Login::close() {
  if (!open_) return;
  // Leaving the window gives up a log-in under way.
  if (logging_in_) {
    web_login_cancel();
    forgetPending();
    setMessage("");
  }
  top_->remove(&panel_);
  open_ = false;
  // Clearing the mark here is why loggedIn() sets it only after its call to close().
  login_done_ = false;
}

void Login::forgetPending() {
  logging_in_ = false;
  // The bytes are overwritten while size() still covers them: clear() alone would set the length
  // to 0 and leave the characters in the string's memory.
  explicit_bzero(pending_password_.data(), pending_password_.size());
  pending_password_.clear();
  pending_user_.clear();
}

// A service's reply comes as one line of up to 255 characters: it is wrapped as
// the sign-up window wraps its messages, so it reads in the view's width.
void Login::setMessage(const std::string &text) {
  std::vector<char> wrapped(text.size() + 1);
  wrap_at_blanks(text.c_str(), REGISTER_MESSAGE_WIDTH, wrapped.data(), static_cast<int>(wrapped.size()));
  message_.setText(wrapped.data());
}

void Login::login() {
  // A second press or a repeated event must not start another request or store the account twice.
  if (login_done_ || logging_in_) return;
  const std::string user = user_.getText();
  const std::string password = password_.getText();
  if (user.empty()) {
    setMessage("username is empty");
    return;
  }
  LocalState *local = get_local_state();
  if (local->game_type == GAME_TYPE_ONLINE) {
    // A direct call: no console line, so the pair never reaches the history.
    char line[LOGIN_LINE_SIZE];
    snprintf(line, sizeof line, "%s %s", user.c_str(), password.c_str());
    console_login(line);
    memset(line, 0, sizeof line);
    loggedIn(user, password);
    return;
  }
  // Three outcomes: under way, to be finished by pollLogin(); 0, accepted at once; anything else,
  // a failure whose text login_reply() gives while the window stays open.
  const int started = web_login_text_begin(user.c_str(), password.c_str(), LOGIN_CONNECT_SECONDS);
  if (started == LOGIN_UNDER_WAY) {
    // The answer is taken in a later frame; the pair stays as it was given.
    logging_in_ = true;
    pending_user_ = user;
    pending_password_ = password;
    setMessage(ACCOUNT_CONNECTING_TEXT);
    return;
  }
  if (started != 0) {
    setMessage(login_reply());
    return;
  }
  setMessage("");
  loggedIn(user, password);
}

// Asks once for the result and returns true only if the request is still running. A finished one
// returns false whether it was accepted or refused, and so does a call with no request.
bool Login::pollLogin(int wait_ms) {
  if (!logging_in_) return false;
  const int result = web_login_poll(wait_ms);
  if (result == LOGIN_UNDER_WAY) return true;
  const std::string user = pending_user_;
  std::string password = pending_password_;
  // This comes after the copies, since it wipes the pair, and before loggedIn(), since close()
  // would otherwise see logging_in_ set and cancel the request as if the player had left.
  forgetPending();
  if (result != 0) {
    setMessage(login_reply());
  } else {
    setMessage("");
    loggedIn(user, password);
  }
  explicit_bzero(password.data(), password.size());
  return false;
}

void Login::loggedIn(const std::string &user, const std::string &password) {
  LocalState *local = get_local_state();
  set_login_user(user.c_str());
  set_login_password(password.c_str());
  load_user_gui_textures();
  if (remember_.isSelected()) save_login(user.c_str(), password.c_str(), true);
  login_set_stored();
  close();
  // In a local game the main menu's own enter function is called, if its screen row has one; in
  // other game types the log-in screen is simply left.
  if (local->game_type != GAME_TYPE_LOCAL) {
    screen_leave(SCREEN_LOGIN);
  } else if (const ScreenRow *menu = gui_screen_row(SCREEN_MAIN_MENU); menu && menu->enter) {
    menu->enter();
  }
  // Set last, because close() resets it; from here until the next open() login() does nothing.
  login_done_ = true;
}

// Buttons and the "Show" box are told apart by the event ids given in the constructor. "cancel"
// does not call close() itself but goes through screen_leave().
void Login::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "cancel") {
    screen_leave(SCREEN_LOGIN);
  } else if (id == "login") {
    login();
  } else if (id == "remindme") {
    char url[512];
    lost_password_url(url, sizeof url);
    launch_browser(url, 0);
  } else if (id == "register") {
    open_screen(SCREEN_REGISTER);
  } else if (id == "show") {
    password_.setFont(show_.isSelected() ? &font_ : &password_font_);
  }
}
