// --record and --screenshot: choosing the kind of output, its size, and
// refusing paths that cannot be written before anything runs.
#include <sys/stat.h>

#include "platform/host/app/frontend.h"
#include "platform/host/files/output_file.h"
#include "platform/host/record/gif.h"
#include "platform/host/record/png_frames.h"
#include "platform/host/record/progress.h"
#include "platform/host/record/video.h"

namespace outward::host {

namespace {

constexpr int VIDEO_WIDTH = 1600, VIDEO_HEIGHT = 1200;  // 320 x 200 as 5 x 6, exactly 4:3
// Also 4:3, but 200 lines over 480 rows make 2.4 rows a line, not a whole number as for video.
constexpr int GIF_WIDTH = 640, GIF_HEIGHT = 480;

// Checks what the file system can tell before a file is made, with advice.
bool check_path(const std::string& option, const std::string& path, std::string& error) {
  const std::size_t slash = path.find_last_of('/');
  // The part before the last slash: "a.gif" gives ".", "out/a.gif" gives "out", and "/a.gif" keeps
  // its slash, as an empty name would not reach the root folder.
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
  // A path ending in a slash names no file. With no slash at all, npos + 1 wraps to 0 and matches
  // only an empty path. The second stat may well fail: a file that does not exist yet is the usual
  // case.
  if (slash + 1 == path.size() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    error = option + " " + path + ": that is a folder; give a file name in it";
    return false;
  }
  return true;
}

// A failure to make the file, as one line with what to do.
void explain(const std::string& option, std::string& error) {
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
  // A folder is checked under the path as given, so the message repeats what was typed; otherwise
  // the name that resolve_output found is checked.
  return check_path(option, target.kind == OutputTarget::FOLDER ? path : target.name, error);
}

// Copies the options as they are. A width of 0 means no size was given, and the callers fill in
// their own default.
PictureSize base_size(const Options& o) {
  PictureSize size;
  size.native = o.record_native;
  size.width = o.record_width;
  size.height = o.record_height;
  size.square = o.square_pixels;
  size.integer = o.integer_scale;
  size.scanlines = o.scanlines;
  return size;
}

// --scanlines asked for where it cannot apply: said once, at the start.
void note_scanlines(const std::string& output, const PictureSize& size, bool gif) {
  // A negative value passes silently. Past this line the setting has no effect, and the rest only
  // picks the reason to print.
  if (size.scanlines < 0 || scanlines_apply(size)) return;
  if (gif) {
    std::fprintf(stderr, "outward: --scanlines is not applied to %s: a GIF frame has 256 colours\n",
                 output.c_str());
    return;
  }
  if (size.native) {
    std::fprintf(
        stderr,
        "outward: --scanlines is not applied to %s: native size has one device pixel a line\n",
        output.c_str());
    return;
  }
  // The height reported is that of the picture's rectangle within the output, which need not be
  // size.height.
  const Rect r = picture_rect(vga::GRAPHICS_WIDTH, vga::GRAPHICS_HEIGHT, size);
  std::fprintf(stderr,
               "outward: --scanlines is not applied to %s: its picture is %d rows tall, fewer than "
               "%d (2 device pixels a scan line)\n",
               output.c_str(), r.h, MIN_SCANLINE_ROWS);
}

// What --record asks for: the kind from --record-format or the name, and for
// PNG frames the numbered name.
struct Recording {
  // kind starts without a value. choose_kind sets it on every path that returns true, so it may be
  // read only after that.
  enum { GIF, VIDEO, PNG } kind;
  const char* container = nullptr;  // a video's, as video_format names it
  std::optional<FramePattern> pattern;
};

bool choose_kind(const Options& options, Recording& r, std::string& error) {
  const std::string& path = options.record;
  const std::string& format = options.record_format;
  // video_format goes by a file name, so a bare format is dressed up as one: "mkv" is looked up as
  // "recording.mkv". A given format thus outranks the path's own extension.
  r.container = video_format(format.empty() ? path : "recording." + format);
  // The .gif extension counts only when no format is given.
  if (format == "gif" || (format.empty() && has_extension(path, ".gif"))) {
    r.kind = Recording::GIF;
  } else if (r.container != nullptr) {
    r.kind = Recording::VIDEO;
  } else if (has_extension(path, ".png")) {
    r.kind = Recording::PNG;
    r.pattern = parse_frame_pattern(path);
    if (!r.pattern) {
      error = "--record " + path +
              ": a PNG recording needs one frame number in the name, such as frames/%05d.png "
              "(--screenshot FRAME:FILE.png takes a single frame)";
      return false;
    }
  } else {
    error = "--record " + path +
            ": give a .gif, .mp4, .mkv or .webm file, or PNG frames such as frames/%05d.png";
    return false;
  }
  return true;
}

// The recording's size: --record-size, or the kind's default.
bool choose_size(const Options& options, const Recording& r, PictureSize& size,
                 std::string& error) {
  const std::string& path = options.record;
  size = base_size(options);
  // Native size is settled before the defaults, which leave it alone: it needs no width or height.
  if (size.native && r.kind != Recording::PNG) {
    error = "--record " + path +
            ": --record-size native is for PNG frames only; give a size such as 1600x1200";
    return false;
  }
  // Only the width is tested; both values are then set together, so the default keeps its 4:3
  // shape.
  if (!size.native && size.width == 0) {
    size.width = r.kind == Recording::GIF ? GIF_WIDTH : VIDEO_WIDTH;
    size.height = r.kind == Recording::GIF ? GIF_HEIGHT : VIDEO_HEIGHT;
  }
  // Tested on the final size, whether given or default: 641x480 is refused, while the default
  // 1600x1200 passes.
  if (r.kind == Recording::VIDEO && (size.width % 2 != 0 || size.height % 2 != 0)) {
    error =
        "--record " + path + ": video needs an even width and height; give one such as 1600x1200";
    return false;
  }
  return true;
}

}  // namespace

// Null has two meanings: with error untouched there was no --record, with error set the recording
// was refused. The checks run from the options to the file system to the encoder, so that a
// refusal comes before any output file is made.
std::unique_ptr<FrameSink> make_recorder(const Options& options, const vga::Font* font,
                                         std::string& error) {
  const std::string& path = options.record;
  if (path.empty()) return nullptr;
  const std::string option = "--record";
  Recording r;
  if (!choose_kind(options, r, error)) return nullptr;
  if (options.record_loop && r.kind != Recording::GIF) {
    error = option + " " + path + ": --record-loop is for GIF recordings; give a .gif file";
    return nullptr;
  }
  // A PNG series has no single file, so the name of frame 1 stands for all of them in the path
  // check.
  const std::string target = r.kind == Recording::PNG ? frame_file_name(*r.pattern, 1) : path;
  if (!check_target(option, target, error)) return nullptr;
  PictureSize size;
  if (!choose_size(options, r, size, error)) return nullptr;
  if (r.kind == Recording::VIDEO && !video_encoder_ready(error)) {
    error = option + " " + path + ": " + error;
    return nullptr;
  }

  // Printed after the refusals above, so that a recording they turn down gives its error without
  // this note.
  note_scanlines(option + " " + path, size, r.kind == Recording::GIF);
  std::unique_ptr<FrameSink> sink;
  switch (r.kind) {
    case Recording::GIF:
      sink = make_gif_recorder(path, size, options.record_loop, font, error);
      break;
    case Recording::VIDEO:
      sink = make_video_recorder(path, r.container, size, font, error);
      break;
    case Recording::PNG:
      sink = make_png_recorder(*r.pattern, path, size, font, error);
      break;
  }
  if (sink == nullptr) {
    // The makers' errors lack the option and path, which explain puts in front along with the
    // advice at the end.
    explain(option + " " + path, error);
    return nullptr;
  }
  // Only a recording gets the progress line; make_screenshots returns its sink bare.
  return with_progress(std::move(sink), options);
}

std::unique_ptr<FrameSink> make_screenshots(const Options& options, const vga::Font* font,
                                            std::string& error) {
  if (options.screenshots.empty()) return nullptr;
  PictureSize size = base_size(options);
  // Screenshots share the video default but not its limits: native size and odd widths or heights
  // are accepted.
  if (!size.native && size.width == 0) {
    size.width = VIDEO_WIDTH;
    size.height = VIDEO_HEIGHT;
  }
  // All paths are checked before the taker opens the first file, so a bad one among them stops the
  // run before the others are touched.
  for (const Screenshot& shot : options.screenshots) {
    if (!check_target("--screenshot", shot.path, error)) return nullptr;
  }
  note_scanlines("--screenshot", size, false);
  std::unique_ptr<FrameSink> sink = make_screenshot_taker(options.screenshots, size, font, error);
  // Unlike a recorder's, this error already begins with the option, frame and path, so only the
  // advice is added.
  if (sink == nullptr) error += "; choose a place you can write to";
  return sink;
}

}  // namespace outward::host
