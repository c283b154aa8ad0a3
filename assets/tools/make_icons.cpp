// outward_icon_generator DIR SIZE...: writes the program's icon, drawn from the
// title picture, as DIR/SIZExSIZE/apps/outward.png for each size: the layout
// of an icon theme (share/icons/hicolor).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/files/png_file.h"
#include "platform/host/picture/icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: outward_icon_generator DIR SIZE...\n");
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "outward_icon_generator: not a size: %s\n", argv[i]);
      return 1;
    }
    const std::string side = std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
    std::error_code failed;
    std::filesystem::create_directories(dir, failed);
    std::string error;
    if (failed ||
        !outward::host::save_png((dir / "outward.png").string(),
                                 outward::host::make_icon(size).data(), size, size, error)) {
      std::fprintf(stderr, "outward_icon_generator: %s\n",
                   failed ? (dir.string() + ": " + failed.message()).c_str() : error.c_str());
      return 1;
    }
  }
  return 0;
}
