/*
 * Starts child processes with a chosen environment and redirected descriptors, limits how long
 * they run, and handles the files they take and leave. start returns a pid that has to be passed
 * to finish, which reaps the child; run does both under an outer time limit. dosbox_config and
 * dosbox_env only build text, which the caller writes to a file or puts in a Spawn. list_files and
 * load_png then find and decode the captures. A Scratch has to outlive the children that use its
 * folder, because its destructor deletes it.
 */
#include "tests/dos/dosbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace outward::dostest {

namespace fs = std::filesystem;

Scratch::Scratch() {
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "outward-dos-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Scratch::~Scratch() {
  if (std::getenv("OUTWARD_KEEP_TEST_FILES") != nullptr) {
    std::fprintf(stderr, "kept for inspection: %s\n", path_.c_str());
    return;
  }
  // The overload taking an error code does not throw on a file system error, which would end the
  // program if it escaped a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  return fs::exists(path);
}

pid_t start(const Spawn& s) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(s.env.begin(), s.env.end(), [&](const std::string& v) {
      // The comparison includes the '=', so HOME=/tmp/x replaces the inherited HOME entry but
      // leaves one named HOMEPAGE alone. Dropping the old entry matters because a child may use
      // the first of two duplicates.
      return v.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!replaced) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), s.env.begin(), s.env.end());
  std::vector<char*> argv, envp;
  // These pointers borrow from s.argv and env_strings, so neither may change until the spawn call
  // has returned. Both arrays must end with a null pointer.
  for (const std::string& a : s.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in = s.stdin_path.empty() ? "/dev/null" : s.stdin_path;
  const std::string out = s.stdout_path.empty() ? "/dev/null" : s.stdout_path;
  // The actions run in the child, in the order added; the parent's own descriptors are untouched.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!s.stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, s.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (s.fd3 != -1) posix_spawn_file_actions_adddup2(&actions, s.fd3, 3);
  pid_t pid = -1;
  // Searches PATH, which is what lets run put a bare "timeout" in front. After a failure the value
  // of pid is unspecified, so it is set back to -1, which finish accepts.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int finish(pid_t pid, double seconds) {
  // To waitpid and kill, 0 and -1 mean groups of processes, not one child, so a failed start must
  // not get that far.
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // SIGKILL cannot be caught, so the blocking wait that follows ends soon and leaves no zombie
      // behind.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(Spawn s, int seconds) {
  // timeout sends SIGTERM after the limit and SIGKILL 5 seconds later, while finish waits 10
  // seconds beyond it. With a limit of 60 that is 60, 65 and 70, so timeout normally acts first
  // and its status, usually 124, is returned.
  s.argv.insert(s.argv.begin(), {"timeout", "-k", "5", std::to_string(seconds)});
  return finish(start(s), seconds + 10);
}

std::string dosbox_config(const std::string& drive_c, const std::string& captures,
                          const std::vector<std::string>& autoexec) {
  std::ostringstream c;
  // The autoexec section has to come last, since the lines after its heading are run as commands.
  // The caller's lines therefore start with C: mounted and current.
  c << "[sdl]\nfullscreen=false\noutput=surface\n"
    << "[dosbox]\ncaptures=" << captures << "\n"
    << "[cpu]\ncycles=max\n"
    << "[mixer]\nnosound=true\n"
    << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n"
    << "[autoexec]\n@echo off\nmount c \"" << drive_c << "\" > nul\nc:\n";
  for (const std::string& line : autoexec) c << line << "\n";
  return c.str();
}

std::vector<std::string> dosbox_env(const std::string& scratch, bool headless) {
  // Passed in Spawn::env, these replace inherited entries of the same name.
  std::vector<std::string> env = {"HOME=" + scratch, "SDL_AUDIODRIVER=dummy"};
  if (headless) env.push_back("SDL_VIDEODRIVER=dummy");
  return env;
}

bool load_png(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
  // The format has to be set between the two read calls: it decides the 3 bytes per pixel that
  // PNG_IMAGE_SIZE counts and the layout libpng converts to.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(static_cast<std::size_t>(image.width * image.height));
  for (std::size_t i = 0; i < image.rgb.size(); ++i) {
    // Bytes 0x12, 0x34, 0x56 become 0x123456.
    image.rgb[i] =
        static_cast<std::uint32_t>(bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2]);
  }
  return true;
}

std::vector<std::string> list_files(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code ignored;
  // With an error code, a folder that cannot be opened yields no entries, so the result is an
  // empty list.
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    const std::string name = entry.path().filename().string();
    // The length test comes first so that the subtraction below cannot wrap round for a name
    // shorter than the suffix.
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(entry.path().string());
    }
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace outward::dostest
