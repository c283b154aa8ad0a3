// Running programs for the DOSBox tests: a scratch folder per test, child
// processes started without a shell and always bounded in time, DOSBox's
// configuration, and the PNGs it captures.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace outward::dostest {

// A fresh folder under TMPDIR, removed at the end unless
// OUTWARD_KEEP_TEST_FILES is set.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

struct Spawn {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=value pairs added to the environment
  std::string stdin_path;        // empty: /dev/null
  std::string stdout_path;       // empty: /dev/null
  std::string stderr_path;       // empty: inherited
  int fd3 = -1;                  // passed on as descriptor 3 if not -1
};

// Starts a child; -1 if it could not be started.
pid_t start(const Spawn& s);
// Waits up to seconds for it; its exit status, or -1 if it was still running
// (and is then killed) or ended by a signal.
int finish(pid_t pid, double seconds);
// Runs it to the end under `timeout`; its exit status.
int run(Spawn s, int seconds);

// A DOSBox configuration: no sound, the fastest CPU, captures to a folder,
// drive C at a folder, then the autoexec lines.
std::string dosbox_config(const std::string& drive_c, const std::string& captures,
                          const std::vector<std::string>& autoexec);

// The environment that keeps DOSBox out of the user's files and, when
// headless, off any display.
std::vector<std::string> dosbox_env(const std::string& scratch, bool headless);

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row-major
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};
bool load_png(const std::string& path, Image& image);

// The files in a folder whose names end with suffix, sorted.
std::vector<std::string> list_files(const std::string& dir, const std::string& suffix);

}  // namespace outward::dostest
