// A second, independent reading of the starfield: the generator, the seeding,
// the 65,536-byte window with the title picture, and the star passes. It uses
// nothing of the program's own code, so the golden window digests it gives
// are not the program checked against itself.
//
//   reference TITLE_RAW CLOCK PASSES        the window after PASSES passes, raw, on stdout
//   reference TITLE_RAW CLOCK PASSES stars  the star table after them, one star a line
//   reference centre                        clocks whose table holds a star that never recycles
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int STARS = 300;
constexpr std::uint32_t WINDOW_BYTES = 65536;
constexpr std::uint32_t PICTURE_BYTES = 32000;
constexpr std::uint32_t PICTURE_AT = 16000;

std::uint32_t generator;

void srand16(std::uint16_t seed) {
  generator = seed;
}

std::uint16_t rand15() {
  generator = generator * 214013u + 2531011u;
  return static_cast<std::uint16_t>((generator >> 16) & 0x7FFF);
}

struct Star {
  std::uint16_t depth, home_x, home_y, delay, tick;
  std::int8_t colour;
  std::uint8_t drawn;
  float scale;
};

Star stars[STARS];
std::uint8_t window[WINDOW_BYTES];

void seed_from_clock(std::uint32_t clock) {
  srand16(static_cast<std::uint16_t>((clock & 0xFFFF) | 1));
  for (Star& s : stars) {
    s.home_y = rand15() % 200;
    s.home_x = rand15() % 320;
    s.delay = rand15() % 3;
    s.tick = 0;
    s.depth = 100;
    s.scale = 1.0f;
    const int c = rand15() % 9;
    s.drawn = 0;
    s.colour = c > 6 ? 15 : c > 3 ? 8 : 7;
  }
}

std::uint16_t address(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(y) * 320u + x);
}

std::uint8_t plot_if_empty(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  std::uint8_t& b = window[address(x, y)];
  if (b != 0) return 0;
  b = colour;
  return 1;
}

void erase_pixel(std::uint16_t x, std::uint16_t y) {
  window[address(x, y)] = 0;
}

// Toward zero to 32 bits, then the low half, so that -1 reads as 65,535.
std::uint16_t low16(double v) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}

void project(const Star& s, std::uint16_t& x, std::uint16_t& y) {
  const double scale = s.scale;
  if (s.depth <= 99) {
    const std::uint16_t o = static_cast<std::uint16_t>(99 - s.depth);
    const std::uint16_t t = low16(o * 3.2 / 2);
    x = low16(s.home_x * scale + t);
    y = low16(s.home_y * scale + o);
  } else {
    const std::uint16_t o = static_cast<std::uint16_t>(s.depth - 99);
    const std::uint16_t t = low16(o * 3.2 / 2);
    x = low16(s.home_x * scale - t);
    y = low16(s.home_y * scale - o);
  }
}

void update(Star& s) {
  ++s.tick;
  std::uint16_t x, y;
  project(s, x, y);
  if (s.tick < s.delay) return;
  if (s.drawn) erase_pixel(x, y);
  s.scale = static_cast<float>(static_cast<double>(s.scale) + 0.01);
  ++s.depth;
  if (x >= 319 || x == 0 || y >= 200 || y == 0) {
    s.scale = 0.5f;
    s.depth = 50;
  }
  s.tick = 0;
  project(s, x, y);
  s.drawn = plot_if_empty(x, y, static_cast<std::uint8_t>(s.colour));
}

int centre() {
  for (std::uint32_t clock = 1; clock < 65536; clock += 2) {
    seed_from_clock(clock);
    for (int i = 0; i < STARS; ++i) {
      const Star& s = stars[i];
      if (s.home_x == 160 && s.home_y == 100 && s.delay <= 1) {
        std::printf("clock %u star %d delay %u\n", clock, i, s.delay);
      }
    }
  }
  return 0;
}

int fail(const char* what) {
  std::fprintf(stderr, "reference: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "centre") == 0) return centre();
  if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "stars") == 0)) {
    return fail("usage: reference TITLE_RAW CLOCK PASSES [stars] | reference centre");
  }
  std::FILE* picture = std::fopen(argv[1], "rb");
  if (picture == nullptr) return fail("cannot open the title picture");
  const std::size_t got = std::fread(window + PICTURE_AT, 1, PICTURE_BYTES, picture);
  const bool longer = std::fgetc(picture) != EOF;
  std::fclose(picture);
  if (got != PICTURE_BYTES || longer) return fail("the title picture is not 32,000 bytes");

  seed_from_clock(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  const unsigned long passes = std::strtoul(argv[3], nullptr, 10);
  for (unsigned long p = 0; p < passes; ++p) {
    for (Star& s : stars) update(s);
  }

  if (argc == 5) {
    for (int i = 0; i < STARS; ++i) {
      const Star& s = stars[i];
      std::printf("%d depth %u home %u %u delay %u tick %u colour %d drawn %u scale %.9g\n", i,
                  s.depth, s.home_x, s.home_y, s.delay, s.tick, s.colour, s.drawn, s.scale);
    }
  } else if (std::fwrite(window, 1, WINDOW_BYTES, stdout) != WINDOW_BYTES) {
    return fail("cannot write the window");
  }
  return std::fflush(stdout) == 0 ? 0 : fail("cannot write");
}
