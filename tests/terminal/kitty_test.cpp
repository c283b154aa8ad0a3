// The kitty graphics protocol: the query's reply, the image commands decoded
// back to pixels, and which frames are sent again.
#include "platform/host/terminal/kitty.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "platform/vga/display.h"

namespace outward::host {
namespace {

struct Command {
  std::map<std::string, std::string> keys;
  std::string payload;  // base64, as sent
};

// Splits a stream of ESC _ G keys ; payload ESC \ commands; anything else
// between them fails the test.
std::vector<Command> commands_in(const std::string& s) {
  std::vector<Command> out;
  std::size_t at = 0;
  while (at < s.size()) {
    EXPECT_EQ(s.compare(at, 3, "\x1b_G"), 0) << "at " << at;
    const std::size_t end = s.find("\x1b\\", at);
    if (end == std::string::npos || s.compare(at, 3, "\x1b_G") != 0) {
      ADD_FAILURE() << "unterminated command at " << at;
      break;
    }
    const std::string body = s.substr(at + 3, end - at - 3);
    const std::size_t semi = body.find(';');
    Command c;
    const std::string keys = body.substr(0, semi);
    for (std::size_t k = 0; k < keys.size();) {
      const std::size_t comma = std::min(keys.find(',', k), keys.size());
      const std::string pair = keys.substr(k, comma - k);
      const std::size_t eq = pair.find('=');
      c.keys[pair.substr(0, eq)] = pair.substr(eq + 1);
      k = comma + 1;
    }
    if (semi != std::string::npos) c.payload = body.substr(semi + 1);
    out.push_back(c);
    at = end + 2;
  }
  return out;
}

std::vector<std::uint8_t> from_base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const int v = value(c);
    EXPECT_GE(v, 0) << "not base64: " << static_cast<int>(c);
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

// The image as the terminal would hold it: the keys of the first command and
// the inflated pixels of all of them.
struct Image {
  std::map<std::string, std::string> keys;
  std::vector<std::uint8_t> rgb;
};

Image decode(const std::string& stream) {
  const std::vector<Command> commands = commands_in(stream);
  Image image;
  if (commands.empty()) return image;
  image.keys = commands.front().keys;
  std::string payload;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const bool last = i + 1 == commands.size();
    // Every chunk but the last says more follows, and is a whole number of
    // base64 quads no longer than 4096.
    EXPECT_EQ(commands[i].keys.count("m") ? commands[i].keys.at("m") : "0", last ? "0" : "1")
        << "chunk " << i;
    EXPECT_LE(commands[i].payload.size(), 4096u);
    if (!last) {
      EXPECT_EQ(commands[i].payload.size() % 4, 0u);
    }
    if (i > 0) {
      EXPECT_EQ(commands[i].keys.size(), 1u) << "chunk " << i << " repeats its keys";
    }
    payload += commands[i].payload;
  }
  const std::vector<std::uint8_t> packed = from_base64(payload);
  const int w = std::stoi(image.keys["s"]), h = std::stoi(image.keys["v"]);
  image.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  uLongf size = static_cast<uLongf>(image.rgb.size());
  EXPECT_EQ(uncompress(image.rgb.data(), &size, packed.data(), static_cast<uLong>(packed.size())),
            Z_OK);
  EXPECT_EQ(size, image.rgb.size());
  return image;
}

vga::Display test_screen() {
  vga::Display d;
  vga::set_mode(d, 0x13);
  for (int i = 0; i < 768; ++i) d.dac[i] = static_cast<std::uint8_t>((i * 7) % 64);
  for (int i = 0; i < 64000; ++i) d.window[i] = static_cast<std::uint8_t>((i * 31 + i / 320) % 256);
  return d;
}

TEST(KittyImage, DecodesToTheScreensExactPixels) {
  vga::Display d = test_screen();
  d.dac[3 * 200] = 42;  // entry 200: (42, 63, 0), that is 170, 255, 0 in 8 bits
  d.dac[3 * 200 + 1] = 63;
  d.dac[3 * 200 + 2] = 0;
  d.window[5 * 320 + 10] = 200;  // row 5: output rows 6 and 7 at 320 x 240
  d.window[64000] = 99;          // the hidden tail is not shown
  for (const auto& [w, h] : {std::pair{320, 240}, std::pair{640, 480}, std::pair{960, 720}}) {
    std::string stream;
    encode_kitty(d, w, h, stream);
    const Image image = decode(stream);
    // Transmitted and placed at once, the cursor left where it is, no replies.
    const std::map<std::string, std::string> want_keys = {{"a", "T"},
                                                          {"f", "24"},
                                                          {"o", "z"},
                                                          {"s", std::to_string(w)},
                                                          {"v", std::to_string(h)},
                                                          {"i", "7068"},
                                                          {"p", "1"},
                                                          {"q", "2"},
                                                          {"C", "1"}};
    std::map<std::string, std::string> keys = image.keys;
    keys.erase("m");
    EXPECT_EQ(keys, want_keys) << w << "x" << h;
    ASSERT_EQ(image.rgb.size(), static_cast<std::size_t>(w * h * 3));
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int entry = d.window[(y * 200 / h) * 320 + x * 320 / w];
        for (int ch = 0; ch < 3; ++ch) {
          const int want = (d.dac[entry * 3 + ch] * 255 + 31) / 63;
          if (image.rgb[static_cast<std::size_t>((y * w + x) * 3 + ch)] != want) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
  }
  // By hand at 320 x 240: source rows 0, 5, 10 ... are shown twice, so row 5
  // is output rows 6 and 7, and row 8 is source row 6.
  std::string stream;
  encode_kitty(d, 320, 240, stream);
  const Image image = decode(stream);
  for (int y : {6, 7}) {
    const std::uint8_t* px = &image.rgb[static_cast<std::size_t>((y * 320 + 10) * 3)];
    EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{170, 255, 0})) << "row " << y;
  }
  EXPECT_NE(image.rgb[(8 * 320 + 10) * 3 + 1], 255);
}

TEST(KittyReply, FoundAndTakenOutOfWhatArrived) {
  const struct {
    std::string bytes;
    bool found, ok;
    std::string left;
  } cases[] = {
      {"\x1b_Gi=7067;OK\x1b\\\x1b[?62;c", true, true, "\x1b[?62;c"},
      {"x\x1b_Gi=7067;ENOTSUPPORTED:no\x1b\\y", true, false, "xy"},
      {"\x1b_Gi=7067,p=0;OK\x1b\\", true, true, ""},
      {"\x1b_Gi=70670;OK\x1b\\", false, false, "\x1b_Gi=70670;OK\x1b\\"},  // another image
      {"\x1b_Gi=7067;O", false, false, "\x1b_Gi=7067;O"},                  // not all here yet
      {"\x1b[?62;4c", false, false, "\x1b[?62;4c"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    bool ok = false;
    EXPECT_EQ(take_kitty_reply(bytes, ok), c.found) << c.bytes;
    EXPECT_EQ(ok, c.ok) << c.bytes;
    EXPECT_EQ(bytes, c.left) << c.bytes;
  }
}

TEST(KittyImage, OnlyAChangedFrameIsSentAgain) {
  const vga::Display d = test_screen();
  ShownImage shown;
  EXPECT_TRUE(image_differs(shown, d));  // nothing on the terminal yet
  remember_image(shown, d);
  const struct {
    const char* change;
    int window_at, dac_at;
    bool differs;
  } cases[] = {
      {"nothing", -1, -1, false},         {"the last visible pixel", 63999, -1, true},
      {"the first pixel", 0, -1, true},   {"the hidden tail", 64000, -1, false},
      {"one DAC channel", -1, 767, true},
  };
  for (const auto& c : cases) {
    vga::Display next = d;
    if (c.window_at >= 0) next.window[c.window_at] ^= 1;
    if (c.dac_at >= 0) next.dac[c.dac_at] ^= 1;
    EXPECT_EQ(image_differs(shown, next), c.differs) << c.change;
  }
}

}  // namespace
}  // namespace outward::host
