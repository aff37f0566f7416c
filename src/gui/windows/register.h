// The sign-up window, display 30: a user name, a password and an optional e-mail
// address sent to the web service's account page; a new account becomes the
// logged-in one, always remembered, and the first fight-school lesson follows. The
// request runs beside the frames: the window says "connecting..." and the GUI
// manager's frame hands it the answer (pollCreation); leaving the window gives it up.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>

#include <string>

#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/login.h"
#include "gui/windows/window_shell.h"

constexpr int REGISTER_PANEL_WIDTH = 350;
constexpr int REGISTER_PANEL_HEIGHT = 450;
constexpr int REGISTER_CONNECT_SECONDS = 1;

// The window's own look at an e-mail address before the request: refused (false)
// when it begins with ".@" or with "@", has no "." or no "@", or its first "."
// comes right after its first "@". Nothing else is judged here.
bool email_passes_window_check(const std::string &email);

class Register : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Register(gcn::Container *top);
  ~Register() override;

  // Centred; the name field focused; the fields keep their text. Nothing when open.
  void open() override;
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  // The "create" button: the e-mail check and the request started (the window then
  // says "connecting..."); its end, in a later frame, makes the account.
  void createAccount();
  // The request under way looked at (the GUI manager's frame does it while the
  // window is open, never waiting; a test may wait up to wait_ms): its end taken.
  // True while it is still under way.
  bool pollCreation(int wait_ms = 0);
  bool creating() const { return creating_; }
  // The message box's text, split into rows at its line breaks.
  void setMessage(const std::string &text);

  gcn::Container &panel() { return panel_; }
  TextInputField &userField() { return user_; }
  TextInputField &passwordField() { return password_; }
  TextInputField &emailField() { return email_; }
  TextInputBox &messageBox() { return message_.box(); }
  KMScrollArea &messageView() { return message_.view(); }
  gcn::Button &createButton() { return create_; }
  gcn::Button &cancelButton() { return cancel_; }
  bool busy() const { return busy_; }

 private:
  TrueTypeFont big_font_;
  TrueTypeFont font_;
  // The password's: stars for what is typed, as the log-in window draws it.
  TrueTypeFont password_font_;
  gcn::Label title_;
  gcn::Label user_label_;
  gcn::Label password_label_;
  gcn::Label email_label_;
  AccountMessage message_;
  gcn::Button cancel_;
  gcn::Button create_;
  TextInputField user_;
  TextInputField password_;
  TextInputField email_;
  gcn::Container panel_;
  bool busy_ = false;
  // The request under way, and the pair it was started with.
  bool creating_ = false;
  std::string pending_user_;
  std::string pending_password_;

  void created(const std::string &user, const std::string &password);
  void forgetPending();
};
