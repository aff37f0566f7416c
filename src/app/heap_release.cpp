#include "app/heap_release.h"

#include <malloc.h>

#include "audio/sample_loads.h"
#include "obj_model/model_loads.h"
#include "render/model_fill_builds.h"

namespace {

// A folder was put on since the last release.
bool release_due = false;
int releases = 0;

}  // namespace

bool release_free_heap_when_quiet(bool folder_put_on) {
  release_due = release_due || folder_put_on;
  if (!release_due || model_folders_held() != 0 || sample_loads_held() != 0 ||
      ModelFillBuilds::building()) return false;
  release_due = false;
  malloc_trim(0);
  releases++;
  return true;
}

int free_heap_releases() { return releases; }
