/*
 * Turns emulated frames into PNG files in two ways, both as a FrameSink. The recorder writes a
 * numbered file as a frame arrives and lists the files it made, so that finish can remove them
 * after a failure. The screenshot taker opens its files before the run, fills one when its frame
 * number comes by, and commits or discards them in finish. Neither can report an error from frame,
 * so both keep the cause until finish hands it over.
 */
#include "platform/host/record/png_frames.h"

#include <unistd.h>

#include <algorithm>

#include "platform/host/files/output_file.h"
#include "platform/host/files/png_file.h"

namespace outward::host {

namespace {

class PngRecorder : public FrameSink {
 public:
  PngRecorder(const FramePattern& pattern, const std::string& path, const PictureSize& size,
              const vga::Font* font)
      : pattern_(pattern), path_(path), size_(size), font_(font) {}

  void frame(const vga::Machine& m) override {
    // The first failure ends the series: later frames are not even rendered, and error_ keeps the
    // first cause for finish.
    if (!error_.empty()) return;
    render_picture(m.display, font_, size_, source_, picture_);
    const std::string name = frame_file_name(pattern_, m.display.frame);
    OutputFile file;
    std::string cause;
    if (file.open(name, cause) &&
        save_png(file, picture_.pixels.data(), picture_.width, picture_.height, cause)) {
      // finish unlinks whatever is listed here, so a name goes in only when made_file() says the
      // file was made by this run.
      if (file.made_file()) written_.push_back(name);
      return;
    }
    error_ = "--record " + path_ + ": " + name + ": " + cause;
  }

  bool finish(std::string& error) override {
    if (error_.empty()) return true;
    // A failed series leaves nothing: the frames it wrote go again.
    for (const std::string& name : written_) ::unlink(name.c_str());
    error = error_;
    return false;
  }

 private:
  FramePattern pattern_;
  std::string path_;
  PictureSize size_;
  const vga::Font* font_;
  std::string error_;
  std::vector<std::string> written_;
  std::vector<std::uint32_t> source_;
  Picture picture_;
};

class ScreenshotTaker : public FrameSink {
 public:
  ScreenshotTaker(const PictureSize& size, const vga::Font* font) : size_(size), font_(font) {}

  bool add(const Screenshot& shot, std::string& error) {
    auto pending = std::make_unique<Pending>();
    pending->frame = shot.frame;
    if (!pending->file.open(shot.path, error)) {
      error = option(*pending) + ": " + error;
      return false;
    }
    shots_.push_back(std::move(pending));
    return true;
  }

  void frame(const vga::Machine& m) override {
    last_ = m.display.frame;
    bool rendered = false;
    for (auto& shot : shots_) {
      // A shot is settled once, by a picture or by an error; if its frame number came round again
      // it would be left alone.
      if (shot->frame != m.display.frame || shot->taken || !shot->error.empty()) continue;
      // Several shots may name the same frame with different files; the picture is rendered for
      // the first and reused for the rest.
      if (!rendered) render_picture(m.display, font_, size_, source_, picture_);
      rendered = true;
      shot->taken = write_png(shot->file.file(), picture_.pixels.data(), picture_.width,
                              picture_.height, shot->error);
      // When the file itself failed, the system's cause replaces the message from the PNG writer.
      if (!shot->taken && shot->file.write_errno() != 0) {
        shot->error = cause_of(shot->file.write_errno());
      }
    }
  }

  // One line for each screenshot that failed.
  bool finish(std::string& error) override {
    bool ok = true;
    for (auto& shot : shots_) {
      std::string e = shot->error;
      // Only a complete picture is committed. A commit that fails puts its cause in e and falls
      // through to the discard below.
      if (shot->taken && shot->file.commit(e)) continue;
      // No cause so far means the shot's frame never came, so the message tells how far the run
      // got.
      if (e.empty()) {
        e = "the run ended at frame " + std::to_string(last_) + ", before frame " +
            std::to_string(shot->frame);
      }
      shot->file.discard();
      // ok is still true at the first failure, so the line break comes only between messages: two
      // failures give two lines with no empty one.
      error += (ok ? "" : "\n") + option(*shot) + ": " + e;
      ok = false;
    }
    return ok;
  }

 private:
  struct Pending {
    std::uint64_t frame = 0;
    OutputFile file;
    bool taken = false;
    std::string error;
  };
  static std::string option(const Pending& shot) {
    return "--screenshot " + std::to_string(shot.frame) + ":" + shot.file.path();
  }
  PictureSize size_;
  const vga::Font* font_;
  std::vector<std::unique_ptr<Pending>> shots_;
  std::uint64_t last_ = 0;
  std::vector<std::uint32_t> source_;
  Picture picture_;
};

}  // namespace

std::unique_ptr<FrameSink> make_png_recorder(const FramePattern& pattern, const std::string& path,
                                             const PictureSize& size, const vga::Font* font,
                                             std::string& error) {
  // Each frame is written and renamed in place on its own; the first name
  // tried now shows whether the folder takes files at all.
  OutputFile probe;
  if (!probe.open(frame_file_name(pattern, 1), error)) return nullptr;
  probe.discard();
  return std::make_unique<PngRecorder>(pattern, path, size, font);
}

std::unique_ptr<FrameSink> make_screenshot_taker(const std::vector<Screenshot>& shots,
                                                 const PictureSize& size, const vga::Font* font,
                                                 std::string& error) {
  auto taker = std::make_unique<ScreenshotTaker>(size, font);
  for (const Screenshot& shot : shots) {
    if (!taker->add(shot, error)) return nullptr;
  }
  return taker;
}

}  // namespace outward::host
