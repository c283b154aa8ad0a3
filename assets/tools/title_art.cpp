#include "assets/tools/title_art.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace outward::tools {

namespace {

// Shading is done on a grid SS times finer than the picture, then averaged
// down, so the bevel and the horizon line come out anti-aliased too.
constexpr int SS = 4;
constexpr int HW = TITLE_WIDTH * SS;
constexpr int HH = TITLE_HEIGHT * SS;

// The layout, in picture pixels. The letters are drawn taller than the font's
// own proportions: a logo look, and the CRT's tall pixels stretch them further.
constexpr double INK_WIDTH = 294;
constexpr double CAP_HEIGHT = 54;
constexpr double TRACKING_EM = -0.01;  // a little tighter than the font's spacing
constexpr double SHADOW_DX = 2, SHADOW_DY = 2;
constexpr double SHADOW_LEVEL = 0.22;  // DAC intensity of the drop shadow, 0 to 1
constexpr double BEVEL_WIDTH = 2.2;    // picture pixels
constexpr double GAMMA = 2.2;          // edges are blended in linear light
// Glints: four-pointed sparkles on the outer shoulders of the first and last
// letters. Lengths in picture pixels; vertical ones shortened by the CRT's
// 1.2 pixel aspect so the sparkle looks square on screen.
constexpr double GLINT_ARM = 13, GLINT_THICKNESS = 0.5, GLINT_CORE = 1.4;
constexpr double PIXEL_ASPECT = 1.2;

// Fine grey levels: a third of a DAC step, by raising green first, then red.
constexpr int FINE_LEVELS = 63 * 3;

const std::uint8_t STANDARD_COLOURS[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Fine level (1 to FINE_LEVELS) of ramp entry k (0 to RAMP_SIZE - 1).
int ramp_level(int k) {
  return 1 + (k * (FINE_LEVELS - 1) + (RAMP_SIZE - 1) / 2) / (RAMP_SIZE - 1);
}

// The ramp entry showing fine level f: the first with that level.
int ramp_entry(int f) {
  int k = 0;
  while (k < RAMP_SIZE - 1 && ramp_level(k) < f) ++k;
  return RAMP_FIRST + k;
}

// The chrome face: a bright sky darkening towards a horizon, a hard highlight
// on it, then dark ground brightening again towards the foot of the letters.
// y runs from 0 at the cap line to 1 at the baseline; the result is 0 to 1.
double chrome(double y) {
  static const double STOPS[][2] = {{0.00, 0.98},  {0.10, 0.88}, {0.50, 0.40}, {0.545, 0.30},
                                    {0.555, 1.00}, {0.62, 0.60}, {0.72, 0.20}, {1.00, 0.66}};
  constexpr int n = sizeof STOPS / sizeof STOPS[0];
  if (y <= STOPS[0][0]) return STOPS[0][1];
  for (int i = 1; i < n; ++i) {
    if (y <= STOPS[i][0]) {
      const double t = (y - STOPS[i - 1][0]) / (STOPS[i][0] - STOPS[i - 1][0]);
      return STOPS[i - 1][1] + t * (STOPS[i][1] - STOPS[i - 1][1]);
    }
  }
  return STOPS[n - 1][1];
}

double smoothstep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Squared distance transform of one line (Felzenszwalb and Huttenlocher):
// d[q] = min over p of (q - p)^2 + f[p].
void distance_line(const double* f, int n, double* d, std::vector<int>& v, std::vector<double>& z) {
  constexpr double INF = 1e20;
  int k = 0;
  v[0] = 0;
  z[0] = -INF;
  z[1] = INF;
  for (int q = 1; q < n; ++q) {
    double s;
    for (;;) {
      const int p = v[static_cast<std::size_t>(k)];
      s = ((f[q] + q * q) - (f[p] + p * p)) / (2.0 * q - 2.0 * p);
      if (s > z[static_cast<std::size_t>(k)] || k == 0) break;
      --k;
    }
    if (s <= z[static_cast<std::size_t>(k)]) s = z[static_cast<std::size_t>(k)];
    ++k;
    v[static_cast<std::size_t>(k)] = q;
    z[static_cast<std::size_t>(k)] = s;
    z[static_cast<std::size_t>(k) + 1] = INF;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[static_cast<std::size_t>(k) + 1] < q) ++k;
    const int p = v[static_cast<std::size_t>(k)];
    d[q] = (q - p) * (q - p) + f[p];
  }
}

// Euclidean distance, in grid cells, from every cell to the nearest cell where
// feature is true.
std::vector<double> distance_to(const std::vector<bool>& feature) {
  constexpr double INF = 1e20;
  std::vector<double> grid(static_cast<std::size_t>(HW) * HH);
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = feature[i] ? 0 : INF;
  const int longest = std::max(HW, HH);
  std::vector<double> f(static_cast<std::size_t>(longest)), d(f.size());
  std::vector<int> v(f.size());
  std::vector<double> z(f.size() + 1);
  for (int x = 0; x < HW; ++x) {
    for (int y = 0; y < HH; ++y)
      f[static_cast<std::size_t>(y)] = grid[static_cast<std::size_t>(y * HW + x)];
    distance_line(f.data(), HH, d.data(), v, z);
    for (int y = 0; y < HH; ++y)
      grid[static_cast<std::size_t>(y * HW + x)] = d[static_cast<std::size_t>(y)];
  }
  for (int y = 0; y < HH; ++y) {
    double* row = &grid[static_cast<std::size_t>(y) * HW];
    std::copy(row, row + HW, f.begin());
    distance_line(f.data(), HW, row, v, z);
  }
  for (double& g : grid) g = std::sqrt(g);
  return grid;
}

struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeType() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

struct Point {
  double x, y;  // fine grid
};

// The sparkle's light at offset (dx, dy) picture pixels from its centre, 0 to 1.
double glint(double dx, double dy) {
  dy *= PIXEL_ASPECT;
  const double along_x = std::max(0.0, 1 - std::abs(dx) / GLINT_ARM);
  const double along_y = std::max(0.0, 1 - std::abs(dy) / (GLINT_ARM * 0.75));
  const double t2 = GLINT_THICKNESS * GLINT_THICKNESS;
  const double arms = std::max(along_x * along_x * std::exp(-dy * dy / t2),
                               along_y * along_y * std::exp(-dx * dx / t2));
  const double core = std::exp(-(dx * dx + dy * dy) / (GLINT_CORE * GLINT_CORE));
  const double g = std::min(1.0, arms + 0.8 * core);
  return g < 0.03 ? 0 : g;  // a sparkle ends somewhere
}

struct Glyph {
  FT_UInt index;
  FT_Pos advance;  // font units
  FT_BBox box;     // font units
};

bool load_glyph(FT_Face face, FT_UInt index, std::string& error) {
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    error = "the font has no outline for a letter of the title";
    return false;
  }
  return true;
}

// Renders the word's coverage (0 to 255) on the fine grid, and the fine rows
// of its cap line and baseline.
bool render_word(const std::string& font_path, std::vector<std::uint8_t>& coverage, double& cap_row,
                 double& base_row, std::vector<Point>& glints, std::string& error) {
  FreeType ft;
  if (FT_Init_FreeType(&ft.library) != 0) {
    error = "cannot start FreeType";
    return false;
  }
  if (FT_New_Face(ft.library, font_path.c_str(), 0, &ft.face) != 0) {
    error = "cannot read the font " + font_path + " (Debian package fonts-dejavu-core)";
    return false;
  }
  FT_Face face = ft.face;
  if (!FT_IS_SCALABLE(face)) {
    error = "the font " + font_path + " is not an outline font";
    return false;
  }

  // The layout in font units: advances, kerning and a little tracking.
  const std::size_t n = std::strlen(TITLE_WORD);
  std::vector<Glyph> glyphs(n);
  std::vector<double> pen(n);
  double pen_x = 0;
  FT_Pos cap = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Glyph& g = glyphs[i];
    g.index = FT_Get_Char_Index(face, static_cast<unsigned char>(TITLE_WORD[i]));
    if (g.index == 0) {
      error = "the font " + font_path + " has no capital letters";
      return false;
    }
    if (!load_glyph(face, g.index, error)) return false;
    g.advance = face->glyph->metrics.horiAdvance;
    FT_Outline_Get_BBox(&face->glyph->outline, &g.box);
    if (i > 0) {
      FT_Vector kern{0, 0};
      if (FT_HAS_KERNING(face))
        FT_Get_Kerning(face, glyphs[i - 1].index, g.index, FT_KERNING_UNSCALED, &kern);
      pen_x +=
          static_cast<double>(glyphs[i - 1].advance + kern.x) + TRACKING_EM * face->units_per_EM;
    }
    pen[i] = pen_x;
    if (TITLE_WORD[i] == 'T') cap = g.box.yMax;  // a flat top: the true cap height
  }
  if (cap <= 0) cap = face->units_per_EM * 7 / 10;
  const double ink_left = pen[0] + static_cast<double>(glyphs[0].box.xMin);
  const double ink_right = pen[n - 1] + static_cast<double>(glyphs[n - 1].box.xMax);

  // Font units to fine-grid pixels, and the word centred with its shadow.
  const double sx = INK_WIDTH * SS / (ink_right - ink_left);
  const double sy = CAP_HEIGHT * SS / static_cast<double>(cap);
  const double left = (HW - (INK_WIDTH + SHADOW_DX) * SS) / 2;
  cap_row = std::floor((HH - (CAP_HEIGHT + SHADOW_DY) * SS) / 2);
  base_row = cap_row + CAP_HEIGHT * SS;

  coverage.assign(static_cast<std::size_t>(HW) * HH, 0);
  std::vector<std::uint8_t> letter(coverage.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!load_glyph(face, glyphs[i].index, error)) return false;
    FT_Outline* outline = &face->glyph->outline;
    FT_Matrix m{static_cast<FT_Fixed>(std::lround(sx * 64 * 65536)), 0, 0,
                static_cast<FT_Fixed>(std::lround(sy * 64 * 65536))};
    FT_Outline_Transform(outline, &m);
    // The bitmap's bottom row is y = 0 of the outline.
    FT_Outline_Translate(outline, std::lround(((pen[i] - ink_left) * sx + left) * 64),
                         std::lround((HH - base_row) * 64));
    std::fill(letter.begin(), letter.end(), 0);
    FT_Bitmap bitmap{};
    bitmap.rows = HH;
    bitmap.width = HW;
    bitmap.pitch = HW;
    bitmap.buffer = letter.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(ft.library, outline, &bitmap) != 0) {
      error = "FreeType could not render the title";
      return false;
    }
    for (std::size_t p = 0; p < coverage.size(); ++p)
      coverage[p] = std::max(coverage[p], letter[p]);
    // A glint on the first letter's upper-left and the last one's upper-right
    // shoulder: the letter's farthest point in that direction.
    if (i == 0 || i == n - 1) {
      const int dir_x = i == 0 ? -1 : 1;
      Point best{0, 0};
      int best_reach = -4 * (HW + HH);
      for (int y = 0; y < HH; ++y) {
        for (int x = 0; x < HW; ++x) {
          if (letter[static_cast<std::size_t>(y * HW + x)] < 128) continue;
          const int reach = dir_x * x - y;
          if (reach > best_reach) {
            best_reach = reach;
            best = {x + 0.5, y + 0.5};
          }
        }
      }
      glints.push_back(best);
    }
  }
  return true;
}

}  // namespace

void title_palette(std::array<std::uint8_t, 768>& palette) {
  palette.fill(0);
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c)
      palette[static_cast<std::size_t>(i * 3 + c)] = STANDARD_COLOURS[i][c];
  }
  for (int k = 0; k < RAMP_SIZE; ++k) {
    const int f = ramp_level(k), base = f / 3, rest = f % 3;
    std::uint8_t* e = &palette[static_cast<std::size_t>((RAMP_FIRST + k) * 3)];
    e[0] = static_cast<std::uint8_t>(base + (rest >= 2 ? 1 : 0));
    e[1] = static_cast<std::uint8_t>(base + (rest >= 1 ? 1 : 0));
    e[2] = static_cast<std::uint8_t>(base);
  }
}

bool make_title_art(const std::string& font_path, TitleArt& art, std::string& error) {
  std::vector<std::uint8_t> coverage;
  double cap_row = 0, base_row = 0;
  std::vector<Point> glints;
  if (!render_word(font_path, coverage, cap_row, base_row, glints, error)) return false;

  // Signed distance to the outline, positive inside: its gradient is the
  // bevel's slope.
  std::vector<bool> inside(coverage.size()), outside(coverage.size());
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    inside[i] = coverage[i] >= 128;
    outside[i] = !inside[i];
  }
  const std::vector<double> to_outside = distance_to(outside);
  const std::vector<double> to_inside = distance_to(inside);
  auto signed_distance = [&](int x, int y) {
    x = std::clamp(x, 0, HW - 1);
    y = std::clamp(y, 0, HH - 1);
    const std::size_t i = static_cast<std::size_t>(y * HW + x);
    return to_outside[i] - to_inside[i];
  };

  // Light from the upper left, mostly from above.
  const double lx = -0.55, ly = -0.835;
  const int shadow_dx = static_cast<int>(SHADOW_DX * SS),
            shadow_dy = static_cast<int>(SHADOW_DY * SS);
  const double shadow_linear = std::pow(SHADOW_LEVEL, GAMMA);

  title_palette(art.palette);
  for (int py = 0; py < TITLE_HEIGHT; ++py) {
    for (int px = 0; px < TITLE_WIDTH; ++px) {
      double light = 0, alpha = 0;
      for (int sy = 0; sy < SS; ++sy) {
        for (int sx = 0; sx < SS; ++sx) {
          const int x = px * SS + sx, y = py * SS + sy;
          const double c = coverage[static_cast<std::size_t>(y * HW + x)] / 255.0;
          const int shx = x - shadow_dx, shy = y - shadow_dy;
          const double s =
              shx >= 0 && shy >= 0 ? coverage[static_cast<std::size_t>(shy * HW + shx)] / 255.0 : 0;
          double face = 0;
          if (c > 0) {
            const double sd = signed_distance(x, y);
            const double gx = signed_distance(x + 1, y) - signed_distance(x - 1, y);
            const double gy = signed_distance(x, y + 1) - signed_distance(x, y - 1);
            const double g = std::hypot(gx, gy);
            const double facing = g > 0 ? (-gx * lx - gy * ly) / g : 0;
            const double bevel = std::clamp(0.45 + 0.55 * facing, 0.06, 1.0);
            const double flat = chrome((y + 0.5 - cap_row) / (base_row - cap_row));
            face = bevel + (flat - bevel) * smoothstep(sd / (BEVEL_WIDTH * SS));
          }
          double lit = c * std::pow(face, GAMMA) + (1 - c) * s * shadow_linear;
          double a = c + (1 - c) * s;
          for (const Point& centre : glints) {
            const double sparkle = glint((x + 0.5 - centre.x) / SS, (y + 0.5 - centre.y) / SS);
            lit += sparkle * (1 - lit);
            a += sparkle * (1 - a);
          }
          light += lit;
          alpha += a;
        }
      }
      const std::size_t p = static_cast<std::size_t>(py * TITLE_WIDTH + px);
      if (alpha <= 0) {
        art.picture[p] = 0;
        art.coverage[p] = 0;
        continue;
      }
      const double level = std::pow(light / (SS * SS), 1 / GAMMA);
      const int fine =
          std::clamp(static_cast<int>(std::lround(level * FINE_LEVELS)), 1, FINE_LEVELS);
      art.picture[p] = static_cast<std::uint8_t>(ramp_entry(fine));
      art.coverage[p] = static_cast<std::uint8_t>(
          std::clamp(static_cast<int>(std::ceil(alpha / (SS * SS) * 255)), 1, 255));
    }
  }
  return true;
}

}  // namespace outward::tools
