// Startup of a .COM program: DOS enters at 100h with CS = DS = ES = SS and SP
// near the top of the segment. Code, data, BSS, heap and stack share it.
#include "platform/dos/runtime.h"

#include <cstdint>

#include "machine/platform.h"
#include "platform/dos/heap.h"

// Placed by the linker script.
extern "C" {
extern char __bss_start[], __bss_end[];
extern void (*__init_array_start[])(), (*__init_array_end[])();
extern char dos_stack_reserve[];  // an absolute symbol: its address is the size
}

// Enters with interrupts on and the direction flag unknown. ESP's upper half
// is cleared because 32-bit addressing through it must stay in the segment.
// The x87 rounds to 53 bits (OUTWARD_X87_CONTROL_WORD: all exceptions masked,
// round to nearest) so double arithmetic gives the same bits as the host's SSE2.
#define OUTWARD_STRING(x) #x
#define OUTWARD_EXPAND(x) OUTWARD_STRING(x)
asm(R"(
  .pushsection .text.start, "ax", @progbits
  .globl _start
_start:
  cld
  movzwl %sp, %esp
  andl $-4, %esp
  fninit
  pushl $)" OUTWARD_EXPAND(OUTWARD_X87_CONTROL_WORD) R"(
  fldcw (%esp)
  popl %eax
  pushl %esp
  calll dos_start
  movb $0x4C, %ah
  int $0x21
  .popsection
)");

namespace {

outward::dos::Heap heap;

}  // namespace

extern "C" {

// The heap runs from the end of BSS to the initial stack less its reserve.
[[gnu::used]] int dos_start(std::uintptr_t stack_top) {
  const std::uintptr_t reserve = reinterpret_cast<std::uintptr_t>(dos_stack_reserve);
  const std::uintptr_t heap_end = stack_top - reserve;
  // DOS gave less than the segment: the stack would meet the data.
  if (stack_top < reserve || heap_end < reinterpret_cast<std::uintptr_t>(__bss_end)) return 0xFF;
  for (char* p = __bss_start; p != __bss_end; ++p) *p = 0;
  for (auto** f = __init_array_start; f != __init_array_end; ++f) (**f)();
  outward::dos::heap_init(heap, __bss_end, reinterpret_cast<void*>(heap_end));
  return outward::dos::dos_main();
}

void* malloc(std::size_t size) {
  return outward::dos::heap_take(heap, size);
}

void free(void* block) {
  outward::dos::heap_give(heap, block);
}

// The compiler emits calls to these for block moves and fills. Built with
// -fno-tree-loop-distribute-patterns, so the loops do not turn into calls to
// themselves.
void* memset(void* dest, int value, std::size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  while (count-- != 0) *d++ = static_cast<unsigned char>(value);
  return dest;
}

void* memcpy(void* dest, const void* src, std::size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  while (count-- != 0) *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, std::size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  if (d < s) {
    while (count-- != 0) *d++ = *s++;
  } else {
    while (count-- != 0) d[count] = s[count];
  }
  return dest;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count != 0; --count, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

// Static objects with destructors register them here; a program that ends
// by returning to DOS has nothing to run them for.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

}  // extern "C"

void* outward::platform::heap_alloc(std::size_t size) {
  return malloc(size);
}

void outward::platform::heap_free(void* block) {
  free(block);
}
