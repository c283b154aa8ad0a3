// --record and --screenshot: choosing the kind of output, its size, and
// refusing paths that cannot be written before anything runs.
#include <sys/stat.h>

#include "platform/host/frontend.h"
#include "platform/host/output_file.h"
#include "platform/host/record_gif.h"
#include "platform/host/record_png.h"
#include "platform/host/record_progress.h"
#include "platform/host/record_video.h"

namespace outward::host {

namespace {

// Also the default for PNG frames and screenshots.
constexpr int VIDEO_WIDTH = 1600, VIDEO_HEIGHT = 1200;  // 320 x 200 as 5 x 6, exactly 4:3
constexpr int GIF_WIDTH = 640, GIF_HEIGHT = 480;

// Checks what the file system can tell before a file is made, with advice.
bool check_path(const std::string& option, const std::string& path, std::string& error) {
  const std::size_t slash = path.find_last_of('/');
  // "a.png" is checked in ".", "/a.png" in "/", and "out/a.png" in "out"; without the slash == 0
  // case a file in the root would give an empty folder name.
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    error = option + " " + path + ": there is no folder " + folder + "; create it first";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = option + " " + path + ": " + folder + " is a file, not a folder; give a folder";
    return false;
  }
  // A trailing slash names a folder even if none exists there yet. With no slash at all, npos + 1
  // wraps to 0, which equals the size only for an empty path.
  if (slash + 1 == path.size() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    error = option + " " + path + ": that is a folder; give a file name in it";
    return false;
  }
  return true;
}

// A failure to make the file, as one line with what to do.
void explain(const std::string& option, std::string& error) {
  // error comes in holding the bare cause and leaves with the option before it and the advice
  // after it.
  error = option + ": " + error + "; choose a place you can write to";
}

// Only a name in a folder has a folder to check; a device or a pipe has none.
bool check_target(const std::string& option, const std::string& path, std::string& error) {
  OutputTarget target;
  if (!resolve_output(path, target, error)) {
    error = option + " " + path + ": " + error;
    return false;
  }
  if (target.kind == OutputTarget::STREAM || target.kind == OutputTarget::STANDARD_OUTPUT) {
    return true;
  }
  // For a folder the path is checked as it was given, otherwise the name that resolve_output
  // filled in.
  return check_path(option, target.kind == OutputTarget::FOLDER ? path : target.name, error);
}

// A width of 0 means no size was given; the callers fill in their own default.
PictureSize base_size(const Options& o) {
  PictureSize size;
  size.native = o.record_native;
  size.width = o.record_width;
  size.height = o.record_height;
  size.square = o.square_pixels;
  size.integer = o.integer_scale;
  return size;
}

}  // namespace

// Null has two meanings: with no path there is nothing to record and error is left untouched,
// while a refusal sets error. The checks run before any recorder is made.
std::unique_ptr<FrameSink> make_recorder(const Options& options, const vga::Font* font,
                                         std::string& error) {
  const std::string& path = options.record;
  if (path.empty()) return nullptr;
  const std::string option = "--record";
  enum { GIF, VIDEO, PNG } kind;
  std::optional<FramePattern> pattern;
  const std::string& format = options.record_format;
  // A given format is looked up as the ending of a made-up name, so it wins over the path's own:
  // format "mp4" with the path "a.gif" asks about "recording.mp4".
  const char* container = video_format(format.empty() ? path : "recording." + format);
  if (format == "gif" || (format.empty() && has_extension(path, ".gif"))) {
    kind = GIF;
  } else if (container != nullptr) {
    kind = VIDEO;
  } else if (has_extension(path, ".png")) {
    kind = PNG;
    pattern = parse_frame_pattern(path);
    if (!pattern) {
      error = option + " " + path +
              ": a PNG recording needs one frame number in the name, such as frames/%05d.png "
              "(--screenshot FRAME:FILE.png takes a single frame)";
      return nullptr;
    }
  } else {
    error = option + " " + path +
            ": give a .gif, .mp4, .mkv or .webm file, or PNG frames such as frames/%05d.png";
    return nullptr;
  }
  if (options.record_loop && kind != GIF) {
    error = option + " " + path + ": --record-loop is for GIF recordings; give a .gif file";
    return nullptr;
  }
  // A PNG path is a pattern and not a file name, so the name of frame 1 is checked in its place,
  // such as frames/00001.png for frames/%05d.png.
  const std::string target = kind == PNG ? frame_file_name(*pattern, 1) : path;
  if (!check_target(option, target, error)) return nullptr;

  PictureSize size = base_size(options);
  if (size.native && kind != PNG) {
    error = option + " " + path +
            ": --record-size native is for PNG frames only; give a size such as 1600x1200";
    return nullptr;
  }
  // A native size keeps its zeros, so it must be told apart from a size that was not given.
  if (!size.native && size.width == 0) {
    size.width = kind == GIF ? GIF_WIDTH : VIDEO_WIDTH;
    size.height = kind == GIF ? GIF_HEIGHT : VIDEO_HEIGHT;
  }
  // Tested once the default is filled in, so it sees the size that will be used; 1601x1200 is
  // refused here, but passes for a GIF or PNG frames.
  if (kind == VIDEO && (size.width % 2 != 0 || size.height % 2 != 0)) {
    error =
        option + " " + path + ": video needs an even width and height; give one such as 1600x1200";
    return nullptr;
  }

  // Asked after the path and size checks, so mistakes in those are reported first.
  if (kind == VIDEO && !video_encoder_ready(error)) {
    error = option + " " + path + ": " + error;
    return nullptr;
  }

  std::unique_ptr<FrameSink> sink;
  switch (kind) {
    case GIF:
      sink = make_gif_recorder(path, size, options.record_loop, font, error);
      break;
    case VIDEO:
      sink = make_video_recorder(path, container, size, font, error);
      break;
    case PNG:
      sink = make_png_recorder(*pattern, path, size, font, error);
      break;
  }
  if (sink == nullptr) {
    // The recorder's error is wrapped as "--record PATH: cause; choose a place you can write to".
    explain(option + " " + path, error);
    return nullptr;
  }
  // The progress wrapper takes over the recorder, and the caller owns what comes back.
  return with_progress(std::move(sink), options);
}

// As with make_recorder, null with error untouched means that nothing was asked for.
std::unique_ptr<FrameSink> make_screenshots(const Options& options, const vga::Font* font,
                                            std::string& error) {
  if (options.screenshots.empty()) return nullptr;
  PictureSize size = base_size(options);
  if (!size.native && size.width == 0) {
    size.width = VIDEO_WIDTH;
    size.height = VIDEO_HEIGHT;
  }
  for (const Screenshot& shot : options.screenshots) {
    // Every path is checked before the taker is made, so one bad path refuses the whole set.
    if (!check_target("--screenshot", shot.path, error)) return nullptr;
  }
  std::unique_ptr<FrameSink> sink = make_screenshot_taker(options.screenshots, size, font, error);
  // Only the advice is added; the taker's own text stands in front, without the option that
  // explain would put there.
  if (sink == nullptr) error += "; choose a place you can write to";
  return sink;
}

}  // namespace outward::host
