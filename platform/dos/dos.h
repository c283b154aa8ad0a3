// Real-mode access to the PC: BIOS and DOS interrupts, I/O ports and memory in
// other segments. Built with g++ -m16: 32-bit code with size prefixes, run in
// real mode on a 386 or later, CS = DS = ES = SS = the program's segment.
//
// The compiler assumes ES = DS (string instructions) and never touches FS or
// GS, so far memory is reached through GS, or through ES saved and restored
// inside one asm statement. Offsets are 16-bit registers, so an address wraps
// modulo 65,536 within its segment.
#pragma once

#include <cstdint>

namespace outward::dos {

// An address in the program's own segment, as DOS wants it in DX.
inline std::uint16_t near(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

inline std::uint8_t port_in(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void port_out(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t far_read(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%w2), %b0" : "=q"(value) : "r"(segment), "D"(offset));
  return value;
}

inline void far_write(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  asm volatile("movw %w0, %%gs\n\tmovb %b2, %%gs:(%w1)" : : "r"(segment), "D"(offset), "q"(value));
}

// Copies count bytes from the program's segment to segment:offset. The copy
// runs with 16-bit addressing, so the destination offset wraps as it goes.
inline void far_copy(std::uint16_t segment, std::uint16_t offset, const void* bytes,
                     std::uint16_t count) {
  std::uint16_t si = near(bytes);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(si), "+c"(count)
      : "r"(segment)
      : "memory");
}

// Fills count bytes at segment:offset with value (count 0 fills nothing).
inline void far_fill(std::uint16_t segment, std::uint16_t offset, std::uint8_t value,
                     std::uint16_t count) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(offset), "+c"(count)
      : "a"(value), "r"(segment)
      : "memory");
}

// int 10h, AH = 00h. Video BIOSes may change any register but the segment
// registers and SP, so everything is saved or declared clobbered.
inline void bios_set_mode(std::uint8_t mode) {
  std::uint16_t ax = mode;
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(ax)
      :
      : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

// int 21h with AH = function and AL = value; returns AL.
inline std::uint8_t dos_al(std::uint8_t function, std::uint8_t value = 0) {
  std::uint16_t ax = static_cast<std::uint16_t>(function << 8 | value);
  asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
  return static_cast<std::uint8_t>(ax);
}

struct Registers {
  std::uint16_t cx, dx;
};

// int 21h for the date (2Ah) and time (2Ch) services: their results in CX, DX.
inline Registers dos_cx_dx(std::uint8_t function) {
  std::uint16_t ax = static_cast<std::uint16_t>(function << 8);
  Registers r;
  asm volatile("int $0x21" : "+a"(ax), "=c"(r.cx), "=d"(r.dx) : : "cc", "memory");
  return r;
}

// int 21h AH = 40h: writes count bytes from segment:offset to a handle.
// Returns the count written, or -1 on an error.
inline std::int32_t dos_write(std::uint16_t handle, std::uint16_t segment, std::uint16_t offset,
                              std::uint16_t count) {
  std::uint16_t ax = 0x4000;
  bool failed;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[seg], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(failed)
      : "b"(handle), "c"(count), "d"(offset), [seg] "S"(segment)
      : "memory");
  return failed ? -1 : ax;
}

// The program's own segment (CS = DS).
inline std::uint16_t own_segment() {
  std::uint16_t segment;
  asm("movw %%ds, %w0" : "=r"(segment));
  return segment;
}

}  // namespace outward::dos
