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

// Runs the bash script dir/script.sh under xvfb-run on a 1280 x 1024 screen,
// its output in dir/x.log, ended after seconds; the exit status as
// std::system gives it. Parallel tests each start their own server: their
// display numbers are spread, and another is tried should two race for one.
int run_script_under_xvfb(const std::string& dir, int seconds);

}  // namespace outward::test
