// The list models several windows share: FileListModel shows one of the
// application's file lists (replays, scripts, mods, shaders) with a letter jump and
// a search filter; ServerListModel lists the players inside the room selected in
// the room browser. Main thread only.
#pragma once

#include <guichan/listmodel.hpp>

#include <string>

class KMListBox;
class RoomOrderModel;

constexpr int FILE_FILTER_SIZE = 256;        // bytes of the filter text kept
constexpr int FILE_FILTER_INITIAL = 20;      // filtered rows allocated at first
constexpr int FILE_FILTER_GROWTH = 20;       // rows added when the array is full
constexpr int ROOM_PLAYER_NAMES_SHOWN = 16;  // names of one room the browser lists

class FileListModel : public gcn::ListModel {
 public:
  // slot: the global object slot of the list (0 replays, 1 scripts, 2 mods,
  // 3 shaders). No filter; room for 20 filtered rows (0 when that allocation fails).
  explicit FileListModel(int slot);
  ~FileListModel() override;
  FileListModel(const FileListModel &) = delete;
  FileListModel &operator=(const FileListModel &) = delete;

  // The filtered count while a filter matches, else the whole list's count.
  int getNumberOfElements() override;
  // Row i of the filtered rows or of the whole list; "" outside.
  std::string getElementAt(int i) override;

  // The row of the next name after `row` whose first byte is c (exactly): from
  // row + 1 (0 with no selection) to the last name, then, when nothing was found
  // and row >= 1, once more from 0. -1 when no name begins with c. The whole list
  // is searched, whatever the filter shows.
  int letterJump(int c, int row);
  // Keeps the names that begin with text, ignoring case, in list order; an empty
  // text, or one that matches no name, shows the whole list again.
  void setFilter(const std::string &text);

  int getSlot() const { return slot_; }
  int filteredCount() const { return filtered_count_; }
  int capacity() const { return capacity_; }
  const char *filterText() const { return filter_; }

 private:
  // The file list's names and count, fetched anew at every use.
  char **names(int *count) const;
  // The name row i of the list refers to; null when the list no longer has it.
  const char *name_at(int i) const;

  int slot_;
  // Rows of the file list that the filter keeps. Indices rather than pointers: the
  // application rescans its lists whenever a window refreshes, which frees the
  // old names, so a stale filter shows other names but never reads freed memory.
  int *filtered_ = nullptr;
  int filtered_count_ = 0;  // 0: no filter in force
  int capacity_ = 0;
  char filter_[FILE_FILTER_SIZE + 1] = {};
};

// The client names of the room selected in the room browser's list (16 at most),
// read from the server list without waiting for its worker.
class ServerListModel : public gcn::ListModel {
 public:
  // Neither is owned: the room list and its order model belong to the browser.
  ServerListModel(KMListBox *room_list, RoomOrderModel *order_model)
      : room_list_(room_list), order_model_(order_model) {}

  // 0 without a selection, without rooms or when the selected row maps to no
  // room; else the names before the first empty one, at most 16.
  int getNumberOfElements() override;
  // Client name i of the selected room; "" as above or outside the names.
  std::string getElementAt(int i) override;

 private:
  KMListBox *room_list_;
  RoomOrderModel *order_model_;
};
