#pragma once
// The growable row tables of the definition files: rows appended in file
// order through the tracked allocator, sorted once after the files are
// read and searched by binary search.
#include <cstdint>
#include <cstdlib>

#include "shell/memory.h"

template <typename Row>
struct DefRowTable {
  Row* rows;
  int32_t count;
  int32_t capacity;
};

// Appends a row: room for firstCapacity rows at first, 20 more whenever it
// is full. False (nothing added) when memory runs out.
template <typename Row>
bool DefRowAppend(DefRowTable<Row>& t, const Row& row, int firstCapacity) {
  if (!t.rows) {
    t.rows = static_cast<Row*>(TrackedAlloc(static_cast<size_t>(firstCapacity) * sizeof(Row)));
    if (!t.rows) return false;
    t.capacity = firstCapacity;
    t.count = 0;
  }
  if (t.count >= t.capacity) {
    auto* grown = static_cast<Row*>(TrackedRealloc(t.rows, static_cast<size_t>(t.capacity + 20) * sizeof(Row)));
    if (!grown) return false;
    t.rows = grown;
    t.capacity += 20;
  }
  t.rows[t.count++] = row;
  return true;
}

template <typename Row>
void DefRowSort(DefRowTable<Row>& t, int (*compare)(const void*, const void*)) {
  if (t.count > 1) std::qsort(t.rows, static_cast<size_t>(t.count), sizeof(Row), compare);
}

template <typename Row>
const Row* DefRowFind(const DefRowTable<Row>& t, const Row& key, int (*compare)(const void*, const void*)) {
  if (!t.rows || t.count <= 0) return nullptr;
  return static_cast<const Row*>(std::bsearch(&key, t.rows, static_cast<size_t>(t.count), sizeof(Row), compare));
}

template <typename Row>
void DefRowFree(DefRowTable<Row>& t) {
  TrackedFree(t.rows);
  t = {nullptr, 0, 0};
}
