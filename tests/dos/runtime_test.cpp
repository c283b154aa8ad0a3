// The DOS runtime's plain parts, run natively: the heap and the calendar.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dos/calendar.h"
#include "platform/dos/heap.h"

namespace outward::dos {
namespace {

TEST(Calendar, CountsSecondsSince1970) {
  struct Case {
    DateTime t;
    std::uint32_t seconds;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{1980, 1, 1, 0, 0, 0}, 315532800},  // the earliest DOS date
      {{2000, 2, 29, 23, 59, 59}, 951868799},
      {{2000, 3, 1, 0, 0, 0}, 951868800},
      {{2024, 12, 31, 12, 30, 15}, 1735648215},
      {{2038, 1, 19, 3, 14, 8}, 2147483648u},     // past the signed 32-bit range
      {{2099, 12, 31, 23, 59, 59}, 4102444799u},  // the latest DOS date
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seconds_since_1970(c.t), c.seconds)
        << c.t.year << "-" << int(c.t.month) << "-" << int(c.t.day);
  }
}

TEST(Calendar, AgreesWithTheCLibraryOnEveryDayOfTheDosRange) {
  for (std::uint16_t year = 1980; year <= 2099; ++year) {
    for (std::uint8_t month = 1; month <= 12; ++month) {
      for (std::uint8_t day = 1; day <= 31; ++day) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = 13;
        tm.tm_min = 7;
        tm.tm_sec = 42;
        const std::time_t expected = timegm(&tm);
        if (tm.tm_mday != day) continue;  // no such day in that month
        ASSERT_EQ(seconds_since_1970({year, month, day, 13, 7, 42}),
                  static_cast<std::uint32_t>(expected))
            << year << "-" << int(month) << "-" << int(day);
      }
    }
  }
}

class HeapTest : public testing::Test {
 protected:
  static constexpr std::size_t ARENA = 4096;
  alignas(16) unsigned char arena[ARENA];
  Heap heap{};
  void SetUp() override { heap_init(heap, arena, arena + ARENA); }

  bool inside(void* p, std::size_t size) const {
    auto* b = static_cast<unsigned char*>(p);
    return b >= arena && b + size <= arena + ARENA;
  }
};

TEST_F(HeapTest, HandsOutDisjointAlignedBlocksUntilFullThenNull) {
  std::vector<unsigned char*> blocks;
  for (int i = 0;; ++i) {
    auto* p = static_cast<unsigned char*>(heap_take(heap, 768));
    if (p == nullptr) break;
    ASSERT_TRUE(inside(p, 768));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % sizeof(std::uintptr_t), 0u);
    std::memset(p, i + 1, 768);
    blocks.push_back(p);
  }
  EXPECT_EQ(blocks.size(), ARENA / 776);  // 768 bytes and a header each
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t j = 0; j < 768; ++j) ASSERT_EQ(blocks[i][j], i + 1) << "overlap";
  }
}

TEST_F(HeapTest, ReusesFreedSpaceAndMergesNeighbours) {
  void* a = heap_take(heap, 1000);
  void* b = heap_take(heap, 1000);
  void* c = heap_take(heap, 1000);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(heap_take(heap, 2000), nullptr);
  heap_give(heap, a);
  heap_give(heap, b);
  // a and b together make room again, at a's place.
  EXPECT_EQ(heap_take(heap, 2000), a);
  heap_give(heap, nullptr);
}

TEST_F(HeapTest, TheIntrosPattern) {
  // The work palette stays while each fade takes and gives back its copy.
  void* work = heap_take(heap, 768);
  ASSERT_NE(work, nullptr);
  for (int fade = 0; fade < 100; ++fade) {
    void* copy = heap_take(heap, 768);
    ASSERT_NE(copy, nullptr) << "fade " << fade;
    EXPECT_NE(copy, work);
    heap_give(heap, copy);
  }
  heap_give(heap, work);
  EXPECT_NE(heap_take(heap, ARENA - 64), nullptr);
}

TEST(Heap, RefusesWhatCannotFit) {
  alignas(16) unsigned char arena[256];
  struct Case {
    unsigned char* begin;
    unsigned char* end;
    std::size_t size;
  };
  const Case cases[] = {
      {arena, arena + 256, 256},       // the header needs room too
      {arena, arena + 256, SIZE_MAX},  // no wrap-around of the size
      {arena, arena + 256, SIZE_MAX - 2},
      {arena + 200, arena + 100, 1},  // stack below the data: no heap
      {arena, arena + 4, 0},          // too small for any block
  };
  for (const Case& c : cases) {
    Heap heap{};
    heap_init(heap, c.begin, c.end);
    EXPECT_EQ(heap_take(heap, c.size), nullptr) << c.size;
  }
  Heap heap{};
  heap_init(heap, arena, arena + 256);
  EXPECT_NE(heap_take(heap, 256 - sizeof(std::uintptr_t)), nullptr);
}

}  // namespace
}  // namespace outward::dos
