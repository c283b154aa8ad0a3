// GIF's variable-length LZW, fed runs of one colour as well as single
// pixels. A run extends the current string along the dictionary's chain of
// repeats of that colour in one step, so a mostly unchanged (transparent)
// frame costs about as much as its changes, not as its area.
#pragma once

#include <cstdint>
#include <vector>

namespace outward::host {

class LzwEncoder {
 public:
  // Starts an image whose pixels are below 1 << min_code_size (2 to 8).
  void begin(int min_code_size);
  void put(std::uint8_t pixel) { put_run(pixel, 1); }
  void put_run(std::uint8_t pixel, std::uint32_t count);
  // Ends the image; the code stream, without GIF's sub-block framing.
  const std::vector<std::uint8_t>& end();

 private:
  static constexpr int MAX_CODES = 4096;
  static constexpr int HASH_SIZE = 8192;

  void reset_dictionary();
  void emit(int code);
  void add(int prefix, std::uint8_t pixel);
  int find(int prefix, std::uint8_t pixel) const;

  int min_size_ = 8, clear_ = 256, next_ = 258, bits_ = 9;
  int current_ = -1;  // code of the string matched so far, -1 before the first pixel
  std::uint32_t acc_ = 0;
  int acc_bits_ = 0;
  std::vector<std::uint8_t> out_;
  // Dictionary: (prefix << 8 | pixel) + 1 keys, 0 free, with their codes.
  std::uint32_t keys_[HASH_SIZE];
  std::uint16_t codes_[HASH_SIZE];
  // Repeats: repeat_[c] = n when code c is pixel repeat_pixel_[c] n times, else 0;
  // chain_[p][n - 1] is the code of pixel p repeated n times.
  std::uint16_t repeat_[MAX_CODES];
  std::uint8_t repeat_pixel_[MAX_CODES];
  std::vector<std::uint16_t> chain_[256];
};

}  // namespace outward::host
