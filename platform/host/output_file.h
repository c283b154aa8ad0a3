// An output written beside its final name and renamed into place only when it
// is complete, so an interrupted or failed run leaves no half-written file.
#pragma once

#include <cstdio>
#include <string>

namespace outward::host {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  // Creates the temporary file; on failure error says why, in one line.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return file_ != nullptr; }
  std::FILE* file() { return file_; }
  const std::string& path() const { return path_; }

  // Flushes, closes and renames into place. False (with error) if any write failed.
  bool commit(std::string& error);
  void discard();

 private:
  std::FILE* file_ = nullptr;
  std::string path_, temp_;
};

}  // namespace outward::host
