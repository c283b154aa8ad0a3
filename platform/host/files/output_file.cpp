/*
 * Opens, writes and completes output files. resolve_output classifies a path, and OutputFile::open
 * turns the result into a descriptor and a mode, which wrap puts behind a stdio FILE. Bytes
 * written there pass through write_cookie, which remembers the first failure. commit then flushes,
 * closes and, according to the mode, renames the temporary file, copies the scratch file into the
 * target or has nothing more to do. Until then close_all can drop everything, including the
 * temporary name.
 */
#include "platform/host/files/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace outward::host {

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel's own limit on a chain of symlinks
constexpr std::size_t BUFFER = 1 << 16;

// Shared by the whole process and set by any output; nothing here clears it again.
std::atomic<bool> reader_gone{false};

// "a.png" gives ".", "/a.png" gives "/" and "x/a.png" gives "x".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// Where a chain of symlinks ends. Only the last component: a rename in a
// linked folder goes through the folder's link by itself.
bool follow_links(std::string path, std::string& end, std::string& error) {
  for (int hops = 0; hops < MAX_LINKS; ++hops) {
    struct stat st;
    // A name that does not exist ends the chain too, so a dangling link yields the place where its
    // file is to be made.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      end = path;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) {
      error = cause_of(errno);
      return false;
    }
    // readlink adds no terminating zero; the length comes from its result.
    std::string next(link, static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds it: /a/b pointing to "c" becomes /a/c.
    if (next.empty() || next[0] != '/') {
      const std::size_t slash = path.find_last_of('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = next;
  }
  error = cause_of(ELOOP);
  return false;
}

// Why no file can be made in path's folder, with what to do.
std::string cannot_create(const std::string& path, int err) {
  const std::string folder = folder_of(path);
  if (err == ENOENT) return "there is no folder " + folder + "; create it first";
  if (err == ENOTDIR) return folder + " is not a folder";
  return "cannot create a file in " + folder + ": " + cause_of(err);
}

// umask returns the old mask only while setting a new one, so the mask is put back at once.
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A file of our own with no name, for an output copied in place at the end:
// in TMPDIR, or /tmp where that is not ours to write.
int anonymous_file() {
  const char* tmp = std::getenv("TMPDIR");
  int fd = -1;
  for (const std::string& folder : {std::string(tmp != nullptr ? tmp : ""), std::string("/tmp")}) {
    if (folder.empty()) continue;
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Not every file system supports O_TMPFILE. The fallback makes a named file and unlinks it at
    // once; the open descriptor keeps it alive.
    std::string name = folder + "/outward-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(name.c_str());
      return fd;
    }
  }
  return fd;
}

// A socket's path cannot be opened with open(), so it is connected to instead. Failures leave
// their cause in errno, as open() would, and the caller treats both alike.
int connect_socket(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the copy below includes.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, so the cause of the failed connect is kept across it.
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// write may take fewer bytes than asked, as pipes and sockets often do, so it is repeated for the
// rest. An interrupted call is tried again; on false some bytes may already be out.
bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string cause_of(int err) {
  std::string text = std::strerror(err);
  // Messages put the cause after a colon, so its first letter is made small.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string canonical_file_name(const std::string& name) {
  char folder[PATH_MAX];
  // When the folder cannot be resolved the name comes back unchanged, and comparisons then go by
  // its spelling.
  if (::realpath(folder_of(name).c_str(), folder) == nullptr) return name;
  const std::size_t slash = name.find_last_of('/');
  return std::string(folder) + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

bool output_reader_gone() {
  return reader_gone.load();
}

void note_write_failure(int err) {
  if (err == EPIPE) reader_gone.store(true);
}

bool resolve_output(const std::string& path, OutputTarget& t, std::string& error) {
  t = OutputTarget{};
  t.name = path;
  struct stat out;
  // Descriptor 1 may be closed, in which case no path can match it and "-" is left with exists
  // false.
  const bool have_out = ::fstat(1, &out) == 0;
  if (path == "-") {
    t.kind = OutputTarget::STANDARD_OUTPUT;
    if (have_out) t.exists = true, t.dev = out.st_dev, t.ino = out.st_ino, t.mode = out.st_mode;
    return true;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    t.exists = true;
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    t.mode = st.st_mode;
    // Tested before the file type, so that a path naming the file standard output is redirected to
    // is streamed there and not replaced by a rename.
    if (have_out && out.st_dev == st.st_dev && out.st_ino == st.st_ino) {
      t.kind = OutputTarget::STANDARD_OUTPUT;
    } else if (S_ISDIR(st.st_mode)) {
      t.kind = OutputTarget::FOLDER;
    } else if (S_ISREG(st.st_mode)) {
      t.kind = OutputTarget::REGULAR_FILE;
      if (!follow_links(path, t.name, error)) return false;
      // A link the kernel follows by itself (/proc/self/fd/N) names no place
      // a file could be renamed to: written where it is.
      struct stat end;
      if (::stat(t.name.c_str(), &end) != 0 || end.st_dev != st.st_dev || end.st_ino != st.st_ino) {
        t.kind = OutputTarget::STREAM;
        t.name = path;
      }
    } else {
      t.kind = OutputTarget::STREAM;
    }
    return true;
  }
  // ENOENT also covers a dangling link; follow_links then finds the name to create. Other errors
  // mean the path could not be examined.
  if (errno != ENOENT) {
    error = cause_of(errno);
    return false;
  }
  t.kind = OutputTarget::NEW_FILE;
  return follow_links(path, t.name, error);
}

// Existing outputs are compared by device and inode, which sees through hard links and symlinks.
// Names are compared only when neither exists, and one that exists never equals one that does not.
bool same_output(const OutputTarget& a, const OutputTarget& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) {
    if (S_ISCHR(a.mode) && S_ISCHR(b.mode)) return false;
    return a.dev == b.dev && a.ino == b.ino;
  }
  if (a.kind == OutputTarget::STANDARD_OUTPUT || b.kind == OutputTarget::STANDARD_OUTPUT) {
    return a.kind == b.kind;  // standard output closed: "-" twice is still one
  }
  return canonical_file_name(a.name) == canonical_file_name(b.name);
}

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& path, std::string& error) {
  // Reusing the object drops an output that was not committed, along with its temporary file.
  discard();
  path_ = path;
  if (!resolve_output(path, target_, error)) return false;
  switch (target_.kind) {
    case OutputTarget::FOLDER:
      error = "it is a directory; give a file name in it";
      return false;
    case OutputTarget::STANDARD_OUTPUT: {
      // A duplicate, so that closing fd_ later leaves descriptor 1 open. The minimum of 3 keeps it
      // off the standard descriptors even if one of those is closed.
      const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) {
        error = "standard output: " + cause_of(errno);
        return false;
      }
      // Appending (>>) writes at the end whatever the position says.
      seekable_ = S_ISREG(target_.mode) && (::fcntl(1, F_GETFL) & O_APPEND) == 0;
      mode_ = STREAMED;
      return wrap(fd, error);
    }
    case OutputTarget::STREAM: {
      const bool socket = S_ISSOCK(target_.mode), regular = S_ISREG(target_.mode);
      // Only a regular file, one reached through a link such as /proc/self/fd/N, is emptied first.
      const int fd =
          socket ? connect_socket(path)
                 : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0));
      if (fd < 0) {
        error = cause_of(errno);
        return false;
      }
      seekable_ = regular;
      mode_ = STREAMED;
      return wrap(fd, error);
    }
    case OutputTarget::NEW_FILE:
    case OutputTarget::REGULAR_FILE:
      return open_beside(error);
  }
  return false;
}

// Tries a temporary file next to the target first. If that is ruled out or refused for lack of
// permission, an existing target is opened for writing and the output is collected in a scratch
// file.
bool OutputFile::open_beside(std::string& error) {
  const bool replacing = target_.kind == OutputTarget::REGULAR_FILE;
  const uid_t me = ::geteuid();
  struct stat folder;
  // In a sticky folder of someone else's only the file's owner may replace
  // it (root aside): the finished output goes into the file itself.
  const bool sticky_other = replacing && me != 0 &&
                            ::stat(folder_of(target_.name).c_str(), &folder) == 0 &&
                            (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != me;
  int fd = -1, err = 0;
  if (!sticky_other) {
    // In the target's own folder, because rename works only within one file system. mkostemp
    // replaces the X's in temp_ itself, which then holds the real name.
    temp_ = target_.name + ".tmp-XXXXXX";
    fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    err = errno;
  }
  if (fd >= 0) {
    // mkostemp creates the file with mode 0600, so the mode is set in both branches: from the old
    // file, or from the umask as for a newly created one.
    struct stat old;
    if (replacing && ::stat(target_.name.c_str(), &old) == 0) {
      // The owner where the process may give it, else the group at least;
      // the mode after, as a change of owner clears set-id bits.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        (void)ignored;
      }
      ::fchmod(fd, old.st_mode & 07777);
    } else {
      ::fchmod(fd, 0666 & ~current_umask());
    }
    mode_ = RENAME;
    seekable_ = true;
    return wrap(fd, error);
  }
  temp_.clear();
  if (replacing && (sticky_other || err == EACCES || err == EPERM)) {
    // Opened now so that a missing permission shows before anything is produced, and without
    // O_TRUNC: the old contents stay until copy_into runs.
    in_place_ = ::open(target_.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (in_place_ < 0) {
      error = cause_of(errno);
      return false;
    }
    fd = anonymous_file();
    if (fd < 0) {
      error = "cannot make a scratch file: " + cause_of(errno);
      close_all();
      return false;
    }
    mode_ = COPY_IN;
    seekable_ = true;
    return wrap(fd, error);
  }
  // err still holds mkostemp's cause, since later calls may have changed errno.
  error = cannot_create(target_.name, err);
  return false;
}

// The final name is not known yet, so target_ stays blank and commit_new, not commit, has to
// complete the file.
bool OutputFile::open_new(const std::string& prefix, std::string& error) {
  discard();
  path_ = prefix;
  target_ = OutputTarget{};
  temp_ = prefix + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd < 0) {
    error = cannot_create(prefix, errno);
    temp_.clear();
    return false;
  }
  ::fchmod(fd, 0666 & ~current_umask());
  mode_ = RENAME;
  seekable_ = true;
  return wrap(fd, error);
}

bool OutputFile::wrap(int fd, std::string& error) {
  // Stored first, so that discard closes the descriptor and removes any temporary file if
  // fopencookie fails.
  fd_ = fd;
  write_errno_ = 0;
  cookie_io_functions_t io = {};
  io.write = &OutputFile::write_cookie;
  io.seek = &OutputFile::seek_cookie;
  io.close = &OutputFile::close_cookie;
  file_ = ::fopencookie(this, "w", io);
  if (file_ == nullptr) {
    error = cause_of(errno);
    discard();
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, BUFFER);
  return true;
}

ssize_t OutputFile::write_cookie(void* self, const char* bytes, std::size_t count) {
  auto* f = static_cast<OutputFile*>(self);
  // Once a write has failed all later ones fail with the same cause, so the output cannot go on
  // with a gap in it.
  if (f->write_errno_ != 0) {
    errno = f->write_errno_;
    return -1;
  }
  if (!write_all(f->fd_, bytes, count)) {
    // A write that returns 0 sets no errno, so EIO stands in when there is none.
    f->write_errno_ = errno != 0 ? errno : EIO;
    note_write_failure(f->write_errno_);
    errno = f->write_errno_;
    return -1;
  }
  return static_cast<ssize_t>(count);
}

// stdio expects the resulting position back in *offset, whatever whence was.
int OutputFile::seek_cookie(void* self, off64_t* offset, int whence) {
  auto* f = static_cast<OutputFile*>(self);
  const off_t at = ::lseek(f->fd_, static_cast<off_t>(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// fclose therefore leaves fd_ open, which lets finish_writing read the scratch file back after the
// FILE is gone.
int OutputFile::close_cookie(void*) {
  return 0;
}  // the descriptor is closed by commit

// Takes over to and closes it on success and failure alike. fd_ must be readable and is copied
// from its start; it stays open for the caller.
bool OutputFile::copy_into(int to, std::string& error) {
  char buffer[BUFFER];
  bool ok = ::ftruncate(to, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
  while (ok) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = write_all(to, buffer, static_cast<std::size_t>(n));
  }
  // Kept before close can overwrite it; if only the close fails, errno from that is reported
  // instead.
  const int err = errno;
  const bool closed = ::close(to) == 0;
  if (!ok || !closed) error = cause_of(ok ? errno : err);
  return ok && closed;
}

// Flushes and closes what the FILE wrote to (copied into the file itself
// first where it goes there); false with error if a write failed.
bool OutputFile::finish_writing(std::string& error) {
  const bool flushed = std::fflush(file_) == 0;
  // The first failed write is the real cause; errno after the flush counts only if no write
  // recorded one.
  int err = write_errno_ != 0 ? write_errno_ : (flushed ? 0 : errno);
  std::fclose(file_);
  file_ = nullptr;
  if (err == 0 && mode_ == COPY_IN) {
    // copy_into closes this descriptor, so the member is cleared first to keep close_all from
    // closing it again.
    const int to = in_place_;
    in_place_ = -1;
    if (!copy_into(to, error)) {
      close_all();
      return false;
    }
  }
  // A file system may report a delayed write error only at close, so this result decides success
  // too.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err != 0) {
    error = cause_of(err);
    close_all();
    return false;
  }
  return true;
}

// With nothing open this succeeds and does nothing. The rename comes after every byte is written
// and the descriptor closed, so a failed write never replaces the old file.
bool OutputFile::commit(std::string& error) {
  if (file_ == nullptr) return true;
  if (!finish_writing(error)) return false;
  if (mode_ == RENAME && ::rename(temp_.c_str(), target_.name.c_str()) != 0) {
    // Someone else's file in a sticky folder: copied into it instead.
    const int err = errno;
    const int to = err == EPERM || err == EACCES
                       ? ::open(target_.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
                       : -1;
    bool copied = false;
    if (to < 0) {
      error = cause_of(err);
    } else if ((fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
      error = cause_of(errno);
      ::close(to);
    } else {
      copied = copy_into(to, error);
    }
    // Removes the temporary file, whether or not the copy succeeded.
    close_all();
    return copied;
  }
  // Only a rename counts; streamed and copied outputs leave this false.
  made_file_ = mode_ == RENAME;
  // The temporary name is gone after the rename, and close_all must not try to unlink it.
  temp_.clear();
  mode_ = NONE;
  return true;
}

// Taken names are skipped in order: if first and first + 1 exist, the file becomes name(first +
// 2).
std::string OutputFile::commit_new(std::string (*name)(int), int first, int last,
                                   std::string& error) {
  if (file_ == nullptr || !finish_writing(error)) return {};
  for (int n = first; n <= last; ++n) {
    const std::string candidate = name(n);
    // link fails when the name exists, where rename would replace that file, so testing and
    // claiming the name are one step.
    if (::link(temp_.c_str(), candidate.c_str()) == 0) {
      close_all();  // removes the temporary name
      return candidate;
    }
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != EXDEV) break;
    // A file system without hard links: the name is claimed as an empty file
    // first, then the complete file renamed over it.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    ::close(fd);
    if (::rename(temp_.c_str(), candidate.c_str()) == 0) {
      temp_.clear();
      mode_ = NONE;
      return candidate;
    }
    // Removing the empty claim may change errno, which the message below still needs.
    const int err = errno;
    ::unlink(candidate.c_str());
    errno = err;
    break;
  }
  // EEXIST can remain only when the loop ran through the whole range, since the other failures
  // break out. The text is built before close_all, whose calls may change errno.
  error = errno == EEXIST ? "every name from " + name(first) + " to " + name(last) + " is taken"
                          : cause_of(errno);
  close_all();
  return {};
}

void OutputFile::close_all() {
  // fclose may still flush buffered bytes through write_cookie, so it has to come before fd_ is
  // closed.
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (in_place_ >= 0) ::close(in_place_);
  in_place_ = -1;
  // Nonempty only while the temporary file still has its name, so a file already renamed into
  // place is not touched.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  mode_ = NONE;
  made_file_ = false;
}

void OutputFile::discard() {
  close_all();
}

}  // namespace outward::host
