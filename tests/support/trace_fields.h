// Fields read from a run's trace (one JSON object a line), for the end-to-end tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace outward::test {

// The numbers a field holds in the trace's events of one kind, in order.
std::vector<long> event_numbers(const std::string& trace, const std::string& op,
                                const std::string& field);

// The clocks of the trace's round events, in order.
inline std::vector<long> round_clocks(const std::string& trace) {
  return event_numbers(trace, "round", "clock");
}

// The codes of the trace's read_key events, in order.
inline std::vector<long> keys_read(const std::string& trace) {
  return event_numbers(trace, "read_key", "code");
}

// The 768 6-bit DAC values of the trace's last palette load before byte
// offset end, into dac; false when there is none.
bool last_palette(const std::string& trace, std::size_t end, std::uint8_t* dac);

}  // namespace outward::test
