// Objects on the counted heap: construct and destroy C++ objects in memory from
// mem_alloc, so that long-lived objects show up in the per-tag statistics like
// every other allocation. Allocation failure exits inside mem_alloc.
#pragma once

#include <new>
#include <utility>

#include "sim/mem.h"

template <class T, class... Args>
T *mem_new(int tag, Args &&...args) {
  return new (mem_alloc(sizeof(T), tag)) T(std::forward<Args>(args)...);
}

// Destroys and frees; nothing for a null pointer.
template <class T>
void mem_delete(T *object, int tag) {
  if (!object) return;
  object->~T();
  mem_free(object, tag);
}

// An array of n default-constructed objects.
template <class T>
T *mem_new_array(int n, int tag) {
  T *array = static_cast<T *>(mem_alloc(sizeof(T) * static_cast<size_t>(n), tag));
  for (int i = 0; i < n; i++) new (&array[i]) T();
  return array;
}

// Destroys the n objects, last first, and frees the array; nothing for null.
template <class T>
void mem_delete_array(T *array, int n, int tag) {
  if (!array) return;
  for (int i = n - 1; i >= 0; i--) array[i].~T();
  mem_free(array, tag);
}
