// The replay browser: a panel with the replays of replay/ in a list, "Load",
// "Quick Load" (shown only with option "replaycache") and "Close". A double click,
// Enter or "Load" plays the selected replay; with the replay cache on, "Load" first
// runs the whole replay through at full speed and silently, so that the player
// then watches it from the cache, while "Quick Load" starts it at once. A letter
// key jumps to the next replay beginning with it.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>

#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/list_models.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

// The most steps the silent run-through takes: twice the frames the replay cache
// holds. A replay that never comes back to frame 0 (a file that could not be read
// leaves the game running) stops there.
constexpr int CACHED_PASS_LIMIT = 2 * 4198;

// The silent run-through of a replay just loaded: the effects volume at 0, the
// hair of fighters 0 and 1 reset, then game steps (the frame, the bruises fading,
// the hair) until the playback has wrapped back to frame 0, the physics failed in a
// step (the replay stopped there, match/step_frame.h) or limit steps have run (one
// line on stderr then); the volume back as it was. Returns the steps taken.
int run_replay_through(int limit = CACHED_PASS_LIMIT);

class Replays : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Replays(gcn::Container *top);
  ~Replays() override;

  // "Quick Load" shown with "replaycache", the folder rescanned, the panel added
  // centred at y 10, the first row selected and the list focused.
  void open() override;
  void close() override;

  void action(const gcn::ActionEvent &event) override;
  // Enter loads as "Load" does; other keys jump by letter.
  void keyPressed(gcn::KeyEvent &event) override;

  gcn::Container &panel() { return panel_; }
  KMClickListBox &listBox() { return list_; }
  FileListModel &model() { return model_; }
  gcn::Button &closeButton() { return close_; }
  gcn::Button &loadButton() { return load_; }
  gcn::Button &quickLoadButton() { return quick_load_; }

 private:
  // "Load": run through first with the cache on, else at once.
  void load();
  // Starts the selected replay (replay mode 1) and leaves the screen.
  void load_plain();
  void load_cached();
  // Starts the selected replay; false when no row is selected.
  bool start_selected();

  gcn::Button close_;
  gcn::Button load_;
  gcn::Button quick_load_;
  gcn::Container panel_;
  KMScrollArea scroll_;
  gcn::Label label_;
  FileListModel model_;
  TrueTypeFont font_;
  KMClickListBox list_;
};
