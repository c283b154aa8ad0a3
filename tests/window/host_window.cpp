// host_window [WxH]: makes and maps an X window, as a screensaver host does
// for the program it runs, prints its id, and keeps it until killed (the
// window goes with the connection).
#include <X11/Xlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  unsigned w = 640, h = 480;
  if (argc > 2 || (argc == 2 && std::sscanf(argv[1], "%ux%u", &w, &h) != 2)) {
    std::fprintf(stderr, "usage: host_window [WxH]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "host_window: no display\n");
    return 1;
  }
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0, 0);
  XStoreName(d, win, "host");
  XMapWindow(d, win);
  XSync(d, False);
  std::printf("0x%lx\n", win);
  std::fflush(stdout);
  std::signal(SIGTERM, [](int) { _exit(0); });
  for (;;) pause();
}
