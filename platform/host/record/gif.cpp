#include "platform/host/record/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/files/output_file.h"
#include "platform/host/record/lzw.h"
#include "platform/vga/render.h"

namespace outward::host {

std::uint64_t gif_hundredths(std::uint64_t frames) {
  constexpr std::uint64_t NUM = 7184, DEN = 5035;
  return (frames / DEN) * NUM + ((frames % DEN) * NUM * 2 + DEN) / (2 * DEN);
}

namespace {

constexpr std::uint64_t MAX_DELAY = 65535;  // hundredths in a GIF delay field
constexpr std::uint32_t BLACK = 0xFF000000u;
// Stands for the transparent entry in a colour table; shown as black where a
// viewer ignores transparency. Rendered colours are all opaque, so never this.
constexpr std::uint32_t TRANSPARENT_KEY = 0x00000001u;

// Colours of one image and their indices, at most 256.
struct ColourTable {
  static constexpr int SLOTS = 1024;
  std::uint32_t keys[SLOTS];
  std::uint8_t values[SLOTS];
  std::vector<std::uint32_t> colours;

  void clear() {
    std::memset(keys, 0, sizeof keys);
    colours.clear();
  }
  // The colour's index, added if new; -1 when the table is full.
  int index(std::uint32_t rgb) {
    std::uint32_t i = (rgb * 2654435761u) >> 22;
    while (keys[i] != 0) {
      if (keys[i] == rgb) return values[i];
      i = (i + 1) & (SLOTS - 1);
    }
    if (colours.size() == 256) return -1;
    keys[i] = rgb;
    values[i] = static_cast<std::uint8_t>(colours.size());
    colours.push_back(rgb);
    return values[i];
  }
};

struct Run {
  std::uint8_t pixel;
  std::uint32_t count;
};

// Nearest-neighbour placement of a source picture in the GIF: output column
// x shows source column sx for begin_x[sx] <= x < begin_x[sx + 1]; rows alike.
// Nearest keeps every pixel a DAC colour, which a smoothing step would not.
struct Placement {
  int sw = 0, sh = 0;
  Rect r{};
  std::vector<int> begin_x, begin_y;
};

Placement place(int sw, int sh, const PictureSize& size) {
  Placement p;
  p.sw = sw;
  p.sh = sh;
  p.r = picture_rect(sw, sh, size);
  auto begins = [](int src, int offset, int span) {
    std::vector<int> b(static_cast<std::size_t>(src) + 1);
    for (int s = 0; s <= src; ++s) {
      b[static_cast<std::size_t>(s)] =
          offset + static_cast<int>((static_cast<std::int64_t>(s) * span + src - 1) / src);
    }
    return b;
  };
  p.begin_x = begins(sw, p.r.x, p.r.w);
  p.begin_y = begins(sh, p.r.y, p.r.h);
  return p;
}

struct Image {
  int x = 0, y = 0, w = 0, h = 0;
  int transparent = -1;
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> blocks;  // LZW data in sub-blocks, each led by its length
  std::uint64_t start = 0;           // hundredths from the first frame
};

class GifRecorder : public FrameSink {
 public:
  GifRecorder(const PictureSize& size, bool loop, const vga::Font* font)
      : size_(size), loop_(loop), font_(font) {}
  ~GifRecorder() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }

  bool open(const std::string& path, std::string& error) {
    if (!file_.open(path, error)) return false;
    path_ = path;
    int code = 0;
    gif_ = EGifOpen(file_.file(), write_to_file, &code);
    if (gif_ == nullptr) return fail_with(error, code);
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, size_.width, size_.height, 8, 0, nullptr) == GIF_ERROR) {
      return fail_with(error, gif_->Error);
    }
    if (loop_ && !put_loop_block()) return fail_with(error, gif_->Error);
    source_.resize(vga::MAX_RENDER_PIXELS);
    previous_.resize(vga::MAX_RENDER_PIXELS);
    return true;
  }

  void frame(const vga::Machine& m) override {
    if (!error_.empty()) return;
    const std::uint64_t n = m.display.frame;
    if (!started_) {
      first_ = n;
      started_ = true;
    }
    last_ = n;
    if ((n - first_) % 2 != 0) return;
    int sw = 0, sh = 0;
    vga::render_size(m.display, sw, sh);
    vga::render(m.display, font_, source_.data());
    if (sw != placement_.sw || sh != placement_.sh) {
      placement_ = place(sw, sh, size_);
      full_frame();
    } else if (!changed_region()) {
      return;  // the image shown goes on: its delay grows
    }
    std::swap(source_, previous_);
    next_.start = gif_hundredths(n - first_);
    if (has_pending_ && !write_pending(next_.start)) return;
    std::swap(pending_, next_);
    has_pending_ = true;
  }

  bool finish(std::string& error) override {
    if (error_.empty() && has_pending_) write_pending(gif_hundredths(last_ + 1 - first_));
    has_pending_ = false;
    if (gif_ != nullptr) {
      int code = 0;
      if (EGifCloseFile(gif_, &code) == GIF_ERROR && error_.empty()) {
        error_ = std::string("cannot write the GIF: ") + GifErrorString(code);
      }
      gif_ = nullptr;
    }
    // A failed write's own cause says more than giflib's "write failed".
    if (file_.write_errno() != 0) error_ = cause_of(file_.write_errno());
    if (error_.empty() && file_.commit(error_)) return true;
    file_.discard();
    error = "--record " + path_ + ": " + error_;
    return false;
  }

 private:
  static int write_to_file(GifFileType* gif, const GifByteType* bytes, int count) {
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(count),
                                        static_cast<std::FILE*>(gif->UserData)));
  }

  // The application extension NETSCAPE2.0 with loop count 0: play for ever.
  // It must come before the first image.
  bool put_loop_block() {
    static const GifByteType NAME[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType FOREVER[] = {1, 0, 0};  // sub-block 1, loop count 0 (16 bits)
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif_, sizeof NAME, NAME) != GIF_ERROR &&
           EGifPutExtensionBlock(gif_, sizeof FOREVER, FOREVER) != GIF_ERROR &&
           EGifPutExtensionTrailer(gif_) != GIF_ERROR;
  }

  bool fail_with(std::string& error, int code) {
    error = file_.write_errno() != 0 ? cause_of(file_.write_errno()) : GifErrorString(code);
    file_.discard();
    return false;
  }

  // The whole screen: the picture and its letterbox.
  void full_frame() {
    const Placement& p = placement_;
    table_.clear();
    std::uint32_t darkest = 0xFFFFFFFFu;
    auto brightness = [](std::uint32_t c) {
      return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
    };
    for (int i = 0; i < p.sw * p.sh; ++i) {
      const std::uint32_t c = source_[static_cast<std::size_t>(i)];
      table_.index(c);
      if (brightness(c) < brightness(darkest)) darkest = c;
    }
    int bar = 0;
    if (p.r.x > 0 || p.r.y > 0 || p.r.w < size_.width || p.r.h < size_.height) {
      bar = table_.index(BLACK);
      // 256 colours and none of them black: the bars take the darkest.
      if (bar < 0) bar = table_.index(darkest);
    }
    const auto bar_pixel = static_cast<std::uint8_t>(bar);
    const int right = size_.width - p.r.x - p.r.w;
    row_runs_.assign(static_cast<std::size_t>(p.sh) + 1, 0);
    runs_.clear();
    for (int y = 0; y < p.sh; ++y) {
      row_start_ = runs_.size();
      if (p.r.x > 0) push_run(bar_pixel, static_cast<std::uint32_t>(p.r.x));
      all_pixels(y, 0, p.sw - 1);
      if (right > 0) push_run(bar_pixel, static_cast<std::uint32_t>(right));
      row_runs_[static_cast<std::size_t>(y) + 1] = runs_.size();
    }
    begin_image(0, 0, size_.width, size_.height, -1);
    for (int y = 0; y < p.r.y; ++y)
      lzw_.put_run(bar_pixel, static_cast<std::uint32_t>(size_.width));
    put_rows(0, p.sh - 1);
    for (int y = p.r.y + p.r.h; y < size_.height; ++y) {
      lzw_.put_run(bar_pixel, static_cast<std::uint32_t>(size_.width));
    }
    end_image(next_);
  }

  // The smallest rectangle holding every changed pixel, the rest of it
  // transparent. False when nothing visible changed.
  bool changed_region() {
    const Placement& p = placement_;
    int x0 = p.sw, x1 = -1, y0 = -1, y1 = -1;
    const std::size_t row_bytes = static_cast<std::size_t>(p.sw) * sizeof(std::uint32_t);
    changed_from_.resize(static_cast<std::size_t>(p.sh));
    changed_to_.resize(static_cast<std::size_t>(p.sh));
    for (int y = 0; y < p.sh; ++y) {
      const std::uint32_t* a = row(source_, y);
      const std::uint32_t* b = row(previous_, y);
      changed_from_[static_cast<std::size_t>(y)] = -1;
      if (std::memcmp(a, b, row_bytes) == 0) continue;
      if (y0 < 0) y0 = y;
      y1 = y;
      int l = 0, r = p.sw - 1;
      while (a[l] == b[l]) ++l;
      while (a[r] == b[r]) --r;
      changed_from_[static_cast<std::size_t>(y)] = l;
      changed_to_[static_cast<std::size_t>(y)] = r;
      x0 = std::min(x0, l);
      x1 = std::max(x1, r);
    }
    if (y0 < 0) return false;
    const int ox = p.begin_x[static_cast<std::size_t>(x0)];
    const int oy = p.begin_y[static_cast<std::size_t>(y0)];
    const int ow = p.begin_x[static_cast<std::size_t>(x1) + 1] - ox;
    const int oh = p.begin_y[static_cast<std::size_t>(y1) + 1] - oy;
    if (ow <= 0 || oh <= 0) return false;

    // Index 0 is transparent: the pixels left as they were.
    table_.clear();
    table_.index(TRANSPARENT_KEY);
    row_runs_.assign(static_cast<std::size_t>(p.sh) + 1, 0);
    runs_.clear();
    bool full = false;
    for (int y = y0; y <= y1 && !full; ++y) {
      row_start_ = runs_.size();
      full = !changed_pixels(y, x0, x1);
      row_runs_[static_cast<std::size_t>(y) + 1] = runs_.size();
    }
    if (full) {
      // More colours changed than fit beside a transparent one: send them all.
      table_.clear();
      runs_.clear();
      for (int y = y0; y <= y1; ++y) {
        row_start_ = runs_.size();
        all_pixels(y, x0, x1);
        row_runs_[static_cast<std::size_t>(y) + 1] = runs_.size();
      }
    }
    begin_image(ox, oy, ow, oh, full ? -1 : 0);
    put_rows(y0, y1);
    end_image(next_);
    return true;
  }

  const std::uint32_t* row(const std::vector<std::uint32_t>& pixels, int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(placement_.sw);
  }

  // Output pixels from source columns x0 to x1 (less those shown nowhere).
  std::uint32_t span(int x0, int x1) const {
    return static_cast<std::uint32_t>(placement_.begin_x[static_cast<std::size_t>(x1) + 1] -
                                      placement_.begin_x[static_cast<std::size_t>(x0)]);
  }

  void push_run(std::uint8_t pixel, std::uint32_t count) {
    if (count == 0) return;
    if (!runs_.empty() && runs_.back().pixel == pixel && runs_.size() > row_start_) {
      runs_.back().count += count;
    } else {
      runs_.push_back(Run{pixel, count});
    }
  }

  // Source row y, columns x0 to x1, as runs of their colours.
  void all_pixels(int y, int x0, int x1) {
    const std::uint32_t* a = row(source_, y);
    for (int x = x0; x <= x1; ++x)
      push_run(static_cast<std::uint8_t>(table_.index(a[x])), span(x, x));
  }

  // The same with unchanged pixels transparent; false when the colours overflow.
  bool changed_pixels(int y, int x0, int x1) {
    const int from = changed_from_[static_cast<std::size_t>(y)];
    if (from < 0) {
      push_run(0, span(x0, x1));
      return true;
    }
    const int to = changed_to_[static_cast<std::size_t>(y)];
    const std::uint32_t* a = row(source_, y);
    const std::uint32_t* b = row(previous_, y);
    if (from > x0) push_run(0, span(x0, from - 1));
    for (int x = from; x <= to;) {
      if (a[x] == b[x]) {
        const int start = x;
        // Whole pairs at a time: most of a starfield row is as it was.
        while (x + 1 <= to && load_pair(a + x) == load_pair(b + x)) x += 2;
        while (a[x] == b[x]) ++x;
        push_run(0, span(start, x - 1));
        continue;
      }
      const int index = table_.index(a[x]);
      if (index < 0) return false;
      push_run(static_cast<std::uint8_t>(index), span(x, x));
      ++x;
    }
    if (to < x1) push_run(0, span(to + 1, x1));
    return true;
  }

  static std::uint64_t load_pair(const std::uint32_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  // Starts next_ with the colours in table_.
  void begin_image(int x, int y, int w, int h, int transparent) {
    next_.x = x;
    next_.y = y;
    next_.w = w;
    next_.h = h;
    next_.transparent = transparent;
    start_codes(next_, table_.colours);
  }

  // Each source row's runs, once for every output row that shows it.
  void put_rows(int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
      const int rows = placement_.begin_y[static_cast<std::size_t>(y) + 1] -
                       placement_.begin_y[static_cast<std::size_t>(y)];
      const std::size_t from = row_runs_[static_cast<std::size_t>(y)];
      const std::size_t to = row_runs_[static_cast<std::size_t>(y) + 1];
      for (int i = 0; i < rows; ++i) {
        for (std::size_t k = from; k < to; ++k) lzw_.put_run(runs_[k].pixel, runs_[k].count);
      }
    }
  }

  void start_codes(Image& image, const std::vector<std::uint32_t>& colours) {
    image.colours = colours;
    for (std::uint32_t& c : image.colours) {
      if (c == TRANSPARENT_KEY) c = BLACK;
    }
    int bits = 1;
    while ((std::size_t{1} << bits) < image.colours.size()) ++bits;
    image.colours.resize(std::size_t{1} << bits, BLACK);
    lzw_.begin(std::max(bits, 2));
  }

  void end_image(Image& image) {
    const std::vector<std::uint8_t>& codes = lzw_.end();
    image.blocks.clear();
    for (std::size_t i = 0; i < codes.size(); i += 255) {
      const std::size_t n = std::min<std::size_t>(255, codes.size() - i);
      image.blocks.push_back(static_cast<std::uint8_t>(n));
      image.blocks.insert(image.blocks.end(), codes.begin() + static_cast<std::ptrdiff_t>(i),
                          codes.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
  }

  // Writes the pending image, shown until the time end.
  bool write_pending(std::uint64_t end) {
    for (;;) {
      const std::uint64_t delay = std::min(end - pending_.start, MAX_DELAY);
      if (!write_image(pending_, static_cast<int>(delay))) return false;
      if (pending_.start + delay >= end) return true;
      // Longer than a delay can say: the same picture goes on under an empty image.
      pending_.start += delay;
      pending_.x = pending_.y = 0;
      pending_.w = pending_.h = 1;
      pending_.transparent = 0;
      start_codes(pending_, {BLACK});
      lzw_.put(0);
      end_image(pending_);
    }
  }

  bool write_image(const Image& image, int delay) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = image.transparent >= 0 ? image.transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    std::vector<GifColorType> colours(image.colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = GifColorType{static_cast<GifByteType>(image.colours[i] >> 16),
                                static_cast<GifByteType>(image.colours[i] >> 8),
                                static_cast<GifByteType>(image.colours[i])};
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    bool ok = map != nullptr &&
              EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
                  GIF_ERROR &&
              EGifPutImageDesc(gif_, image.x, image.y, image.w, image.h, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    for (std::size_t i = 0; ok && i < image.blocks.size(); i += image.blocks[i] + 1u) {
      ok = (i == 0 ? EGifPutCode(gif_, 0, &image.blocks[i])
                   : EGifPutCodeNext(gif_, &image.blocks[i])) != GIF_ERROR;
    }
    if (ok) ok = EGifPutCodeNext(gif_, nullptr) != GIF_ERROR;
    if (!ok) error_ = std::string("cannot write the GIF: ") + GifErrorString(gif_->Error);
    return ok;
  }

  PictureSize size_;
  bool loop_;
  const vga::Font* font_;
  OutputFile file_;
  std::string path_;
  GifFileType* gif_ = nullptr;
  std::string error_;
  bool started_ = false;
  std::uint64_t first_ = 0, last_ = 0;
  Placement placement_;
  std::vector<std::uint32_t> source_, previous_;
  ColourTable table_;
  std::vector<Run> runs_;
  std::size_t row_start_ = 0;
  std::vector<std::size_t> row_runs_;  // source row y's runs: [row_runs_[y], row_runs_[y + 1])
  std::vector<int> changed_from_, changed_to_;  // changed columns of each row, from -1 if none
  LzwEncoder lzw_;
  Image next_, pending_;
  bool has_pending_ = false;
};

}  // namespace

std::unique_ptr<FrameSink> make_gif_recorder(const std::string& path, const PictureSize& size,
                                             bool loop, const vga::Font* font, std::string& error) {
  auto recorder = std::make_unique<GifRecorder>(size, loop, font);
  if (!recorder->open(path, error)) return nullptr;
  return recorder;
}

}  // namespace outward::host
