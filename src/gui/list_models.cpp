/*
 * Supplies list boxes with rows on demand, looking the source up again at each call instead of
 * keeping the texts. In FileListModel, setFilter stores the matching row numbers, and the count
 * and text calls go through them while the filtered count is above 0, else straight to the file
 * list. ServerListModel keeps only its two pointers: both of its calls turn the selected row into
 * a fresh copy of that room's record through selected_room.
 */
#include "gui/list_models.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/file_lists.h"
#include "gui/kmlistbox.h"
#include "net/server_list.h"
#include "sim/global_objects.h"
#include "sim/util.h"

// ---- FileListModel ----

FileListModel::FileListModel(int slot) : slot_(slot) {
  filtered_ = static_cast<int *>(std::malloc(sizeof(int) * FILE_FILTER_INITIAL));
  capacity_ = filtered_ ? FILE_FILTER_INITIAL : 0;
}

FileListModel::~FileListModel() { std::free(filtered_); }

char **FileListModel::names(int *count) const {
  // Asked at every use: a rescan replaces the names.
  char **list = slot_list_names(slot_, count);
  // With the count forced to 0 here, getNumberOfElements can return it without looking at the
  // list.
  if (!list || *count < 0) *count = 0;
  return list;
}

const char *FileListModel::name_at(int i) const {
  int count = 0;
  char **list = names(&count);
  if (!list || i < 0 || i >= count || !list[i]) return nullptr;
  return list[i];
}

int FileListModel::getNumberOfElements() {
  if (filtered_count_ > 0) return filtered_count_;
  int count = 0;
  names(&count);
  return count;
}

std::string FileListModel::getElementAt(int i) {
  const char *name = nullptr;
  if (filtered_count_ > 0) {
    if (i >= 0 && i < filtered_count_) name = name_at(filtered_[i]);
  } else {
    name = name_at(i);
  }
  return name ? std::string(name) : std::string();
}

int FileListModel::letterJump(int c, int row) {
  int count = 0;
  char **list = names(&count);
  if (!list) return -1;
  auto search = [&](int from) {
    for (int i = from; i < count; i++) {
      // The cast keeps bytes above 127 positive, so they can equal c.
      if (list[i] && static_cast<unsigned char>(list[i][0]) == c) return i;
    }
    return -1;
  };
  // With "ant", "bat", "bee", the letter b and row 2, the search from 3 finds nothing and the
  // second one, from 0, gives 1.
  int found = search(row < 0 ? 0 : row + 1);
  if (found < 0 && row >= 1) found = search(0);
  return found;
}

void FileListModel::setFilter(const std::string &text) {
  // Cleared first, so each early return below leaves the whole list showing.
  filtered_count_ = 0;
  if (text.empty()) {
    filter_[0] = '\0';
    return;
  }
  n_strncpyz(filter_, text.c_str(), FILE_FILTER_SIZE + 1);
  const size_t length = strlen(filter_);
  int count = 0;
  char **list = names(&count);
  if (!list) return;
  for (int i = 0; i < count; i++) {
    if (!list[i] || strncasecmp(list[i], filter_, length) != 0) continue;
    // The 21st match grows the array from 20 to 40 rows. If the first allocation failed, both the
    // capacity and the pointer are null, and realloc then allocates afresh. The result goes to a
    // separate pointer because a failed realloc leaves the old block valid and still owned here.
    if (filtered_count_ == capacity_) {
      const int grown = capacity_ + FILE_FILTER_GROWTH;
      int *bigger = static_cast<int *>(std::realloc(filtered_, sizeof(int) * grown));
      if (!bigger) continue;  // no memory: this name is left out
      filtered_ = bigger;
      capacity_ = grown;
    }
    filtered_[filtered_count_++] = i;
  }
}

// ---- ServerListModel ----

namespace {

// The record of the room selected in the list; false when none is selected, the
// list holds no rooms or the selected row maps to none.
bool selected_room(KMListBox *room_list, RoomOrderModel *order, ServerListRecord *out) {
  if (!room_list || room_list->getSelected() < 0) return false;
  ServerBrowser *browser = global_object<ServerBrowser>(SLOT_SERVER_BROWSER);
  if (!browser || browser->entry_count() == 0) return false;
  return room_record_for_row(order, room_list->getSelected(), out);
}

}  // namespace

int ServerListModel::getNumberOfElements() {
  auto record = std::make_unique<ServerListRecord>();
  if (!selected_room(room_list_, order_model_, record.get())) return 0;
  // Counting stops at the first empty name, so a name after a gap is not counted.
  int n = 0;
  while (n < ROOM_PLAYER_NAMES_SHOWN && record->clients[n][0] != '\0') n++;
  return n;
}

std::string ServerListModel::getElementAt(int i) {
  if (i < 0 || i >= SERVER_CLIENT_SLOTS) return std::string();
  auto record = std::make_unique<ServerListRecord>();
  if (!selected_room(room_list_, order_model_, record.get())) return std::string();
  const char *name = record->clients[i];
  // The length is bounded because a name that fills its field may have no terminating zero.
  return std::string(name, strnlen(name, SERVER_CLIENT_NAME_SIZE));
}
