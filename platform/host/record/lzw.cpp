#include "platform/host/record/lzw.h"

#include <algorithm>
#include <cstring>

namespace outward::host {

namespace {

// The encoder starts afresh (a clear code) once this many codes exist, as
// giflib's does: every decoder handles that point.
constexpr int LAST_CODE = 4095;
// A run at least this long is not matched pixel by pixel after other pixels:
// the string so far goes out and the run follows its own chain. Decoders take
// any parse; the entry this adds may repeat one that exists, which is allowed.
constexpr std::uint32_t LONG_RUN = 8;

inline std::uint32_t slot(std::uint32_t key) {
  return (key * 2654435761u) >> 19;
}

}  // namespace

void LzwEncoder::begin(int min_code_size) {
  min_size_ = std::clamp(min_code_size, 2, 8);
  clear_ = 1 << min_size_;
  out_.clear();
  acc_ = 0;
  acc_bits_ = 0;
  current_ = -1;
  reset_dictionary();
  emit(clear_);
}

void LzwEncoder::reset_dictionary() {
  next_ = clear_ + 2;
  bits_ = min_size_ + 1;
  std::memset(keys_, 0, sizeof keys_);
  for (int p = 0; p < clear_; ++p) {
    chain_[p].assign(1, static_cast<std::uint16_t>(p));
    repeat_[p] = 1;
    repeat_pixel_[p] = static_cast<std::uint8_t>(p);
  }
}

void LzwEncoder::emit(int code) {
  acc_ |= static_cast<std::uint32_t>(code) << acc_bits_;
  acc_bits_ += bits_;
  while (acc_bits_ >= 8) {
    out_.push_back(static_cast<std::uint8_t>(acc_));
    acc_ >>= 8;
    acc_bits_ -= 8;
  }
  // The decoder widens its codes one code later than the dictionary grows.
  if (next_ >= (1 << bits_) && bits_ < 12) ++bits_;
}

int LzwEncoder::find(int prefix, std::uint8_t pixel) const {
  const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8 | pixel) + 1;
  for (std::uint32_t i = slot(key);; i = (i + 1) & (HASH_SIZE - 1)) {
    if (keys_[i] == key) return codes_[i];
    if (keys_[i] == 0) return -1;
  }
}

// Emits the current string, which pixel does not extend, and adds their join.
void LzwEncoder::add(int prefix, std::uint8_t pixel) {
  emit(prefix);
  if (next_ >= LAST_CODE) {
    emit(clear_);
    reset_dictionary();
    return;
  }
  const int code = next_++;
  if (repeat_[prefix] != 0 && repeat_pixel_[prefix] == pixel) {
    repeat_[code] = static_cast<std::uint16_t>(repeat_[prefix] + 1);
    repeat_pixel_[code] = pixel;
    chain_[pixel].push_back(static_cast<std::uint16_t>(code));
    return;  // repeats are found through their chain, never the hash
  }
  repeat_[code] = 0;
  if (find(prefix, pixel) >= 0) return;  // a second code for a known string
  const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8 | pixel) + 1;
  std::uint32_t i = slot(key);
  while (keys_[i] != 0) i = (i + 1) & (HASH_SIZE - 1);
  keys_[i] = key;
  codes_[i] = static_cast<std::uint16_t>(code);
}

void LzwEncoder::put_run(std::uint8_t pixel, std::uint32_t count) {
  while (count > 0) {
    if (current_ < 0) {
      current_ = pixel;
      --count;
      continue;
    }
    if (repeat_[current_] != 0 && repeat_pixel_[current_] == pixel) {
      // current is pixel n times: the chain holds every longer repeat known.
      const std::vector<std::uint16_t>& chain = chain_[pixel];
      const std::uint32_t n = repeat_[current_];
      const std::uint32_t step =
          std::min<std::uint32_t>(count, static_cast<std::uint32_t>(chain.size()) - n);
      if (step > 0) {
        current_ = chain[n + step - 1];
        count -= step;
        continue;
      }
    } else if (count < LONG_RUN) {
      if (const int code = find(current_, pixel); code >= 0) {
        current_ = code;
        --count;
        continue;
      }
    }
    add(current_, pixel);
    current_ = pixel;
    --count;
  }
}

const std::vector<std::uint8_t>& LzwEncoder::end() {
  if (current_ >= 0) emit(current_);
  emit(clear_ + 1);
  if (acc_bits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_));
  acc_ = 0;
  acc_bits_ = 0;
  current_ = -1;
  return out_;
}

}  // namespace outward::host
