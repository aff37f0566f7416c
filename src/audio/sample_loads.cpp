#include "audio/sample_loads.h"

#include <SDL.h>

#include "sim/beside_frames.h"

namespace {

Mix_Chunk *convert(FILE *&file) {
  Mix_Chunk *chunk = load_sample_chunk(file);
  file = nullptr;
  return chunk;
}
void close_unread(FILE *&file) {
  if (file) fclose(file);
  file = nullptr;
}
// Freeing a chunk takes the mixer's own lock, and halts the channels that play it.
void free_chunk(Mix_Chunk *&chunk) {
  if (chunk) Mix_FreeChunk(chunk);
  chunk = nullptr;
}

BesideFrames<FILE *, Mix_Chunk *> converter({convert, close_unread, free_chunk});

}  // namespace

Mix_Chunk *load_sample_chunk(FILE *file) {
  // The stream closes the file, loaded or not.
  SDL_RWops *stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    fclose(file);
    return nullptr;
  }
  Mix_Chunk *chunk = Mix_LoadWAV_RW(stream, 1);
  // The mixer converts in one buffer sized for the widest of its steps (the samples
  // as floats, and beside them the resampler's room to write into) and keeps that
  // buffer as the chunk's: 2 to 4.4 times the samples it ends with (16-bit mono at
  // the device's rate twice, 8 kHz 8-bit mono 4.4 times), most of it written on the
  // way and so resident. Cut to the samples, the chunk holds what the header's
  // figure counts and the rest is freed (a buffer this large is mostly mapped on
  // its own, which shrinks in place and gives its pages back). The mixer frees the
  // buffer with SDL_free.
  if (chunk && chunk->allocated && chunk->alen > 0) {
    if (void *exact = SDL_realloc(chunk->abuf, chunk->alen)) chunk->abuf = static_cast<Uint8 *>(exact);
  }
  return chunk;
}

SampleTicket queue_sample_load(FILE *file) { return converter.queue(file); }

void drop_sample_load(SampleTicket ticket) { converter.drop(ticket); }

std::vector<SampleLoaded> take_finished_sample_loads() {
  std::vector<SampleLoaded> out;
  SampleLoaded loaded{0, nullptr};
  while (converter.take(&loaded.ticket, &loaded.chunk)) out.push_back(loaded);
  return out;
}

int sample_loads_held() { return converter.held(); }

bool wait_sample_loads(int limit_ms) { return converter.wait_all(limit_ms); }

void end_sample_loads() { converter.end(); }
