// Front-end hooks for benchmarks: a virtual clock that presents nothing.
#include "platform/vga/machine.h"

namespace outward::vga {
void frontend_frame(Machine&) {}
void frontend_poll(Machine&) {}
std::uint64_t frontend_now_ns() {
  return 0;
}
void frontend_sleep_until_ns(std::uint64_t) {}
void frontend_output(const char*, std::size_t) {}
void frontend_event(const Machine&, const Event&) {}
}  // namespace outward::vga
