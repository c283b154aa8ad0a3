// The monotonic clock real-time runs keep their frames on.
#pragma once

#include <cstdint>

namespace outward::host {

std::uint64_t monotonic_ns();
// Sleeps until the monotonic time t_ns; a signal cuts the sleep short.
void sleep_until_ns(std::uint64_t t_ns);

}  // namespace outward::host
