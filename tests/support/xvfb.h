// A private X server for one test: Xvfb on the first free display, which it
// names itself (-displayfd), so parallel tests never race for a number.
#pragma once

#include <sys/types.h>

#include <string>

namespace outward::test {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }
  // Ends the server now (a display server going away).
  void stop();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace outward::test
