#include "platform/host/frontend.h"

namespace outward::host {

std::unique_ptr<FrameSink> make_recorder(const Options& options, const vga::Font*,
                                         std::string& error) {
  if (!options.record.empty()) error = "this build cannot record yet";
  return nullptr;
}

std::unique_ptr<FrameSink> make_screenshots(const Options& options, const vga::Font*,
                                            std::string& error) {
  if (!options.screenshots.empty()) error = "this build cannot take screenshots yet";
  return nullptr;
}

}  // namespace outward::host
