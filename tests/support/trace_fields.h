// Fields read from a run's trace (one JSON object a line), for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace outward::test {

// The clocks of the trace's round events, in order.
std::vector<long> round_clocks(const std::string& trace);

}  // namespace outward::test
