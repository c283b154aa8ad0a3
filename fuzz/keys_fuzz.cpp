// Any bytes from a terminal as keys: never a crash, and every byte ends up
// decoded once enough time has passed (nothing waits for ever).
#include <cstdlib>

#include "platform/host/terminal/keys.h"

using namespace outward::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder d;
  std::vector<outward::vga::Keystroke> out;
  std::uint64_t now = 1;
  std::size_t i = 0;
  while (i < size) {
    // The first byte of each chunk says how long it is and when it arrives.
    const std::size_t n = 1 + data[i] % 8;
    now += (data[i] >> 3) * 10'000'000ull;
    ++i;
    const std::size_t take = n < size - i ? n : size - i;
    decode_keys(d, std::string_view(reinterpret_cast<const char*>(data + i), take), now, out);
    expire_keys(d, now, out);
    i += take;
  }
  expire_keys(d, now + 10 * ESC_TIMEOUT_NS, out);
  if (!d.pending.empty()) std::abort();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bool sixel = false;
  take_device_attributes(bytes, sixel);
  return 0;
}
