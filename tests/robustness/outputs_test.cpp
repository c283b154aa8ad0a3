// Every output against every kind of path it may be given: what the path is
// afterwards, what a reader received, the status and the message. Device
// rows run in a private mount namespace on device nodes of their own; rows
// about folders the program may not write run it as an unprivileged user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/robustness/child.h"
#include "tests/support/run_program.h"

namespace outward::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

const std::vector<std::string> RUN = {"--display",     "none", "--clock",       "0",
                                      "--press-after", "5",    "--record-size", "320x240"};

enum class Output { trace, dump_window, dump_text, record, screenshot };
const Output ALL_OUTPUTS[] = {Output::trace, Output::dump_window, Output::dump_text, Output::record,
                              Output::screenshot};

std::vector<std::string> output_args(Output o, const std::string& path) {
  switch (o) {
    case Output::trace:
      return {"--trace", path};
    case Output::dump_window:
      return {"--dump-window", path};
    case Output::dump_text:
      return {"--dump-text", path};
    case Output::record:
      return {"--record", path, "--record-format", "gif"};
    case Output::screenshot:
      return {"--screenshot", "10:" + path};
  }
  return {};
}

// Whether bytes are the whole of what the output writes, by its format.
bool complete(Output o, const std::string& bytes) {
  switch (o) {
    case Output::trace:
      return bytes.rfind("{\"frame\":0,\"op\":\"set_video_mode\",\"mode\":19}\n", 0) == 0 &&
             bytes.find("\"op\":\"end\"") != std::string::npos && bytes.ends_with("}\n");
    case Output::dump_window:
      return bytes.size() == 65536;
    case Output::dump_text:
      return bytes.size() == 4000;
    case Output::record:
      return bytes.rfind("GIF89a", 0) == 0 && bytes.ends_with(";");
    case Output::screenshot:
      return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 && bytes.find("IEND") != std::string::npos;
  }
  return false;
}

const char* output_name(Output o) {
  static const char* const NAMES[] = {"--trace", "--dump-window", "--dump-text", "--record",
                                      "--screenshot"};
  return NAMES[static_cast<int>(o)];
}

enum class Kind {
  missing,
  regular,
  others_private,  // 0600, owned by another user
  symlink,
  dangling_symlink,
  fifo,
  device,       // a null device of our own
  full_device,  // a full device of our own
  stdout_pipe,  // /dev/stdout, standard output a pipe
  dash,
  folder,
  read_only_folder,  // a writable file in a folder the program may not write
  sticky_folder,     // a writable file of another user's in a sticky folder
};

struct Row {
  Kind kind;
  const char* name;
  const char* path;     // given to the program
  const char* written;  // where the bytes must be, "" for a reader
  const char* after;    // what path is afterwards: file, link, fifo, char, dir
  int status;
  const char* says;  // in the one line of error, or "" for none
};

const Row ROWS[] = {
    {Kind::missing, "missing", "out.png", "out.png", "file", 0, ""},
    {Kind::regular, "regular", "out.png", "out.png", "file", 0, ""},
    {Kind::others_private, "others_0600", "out.png", "out.png", "file", 0, ""},
    {Kind::symlink, "symlink", "link.png", "real.png", "link", 0, ""},
    {Kind::dangling_symlink, "dangling", "link.png", "new.png", "link", 0, ""},
    {Kind::fifo, "fifo", "fifo.png", "", "fifo", 0, ""},
    {Kind::device, "device", "ns/null.png", "", "char", 0, ""},
    {Kind::full_device, "dev_full", "ns/full.png", "", "char", 1, ": no space left on device"},
    {Kind::stdout_pipe, "stdout_pipe", "/dev/stdout", "", "", 0, ""},
    {Kind::dash, "dash", "-", "", "", 0, ""},
    {Kind::folder, "folder", "out.png", "", "dir", 2, "give a file name in it"},
    {Kind::read_only_folder, "read_only_folder", "ro/out.png", "ro/out.png", "file", 0, ""},
    {Kind::sticky_folder, "sticky_folder", "st/out.png", "st/out.png", "file", 0, ""},
};

bool in_namespace(Kind k) {
  return k == Kind::device || k == Kind::full_device;
}
bool unprivileged(Kind k) {
  return k == Kind::read_only_folder || k == Kind::sticky_folder;
}
bool reader(Kind k) {
  return k == Kind::fifo || k == Kind::stdout_pipe || k == Kind::dash;
}

const char* type_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "char";
  if (S_ISDIR(st.st_mode)) return "dir";
  return "other";
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What one run left, gathered in the process that ran it.
struct Seen {
  std::string skipped;  // why the row could not run here
  int status = -1;
  std::string err, received, after;
  mode_t mode = 0;
  uid_t uid = 0;
};

// Sets the row's path up in dir; empty, or why it cannot be done here.
std::string make_fixture(const Row& row, const std::string& dir) {
  const std::string at = dir + "/";
  switch (row.kind) {
    case Kind::regular:
      write_file(at + "out.png", "old");
      ::chmod((at + "out.png").c_str(), 0640);
      break;
    case Kind::others_private:
      if (::geteuid() != 0) return "making a file of another user's needs root";
      write_file(at + "out.png", "old");
      ::chmod((at + "out.png").c_str(), 0600);
      if (::chown((at + "out.png").c_str(), NOBODY, NOBODY) != 0) return "chown is not allowed";
      break;
    case Kind::symlink:
      write_file(at + "real.png", "old");
      fs::create_symlink("real.png", at + "link.png");
      break;
    case Kind::dangling_symlink:
      fs::create_symlink("new.png", at + "link.png");
      break;
    case Kind::fifo:
      ::mkfifo((at + "fifo.png").c_str(), 0644);
      break;
    case Kind::device:
    case Kind::full_device: {
      fs::create_directory(at + "ns");
      if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + strerror(errno);
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", (at + "ns").c_str(), "tmpfs", 0, "mode=755") != 0) {
        return std::string("cannot mount a tmpfs: ") + strerror(errno);
      }
      const bool null = row.kind == Kind::device;
      if (::mknod((at + row.path).c_str(), S_IFCHR | 0666, makedev(1, null ? 3 : 7)) != 0) {
        return std::string("cannot make a device node: ") + strerror(errno);
      }
      break;
    }
    case Kind::folder:
      fs::create_directory(at + "out.png");
      break;
    case Kind::read_only_folder:
    case Kind::sticky_folder: {
      const std::string folder = at + (row.kind == Kind::sticky_folder ? "st" : "ro");
      fs::create_directory(folder);
      write_file(folder + "/out.png", "old");
      ::chmod((folder + "/out.png").c_str(), 0666);
      ::chmod(folder.c_str(), row.kind == Kind::sticky_folder ? 01777 : 0555);
      break;
    }
    default:
      break;
  }
  return {};
}

// Runs the program as the row asks, from dir, reading what it streams to a
// FIFO or to standard output.
Seen run_row(const Row& row, Output output, const std::string& dir) {
  Seen seen;
  seen.skipped = make_fixture(row, dir);
  if (!seen.skipped.empty()) return seen;
  int read_end = -1, out = -1;
  if (row.kind == Kind::fifo) {
    read_end = ::open((dir + "/" + row.path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (row.kind == Kind::stdout_pipe || row.kind == Kind::dash) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return seen;
    read_end = fds[0];
    out = fds[1];
  } else {
    out = ::open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  const int err =
      ::open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<std::string> args = {outward_path()};
  args.insert(args.end(), RUN.begin(), RUN.end());
  for (const std::string& a : output_args(output, row.path)) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    if (unprivileged(row.kind) && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
      _exit(126);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(out);
  ::close(err);
  int wstatus = 0;
  bool ended = false;
  if (read_end >= 0) ::fcntl(read_end, F_SETFL, O_NONBLOCK);
  while (read_end >= 0) {
    pollfd p{read_end, POLLIN, 0};
    ::poll(&p, 1, 50);
    char buffer[65536];
    const ssize_t n = ::read(read_end, buffer, sizeof buffer);
    if (n > 0) {
      seen.received.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    // Nothing to read (a FIFO reads as ended before its writer opens it):
    // the program's end ends the reading, once what it left is drained.
    if (ended) break;
    ended = ::waitpid(pid, &wstatus, WNOHANG) == pid;
  }
  if (!ended) ::waitpid(pid, &wstatus, 0);
  if (read_end >= 0) ::close(read_end);
  seen.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  seen.err = read_file(dir + "/.stderr");
  fs::remove(dir + "/.stderr");
  fs::remove(dir + "/.stdout");
  if (*row.written != '\0') seen.received = read_file(dir + "/" + row.written);
  if (*row.after != '\0') seen.after = type_of(dir + "/" + row.path);
  struct stat st;
  if (::stat((dir + "/" + row.path).c_str(), &st) == 0) {
    seen.mode = st.st_mode & 07777;
    seen.uid = st.st_uid;
  }
  return seen;
}

// A row that needs a namespace of its own runs in a child process, which
// hands back what it saw in files, its device nodes gone with it.
Seen run_isolated(const Row& row, Output output, const std::string& dir) {
  if (!in_namespace(row.kind)) return run_row(row, output, dir);
  const std::string report = dir + "/.report";
  const pid_t pid = ::fork();
  if (pid == 0) {
    Seen s;
    try {
      s = run_row(row, output, dir);
    } catch (const std::exception& e) {
      s.skipped = e.what();  // reported by the test, never a second test run in this child
    }
    std::ofstream(report + "-skipped") << s.skipped;
    std::ofstream(report + "-err") << s.err;
    std::ofstream(report + "-received", std::ios::binary) << s.received;
    std::ofstream(report) << s.status << ' ' << s.after << ' ' << s.mode << ' ' << s.uid;
    _exit(0);
  }
  ::waitpid(pid, nullptr, 0);
  Seen seen;
  std::ifstream(report) >> seen.status >> seen.after >> seen.mode >> seen.uid;
  seen.skipped = read_file(report + "-skipped");
  seen.err = read_file(report + "-err");
  seen.received = read_file(report + "-received");
  for (const char* part : {"", "-skipped", "-err", "-received"}) fs::remove(report + part);
  return seen;
}

class Targets : public ::testing::TestWithParam<Row> {};

TEST_P(Targets, EveryOutputFollowsTheOneRule) {
  const Row& row = GetParam();
  for (Output output : ALL_OUTPUTS) {
    // A screenshot's name must end in .png.
    if (output == Output::screenshot && (row.kind == Kind::stdout_pipe || row.kind == Kind::dash)) {
      continue;
    }
    const std::string what = std::string(output_name(output)) + " to " + row.name;
    const std::string dir = scratch_dir(std::string("target-") + row.name);
    ::chmod(dir.c_str(), 0755);  // an unprivileged run must reach its folder
    const Seen seen = run_isolated(row, output, dir);
    if (!seen.skipped.empty()) GTEST_SKIP() << row.name << ": " << seen.skipped;
    EXPECT_EQ(seen.status, row.status) << what << ": " << seen.err;
    if (*row.says == '\0') {
      EXPECT_EQ(seen.err, "") << what;
    } else {
      EXPECT_NE(seen.err.find(row.says), std::string::npos) << what << ": " << seen.err;
      EXPECT_EQ(seen.err.rfind(std::string("outward: ") + output_name(output) + " ", 0), 0u)
          << what << ": " << seen.err;
      EXPECT_EQ(std::count(seen.err.begin(), seen.err.end(), '\n'), 1) << what << ": " << seen.err;
    }
    if (*row.after != '\0') {
      EXPECT_EQ(seen.after, row.after) << what;
    }
    if (row.status == 0 && (*row.written != '\0' || reader(row.kind))) {
      EXPECT_TRUE(complete(output, seen.received))
          << what << ": " << seen.received.size() << " bytes: " << seen.received.substr(0, 60);
    }
    if (row.kind == Kind::regular) {
      EXPECT_EQ(seen.mode, 0640u) << what;
    }
    if (row.kind == Kind::others_private) {
      EXPECT_EQ(seen.mode, 0600u) << what;
      EXPECT_EQ(seen.uid, NOBODY) << what;
    }
    if (row.kind == Kind::sticky_folder || row.kind == Kind::read_only_folder) {
      EXPECT_EQ(seen.uid, ::geteuid()) << what << ": the file's owner changed";
    }
    if (row.kind == Kind::folder) {
      EXPECT_TRUE(fs::is_empty(dir + "/out.png")) << what;
    }
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{}) << what;
    for (const char* folder : {"/ro", "/st"}) {
      if (fs::exists(dir + folder)) fs::permissions(dir + folder, fs::perms::owner_all);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Targets, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<Row>& row) {
                           return std::string(row.param.name);
                         });

// Runs the program headless with args, from dir; no shell.
test::Run outward(std::vector<std::string> args, const std::string& dir) {
  std::vector<std::string> all = {"--display", "none"};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(all, dir);
}

// Refused before anything starts: one line naming both options, status 2,
// nothing made.
TEST(Conflicts, AreRefusedBeforeAnythingIsMade) {
  const std::string dir = scratch_dir("conflicts");
  fs::create_symlink("same.gif", dir + "/alias.gif");
  struct Case {
    std::vector<std::string> args;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {{"--record", "same.gif", "--trace", "same.gif"}, "--trace same.gif", "--record same.gif"},
      {{"--trace", "alias.gif", "--record", "same.gif"}, "--trace alias.gif", "--record same.gif"},
      {{"--dump-text", "x", "--dump-window", "x"}, "--dump-window x", "--dump-text x"},
      {{"--dump-text", "-", "--trace", "-"}, "--dump-text -", "--trace -"},
      {{"--dump-text", "d.png", "--screenshot", "5:d.png"},
       "--dump-text d.png",
       "--screenshot 5:d.png"},
      {{"--record", "s%d.png", "--screenshot", "10:s5.png"},
       "--record s%d.png",
       "--screenshot 10:s5.png"},
      {{"--record", "f%03d.png", "--trace", "./f042.png"},
       "--record f%03d.png",
       "--trace ./f042.png"},
      {{"--record", "a.gif", "--record", "b.mp4"}, "--record", "a.gif and b.mp4"},
      {{"--clock", "1", "--clock", "2"}, "--clock", "1 and 2"},
      {{"--trace", "--dump-text", "x"}, "--trace", "--dump-text is an option"},
      {{"--record", "-"}, "--record -", "--record-format"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    const test::Run run = outward(c.args, dir);
    EXPECT_EQ(run.status, 2) << what;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_NE(run.err.find(c.first), std::string::npos) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.second), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"alias.gif"}) << what << " made a file";
  }
}

// Limits and inputs that are no regular file are refused up front, naming
// what is wrong; a FIFO as the font is refused, not waited on.
TEST(Refusals, SizesRatesAndFonts) {
  const std::string dir = scratch_dir("refusals");
  ::mkfifo((dir + "/font.psf").c_str(), 0644);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--record", "r.gif", "--record-size", "16384x16384"},
       "--record-size 16384x16384: at most 4096x4096"},
      {{"--record", "r.mp4", "--record-size", "4098x4096"}, "at most 4096x4096"},
      {{"--window-size", "16384x16384"}, "--window-size 16384x16384: at most 4096x4096"},
      {{"--pass-rate", "1e-300"}, "--pass-rate"},
      {{"--pass-rate", "2000000"}, "--pass-rate"},
      {{"--pass-rate", "0.001", "--press-after", "9007199254740992"}, "more than 104 days"},
      {{"--font", "font.psf"}, "not a regular file"},
      {{"--font", "/dev/null"}, "not a regular file"},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0] + " " + c.args[1];
    const test::Run run = outward(c.args, dir);
    EXPECT_EQ(run.status, 2) << what;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"font.psf"}) << what;
  }
  const test::Run help = outward({"--help"}, dir);
  for (const char* status : {"0 ", "1 ", "2 ", "130", "141", "128 + N"}) {
    EXPECT_NE(help.out.find("\n    " + std::string(status)), std::string::npos) << status;
  }
  // Each way to end with status 1 is named under it.
  const auto one = help.out.find("\n    1 "), two = help.out.find("\n    2 ");
  ASSERT_LT(one, two);
  const std::string status_one = help.out.substr(one, two - one);
  for (const char* cause :
       {"a write failed", "video encoder", "--screenshot frame", "display server was lost"}) {
    EXPECT_NE(status_one.find(cause), std::string::npos) << cause;
  }
}

// Starts the program with descriptors set up by hand: fd_targets[i] is what
// descriptor i is ("" closed), opened in dir.
Ended start_with_descriptors(const std::vector<std::string>& args, const std::string& dir,
                             const std::vector<std::string>& fd_targets,
                             std::uint64_t file_limit = 0) {
  std::vector<std::string> all = {outward_path()};
  all.insert(all.end(), RUN.begin(), RUN.end());
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(126);
    int opened[3];
    for (int fd = 0; fd < 3; ++fd) {
      const std::string& target = fd_targets[static_cast<std::size_t>(fd)];
      opened[fd] = target.empty() ? -1
                                  : ::open(target.c_str(),
                                           fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    for (int fd = 0; fd < 3; ++fd) {
      if (opened[fd] >= 0) {
        if (::dup2(opened[fd], fd + 10) < 0) _exit(125);
        ::close(opened[fd]);
      }
    }
    for (int fd = 0; fd < 3; ++fd) {
      ::close(fd);
      if (opened[fd] >= 0 && (::dup2(fd + 10, fd) != fd || ::close(fd + 10) != 0)) _exit(125);
    }
    if (file_limit != 0) {
      const rlimit limit{file_limit, file_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  Ended ended;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ended.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return ended;
}

// Standard output or error closed, or full: the outputs still get only their
// own bytes, and a failed write of the credits is one line and status 1.
TEST(StandardDescriptors, ClosedOrFull) {
  const std::string dir = scratch_dir("descriptors");
  struct Case {
    const char* name;
    std::vector<std::string> fds;
    int status;
    const char* says;  // in .err, when standard error is open
  };
  const Case cases[] = {
      {"stdout closed", {"/dev/null", "", ".err"}, 0, ""},
      {"all closed", {"", "", ""}, 0, nullptr},
      {"stdout full",
       {"/dev/null", "/dev/full", ".err"},
       1,
       "outward: standard output: no space left on device\n"},
  };
  for (const Case& c : cases) {
    const Ended ended =
        start_with_descriptors({"--trace", "t.jsonl", "--dump-text", "d.bin"}, dir, c.fds);
    EXPECT_EQ(ended.status, c.status) << c.name;
    EXPECT_TRUE(complete(Output::trace, read_file(dir + "/t.jsonl"))) << c.name;
    EXPECT_TRUE(complete(Output::dump_text, read_file(dir + "/d.bin"))) << c.name;
    if (c.says != nullptr) {
      EXPECT_EQ(read_file(dir + "/.err"), c.says) << c.name;
    }
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

// A run whose standard output's reader goes away ends quietly with 141, the
// other outputs finished; a write beyond the file size limit fails as a
// full disk does, with its cause.
TEST(Failures, ReaderGoneAndFileLimit) {
  const std::string dir = scratch_dir("reader-gone");
  {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // the reader has gone before the first byte
    const std::string out = "/proc/self/fd/" + std::to_string(fds[1]);
    const Ended ended = start_with_descriptors({"--trace", "-", "--dump-text", "d.bin"}, dir,
                                               {"/dev/null", out, ".err"});
    ::close(fds[1]);
    EXPECT_EQ(ended.status, 141);
    EXPECT_EQ(read_file(dir + "/.err"), "");
    EXPECT_TRUE(complete(Output::dump_text, read_file(dir + "/d.bin")));
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  }
  fs::remove_all(dir);
  fs::create_directory(dir);
  const Ended ended = start_with_descriptors({"--trace", "t.jsonl", "--dump-window", "w.bin"}, dir,
                                             {"/dev/null", ".out", ".err"}, 20000);
  EXPECT_EQ(ended.status, 1);
  const std::string err = read_file(dir + "/.err");
  EXPECT_EQ(
      err,
      "outward: --dump-window w.bin: file too large\noutward: --trace t.jsonl: file too large\n");
  std::vector<std::string> left = list_dir(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".err", ".out"}));
}

// A PNG series that fails at one frame (its name is taken by a folder)
// removes the frames it had written.
TEST(Failures, AFailedFrameSeriesRemovesItsFrames) {
  const std::string dir = scratch_dir("series");
  fs::create_directories(dir + "/frames/00010.png");
  const test::Run run = outward({"--record", "frames/%05d.png"}, dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err,
            "outward: --record frames/%05d.png: frames/00010.png: it is a directory; give a file "
            "name in it\n");
  EXPECT_EQ(list_dir(dir + "/frames"), std::vector<std::string>{"00010.png"});
}

}  // namespace
}  // namespace outward::test

namespace outward::test {
namespace {

// A font the user may not read is refused as such, not as a missing file.
TEST(Refusals, AnUnreadableFontIsSaidToBeUnreadable) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  const std::string dir = scratch_dir("font-permission");
  write_file(dir + "/font.psf", "private");
  ::chmod((dir + "/font.psf").c_str(), 0600);
  ::chmod(dir.c_str(), 0777);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open((dir + "/.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (err < 0 || ::dup2(err, 2) != 2 || ::chdir(dir.c_str()) != 0) _exit(126);
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) _exit(126);
    ::execl(outward_path().c_str(), "outward", "--display", "none", "--font", "font.psf",
            static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 2);
  const std::string err = read_file(dir + "/.err");
  EXPECT_NE(err.find("permission denied"), std::string::npos) << err;
  EXPECT_EQ(err.find("does not exist"), std::string::npos) << err;
}

}  // namespace
}  // namespace outward::test
