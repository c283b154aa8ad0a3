/*
 * Each output is written to a temporary file in the target's directory, and commit renames that to
 * the final name. A non-null file_ marks an output in progress. Both commit and discard clear it,
 * so the destructor's discard does nothing after either.
 */
#include "platform/host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace outward::host {

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  struct stat st;
  // Renaming onto a directory would fail only at commit, after the whole run.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot write " + path + ": it is a directory";
    return false;
  }
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the permissions an ordinary file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    ::unlink(temp.c_str());
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  temp_ = temp;
  return true;
}

bool OutputFile::commit(std::string& error) {
  // An output never opened counts as success, so main can commit all three unasked.
  if (file_ == nullptr) return true;
  const bool written = std::ferror(file_) == 0;
  // Closing flushes the buffer, so a full disk may show only here.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    ::unlink(temp_.c_str());
    return false;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    ::unlink(temp_.c_str());
    return false;
  }
  return true;
}

void OutputFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  ::unlink(temp_.c_str());
}

}  // namespace outward::host
