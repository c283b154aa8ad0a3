// The window presenter: the emulated display in an SDL window, sharp-scaled
// to 4:3 and letterboxed, with the keyboard of the PC behind it.
//
// Presenting redoes only what changed: the scaled picture is kept, and each
// frame rescales just the output pixels that the changed source pixels reach.
// By default those go straight to the window's surface (shared memory with the
// X server), which keeps a 70 Hz animation near idle. --vsync presents through
// an SDL renderer instead, at the monitor's refresh, from the same picture.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/app/frontend.h"
#include "platform/host/files/png_file.h"
#include "platform/host/picture/icon.h"
#include "platform/host/picture/scaler.h"
#include "platform/host/picture/scanlines.h"
#include "platform/host/window/keys.h"
#include "platform/vga/frame_clock.h"
#include "platform/vga/render.h"

namespace outward::host {

namespace {

constexpr int DEFAULT_WIDTH = 960, DEFAULT_HEIGHT = 720;
constexpr int SCREENSHOT_WIDTH = 1600, SCREENSHOT_HEIGHT = 1200;
// Beyond this many rectangles, one bounding rectangle goes to the screen.
constexpr std::size_t MAX_RECTS = 512;
// A break ends the program as a shell reports Ctrl+C: 128 + SIGINT.
constexpr int BREAK_STATUS = 130;
constexpr int LOST_STATUS = 1;
constexpr int LAST_SCREENSHOT = 9999;
// The longest sleep of the held credits between two looks at the clock.
constexpr std::uint64_t MAX_FRAMES_ASLEEP = 64;

// Set when the X server's connection breaks. Xlib would otherwise end the
// process there and then, the outputs left unfinished; with the exit handler
// returning, every later call on the display fails at once and the next
// frame point ends the run as a closed window does.
volatile bool x_connection_lost = false;

int on_x_io_error(Display*) {
  return 0;
}  // Xlib's own message would say "fatal"

// The X window, and whether another client destroyed it. Its requests then
// fail one by one; Xlib's handler would print each and end the process.
Display* x_display = nullptr;
::Window x_window = 0;
volatile bool x_window_gone = false;
XErrorHandler xlib_error_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* e) {
  if (x_window != 0 && (e->resourceid == x_window || x_window_gone)) {
    // Others (a request another client holds, as a host's button presses)
    // leave the window as it is.
    if (e->error_code == BadWindow || e->error_code == BadDrawable) x_window_gone = true;
    return 0;
  }
  return xlib_error_handler != nullptr ? xlib_error_handler(display, e) : 0;
}

void on_x_connection_lost(Display*, void*) {
  x_connection_lost = true;
}

// The X display and window behind an SDL window; null where it is no X one.
Display* x11_of(SDL_Window* window, ::Window& id) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  id = info.info.x11.window;
  return info.info.x11.display;
}

// Watches the X connection the window was made on, where there is one.
void watch_x_connection(SDL_Window* window) {
  ::Window id;
  Display* display = x11_of(window, id);
  if (display == nullptr) return;
  XSetIOErrorHandler(on_x_io_error);
  XSetIOErrorExitHandler(display, on_x_connection_lost, nullptr);
}

// Watches for the X window being destroyed: the window as finally made (a
// renderer may have made it again).
void watch_x_window(SDL_Window* window) {
  x_display = x11_of(window, x_window);
  if (x_display == nullptr) return;
  xlib_error_handler = XSetErrorHandler(on_x_error);
  // Its destruction reported to us too (another program's window included).
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x_display, x_window, &attributes) != 0) {
    XSelectInput(x_display, x_window, attributes.your_event_mask | StructureNotifyMask);
  }
}

// Whether a window manager runs: one that follows the desktop conventions
// names itself on the root window. Elsewhere (Wayland) the compositor is one.
bool window_manager_runs(SDL_Window* window) {
  ::Window id;
  Display* display = x11_of(window, id);
  if (display == nullptr) return true;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long count, left;
  unsigned char* data = nullptr;
  const bool named =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &left, &data) == Success &&
      count == 1;
  if (data != nullptr) XFree(data);
  return named;
}

// Has the X server paint the window black as it maps it: its background,
// until the picture is sent; false where it is no X window.
bool paint_black_when_mapped(SDL_Window* window) {
  ::Window id;
  Display* display = x11_of(window, id);
  if (display == nullptr) return false;
  XSetWindowBackground(display, id, BlackPixel(display, DefaultScreen(display)));
  return true;
}

// The window's background as SDL makes it again (none): later exposures and
// resizes leave its pixels to the next frame, as before.
void keep_pixels_when_exposed(SDL_Window* window) {
  ::Window id;
  Display* display = x11_of(window, id);
  if (display != nullptr) XSetWindowBackgroundPixmap(display, id, None);
}

bool is_display_server(const char* driver) {
  return driver != nullptr &&
         (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

const char* named_display_server() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return name;
  }
  return nullptr;
}

std::string no_server_answers() {
  const char* named = named_display_server();
  return std::string("no display server answers at ") + named + "=" + std::getenv(named);
}

// Whether libdbus finds a session bus without starting one: one named, or
// the user's bus socket in the runtime directory.
bool session_bus_reachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st;
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Before SDL's video starts (some are read then).
void set_hints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only the kind of server named: with DISPLAY alone, SDL would go on to try
  // Wayland too, whose library prints its own complaint.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool has_wayland = wayland != nullptr && *wayland != '\0';
  if (!has_wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // The X11 shared-memory surface: no GPU upload of the whole window a frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The class the desktop entry names (StartupWMClass), unless the user set one.
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", "outward", 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "outward", 0);
  // Xlib's input method parses the locale's whole Compose table when SDL
  // opens it, about 10 ms of the time to the first frame. Any key ends the
  // intro, so a composed character is worth nothing here; a file the user
  // names is still read.
  SDL_setenv("XCOMPOSEFILE", "/dev/null", 0);
  // With no session bus, libdbus would start one for SDL's input-method
  // probe (dbus-launch --autolaunch: a fork, a search of PATH, and a daemon
  // left running where it is installed), a few milliseconds of the start for
  // an input method nobody needs here. An address that refuses at once.
  if (!session_bus_reachable()) SDL_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
}

// Whether the display server draws with a GPU the program can reach: an X
// server with direct rendering (DRI2 or DRI3; Xvfb has neither), or a render
// node beside a Wayland compositor.
bool direct_rendering(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    int opcode, event, error;
    for (const char* name : {"DRI3", "DRI2"}) {
      if (XQueryExtension(info.info.x11.display, name, &opcode, &event, &error)) return true;
    }
    return false;
  }
#endif
  struct stat st;
  return info.subsystem == SDL_SYSWM_WAYLAND && ::stat("/dev/dri/renderD128", &st) == 0;
}

// What the window shows, to tell quickly what needs drawing again.
struct Shown {
  std::uint8_t mode = 0xFF;
  bool cursor = false;
  std::uint8_t cursor_row = 0, cursor_col = 0;
  std::uint8_t dac[vga::PALETTE_SIZE] = {};
  vga::Cell text[vga::TEXT_ROWS][vga::TEXT_COLS] = {};
};

// Changed source pixels x to x + w - 1 of row y.
struct Run {
  int x, y, w;
};

// Compares one row of the picture (w bytes, a multiple of 8) with what was
// shown, a word at a time (a frame of the animation changes a few hundred of
// its 64,000 pixels), taking the new bytes and adding the runs of changed
// pixels, nearby changes joined. With recoloured (per entry, whether a new
// palette changed its colour), a pixel of such an entry has changed too.
void diff_row(const std::uint8_t* now, std::uint8_t* was, int w, int y, std::vector<Run>& runs,
              const bool* recoloured = nullptr) {
  constexpr int WORD = 8, GAP = 4;
  constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
  if (recoloured == nullptr && std::memcmp(now, was, static_cast<std::size_t>(w)) == 0) return;
  int open = -1, last = -1;
  for (int x = 0; x < w; x += WORD) {
    std::uint64_t a, b;
    std::memcpy(&a, now + x, WORD);
    std::memcpy(&b, was + x, WORD);
    // Eight equal pixels of one entry (the black of space) take one look.
    if (a == b &&
        (recoloured == nullptr || (a == (a & 0xFF) * EVERY_BYTE && !recoloured[a & 0xFF])))
      continue;
    for (int i = x; i < x + WORD; ++i) {
      if (now[i] == was[i] && (recoloured == nullptr || !recoloured[now[i]])) continue;
      if (open >= 0 && i - last > GAP) {
        runs.push_back(Run{open, y, last - open + 1});
        open = -1;
      }
      if (open < 0) open = i;
      last = i;
    }
    std::memcpy(was + x, now + x, WORD);
  }
  if (open >= 0) runs.push_back(Run{open, y, last - open + 1});
}

std::string screenshot_name(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "outward-%04d.png", n);
  return name;
}

// The icon the desktop's icon theme has too, for task bars and switchers.
void set_icon(SDL_Window* window) {
  constexpr int SIZE = 64;
  std::vector<std::uint32_t> pixels = make_icon(SIZE);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), SIZE, SIZE, 32, SIZE * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;  // only an icon: the window works without it
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

class Window final : public Presenter {
 public:
  Window(const Options& options, const vga::Font* font) : options_(options), font_(font) {}
  ~Window() override;
  bool open(std::string& error);
  void watch() { watch_x_window(window_); }

  void present(vga::Machine& m) override;
  void wait_until(std::uint64_t t_ns) override;
  void finish(vga::Machine& m, bool completed) override;

 private:
  void window_size(int& w, int& h) const;
  void set_fullscreen(bool on);
  void say_if_square();
  void handle(const SDL_Event& e);
  void pump_events();
  void throw_if_quitting();
  bool take_canvas();
  void take_picture(const vga::Display& d);
  void layout();
  void take_scanlines();
  void paint_all();
  void paint_changes();
  void paint_recoloured();
  void paint_runs(const std::vector<Run>& runs);
  std::uint32_t* picture_origin() const;
  void show(const std::vector<SDL_Rect>& rects);
  // The steps of open: SDL's video on a real display server, the window at
  // its first size, and what it is drawn through.
  bool connect(std::string& error);
  bool create_window(std::string& error);
  bool adopt_window(std::string& error);
  bool open_surface();
  void send_black();
  void finish_opening();
  bool open_renderer(bool accelerated, std::string& error);
  void gpu_layout();
  void gpu_paint(bool new_palette);
  void present_renderer();
  void save_screenshot();
  void pass_unchanged_frames(vga::Machine& m);
  void sleep_until_event(std::uint64_t t_ns);

  const Options& options_;
  const vga::Font* font_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // --vsync, accelerated, or where the window has no surface
  SDL_Texture* texture_ = nullptr;
  bool vsync_ = false;
  // Accelerated: the GPU scales the source picture (source_tex_) as the sharp
  // scaling does, nearest to a whole multiple (prescaled_), then smoothly.
  bool gpu_ = false;
  SDL_Texture* source_tex_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  std::vector<std::uint32_t> source_pixels_;
  bool video_ = false;  // SDL's video is ours to quit
  // Left from opening to the wait for the first frame: the icon, and where
  // the X server showed the window black, the black picture.
  bool opening_ = true;
  bool black_by_server_ = false;
  bool black_pending_ = false;

  // The picture as DAC entries, a byte a pixel: the video window in graphics
  // mode, the rendered cells in text mode; and the entries on screen.
  const std::uint8_t* entries_ = nullptr;
  int source_w_ = 0, source_h_ = 0;
  std::vector<std::uint8_t> text_entries_ =
      std::vector<std::uint8_t>(static_cast<std::size_t>(vga::TEXT_WIDTH) * vga::TEXT_HEIGHT);
  std::vector<std::uint8_t> shown_entries_;
  int changed_y0_ = 0, changed_y1_ = 0;  // source rows that may have changed
  std::uint32_t lut_[256] = {};          // the DAC as pixels
  std::uint32_t shown_lut_[256] = {};    // and as the window shows it
  std::vector<Run> runs_;                // kept between frames: no allocation a frame
  std::vector<Rect> boxes_;
  std::vector<SDL_Rect> rects_;
  Shown shown_;

  // The window's pixels: the surface's, or our own for the renderer.
  std::uint32_t* canvas_ = nullptr;
  int canvas_w_ = 0, canvas_h_ = 0, canvas_stride_ = 0;
  std::vector<std::uint32_t> own_canvas_;
  SDL_Surface* surface_ = nullptr;
  Rect picture_{0, 0, 0, 0};
  SharpScale scale_;
  Scanlines scanlines_;             // empty where --scanlines does not apply
  bool scanlines_refused_ = false;  // said so once
  bool redraw_ = true;              // the whole window needs drawing
  bool repaint_ = false;            // the window lost its pixels: show them again
  bool texture_stale_ = false;
  std::uint64_t last_present_ns_ = 0;
  std::uint64_t refresh_ns_ = 1000000000 / 60;

  std::vector<vga::Keystroke> typed_;
  std::uint8_t text_scan_ = 0;  // scan code for the text the last key press types
  bool text_allowed_ = true;
  int quit_status_ = -1;
  bool screenshot_ = false;
  int next_screenshot_ = 1;  // names below are taken
  bool fullscreen_ = false;
  SDL_Rect windowed_{0, 0, 0, 0};  // where a borderless fullscreen window came from
  bool said_square_ = false;
};

// The window's size: as asked, or a comfortable default; either shrunk at its
// own shape to fit the desktop (the default with room to spare).
void Window::window_size(int& w, int& h) const {
  const bool asked = options_.window_width != 0;
  w = asked ? options_.window_width : DEFAULT_WIDTH;
  h = asked ? options_.window_height : DEFAULT_HEIGHT;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  const int room_w = asked ? usable.w : usable.w * 9 / 10;
  const int room_h = asked ? usable.h : usable.h * 9 / 10;
  if (w <= room_w && h <= room_h) return;
  const Rect fit = fit_picture(w, h, room_w, room_h, true, false);
  if (asked) {
    std::fprintf(stderr, "outward: a %dx%d window does not fit the desktop (%dx%d); it is %dx%d\n",
                 w, h, usable.w, usable.h, fit.w, fit.h);
  }
  w = fit.w;
  h = fit.h;
}

// Fullscreen through the window manager where one runs. Without one, SDL
// would lay the picture out for the display while the window kept its size;
// a borderless window over the whole display is the same to the user.
void Window::set_fullscreen(bool on) {
  if (window_manager_runs(window_)) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else if (on) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect display;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) != 0) return;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_RaiseWindow(window_);
  } else {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullscreen_ = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
}

bool Window::open(std::string& error) {
  if (!connect(error) || !create_window(error)) return false;
  const bool accelerated = options_.renderer == "accelerated" ||
                           (options_.renderer == "auto" && direct_rendering(window_));
  if (accelerated) return open_renderer(true, error);
  if (!options_.vsync && open_surface()) return true;
  return open_renderer(false, error);
}

bool Window::connect(std::string& error) {
  set_hints();
  if (named_display_server() == nullptr) {
    error = "cannot open a window: no display server (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // SDL falls back to drawing off screen; that is no window.
  if (!video_ || !is_display_server(SDL_GetCurrentVideoDriver())) {
    error = "cannot open a window: " + no_server_answers();
    return false;
  }
  return true;
}

bool Window::create_window(std::string& error) {
  if (options_.window_id != 0) return adopt_window(error);
  int w = 0, h = 0;
  window_size(w, h);
  // An X window is made hidden and shown once its background is black: the
  // server shows it black at once, and the black picture (the window's
  // shared memory touched, copied and drawn) is left to the wait for frame 1.
  const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  window_ = SDL_CreateWindow(
      "Outward", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (x11 ? SDL_WINDOW_HIDDEN : 0));
  if (window_ == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  if (x11) {
    black_by_server_ = paint_black_when_mapped(window_);
    SDL_ShowWindow(window_);
  }
  if (options_.fullscreen) set_fullscreen(true);
  watch_x_connection(window_);
  return true;
}

// Another program's window (a screensaver host's): drawn into at its size,
// neither named, given an icon nor made fullscreen.
bool Window::adopt_window(std::string& error) {
  // SDL takes a window of the display system's as a pointer; an X one is an id.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  void* const native = reinterpret_cast<void*>(static_cast<std::uintptr_t>(options_.window_id));
  window_ = SDL_CreateWindowFrom(native);
  if (window_ == nullptr) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(options_.window_id));
    error = std::string("cannot draw into the window ") + id + ": " + SDL_GetError();
    return false;
  }
  watch_x_connection(window_);
  return true;
}

// Drawing straight into the window's surface, where it takes 0x??RRGGBB
// pixels as vga::render makes them; false to go through a renderer instead.
bool Window::open_surface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (s == nullptr || s->format->BytesPerPixel != 4 || s->format->Rmask != 0xFF0000 ||
      s->format->Gmask != 0xFF00 || s->format->Bmask != 0xFF) {
    return false;
  }
  // The window is shown black before the clock starts, so that mapping it
  // does not delay the first frame; by the X server, or by the picture now.
  take_canvas();
  if (black_by_server_) {
    black_pending_ = true;
  } else {
    send_black();
  }
  return true;
}

void Window::send_black() {
  for (int y = 0; y < canvas_h_; ++y) {
    std::fill_n(canvas_ + static_cast<std::ptrdiff_t>(y) * canvas_stride_, canvas_w_, 0xFF000000u);
  }
  SDL_UpdateWindowSurface(window_);
  SDL_PumpEvents();
}

// The rest of opening, in the wait for the first frame: the window was
// shown before the clock started, and frame 1 comes a frame later.
void Window::finish_opening() {
  opening_ = false;
  // The shared memory touched and the server's copy made now, not in frame 1.
  if (black_pending_) send_black();
  if (black_by_server_) keep_pixels_when_exposed(window_);
  if (options_.window_id == 0) set_icon(window_);
}

bool Window::open_renderer(bool accelerated, std::string& error) {
  vsync_ = options_.vsync;
  gpu_ = accelerated;
  const Uint32 flags = (vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0) |
                       (gpu_ ? SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE : 0);
  renderer_ = SDL_CreateRenderer(window_, -1, flags);
  if (renderer_ == nullptr) {
    error = std::string("cannot draw in the window") + (gpu_ ? " with the GPU: " : ": ") +
            SDL_GetError();
    return false;
  }
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_ns_ = 1000000000u / static_cast<unsigned>(mode.refresh_rate);
  }
  if (gpu_) {
    // Black at once, as the surface is.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    SDL_PumpEvents();
  }
  return true;
}

Window::~Window() {
  // Nothing more can be said to a server that is gone, nor of a window that
  // is; the process ends next.
  if (x_connection_lost || x_window_gone) return;
  for (SDL_Texture* t : {texture_, source_tex_, prescaled_}) {
    if (t != nullptr) SDL_DestroyTexture(t);
  }
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  // All of SDL, its D-Bus connection included: the program uses SDL only here.
  if (video_) SDL_Quit();
}

void Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (quit_status_ < 0) quit_status_ = 0;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) redraw_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) repaint_ = true;
      break;
    case SDL_KEYDOWN: {
      if (options_.window_id != 0) break;  // another program's window: its keys are its own
      const SDL_Keysym& k = e.key.keysym;
      const KeyAction a = map_key_down(k.scancode, k.sym, k.mod);
      text_scan_ = pc_scan_code(k.scancode);
      text_allowed_ = a.kind == KeyAction::NONE;
      switch (a.kind) {
        case KeyAction::KEY:
          if (!ends_program(options_, a.key)) {
            typed_.push_back(a.key);
          } else if (quit_status_ < 0) {
            quit_status_ = 0;
          }
          break;
        case KeyAction::BREAK:
          if (quit_status_ < 0) quit_status_ = BREAK_STATUS;
          break;
        case KeyAction::FULLSCREEN:
          if (!e.key.repeat) set_fullscreen(!fullscreen_);
          break;
        case KeyAction::SCREENSHOT:
          if (!e.key.repeat) screenshot_ = true;
          break;
        case KeyAction::NONE:
          break;
      }
      break;
    }
    case SDL_TEXTINPUT: {
      if (!text_allowed_ || options_.window_id != 0) break;
      for (const char* p = e.text.text; *p != '\0';) {
        const std::uint8_t ch = next_cp437_char(p);
        if (ch != 0) typed_.push_back({ch, text_scan_});
        text_scan_ = 0;  // more characters of one press (an input method) have none
      }
      break;
    }
    default:
      break;
  }
}

// Another client destroying the window: taken from Xlib's queue before SDL,
// which would drop it, reads the rest (cheaper than having SDL pass on every
// X event).
void check_x_window() {
  XEvent e;
  if (x_display != nullptr && XCheckTypedWindowEvent(x_display, x_window, DestroyNotify, &e)) {
    x_window_gone = true;
  }
}

void Window::pump_events() {
  check_x_window();
  // One pump, then the queue drained without pumping again: each pump asks
  // the display server.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
  if (screenshot_) save_screenshot();
}

void Window::throw_if_quitting() {
  if (x_connection_lost)
    throw Quit{LOST_STATUS, "the connection to the display server was lost", true};
  if (x_window_gone) throw Quit{0, {}, false};  // as when the window is closed
  if (quit_status_ >= 0) throw Quit{quit_status_, {}, false};
}

// Points canvas_ at the window's pixels; true when their size or place changed.
bool Window::take_canvas() {
  int w, h;
  if (gpu_) {
    // No canvas of ours: only the window's size.
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w == canvas_w_ && h == canvas_h_) return false;
  } else if (renderer_ != nullptr) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w == canvas_w_ && h == canvas_h_ && canvas_ != nullptr) return false;
    own_canvas_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
    canvas_ = own_canvas_.data();
    canvas_stride_ = w;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 std::max(1, w), std::max(1, h));
  } else {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return false;
    if (s == surface_ && s->w == canvas_w_ && s->h == canvas_h_) return false;
    surface_ = s;
    w = s->w;
    h = s->h;
    canvas_ = static_cast<std::uint32_t*>(s->pixels);
    canvas_stride_ = s->pitch / 4;
  }
  canvas_w_ = w;
  canvas_h_ = h;
  return true;
}

// The picture's place and scaling for the window's size, on a black window.
void Window::layout() {
  for (int y = 0; y < canvas_h_; ++y) {
    std::fill_n(canvas_ + static_cast<std::ptrdiff_t>(y) * canvas_stride_, canvas_w_, 0xFF000000u);
  }
  picture_ = fit_picture(source_w_, source_h_, canvas_w_, canvas_h_, options_.square_pixels,
                         options_.integer_scale);
  say_if_square();
  scale_ = make_sharp_scale(source_w_, source_h_, picture_.w, picture_.h);
  take_scanlines();
}

// The dimming for the picture's place, and once, when the graphics picture
// is too small for it, a line saying so.
void Window::take_scanlines() {
  scanlines_ = scanlines_for(source_h_, picture_.h, options_.scanlines);
  if (options_.scanlines < 0 || source_h_ != vga::GRAPHICS_HEIGHT || scanlines_fit(picture_.h) ||
      scanlines_refused_) {
    return;
  }
  scanlines_refused_ = true;
  std::fprintf(stderr,
               "outward: --scanlines is not applied: the picture is %d rows tall, fewer than %d (2 "
               "device pixels a scan line); a larger window shows them\n",
               picture_.h, MIN_SCANLINE_ROWS);
}

// Once a run: --integer-scale could not keep 4:3 in this window.
void Window::say_if_square() {
  if (!options_.integer_scale || options_.square_pixels || said_square_ ||
      whole_factors_keep_4_3(source_w_, source_h_, canvas_w_, canvas_h_)) {
    return;
  }
  std::fprintf(stderr,
               "outward: a %dx%d window is too small for 4:3 in whole pixels; the %dx%d picture "
               "is shown with square pixels\n",
               canvas_w_, canvas_h_, source_w_, source_h_);
  said_square_ = true;
}

// The whole picture again, on a window drawn black (a new place or mode); an
// integer-scaled picture larger than the window is cut to it.
void Window::paint_all() {
  sharp_scale_indexed_region(scale_, entries_, lut_, picture_origin(), canvas_stride_,
                             Rect{-picture_.x, -picture_.y, canvas_w_, canvas_h_},
                             scanlines_.dimming());
  shown_entries_.assign(entries_, entries_ + static_cast<std::ptrdiff_t>(source_w_) * source_h_);
  show({SDL_Rect{0, 0, canvas_w_, canvas_h_}});
}

// A new palette on the same picture: the pixels whose colour it changed and
// those the frame changed, and only the output they reach. Through a fade
// the black of space stays black; its stars and the title are redone.
void Window::paint_recoloured() {
  bool recoloured[256];
  for (int e = 0; e < 256; ++e) recoloured[e] = lut_[e] != shown_lut_[e];
  std::vector<Run>& runs = runs_;
  runs.clear();
  for (int y = 0; y < source_h_; ++y) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * source_w_;
    diff_row(entries_ + row, shown_entries_.data() + row, source_w_, y, runs, recoloured);
  }
  if (!runs.empty()) paint_runs(runs);
}

// The pixels that differ from what is shown, and only the output they reach.
void Window::paint_changes() {
  std::vector<Run>& runs = runs_;
  runs.clear();
  for (int y = changed_y0_; y < changed_y1_; ++y) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * source_w_;
    diff_row(entries_ + row, shown_entries_.data() + row, source_w_, y, runs);
  }
  if (!runs.empty()) paint_runs(runs);
}

std::uint32_t* Window::picture_origin() const {
  return canvas_ + static_cast<std::ptrdiff_t>(picture_.y) * canvas_stride_ + picture_.x;
}

void Window::paint_runs(const std::vector<Run>& runs) {
  std::vector<SDL_Rect>& rects = rects_;
  rects.clear();
  // Runs on neighbouring rows that overlap (a star that moved one pixel) are
  // scaled and sent as one rectangle; boxes stay small.
  constexpr int JOIN = 4, TALLEST = 8;
  std::vector<Rect>& boxes = boxes_;
  boxes.clear();
  for (const Run& run : runs) {
    bool joined = false;
    for (auto b = boxes.rbegin(); b != boxes.rend() && run.y - b->y < TALLEST; ++b) {
      if (b->y + b->h < run.y || run.x > b->x + b->w - 1 + JOIN ||
          run.x + run.w - 1 < b->x - JOIN) {
        continue;
      }
      const int x0 = std::min(b->x, run.x), x1 = std::max(b->x + b->w, run.x + run.w);
      *b = Rect{x0, b->y, x1 - x0, run.y - b->y + 1};
      joined = true;
      break;
    }
    if (!joined) boxes.push_back(Rect{run.x, run.y, run.w, 1});
  }
  const Rect window_area{-picture_.x, -picture_.y, canvas_w_, canvas_h_};  // picture coordinates
  for (const Rect& box : boxes) {
    const Rect r = sharp_scale_reach(scale_, box);
    const int x0 = std::max(r.x, window_area.x), y0 = std::max(r.y, window_area.y);
    const int x1 = std::min(r.x + r.w, window_area.x + window_area.w);
    const int y1 = std::min(r.y + r.h, window_area.y + window_area.h);
    if (x0 >= x1 || y0 >= y1) continue;
    sharp_scale_indexed_region(scale_, entries_, lut_, picture_origin(), canvas_stride_,
                               Rect{x0, y0, x1 - x0, y1 - y0}, scanlines_.dimming());
    rects.push_back(SDL_Rect{x0 + picture_.x, y0 + picture_.y, x1 - x0, y1 - y0});
  }
  if (rects.size() > MAX_RECTS) {
    int x0 = canvas_w_, y0 = canvas_h_, x1 = 0, y1 = 0;
    for (const SDL_Rect& r : rects) {
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
    rects.assign(1, SDL_Rect{x0, y0, x1 - x0, y1 - y0});
  }
  show(rects);
}

void Window::show(const std::vector<SDL_Rect>& rects) {
  if (rects.empty()) return;
  if (renderer_ == nullptr) {
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    return;
  }
  for (const SDL_Rect& r : rects) {
    SDL_UpdateTexture(texture_, &r,
                      canvas_ + static_cast<std::ptrdiff_t>(r.y) * canvas_stride_ + r.x,
                      canvas_stride_ * 4);
  }
  texture_stale_ = true;
  if (!vsync_) present_renderer();
}

// The picture's place, and the two textures the GPU scales it through.
void Window::gpu_layout() {
  picture_ = fit_picture(source_w_, source_h_, canvas_w_, canvas_h_, options_.square_pixels,
                         options_.integer_scale);
  say_if_square();
  for (SDL_Texture* t : {source_tex_, prescaled_}) {
    if (t != nullptr) SDL_DestroyTexture(t);
  }
  const int kx = std::max(1, picture_.w / source_w_), ky = std::max(1, picture_.h / source_h_);
  source_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  source_w_, source_h_);
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 source_w_ * kx, source_h_ * ky);
  SDL_SetTextureScaleMode(source_tex_, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  source_pixels_.resize(static_cast<std::size_t>(source_w_) * static_cast<std::size_t>(source_h_));
  shown_entries_.clear();  // all rows are new
  take_scanlines();
}

// Uploads the source rows that changed (all of them after a new palette) and
// draws; nothing when nothing changed.
void Window::gpu_paint(bool new_palette) {
  const auto size = static_cast<std::size_t>(source_w_) * static_cast<std::size_t>(source_h_);
  const bool all = new_palette || shown_entries_.size() != size;
  int y0 = all ? 0 : source_h_, y1 = all ? source_h_ : 0;
  if (!all) {
    for (int y = changed_y0_; y < changed_y1_; ++y) {
      const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * source_w_;
      if (std::memcmp(entries_ + row, shown_entries_.data() + row,
                      static_cast<std::size_t>(source_w_)) == 0) {
        continue;
      }
      y0 = std::min(y0, y);
      y1 = y + 1;
    }
  }
  if (y0 < y1) {
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(y0) * source_w_;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(y1) * source_w_;
    for (std::ptrdiff_t i = first; i < last; ++i) {
      source_pixels_[static_cast<std::size_t>(i)] = lut_[entries_[i]];
    }
    shown_entries_.resize(size);
    std::memcpy(shown_entries_.data() + first, entries_ + first,
                static_cast<std::size_t>(last - first));
    const SDL_Rect band{0, y0, source_w_, y1 - y0};
    SDL_UpdateTexture(source_tex_, &band, source_pixels_.data() + first, source_w_ * 4);
    texture_stale_ = true;
  }
  if ((texture_stale_ || repaint_) && !vsync_) present_renderer();
}

void Window::present_renderer() {
  if (gpu_) {
    SDL_SetRenderTarget(renderer_, prescaled_);
    SDL_RenderCopy(renderer_, source_tex_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect to{picture_.x, picture_.y, picture_.w, picture_.h};
    SDL_RenderCopy(renderer_, prescaled_, nullptr, &to);
    // Scan lines: each dimmed row under black of the opacity that dims as much.
    if (!scanlines_.weights.empty()) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      for (int y = 0; y < picture_.h; ++y) {
        const int w = scanlines_.weights[static_cast<std::size_t>(y)];
        if (w < 0) continue;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, static_cast<std::uint8_t>(Scanlines::alpha(w)));
        const SDL_Rect row{picture_.x, picture_.y + y, picture_.w, 1};
        SDL_RenderFillRect(renderer_, &row);
      }
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    }
  } else {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  }
  SDL_RenderPresent(renderer_);
  last_present_ns_ = monotonic_ns();
  texture_stale_ = false;
}

// Points entries_ at the picture of the display's mode and sets the source
// rows that may differ from the picture shown, [changed_y0_, changed_y1_): in
// text mode, the rows of the cells that changed, which are rendered again.
void Window::take_picture(const vga::Display& d) {
  if (d.mode == vga::MODE_GRAPHICS) {
    entries_ = d.window;
    source_w_ = vga::GRAPHICS_WIDTH;
    source_h_ = vga::GRAPHICS_HEIGHT;
    changed_y0_ = 0;
    changed_y1_ = source_h_;
    return;
  }
  const bool cursor = vga::cursor_visible(d.frame);
  const bool was_text = shown_.mode == d.mode;
  entries_ = text_entries_.data();
  source_w_ = vga::TEXT_WIDTH;
  source_h_ = vga::TEXT_HEIGHT;
  if (!was_text) vga::render_text_entries(d, font_, cursor, text_entries_.data());
  int first = vga::TEXT_ROWS, last = -1;
  auto take_cell = [&](int row, int col) {
    vga::render_cell_entries(d, font_, cursor, row, col, text_entries_.data());
    first = std::min(first, row);
    last = std::max(last, row);
  };
  if (was_text) {
    for (int row = 0; row < vga::TEXT_ROWS; ++row) {
      for (int col = 0; col < vga::TEXT_COLS; ++col) {
        const vga::Cell a = d.text[row][col], b = shown_.text[row][col];
        if (a.ch != b.ch || a.attr != b.attr) take_cell(row, col);
      }
    }
    // The cursor where it was and where it is, should it have moved or blinked.
    if (cursor != shown_.cursor || d.cursor_row != shown_.cursor_row ||
        d.cursor_col != shown_.cursor_col) {
      if (shown_.cursor_row < vga::TEXT_ROWS && shown_.cursor_col < vga::TEXT_COLS)
        take_cell(shown_.cursor_row, shown_.cursor_col);
      if (d.cursor_row < vga::TEXT_ROWS && d.cursor_col < vga::TEXT_COLS)
        take_cell(d.cursor_row, d.cursor_col);
    }
  }
  shown_.cursor = cursor;
  shown_.cursor_row = d.cursor_row;
  shown_.cursor_col = d.cursor_col;
  std::memcpy(shown_.text, d.text, sizeof d.text);
  changed_y0_ = last < 0 ? 0 : first * vga::GLYPH_HEIGHT;
  changed_y1_ = last < 0 ? 0 : (last + 1) * vga::GLYPH_HEIGHT;
}

void Window::present(vga::Machine& m) {
  pump_events();
  for (const vga::Keystroke& k : typed_) vga::keyboard_push(m.keyboard, k.ch, k.scan);
  typed_.clear();
  throw_if_quitting();

  const vga::Display& d = m.display;
  const bool new_place = take_canvas() || redraw_ || d.mode != shown_.mode;
  redraw_ = false;
  if (canvas_ == nullptr && !gpu_) return;
  take_picture(d);
  const bool new_palette = new_place || std::memcmp(d.dac, shown_.dac, sizeof shown_.dac) != 0;
  if (new_palette) {
    vga::dac_pixels(d.dac, lut_);
    std::memcpy(shown_.dac, d.dac, sizeof shown_.dac);
  }
  shown_.mode = d.mode;
  if (gpu_) {
    if (new_place) gpu_layout();
    gpu_paint(new_palette);
    repaint_ = false;
    return;
  }
  // Nothing at all to do for a picture that did not change (the held credits).
  if (new_place) {
    layout();
    paint_all();
  } else if (new_palette) {
    paint_recoloured();
  } else if (changed_y0_ < changed_y1_) {
    paint_changes();
  }
  std::memcpy(shown_lut_, lut_, sizeof lut_);
  if (repaint_ && !new_place) show({SDL_Rect{0, 0, canvas_w_, canvas_h_}});
  repaint_ = false;
}

// Sleeps to the deadline. Keys and a close are taken at the frame point that
// follows, at most one frame (14.3 ms) later: waiting on the display server's
// events as well costs more wake-ups than it gains.
void Window::wait_until(std::uint64_t t_ns) {
  if (quit_status_ >= 0 || pending_signal() != 0 || x_connection_lost) return;
  if (opening_) finish_opening();
  // Tear-free: the newest frame goes out at the monitor's next refresh, when
  // that comes before the deadline (the present waits for it).
  if (vsync_ && (texture_stale_ || repaint_) && last_present_ns_ + refresh_ns_ <= t_ns) {
    present_renderer();
    repaint_ = false;
  }
  sleep_until_ns(t_ns);
}

void Window::finish(vga::Machine& m, bool completed) {
  if (!completed) return;
  // The credits stay, the cursor blinking, until a key typed from now on.
  vga::keyboard_clear(m.keyboard);
  pump_events();
  typed_.clear();
  while (!vga::keyboard_waiting(m.keyboard)) {
    pass_unchanged_frames(m);
    vga::next_frame(m);
  }
}

// On the held credits only the cursor blinks: the frames until its next blink
// would show nothing new, so they pass asleep instead of waking 70 times a
// second. The display server's events (a key, a close, an exposure) and the
// ending signals wake the loop early; the frame count then moves on to the
// frame the clock has reached, which is presented at once, as if each before
// it had been shown. Recorders take every frame, so with one each is made.
void Window::pass_unchanged_frames(vga::Machine& m) {
  if (!m.config.realtime || x_display == nullptr || vsync_ || texture_stale_ || repaint_ ||
      redraw_ || !options_.record.empty() || !options_.screenshots.empty()) {
    return;
  }
  const std::uint64_t shown = m.display.frame;
  std::uint64_t change = shown + 1;
  while (change < shown + MAX_FRAMES_ASLEEP &&
         vga::cursor_visible(change) == vga::cursor_visible(shown)) {
    ++change;
  }
  sleep_until_event(m.epoch_ns + vga::frame_time_ns(change));
  const std::uint64_t now = monotonic_ns();
  std::uint64_t due = shown;
  while (due < change && m.epoch_ns + vga::frame_time_ns(due + 1) <= now) ++due;
  if (due > shown) m.display.frame = due - 1;  // next_frame presents frame due
}

// Sleeps until t_ns, or until the X connection has something to read or an
// ending signal comes (blocked but for the wait, so that none slips in
// between the look and the sleep).
void Window::sleep_until_event(std::uint64_t t_ns) {
  sigset_t old;
  block_ending_signals(old);
  XFlush(x_display);
  const std::uint64_t now = monotonic_ns();
  if (pending_signal() == 0 && quit_status_ < 0 && !x_connection_lost && !x_window_gone &&
      XEventsQueued(x_display, QueuedAlready) == 0 && now < t_ns) {
    const std::uint64_t wait = t_ns - now;
    const timespec ts{static_cast<time_t>(wait / 1000000000u),
                      static_cast<long>(wait % 1000000000u)};
    pollfd x{ConnectionNumber(x_display), POLLIN, 0};
    ::ppoll(&x, 1, &ts, &old);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Window::save_screenshot() {
  screenshot_ = false;
  if (shown_entries_.empty()) return;
  std::vector<std::uint32_t> source(shown_entries_.size());
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = lut_[shown_entries_[i]];
  const Rect r = fit_picture(source_w_, source_h_, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT,
                             options_.square_pixels, options_.integer_scale);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
  const Scanlines lines = scanlines_for(source_h_, r.h, options_.scanlines);
  sharp_scale(source.data(), source_w_, source_h_, pixels.data(), r.w, r.h, r.w, lines.dimming());
  // Another run may save into the same folder at the same moment: a name is
  // taken only where nothing is yet, never over another's file.
  OutputFile file;
  std::string error, name;
  if (file.open_new("outward.png", error) &&
      write_png(file.file(), pixels.data(), r.w, r.h, error)) {
    name = file.commit_new(screenshot_name, next_screenshot_, LAST_SCREENSHOT, error);
  } else if (file.write_errno() != 0) {
    error = cause_of(file.write_errno());
  }
  if (name.empty()) {
    std::fprintf(stderr, "outward: cannot save the screenshot: %s\n", error.c_str());
    return;
  }
  next_screenshot_ = std::stoi(name.substr(8, 4)) + 1;
  std::fprintf(stderr, "outward: screenshot saved to %s\n", name.c_str());
}

}  // namespace

bool window_available(std::string& why) {
  const char* named = named_display_server();
  if (named == nullptr) return false;
  set_hints();
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 &&
                  is_display_server(SDL_GetCurrentVideoDriver()) && SDL_GetNumVideoDisplays() > 0;
  // Kept for the window that follows: starting SDL's video is most of the
  // time to the first frame. The window quits it.
  if (!ok) {
    why = no_server_answers();
    SDL_Quit();
  }
  return ok;
}

std::unique_ptr<Presenter> make_window(const Options& options, const vga::Font* font,
                                       std::string& error) {
  auto w = std::make_unique<Window>(options, font);
  if (!w->open(error)) return nullptr;
  w->watch();
  return w;
}

}  // namespace outward::host
