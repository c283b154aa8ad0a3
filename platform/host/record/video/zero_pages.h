// Memory a library clears when it starts but may never use: libvpx clears a
// token buffer sized for the worst frame (92.6 MB at 1600 x 1200), which
// makes every page of it resident. A page that holds only zeros can be given
// back to the kernel unchanged: it reads as zeros again, and costs memory
// only once written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace outward::host {

// A range of addresses, end excluded.
struct AddressRange {
  std::uintptr_t start, end;
};

// The process's private writable mappings without a file, from /proc/self/maps.
std::vector<AddressRange> anonymous_mappings();

// Gives back the all-zero pages of the anonymous memory mapped now but not
// in before. A write between the check and the release would be lost, so
// nothing is given back while another thread runs: call it on the thread that
// made the mappings, right after. The bytes given back.
std::size_t release_zero_pages(const std::vector<AddressRange>& before);

}  // namespace outward::host
