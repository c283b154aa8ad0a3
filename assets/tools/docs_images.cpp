// outward_docs_images DIR: runs the intro headless (clock 0, a key after 300
// passes) and writes DIR/title.png, the title at full brightness with the
// stars as the key arrives, and DIR/credits.png, the final credits screen,
// both at 960 x 720 (4:3, as a CRT shows them).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/app/options.h"
#include "platform/host/files/font_file.h"
#include "platform/host/files/png_file.h"
#include "platform/host/picture/scaler.h"
#include "platform/vga/machine.h"
#include "platform/vga/render.h"
#include "sequence/intro.h"

namespace {

using namespace outward;

constexpr int OUT_W = 960, OUT_H = 720;
constexpr std::int64_t PRESS_AFTER = 300;

vga::Font font;
std::vector<std::uint32_t> title_shot;

bool save_scaled(const std::vector<std::uint32_t>& pixels, int w, int h, const std::string& path) {
  const host::Rect r = host::fit_picture(w, h, OUT_W, OUT_H, false, false);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(OUT_W) * OUT_H, 0xFF000000u);
  host::sharp_scale(pixels.data(), w, h, &out[static_cast<std::size_t>(r.y * OUT_W + r.x)], r.w,
                    r.h, OUT_W);
  std::string error;
  if (!host::save_png(path, out.data(), OUT_W, OUT_H, error)) {
    std::fprintf(stderr, "outward_docs_images: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

namespace outward::vga {

void frontend_frame(Machine&) {}
void frontend_poll(Machine&) {}
std::uint64_t frontend_now_ns() {
  return 0;
}
void frontend_sleep_until_ns(std::uint64_t) {}
void frontend_output(const char*, std::size_t) {}

// The key read comes right after the last pass, before the fade-out starts.
void frontend_event(const Machine& m, const Event& e) {
  if (e.op != Event::READ_KEY) return;
  title_shot.assign(MAX_RENDER_PIXELS, 0);
  render_graphics(m.display, title_shot.data());
}

}  // namespace outward::vga

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: outward_docs_images DIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  std::string error;
  if (!host::load_font(host::DEFAULT_FONT, font, error)) {
    std::fprintf(stderr, "outward_docs_images: %s\n", error.c_str());
    return 1;
  }

  vga::Config config;
  config.press_after = PRESS_AFTER;
  vga::machine_start(vga::machine, config);
  run_intro();

  std::vector<std::uint32_t> credits(vga::MAX_RENDER_PIXELS);
  vga::render_text(vga::machine.display, &font, true, credits.data());
  const bool ok =
      save_scaled(title_shot, vga::GRAPHICS_WIDTH, vga::GRAPHICS_HEIGHT, dir + "/title.png") &&
      save_scaled(credits, vga::TEXT_WIDTH, vga::TEXT_HEIGHT, dir + "/credits.png");
  return ok ? 0 : 1;
}
