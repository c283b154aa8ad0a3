/*
 * Reports that no window is available: make_window sets the error and returns null.
 */
#include "platform/host/frontend.h"

namespace outward::host {

bool window_available() { return false; }

std::unique_ptr<Presenter> make_window(const Options&, const vga::Font*, std::string& error) {
  error = "this build has no window presenter; use --display none";
  return nullptr;
}

}  // namespace outward::host
