// star_run: the intro's star passes on the fixed machine, printed so that a
// 32-bit x87 build and the native SSE2 build can be compared line for line.
//
//   star_run fpu
//       how this build does floating point: "x87 CCCC" (the control word in
//       effect, hexadecimal) or "sse2".
//   star_run digests PASSES EVERY CLOCK...
//       for each CLOCK: seeds as the intro does, puts the title picture into
//       the window, runs PASSES passes over all stars and prints
//       "CLOCK PASS WINDOW TABLE" (FNV-1a digests) after every EVERY-th pass
//       and after the last.
//   star_run table CLOCK PASSES
//       the star table after PASSES passes, a star a line:
//       "INDEX depth home_x home_y delay tick colour drawn scale X Y" (scale
//       as its bits, X and Y where project_star puts the star).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "machine/console.h"
#include "machine/framebuffer.h"
#include "starfield/stars.h"
#include "tests/x87/fixed_machine.h"

#if defined(__i386__) && !defined(OUTWARD_X87_CONTROL_WORD)
#error "a 32-bit build names the x87 control word it runs with"
#endif

namespace outward::x87 {

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325u;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3u;

std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
  return hash;
}

std::uint32_t scale_bits(const Star& s) {
  std::uint32_t bits;
  std::memcpy(&bits, &s.scale, sizeof bits);
  return bits;
}

// Field by field, little-endian: the digest does not depend on the record's
// layout, which may differ between the two builds.
std::uint64_t table_digest() {
  std::uint64_t hash = FNV_OFFSET;
  for (const Star& s : star_table) {
    const std::uint32_t scale = scale_bits(s);
    const std::uint8_t bytes[] = {
        static_cast<std::uint8_t>(s.depth),     static_cast<std::uint8_t>(s.depth >> 8),
        static_cast<std::uint8_t>(s.home_x),    static_cast<std::uint8_t>(s.home_x >> 8),
        static_cast<std::uint8_t>(s.home_y),    static_cast<std::uint8_t>(s.home_y >> 8),
        static_cast<std::uint8_t>(s.delay),     static_cast<std::uint8_t>(s.delay >> 8),
        static_cast<std::uint8_t>(s.tick),      static_cast<std::uint8_t>(s.tick >> 8),
        static_cast<std::uint8_t>(s.colour),    s.drawn,
        static_cast<std::uint8_t>(scale),       static_cast<std::uint8_t>(scale >> 8),
        static_cast<std::uint8_t>(scale >> 16), static_cast<std::uint8_t>(scale >> 24)};
    hash = fnv1a(hash, bytes, sizeof bytes);
  }
  return hash;
}

// The intro's start, as far as the stars see it.
void start(std::uint32_t clock) {
  fixed_clock = clock;
  srand(static_cast<std::uint16_t>((time() & 0xFFFFu) | 1u));
  seed_stars();
  set_video_mode(MODE_GRAPHICS);
  blit_title(title_picture);
}

void pass() {
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) update_star(star_table[i]);
}

void print_fpu() {
#if defined(__SSE2_MATH__)
  std::printf("sse2\n");
#else
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  std::printf("x87 %04x\n", control);
#endif
}

void print_digests(std::uint32_t clock, std::uint32_t passes, std::uint32_t every) {
  start(clock);
  for (std::uint32_t p = 1; p <= passes; ++p) {
    pass();
    if (p % every == 0 || p == passes) {
      std::printf("%lu %lu %016llx %016llx\n", static_cast<unsigned long>(clock),
                  static_cast<unsigned long>(p),
                  static_cast<unsigned long long>(fnv1a(FNV_OFFSET, window, WINDOW_SIZE)),
                  static_cast<unsigned long long>(table_digest()));
    }
  }
}

void print_table(std::uint32_t clock, std::uint32_t passes) {
  start(clock);
  for (std::uint32_t p = 0; p < passes; ++p) pass();
  for (std::uint16_t i = 0; i < STAR_COUNT; ++i) {
    const Star& s = star_table[i];
    const ScreenPoint at = project_star(s);
    std::printf("%u %u %u %u %u %u %d %u %08lx %u %u\n", i, s.depth, s.home_x, s.home_y, s.delay,
                s.tick, s.colour, s.drawn, static_cast<unsigned long>(scale_bits(s)), at.x, at.y);
  }
}

bool parse(const char* text, std::uint32_t& value) {
  char* end;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFu) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

bool parse_all(int count, char** texts) {
  std::uint32_t ignored;
  for (int i = 0; i < count; ++i) {
    if (!parse(texts[i], ignored)) return false;
  }
  return true;
}

}  // namespace

}  // namespace outward::x87

int main(int argc, char** argv) {
#if defined(__i386__)
  // First of all, as the DOS start-up does before the intro.
  const std::uint16_t control = OUTWARD_X87_CONTROL_WORD;
  asm volatile("fldcw %0" : : "m"(control));
#endif
  using namespace outward::x87;
  const char* const mode = argc > 1 ? argv[1] : "";
  std::uint32_t n[3];
  if (argc == 2 && std::strcmp(mode, "fpu") == 0) {
    print_fpu();
  } else if (argc > 4 && std::strcmp(mode, "digests") == 0 && parse(argv[2], n[0]) &&
             parse(argv[3], n[1]) && n[1] > 0 && parse_all(argc - 4, argv + 4)) {
    for (int i = 4; i < argc; ++i) {
      parse(argv[i], n[2]);
      print_digests(n[2], n[0], n[1]);
    }
  } else if (argc == 4 && std::strcmp(mode, "table") == 0 && parse(argv[2], n[0]) &&
             parse(argv[3], n[1])) {
    print_table(n[0], n[1]);
  } else {
    std::fprintf(stderr,
                 "usage: star_run fpu | digests PASSES EVERY CLOCK... | table CLOCK PASSES\n");
    return 2;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "star_run: cannot write: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
