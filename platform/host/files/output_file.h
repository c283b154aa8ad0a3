// Every output of the program (trace, dumps, recordings, screenshots) goes
// through one rule, decided by what the path names once symlinks are followed:
//  - "-", or the file standard output already is: streamed to standard output;
//  - nothing yet, or a regular file: written beside it and renamed into place
//    when complete, keeping the replaced file's mode, owner and group, so an
//    interrupted or failed run leaves no half-written file; where the folder
//    takes no new file but the file itself is writable (a sticky or read-only
//    folder), the complete output is copied into the file instead;
//  - anything else (a device, a FIFO, a socket): opened and streamed into,
//    never unlinked or replaced.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace outward::host {

// A failure's cause in plain words, as the rest of a message: "no space left on device".
std::string cause_of(int err);

// What a path stands for as an output, found before anything is written.
struct OutputTarget {
  enum Kind { STANDARD_OUTPUT, NEW_FILE, REGULAR_FILE, STREAM, FOLDER } kind = NEW_FILE;
  std::string name;  // the file renamed into place (links followed), else the path as given
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
};

// Classifies path; false with error (the cause) when it cannot even be looked at.
bool resolve_output(const std::string& path, OutputTarget& target, std::string& error);

// name with its folder's links resolved (the name itself as it is), to
// compare names of files that do not exist yet.
std::string canonical_file_name(const std::string& name);

// Whether two outputs would write one file. Character devices (/dev/null, a
// terminal) take any number of writers and never count.
bool same_output(const OutputTarget& a, const OutputTarget& b);

// A write to a pipe or socket whose reader has gone (EPIPE) has happened:
// the run ends quietly at its next frame point.
bool output_reader_gone();
void note_write_failure(int err);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // discards what is not committed

  // Opens path ("-": standard output) by the rule above; false with error,
  // the cause in one line, when it cannot be written.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return file_ != nullptr; }
  std::FILE* file() { return file_; }
  const std::string& path() const { return path_; }
  bool on_standard_output() const { return target_.kind == OutputTarget::STANDARD_OUTPUT; }
  // Whether the output may seek back (a file), or only goes forward (a pipe).
  bool seekable() const { return seekable_; }
  // The cause of the first failed write, 0 while none has failed.
  int write_errno() const { return write_errno_; }

  // Completes the output. False with error (the cause) if anything failed.
  // made_file tells whether a regular file at the path was written, one a
  // failed series may remove again.
  bool commit(std::string& error);
  bool made_file() const { return made_file_; }
  void discard();

  // For a file whose name no one else may take meanwhile: opens a temporary
  // file beside prefix, and commit_new links the complete file to the first
  // free name of name(first) ... name(last). The name taken, or empty with error.
  bool open_new(const std::string& prefix, std::string& error);
  std::string commit_new(std::string (*name)(int), int first, int last, std::string& error);

 private:
  enum Mode { NONE, RENAME, COPY_IN, STREAMED };
  static ssize_t write_cookie(void* self, const char* bytes, std::size_t count);
  static int seek_cookie(void* self, off64_t* offset, int whence);
  static int close_cookie(void* self);
  bool open_beside(std::string& error);
  bool finish_writing(std::string& error);
  bool copy_into(int to, std::string& error);
  bool wrap(int fd, std::string& error);
  void close_all();

  std::FILE* file_ = nullptr;
  Mode mode_ = NONE;
  OutputTarget target_;
  std::string path_, temp_;
  int fd_ = -1;        // what the FILE writes to
  int in_place_ = -1;  // COPY_IN: the file the finished output is copied into
  bool seekable_ = false;
  bool made_file_ = false;
  int write_errno_ = 0;
};

}  // namespace outward::host
