// First-fit allocation over one fixed arena: the DOS program's heap between
// its data and its stack. Plain code, so the host's tests check it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace outward::dos {

// The arena is tiled by blocks; each starts with a header word holding the
// block's whole size (a multiple of the word) with bit 0 set while in use.
struct Heap {
  std::uintptr_t begin;
  std::uintptr_t end;
};

// An arena from begin to end; an empty one if end is not above begin.
void heap_init(Heap& heap, void* begin, void* end);

// A block of at least size bytes, word-aligned, or null when none is free.
void* heap_take(Heap& heap, std::size_t size);

// Gives a block back; null is ignored.
void heap_give(Heap& heap, void* block);

}  // namespace outward::dos
