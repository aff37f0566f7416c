// Placeholders of the main loop, chat store and containers: see app_placeholders.h
// for what replaces each.
#include "app/app_placeholders.h"

#include <cstdio>

#include "app/settings.h"
#include "scene/scene.h"
#include "sim/mem_object.h"

void start_main_loop(int, char **, int, int, const AppCallbacks *callbacks) {
  init_camera();
  ConfigStore *config = get_config_store();
  read_settings(config, command_line_mod);
  if (callbacks && callbacks->init) callbacks->init();
  // The window, the renderer, the GUI and the loop come here.
  save_settings(config);
  if (callbacks && callbacks->exit) callbacks->exit();
}

void chat_print(const char *text, int) {
  if (!text) return;
  fprintf(stderr, "%s\n", text);
}

void chat_init() {}
void chat_update_metrics() {}

void TextLineBuffer::init(int line_count) {
  count = capacity = line_count;
  current = 0;
  active = 0;
  max_length = 80;
}

void TextLineBuffer::release() { count = 0; }

void file_list_create(FileList **holder) {
  if (holder) *holder = mem_new<FileList>(ALLOC_GLOBAL_OBJECTS);
}

void file_list_destroy(FileList **holder) {
  if (!holder) return;
  mem_delete(*holder, ALLOC_GLOBAL_OBJECTS);
  *holder = nullptr;
}

FileList *file_list_get(FileList **holder) { return holder ? *holder : nullptr; }

int file_list_scan(FileList **, const char *, const char *) { return 0; }
