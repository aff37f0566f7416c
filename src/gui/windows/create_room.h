// The create-room window, display 31: a room name and, behind "option", a password,
// a player limit, a lowest and a highest belt and a description. "create" joins the
// named room through the lobby, which opens it; the other settings wait here and go
// to the game server as setting lines once it starts the room's first game.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/window.hpp>

#include <string>
#include <vector>

#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/multiplayer.h"
#include "gui/windows/window_shell.h"

constexpr int CREATE_ROOM_ROWS = 6;
constexpr int CREATE_ROOM_BELTS = 21;        // belt indices 1..21, 0 no limit
constexpr int CREATE_ROOM_COMPACT_HEIGHT = 117;
constexpr int ROOM_SETTING_LINE_SIZE = 256;  // a setting line and its terminator

enum CreateRoomRow { ROW_NAME, ROW_PASSWORD, ROW_MAX_PLAYERS, ROW_MIN_BELT, ROW_MAX_BELT, ROW_DESCRIPTION };

// The belt_table row of a belt index (1 the lowest, "White"; 21 the highest).
int create_room_belt_row(int index);

// The setting lines for the window's values, in the order they are sent: "passwd",
// "maxclients" (the decimal number the text begins with, 0 for none), "minbelt"
// (the lowest belt's qi threshold), "maxbelt" (one below the next higher belt's
// threshold) and "desc", each only when its value is given. A "White" belt bounds
// nothing, so it sends no belt line; "Elite" as the highest has no higher belt and
// sends no "maxbelt". Texts end at their first CR or LF and are cut so that every
// line, at most 255 bytes, ends with its line feed.
std::vector<std::string> room_setting_lines(const std::string &password, const std::string &max_players,
                                            int min_belt, int max_belt, const std::string &description);

class CreateRoom : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit CreateRoom(gcn::Container *top);
  ~CreateRoom() override;

  // Centred across, at y 200; the option rows emptied and the belts unset. The room
  // name keeps its text. Nothing when open.
  void open() override;
  // Back to the compact form and removed; the option rows forgotten unless a room
  // was asked for. Nothing when closed.
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  // Once the game server starts a new game: the settings of a room this window
  // asked for, as lines on the game-server connection; then the option rows empty.
  void sendRoomSettings();

  gcn::Window &window() { return window_; }
  TextInputField &field(int row) { return fields_[row]; }
  gcn::Label &label(int row) { return labels_[row]; }
  gcn::Button &createButton() { return create_; }
  gcn::Button &cancelButton() { return cancel_; }
  gcn::Button &optionButton() { return option_; }
  // "min+", "min-", "max+", "max-" in that order.
  gcn::Button &beltButton(int i) { return belt_buttons_[i]; }
  int lowestBelt() const { return min_belt_; }
  int highestBelt() const { return max_belt_; }
  bool roomRequested() const { return requested_; }

 private:
  void create();
  void expand();
  void compact();
  void clear_options();
  // Keeps an index in 0..21 and the two in order, then shows its belt.
  void update_lowest();
  void update_highest();
  void show_belt(int row, int index);

  TrueTypeFont font_;
  TrueTypeFont big_font_;
  // The room password's: stars for what is typed.
  TrueTypeFont password_font_;
  gcn::Label labels_[CREATE_ROOM_ROWS];
  gcn::Button cancel_;
  gcn::Button create_;
  TextInputField fields_[CREATE_ROOM_ROWS];
  KMWindow window_;
  gcn::Button belt_buttons_[4];
  gcn::Button option_;
  bool requested_ = false;
  int min_belt_ = 0;
  int max_belt_ = 0;
};
