// Any command line: run, or one line of error with status 2, or help and
// version with status 0; never a crash.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by NUL bytes.
  std::vector<std::string> args = {"outward"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  outward::host::Options options;
  std::string message;
  const int status =
      outward::host::parse_options(static_cast<int>(argv.size()), argv.data(), options, message);
  if (status != -1 && status != 0 && status != 2) std::abort();
  if (status == 2 &&
      (message.rfind("outward: ", 0) != 0 || message.find('\n') != std::string::npos)) {
    std::abort();
  }
  if (status == -1 && (options.pass_rate < 0 || options.press_after < -1)) std::abort();
  return 0;
}
