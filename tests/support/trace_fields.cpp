#include "tests/support/trace_fields.h"

#include <cstdlib>

namespace outward::test {

std::vector<long> round_clocks(const std::string& trace) {
  std::vector<long> clocks;
  for (std::size_t at = trace.find("\"op\":\"round\""); at != std::string::npos;
       at = trace.find("\"op\":\"round\"", at + 1)) {
    clocks.push_back(std::atol(trace.c_str() + trace.find("\"clock\":", at) + 8));
  }
  return clocks;
}

}  // namespace outward::test
