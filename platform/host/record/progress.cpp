/*
 * Wraps another frame sink to show how far a recording has got, and works out from the options how
 * many frames it should have. A frame goes to the wrapped sink first and is then counted; the line
 * is redrawn at most about ten times a second and once more in finish. A total of 0 means unknown
 * all the way from expected_frames to progress_line.
 */
#include "platform/host/record/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/host/app/rounds.h"

namespace outward::host {

namespace {

// Up to the first key check and from the key to the end, with the frame
// presented after the intro returns.
constexpr std::uint64_t FRAMES_OUTSIDE_ANIMATION = 197;
constexpr int BAR_WIDTH = 30;
constexpr std::uint64_t REDRAW_NS = 100000000;

class ProgressSink : public FrameSink {
 public:
  ProgressSink(std::unique_ptr<FrameSink> sink, std::uint64_t total)
      : sink_(std::move(sink)), total_(total) {}

  void frame(const vga::Machine& m) override {
    sink_->frame(m);
    // Whether to draw is settled at the first frame, since the machine's configuration is seen
    // only here. The clock starts after the sink has taken that frame, so the rate leaves out its
    // cost.
    if (!checked_) {
      checked_ = true;
      shown_ = !m.config.realtime && ::isatty(2);
      start_ns_ = monotonic_ns();
    }
    if (!shown_) return;
    ++done_;
    const std::uint64_t now = monotonic_ns();
    if (now - drawn_ns_ >= REDRAW_NS) {
      draw(now);
      drawn_ns_ = now;
    }
  }

  bool finish(std::string& error) override {
    const bool ok = sink_->finish(error);
    // shown_ stays false when no frame ever came, so an empty run prints nothing. The sink has
    // finished by now, so the last rate includes that time.
    if (shown_) {
      draw(monotonic_ns());
      std::fputc('\n', stderr);
    }
    return ok;
  }

 private:
  void draw(std::uint64_t now) {
    const double seconds = static_cast<double>(now - start_ns_) / 1e9;
    const std::string line =
        progress_line(done_, total_, seconds > 0 ? static_cast<double>(done_) / seconds : 0);
    // The carriage return goes back over the old line and the escape sequence clears what a
    // shorter new one would leave behind.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
  }

  std::unique_ptr<FrameSink> sink_;
  const std::uint64_t total_;
  bool checked_ = false, shown_ = false;
  std::uint64_t done_ = 0, start_ns_ = 0, drawn_ns_ = 0;
};

}  // namespace

std::uint64_t expected_frames(std::int64_t press_after, double pass_rate) {
  if (press_after < 0) return 0;
  // Without a positive rate there is nothing to divide by, and only the fixed part is counted.
  if (pass_rate <= 0) return FRAMES_OUTSIDE_ANIMATION;
  // A slower rate stretches the animation: press_after 100 at half the default rate gives 200
  // frames, 397 with the fixed part.
  return FRAMES_OUTSIDE_ANIMATION +
         static_cast<std::uint64_t>(
             std::llround(static_cast<double>(press_after) * DEFAULT_PASS_RATE / pass_rate));
}

std::uint64_t expected_recording_frames(const Options& o) {
  const std::uint64_t round = expected_frames(o.press_after, o.pass_rate);
  if (round == 0 || o.rounds == 0) return 0;
  // A round's frames end with the one after the intro returns, which is the
  // first frame of the end's hold; between rounds the hold follows the intro.
  return o.rounds * (round - 1) + (o.rounds - 1) * round_hold_frames(o) + recording_end_frames(o);
}

std::string progress_line(std::uint64_t done, std::uint64_t total, double frames_per_second) {
  char text[160];
  const auto fps = static_cast<long long>(std::llround(frames_per_second));
  if (total == 0) {
    std::snprintf(text, sizeof text, "recording: %llu frames, %lld frames/s",
                  static_cast<unsigned long long>(done), fps);
    return text;
  }
  // The total is an estimate; clamping keeps the bar within its 30 places and at 100% if more
  // frames come, while the printed count stays true. 100 of 397 gives 7 marks and 25%.
  const std::uint64_t shown = std::min(done, total);
  const int filled = static_cast<int>(shown * BAR_WIDTH / total);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(BAR_WIDTH, '.');
  std::snprintf(text, sizeof text, "recording [%s] %3d%% %llu/%llu frames, %lld frames/s",
                bar.c_str(), static_cast<int>(shown * 100 / total),
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), fps);
  return text;
}

std::unique_ptr<FrameSink> with_progress(std::unique_ptr<FrameSink> sink, const Options& options) {
  return std::make_unique<ProgressSink>(std::move(sink), expected_recording_frames(options));
}

}  // namespace outward::host
