#include "platform/vga/font.h"

#include "platform/vga/cp437.h"

namespace outward::vga {

namespace {

struct Layout {
  std::size_t glyphs_at;
  std::uint32_t count;
  std::uint32_t bytes_per_glyph;
  std::size_t table_at;  // 0 when there is no Unicode table
  bool utf8_table;       // PSF2 tables are UTF-8; PSF1 tables are 16-bit
};

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// Decodes one UTF-8 sequence at data[i]; returns 0xFFFFFFFF when it is broken.
std::uint32_t utf8_next(const std::uint8_t* data, std::size_t size, std::size_t& i) {
  const std::uint8_t b = data[i++];
  int more = b < 0x80             ? 0
             : (b & 0xE0) == 0xC0 ? 1
             : (b & 0xF0) == 0xE0 ? 2
             : (b & 0xF8) == 0xF0 ? 3
                                  : -1;
  if (more < 0) return 0xFFFFFFFF;
  std::uint32_t cp = more == 0 ? b : b & (0x3F >> more);
  while (more-- > 0) {
    if (i >= size || (data[i] & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = cp << 6 | (data[i++] & 0x3F);
  }
  return cp;
}

struct Wanted {
  std::uint32_t cp;
  std::uint8_t c;  // the CP437 byte that shows this code point
};

constexpr std::uint32_t REPLACEMENT_CHARACTER = 0xFFFD;
constexpr std::uint8_t QUESTION_MARK = 0x3F;

// Where a character is missing and the font has neither U+FFFD nor '?'.
constexpr std::uint8_t HOLLOW_BOX[GLYPH_HEIGHT] = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                                   0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00, 0x00};

// For each CP437 byte, the first glyph whose Unicode list holds its code point
// (0 takes the space's: the VGA shows both blank), and the font's U+FFFD glyph,
// in one pass over the table. Sequences (after
// 0xFFFE / 0xFE) describe combinations and are skipped.
void map_glyphs(const std::uint8_t* data, std::size_t size, const Layout& l, long glyph_of[256],
                long& replacement) {
  Wanted wanted[256];
  for (int c = 0; c < 256; ++c) {
    wanted[c] = {CP437_TO_UNICODE[c], static_cast<std::uint8_t>(c)};
    glyph_of[c] = -1;
  }
  replacement = -1;
  // Insertion sort by code point, for binary search.
  for (int i = 1; i < 256; ++i) {
    const Wanted w = wanted[i];
    int j = i;
    for (; j > 0 && wanted[j - 1].cp > w.cp; --j) wanted[j] = wanted[j - 1];
    wanted[j] = w;
  }
  auto take = [&](std::uint32_t v, std::uint32_t glyph) {
    if (v == REPLACEMENT_CHARACTER && replacement < 0) replacement = static_cast<long>(glyph);
    int lo = 0, hi = 256;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (wanted[mid].cp < v)
        lo = mid + 1;
      else
        hi = mid;
    }
    for (; lo < 256 && wanted[lo].cp == v; ++lo) {
      if (glyph_of[wanted[lo].c] < 0) glyph_of[wanted[lo].c] = static_cast<long>(glyph);
    }
  };
  std::size_t i = l.table_at;
  for (std::uint32_t glyph = 0; glyph < l.count && i < size; ++glyph) {
    bool in_sequence = false;
    while (i < size) {
      std::uint32_t v;
      if (l.utf8_table) {
        if (data[i] == 0xFF) {
          ++i;
          break;
        }
        if (data[i] == 0xFE) {
          ++i;
          in_sequence = true;
          continue;
        }
        v = utf8_next(data, size, i);
      } else {
        if (i + 1 >= size) return;
        v = static_cast<std::uint32_t>(data[i] | data[i + 1] << 8);
        i += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) {
          in_sequence = true;
          continue;
        }
      }
      if (!in_sequence) take(v, glyph);
    }
  }
}

// The rows of a glyph that has at least one dot, else null.
const std::uint8_t* inked_glyph(const std::uint8_t* data, const Layout& l, long glyph) {
  if (glyph < 0) return nullptr;
  const std::uint8_t* rows = data + l.glyphs_at + static_cast<std::size_t>(glyph) * GLYPH_HEIGHT;
  for (int row = 0; row < GLYPH_HEIGHT; ++row) {
    if (rows[row] != 0) return rows;
  }
  return nullptr;
}

void copy_glyph(const std::uint8_t* rows, std::uint8_t* out) {
  for (int row = 0; row < GLYPH_HEIGHT; ++row) out[row] = rows[row];
}

}  // namespace

const char* font_parse(const std::uint8_t* data, std::size_t size, Font& font, FontInfo& info) {
  info = {};
  Layout l{};
  if (size >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    l.glyphs_at = 4;
    l.count = (data[2] & 0x01) ? 512 : 256;
    l.bytes_per_glyph = data[3];
    info.width = GLYPH_WIDTH;
    info.height = data[3];
    l.table_at =
        (data[2] & 0x06) ? l.glyphs_at + static_cast<std::size_t>(l.count) * l.bytes_per_glyph : 0;
  } else if (size >= 32 && le32(data) == 0x864AB572u) {
    const std::uint32_t header = le32(data + 8), flags = le32(data + 12);
    l.count = le32(data + 16);
    l.bytes_per_glyph = le32(data + 20);
    const std::uint32_t height = le32(data + 24), width = le32(data + 28);
    if (width > 0xFFFF || height > 0xFFFF) return "its header is damaged";
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    if (header < 32 || header > size || l.count == 0 || l.count > 65536)
      return "its header is damaged";
    l.glyphs_at = header;
    l.table_at =
        (flags & 1) ? l.glyphs_at + static_cast<std::size_t>(l.count) * l.bytes_per_glyph : 0;
    l.utf8_table = true;
  } else {
    return "it is not a PSF console font";
  }
  if (info.width != GLYPH_WIDTH || info.height != GLYPH_HEIGHT)
    return "its glyphs are not 8 x 16 dots";
  if (l.bytes_per_glyph != GLYPH_HEIGHT) return "its header is damaged";
  if (l.glyphs_at + static_cast<std::size_t>(l.count) * l.bytes_per_glyph > size) {
    return "it is cut short";
  }
  if (l.table_at == 0) {
    if (l.count < 256) return "it has fewer than 256 glyphs and no Unicode table";
    for (int c = 0; c < 256; ++c) copy_glyph(data + l.glyphs_at + c * GLYPH_HEIGHT, font.glyphs[c]);
    return nullptr;
  }
  long glyph_of[256];
  long replacement;
  map_glyphs(data, size, l, glyph_of, replacement);
  // The stand-in must show: some fonts give U+FFFD a blank glyph.
  const std::uint8_t* stand_in = HOLLOW_BOX;
  info.stand_in = "a hollow box";
  if (const std::uint8_t* rows = inked_glyph(data, l, replacement)) {
    stand_in = rows;
    info.stand_in = "its U+FFFD glyph";
  } else if (const std::uint8_t* question = inked_glyph(data, l, glyph_of[QUESTION_MARK])) {
    stand_in = question;
    info.stand_in = "its ? glyph";
  }
  for (int c = 0; c < 256; ++c) {
    const long glyph = glyph_of[c];
    if (glyph < 0) ++info.missing;
    copy_glyph(
        glyph < 0 ? stand_in : data + l.glyphs_at + static_cast<std::size_t>(glyph) * GLYPH_HEIGHT,
        font.glyphs[c]);
  }
  return nullptr;
}

}  // namespace outward::vga
