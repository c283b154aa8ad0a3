/*
 * Builds the two-line text that parse_options hands back for --version.
 */
#include "platform/host/app/version.h"

#include "revision.h"  // generated: OUTWARD_REVISION, the commit or ""

namespace outward::host {

std::string version_text() {
  std::string text = std::string("outward ") + OUTWARD_VERSION;
  // Without a revision the first line ends after the version.
  if (*OUTWARD_REVISION != 0) text += std::string(" (revision ") + OUTWARD_REVISION + ")";
  return text + "\nCopyright (c) 2026 The Outward developers. MIT License, without warranty.\n";
}

}  // namespace outward::host
