// The log-in window, display 29: the account's name and password, checked with the
// web service offline or handed to the game server's log-in online, remembered in
// km_login.dat on request; from here the sign-up window and the lost-password page.
// The password never leaves the field except into the log-in calls and the
// account file's own writer. The web log-in runs beside the frames: the window says
// "connecting..." and the GUI manager's frame hands it the answer (pollLogin, before
// the widget library's own passes, since the answer may close the window); leaving
// the window gives the request up.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>

#include <string>

#include "gui/kmscrollarea.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

constexpr int LOGIN_PANEL_WIDTH = 350;
constexpr int LOGIN_PANEL_HEIGHT = 450;
constexpr int LOGIN_CONNECT_SECONDS = 5;
constexpr int LOGIN_LINE_SIZE = 256;  // the "name password" text of the online log-in

// The lost-password page on the configured forum host, into out (size bytes).
void lost_password_url(char *out, int size);

// What the two account windows (log-in and sign-up) say while their request is
// under way.
constexpr char ACCOUNT_CONNECTING_TEXT[] = "connecting...";

// What the two account windows (log-in and sign-up) share: a caption label sized
// to its text in a font, and their panel added to the top container centred on the
// screen of the "width" and "height" options.
void set_account_label(gcn::Label &label, const char *caption, gcn::Font *font);
void add_account_panel(gcn::Container *top, gcn::Container *panel);

// The message of the two account windows, between their last row and their
// buttons: its text in rows (split at its line breaks) in a view ACCOUNT_MESSAGE_ROWS
// rows of its font high. What a web service answers can fill 255 characters, more
// rows than the panel has room for above the buttons: a longer message scrolls in
// the view (its bar, the mouse wheel) rather than running over them.
constexpr int ACCOUNT_MESSAGE_ROWS = 3;
constexpr int ACCOUNT_MESSAGE_WIDTH = 270;  // from x 40 to the fields' right edge
// The window places its buttons this far below the view.
constexpr int ACCOUNT_MESSAGE_GAP = 4;
class AccountMessage {
 public:
  AccountMessage();
  // Set up in font and added to panel at (x, y).
  void place(gcn::Container *panel, gcn::Font *font, int x, int y);
  // The text, shown from its first row.
  void setText(const std::string &text);
  TextInputBox &box() { return box_; }
  KMScrollArea &view() { return view_; }
  // The panel's y just below the view.
  int bottom() const { return view_.getY() + view_.getHeight(); }

 private:
  TextInputBox box_;
  KMScrollArea view_;
};


class Login : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Login(gcn::Container *top);
  ~Login() override;

  // Centred on the window; the name field focused; the remembered account put in
  // the fields when the file holds both values. Nothing when open.
  void open() override;
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  // The log-in of the "login" button: online, the game server's log-in at once;
  // offline, the web log-in started (the window then says "connecting...").
  void login();
  // The web log-in under way looked at (the GUI manager's frame does it while the
  // window is open, never waiting; a test may wait up to wait_ms): its end taken as
  // the log-in's. True while it is still under way.
  bool pollLogin(int wait_ms = 0);
  void setMessage(const std::string &text);

  gcn::Container &panel() { return panel_; }
  TextInputField &userField() { return user_; }
  TextInputField &passwordField() { return password_; }
  gcn::CheckBox &rememberBox() { return remember_; }
  gcn::CheckBox &showBox() { return show_; }
  // The message's rows: the log-in's refusal or error, wrapped as the sign-up's.
  TextInputBox &messageBox() { return message_.box(); }
  KMScrollArea &messageView() { return message_.view(); }
  gcn::Button &loginButton() { return login_; }
  gcn::Button &cancelButton() { return cancel_; }
  gcn::Button &remindButton() { return remind_; }
  gcn::Button &registerButton() { return register_; }
  bool loggingIn() const { return logging_in_; }

 private:
  TrueTypeFont big_font_;
  TrueTypeFont font_;
  TrueTypeFont password_font_;
  gcn::Label user_label_;
  gcn::Label password_label_;
  gcn::Label forgot_label_;
  gcn::Label no_account_label_;
  AccountMessage message_;
  gcn::Button cancel_;
  gcn::Button login_;
  gcn::Button remind_;
  gcn::Button register_;
  TextInputField user_;
  TextInputField password_;
  gcn::CheckBox remember_;
  gcn::CheckBox show_;
  gcn::Container panel_;
  bool login_done_ = false;
  // The web log-in under way, and the pair it was started with.
  bool logging_in_ = false;
  std::string pending_user_;
  std::string pending_password_;

  // The log-in accepted: the account taken, remembered on request, the window left.
  void loggedIn(const std::string &user, const std::string &password);
  void forgetPending();
};
