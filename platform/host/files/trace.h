// The machine's events as JSON Lines, one object per event in order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/vga/machine.h"

namespace outward::host {

// Writes one event. t_seconds is negative in virtual-time runs (no "t" field).
void trace_event(std::FILE* out, const vga::Machine& m, const vga::Event& e, double t_seconds);
// A round of --loop begins, its calendar clock m.config.clock.
void trace_round(std::FILE* out, const vga::Machine& m, std::uint64_t round, double t_seconds);
// The last line: passes run and the cursor, rows and columns from 1.
void trace_end(std::FILE* out, const vga::Machine& m, double t_seconds);

}  // namespace outward::host
