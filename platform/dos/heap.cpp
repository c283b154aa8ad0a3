/*
 * Hands out blocks from one arena by walking their headers from the start and taking the first
 * free one that is large enough. Each header's size leads to the next block, so the sizes must
 * always add up to the arena's end. Releasing only clears a bit; a later walk joins free
 * neighbours.
 */
#include "platform/dos/heap.h"

namespace outward::dos {

namespace {

using Word = std::uintptr_t;
constexpr Word HEADER = sizeof(Word);
constexpr Word USED = 1;
constexpr Word ALIGN = sizeof(Word);

Word& header(Word block) {
  return *reinterpret_cast<Word*>(block);
}
Word block_size(Word block) {
  return header(block) & ~USED;
}
bool in_use(Word block) {
  return (header(block) & USED) != 0;
}

}  // namespace

void heap_init(Heap& heap, void* begin, void* end) {
  const Word b = (reinterpret_cast<Word>(begin) + ALIGN - 1) & ~(ALIGN - 1);
  const Word e = reinterpret_cast<Word>(end) & ~(ALIGN - 1);
  // The order matters: e - b is unsigned and would wrap if e were below b.
  if (e <= b || e - b < 2 * HEADER) {
    heap = {0, 0};
    return;
  }
  heap = {b, e};
  header(b) = e - b;
}

void* heap_take(Heap& heap, std::size_t size) {
  // Rejecting oversized requests first keeps the rounding below from wrapping to a small need.
  if (size > heap.end - heap.begin) return nullptr;
  // With 4-byte words, a size of 5 needs 12 bytes: 5 + 4 + 3, already a multiple of 4.
  const Word need = (size + HEADER + ALIGN - 1) & ~(ALIGN - 1);
  for (Word block = heap.begin; block < heap.end; block += block_size(block)) {
    if (in_use(block)) continue;
    // Free neighbours merge here rather than at release, which stays O(1).
    for (Word next = block + block_size(block); next < heap.end && !in_use(next);
         next = block + block_size(block)) {
      header(block) += block_size(next);
    }
    const Word have = block_size(block);
    if (have < need) continue;
    // A remainder too small for a header and one word stays in the block, so have, not need, is
    // recorded.
    if (have - need >= 2 * HEADER) {
      header(block + need) = have - need;
      header(block) = need | USED;
    } else {
      header(block) = have | USED;
    }
    return reinterpret_cast<void*>(block + HEADER);
  }
  return nullptr;
}

void heap_give(Heap&, void* block) {
  if (block == nullptr) return;
  // The size bits stay, since the walk still steps over this block by them.
  header(reinterpret_cast<Word>(block) - HEADER) &= ~USED;
}

}  // namespace outward::dos
