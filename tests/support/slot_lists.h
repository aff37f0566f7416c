// The six file lists of global object slots 0..5 (files/file_lists.h) for one test:
// the constructor makes them empty, fill gives a slot the names a test chooses, in
// that order, and the destructor frees them and puts back what the slots held.
#pragma once

#include <string>
#include <vector>

#include "files/file_lists.h"
#include "sim/global_objects.h"

class SlotLists {
 public:
  SlotLists() {
    for (int i = 0; i < FILE_LIST_SLOTS; i++) {
      kept_[i] = global_objects[i];
      FileList *list = nullptr;
      file_list_create(&list);
      global_objects[i] = list;
    }
  }
  ~SlotLists() {
    for (int i = 0; i < FILE_LIST_SLOTS; i++) {
      FileList *list = slot_file_list(i);
      file_list_destroy(&list);
      global_objects[i] = kept_[i];
    }
  }
  SlotLists(const SlotLists &) = delete;
  SlotLists &operator=(const SlotLists &) = delete;

  // Slot's names replaced by names, as a scan would leave them in that order.
  static void fill(int slot, const std::vector<std::string> &names) {
    FileList *list = slot_file_list(slot);
    file_list_clear(&list);
    for (const std::string &name : names) file_list_append(&list, name.c_str());
  }

 private:
  void *kept_[FILE_LIST_SLOTS];
};
