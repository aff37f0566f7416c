// The long-lived objects of the program: one array of pointers, filled by the
// application's start-up in a fixed order and emptied by its shutdown in a fixed
// order. The array lives here, at the bottom of the library graph, so that each
// library can give a typed accessor for the slots of its own objects (the hair
// objects in cosmetics, the game-server connection in the application) without
// reaching up into the application.
#pragma once

constexpr int GLOBAL_OBJECT_COUNT = 21;

// The used slots of global_objects; 7, 9, 11, 13, 15 and 19 stay empty.
enum GlobalSlot : int {
  SLOT_REPLAY_LIST = 0,   // FileList: "replay", "rpl"
  SLOT_SCRIPT_LIST = 1,   // FileList: "data/script", "lua"
  SLOT_MOD_LIST = 2,      // FileList: "data/mod", "kmm"
  SLOT_SHADER_LIST = 3,   // FileList: "data/shader", "inc"
  SLOT_GUI_LIST_A = 4,    // FileList of GUI list widgets
  SLOT_GUI_LIST_B = 5,    // FileList of GUI list widgets
  SLOT_HAIR = 6,          // Hair[2], one per fighter
  SLOT_WORKER = 8,        // PeriodicWorker of the server browser
  SLOT_ROOM_USERS = 10,   // UserList of the game room
  SLOT_TAB_USERS = 12,    // UserList[8], one per chat tab
  SLOT_SERVER_CONNECTION = 14,
  SLOT_SERVER_BROWSER = 16,
  SLOT_CONFIG = 17,       // ConfigStore of default.cfg
  SLOT_CHAT_LINE = 18,    // TextLineBuffer of the chat input line
  SLOT_MENU_LIST = 20,    // ScrollList of the menu list
};

constexpr int FILE_LIST_SLOTS = 6;  // slots 0..5
constexpr int HAIR_OBJECTS = 2;
constexpr int TAB_USER_LISTS = 8;

// The long-lived objects, owned by the application for the whole run; null before
// start-up, after shutdown and in tests that create none.
extern void *global_objects[GLOBAL_OBJECT_COUNT];

// The object in a slot, as its own type; the caller names the type the slot holds.
template <class T>
T *global_object(GlobalSlot slot) {
  return static_cast<T *>(global_objects[slot]);
}
