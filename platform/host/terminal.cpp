/*
 * Reports that no terminal presenter exists and makes any request for one fail with a message.
 */
#include "platform/host/frontend.h"

namespace outward::host {

bool terminal_available() { return false; }

std::unique_ptr<Presenter> make_terminal(const Options&, std::string& error) {
  error = "this build has no terminal presenter; use --display none";
  return nullptr;
}

}  // namespace outward::host
