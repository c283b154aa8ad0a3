// Front-end hooks for tests that drive the emulated machine in-process: a
// virtual clock, and a record of every event and byte of output.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vga/machine.h"

namespace outward::test {

struct Recorded {
  vga::Event::Op op;
  std::uint32_t value;
  std::uint64_t frame;
  std::array<std::uint8_t, 768> rgb;
};

extern std::vector<Recorded> events;
extern std::string output;
// Called at every frame point (after the frame count has advanced).
extern std::function<void(vga::Machine&)> on_frame;

// Starts the one machine afresh in virtual time with config, clearing the records.
void start_machine(const vga::Config& config);

}  // namespace outward::test
