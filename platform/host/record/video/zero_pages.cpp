#include "platform/host/record/video/zero_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace outward::host {

namespace {

// Whole pages of another library's memory, redzones a sanitizer keeps
// between its blocks included: read as words, unchecked.
__attribute__((no_sanitize("address"))) bool zero_page(const std::uint8_t* page, std::size_t size) {
  std::uint64_t any = 0;
  for (std::size_t i = 0; i < size; i += sizeof any) {
    std::uint64_t word = 0;
    __builtin_memcpy(&word, page + i, sizeof word);
    any |= word;
  }
  return any == 0;
}

// The pages of r not in any of before (sorted by start), in ascending runs.
std::vector<AddressRange> new_parts(AddressRange r, const std::vector<AddressRange>& before) {
  std::vector<AddressRange> parts;
  std::uintptr_t from = r.start;
  for (const AddressRange& b : before) {
    if (b.end <= from || b.start >= r.end) continue;
    if (b.start > from) parts.push_back({from, b.start});
    from = std::max(from, b.end);
  }
  if (from < r.end) parts.push_back({from, r.end});
  return parts;
}

// An address the kernel listed, as memory to read.
std::uint8_t* at_address(std::uintptr_t address) {
  return reinterpret_cast<std::uint8_t*>(address);  // NOLINT(performance-no-int-to-ptr)
}

// Pages not resident are passed over: reading them would only map the zero page.
std::size_t release_zero_runs(AddressRange r, std::size_t page) {
  std::uint8_t* const start = at_address(r.start);
  const std::size_t size = r.end - r.start, pages = size / page;
  std::vector<unsigned char> resident(pages);
  if (mincore(start, size, resident.data()) != 0) return 0;
  std::size_t released = 0;
  std::uint8_t* run = nullptr;  // the first of the zero pages before the one looked at
  auto release = [&](std::uint8_t* end) {
    if (run != nullptr && madvise(run, static_cast<std::size_t>(end - run), MADV_DONTNEED) == 0) {
      released += static_cast<std::size_t>(end - run);
    }
    run = nullptr;
  };
  for (std::size_t i = 0; i < pages; ++i) {
    std::uint8_t* p = start + i * page;
    if ((resident[i] & 1) != 0 && zero_page(p, page)) {
      if (run == nullptr) run = p;
    } else {
      release(p);
    }
  }
  release(start + size);
  return released;
}

// Whether this thread is the process's only one (a /proc that cannot be read
// counts as not).
bool single_threaded() {
  std::error_code error;
  int threads = 0;
  for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
       !error && task != end; task.increment(error)) {
    ++threads;
  }
  return !error && threads == 1;
}

}  // namespace

std::vector<AddressRange> anonymous_mappings() {
  std::vector<AddressRange> ranges;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, path;
    unsigned long inode = 1;
    fields >> range >> perms >> offset >> device >> inode >> path;
    // Private, readable and writable, no file and no name ([heap] and [stack] are named).
    if (perms.compare(0, 2, "rw") != 0 || perms.size() < 4 || perms[3] != 'p' || inode != 0 ||
        !path.empty()) {
      continue;
    }
    const std::size_t dash = range.find('-');
    if (dash == std::string::npos) continue;
    ranges.push_back({std::stoul(range.substr(0, dash), nullptr, 16),
                      std::stoul(range.substr(dash + 1), nullptr, 16)});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.start < b.start; });
  return ranges;
}

std::size_t release_zero_pages(const std::vector<AddressRange>& before) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || !single_threaded()) return 0;
  std::size_t released = 0;
  for (const AddressRange& r : anonymous_mappings()) {
    for (const AddressRange& part : new_parts(r, before)) {
      released += release_zero_runs(part, static_cast<std::size_t>(page));
    }
  }
  return released;
}

}  // namespace outward::host
