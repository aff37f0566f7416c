// Placeholders of the chat store, containers and sound effects: see app_placeholders.h
// for what replaces each.
#include "app/app_placeholders.h"

#include <cstdio>

#include "app/audio_settings.h"
#include "sim/mem_object.h"

void chat_print(const char *text, int) {
  if (!text) return;
  fprintf(stderr, "%s\n", text);
}

void chat_init() {}
void chat_update_metrics() {}
void chat_set_visible_lines(int) {}
void chat_reset_layout() {}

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

int audio_unavailable = 0;

void mark_audio_unavailable() {
  audio_unavailable = 1;
  sound_enabled = 0;
}

void free_sounds() {}
