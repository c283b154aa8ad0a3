#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "platform/host/files/file_names.h"
#include "platform/host/record/video.h"

namespace outward::host {

const char* video_format(const std::string& path) {
  if (has_extension(path, ".mp4")) return "mp4";
  if (has_extension(path, ".mkv")) return "matroska";
  if (has_extension(path, ".webm")) return "webm";
  return nullptr;
}

namespace {

constexpr const char* MODULE = "outward-video.so";

std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<std::size_t>(n));
  return p.substr(0, p.rfind('/'));
}

VideoRecorderMaker load_module(std::string& error) {
  const std::string folder = program_folder();
  // The module beside the program is the one a build uses; the installed
  // place is tried after it. The first module that is there and fails is the
  // one to tell of: a missing one beside an installed program is no news.
  const std::string places[] = {folder + "/" + MODULE, folder + "/../lib/outward/" + MODULE};
  std::string reason;
  for (const std::string& path : places) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      if (reason.empty()) reason = ::dlerror();
      continue;
    }
    using Entry = VideoRecorderMaker (*)();
    if (auto entry = reinterpret_cast<Entry>(::dlsym(module, "outward_video_recorder_maker"))) {
      return entry();
    }
    if (reason.empty()) reason = path + " is not outward's video module";
  }
  if (reason.empty())
    reason = std::string(MODULE) + " is in neither " + places[0] + " nor " + places[1];
  error = "video recording is not available (" + reason +
          "); reinstall outward, or record a .gif or PNG frames";
  return nullptr;
}

}  // namespace

namespace {
VideoRecorderMaker maker = nullptr;
}

bool video_encoder_ready(std::string& error) {
  if (maker == nullptr)
    maker = make_ffmpeg_recorder != nullptr ? &make_ffmpeg_recorder : load_module(error);
  return maker != nullptr;
}

std::unique_ptr<FrameSink> make_video_recorder(const std::string& path, const char* format,
                                               const PictureSize& size, const vga::Font* font,
                                               std::string& error) {
  if (!video_encoder_ready(error)) return nullptr;
  return maker(path, format, size, font, error);
}

}  // namespace outward::host
