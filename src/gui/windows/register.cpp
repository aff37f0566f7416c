/*
 * Builds the sign-up panel and carries one account request at a time from its fields to a
 * logged-in player. The create button runs the e-mail check and starts the request. An answer
 * given at once goes straight to created() or to the message box, while a pending one sets
 * creating_ and is collected later by pollCreation(). Success by either path ends in created(),
 * which stores the login, closes the panel and opens the lesson screen. busy_ and creating_
 * together keep a second request from starting.
 */
#include "gui/windows/register.h"

#include <guichan/actionevent.hpp>

#include <cstring>

#include "gui/screens.h"
#include "gui/windows/login.h"
#include "net/account.h"
#include "net/login.h"
#include "net/signup.h"
#include "options/options.h"

namespace {

const gcn::Color WHITE(255, 255, 255, 255);
const gcn::Color FIELD_BACK(24, 24, 24, 255);
const gcn::Color BUTTON_BASE(0, 0, 0, 50);

}  // namespace

bool email_passes_window_check(const std::string &email) {
  const size_t at = email.find('@');
  const size_t dot = email.find('.');
  if (dot == 0 && at == 1) return false;
  if (dot == std::string::npos || at == std::string::npos) return false;
  if (at == 0) return false;
  if (dot == at + 1) return false;
  return true;
}

Register::Register(gcn::Container *top) : WindowShell(top), big_font_(2), font_(1), password_font_(1) {
  for (TrueTypeFont *f : {&big_font_, &font_, &password_font_}) f->setColor(WHITE);
  password_font_.setPassword(true);
  const auto label = set_account_label;
  label(title_, "Register", &big_font_);
  label(user_label_, "Username", &font_);
  label(password_label_, "Password", &font_);
  label(email_label_, "Email (optional)", &font_);

  for (TextInputField *field : {&user_, &password_, &email_}) {
    field->setFont(&font_);
    field->adjustSize();
    field->setWidth(120);
    field->setBackgroundColor(FIELD_BACK);
    field->setForegroundColor(WHITE);
  }
  // Replaced only after the loop, so this field was sized with the same font as the other two.
  password_.setFont(&password_font_);

  for (auto [b, caption] : {std::pair{&cancel_, "cancel"}, std::pair{&create_, "create"}}) {
    b->setCaption(caption);
    b->setActionEventId(caption);
    b->setFont(&big_font_);
    b->adjustSize();
    b->setBaseColor(BUTTON_BASE);
    b->addActionListener(this);
  }

  panel_.add(&title_, REGISTER_PANEL_WIDTH / 2 - title_.getWidth() / 2, 210);
  panel_.add(&user_label_, 40, 250);
  panel_.add(&user_, 210, 250);
  panel_.add(&password_label_, 40, 280);
  panel_.add(&password_, 210, 280);
  panel_.add(&email_label_, 40, 310);
  panel_.add(&email_, 210, 310);
  message_.place(&panel_, &font_, 40, 340);
  // The buttons hang below the message box, so it must be placed before their row is worked out.
  const int buttons_y = message_.bottom() + ACCOUNT_MESSAGE_GAP;
  panel_.add(&cancel_, 80, buttons_y);
  panel_.add(&create_, 220, buttons_y);
  panel_.setDimension(gcn::Rectangle(0, 0, REGISTER_PANEL_WIDTH, REGISTER_PANEL_HEIGHT));
  panel_.setOpaque(true);
  panel_.setBaseColor(gcn::Color(255, 255, 255, 0));
  panel_.setBackgroundColor(gcn::Color(0, 0, 0, 0));
}

Register::~Register() {
  // The panel is a member, so it must not stay in the top container's list once this object is
  // gone.
  if (panel_.getParent() == top_) top_->remove(&panel_);
}

void Register::open() {
  if (open_) return;
  add_account_panel(top_, &panel_);
  user_.requestFocus();
  open_ = true;
  busy_ = false;
}

void Register::close() {
  if (!open_) return;
  // Leaving the window gives up a request under way.
  if (creating_) {
    register_account_cancel();
    forgetPending();
    setMessage("");
  }
  open_ = false;
  busy_ = false;
  top_->remove(&panel_);
}

// The bytes are overwritten before clear(), which by itself only drops the length and may leave
// the password in memory.
void Register::forgetPending() {
  creating_ = false;
  explicit_bzero(pending_password_.data(), pending_password_.size());
  pending_password_.clear();
  pending_user_.clear();
}

void Register::setMessage(const std::string &text) { message_.setText(text); }

void Register::createAccount() {
  if (busy_ || creating_) return;
  const std::string user = user_.getText();
  const std::string password = password_.getText();
  const std::string email = email_.getText();
  if (!email.empty() && !email_passes_window_check(email)) {
    setMessage("Please enter a valid email address");
    return;
  }
  const int started = register_account_begin(user.c_str(), password.c_str(), password.c_str(), email.c_str(),
                                             REGISTER_CONNECT_SECONDS);
  if (started == REGISTER_UNDER_WAY) {
    creating_ = true;
    // The pair is kept apart from the fields, whose text may change before the answer arrives.
    pending_user_ = user;
    pending_password_ = password;
    setMessage(ACCOUNT_CONNECTING_TEXT);
    return;
  }
  if (started != 0) {
    setMessage(register_message_wrapped(REGISTER_MESSAGE_WIDTH));
    return;
  }
  created(user, password);
}

bool Register::pollCreation(int wait_ms) {
  if (!creating_) return false;
  const int result = register_account_poll(wait_ms);
  if (result == REGISTER_UNDER_WAY) return true;
  // Copies are taken first because forgetPending() wipes the members that created() still needs;
  // the local password is wiped in turn below.
  const std::string user = pending_user_;
  std::string password = pending_password_;
  forgetPending();
  if (result != 0) {
    setMessage(register_message_wrapped(REGISTER_MESSAGE_WIDTH));
  } else {
    created(user, password);
  }
  explicit_bzero(password.data(), password.size());
  return false;
}

void Register::created(const std::string &user, const std::string &password) {
  set_login_user(user.c_str());
  set_login_password(password.c_str());
  save_login(user.c_str(), password.c_str(), true);
  login_set_stored();
  close();
  open_screen(SCREEN_TUTORIAL_LESSON);
  // Set last because close() resets it; it then blocks createAccount() until the next open().
  busy_ = true;
}

void Register::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "cancel") {
    screen_leave(SCREEN_REGISTER);
  } else if (id == "create") {
    createAccount();
  }
}
