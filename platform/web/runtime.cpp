// The little of a C runtime the module needs, with no libc beneath it: the
// heap (grown page by page from the end of static data) and the mem* functions
// the compiler may call.
#include <cstddef>
#include <cstdint>

extern "C" unsigned char __heap_base;  // the end of static data, from the linker

namespace {

constexpr std::size_t ALIGN = 16;
constexpr std::size_t PAGE = 65536;

// Each block starts with a header of ALIGN bytes holding the usable size; a
// freed block joins a first-fit list and is reused whole. The intro allocates
// a handful of 768-byte palettes and the font, so this stays tiny.
struct FreeBlock {
  std::size_t size;
  FreeBlock* next;
};

FreeBlock* free_list = nullptr;
std::uintptr_t heap_top = 0;

std::size_t round_up(std::size_t n) {
  return (n + ALIGN - 1) & ~(ALIGN - 1);
}

bool reserve(std::uintptr_t end) {
  const std::uintptr_t have = __builtin_wasm_memory_size(0) * PAGE;
  if (end <= have) return true;
  const std::size_t pages = (end - have + PAGE - 1) / PAGE;
  return __builtin_wasm_memory_grow(0, pages) != static_cast<std::size_t>(-1);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (size == 0) size = 1;
  if (size > (static_cast<std::size_t>(1) << 30)) return nullptr;
  size = round_up(size);
  for (FreeBlock** link = &free_list; *link != nullptr; link = &(*link)->next) {
    FreeBlock* block = *link;
    if (block->size >= size) {
      *link = block->next;
      return reinterpret_cast<unsigned char*>(block) + ALIGN;
    }
  }
  if (heap_top == 0) heap_top = round_up(reinterpret_cast<std::uintptr_t>(&__heap_base));
  if (size > UINTPTR_MAX - ALIGN - heap_top) return nullptr;
  const std::uintptr_t end = heap_top + ALIGN + size;
  if (!reserve(end)) return nullptr;
  auto* block = reinterpret_cast<FreeBlock*>(heap_top);
  block->size = size;
  heap_top = end;
  return reinterpret_cast<unsigned char*>(block) + ALIGN;
}

void free(void* p) {
  if (p == nullptr) return;
  auto* block = reinterpret_cast<FreeBlock*>(static_cast<unsigned char*>(p) - ALIGN);
  block->next = free_list;
  free_list = block;
}

// With bulk memory these builtins become single memory.copy / memory.fill
// instructions, never calls back into these functions.
void* memcpy(void* dst, const void* src, std::size_t n) {
  __builtin_memcpy(dst, src, n);
  return dst;
}

void* memmove(void* dst, const void* src, std::size_t n) {
  __builtin_memmove(dst, src, n);
  return dst;
}

void* memset(void* dst, int c, std::size_t n) {
  __builtin_memset(dst, c, n);
  return dst;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}
}
