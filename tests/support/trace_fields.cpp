/*
 * Picks values out of the trace by substring search, without parsing JSON, so the keys must be
 * written with no space around the colon.
 */
#include "tests/support/trace_fields.h"

#include <cstdlib>

namespace outward::test {

std::vector<long> event_numbers(const std::string& trace, const std::string& op,
                                const std::string& field) {
  const std::string event = "\"op\":\"" + op + "\"", key = "\"" + field + "\":";
  std::vector<long> numbers;
  for (std::size_t at = trace.find(event); at != std::string::npos;
       at = trace.find(event, at + 1)) {
    // The search runs forward from the op, so the field must come after it in the object.
    numbers.push_back(std::atol(trace.c_str() + trace.find(key, at) + key.size()));
  }
  return numbers;
}

bool last_palette(const std::string& trace, std::size_t end, std::uint8_t* dac) {
  const std::size_t load = trace.rfind("\"rgb\":\"", end);
  if (load == std::string::npos || load + 7 + 2 * 768 > trace.size()) return false;
  for (std::size_t i = 0; i < 768; ++i) {
    // Entry i is two hex digits, after the 7 characters of the key and opening quote.
    dac[i] = static_cast<std::uint8_t>(std::stoi(trace.substr(load + 7 + 2 * i, 2), nullptr, 16));
  }
  return true;
}

}  // namespace outward::test
